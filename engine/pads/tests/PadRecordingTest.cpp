// Pad recording on a real pad processor with the session as a double: the countdown, the
// record length, the arming on the quantise boundary and its cancel, the record branch of
// the armed action on the audio thread, the sequence replay, the row gesture and the drum
// routing.

#include "engine/pads/tests/PadRecordingTestSupport.h"

#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <thread>

namespace pad_recording_test
{
//==============================================================================
struct CountdownRow
{
    // Clock position in beats.
    double position;
    double quantizeBeats;
    // Beats still to be counted, or -1 where there is nothing to count.
    int expected;
};

class PadRecordCountdown : public testing::TestWithParam<CountdownRow>
{
};

// Examples from the table: position 29.5 on a grid of 4 has 2.5 beats to go until 32 and counts 3;
// 35.9 on a grid of 16 has 12.1 to go until 48 and counts 13. At 30.995 the remaining 1.005 beats
// count as 1, not 2. At 31.995 the boundary counts as reached and the result is -1, while exactly
// 32.0 already looks ahead to 36 and gives 4.
TEST_P (PadRecordCountdown, WholeBeatsToTheNextBoundaryByCeiling)
{
    const auto row = GetParam();
    EXPECT_EQ (Pad::recordCountdownFor (row.position, row.quantizeBeats), row.expected)
        << "position " << row.position << ", grid " << row.quantizeBeats;
}

// Past beat 32 (the clock's period is 64) the count goes on as before it; a position within
// the rounding tolerance of a whole beat counts as on it; grids under a beat count nothing.
INSTANTIATE_TEST_SUITE_P (Table, PadRecordCountdown,
                          testing::Values (CountdownRow { 29.5, 4.0, 3 }, CountdownRow { 33.5, 4.0, 3 }, CountdownRow { 30.0, 4.0, 2 },
                                           CountdownRow { 63.5, 4.0, 1 }, CountdownRow { 35.9, 16.0, 13 },
                                           CountdownRow { 30.995, 4.0, 1 }, CountdownRow { 31.995, 4.0, -1 },
                                           CountdownRow { 32.0, 4.0, 4 }, CountdownRow { 5.3, 0.5, -1 }, CountdownRow { 5.3, 0.0, -1 }));

TEST (PadRecordCountdownRendered, PostsThreeTwoOneThenMinusOneAtTheStart)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.pad.setOwnQuantize (6, false); // 4 beats
    // Leaves 2.5 beats to the four-beat boundary at 32.
    h.startClockAt (29.5);
    // From here on the log holds the posts of the press and the countdown alone.
    h.log.clear();

    h.pad.setRecord (true);
    ASSERT_TRUE (h.pad.getRecordWait());
    // 2.5 beats and a few blocks: past the boundary at beat 32.
    h.renderAndDeliver (115);

    // 3 is posted at the press, 2 and 1 as beats 30 and 31 are reached, and -1 when the take
    // starts.
    EXPECT_EQ (h.integersOf (Pad::recordBeatCountDownControl), (std::vector<int> { 3, 2, 1, -1 }));
    EXPECT_EQ (h.logicsOf (Pad::recordWaitControl), (std::vector<bool> { true, false }));
    // The press itself set just the waiting state; recording becomes true at the boundary.
    EXPECT_TRUE (h.pad.getRecord());
    EXPECT_FALSE (h.pad.getRecordWait());
}

//==============================================================================
struct RecordLengthRow
{
    // The index asked for, which may lie outside the valid range of 5 to 9.
    int index;
    int beats;
    // The index after limiting, which is what the pad reports and posts.
    int postedIndex;
};

class PadRecordLength : public testing::TestWithParam<RecordLengthRow>
{
};

// Indexes 5 to 9 stand for 1, 2, 4, 8 and 16 beats. An index below the range, such as 3 or -1,
// becomes 5, and 12 becomes 9.
TEST_P (PadRecordLength, IndexIsLimitedToOneToSixteenBeatsAndPostedWithItsText)
{
    const auto row = GetParam();
    PadRecordingHarness h;
    h.log.clear();
    h.pad.setRecordLengthIndex (row.index);
    EXPECT_EQ (h.session.recordLength.load(), row.beats);
    EXPECT_EQ (h.pad.getRecordLengthIndex(), row.postedIndex);
    // A single post with the limited index, so a surface that sent 12 is told 9.
    EXPECT_EQ (h.integersOf (Pad::recordLengthControl), std::vector<int> { row.postedIndex });
    EXPECT_EQ (h.pad.getRecordLengthString(), juce::String (row.beats));
    // The two static conversions must be each other's inverse within the range.
    EXPECT_EQ (Pad::recordLengthBeatsOf (row.postedIndex), row.beats);
    EXPECT_EQ (Pad::recordLengthIndexOf (row.beats), row.postedIndex);
}

INSTANTIATE_TEST_SUITE_P (Table, PadRecordLength,
                          testing::Values (RecordLengthRow { 3, 1, 5 }, RecordLengthRow { 5, 1, 5 }, RecordLengthRow { 7, 4, 7 },
                                           RecordLengthRow { 9, 16, 9 }, RecordLengthRow { 12, 16, 9 }, RecordLengthRow { -1, 1, 5 }));

TEST (PadRecordLengthOutsideTheList, ReadsAsOneBeat)
{
    PadRecordingHarness h;
    // Set directly in the session, past the pad's limiting: three beats match no index.
    h.session.recordLength = 3;
    EXPECT_EQ (h.pad.getRecordLengthIndex(), Pad::firstRecordLengthIndex);
    // The conversion reports the missing entry as -1, while the pad's getter above falls back to
    // the first index so that it still has one to show.
    EXPECT_EQ (Pad::recordLengthIndexOf (3), -1);
}

