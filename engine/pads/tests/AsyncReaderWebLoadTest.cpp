/*
 * Loads media from a local test web server through the asynchronous reader factory and checks how
 * such loads end: cut off, cancelled, counted in the memory budget, or refused. A test serves a
 * WAV, passes the factory an Asker, then pumps messages until the Asker has been called and holds
 * a reader or an error code. What happens on the connection is read from the server's own request
 * and hang-up counts. The parameterised suite replaces the step that opens a reader from the web
 * stream, so that failures can be produced at will and compared with a local open of the same
 * file.
 */
#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/tests/WebMediaTestServer.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/tests/ReaderFactoryTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>

namespace
{
using quelbrane_engine::ReaderMemoryBudget;
using quelbrane_testing::pumpFor;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;
using web_media_test::WebMediaTestServer;

using reader_factory_test::Asker;
using reader_factory_test::gib;
using reader_factory_test::ReaderFactoryFixture;
using reader_factory_test::writeLevelWav;

// A trickle at this rate (above the transfer library's own 100 B/s floor) would take hours
// to deliver the media below.
constexpr int webLoadTrickleBytesPerSecond = 400;

// The size is passed along with the pointer because WAV data contains zero bytes, at which a plain
// C string would end.
std::string webLoadBytes (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

class AsyncReaderWebLoadTest : public ReaderFactoryFixture
{
protected:
    // Starts from default options, so a test changes these two limits and nothing else. They have
    // to be set before the ask whose load they are meant to govern.
    void setWebLimits (int timeoutMs, int timeLimitMs)
    {
        ffmpegutils::WebStreamOptions options;
        options.timeoutMs = timeoutMs;
        options.timeLimitMs = timeLimitMs;
        factory().setWebStreamOptions (options);
    }

    // Returns the job id, which cancelJob needs. The other output values are dropped, since these
    // tests read the outcome from the asker. The asker is passed by address and so has to outlive
    // the load.
    std::int64_t ask (const juce::String& path, Asker& asker)
    {
        int error = -1;
        bool mayBeSilent = true, isSubsection = true;
        std::int64_t jobId = 0;
        factory().createFullReader (path, error, mayBeSilent, isSubsection, -1.0, 0.0, false, true, &asker, jobId);
        return jobId;
    }

    /** A media of a minute that the server sends a few bytes at a time. */
    void serveTrickle (WebMediaTestServer& server)
    {
        // A minute is 2,646,000 samples. Even at one byte a sample, 400 bytes per second would
        // need 6,615 s, close to two hours, so no wait in these tests can see the load finish by
        // itself.
        server.serve ("/slow.wav", { 200, webLoadBytes (writeLevelWav (temp.file ("slow.wav"), 44100 * 60)), {}, false, webLoadTrickleBytesPerSecond });
    }
};

TEST_F (AsyncReaderWebLoadTest, AWebLoadThatTricklesIsCutOffAtItsTimeLimit)
{
    WebMediaTestServer server;
    serveTrickle (server);
    // Bytes keep trickling in, so the 5 s timeout has no silence to act on; the 1 s limit on the
    // whole load has to end it.
    setWebLimits (5000, 1000);
    Asker asker;
    ask (server.address ("/slow.wav"), asker);
    // The trickle would last hours: a generous wait still tells a cut from none.
    ASSERT_TRUE (pumpUntil ([&] { return asker.calls == 1; }, 30000));
    EXPECT_EQ (asker.reader, nullptr);
    EXPECT_NE (asker.error, 0);
    // An error alone could leave the transfer running behind it; the hang-up shows that the
    // connection was closed too.
    EXPECT_TRUE (waitUntil ([&] { return server.getHangUpCount() == 1; }));
}

TEST_F (AsyncReaderWebLoadTest, ALocalLoadAskedAfterASlowWebLoadCompletesWhileTheWebLoadHangs)
{
    WebMediaTestServer server;
    serveTrickle (server);
    // With 0 as the time limit the load is expected to stay pending, so that cancelJob is what
    // ends it.
    setWebLimits (5000, 0);
    Asker web, local;
    const auto webId = ask (server.address ("/slow.wav"), web);
    // The local load is asked for once the request has reached the server. Without this wait it
    // might simply run first and prove nothing about loads side by side.
    ASSERT_TRUE (waitUntil ([&] { return server.getRequestCount() == 1; }));

    ask (writeLevelWav (temp.file ("local.wav"), 4410).getFullPathName(), local);
    ASSERT_TRUE (pumpUntil ([&] { return local.calls == 1; }, 20000));
    EXPECT_EQ (local.error, 0);
    ASSERT_NE (local.reader, nullptr);
    EXPECT_EQ (local.reader->lengthInSamples, 4410);
    EXPECT_EQ (web.calls, 0);

    // Cancelled, the web load lets go of its server at once, though a read was waiting.
    factory().cancelJob (webId);
    EXPECT_TRUE (waitUntil ([&] { return factory().getNumJobs() == 0; }, 20000));
    EXPECT_TRUE (waitUntil ([&] { return server.getHangUpCount() == 1; }));
    // Gives a late callback of the cancelled job time to arrive before the count is checked again.
    pumpFor (50);
    EXPECT_EQ (web.calls, 0);
}

TEST_F (AsyncReaderWebLoadTest, TheBytesAWebLoadHoldsCountInTheMemoryBudget)
{
    WebMediaTestServer server;
    server.serveFile ("/web.wav", writeLevelWav (temp.file ("web.wav"), 100000));
    const auto localFile = writeLevelWav (temp.file ("local.wav"), 10000);
    // The reader takes over the released stream, and the true makes JUCE delete it if opening
    // fails.
    std::unique_ptr<juce::AudioFormatReader> local (juce::WavAudioFormat().createReaderFor (localFile.createInputStream().release(), true));
    ASSERT_NE (local, nullptr);
    const auto localBytes = ReaderMemoryBudget::cacheBytes (local->lengthInSamples, 2);

    // The counter is not tied to one reader, so the test works with the difference from this
    // starting value.
    const auto before = ffmpegutils::getWebMediaBytesHeld();
    Asker asker;
    ask (server.address ("/web.wav"), asker);
    ASSERT_TRUE (pumpUntil ([&] { return asker.calls == 1; }));
    ASSERT_NE (asker.reader, nullptr);
    const auto webBytes = ffmpegutils::getWebMediaBytesHeld() - before;
    ASSERT_GT (webBytes, 0);

    // Room for the local media beside what is held elsewhere, but less than the web media's
    // bytes beside it.
    factory().setCachePercent (100.0);
    // Suppose the web media holds 400,000 bytes: the limit then leaves 200,000 beside the local
    // media, so the local reader misses by 200,000 while the web reader lives and fits with
    // 200,000 to spare once it is released.
    setMemory ({ vorx::cachedAudioBytes.load() + before + localBytes + webBytes / 2, 8 * gib, std::int64_t (1) << 47 });
    EXPECT_FALSE (factory().fitsInMemory (*local));

    factory().releaseReader (asker.reader);
    asker.reader = nullptr;
    EXPECT_EQ (ffmpegutils::getWebMediaBytesHeld(), before);
    EXPECT_TRUE (factory().fitsInMemory (*local));
}

/** A reader that believes whatever length it is told. */
class ClaimingReader : public juce::AudioFormatReader
{
public:
    ClaimingReader (juce::InputStream* stream, juce::int64 claimedSamples) : juce::AudioFormatReader (stream, ffmpegutils::FfmpegAudioFormat::formatName)
    {
        sampleRate = 44100.0;
        numChannels = 2;
        bitsPerSample = 16;
        lengthInSamples = claimedSamples;
    }

    // Succeeds with silence at any position, so reading does not contradict the claimed length.
    // Null channel pointers are skipped, as JUCE allows them for channels the caller does not
    // want.
    bool readSamples (int* const* dest, int numDest, int offset, juce::int64, int numSamples) override
    {
        for (int c = 0; c < numDest; ++c)
            if (dest[c] != nullptr)
                std::fill (dest[c] + offset, dest[c] + offset + numSamples, 0);
        return true;
    }
};

enum class WebOpening
{
    throwsOutOfMemory,
    throwsAnError,
    claimsFarMoreThanTheStreamHolds
};

struct WebOpeningCase
{
    // Becomes the end of the test's name, so it must be unique and made of characters GoogleTest
    // accepts there.
    const char* name;
    WebOpening opening;
};

class AsyncReaderWebOpening : public AsyncReaderWebLoadTest, public ::testing::WithParamInterface<WebOpeningCase>
{
protected:
    static quelbrane_engine::WebReaderOpener opener (WebOpening opening)
    {
        return [opening] (juce::InputStream* stream) -> juce::AudioFormatReader* {
            // Owning the stream before the switch means that a throw deletes it during unwinding.
            // The claiming reader takes it over through release.
            std::unique_ptr<juce::InputStream> owned (stream);
            switch (opening)
            {
                case WebOpening::throwsOutOfMemory: throw std::bad_alloc();
                case WebOpening::throwsAnError: throw std::runtime_error ("decoder failed");
                // 2^50 samples at 44.1 kHz would last about 800 years, against the 4,410 samples
                // in the served file.
                case WebOpening::claimsFarMoreThanTheStreamHolds: return new ClaimingReader (owned.release(), juce::int64 (1) << 50);
            }
            return nullptr;
        };
    }
};

TEST_P (AsyncReaderWebOpening, IsRefusedAsTheSameLocalFileIs)
{
    const auto open = opener (GetParam().opening);
    const auto file = writeLevelWav (temp.file ("media.mp4"), 4410);
    const auto asLocal = vorx::openMediaReaderWith (file.getFullPathName(), factory().getFormatManager(), open);
    // The local result is the expected value below, so it has to be a real failure first.
    ASSERT_NE (asLocal.result, vorx::MediaLoadResult::noError);

    WebMediaTestServer server;
    server.serveFile ("/media.mp4", file);
    factory().setWebReaderOpener (open);
    Asker asker;
    ask (server.address ("/media.mp4"), asker);
    ASSERT_TRUE (pumpUntil ([&] { return asker.calls == 1; }));
    EXPECT_EQ (asker.reader, nullptr);
    EXPECT_EQ (asker.error, static_cast<int> (asLocal.result));
}

INSTANTIATE_TEST_SUITE_P (Web, AsyncReaderWebOpening,
                          ::testing::Values (WebOpeningCase { "ReaderThatRunsOutOfMemory", WebOpening::throwsOutOfMemory },
                                             WebOpeningCase { "ReaderThatThrows", WebOpening::throwsAnError },
                                             WebOpeningCase { "LengthClaimBeyondTheStream", WebOpening::claimsFarMoreThanTheStreamHolds }),
                          [] (const ::testing::TestParamInfo<WebOpeningCase>& info) { return std::string (info.param.name); });
} // namespace
