/*
 * Drives the session's recorder through its Record control and checks what comes back: the states
 * posted to the control centre, the blinking light, the elapsed text, the files written and the
 * database rows. Each test builds its own RecordingRig; those that record prepare it with a block
 * size first. Time moves only by hand on two separate tracks, renderBlocks for audio and
 * advanceTimers for the light timer, so a test that wants the elapsed text to follow must advance
 * both. Session teardown is done by resetting rig.session, after which the recorder and the
 * finished log are still read.
 */
#include "engine/session/EngineSettingKeys.h"
#include "engine/session/tests/SessionRecordingTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace recorder_controllable_test
{
using namespace session_recording_test;
namespace keys = quelbrane_engine::engine_settings;

// 441-sample blocks at 44.1 kHz: a hundred blocks are one second exactly.
constexpr int recorderTestBlock = 441;
// Each block lasts 441 / 44100 s = 10 ms, so block counts turn into times without rounding: 50
// blocks are half a second, 20 blocks are 200 ms.
constexpr int recorderTestBlocksPerSecond = 100;

// One row of the expected control table. The row index is also the index passed to
// getControlDescription, so rows must stand in registration order.
struct RecorderExpectedControl
{
    int number;
    const char* name;
    // Compared with the description field, not the name: the readable text with spaces, where name
    // has none.
    const char* shown;
    std::int32_t type;
    control::ControlDirection direction;
    bool hidden;
};

TEST (RecorderControllable, RegistersFiveControlsUnderRecorderOne)
{
    RecordingRig setup;
    auto* part = setup.part();
    ASSERT_NE (part, nullptr);

    // Record is the one control that takes input as well as giving output; the other four are
    // outputs. The elapsed text is the one expected to be hidden.
    const RecorderExpectedControl table[] {
        { 1, "Record", "Record", ControlValue::Logic, control::InOut, false },
        { 2, "RecordState", "Record State", ControlValue::Integer, control::Out, false },
        { 3, "RecordLitState", "Record Lit State", ControlValue::Logic, control::Out, false },
        { 4, "RecordElapsedTimePrecisionUpToSeconds", "Record Elapsed Time Precision Up To Seconds", ControlValue::String, control::Out,
          true },
        { 5, "RecordProblem", "Record Problem", ControlValue::String, control::Out, false },
    };
    ASSERT_EQ (part->getNumControls(), 5);
    for (int i = 0; i < 5; ++i)
    {
        const auto& expected = table[i];
        SCOPED_TRACE (expected.name);
        control::ControlDescription description;
        // Asserted rather than expected, since the checks below would otherwise compare a
        // description that was never filled in.
        ASSERT_TRUE (part->getControlDescription (i, description));
        EXPECT_EQ (description.address, RecordingRig::address (expected.number));
        EXPECT_EQ (description.name, expected.name);
        EXPECT_EQ (description.description, expected.shown);
        EXPECT_EQ (description.valueType, expected.type);
        EXPECT_EQ (description.direction, expected.direction);
        EXPECT_EQ (description.hidden, expected.hidden);
        EXPECT_EQ (description.category, "Recorder");
    }
    // The session's mapper routes family 30 to it: the centre reads its state.
    EXPECT_EQ (setup.read (RecorderControllable::recordStateControl).getInteger(), RecorderControllable::idleState);
}

TEST (RecorderControllable, RecordStartsTheRecordingAndTheOutputsFollowTheRecorder)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto& part = *setup.part();
    rig.prepare (recorderTestBlock);
    // The text and the number of posts are taken before the start, because both decide which posts
    // the recording itself is expected to add.
    const auto textBefore = part.getElapsedText();
    const auto textsBefore = setup.posted (RecorderControllable::recordElapsedTextControl).size();

    ASSERT_TRUE (setup.setRecord (true));
    EXPECT_TRUE (setup.recorder().isRecording());
    EXPECT_TRUE (setup.posted (RecorderControllable::recordControl).back().getLogic());
    EXPECT_EQ (setup.posted (RecorderControllable::recordStateControl).back().getInteger(), RecorderControllable::recordingState);
    EXPECT_TRUE (part.isLightTimerRunning());
    EXPECT_EQ (part.getLightTimerInterval(), RecorderControllable::startRequestTimerMs);

    // The first tick after the start turns the light on; until then only the timer is known to
    // run.
    rig.advanceTimers (RecorderControllable::startRequestTimerMs);
    EXPECT_TRUE (part.isLit());
    EXPECT_TRUE (setup.posted (RecorderControllable::recordLitStateControl).back().getLogic());

    // One second of audio per tick of a second.
    for (int second = 1; second <= 2; ++second)
    {
        rig.renderBlocks (recorderTestBlocksPerSecond);
        rig.advanceTimers (2 * RecorderControllable::startRequestTimerMs);
    }
    juce::StringArray expectedTexts;
    // A post is expected only when the text changes. If the text already read "00:00" before the
    // start, the reset to zero adds no post, and the list begins at "00:01".
    if (textBefore != "00:00")
        expectedTexts.add ("00:00");
    expectedTexts.addArray (juce::StringArray { "00:01", "00:02" });
    const auto texts = textsOf (setup.posted (RecorderControllable::recordElapsedTextControl));
    // Compares only the posts made since the start by skipping the first textsBefore entries. With
    // 1 earlier post and 4 in all, the last 3 are compared.
    EXPECT_EQ (juce::StringArray (texts.strings.begin() + (int) textsBefore, texts.size() - (int) textsBefore), expectedTexts)
        << "each second posted once";

    // Two and a half seconds still show two: whole seconds are counted, not rounded.
    rig.renderBlocks (recorderTestBlocksPerSecond / 2);
    // The timer ticks again here, so the unchanged post count shows that an unchanged text is held
    // back, not that nobody looked.
    rig.advanceTimers (2 * RecorderControllable::startRequestTimerMs);
    EXPECT_EQ (setup.posted (RecorderControllable::recordElapsedTextControl).size(), texts.size());
    EXPECT_EQ (part.getElapsedText(), "00:02");

    ASSERT_TRUE (setup.setRecord (false));
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.posted (RecorderControllable::recordControl).back().getLogic());
    EXPECT_EQ (setup.posted (RecorderControllable::recordStateControl).back().getInteger(), RecorderControllable::idleState);
    EXPECT_FALSE (part.isLit());
    EXPECT_FALSE (setup.posted (RecorderControllable::recordLitStateControl).back().getLogic());
    EXPECT_FALSE (part.isLightTimerRunning());
    // Stopping leaves the elapsed text alone, while the light and the state go back to idle.
    EXPECT_EQ (setup.read (RecorderControllable::recordElapsedTextControl).getString(), "00:02") << "the last time stays";
    ASSERT_EQ (setup.finished.finished.size(), 1);
    EXPECT_EQ (recordingRows().size(), 1u);

    const auto postsAfterStop = setup.posted (RecorderControllable::recordElapsedTextControl).size();
    // The light timer was stopped with the recording, so three more seconds of timer time must not
    // post another text.
    rig.advanceTimers (3000);
    EXPECT_EQ (setup.posted (RecorderControllable::recordElapsedTextControl).size(), postsAfterStop);
}