//==============================================================================
class PadRecordArming : public testing::Test
{
protected:
    void SetUp() override
    {
        h.loadLevel();
        h.pad.setOwnQuantize (4, false); // one beat
        // In beats. It decides how far ahead of the boundary the recording may fire.
        h.session.drumQuantize = 0.125;
    }

    PadRecordingHarness h;
};

TEST_F (PadRecordArming, ArmsTheRecorderOnTheBoundaryWithTheCountdownAndTheMargin)
{
    // With a one-beat grid the next boundary is beat 3. The remaining 0.7 beat explains the
    // countdown of 1.
    h.startClockAt (2.3);
    h.log.clear();
    h.pad.setRecord (true);

    // Fatal, since the next line reads the first entry.
    ASSERT_EQ (h.session.armings.size(), 1u);
    const auto& arming = h.session.armings.front();
    EXPECT_EQ (arming.beats, 4);
    EXPECT_FALSE (arming.fromPad);
    EXPECT_EQ (arming.quantizeIndex, 4);
    // min (drum quantize x 60000 / tempo, 250) ms: 0.125 beat at 120 bpm.
    EXPECT_NEAR (arming.marginMs, 62.5, 1.0e-9);
    // The recorder is started at the press, ahead of the boundary, so it is already running when
    // the armed action fires.
    EXPECT_EQ (h.session.recorderRunning, std::vector<bool> { true });
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordAsked);
    EXPECT_TRUE (h.pad.getRecordWait());
    EXPECT_TRUE (h.rig.pad.isWaitingQuantize());
    // The pad and its processor each keep an armed state, and the two have to agree.
    EXPECT_TRUE (h.pad.isActionArmed());
    EXPECT_TRUE (h.rig.pad.isQuantizedActionArmed());
    EXPECT_EQ (h.pad.getRecordBeatCountDown(), 1);
    EXPECT_EQ (h.logicsOf (Pad::recordWaitControl), std::vector<bool> { true });
    EXPECT_TRUE (h.session.loopFocusSuspended.load());
    EXPECT_EQ (h.session.drummingRecordMode.load(), Pad::audioRecordMode);
    // The file, too, is opened at the press and not at the boundary.
    EXPECT_TRUE (h.pad.getRecordingFile().existsAsFile());
    EXPECT_TRUE (h.pad.getRecordingFile().isAChildOf (h.session.recordingsFolder));
}

TEST_F (PadRecordArming, MarginIsAtMostAQuarterSecond)
{
    // Four beats at 120 bpm would be 2000 ms, well above the limit.
    h.session.drumQuantize = 4.0;
    h.startClockAt (2.3);
    h.pad.setRecord (true);
    ASSERT_EQ (h.session.armings.size(), 1u);
    EXPECT_DOUBLE_EQ (h.session.armings.front().marginMs, Pad::maxRecordMarginMs);
}

// While a take waits, another press with true works as a cancel and has to undo everything the
// first one set up: the target, the countdown, the armed action, the running recorder and the
// suspended focus.
TEST_F (PadRecordArming, ASecondPressBeforeTheBoundaryLeavesThePadIdle)
{
    h.startClockAt (2.3);
    h.pad.setRecord (true);
    // Cleared between the presses, so the countdown history below holds just the cancel's -1.
    h.log.clear();
    h.pad.setRecord (true);

    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_EQ (h.pad.getRecordBeatCountDown(), -1);
    EXPECT_FALSE (h.pad.isActionArmed());
    EXPECT_FALSE (h.rig.pad.isQuantizedActionArmed());
    EXPECT_FALSE (h.pad.getRecordWait());
    EXPECT_FALSE (h.rig.pad.isWaitingQuantize());
    // One start and one stop of the recorder.
    EXPECT_EQ (h.session.recorderRunning, (std::vector<bool> { true, false }));
    EXPECT_FALSE (h.session.loopFocusSuspended.load());
    EXPECT_EQ (h.integersOf (Pad::recordBeatCountDownControl), std::vector<int> { -1 });
    // Nothing starts at the boundary that was awaited.
    h.renderAndDeliver (60);
    EXPECT_FALSE (h.pad.getRecord());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
}

// A stopped clock has no boundary to wait for, so the take skips the waiting state, and the pad
// asks the session to start the clock.
TEST_F (PadRecordArming, WithTheClockStoppedItRecordsAtOnceAndStartsTheClockOnce)
{
    ASSERT_FALSE (h.rig.session.clock.isRunning());
    h.pad.setRecord (true);

    ASSERT_EQ (h.session.armings.size(), 1u);
    EXPECT_EQ (h.session.armings.front().quantizeIndex, clocks::quantizeNone);
    EXPECT_TRUE (h.pad.getRecord());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordAsked);
    EXPECT_FALSE (h.pad.getRecordWait());
    EXPECT_FALSE (h.pad.isActionArmed());
    EXPECT_EQ (h.session.recorderRunning, std::vector<bool> { true });
    // More than one request would restart a clock that had just begun.
    EXPECT_EQ (h.session.clockStartRequests.load(), 1);
    const auto posted = h.logicsOf (Pad::recordControl);
    ASSERT_FALSE (posted.empty());
    // How often true is posted is left open; what matters is that recording never flickers off.
    EXPECT_EQ (std::count (posted.begin(), posted.end(), false), 0);
    EXPECT_TRUE (h.pad.isProgressTimerRunning());
}

