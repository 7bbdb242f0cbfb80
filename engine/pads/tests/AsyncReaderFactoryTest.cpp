/*
 * Checks how a path becomes a playable media source. The factory hands out a reader at once when
 * the media is already shared, and otherwise queues a job whose result reaches an Asker on the
 * message thread. createMediaSource then wraps that reader as cached, streamed or silent, and
 * registers shareable ones under a key that later requests find. Deliveries need a running message
 * loop, so tests pump it with pumpUntil or pumpFor; waitUntil serves where a result must stay
 * undelivered. Load errors travel as small integer codes, with 0 for success.
 */
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SilentAudioReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/tests/WebMediaTestServer.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/tests/ReaderFactoryTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
using quelbrane_engine::AsyncReaderFactory;
using quelbrane_engine::MemoryFigures;
using quelbrane_engine::ReaderMemoryBudget;
using quelbrane_testing::pumpFor;
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;

using reader_factory_test::Asker;
using reader_factory_test::gib;
using reader_factory_test::ReaderFactoryFixture;
using reader_factory_test::writeLevelWav;

// Adds a shorthand for the commonest request. A start of -1 with length 0 asks for the whole
// media. The answer is null when a job was queued or an error was found, and a reader when the
// media is already shared.
class AsyncReaderFactoryTest : public ReaderFactoryFixture
{
protected:
    /** An asynchronous full reader of the whole media, audio required. */
    juce::AudioFormatReader* ask (const juce::String& path, Asker& asker, int& error, std::int64_t& jobId, double startMs = -1.0,
                                  double lengthMs = 0.0)
    {
        // Both are written by the factory and dropped here; tests that care about them call
        // createFullReader themselves.
        bool mayBeSilent = true, isSubsection = true;
        return factory().createFullReader (path, error, mayBeSilent, isSubsection, startMs, lengthMs, false, true, &asker, jobId);
    }
};

