#include "audio_engine/ffmpegutils/FfmpegAudioFormat.h"
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/tests/TestSupport.h"
#include "audio_engine/tests/WebMediaTestServer.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <thread>
#include <unistd.h>

namespace
{
using ffmpegutils::FfmpegAudioFormat;
using web_media_test::WebMediaTestServer;

/** Tells whether anything opened or read a file of a folder since the watch began (the
    kernel reports it at once, so no wait is needed after the open that would have done it). */
class FileOpenWatch
{
public:
    explicit FileOpenWatch (const juce::File& folder)
        : fd (inotify_init1 (IN_NONBLOCK | IN_CLOEXEC)),
          watch (fd >= 0 ? inotify_add_watch (fd, folder.getFullPathName().toRawUTF8(), IN_OPEN | IN_ACCESS) : -1)
    {
    }
    ~FileOpenWatch()
    {
        if (fd >= 0)
            ::close (fd);
    }
    FileOpenWatch (const FileOpenWatch&) = delete;
    FileOpenWatch& operator= (const FileOpenWatch&) = delete;

    bool isWatching() const { return watch >= 0; }
    bool sawOpen() const
    {
        alignas (inotify_event) char events[4096];
        return ::read (fd, events, sizeof (events)) > 0;
    }

private:
    const int fd;
    const int watch;
};

/** The process's working folder for one test: a list names its files relative to it. */
class ScopedWorkingFolder
{
public:
    explicit ScopedWorkingFolder (const juce::File& folder) : previous (juce::File::getCurrentWorkingDirectory())
    {
        folder.setAsCurrentWorkingDirectory();
    }
    ~ScopedWorkingFolder() { previous.setAsCurrentWorkingDirectory(); }
    ScopedWorkingFolder (const ScopedWorkingFolder&) = delete;
    ScopedWorkingFolder& operator= (const ScopedWorkingFolder&) = delete;

private:
    const juce::File previous;
};

/** Content that names other inputs: a playlist or a concatenation list. */
enum class NamingList
{
    hlsNamingAnotherServer,
    hlsNamingALocalFile,
    concatNamingAnotherServer,
    concatNamingALocalFile
};

/** Where the content comes from and which format reads it. */
enum class Entry
{
    webAddress,
    localM4a,
    localAac,
    localVideoThroughFfmpeg
};

using OwnInputCase = std::tuple<NamingList, Entry>;

class FfmpegOwnInput : public ::testing::TestWithParam<OwnInputCase>
{
protected:
    /** The list's text; named is an address on the other server or a local path. A
        playlist names a playlist of variants (which its demuxer opens at once), and that
        one names the media. */
    static std::string listText (NamingList list, const juce::String& named)
    {
        switch (list)
        {
            case NamingList::hlsNamingAnotherServer:
            case NamingList::hlsNamingALocalFile:
                return ("#EXTM3U\n#EXT-X-STREAM-INF:BANDWIDTH=128000\n" + named + "\n").toStdString();
            case NamingList::concatNamingAnotherServer:
            case NamingList::concatNamingALocalFile:
                return ("ffconcat version 1.0\nfile " + named + "\n").toStdString();
        }
        return {};
    }

    static juce::String mediaPlaylist (const juce::String& media)
    {
        return "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXT-X-MEDIA-SEQUENCE:0\n#EXTINF:1.0,\n" + media + "\n#EXT-X-ENDLIST\n";
    }

    /** Opens the content as the entry would; true when a reader came. */
    bool open (Entry entry, const std::string& content, const juce::String& address)
    {
        FfmpegAudioFormat ffmpeg;
        std::unique_ptr<juce::AudioFormatReader> reader;
        const auto write = [&] (const char* name) {
            const auto file = temp.file (name);
            EXPECT_TRUE (file.replaceWithData (content.data(), content.size()));
            return file;
        };
        juce::AudioFormatManager formats;
        vorx::registerMediaFormats (formats);
        switch (entry)
        {
            case Entry::webAddress: reader.reset (ffmpeg.createReaderForAddress (address, { 5000 })); break;
            case Entry::localM4a: reader = vorx::openMediaReader (write ("list.m4a").getFullPathName(), formats).reader; break;
            case Entry::localAac: reader = vorx::openMediaReader (write ("list.aac").getFullPathName(), formats).reader; break;
            case Entry::localVideoThroughFfmpeg:
                reader.reset (ffmpeg.createReaderFor (write ("list.mp4").createInputStream().release(), true));
                break;
        }
        return reader != nullptr;
    }