TEST (RecorderControllable, AStartOnTheBeatWaitsBlinksAndIsCancelledByRecordAgain)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    auto& part = *setup.part();
    rig.prepare (recorderTestBlock);
    // With a deferred start, Record arms the recorder instead of starting it. No audio is rendered
    // in this test, so the start stays pending until it is cancelled.
    setup.recorder().setDeferredStart (true);

    ASSERT_TRUE (setup.setRecord (true));
    EXPECT_TRUE (setup.recorder().isStartPending());
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_EQ (setup.posted (RecorderControllable::recordStateControl).back().getInteger(), RecorderControllable::armedState);
    // Record itself still reads off while armed; the waiting shows in the state control and the
    // blinking light.
    EXPECT_FALSE (setup.read (RecorderControllable::recordControl).getLogic());

    const auto litBefore = setup.posted (RecorderControllable::recordLitStateControl).size();
    std::vector<bool> lights;
    for (int tick = 0; tick < 4; ++tick)
    {
        rig.advanceTimers (RecorderControllable::startRequestTimerMs);
        lights.push_back (part.isLit());
    }
    // The light flips on each tick, starting from off: on, off, on, off. Each flip is one post,
    // which makes the four counted below.
    EXPECT_EQ (lights, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ (setup.posted (RecorderControllable::recordLitStateControl).size(), litBefore + 4) << "every blink posted";

    // The cancelling press sends true, not false: what Record on does depends on whether a start
    // is already pending.
    ASSERT_TRUE (setup.setRecord (true)) << "Record again while waiting cancels";
    EXPECT_FALSE (setup.recorder().isStartPending());
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_EQ (setup.posted (RecorderControllable::recordStateControl).back().getInteger(), RecorderControllable::idleState);
    EXPECT_FALSE (part.isLit());
    EXPECT_FALSE (part.isLightTimerRunning());
}

