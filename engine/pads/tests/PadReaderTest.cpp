/*
 * Exercises the path from a load request on a pad to a media source installed in its audio
 * processor. A load records its request at once, starts a background job that opens the reader,
 * and installs the source when the job's answer is handled by the message loop, so the tests check
 * the pad both before and after that loop has run. They cover a normal load, two overlapping
 * loads, a missing file, a pad destroyed in mid-load and two pads sharing one reader. The fixture
 * tests then check how a database track row is turned into a load request: the whole file, a
 * region of it, a silent clip or the sound of a video.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/AsyncReaderFactory.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/pads/tests/PadTestSupport.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

namespace
{
/** Counts the media-changed calls (slot 2) of a pad. */
struct PadReaderListener final : Pad::Listener
{
    void mediaChanged (Pad&) override { ++changes; }
    int changes = 0;
};

// Reduces posted control values to their logic state, in posting order, so a whole history can be
// compared with a literal list.
std::vector<bool> padReaderLogicValues (const std::vector<control::ControlValue>& values)
{
    std::vector<bool> logic;
    for (const auto& v : values)
        logic.push_back (v.getLogic());
    return logic;
}
} // namespace

TEST (PadReader, MediaLoadInTheBackgroundAndArriveOnTheMessageThread)
{
    quelbrane_testing::TempFolder temp;
    pad_session_test::PadStateLog log;
    // Declared before the listener below, so the pad outlives the listener when the test ends.
    pad_session_test::PadHarness h (0, Pad::loopPad, 0);
    h.pad.registerControls();
    log.finishRegistration();
    PadReaderListener listener;
    h.pad.addListener (&listener);
    // 88200 frames at 44100 Hz last two seconds, which gives the 2000 ms and "0:02" expected
    // below.
    const auto path = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 88200, 0.5f).getFullPathName();
    // Cleared after registration, so the history checked later holds the posts of this load alone.
    log.clear();

    h.pad.loadMedia (path);
    // These checks must come before anything runs the message loop. Even if the worker has already
    // finished, its answer is not handled yet, so the pad still counts as loading.
    EXPECT_TRUE (h.pad.isMediaLoading());
    EXPECT_GT (h.pad.getReaderJobId(), 0);
    EXPECT_EQ (h.rig.pad.getMediaSource(), nullptr);
    // The pad reports media from the moment of the request, while its processor still has no
    // source.
    EXPECT_TRUE (h.pad.hasMedia());
    EXPECT_EQ (h.pad.getLoadRequest().file, path);
    EXPECT_EQ (h.pad.getLoadRequest().callerFlag, 1);
    EXPECT_FALSE (h.pad.getLoadRequest().silent);
    EXPECT_FALSE (h.pad.getLoadRequest().region);

    ASSERT_TRUE (pad_load_wait::waitForPadLoad (h.pad));
    EXPECT_EQ (h.pad.getReaderJobId(), 0);
    // A fatal check, because the rest of the test renders from this source.
    ASSERT_NE (h.rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (h.pad.getLastLoadError(), 0);
    EXPECT_NEAR (h.pad.getMediaDurationMs(), 2000.0, 0.5);
    EXPECT_EQ (h.pad.getCachedString (Pad::mediaDurationControl), "0:02");
    // Loading is posted as true once and false once, with no repeats in between.
    EXPECT_EQ (padReaderLogicValues (log.valuesOf (Pad::mediaLoadingControl, 6, 1)), (std::vector<bool> { true, false }));
    EXPECT_EQ (listener.changes, 2);

    // Without time stretching, the rendered peak can be compared directly with the constant 0.5
    // written to the file.
    h.rig.pad.setTimeStretch (false);
    h.rig.session.clock.start (-1.0);
    h.pad.setPlayModeId (Pad::loopMode);
    h.pad.applyPlayState (true);
    h.renderAndDeliver (4);
    ASSERT_FALSE (h.rig.played[0].empty());
    EXPECT_NEAR (*std::max_element (h.rig.played[0].begin(), h.rig.played[0].end()), 0.5f, 0.01f);
    // The pad keeps a pointer to the listener, which is destroyed before the harness, so it has to
    // be taken off first.
    h.pad.removeListener (&listener);
}

// The two files differ in length so that the installed length tells which load won: 132300 frames
// are 3000 ms, 44100 frames are 1000 ms.
TEST (PadReader, ANewerLoadWinsOverOneStillOnItsWay)
{
    quelbrane_testing::TempFolder temp;
    pad_session_test::PadHarness h (0, Pad::loopPad, 0);
    const auto longer = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 132300, 0.25f);
    const auto shorter = temp.file ("shorter.wav");
    ASSERT_TRUE (pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100, 0.5f).moveFileTo (shorter));

    h.pad.loadMedia (longer.getFullPathName());
    const auto firstJob = h.pad.getReaderJobId();
    h.pad.loadMedia (shorter.getFullPathName());
    // The second load gets a job of its own with a higher id, even though the first was not
    // answered.
    EXPECT_GT (h.pad.getReaderJobId(), firstJob);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (h.pad));
    // Gives a late answer of the first job time to arrive; if it were accepted, it would replace
    // the shorter file's source before the checks below.
    quelbrane_testing::pumpFor (50);
    ASSERT_NE (h.rig.pad.getMediaSource(), nullptr);
    EXPECT_NEAR (h.rig.pad.getLengthMs(), 1000.0, 0.5);
    EXPECT_EQ (h.pad.getMediaPath(), shorter.getFullPathName());
}