    quelbrane_testing::TempFolder temp;
};

TEST_P (FfmpegOwnInput, ListsInsideMediaOpenNothingTheyName)
{
    const auto [list, entry] = GetParam();
    // What would be read if it were opened: a tone and a playlist of it, on the other
    // server and in a local folder of their own (watched).
    const auto folder = temp.file ("secret");
    ASSERT_TRUE (folder.createDirectory());
    const auto tone = vorx::fixtures::makeTone (441.0, 0.5f, 44100.0, 44100);
    const auto secret = folder.getChildFile ("secret.wav");
    ASSERT_TRUE (vorx::fixtures::writeWithJuce (secret, "wav", tone, 44100.0));
    ASSERT_TRUE (folder.getChildFile ("secret.m3u8").replaceWithText (mediaPlaylist (secret.getFullPathName())));
    WebMediaTestServer other;
    other.serveFile ("/secret.wav", secret);
    other.serve ("/secret.m3u8", { 200, mediaPlaylist (other.address ("/secret.wav")).toStdString(), {}, false });

    juce::String named;
    switch (list)
    {
        case NamingList::hlsNamingAnotherServer: named = other.address ("/secret.m3u8"); break;
        case NamingList::hlsNamingALocalFile: named = folder.getChildFile ("secret.m3u8").getFullPathName(); break;
        case NamingList::concatNamingAnotherServer: named = other.address ("/secret.wav"); break;
        // A concatenation list names local files relative to where the process stands.
        case NamingList::concatNamingALocalFile: named = "secret/secret.wav"; break;
    }
    const auto content = listText (list, named);
    WebMediaTestServer server;
    server.serve ("/list", { 200, content, {}, false });

    const ScopedWorkingFolder working (temp.folder);
    const FileOpenWatch watch (folder);
    ASSERT_TRUE (watch.isWatching());

    EXPECT_FALSE (open (entry, content, server.address ("/list")));
    EXPECT_EQ (other.getRequestCount(), 0);
    EXPECT_FALSE (watch.sawOpen());
}

std::string ownInputCaseName (const ::testing::TestParamInfo<OwnInputCase>& info)
{
    static const char* const lists[] = { "HlsNamingAnotherServer", "HlsNamingALocalFile", "ConcatNamingAnotherServer", "ConcatNamingALocalFile" };
    static const char* const entries[] = { "FromTheWeb", "InALocalM4a", "InALocalAac", "InALocalVideo" };
    return std::string (lists[static_cast<int> (std::get<0> (info.param))]) + entries[static_cast<int> (std::get<1> (info.param))];
}

INSTANTIATE_TEST_SUITE_P (Media, FfmpegOwnInput,
                          ::testing::Combine (::testing::Values (NamingList::hlsNamingAnotherServer, NamingList::hlsNamingALocalFile,
                                                                 NamingList::concatNamingAnotherServer, NamingList::concatNamingALocalFile),
                                              ::testing::Values (Entry::webAddress, Entry::localM4a, Entry::localAac, Entry::localVideoThroughFfmpeg)),
                          ownInputCaseName);

/** A container the program reads, made by ffmpeg from a tone. */
struct ReadableContainerCase
{
    const char* name;
    const char* file;
    const char* codecArguments;
};

class FfmpegReadableContainer : public ::testing::TestWithParam<ReadableContainerCase>
{
};

TEST_P (FfmpegReadableContainer, StillOpensWithOnlyTheReadableDemuxers)
{
    if (! vorx::fixtures::ffmpegAvailable())
        GTEST_SKIP() << "no ffmpeg to make the media";
    quelbrane_testing::TempFolder temp;
    const auto wav = temp.file ("tone.wav");
    ASSERT_TRUE (vorx::fixtures::writeWithJuce (wav, "wav", vorx::fixtures::makeTone (441.0, 0.5f, 44100.0, 44100), 44100.0));
    const auto media = temp.file (GetParam().file);
    ASSERT_TRUE (vorx::fixtures::encodeWithFfmpeg (wav, media, GetParam().codecArguments));

    // Ogg and 3GP files are not among the format's extensions, but a stream of them reads.
    FfmpegAudioFormat format;
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (media.createInputStream().release(), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->sampleRate, 44100.0);
    EXPECT_NEAR (static_cast<double> (reader->lengthInSamples), 44100.0, 4096.0);
    const auto audio = vorx::fixtures::readAll (*reader, 8192, 16384);
    EXPECT_NEAR (vorx::fixtures::estimateFrequency (audio.getReadPointer (0), audio.getNumSamples(), 44100.0), 441.0, 5.0);
}

INSTANTIATE_TEST_SUITE_P (
    Media, FfmpegReadableContainer,
    ::testing::Values (ReadableContainerCase { "Matroska", "clip.mkv", "-c:a libvorbis" }, ReadableContainerCase { "Avi", "clip.avi", "-c:a libmp3lame" },
                       ReadableContainerCase { "Flv", "clip.flv", "-c:a libmp3lame" }, ReadableContainerCase { "MpegProgramStream", "clip.mpg", "-c:a mp2" },
                       ReadableContainerCase { "Asf", "clip.wmv", "-c:a wmav2" }, ReadableContainerCase { "QuickTime", "clip.mov", "-c:a aac" },
                       ReadableContainerCase { "Ogg", "clip.ogv", "-c:a libvorbis" }, ReadableContainerCase { "ThreeGpp", "clip.3gp", "-c:a aac -ar 44100" }),
    [] (const ::testing::TestParamInfo<ReadableContainerCase>& info) { return std::string (info.param.name); });

/** A WAV header and a long body, so a reader keeps wanting more. */
std::string ffmpegSlowWav (int seconds)
{
    juce::MemoryBlock bytes;
    {
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (new juce::MemoryOutputStream (bytes, false), 44100.0, 2, 16, {}, 0));
        const auto tone = vorx::fixtures::makeTone (441.0, 0.5f, 44100.0, 44100 * seconds);
        writer->writeFromAudioSampleBuffer (tone, 0, tone.getNumSamples());
    }
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}