// Code 4 is the general error, and codes outside the known range, such as 8 and -1, fall back to
// its text.
TEST (AsyncReaderFactoryTexts, EveryLoadCodeHasItsText)
{
    const std::pair<int, const char*> cases[] = {
        { 0, "No Error" },          { 1, "File too big to be loaded into memory" },
        { 2, "Unknown Format" },    { 3, "Invalid File" },
        { 4, "Unspecified Error" }, { 5, "File not found" },
        { 6, "Check your audio settings" }, { 7, "User canceled" },
        { 8, "Unspecified Error" }, { -1, "Unspecified Error" },
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ (AsyncReaderFactory::getLoadErrorText (code), juce::String (text)) << code;
}

// One budget question: the media's size, the machine's memory, the percentage of physical memory
// allowed, and the bytes that caches already hold.
struct ReaderBudgetCase
{
    const char* label;
    std::int64_t lengthInSamples;
    int channels;
    MemoryFigures figures;
    double percent;
    std::int64_t held;
    bool fits;
};

// A frame costs 2 bytes per channel, with at least two channels counted. Six channels therefore
// take 12 bytes a frame: 60,000,000 frames need 720,000,000 bytes and miss the budget of
// 644,245,094, while 50,000,000 need 600,000,000 and fit. The free memory counts as well: ten
// seconds of stereo take 1,764,000 bytes and are refused when 1,000,000 are free, however large
// the machine is.
TEST (AsyncReaderFactoryBudget, FileSizesAgainstBudgets)
{
    // The figures are total physical, free physical and total virtual memory. The last is 2 to the
    // 47th here, far too large to decide these cases.
    const MemoryFigures gib1 { gib, gib, std::int64_t (1) << 47 };
    const MemoryFigures gib64 { 64 * gib, 32 * gib, std::int64_t (1) << 47 };
    // 60 % of 1 GiB is 644,245,094.4 bytes, rounded to 644,245,094: 161,061,273 stereo
    // frames take 644,245,092 bytes and fit, one frame more does not.
    const ReaderBudgetCase cases[] = {
        { "ten seconds on a small machine", 441000, 2, gib1, 60.0, 0, true },
        { "exactly the budget", 161061273, 2, gib1, 60.0, 0, true },
        { "one frame over the budget", 161061274, 2, gib1, 60.0, 0, false },
        { "the budget less what caches hold", 161061273, 2, gib1, 60.0, 4, false },
        { "mono counts as two channels", 161061274, 1, gib1, 60.0, 0, false },
        { "six channels take three times stereo", 60000000, 6, gib1, 60.0, 0, false },
        { "six channels within the budget", 50000000, 6, gib1, 60.0, 0, true },
        { "a larger share", 200000000, 2, gib1, 100.0, 0, true },
        { "a smaller share", 30000000, 2, gib1, 10.0, 0, false },
        { "the 4 GiB cap of a big machine", 1073741824, 2, gib64, 60.0, 0, false },
        { "just under the cap", 1073741823, 2, gib64, 60.0, 0, true },
        { "under the cap but caches hold 3 GiB", 300000000, 2, gib64, 60.0, 3 * gib, false },
        { "no free physical memory for it", 441000, 2, { 16 * gib, 1000000, std::int64_t (1) << 47 }, 60.0, 0, false },
        { "a small address space", 100000000, 2, { 16 * gib, 8 * gib, 512 << 20 }, 60.0, 0, false },
        { "an empty media", 0, 2, gib1, 60.0, 0, true },
    };
    for (const auto& c : cases)
        EXPECT_EQ (ReaderMemoryBudget::fits (c.lengthInSamples, c.channels, c.figures, c.percent, c.held), c.fits) << c.label;
    EXPECT_EQ (ReaderMemoryBudget::budgetBytes (gib1, 60.0), 644245094);
    // 60 % of 64 GiB would be 38.4 GiB, so the cap of one byte under 4 GiB decides. That is why
    // 1,073,741,824 stereo frames, exactly 4 GiB, fail and one frame less fits.
    EXPECT_EQ (ReaderMemoryBudget::budgetBytes (gib64, 60.0), (std::int64_t (1) << 32) - 1);
}

// The real figures differ from machine to machine, so just their signs and the order of free and
// total can be checked.
TEST (AsyncReaderFactoryBudget, ThisMachinesFiguresAreSane)
{
    const auto figures = ReaderMemoryBudget::readMachineFigures();
    EXPECT_GT (figures.totalPhysical, 0);
    EXPECT_GT (figures.freePhysical, 0);
    EXPECT_LE (figures.freePhysical, figures.totalPhysical);
    EXPECT_GT (figures.totalVirtual, 0);
}

// The same file is opened under two memory figures. It takes 44,100 frames of 4 bytes, so a
// machine with 200,000 bytes in all has too small a budget and the source streams through a
// buffering stage instead of failing.
TEST_F (AsyncReaderFactoryTest, AWholeFileThatFitsIsCachedOneThatDoesNotStreams)
{
    const auto path = writeLevelWav (temp.file ("choice.wav"), 44100).getFullPathName();
    struct ChoiceCase
    {
        const char* label;
        MemoryFigures figures;
        bool cached;
    };
    const ChoiceCase cases[] = {
        { "room for it", { 16 * gib, 8 * gib, std::int64_t (1) << 47 }, true },
        { "a budget below its 176,400 bytes", { 200000, 8 * gib, std::int64_t (1) << 47 }, false },
    };
    for (const auto& c : cases)
    {
        // The figures must be in place before createMediaSource, which makes the choice between
        // cached and streamed.
        setMemory (c.figures);
        auto* reader = factory().createReader (path, false);
        ASSERT_NE (reader, nullptr) << c.label;
        int error = -1;
        // Each case gets a key of its own, so the second cannot meet the cached reader registered
        // by the first.
        const auto key = path + "-" + c.label;
        // The reader is passed by reference and replaced by its wrapper, which is why the checks
        // below look at the caller's own pointer after the call.
        auto source = factory().createMediaSource (key, reader, error, false, false, -1.0, 0.0, -1);
        ASSERT_NE (source, nullptr) << c.label;
        EXPECT_EQ (error, 0);
        EXPECT_EQ (source->getReader(), reader);
        EXPECT_EQ (dynamic_cast<vorx::ExtendedCachedAudioFormatReader*> (reader) != nullptr, c.cached) << c.label;
        EXPECT_EQ (dynamic_cast<vorx::ExtendedStreamedAudioFormatReader*> (reader) != nullptr, ! c.cached) << c.label;
        EXPECT_EQ (source->hasBufferingStage(), ! c.cached) << c.label;
        EXPECT_EQ (source->getTotalLength(), 44100);
        // Cached readers are shared by key from now on; streamed ones are not.
        EXPECT_EQ (vorx::MediaFormatTrasher::getInstance().isRegistered (key), c.cached) << c.label;
    }
}

// Walks through the readers that are neither cached nor streamed, and the two that give no source:
// a null reader answers code 4, a reader of length zero code 3.
TEST_F (AsyncReaderFactoryTest, SilentUnknownAndMissingReadersGetTheirKindOrCode)
{
    int error = -1;
    juce::AudioFormatReader* none = nullptr;
    EXPECT_EQ (factory().createMediaSource ("/none.wav", none, error, false, false, -1.0, 0.0, -1), nullptr);
    EXPECT_EQ (error, 4);

    juce::AudioFormatReader* silent = new vorx::SilentAudioReader (500.0);
    // Start and length become part of the key, so the same input with another length is registered
    // separately.
    auto silentSource = factory().createMediaSource ("device://1", silent, error, true, false, 0.0, 500.0, -1);
    ASSERT_NE (silentSource, nullptr);
    EXPECT_NE (dynamic_cast<vorx::ExtendedSilentAudioFormatReader*> (silent), nullptr);
    EXPECT_TRUE (silentSource->isSilent());
    EXPECT_TRUE (vorx::MediaFormatTrasher::getInstance().isRegistered ("device://1?start=" + juce::String (0.0) + "&lengthInMs=" + juce::String (500.0)));

    // A reader of no format of the factory (a recording's buffer, say) plays from memory as it is.
    juce::AudioFormatReader* plain = new vorx::SilentAudioReader (250.0);
    auto plainSource = factory().createMediaSource ({}, plain, error, false, false, -1.0, 0.0, -1);
    ASSERT_NE (plainSource, nullptr);
    EXPECT_EQ (error, 0);
    EXPECT_EQ (dynamic_cast<vorx::ExtendedCachedAudioFormatReader*> (plain), nullptr);
    EXPECT_TRUE (dynamic_cast<vorx::ExtendedAudioFormatReader*> (plain)->isWholeInMemory());
    // Without a path nothing is shared: two recordings never meet under one empty name.
    EXPECT_FALSE (vorx::MediaFormatTrasher::getInstance().isRegistered ({}));

    juce::AudioFormatReader* empty = new vorx::SilentAudioReader (0.0);
    EXPECT_EQ (factory().createMediaSource ("/empty", empty, error, false, false, -1.0, 0.0, -1), nullptr);
    EXPECT_EQ (error, 3);
    // The caller's pointer is cleared along with the failure, so the refused reader cannot be used
    // by mistake.
    EXPECT_EQ (empty, nullptr);
}

/** A format of the factory's list that cannot stream: reads any stream as 10 s of silence. */
class ReaderFactoryNoStreamFormat : public juce::AudioFormat
{
public:
    ReaderFactoryNoStreamFormat() : juce::AudioFormat ("No-stream test format", ".nostream") {}
    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }
    // The format owns the stream it is given. The silent reader does not need it, so it is deleted
    // here or it would leak.
    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool) override
    {
        delete stream;
        const vorx::SilentAudioReader model (1.0);
        // 441,000 samples would take 1,764,000 bytes as 16-bit stereo, well over the 100,000 bytes
        // of the tight machine in the test below.
        return new vorx::SilentAudioReader (model, 0, 441000, getFormatName());
    }
    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override { return nullptr; }
};