TEST_F (PadRecordArming, APadDeletedWhileItsTakeWaitsForTheBoundaryStopsTheRecorder)
{
    // A processor of its own that outlives the pad, as it can in a session where the two have
    // separate owners.
    quelbrane_engine::PadAudioProcessor processor ("waiting", false, h.rig.session);
    processor.prepareToPlay (h.rig.rate, 512);
    auto waiting = std::make_unique<Pad> (h.session, 1, Pad::loopPad, 0);
    waiting->setAudioProcessor (&processor);
    waiting->setOwnQuantize (4, false);
    h.startClockAt (2.3);
    waiting->setRecord (true);
    ASSERT_EQ (waiting->getRecordTarget(), Pad::recordAsked);
    // The take is still waiting, so the pad cannot rely on the processor's recording state to know
    // that a recorder must be stopped.
    ASSERT_FALSE (processor.isRecording());

    // Read before the deletion, so that just the stop caused by the destructor is counted.
    const int stopsBefore = h.session.recorderStops.load();
    waiting.reset();
    // The recorder armed for the pad's processor is stopped before the boundary could
    // start the take into a processor nobody owns.
    EXPECT_EQ (h.session.recorderStops.load(), stopsBefore + 1);
    processor.releaseResources();
}

TEST_F (PadRecordArming, ARecorderThatCannotArmLeavesThePadIdleAndNoFile)
{
    // The session refuses to start its recorder, and the pad must take back whatever it had
    // prepared for the take.
    h.session.recorderAccepts = false;
    h.startClockAt (2.3);
    h.pad.setRecord (true);

    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (h.pad.isActionArmed());
    EXPECT_FALSE (h.pad.getRecord());
    // The refused start is not logged, and no stop is sent for it either.
    EXPECT_TRUE (h.session.recorderRunning.empty());
    EXPECT_FALSE (h.session.loopFocusSuspended.load());
    // The file opened for the take must not stay behind empty.
    EXPECT_EQ (h.session.recordingsFolder.getNumberOfChildFiles (juce::File::findFiles), 0);
}

// Renders block by block up to the armed boundary, counting allocations and blocking locks while
// the processor runs.
TEST_F (PadRecordArming, TheBoundaryStartsTheRecordingOnTheAudioThreadWithoutAllocating)
{
    h.startClockAt (2.3);
    // The pad plays beforehand, so its stopping for its own recording can be seen at the end.
    h.pad.setDirectPlayState (true);
    h.renderAndDeliver (2);
    ASSERT_TRUE (h.pad.isPlaying());
    h.pad.setRecord (true);

    long allocations = 0;
    // The lock count is a running total, so it is compared with its value before the loop.
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    int blocks = 0;
    // Sizes the buffer outside the counted part, because setSize may allocate.
    h.rig.block.setSize (2, h.rig.blockSize);
    // The limit of 100 blocks keeps a recording that does not start from hanging the test.
    while (! h.pad.getRecord() && blocks++ < 100)
    {
        ASSERT_TRUE (h.rig.session.renderBlock (h.rig.blockSize, [&] {
            // Lives for one processBlock call, so the harness around it is left out of the count.
            const quelbrane_testing::AllocationCounter counter;
            h.rig.pad.processBlock (h.rig.block, h.rig.midi);
            allocations += counter.count();
        }));
        // Deferred work is delivered outside the measured part and may allocate.
        h.pad.deliverDeferred();
    }
    ASSERT_TRUE (h.pad.getRecord());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    // Fired early by the margin: before beat 3, after 3 - 0.125.
    const auto beat = h.rig.session.clock.getBeatPositionInPeriod();
    EXPECT_LT (beat, 3.0);
    // The margin of 0.125 beat puts the earliest start at 2.875; the bound is slightly lower
    // because firing happens in whole blocks.
    EXPECT_GT (beat, 2.85);
    EXPECT_FALSE (h.pad.getRecordWait());
    EXPECT_FALSE (h.pad.isActionArmed());
    // The pad stops for its own recording; the relay suspends the focus and runs timer 0.
    h.renderAndDeliver (4);
    EXPECT_FALSE (h.pad.isPlaying());
    EXPECT_TRUE (h.session.loopFocusSuspended.load());
    EXPECT_TRUE (h.pad.isProgressTimerRunning());
}

TEST_F (PadRecordArming, RecordOffWhileRecordingStopsAndLiftsTheSuspension)
{
    // The fixture's clock is stopped, so the take begins at once.
    h.pad.setRecord (true);
    ASSERT_TRUE (h.pad.getRecord());
    h.pad.setRecord (false);

    EXPECT_FALSE (h.pad.getRecord());
    // The recorder is told to stop at the press, before its file is reported as done.
    EXPECT_EQ (h.session.recorderRunning, (std::vector<bool> { true, false }));
    // The recording closes when the recorder has written its file.
    h.pad.sampleRecordingWritten (false);
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (h.session.loopFocusSuspended.load());
}

