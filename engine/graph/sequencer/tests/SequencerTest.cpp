/*
 * Drives a Sequencer by hand, block by block, with recording doubles in place of the session and
 * the owner. Calls such as startRecording, recordHit and stopPlayback are requests from the
 * outside; process() takes them up at its next block, so the tests run a block before they look at
 * the state. Recording follows the beat count passed to process(), playback follows the play
 * fraction, and the two move independently here. Endings reach the owner through a timer, which
 * the tests advance by hand, or through deliverEndings().
 */
#include "engine/graph/sequencer/MidiFileSequence.h"
#include "engine/graph/sequencer/Sequencer.h"
#include "engine/graph/sequencer/SequencerServices.h"
#include "testing/AllocationCounter.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace sequencertest
{
using namespace quelbrane_engine;

// Records replays (from the audio and message threads) and answers the session's questions.
struct RecordingSequencerServices : public SequencerServices
{
    struct Replay { bool pressed; int pad; };

    // The answers are atomics because blocks may run on another thread than the test that changes
    // them.
    double getDrumQuantize() override { return drumQuantize.load(); }
    bool isRecordLengthFromPad() override { return recordLengthFromPad.load(); }
    int getDrumPadPlayMode (int) override { return playMode.load(); }
    void replayDrumPad (bool pressed, int pad) override
    {
        const std::lock_guard<std::mutex> guard (replayLock);
        // push_back within the reserved capacity does not allocate, which the allocation test
        // depends on. Replays beyond 4096 are dropped rather than growing the list.
        if (replays.size() < replays.capacity())
            replays.push_back ({ pressed, pad });
    }
    void overdubRecordingStarted() override { ++overdubStarts; }

    std::vector<Replay> takeReplays()
    {
        const std::lock_guard<std::mutex> guard (replayLock);
        // Copies and then clears instead of moving the list out, because clear() keeps the
        // reserved capacity for later blocks.
        auto copy = replays;
        replays.clear();
        return copy;
    }

    RecordingSequencerServices() { replays.reserve (4096); }

    std::atomic<double> drumQuantize { 0.125 };
    std::atomic<bool> recordLengthFromPad { true };
    std::atomic<int> playMode { 0 };
    int overdubStarts = 0;
    std::mutex replayLock;
    std::vector<Replay> replays;
};

// Keeps what the sequencer reports at the end of a run: a count for playback, the file for a
// written take, and a text for a take that gave no file. That text is empty when there was nothing
// to write.
struct RecordingSequenceOwner : public Sequencer::SequenceOwner
{
    void sequencePlaybackEnded() override { ++playbackEnded; }
    void sequenceTakeWritten (const juce::File& file) override { written.push_back (file); }
    void sequenceTakeEnded (const juce::String& message) override { endedTexts.push_back (message); }

    int playbackEnded = 0;
    std::vector<juce::File> written;
    std::vector<juce::String> endedTexts;
};

// Drives a sequencer block by block with a beat count that moves 25 ticks per block.
struct SequencerFixture : public ::testing::Test
{
    // 0.05 beats x 500 ticks per beat = 25 ticks.
    static constexpr double beatsPerBlock = 0.05;

    // The beat moves on after the call, so the last processed block had the beat `beat -
    // beatsPerBlock`. Tests use that to find the record start after blocks (1).
    void blocks (int count, double playFraction = 0.0)
    {
        for (int i = 0; i < count; ++i)
        {
            sequencer.process (playFraction, beat);
            beat += beatsPerBlock;
        }
    }

    // Blocks until the beat count reaches the given number of ticks after `from`.
    void blocksUntilTicks (double ticks, double from)
    {
        // On return, `beat` has reached the time but that block has not run yet, so a hit recorded
        // now is stamped with exactly that time. The small tolerance absorbs rounding from the
        // repeated additions, which could otherwise cost one block too many.
        while ((beat - from) * 500.0 < ticks - 1.0e-9)
            blocks (1);
    }

    // Goes through a real MIDI file, so playback tests also pass through the reader used by
    // load().
    juce::File writeLoadedFile (const Sequence& sequence)
    {
        const auto file = folder.file ("loaded.mid");
        EXPECT_TRUE (writeMidiFileSequence (file, &sequence));
        return file;
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. The manual timers are in place before the sequencer exists, and the owner and
    // services outlive it.
    core::ManualTimerSource timers;
    core::ScopedTimerSource useTimers { timers };
    quelbrane_testing::TempFolder folder;
    RecordingSequencerServices services;
    RecordingSequenceOwner owner;
    Sequencer sequencer { owner, services };
    // Starts away from 0, so a time measured from beat 0 instead of from the record start would
    // show.
    double beat = 10.0;
};

// The early hit must be dropped, not kept waiting until a take starts.
TEST_F (SequencerFixture, HitsWhileNotRecordingAreIgnored)
{
    sequencer.recordHit (3, true);
    blocks (2);
    sequencer.startRecording (folder.file ("take.mid"), 4.0, false);
    blocks (2);
    EXPECT_EQ (sequencer.getNumTakeEvents(), 0);
}

// Four beats make a loop of 2000 ticks. The take keeps 2100 as it was played; folding happens when
// the file is written, where it becomes 100 and so comes before the press at 500.
TEST_F (SequencerFixture, AHitInTheSecondPassStaysUnfoldedUntilTheTakeIsWrittenAtItsLoopTime)
{
    const auto file = folder.file ("take.mid");
    sequencer.startRecording (file, 4.0, false);
    blocks (1); // idle -> recording: the record start is this block's beat
    const double start = beat - beatsPerBlock;
    EXPECT_EQ (sequencer.getState(), Sequencer::recording);

    blocksUntilTicks (500.0, start);
    sequencer.recordHit (2, true);
    blocks (1);
    sequencer.recordHit (2, false);
    blocksUntilTicks (2100.0, start);
    sequencer.recordHit (7, true);
    blocks (1); // stamped with this block's record time, 2100
    sequencer.recordHit (7, false);
    blocks (2);

    const auto take = sequencer.getTakeCopy();
    ASSERT_EQ (take.events.size(), 4u);
    EXPECT_DOUBLE_EQ (take.length, 2000.0);
    EXPECT_NEAR (take.events[2].time, 2100.0, 1.0e-6);
    // The boundary at 2000 counted the pass with the press at 500. The press at 2100 belongs to a
    // pass that is counted at 4000.
    EXPECT_EQ (sequencer.getRecordedPasses(), 1);

    blocksUntilTicks (4100.0, start); // a second boundary with a press since the first
    EXPECT_EQ (sequencer.getRecordedPasses(), 2);
    // Only asks for the stop: recording goes on to the next boundary, at 6000.
    sequencer.requestStopAtEnd();
    blocksUntilTicks (6100.0, start);
    blocks (2);
    EXPECT_FALSE (sequencer.isRecording());
    // The file is reported to the owner from the timer, not from the block that ended the take.
    timers.advance (Sequencer::notificationIntervalMs);
    ASSERT_EQ (owner.written.size(), 1u);
    EXPECT_EQ (owner.written.front(), file);
    const auto read = readMidiFileSequence (file);
    ASSERT_NE (read, nullptr);
    ASSERT_EQ (read->events.size(), 4u);
    EXPECT_DOUBLE_EQ (read->events[0].time, 100.0);
    EXPECT_EQ (read->events[0].padIndex, 7);
    EXPECT_DOUBLE_EQ (read->events[2].time, 500.0);
}

TEST_F (SequencerFixture, ATakeWithoutAPassEndsWithAnEmptyTextAndAFailedWriteWithTheMessage)
{
    sequencer.startRecording (folder.file ("take.mid"), 4.0, false);
    blocks (3);
    services.recordLengthFromPad = false; // the first boundary ends the recording
    // Together with the three blocks before, this reaches tick 2300, beyond the boundary at 2000.
    // No press was recorded, so no pass counts and there is nothing to write.
    blocks (90);
    EXPECT_FALSE (sequencer.isRecording());
    blocks (2);
    sequencer.deliverEndings();
    EXPECT_EQ (owner.endedTexts, (std::vector<juce::String> { "" }));

    services.recordLengthFromPad = true;
    sequencer.startRecording (folder.file ("no/such/folder/take.mid"), 1.0, false);
    blocks (2);
    sequencer.recordHit (1, true);
    // One beat is 20 blocks. This run crosses the boundary at 500, which counts the pass; the next
    // 25 blocks cross 1000, where the requested stop takes effect and the write fails.
    blocks (25);
    EXPECT_EQ (sequencer.getRecordedPasses(), 1);
    sequencer.requestStopAtEnd();
    blocks (25);
    sequencer.deliverEndings();
    ASSERT_EQ (owner.endedTexts.size(), 2u);
    EXPECT_EQ (owner.endedTexts.back(), "Writing MIDI sequence failed.");
    EXPECT_TRUE (owner.written.empty());
}

// Only presses are snapped to the grid; a release moves by the same amount as its press. Pad 1
// moves by -55 (180 to 125, 200 to 145) and pad 2 by +60 (190 to 250, 300 to 360), so the lengths
// of 20 and 110 ticks stay.
TEST_F (SequencerFixture, PlaybackQuantizesPressesAndKeepsNoteLengths)
{
    Sequence sequence;
    sequence.length = 2000.0;
    sequence.events = { { 0, 180.0, true, false, 1 }, { 1, 200.0, true, false, 1 }, { 0, 190.0, true, false, 2 }, { 1, 300.0, true, false, 2 } };
    // The press at 190 was listed after the release at 200; the events have to be in time order.
    std::sort (sequence.events.begin(), sequence.events.end(), [] (auto& a, auto& b) { return a.time < b.time; });
    ASSERT_TRUE (sequencer.load (writeLoadedFile (sequence)));
    EXPECT_DOUBLE_EQ (sequencer.getLoadedLengthBeats(), 4.0);
    sequencer.setQuantize (0.25);
    sequencer.startPlayback();
    blocks (1, 0.0);
    EXPECT_EQ (sequencer.getState(), Sequencer::playing);

    const auto copy = sequencer.getPlaybackCopy();
    ASSERT_EQ (copy.events.size(), 4u);
    EXPECT_DOUBLE_EQ (copy.events[0].time, 125.0); // press 180 -> 125
    EXPECT_EQ (copy.events[0].padIndex, 1);
    EXPECT_DOUBLE_EQ (copy.events[1].time, 145.0); // its release moves with it
    EXPECT_DOUBLE_EQ (copy.events[2].time, 250.0); // press 190 -> 250
    EXPECT_DOUBLE_EQ (copy.events[3].time, 360.0);

    // 0.1 of 2000 ticks is 200. The events at 125 and 145 are 75 and 55 ticks behind and still
    // play; the press at 250 is not due yet.
    sequencer.process (0.1, beat); // position 200
    const auto replays = services.takeReplays();
    ASSERT_EQ (replays.size(), 2u);
    EXPECT_TRUE (replays[0].pressed);
    EXPECT_EQ (replays[0].pad, 1);
    EXPECT_FALSE (replays[1].pressed);
}

TEST_F (SequencerFixture, PlaybackSkipsLateEventsAndReleasesHeldPadsWhenThePositionJumpsBack)
{
    Sequence sequence;
    sequence.length = 2000.0;
    sequence.events = { { 0, 100.0, true, false, 1 }, { 0, 300.0, true, false, 2 }, { 1, 1500.0, true, false, 1 }, { 1, 1600.0, true, false, 2 } };
    ASSERT_TRUE (sequencer.load (writeLoadedFile (sequence)));
    sequencer.startPlayback();
    // The beat stays the same throughout, since the playback position comes from the play fraction
    // alone.
    sequencer.process (0.0, beat);
    sequencer.process (0.11, beat); // 220: the press at 100 is 120 ticks behind: passed over
    EXPECT_TRUE (services.takeReplays().empty());
    sequencer.process (0.16, beat); // 320: pad 2 pressed
    auto replays = services.takeReplays();
    ASSERT_EQ (replays.size(), 1u);
    EXPECT_EQ (replays[0].pad, 2);
    EXPECT_TRUE (replays[0].pressed);

    // Pad 2 goes first because its own release, at 1600, lies ahead of the new position and would
    // come far too late. The press at 100 is now only 20 ticks behind, so it plays.
    sequencer.process (0.06, beat); // jumped back to 120: pad 2 released, then pad 1 plays
    replays = services.takeReplays();
    ASSERT_EQ (replays.size(), 2u);
    EXPECT_FALSE (replays[0].pressed);
    EXPECT_EQ (replays[0].pad, 2);
    EXPECT_TRUE (replays[1].pressed);
    EXPECT_EQ (replays[1].pad, 1);

    // Releases the held pad 1 within the call, before another block runs; the state turns idle
    // only with the next block.
    sequencer.stopPlayback();
    replays = services.takeReplays();
    ASSERT_EQ (replays.size(), 1u);
    EXPECT_FALSE (replays[0].pressed);
    EXPECT_EQ (replays[0].pad, 1);
    blocks (1);
    EXPECT_EQ (sequencer.getState(), Sequencer::idle);
    sequencer.deliverEndings();
    EXPECT_EQ (owner.playbackEnded, 1);
}

// The first timer call after the stop delivers the ending but keeps the timer; a further idle call
// ends it. The second run shows that a start brings the timer back.
TEST_F (SequencerFixture, ItsTimerRunsOnlyFromAStartUntilTheSequencerHasBeenIdleTwice)
{
    // A grid's hundred pads each have a sequencer: an idle one must not poll.
    EXPECT_EQ (timers.getNumPendingCalls(), 0);

    Sequence sequence;
    sequence.length = 2000.0;
    sequence.events = { { 0, 100.0, true, false, 1 }, { 1, 150.0, true, false, 1 } };
    ASSERT_TRUE (sequencer.load (writeLoadedFile (sequence)));
    for (int run = 0; run < 2; ++run)
    {
        sequencer.startPlayback();
        EXPECT_EQ (timers.getNumPendingCalls(), 1) << run;
        blocks (1);
        timers.advance (3 * Sequencer::notificationIntervalMs);
        // Still playing: the timer goes on.
        EXPECT_EQ (timers.getNumPendingCalls(), 1) << run;

        sequencer.stopPlayback();
        blocks (1);
        timers.advance (Sequencer::notificationIntervalMs);
        EXPECT_EQ (owner.playbackEnded, run + 1);
        EXPECT_EQ (timers.getNumPendingCalls(), 1) << "one idle call is not yet idle for good";
        timers.advance (2 * Sequencer::notificationIntervalMs);
        EXPECT_EQ (timers.getNumPendingCalls(), 0) << run;
    }

    // A take started later is delivered too.
    sequencer.startRecording (folder.file ("take.mid"), 1.0, false);
    EXPECT_EQ (timers.getNumPendingCalls(), 1);
}

// The loop is 500 ticks long: pad 1 is pressed at 100 in the first pass, pad 2 at 600 in the
// second.
TEST_F (SequencerFixture, UndoTakesBackTheLastPassThenThePassBefore)
{
    sequencer.startRecording (folder.file ("take.mid"), 1.0, false);
    blocks (1);
    const double start = beat - beatsPerBlock;
    blocksUntilTicks (100.0, start);
    sequencer.recordHit (1, true);
    blocks (1);
    sequencer.recordHit (1, false);
    blocksUntilTicks (600.0, start); // pass 1 counted
    sequencer.recordHit (2, true);
    blocks (1);
    sequencer.recordHit (2, false);
    blocksUntilTicks (1100.0, start); // pass 2 counted
    ASSERT_EQ (sequencer.getRecordedPasses(), 2);
    ASSERT_TRUE (sequencer.canUndo());

    // The events of the undone pass stay in the take but are disabled, so the loop below finds pad
    // 2 still listed with its enabled flag off.
    sequencer.undoLastPass();
    EXPECT_EQ (sequencer.getRecordedPasses(), 1);
    const auto take = sequencer.getTakeCopy();
    for (const auto& e : take.events)
        EXPECT_EQ (e.enabled, e.padIndex == 1) << e.padIndex << " at " << e.time;
    // The window moves back to the latest press left: the pass before goes too.
    sequencer.undoLastPass();
    EXPECT_EQ (sequencer.getRecordedPasses(), 0);
    EXPECT_EQ (sequencer.getNumTakeEvents(), 0);
    EXPECT_FALSE (sequencer.canUndo());
}

// Two beats match the loaded 1000 ticks, so the loaded events become the start of the take. The
// press of pad 5 at 600 has no release, so one is added at the length, making four events.
TEST_F (SequencerFixture, RecordingAgainOverALoadedSequenceOfTheSameLengthOverdubs)
{
    Sequence sequence;
    sequence.length = 1000.0;
    sequence.events = { { 0, 0.0, true, false, 4 }, { 1, 100.0, true, false, 4 }, { 0, 600.0, true, false, 5 } };
    ASSERT_TRUE (sequencer.load (writeLoadedFile (sequence)));
    sequencer.startRecording (folder.file ("take.mid"), 2.0, false);
    EXPECT_EQ (services.overdubStarts, 1);
    auto take = sequencer.getTakeCopy();
    ASSERT_EQ (take.events.size(), 4u); // pad 5 closed at the length
    EXPECT_DOUBLE_EQ (take.events[3].time, 1000.0);
    blocks (3); // the monitor plays the loaded hits from the start
    EXPECT_TRUE (sequencer.isPlayRequested());
    EXPECT_GT (sequencer.getNumPlaybackEvents(), 0);
}

TEST_F (SequencerFixture, ClearDropsTheTakeAndRestartHoldsTheStart)
{
    // The last argument starts the take in the restarting state, which lasts until clearRestart().
    sequencer.startRecording (folder.file ("take.mid"), 4.0, true);
    blocks (1);
    sequencer.recordHit (1, true);
    blocks (20);
    const auto held = sequencer.getTakeCopy();
    ASSERT_EQ (held.events.size(), 1u);
    EXPECT_DOUBLE_EQ (held.events[0].time, 0.0); // the start follows the clock while restarting
    sequencer.clearRestart();
    blocks (5);
    // The first of the five blocks sets the start and the other four move on from it: 4 x 25 = 100
    // of 2000 ticks, or 0.05.
    EXPECT_NEAR (sequencer.getRecordingProgress(), 4 * 25.0 / 2000.0, 1.0e-9);
    // The take is emptied by the next block, not here; hits in between would belong to the old
    // take and are ignored.
    sequencer.requestClear();
    sequencer.recordHit (2, true); // ignored while the clear waits
    blocks (1);
    EXPECT_EQ (sequencer.getNumTakeEvents(), 0);
}

// Four threads send 200 hits each while a fifth runs the blocks, and all 800 must arrive. Even i
// press even pads and odd i release odd ones, so the count must include repeats and releases
// without a press.
TEST_F (SequencerFixture, HitsFromSeveralThreadsAreAllRecordedWhileBlocksRun)
{
    sequencer.startRecording (folder.file ("take.mid"), 64.0, false);
    blocks (1);
    constexpr int threads = 4;
    constexpr int hitsPerThread = 200;
    std::atomic<bool> done { false };
    std::thread audio ([&] {
        double b = beat;
        while (! done.load())
        {
            sequencer.process (0.0, b);
            // Kept inside the 64-beat take however slowly the hits come (sanitizer builds):
            // passing its end would release the held pads and add events of its own.
            b = std::min (b + 0.001, beat + 32.0);
            std::this_thread::yield();
        }
        // One more block after the loop ends, to take up hits that may still be waiting.
        sequencer.process (0.0, b);
    });
    std::vector<std::thread> players;
    for (int t = 0; t < threads; ++t)
        players.emplace_back ([&, t] {
            for (int i = 0; i < hitsPerThread; ++i)
            {
                sequencer.recordHit (t * 10 + i % 10, i % 2 == 0);
                if (i % 16 == 0)
                    std::this_thread::yield();
            }
        });
    for (auto& p : players)
        p.join();
    // Message-thread queries and edits meanwhile.
    for (int i = 0; i < 50; ++i)
    {
        (void) sequencer.getNumTakeEvents();
        (void) sequencer.canUndo();
        (void) sequencer.getRecordingProgress();
    }
    // Hits enter the take only when a block runs, so the audio thread must go on until all are
    // accounted for. Counting dropped hits too lets this wait end, and the checks below then
    // report the loss.
    while (sequencer.getNumTakeEvents() + sequencer.getDroppedHits() < threads * hitsPerThread)
        std::this_thread::yield();
    done = true;
    audio.join();
    EXPECT_EQ (sequencer.getNumTakeEvents(), threads * hitsPerThread);
    EXPECT_EQ (sequencer.getDroppedHits(), 0);
}

// The two-beat loop lasts 40 blocks, so the 200 counted blocks cross several boundaries and
// include passes and monitored playback. The start and the first block stay outside the count.
TEST_F (SequencerFixture, BlocksDoNotAllocateWhileRecordingAndPlaying)
{
    sequencer.startRecording (folder.file ("take.mid"), 2.0, false);
    blocks (1);
    {
        quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < 200; ++i)
        {
            if (i % 3 == 0)
                sequencer.recordHit (i % 8, i % 6 == 0);
            blocks (1);
        }
        EXPECT_EQ (counter.count(), 0);
    }
    // Shows that the blocks really recorded and played; a sequencer that did nothing would not
    // allocate either.
    EXPECT_GT (sequencer.getRecordedPasses(), 0);
    EXPECT_GT (sequencer.getNumPlaybackEvents(), 0);
}
//==============================================================================
/** How a run is started and how the pad's media position moves while it plays. */
struct RunCase
{
    // Also becomes the test's name, so it has to be unique and made of letters, digits or
    // underscores.
    const char* label;
    bool looping;
    /** Where each pass of the media ends (1: the media's end); every pass starts at 0. */
    std::vector<double> passEnds;
    // Summed over the passes: the sequence has two presses, so three looping passes give 6.
    int expectedPresses;
    bool stillPlaying;
};

class SequencerRun : public SequencerFixture, public ::testing::WithParamInterface<RunCase>
{
protected:
    /** One pass of the media: the position from 0 to end in steps of 40 ticks. */
    void pass (double end)
    {
        // 0.02 of 2000 ticks is 40, short enough that no event falls too far behind to be played.
        // The tolerance makes sure the end itself is reached, and std::min keeps rounding from
        // passing it.
        for (double fraction = 0.0; fraction <= end + 1.0e-9; fraction += 0.02)
        {
            sequencer.process (std::min (fraction, end), beat);
            beat += beatsPerBlock;
        }
    }
};

// A run that does not loop ends at the sequence's end or when the position jumps back, whichever
// comes first. With a pass end of 0.3 the media stops at tick 600, before the press at 1000, so
// only one press is heard.
TEST_P (SequencerRun, PlaysItsSequenceOnceWhenNotLooping)
{
    const auto& c = GetParam();
    Sequence sequence;
    sequence.length = 2000.0;
    sequence.events = { { 0, 100.0, true, false, 1 }, { 1, 150.0, true, false, 1 }, { 0, 1000.0, true, false, 2 }, { 1, 1100.0, true, false, 2 } };
    ASSERT_TRUE (sequencer.load (writeLoadedFile (sequence)));
    sequencer.startPlayback (c.looping);
    for (const double end : c.passEnds)
        pass (end);
    // Puts the position back to 0 after the last pass and gives the sequencer blocks in which to
    // settle its state. No event lies at 0, so nothing is played here.
    blocks (2, 0.0);

    const auto replays = services.takeReplays();
    const auto presses = std::count_if (replays.begin(), replays.end(), [] (const auto& r) { return r.pressed; });
    const auto releases = static_cast<long> (replays.size()) - presses;
    EXPECT_EQ (presses, c.expectedPresses);
    EXPECT_EQ (releases, presses) << "every pad pressed is released";
    EXPECT_EQ (sequencer.getState(), c.stillPlaying ? Sequencer::playing : Sequencer::idle);
    EXPECT_EQ (sequencer.isPlayRequested(), c.stillPlaying);
    // One interval is enough to deliver an ending; a run that still plays must not report one.
    timers.advance (Sequencer::notificationIntervalMs);
    EXPECT_EQ (owner.playbackEnded, c.stillPlaying ? 0 : 1);

    // A new start plays the sequence again (a looping run that still plays goes on).
    sequencer.startPlayback (c.looping);
    pass (1.0);
    const auto again = services.takeReplays();
    EXPECT_EQ (std::count_if (again.begin(), again.end(), [] (const auto& r) { return r.pressed; }), 2);
}

INSTANTIATE_TEST_SUITE_P (Runs, SequencerRun,
                          ::testing::Values (RunCase { "loopingPlaysEveryPass", true, { 1.0, 1.0, 1.0 }, 6, true },
                                             RunCase { "onceStopsAtTheEnd", false, { 1.0, 1.0, 1.0 }, 2, false },
                                             RunCase { "onceStopsWhenTheMediaPassEndsEarly", false, { 0.9, 0.9 }, 2, false },
                                             RunCase { "onceStopsWhenTheMediaStopsBeforeTheLastPress", false, { 0.3, 1.0 }, 1, false }),
                          [] (const auto& info) { return std::string (info.param.label); });
} // namespace sequencertest