/** Opens the address on a thread of its own and waits (bounded) for it to end; a wait that
    runs out cancels the transfer so the thread can be joined. */
bool ffmpegOpenEndsWithin (const juce::String& address, ffmpegutils::WebStreamOptions options, int waitMs, bool& gotReader,
                           const std::function<void()>& whileOpening = {})
{
    if (options.control == nullptr)
        options.control = std::make_shared<ffmpegutils::WebTransferControl>();
    std::atomic<bool> done { false };
    std::thread opener ([&] {
        FfmpegAudioFormat format;
        std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderForAddress (address, options));
        gotReader = reader != nullptr;
        done = true;
    });
    if (whileOpening != nullptr)
        whileOpening();
    const bool ended = quelbrane_testing::waitUntil ([&] { return done.load(); }, waitMs);
    if (! ended)
        options.control->cancel();
    opener.join();
    return ended;
}

TEST (FfmpegWebTransfer, AServerThatTricklesIsCutAtTheTimeLimit)
{
    WebMediaTestServer server;
    server.serve ("/slow.wav", { 200, ffmpegSlowWav (60), {}, false, 400 });
    ffmpegutils::WebStreamOptions options;
    options.timeoutMs = 5000;
    options.timeLimitMs = 1000;
    options.control = std::make_shared<ffmpegutils::WebTransferControl>();
    bool gotReader = true;
    // The trickle would last hours; a generous wait still tells a cut from none.
    EXPECT_TRUE (ffmpegOpenEndsWithin (server.address ("/slow.wav"), options, 30000, gotReader));
    EXPECT_FALSE (gotReader);
    EXPECT_TRUE (options.control->hasTimedOut());
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return server.getHangUpCount() == 1; }));
}

TEST (FfmpegWebTransfer, ACancelFromAnotherThreadEndsAReadThatWaitsForMore)
{
    WebMediaTestServer server;
    server.serve ("/slow.wav", { 200, ffmpegSlowWav (60), {}, false, 400 });
    ffmpegutils::WebStreamOptions options;
    options.timeoutMs = 5000;
    options.timeLimitMs = 0;
    options.control = std::make_shared<ffmpegutils::WebTransferControl>();
    bool gotReader = true;
    const auto cancelOnceAsked = [&] {
        EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return server.getRequestCount() == 1; }));
        options.control->cancel();
    };
    EXPECT_TRUE (ffmpegOpenEndsWithin (server.address ("/slow.wav"), options, 30000, gotReader, cancelOnceAsked));
    EXPECT_FALSE (gotReader);
    EXPECT_FALSE (options.control->hasTimedOut());
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return server.getHangUpCount() == 1; }));
}

} // namespace