// No wait is needed here: a missing file is found inside loadMedia itself, which returns with the
// error set and no job started.
TEST (PadReader, AFileThatIsGoneEndsTheLoadAtOnce)
{
    quelbrane_testing::TempFolder temp;
    pad_session_test::PadHarness h (0, Pad::loopPad, 0);
    h.pad.loadMedia (temp.file ("gone.wav").getFullPathName());
    EXPECT_FALSE (h.pad.isMediaLoading());
    EXPECT_EQ (h.pad.getReaderJobId(), 0);
    EXPECT_EQ (h.pad.getLastLoadError(), 5);
    EXPECT_EQ (h.rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (quelbrane_engine::AsyncReaderFactory::getInstance().getNumJobs(), 0);
}

// Destroys the pad at two moments of a load: right after the request, and after the worker has
// ended but before its answer was handled.
TEST (PadReader, APadThatGoesWhileItsMediaLoadIsNeverCalledBack)
{
    quelbrane_testing::TempFolder temp;
    const auto path = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100, 0.5f).getFullPathName();
    auto& factory = quelbrane_engine::AsyncReaderFactory::getInstance();
    for (const bool answerPosted : { false, true })
    {
        SCOPED_TRACE (answerPosted ? "answer already posted" : "job still queued or running");
        // The rig and the session are declared before the pad and outlive it, so the processor can
        // still be inspected after the pad has gone.
        pad_test::PadRig rig (44100.0, 512);
        pad_session_test::PadSessionDouble session (rig.session);
        auto pad = std::make_unique<Pad> (session, 0, Pad::loopPad, 0);
        pad->setAudioProcessor (&rig.pad);
        pad->loadMedia (path);
        // A reader still held from the first round would make this load finish at once, as in
        // PadsOfOneMediaShareItsReader, and the case would test nothing.
        ASSERT_TRUE (pad->isMediaLoading());
        // The worker ends the job and posts its answer; the message loop has not run yet.
        if (answerPosted)
        {
            ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return factory.getNumJobs() == 0; }));
        }
        pad.reset();
        // First the worker must be finished, then the loop is run, so an answer posted by either
        // case has had its chance to arrive before the processor is checked.
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return factory.getNumJobs() == 0; }));
        quelbrane_testing::pumpFor (50);
        EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
    }
}

TEST (PadReader, PadsOfOneMediaShareItsReader)
{
    quelbrane_testing::TempFolder temp;
    const auto path = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100, 0.5f).getFullPathName();
    pad_session_test::PadHarness first (0, Pad::loopPad, 0);
    pad_session_test::PadHarness second (0, Pad::loopPad, 1);
    first.pad.loadMedia (path);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (first.pad));
    ASSERT_NE (first.rig.pad.getMediaSource(), nullptr);

    second.pad.loadMedia (path);
    // The first pad's source keeps the reader alive, so the second load completes inside the call,
    // with no job and no wait.
    EXPECT_FALSE (second.pad.isMediaLoading());
    EXPECT_EQ (second.pad.getReaderJobId(), 0);
    ASSERT_NE (second.rig.pad.getMediaSource(), nullptr);
    auto* reader = first.rig.pad.getMediaSource()->getReader();
    EXPECT_EQ (second.rig.pad.getMediaSource()->getReader(), reader);
    // One use for each of the two installed sources.
    EXPECT_EQ (reader->useCount.load(), 2);
}

namespace
{
/** A loop pad over a sample database, bound to a prepared processor. */
class PadReaderRows : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, because addGrid writes to the sample database.
        rows_testing::SampleRowsFixture::SetUp();
        gridId = addGrid();
        session.gridIds = { gridId, addGrid() };
        processor.prepareToPlay (44100.0, 512);
        pad = std::make_unique<Pad> (session, 0, Pad::loopPad, 0);
        pad->setAudioProcessor (&processor);
    }

    // The pad goes while the session, the processor and the database it works with still exist.
    void TearDown() override { pad.reset(); }

    // Declared before the processor, which is built on this session's graph.
    columns_test::ColumnsPadSession session;
    PadAudioProcessor processor { "ColNPad", true, session.graph };
    std::unique_ptr<Pad> pad;
    std::int64_t gridId = -1;
};