//==============================================================================
TEST (PadRecordDrumPads, ModeFollowsTheSettingAndAPatternTakesPressesOnlyOnceStarted)
{
    // Setting 1 alone gives mode 1; 0, 2 and the unlisted 7 all give mode 0.
    for (const auto& [setting, mode] : { std::pair { 0, 0 }, std::pair { 1, 1 }, std::pair { 2, 0 }, std::pair { 7, 0 } })
    {
        SCOPED_TRACE (setting);
        // A new harness for each setting, so no take carries over to the next round.
        PadRecordingHarness h;
        h.loadLevel();
        h.session.recordingModeSetting = setting;
        h.pad.setOwnQuantize (4, false);
        h.startClockAt (2.3);
        h.pad.setRecordDrumPads (true);
        EXPECT_EQ (h.pad.getRecordMode(), mode);
        EXPECT_EQ (h.session.drummingRecordMode.load(), mode);
        // A pattern is taken by the pad's sequencer, so the session's audio recorder is not armed
        // for it.
        EXPECT_EQ (h.session.armings.size(), mode == Pad::patternRecordMode ? 0u : 1u);
        if (mode != Pad::patternRecordMode)
            continue;
        auto& sequencer = *h.pad.getSequencer();
        // The sequencer counts as recording from the press on, although it takes no events until
        // the take starts.
        EXPECT_TRUE (sequencer.isRecording());
        EXPECT_TRUE (h.pad.getRecordingFile().hasFileExtension (".mid"));
        // During the countdown a press is not the pattern's.
        h.pad.recordDrumHit (3, true);
        h.renderAndDeliver();
        // A block was rendered after the press, so an accepted one would show up here.
        EXPECT_EQ (sequencer.getNumTakeEvents(), 0);
        int blocks = 0;
        while (! h.pad.getRecordDrumPads() && blocks++ < 100)
            h.renderAndDeliver();
        ASSERT_TRUE (h.pad.getRecordDrumPads());
        // The recording state is switched on early by the margin. Until the boundary itself the
        // target stays at this value, and presses are already accepted.
        EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordAwaitingPatternStart);
        h.pad.recordDrumHit (3, true);
        // Enough blocks to pass the boundary and let the sequencer take up the press.
        h.renderAndDeliver (20);
        // One event, as the press was not followed by a release and the countdown press was
        // dropped.
        EXPECT_EQ (sequencer.getNumTakeEvents(), 1);
        EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    }
}

TEST (PadRecordDrumPads, APatternCancelledBeforeItsStartEndsWithinAPassAndPlaysNothing)
{
    PadRecordingHarness h;
    h.loadLevel();
    // One-beat passes keep the wait for the end of the pass short.
    h.session.recordLength = 1;
    h.pad.setOwnQuantize (4, false);
    h.startClockAt (2.3);
    h.pad.setRecordDrumPads (true);
    auto& sequencer = *h.pad.getSequencer();
    ASSERT_TRUE (sequencer.isRecording());
    // The second press cancels. The pad is idle at once, but its sequencer still has to finish a
    // pass.
    h.pad.setRecordDrumPads (true);
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (h.pad.getRecordDrumPads());

    // One beat of pass and a little more.
    for (int block = 0; block < 100 && sequencer.isRecording(); ++block)
    {
        h.renderAndDeliver();
        // Stands in for the sequencer's timer, which would otherwise hand over the end of the
        // pass.
        sequencer.deliverEndings();
    }
    // If the loop ran out instead, the cancelled pattern would still be recording.
    EXPECT_FALSE (sequencer.isRecording());
    h.renderAndDeliver (4);
    // An empty pattern must neither replace the pad's sound nor start it.
    EXPECT_FALSE (h.pad.isPlaying());
    EXPECT_FALSE (h.pad.isStartPending());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
}

// Undo works on finished passes, so one pass is completed before it is tried. Clear is then tried
// on a press of the pass under way.
TEST (PadRecordingUndoClear, UndoTakesBackTheLastPassAndClearEmptiesTheTake)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.session.overdub = true; // passes repeat
    h.session.recordLength = 1;
    h.startClockAt (0.0);
    h.pad.setRecordDrumPads (true); // no quantize: at once
    auto& sequencer = *h.pad.getSequencer();
    ASSERT_TRUE (h.pad.getRecordDrumPads());
    ASSERT_TRUE (sequencer.isRecording());
    h.renderAndDeliver (4);
    h.pad.recordDrumHit (5, true);
    // Rendered between press and release, so that both reach the sequencer in separate blocks.
    h.renderAndDeliver();
    h.pad.recordDrumHit (5, false);
    // Past the first pass's end (one beat).
    h.renderAndDeliver (45);
    h.log.clear();
    // The undo and clear flags are refreshed by this tick, which the test calls itself.
    h.pad.progressTick();
    ASSERT_TRUE (h.pad.getRecordEventsUndoPossible());
    EXPECT_TRUE (h.pad.getRecordEventsClearPossible());
    EXPECT_EQ (h.logicsOf (Pad::recordEventsUndoPossibleControl), std::vector<bool> { true });

    h.pad.undoRecordEvents();
    EXPECT_FALSE (h.pad.getRecordEventsUndoPossible());
    // The log was not cleared in between, so it shows the flag going on and off again.
    EXPECT_EQ (h.logicsOf (Pad::recordEventsUndoPossibleControl), (std::vector<bool> { true, false }));

    h.pad.recordDrumHit (6, true);
    h.renderAndDeliver();
    ASSERT_GT (sequencer.getNumTakeEvents(), 0);
    h.pad.clearRecordEvents();
    // The clear takes effect in the next rendered block, not in the call itself.
    h.renderAndDeliver();
    EXPECT_EQ (sequencer.getNumTakeEvents(), 0);
    EXPECT_FALSE (h.pad.getRecordEventsClearPossible());
}