//==============================================================================
struct ElapsedTextCase
{
    std::int64_t seconds;
    const char* text;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter, so it must stay
// in the same namespace as ElapsedTextCase.
void PrintTo (const ElapsedTextCase& row, std::ostream* os)
{
    *os << row.seconds << " s";
}

class RecorderElapsedText : public ::testing::TestWithParam<ElapsedTextCase>
{
};

TEST_P (RecorderElapsedText, ShowsMinutesAndSecondsWithHoursFromTheFirstHour)
{
    EXPECT_EQ (RecorderControllable::formatElapsedText (GetParam().seconds), GetParam().text);
}

// The rows sit on both sides of each change of form. Hours appear from 3600 s and carry no leading
// zero: 3725 s is 1 h, 2 min and 5 s, hence "1:02:05". At 100 hours, 360000 s, the text starts
// over, so 363725 s reads the same as 3725 s.
INSTANTIATE_TEST_SUITE_P (Table, RecorderElapsedText,
                          ::testing::Values (ElapsedTextCase { 0, "00:00" }, ElapsedTextCase { 59, "00:59" }, ElapsedTextCase { 60, "01:00" },
                                             ElapsedTextCase { 75, "01:15" }, ElapsedTextCase { 3599, "59:59" },
                                             ElapsedTextCase { 3600, "1:00:00" }, ElapsedTextCase { 3725, "1:02:05" },
                                             ElapsedTextCase { 35999, "9:59:59" }, ElapsedTextCase { 36000, "10:00:00" },
                                             ElapsedTextCase { 359999, "99:59:59" }, ElapsedTextCase { 360000, "00:00" },
                                             ElapsedTextCase { 363725, "1:02:05" }));

//==============================================================================
TEST (RecorderControllable, TheAudioFormatSettingAppliesToTheNextRecording)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    rig.prepare (recorderTestBlock);

    ASSERT_TRUE (setup.setRecord (true));
    rig.renderBlocks (50);
    // Changed halfway through a running recording: the first file must stay WAV and hold the
    // blocks from both sides of the change, and only the second becomes FLAC.
    rig.settingsManager->setValue (keys::recordAudioFormat, settings::PropertyValue (3));
    rig.renderBlocks (50);
    ASSERT_TRUE (setup.setRecord (false));

    ASSERT_TRUE (setup.setRecord (true));
    rig.renderBlocks (30);
    ASSERT_TRUE (setup.setRecord (false));

    ASSERT_EQ (setup.finished.finished.size(), 2);
    struct Expected
    {
        const char* extension;
        juce::int64 length;
    };
    // The lengths are in samples: 50 + 50 blocks give 44100 for the first file, and 30 blocks give
    // 13230 for the second.
    const Expected expected[] { { ".wav", 100 * recorderTestBlock }, { ".flac", 30 * recorderTestBlock } };
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    for (int i = 0; i < 2; ++i)
    {
        // Finished files are listed in the order of the recordings, so the index pairs each with
        // its expected row.
        const juce::File stem (setup.finished.finished[i]);
        SCOPED_TRACE (stem.getFileName().toStdString());
        EXPECT_EQ (stem.getFileExtension(), expected[i].extension);
        std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (stem));
        ASSERT_NE (reader, nullptr);
        EXPECT_EQ (reader->lengthInSamples, expected[i].length) << "the running recording kept its format";
    }
}