// Where a WAV over the budget falls back to streaming, a format that cannot stream has no way left
// and gets code 1. With enough room the same media loads normally.
TEST_F (AsyncReaderFactoryTest, TooBigForMemoryInAFormatThatCannotStreamIsRefused)
{
    // The format manager takes ownership of the format.
    factory().getFormatManager().registerFormat (new ReaderFactoryNoStreamFormat(), false);
    const auto file = temp.file ("big.nostream");
    // The content does not matter, because the test format never reads it, but the file has to
    // exist to be opened.
    file.replaceWithText ("stands for a large media");
    for (const bool roomy : { true, false })
    {
        setMemory ({ roomy ? 16 * gib : 100000, 8 * gib, std::int64_t (1) << 47 });
        auto* reader = factory().getFormatManager().createReaderFor (file);
        ASSERT_NE (reader, nullptr);
        int error = -1;
        auto source = factory().createMediaSource (file.getFullPathName() + (roomy ? "-roomy" : "-tight"), reader, error, false, false, -1.0, 0.0, -1);
        EXPECT_EQ (source != nullptr, roomy);
        EXPECT_EQ (error, roomy ? 0 : 1);
        EXPECT_EQ (AsyncReaderFactory::getLoadErrorText (error), roomy ? "No Error" : "File too big to be loaded into memory");
    }
}