//==============================================================================
TEST_F (PadRecordArming, APressWhileTheLastTakeIsWrittenIsRefusedAndTheTakeKeepsItsFile)
{
    h.pad.setRecord (true);
    ASSERT_TRUE (h.pad.getRecord());
    // File and description belong to the running take until the recorder answers; they are kept
    // here to show that a refused press replaces neither.
    const auto file = h.pad.getRecordingFile();
    const auto name = h.pad.getRecordingDescription().getProperty ("name", {}).toString();
    // The take is off but not yet answered, and that is the gap being tested.
    h.pad.setRecord (false);
    ASSERT_FALSE (h.pad.getRecord());

    // The recorder still writes the first take.
    h.pad.setRecord (true);
    EXPECT_FALSE (h.pad.getRecord());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    // Still the first take's arming; the refused press did not reach the recorder.
    EXPECT_EQ (h.session.armings.size(), 1u);
    EXPECT_EQ (h.pad.getRecordingFile(), file);
    EXPECT_EQ (h.pad.getRecordingDescription().getProperty ("name", {}).toString(), name);
    // Counting the files shows that the refused press opened none of its own.
    EXPECT_EQ (h.session.recordingsFolder.getNumberOfChildFiles (juce::File::findFiles), 1);
    EXPECT_FALSE (h.session.loopFocusSuspended.load());

    // Once the first take is answered, the next press records.
    h.session.stream.reset();
    h.pad.sampleRecordingWritten (false);
    h.pad.setRecord (true);
    EXPECT_TRUE (h.pad.getRecord());
    EXPECT_EQ (h.session.armings.size(), 2u);
}

// The pattern counterpart of the refused audio press: here it is the last pass in the sequencer
// that keeps the take open, not a recorder still writing.
TEST (PadRecordDrumPads, APressWhileThePatternsLastPassRunsIsRefusedUntilItEnds)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.session.overdub = true; // passes repeat
    h.session.recordLength = 1;
    h.startClockAt (0.0);
    h.pad.setRecordDrumPads (true); // no quantize: at once
    auto& sequencer = *h.pad.getSequencer();
    ASSERT_TRUE (h.pad.getRecordDrumPads());
    h.renderAndDeliver (4);
    h.pad.recordDrumHit (5, true);
    h.renderAndDeliver();
    h.pad.recordDrumHit (5, false);
    // Past the first pass's end (one beat).
    h.renderAndDeliver (45);
    // Taken before switching off, to show that the refused press changes neither the file nor the
    // events.
    const auto file = h.pad.getRecordingFile();
    const auto events = sequencer.getNumTakeEvents();
    ASSERT_GT (events, 0);
    h.pad.setRecordDrumPads (false);
    // Switching off leaves the pass under way running to its end.
    ASSERT_TRUE (sequencer.isRecording());

    h.pad.setRecordDrumPads (true);
    EXPECT_FALSE (h.pad.getRecordDrumPads());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_EQ (h.pad.getRecordingFile(), file);
    // A new take would have begun with no events.
    EXPECT_EQ (sequencer.getNumTakeEvents(), events);

    // The file appears when the ending is delivered, which makes it the sign that the take is
    // complete.
    for (int block = 0; block < 100 && ! file.existsAsFile(); ++block)
    {
        h.renderAndDeliver();
        sequencer.deliverEndings();
    }
    ASSERT_TRUE (file.existsAsFile());
    h.pad.setRecordDrumPads (true);
    EXPECT_TRUE (h.pad.getRecordDrumPads());
    // The finished file holds its name, so the next take must get another.
    EXPECT_NE (h.pad.getRecordingFile(), file);
}

TEST_F (PadRecordArming, TheOtherKindsPressStopsTheTakeThatRuns)
{
    h.pad.setRecord (true); // clock stopped: at once
    ASSERT_TRUE (h.pad.getRecord());
    // Switching off the other kind of recording ends whichever take is running. The mode stays at
    // audio, because a press with false begins nothing new.
    h.pad.setRecordDrumPads (false);

    EXPECT_FALSE (h.pad.getRecord());
    EXPECT_EQ (h.pad.getRecordMode(), Pad::audioRecordMode);
    EXPECT_EQ (h.session.drummingRecordMode.load(), Pad::audioRecordMode);
    EXPECT_EQ (h.session.recorderRunning, (std::vector<bool> { true, false }));
    // The sequencer took no part in the audio take and must not be started by the drum switch.
    EXPECT_FALSE (h.pad.getSequencer()->isRecording());
}

// The reverse of TheOtherKindsPressStopsTheTakeThatRuns: the audio switch ends a pattern take.
TEST (PadRecordDrumPads, RecordOffDuringAPatternTakeStopsTheSequencerNotTheRecorder)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.session.recordLength = 1;
    h.startClockAt (0.0);
    h.pad.setRecordDrumPads (true);
    auto& sequencer = *h.pad.getSequencer();
    ASSERT_TRUE (h.pad.getRecordDrumPads());
    h.pad.setRecord (false);

    EXPECT_FALSE (h.pad.getRecordDrumPads());
    // The mode still names the take that ran, not the switch that ended it.
    EXPECT_EQ (h.pad.getRecordMode(), Pad::patternRecordMode);
    // An entry here would mean that the recorder had been sent a stop for a take it was not
    // running.
    EXPECT_TRUE (h.session.recorderRunning.empty());
    for (int block = 0; block < 100 && sequencer.isRecording(); ++block)
    {
        h.renderAndDeliver();
        sequencer.deliverEndings();
    }
    EXPECT_FALSE (sequencer.isRecording());
}

TEST (PadRecordDrumPads, OffBetweenTheEarlyFireAndTheBoundaryEndsThePassAndKeepsNoFile)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.session.recordLength = 1;
    h.pad.setOwnQuantize (4, false);
    // With the boundary at beat 3, the state switches on about 0.125 beat earlier, which opens the
    // short window this test needs.
    h.session.drumQuantize = 0.125;
    h.startClockAt (2.3);
    h.pad.setRecordDrumPads (true);
    auto& sequencer = *h.pad.getSequencer();
    for (int block = 0; block < 100 && ! h.pad.getRecordDrumPads(); ++block)
        h.renderAndDeliver();
    // Makes sure that the switch below really falls between the early start and the boundary.
    ASSERT_EQ (h.pad.getRecordTarget(), Pad::recordAwaitingPatternStart);
    h.pad.setRecordDrumPads (false);

    // One beat of pass and a little more.
    for (int block = 0; block < 150 && sequencer.isRecording(); ++block)
    {
        h.renderAndDeliver();
        sequencer.deliverEndings();
    }
    EXPECT_FALSE (sequencer.isRecording());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    // The pass held no presses, so no MIDI file may be left for it.
    EXPECT_EQ (h.session.recordingsFolder.getNumberOfChildFiles (juce::File::findFiles, "*.mid"), 0);
}