TEST (RecorderControllable, TheFolderSettingTakesAbsolutePathsOnly)
{
    RecordingRig setup;
    auto& rig = setup.rig;
    const auto other = rig.temp.folder.getChildFile ("Stems");
    ASSERT_EQ (setup.recorderThread().getOutputFolder(), rig.temp.folder) << "the stored folder was replayed at construction";

    struct FolderCase
    {
        juce::String text;
        juce::File expected;
    };
    // The order matters, as each case starts from the folder the previous one left. The first
    // three must keep the stored folder; after the absolute path is taken, the last two must keep
    // that one. A refused text therefore leaves the current folder in place instead of going back
    // to the first.
    const FolderCase cases[] {
        { "relative/stems", rig.temp.folder }, { "", rig.temp.folder },     { "   ", rig.temp.folder },
        { other.getFullPathName(), other },    { "../elsewhere", other },    { "stems", other },
    };
    for (const auto& c : cases)
    {
        rig.settingsManager->setValue (keys::recordBasePath, settings::PropertyValue (c.text));
        EXPECT_EQ (setup.recorderThread().getOutputFolder(), c.expected) << "\"" << c.text << "\"";
    }
}

TEST (RecorderControllable, RecordFromAControlThreadStartsOnTheMessageThread)
{
    RecordingRig setup;
    setup.rig.prepare (recorderTestBlock);

    std::thread controlThread ([&] { setup.setRecord (true); });
    // Joining before the check means the request has been made, yet the message loop has not run
    // since, so it can only be waiting in the queue.
    controlThread.join();
    EXPECT_FALSE (setup.recorder().isRecording()) << "nothing started on the control thread";
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return setup.recorder().isRecording(); }));

    setup.rig.renderBlocks (10);
    std::thread stopThread ([&] { setup.setRecord (false); });
    stopThread.join();
    // Stopping is handed over in the same way: the recorder runs on until the message loop is
    // pumped.
    EXPECT_TRUE (setup.recorder().isRecording());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! setup.recorder().isRecording(); }));
    EXPECT_EQ (setup.finished.finished.size(), 1);

    // A request still queued when the session goes finds nothing to start.
    std::thread lateThread ([&] { setup.setRecord (true); });
    lateThread.join();
    // The session must go before the queue is flushed; flushing first would simply start the
    // recording and leave the late case untested.
    setup.rig.session.reset();
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.recorder().isStartPending());
}

TEST (RecorderControllable, WithRecordingSwitchedOffRecordOnlyStartsTheLightTimer)
{
    // Turns the Recording switch off for this session alone; the Record control still accepts the
    // request and returns true.
    RecordingRig setup (session_rig::switchesWith ([] (auto& s) { s.Recording = false; }));
    auto& part = *setup.part();
    setup.rig.prepare (recorderTestBlock);

    ASSERT_TRUE (setup.setRecord (true));
    EXPECT_TRUE (part.isLightTimerRunning());
    EXPECT_EQ (part.getLightTimerInterval(), RecorderControllable::startRequestTimerMs);
    setup.rig.advanceTimers (2000);
    EXPECT_FALSE (setup.recorder().isRecording());
    EXPECT_FALSE (setup.recorder().isStartPending());
    EXPECT_FALSE (part.isLit());
    // Holds for each post made, and also when there was none: the light may be posted, but never
    // as on.
    for (const auto& light : setup.posted (RecorderControllable::recordLitStateControl))
        EXPECT_FALSE (light.getLogic());
    // The switch also holds for a start asked of the session directly, without the control.
    EXPECT_FALSE (setup.rig.session->startRecording());
    EXPECT_TRUE (recordingRows().empty());
}