// An empty path and a missing file are noticed during the call itself. The code comes back through
// the error argument, and the asker is not called, so a caller has to check both ways of hearing
// about a failure.
TEST_F (AsyncReaderFactoryTest, ErrorsFoundBeforeAnyJobIsQueued)
{
    Asker asker;
    int error = -1;
    // Starting at -1 shows that the factory itself writes 0, its sign for no job.
    std::int64_t jobId = -1;
    EXPECT_EQ (ask ({}, asker, error, jobId), nullptr);
    EXPECT_EQ (error, 3);
    EXPECT_EQ (jobId, 0);
    EXPECT_EQ (ask (temp.file ("missing.wav").getFullPathName(), asker, error, jobId), nullptr);
    EXPECT_EQ (error, 5);
    EXPECT_EQ (jobId, 0);
    EXPECT_EQ (factory().getNumJobs(), 0);
    // Gives a stray callback time to arrive before the count is checked.
    pumpFor (50);
    EXPECT_EQ (asker.calls, 0);
}

// One request and the code and reader its asker should receive. The requests without required
// audio also pass a start of 0 instead of -1.
struct ReaderJobOutcomeCase
{
    const char* label;
    juce::String path;
    bool requireAudio;
    int error;
    bool reader;
};

// These paths pass the first checks, so a job is queued and the outcome is known only on delivery.
// A text file named like a WAV exists and is therefore not code 5; its content gives code 2. A
// live input yields a reader just when audio is not required.
TEST_F (AsyncReaderFactoryTest, JobsDeliverOnTheMessageThreadWithTheirCodes)
{
    const auto wav = writeLevelWav (temp.file ("good.wav"), 22050).getFullPathName();
    const auto text = temp.file ("words.wav");
    text.replaceWithText ("no audio in here");
    const ReaderJobOutcomeCase cases[] = {
        { "a WAV", wav, true, 0, true },
        { "words named like audio", text.getFullPathName(), true, 2, false },
        { "a live input without audio required", "device://3", false, 0, true },
        { "a live input with audio required", "device://3", true, 2, false },
        { "an address of another scheme", "ftp://127.0.0.1/a.wav", true, 2, false },
    };
    for (const auto& c : cases)
    {
        Asker asker;
        int error = -1;
        std::int64_t jobId = 0;
        // Both start at the opposite of what the first case expects, so a value left unwritten
        // would be noticed.
        bool mayBeSilent = false, isSubsection = true;
        EXPECT_EQ (factory().createFullReader (c.path, error, mayBeSilent, isSubsection, c.requireAudio ? -1.0 : 0.0, 400.0, false, c.requireAudio, &asker,
                                               jobId),
                   nullptr)
            << c.label;
        EXPECT_GT (jobId, 0) << c.label;
        EXPECT_EQ (mayBeSilent, ! c.requireAudio) << c.label;
        EXPECT_FALSE (isSubsection) << c.label;
        ASSERT_TRUE (pumpUntil ([&] { return asker.calls > 0; })) << c.label;
        EXPECT_TRUE (asker.onMessageThread) << c.label;
        EXPECT_EQ (asker.error, c.error) << c.label;
        EXPECT_EQ (asker.reader != nullptr, c.reader) << c.label;
        // A little more pumping shows that the asker is called once and not again.
        pumpFor (10);
        EXPECT_EQ (asker.calls, 1) << c.label;
    }
}