TEST_F (PadRecordArming, AQuantisedTakeSuspendsTheFocusOnceAndLiftsItOnce)
{
    h.startClockAt (2.3);
    h.pad.setRecord (true);
    for (int block = 0; block < 100 && ! h.pad.getRecord(); ++block)
        h.renderAndDeliver();
    // Recording has now started on the boundary; both the press and this start could have
    // suspended the focus.
    ASSERT_TRUE (h.pad.getRecord());
    h.renderAndDeliver (4);
    // A press of "Record" off on another pad of the kind, not recording, lifts nothing.
    Pad other (h.session, 1, Pad::loopPad, 0);
    other.setRecord (false);
    // The suspension belongs to the pad that records, so switching off an idle pad of the same
    // kind must leave it in place.
    EXPECT_TRUE (h.session.loopFocusSuspended.load());
    h.pad.setRecord (false);
    h.pad.sampleRecordingWritten (false);

    const auto& held = h.session.suspensions;
    // The whole list is counted, so a second suspend or release would show even if the final state
    // were right.
    EXPECT_EQ (std::count (held.begin(), held.end(), std::pair { static_cast<int> (Pad::loopPad), true }), 1);
    EXPECT_EQ (std::count (held.begin(), held.end(), std::pair { static_cast<int> (Pad::loopPad), false }), 1);
    EXPECT_FALSE (h.session.loopFocusSuspended.load());
}

//==============================================================================
struct PadRecordCountdownInterruption
{
    // Used as the suffix of the gtest test name, so it has to be unique in the table and made of
    // letters and digits.
    const char* name;
    // Called once on the pad while its take is counting down.
    std::function<void (Pad&)> act;
};

class PadRecordCountdownKeepsItsArm : public testing::TestWithParam<PadRecordCountdownInterruption>
{
};

// Launching, stopping or changing the quantize also touches the pad's armed action. This test
// shows that an armed recording survives each of them and still starts at its first boundary.
TEST_P (PadRecordCountdownKeepsItsArm, AndTheRecordingStartsOnItsBoundary)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.pad.setOwnQuantize (4, false); // one beat
    h.session.drumQuantize = 0.125;
    h.startClockAt (2.3);
    // The pad plays first, so that the two stopping cases have something to stop.
    h.pad.setDirectPlayState (true);
    h.renderAndDeliver (2);
    h.pad.setRecord (true);
    ASSERT_TRUE (h.pad.getRecordWait());

    GetParam().act (h.pad);

    EXPECT_TRUE (h.pad.isActionArmed());
    EXPECT_TRUE (h.rig.pad.isQuantizedActionArmed());
    EXPECT_TRUE (h.pad.getRecordWait());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordAsked);
    EXPECT_EQ (h.pad.getRecordBeatCountDown(), 1);
    for (int block = 0; block < 100 && ! h.pad.getRecord(); ++block)
        h.renderAndDeliver();
    EXPECT_TRUE (h.pad.getRecord());
    EXPECT_FALSE (h.pad.getRecordWait());
    const auto beat = h.rig.session.clock.getBeatPositionInPeriod();
    EXPECT_LT (beat, 3.0);
    // The window is the one around beat 3. The case that changes the quantize to two beats would
    // otherwise move the start to beat 4.
    EXPECT_GT (beat, 2.85);
}