TEST (RecorderControllable, TheSessionStopsARecordingOrAWaitingStartWhenItGoes)
{
    // Runs the same teardown twice with a fresh rig: once with a recording under way, once with a
    // start still waiting for its beat.
    for (const bool waitForBeat : { false, true })
    {
        SCOPED_TRACE (waitForBeat ? "waiting for its beat" : "recording");
        RecordingRig setup;
        setup.rig.prepare (recorderTestBlock);
        setup.recorder().setDeferredStart (waitForBeat);
        ASSERT_TRUE (setup.setRecord (true));
        setup.rig.renderBlocks (20);

        setup.rig.session.reset();
        EXPECT_FALSE (setup.recorder().isRecording());
        EXPECT_FALSE (setup.recorder().isStartPending());
        // One finished entry is expected in both cases, so a start dropped while waiting is
        // reported too, though it leaves no row.
        ASSERT_EQ (setup.finished.finished.size(), 1);
        const auto rows = recordingRows();
        if (waitForBeat)
        {
            EXPECT_TRUE (rows.empty()) << "nothing was recorded";
            continue;
        }
        juce::WavAudioFormat wav;
        // The reader takes over the released stream, and the last argument has the stream deleted
        // if opening fails, so it is freed either way.
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (juce::File (setup.finished.finished[0]).createInputStream().release(), true));
        ASSERT_NE (reader, nullptr);
        // 20 blocks of 441 samples are 8820. Reading that length back shows the file was completed
        // during the teardown.
        EXPECT_EQ (reader->lengthInSamples, 20 * recorderTestBlock) << "closed whole";
        ASSERT_EQ (rows.size(), 1u) << "the stem became a recording row before the session went";
        samples::SessionRecording row (rows[0]);
        EXPECT_EQ (row.getFilePath(), setup.finished.finished[0]);
        // The duration is kept in milliseconds: 20 blocks of 10 ms.
        EXPECT_DOUBLE_EQ (row.getDuration(), 200.0);
    }
}

// Several stems of one recording arrive as a list: each existing one becomes a row of its
// own, all with the recording's duration; empty entries are skipped.
TEST (RecorderControllable, EachStemOfAFinishedRecordingBecomesARow)
{
    RecordingRig setup;
    const auto first = setup.rig.writeWav ("stem-a.wav", 0.25, 0.2f);
    const auto second = setup.rig.writeWav ("stem-b.wav", 0.25, 0.2f);
    // Calls the listener method directly with a list of two real files around an empty entry, so
    // no recording has to run.
    setup.part()->recordingFinished ({ { first.getFullPathName(), "", second.getFullPathName() }, {} });

    const auto rows = recordingRows();
    ASSERT_EQ (rows.size(), 2u);
    samples::SessionRecording a (rows[0]), b (rows[1]);
    EXPECT_EQ (a.getFilePath(), first.getFullPathName());
    EXPECT_EQ (b.getFilePath(), second.getFullPathName());
    EXPECT_DOUBLE_EQ (a.getDuration(), b.getDuration());
    // Nothing was recorded here, so the recorder's own elapsed time is the reference instead of a
    // fixed number.
    EXPECT_DOUBLE_EQ (a.getDuration(), setup.recorder().getElapsedMilliseconds());
}

// The video object hears the recorder in the video edition; it goes before the recorder
// controllable, and must no longer be heard by then.
TEST (RecorderControllable, TheVideoObjectStopsHearingTheRecorderBeforeItGoes)
{
    RecordingRig setup (session_rig::videoEdition (false));
    auto* video = setup.rig.parts.video;
    ASSERT_NE (video, nullptr);
    ASSERT_TRUE (setup.recorder().hasListener (video));
    EXPECT_GT (video->recorderStates.load(), 0) << "the recorder told it its state when it was added";

    // The second flag starts as true so that it can only pass if the callback ran and found the
    // video object no longer listening.
    bool deleted = false, heardWhenDeleted = true;
    auto& recorder = setup.recorder();
    // Runs while the session is being torn down. The result goes into locals, because the video
    // pointer must not be used after the reset.
    video->onDeletion = [&] (const vorx::RecorderListener* self) {
        deleted = true;
        heardWhenDeleted = recorder.hasListener (self);
    };
    setup.rig.session.reset();
    EXPECT_TRUE (deleted);
    EXPECT_FALSE (heardWhenDeleted);
}
} // namespace recorder_controllable_test