// One track row and the load request it must lead to.
struct PadReaderRowCase
{
    const char* label;
    int mediaType;
    // Fractions of the track's duration: 0.25 and 0.5 of two seconds give a start at 500 ms and a
    // length of 1000 ms.
    double partialStart, partialLength;
    // Whether a WAV is written for the row; without one the row keeps its device path.
    bool file;
    bool silent, region;
    // Expected in the request. A whole track is asked for as start -1 and length 0, not as its
    // real length.
    double startMs, lengthMs;
    // Length of the source the processor ends up with, which is 2000 ms for a whole track although
    // its request says 0.
    double installedMs;
};
} // namespace

TEST_F (PadReaderRows, TheRequestFollowsTheTrackRow)
{
    // Two-second tracks (their rows say so).
    const PadReaderRowCase cases[] = {
        { "a whole audio track", samples::SampleTrack::audioMedia, 0.0, 1.0, true, false, false, -1.0, 0.0, 2000.0 },
        { "an audio track's loop region", samples::SampleTrack::audioMedia, 0.25, 0.5, true, false, true, 500.0, 1000.0, 1000.0 },
        { "a live input: a silent clip", samples::SampleTrack::liveMedia, 0.0, 1.0, false, true, false, 0.0, 2000.0, 2000.0 },
    };
    int fileNo = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        juce::String path = "device://1";
        if (c.file)
        {
            const auto file = temp.folder.getChildFile ("track" + juce::String (++fileNo) + ".wav");
            path = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 88200, 0.5f).getFullPathName();
            // Each case gets a path of its own, so its load cannot be answered by a reader of an
            // earlier case.
            ASSERT_TRUE (juce::File (path).copyFileTo (file));
            path = file.getFullPathName();
        }
        const auto trackId = addTrack (path, { { "mediaTypeId", c.mediaType }, { "duration", 2.0 }, { "partialStart", c.partialStart },
                                               { "partialLength", c.partialLength } });
        // Starts each case from an unloaded pad, so the source checked below belongs to this row.
        pad->unload (false);
        pad->applyElement (db().getTrackItem (trackId), true);
        ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));

        const auto& request = pad->getLoadRequest();
        EXPECT_EQ (request.file, path);
        EXPECT_EQ (request.silent, c.silent);
        EXPECT_EQ (request.region, c.region);
        EXPECT_DOUBLE_EQ (request.startMs, c.startMs);
        EXPECT_DOUBLE_EQ (request.lengthMs, c.lengthMs);
        EXPECT_EQ (pad->getLastLoadError(), 0);
        ASSERT_NE (processor.getMediaSource(), nullptr);
        EXPECT_NEAR (processor.getLengthMs(), c.installedMs, 0.5);
        // A region leaves the media's own duration as it is.
        EXPECT_NEAR (pad->getMediaDurationMs(), 2000.0, 0.5);
        EXPECT_EQ (processor.getMediaSource()->isSilent(), c.silent);
    }
}

TEST_F (PadReaderRows, AVideoTrackSoundsThroughTheVideoFormats)
{
    // The clip is made on the spot by an external encoder, so the test is skipped where that
    // program is not installed.
    if (! juce::File ("/usr/bin/ffmpeg").existsAsFile())
        GTEST_SKIP() << "no ffmpeg to make the video";
    const auto wav = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100, 0.5f);
    const auto video = temp.folder.getChildFile ("clip.webm");
    juce::ChildProcess process;
    // Input 0 is the WAV and input 1 a generated one-second colour picture; the two -map options
    // take the video from the second and the audio from the first.
    ASSERT_TRUE (process.start (juce::StringArray { "/usr/bin/ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", wav.getFullPathName(), "-f", "lavfi",
                                                     "-i", "color=c=green:s=32x32:r=25:d=1", "-map", "1:v", "-map", "0:a", "-c:v", "libvpx", "-c:a",
                                                     "libvorbis", video.getFullPathName() }));
    process.waitForProcessToFinish (60000);
    // An encoder run that produced nothing stops the test here, before a row is added for the
    // clip.
    ASSERT_GT (video.getSize(), 0);
    const auto trackId = addTrack (video.getFullPathName(), { { "mediaTypeId", samples::SampleTrack::videoMedia }, { "duration", 1.0 } });

    pad->applyElement (db().getTrackItem (trackId), true);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));

    EXPECT_TRUE (pad->isVisualMedia());
    // A silent clip would also install a source, so this is what shows that the video's own sound
    // is used.
    EXPECT_FALSE (pad->getLoadRequest().silent);
    EXPECT_EQ (pad->getLastLoadError(), 0);
    ASSERT_NE (processor.getMediaSource(), nullptr);
    // The tolerance is wider than for the WAV tests because an encoded track need not have exactly
    // the source's length.
    EXPECT_NEAR (processor.getLengthMs(), 1000.0, 30.0);
}