// An id built from path and time alone would repeat here, and cancelling one job could then hit
// another. Zero is excluded too, since it stands for no job.
TEST_F (AsyncReaderFactoryTest, NoTwoJobsShareAnId)
{
    const auto wav = writeLevelWav (temp.file ("ids.wav"), 4410).getFullPathName();
    // The jobs keep pointers to the askers. Holding each asker by unique_ptr keeps its address
    // fixed while the vector grows.
    std::vector<std::unique_ptr<Asker>> askers;
    std::set<std::int64_t> ids;
    for (int i = 0; i < 50; ++i)
    {
        askers.push_back (std::make_unique<Asker>());
        int error = -1;
        std::int64_t jobId = 0;
        // Regions of one file within one millisecond: the same path, the same time.
        ask (wav, *askers.back(), error, jobId, i, 10.0);
        ids.insert (jobId);
    }
    EXPECT_EQ (ids.size(), 50u);
    EXPECT_EQ (ids.count (0), 0u);
    // All answers must be in before the askers are destroyed at the end of the test.
    ASSERT_TRUE (pumpUntil ([&] { return std::all_of (askers.begin(), askers.end(), [] (auto& a) { return a->calls == 1; }); }));
}

// Follows the use count of one shared reader. The first source holds one use, asking again adds a
// second without a job or a callback, and the second source takes over that use instead of adding
// a third.
TEST_F (AsyncReaderFactoryTest, ASharedMediaComesBackAtOnceWithOneMoreUser)
{
    const auto wav = writeLevelWav (temp.file ("shared.wav"), 88200).getFullPathName();
    Asker first;
    int error = -1;
    std::int64_t jobId = 0;
    ASSERT_EQ (ask (wav, first, error, jobId), nullptr);
    ASSERT_TRUE (pumpUntil ([&] { return first.calls == 1; }));
    auto source = factory().createMediaSource (wav, first.reader, error, false, false, -1.0, 0.0, -1);
    ASSERT_NE (source, nullptr);
    auto* extended = source->getReader();
    // The source holds the reader from here on, so the asker gives up its pointer.
    first.reader = nullptr;
    ASSERT_EQ (extended->useCount.load(), 1);

    Asker second;
    std::int64_t secondJob = -1;
    auto* again = ask (wav, second, error, secondJob);
    EXPECT_EQ (again, extended);
    EXPECT_EQ (extended->useCount.load(), 2);
    EXPECT_EQ (secondJob, 0);
    EXPECT_EQ (factory().getNumJobs(), 0);
    pumpFor (30);
    EXPECT_EQ (second.calls, 0);
    // The second user's source takes the reader as it is.
    auto secondSource = factory().createMediaSource (wav, again, error, false, false, -1.0, 0.0, -1);
    ASSERT_NE (secondSource, nullptr);
    EXPECT_EQ (secondSource->getReader(), extended);
    // Dropping the second source returns one use, and the first source keeps the reader alive.
    secondSource.reset();
    EXPECT_EQ (extended->useCount.load(), 1);
}

// At 44,100 Hz a start of 500 ms is sample 22,050 and a length of 1000 ms is 44,100 samples. The
// region and the whole file are registered under separate keys, so other regions can reuse the
// open file.
TEST_F (AsyncReaderFactoryTest, ARegionIsASubsectionSharedUnderItsKey)
{
    const auto wav = writeLevelWav (temp.file ("region.wav"), 441000).getFullPathName();
    Asker asker;
    int error = -1;
    std::int64_t jobId = 0;
    bool mayBeSilent = true, isSubsection = false;
    factory().createFullReader (wav, error, mayBeSilent, isSubsection, 500.0, 1000.0, false, true, &asker, jobId);
    EXPECT_TRUE (isSubsection);
    EXPECT_FALSE (mayBeSilent);
    ASSERT_TRUE (pumpUntil ([&] { return asker.calls == 1; }));
    auto* subsection = dynamic_cast<vorx::DecoratedAudioSubsectionReader*> (asker.reader);
    ASSERT_NE (subsection, nullptr);
    EXPECT_EQ (subsection->getSubsectionStart(), 22050);
    EXPECT_EQ (subsection->lengthInSamples, 44100);
    // The whole file is open once, under its plain path, for every region of it.
    EXPECT_TRUE (vorx::MediaFormatTrasher::getInstance().isRegistered (wav));

    auto source = factory().createMediaSource (wav, asker.reader, error, false, true, 500.0, 1000.0, -1);
    asker.reader = nullptr;
    ASSERT_NE (source, nullptr);
    const auto key = AsyncReaderFactory::makeReaderKey (wav, 500.0, 1000.0);
    EXPECT_TRUE (key.startsWith (wav + "?start=500"));
    EXPECT_TRUE (key.contains ("&lengthInMs=1000"));
    EXPECT_TRUE (vorx::MediaFormatTrasher::getInstance().isRegistered (key));
    Asker again;
    // The same start and length lead to the same key, so the reader comes back at once, with one
    // more use that the next line returns.
    EXPECT_EQ (ask (wav, again, error, jobId, 500.0, 1000.0), source->getReader());
    factory().releaseReader (source->getReader());
}