INSTANTIATE_TEST_SUITE_P (Table, PadRecordCountdownKeepsItsArm,
                          testing::Values (PadRecordCountdownInterruption { "Launch", [] (Pad& p) { p.launch (4); } },
                                           PadRecordCountdownInterruption { "LaunchIfLoaded", [] (Pad& p) { p.launchIfLoaded (4); } },
                                           PadRecordCountdownInterruption { "StopQuantized", [] (Pad& p) { p.stopQuantized (4); } },
                                           PadRecordCountdownInterruption { "StopNow", [] (Pad& p) { p.stopNow(); } },
                                           PadRecordCountdownInterruption { "QuantizeChanged",
                                                                            [] (Pad& p) { p.setQuantizeIndexFromBeats (2.0); } }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (PadRecordingUndoClear, AClearWhileNothingRecordsLeavesTheNextTakeAlone)
{
    PadRecordingHarness h;
    h.loadLevel();
    h.session.recordLength = 1;
    h.startClockAt (0.0);
    // There is nothing to clear yet. If the request were remembered, it would empty the take that
    // starts below.
    h.pad.clearRecordEvents();
    h.renderAndDeliver (2);
    h.pad.setRecordDrumPads (true); // no quantize: at once
    auto& sequencer = *h.pad.getSequencer();
    ASSERT_TRUE (sequencer.isRecording());
    // A press before the take's first block counts.
    h.pad.recordDrumHit (5, true);
    // The first blocks of the take, in which a leftover clear would remove the press.
    h.renderAndDeliver (2);
    EXPECT_EQ (sequencer.getNumTakeEvents(), 1);
}

//==============================================================================
TEST (PadOverdub, WritesTheSettingAndPostsTheSessionsFlag)
{
    PadRecordingHarness h;
    h.log.clear();
    h.pad.setOverdub (true);
    // The pad keeps no flag of its own; both directions go through the session's setting.
    EXPECT_TRUE (h.session.overdub.load());
    EXPECT_TRUE (h.pad.getOverdub());
    h.pad.setOverdub (false);
    EXPECT_EQ (h.logicsOf (Pad::overdubControl), (std::vector<bool> { true, false }));
}

TEST (PadReplayQuantize, NegativeFollowsTheDrumQuantizeAndPostsMinusOne)
{
    PadRecordingHarness h;
    auto& sequencer = *h.pad.getSequencer();
    h.session.drumQuantize = 0.25;
    h.log.clear();

    // The sequencer gets the session's current value to work with, while the pad goes on reporting
    // -1, meaning that it follows.
    h.pad.setReplaySequenceQuantizeValue (-1.0);
    EXPECT_DOUBLE_EQ (sequencer.getQuantize(), 0.25);
    EXPECT_DOUBLE_EQ (h.pad.getReplaySequenceQuantizeValue(), -1.0);
    h.session.drumQuantize = 0.5;
    // A change in the session reaches the sequencer through this call, not by itself.
    h.pad.refreshReplayQuantize();
    EXPECT_DOUBLE_EQ (sequencer.getQuantize(), 0.5);

    h.pad.setReplaySequenceQuantizeValue (1.0);
    EXPECT_DOUBLE_EQ (sequencer.getQuantize(), 1.0);
    EXPECT_DOUBLE_EQ (h.pad.getReplaySequenceQuantizeValue(), 1.0);
    // A pad with its own value does not follow the pack's.
    h.session.drumQuantize = 0.125;
    h.pad.refreshReplayQuantize();
    EXPECT_DOUBLE_EQ (sequencer.getQuantize(), 1.0);

    std::vector<double> posted;
    // Values are logged under a control family that depends on the pad's column.
    for (const auto& v : h.log.valuesOf (Pad::replaySequenceQuantizeValueControl, h.pad.getColumn() + Pad::firstPadFamily))
        posted.push_back (v.getReal());
    // The posts come from setting -1, from the refresh that followed it and from setting 1.0. The
    // refresh of a pad with its own value posts nothing.
    EXPECT_EQ (posted, (std::vector<double> { -1.0, -1.0, 1.0 }));
}

//==============================================================================
struct SequencedHitRow
{
    // The play mode, which together with the two flags below decides what a hit does.
    int mode;
    bool playingBefore;
    bool pressed;
    int expectedState; // -1: nothing applied
    // Whether the pad is the launcher of a link group.
    bool linkLaunch;
};

class PadSequencedHit : public testing::TestWithParam<SequencedHitRow>
{
};

// A hit by mode: in one-shot mode a press starts the pad or stops it when it plays, and a release
// does nothing; in gate mode the release stops it; in restart mode a press on a playing pad starts
// it again.
TEST_P (PadSequencedHit, PlaysByModeAtOnceOnTheAudioThreadWithoutAllocating)
{
    const auto row = GetParam();
    const int n = padRecordingFeatures().getGridSize();
    PadRecordingHarness h (n + 1, Pad::drumPad, 2);
    h.loadLevel();
    h.startClockAt (1.0);
    h.pad.setPlayModeId (row.mode);
    h.pad.setLinkGroup (row.linkLaunch ? 2 : 0);
    h.pad.setLinkLauncher (row.linkLaunch);
    if (row.playingBefore)
    {
        h.pad.setDirectPlayState (true);
        h.renderAndDeliver (2);
        ASSERT_TRUE (h.pad.isPlaying());
    }
    // Read after the pad was set playing, so that just the calls caused by the hit are counted.
    const int statesBefore = h.session.padPlayStates.load();
    const int exclusiveBefore = h.session.exclusiveCalls.load();

    // An optional lets counting begin inside the render call, so preparing the block is not
    // included.
    std::optional<quelbrane_testing::AllocationCounter> counter;
    h.rig.renderWith ([&] {
        counter.emplace();
        h.pad.playSequencedHit (row.pressed);
        EXPECT_EQ (counter->count(), 0);
    });

    const bool applied = row.expectedState >= 0;
    // A restart does not go through the session's play state, since the pad is already playing,
    // but it still counts as applied.
    const bool restart = applied && row.expectedState == 1 && row.playingBefore;
    EXPECT_EQ (h.session.padPlayStates.load() - statesBefore, applied && ! restart ? 1 : 0);
    if (applied && ! restart)
    {
        EXPECT_EQ (h.session.lastPadPlayState.load(), row.expectedState);
    }
    // Called for a start, a stop and a restart alike, but not for a hit that is ignored.
    EXPECT_EQ (h.session.exclusiveCalls.load() - exclusiveBefore, applied ? 1 : 0);
    if (applied)
    {
        EXPECT_EQ (h.session.lastExclusiveQuantize.load(), clocks::quantizeNone);
    }
    // Linked pads are launched by a start alone. The row with a release on a launcher pad expects
    // none.
    EXPECT_EQ (h.session.linkLaunches.load(), row.linkLaunch && row.expectedState == 1 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P (Table, PadSequencedHit,
                          testing::Values (SequencedHitRow { Pad::oneShotMode, false, true, 1, false },
                                           SequencedHitRow { Pad::oneShotMode, true, true, 0, false },
                                           SequencedHitRow { Pad::oneShotMode, false, false, -1, false },
                                           SequencedHitRow { Pad::gateMode, false, true, 1, false },
                                           SequencedHitRow { Pad::gateMode, true, false, 0, false },
                                           SequencedHitRow { Pad::oneShotRestartMode, false, true, 1, true },
                                           SequencedHitRow { Pad::oneShotRestartMode, true, true, 1, false },
                                           SequencedHitRow { Pad::oneShotRestartMode, true, false, -1, true },
                                           SequencedHitRow { Pad::oneShotMode, false, true, 1, true }));

//==============================================================================
TEST (PadRowGesture, StateWithTheGestureLaunchesTheRowInsteadOfThePad)
{
    // The last argument is the row, which is the one expected in the launch below.
    PadRecordingHarness h (0, Pad::loopPad, 3);
    h.loadLevel();
    h.session.rowGesture = true;
    h.pad.setState (true);
    EXPECT_EQ (h.session.rowLaunches.load(), 1);
    EXPECT_EQ (h.session.lastRowLaunched.load(), 3);
    EXPECT_TRUE (h.session.lastRowLaunchState.load());
    // The gesture replaces the press: the pad is neither marked as pressed nor played.
    EXPECT_FALSE (h.pad.getPressed());
    EXPECT_EQ (h.session.padPlayStates.load(), 0);
    // The guard was released: a second gesture launches again.
    h.pad.setState (false);
    // Switching off with the gesture held is passed on as well, as a launch of the row with state
    // false.
    EXPECT_EQ (h.session.rowLaunches.load(), 2);
    EXPECT_FALSE (h.session.lastRowLaunchState.load());
}

TEST (PadRowGesture, WhileARowLaunchRunsThePadIsPressedItself)
{
    PadRecordingHarness h (0, Pad::loopPad, 3);
    h.loadLevel();
    h.pad.setPlayModeId (Pad::loopMode);
    h.session.rowGesture = true;
    // Marks a row launch as running. A row launch may press its own pads, and without this mark
    // each of them would launch the row again.
    ASSERT_TRUE (Pad::beginRowLaunch());
    h.pad.setState (true);
    // The mark is static and shared by all pads, so it has to be released before other tests use
    // the gesture.
    Pad::endRowLaunch();
    EXPECT_EQ (h.session.rowLaunches.load(), 0);
    EXPECT_TRUE (h.pad.getPressed());
    EXPECT_EQ (h.session.lastPadPlayState.load(), 1);
}

TEST (PadRowGesture, ADrumPadHasNoRowToLaunch)
{
    const int n = padRecordingFeatures().getGridSize();
    // Column n, one past the loop columns, holds a drum pad in this layout.
    PadRecordingHarness h (n, Pad::drumPad, 1);
    h.loadLevel();
    h.session.rowGesture = true;
    h.pad.setState (true);
    EXPECT_EQ (h.session.rowLaunches.load(), 0);
    // The press falls through to the pad as if no gesture were held.
    EXPECT_TRUE (h.pad.getPressed());
}

//==============================================================================
TEST (PadDrumChannel, EveryAssignmentReachesTheGridClamped)
{
    const int n = padRecordingFeatures().getGridSize();
    PadRecordingHarness h (n, Pad::drumPad, 1);
    // Holds a repeated value, one below the range and one above it.
    for (const auto asked : { 3, 3, -4, 99 })
        h.pad.setDrumMixerChannel (asked);
    // The second 3 is passed on although nothing changed; -4 becomes 0 and 99 becomes the last
    // channel, n - 1.
    EXPECT_EQ (h.session.assignedChannels, (std::vector<int> { 3, 3, 0, n - 1 }));
    EXPECT_EQ (h.pad.getMixerChannel(), n - 1);
}
} // namespace pad_recording_test

namespace pad_recording_test
{
// Record presses from a control thread and the message thread while another thread renders:
// the control thread's presses are handed to the message thread, the armed action fires on
// the render thread, and the pad ends idle once the last press switched it off.
TEST (PadRecordingThreads, PressesFromAControlThreadWhileBlocksRenderEndIdle)
{
    PadRecordingHarness h;
    h.loadLevel();
    // Frequent boundaries let the armed action fire many times while the presses arrive.
    h.pad.setOwnQuantize (2, false); // a quarter beat: boundaries come often
    h.startClockAt (0.2);

    // Atomic, because the main thread clears it while the renderer reads it.
    std::atomic<bool> rendering { true };
    std::thread renderer ([&] {
        while (rendering.load())
            h.rig.render();
    });
    std::thread controller ([&] {
        // Alternates on and off, and the last press, with i = 199, is off.
        for (int i = 0; i < 200; ++i)
            h.pad.setRecord (i % 2 == 0);
    });
    for (int i = 0; i < 400; ++i)
    {
        // Mixes in presses made directly on the message thread, where they need no handing over.
        if (i % 3 == 0)
            h.pad.setRecord (i % 2 == 0);
        // Carries out the presses handed over by the control thread, along with what the render
        // thread has left.
        h.pad.deliverDeferred();
        // Answers any take that has ended. Without an answer the pad would refuse each later
        // press, and the test would stop exercising anything.
        h.pad.sampleRecordingWritten (false);
    }
    controller.join();
    // Presses handed over just before the control thread ended are still waiting and must be
    // handled before the final switch-off.
    h.pad.deliverDeferred();
    // With no other thread pressing any more, this one decides the final state.
    h.pad.setRecord (false);
    h.pad.sampleRecordingWritten (false);
    // The renderer is stopped after the last press, so that the switch-off too happens while
    // blocks are being rendered.
    rendering.store (false);
    renderer.join();
    // Picks up what the last blocks left behind. No other thread is running now, so the checks
    // below see a settled state.
    h.pad.deliverDeferred();

    EXPECT_FALSE (h.pad.getRecord());
    EXPECT_EQ (h.pad.getRecordTarget(), Pad::recordIdle);
    EXPECT_FALSE (h.pad.getRecordWait());
    EXPECT_FALSE (h.pad.isActionArmed());
    EXPECT_FALSE (h.session.loopFocusSuspended.load());
}
} // namespace pad_recording_test