// Cancels a job in each state it can be in: running, queued behind another, and finished with its
// result still in the message queue.
TEST_F (AsyncReaderFactoryTest, ACancelledJobNeverCallsBackWhereverItWas)
{
    // A server that never answers keeps the web worker busy, so the web load behind it
    // waits; local loads have their own worker.
    web_media_test::WebMediaTestServer server;
    server.serve ("/stall", { 200, {}, {}, true });
    factory().setWebStreamOptions ({ 1000 });
    const auto wav = writeLevelWav (temp.file ("cancel.wav"), 4410).getFullPathName();

    Asker running, queued, kept;
    int error = -1;
    std::int64_t runningId = 0, queuedId = 0, keptId = 0;
    ask (server.address ("/stall"), running, error, runningId);
    ask (server.address ("/stall?behind"), queued, error, queuedId);
    ask (writeLevelWav (temp.file ("kept.wav"), 4410).getFullPathName(), kept, error, keptId);
    // Once the server has seen a request, the first job is really running and the second is still
    // behind it. Cancelling earlier could catch both in the queue.
    ASSERT_TRUE (waitUntil ([&] { return server.getRequestCount() == 1; }));
    factory().cancelJob (runningId);
    factory().cancelJob (queuedId);
    // The job count falls to zero without any delivery having been made; the kept load's answer
    // arrives with the pumping that follows.
    ASSERT_TRUE (waitUntil ([&] { return factory().getNumJobs() == 0; }));
    ASSERT_TRUE (pumpUntil ([&] { return kept.calls == 1; }));
    pumpFor (50);
    EXPECT_EQ (running.calls, 0);
    EXPECT_EQ (queued.calls, 0);
    EXPECT_EQ (kept.error, 0);
    EXPECT_NE (kept.reader, nullptr);

    // A result already posted to the message thread but not delivered yet is dropped too.
    Asker late;
    std::int64_t lateId = 0;
    ask (wav, late, error, lateId);
    // Waiting without pumping lets the job finish while its result stays in the message queue, so
    // the cancel below comes after the work and before the delivery.
    ASSERT_TRUE (waitUntil ([&] { return factory().getNumJobs() == 0; }));
    factory().cancelJob (lateId);
    pumpFor (50);
    EXPECT_EQ (late.calls, 0);
}

// Passing no asker makes the call synchronous: it blocks and returns the reader itself. When the
// time-out of 200 ms passes first, it gives null with code 7, the same code as a cancelled load.
TEST_F (AsyncReaderFactoryTest, ASynchronousCreationWaitsAtMostItsTimeOut)
{
    web_media_test::WebMediaTestServer server;
    server.serve ("/stall", { 200, {}, {}, true });
    factory().setWebStreamOptions ({ 2000 });
    factory().setSynchronousTimeoutMs (200);
    int error = -1;
    bool mayBeSilent = true, isSubsection = true;
    std::int64_t jobId = 0;
    EXPECT_EQ (factory().createFullReader (server.address ("/stall"), error, mayBeSilent, isSubsection, -1.0, 0.0, false, true, nullptr, jobId),
               nullptr);
    EXPECT_EQ (error, 7);

    // The short time-out would also apply to the local load that follows, so the default is put
    // back first.
    factory().setSynchronousTimeoutMs (AsyncReaderFactory::defaultSynchronousTimeoutMs);
    const auto wav = writeLevelWav (temp.file ("sync.wav"), 4410).getFullPathName();
    // A reader from the factory may be shared, so the deleter hands it back through releaseReader
    // instead of deleting it.
    std::unique_ptr<juce::AudioFormatReader, std::function<void (juce::AudioFormatReader*)>> reader (
        factory().createFullReader (wav, error, mayBeSilent, isSubsection, -1.0, 0.0, false, true, nullptr, jobId),
        [this] (juce::AudioFormatReader* r) { factory().releaseReader (r); });
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (error, 0);
    EXPECT_EQ (reader->lengthInSamples, 4410);
}

// The length must survive the trip through the server: all 30,000 frames are expected both in the
// delivered reader and in the source made from it.
TEST_F (AsyncReaderFactoryTest, AWebMediaIsReadThroughFfmpeg)
{
    const auto wav = writeLevelWav (temp.file ("web.wav"), 30000);
    web_media_test::WebMediaTestServer server;
    server.serveFile ("/web.wav", wav);
    Asker asker;
    int error = -1;
    std::int64_t jobId = 0;
    ask (server.address ("/web.wav"), asker, error, jobId);
    ASSERT_TRUE (pumpUntil ([&] { return asker.calls == 1; }));
    ASSERT_NE (asker.reader, nullptr);
    EXPECT_EQ (asker.error, 0);
    EXPECT_EQ (asker.reader->lengthInSamples, 30000);
    auto source = factory().createMediaSource (server.address ("/web.wav"), asker.reader, error, false, false, -1.0, 0.0, -1);
    asker.reader = nullptr;
    ASSERT_NE (source, nullptr);
    EXPECT_EQ (source->getTotalLength(), 30000);
}
} // namespace

namespace
{
// Compares the ways to get a reader without the full request. createPreview queues a job as a full
// reader does, while createReader answers directly, with null for a missing file or a relative
// path.
TEST_F (AsyncReaderFactoryTest, PreviewsAndPlainReadersKeepTheirShape)
{
    const auto wav = writeLevelWav (temp.file ("preview.wav"), 8820).getFullPathName();
    Asker preview, live;
    std::int64_t previewJob = 0, liveJob = 0;
    EXPECT_EQ (factory().createPreview (wav, false, &preview, previewJob), nullptr);
    EXPECT_EQ (factory().createPreview ("device://2", false, &live, liveJob), nullptr);
    // Ids rise in the order in which the jobs were asked for.
    EXPECT_GT (liveJob, previewJob);
    ASSERT_TRUE (pumpUntil ([&] { return preview.calls == 1 && live.calls == 1; }));
    ASSERT_NE (preview.reader, nullptr);
    EXPECT_EQ (preview.reader->lengthInSamples, 8820);
    // A preview needs audio: a live input gives none.
    EXPECT_EQ (live.reader, nullptr);
    EXPECT_EQ (live.error, 2);

    auto* plain = factory().createReader (wav, true);
    ASSERT_NE (plain, nullptr);
    // Nothing is registered for this path yet, so the format's own reader comes back without a
    // wrapper; releaseReader accepts this kind as well.
    EXPECT_EQ (dynamic_cast<vorx::ExtendedAudioFormatReader*> (plain), nullptr);
    EXPECT_EQ (plain->getFormatName(), "WAV file");
    factory().releaseReader (plain);
    EXPECT_EQ (factory().createReader (temp.file ("absent.wav").getFullPathName(), false), nullptr);
    EXPECT_EQ (factory().createReader ("relative/path.wav", false), nullptr);

    // Once a media is shared, the plain reader of its path is the shared one.
    int error = -1;
    auto source = factory().createMediaSource (wav, preview.reader, error, false, false, -1.0, 0.0, -1);
    preview.reader = nullptr;
    ASSERT_NE (source, nullptr);
    // The same kind of call as above now finds the source's reader. It counts as a further use,
    // which has to be released again.
    auto* shared = factory().createReader (wav, false);
    EXPECT_EQ (shared, source->getReader());
    factory().releaseReader (shared);
}
} // namespace
