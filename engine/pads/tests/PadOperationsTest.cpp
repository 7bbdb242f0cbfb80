// What the session and the autopilot ask of a pad: quantise rules, launch and stop
// operations, link and choke groups, and drum hits for pattern recording.

#include "engine/pads/tests/PadTestSupport.h"

#include "testing/TempFolder.h"

namespace pad_operations_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadSessionDouble;
using quelbrane_engine::Pad;

// Drives single pads through the calls a session, autopilot or key press makes, and checks the
// answer on each side: the pad's own pending and target state, the action armed in the processor,
// and what the session double was told. One table asks only whether a launch would be quantised.
// The remaining tests start from OperationsPad, whose clock stands between two beats so that a
// quantised request has to wait. A request changes the pending state at once, but isPlaying
// follows only after blocks are rendered and their events delivered, so the tests render before
// they read it.
quelbrane_engine::SessionFeatures operationsFeatures()
{
    quelbrane_engine::SessionFeatures features;
    features.drumming = true;
    return features;
}

struct QuantizedRow
{
    // Every value is set on a fresh session double and pad, so no row depends on the one before
    // it. askedIndex is the index passed to isQuantized, while ownIndex is the pad's own setting.
    const char* name;
    int kind;
    int ownIndex;
    bool followPack;
    double packQuantize;
    bool autopilot;
    bool focusedRecording;
    int drummingRecordMode;
    int askedIndex;
    bool quantized;
};

TEST (PadOperations, IsQuantizedFollowsPackOwnKindAndAutopilot)
{
    // In the first row the own quantize, the pack and the autopilot could all say yes, yet asking
    // with index 11 gives false. The other rows ask with 4, which does not decide the answer
    // alone: a loop pad whose own index is 11 is still unquantised unless the pack or the
    // autopilot makes it so. Drum pads answer true even with own index 11, except while the
    // focused recording runs in mode 0.
    const std::vector<QuantizedRow> rows {
        { "index 11 never", Pad::drumPad, 4, false, 4.0, true, false, 1, 11, false },
        { "loop pad without own quantize", Pad::loopPad, 11, false, 4.0, false, false, 1, 4, false },
        { "loop pad with own quantize", Pad::loopPad, 4, false, 4.0, false, false, 1, 4, true },
        { "following a pack quantize", Pad::loopPad, 11, true, 1.0, false, false, 1, 4, true },
        { "following a pack without quantize", Pad::loopPad, 11, true, 0.0, false, false, 1, 4, false },
        { "autopilot running", Pad::loopPad, 11, false, 0.0, true, false, 1, 4, true },
        { "drum pad", Pad::drumPad, 11, false, 0.0, false, false, 1, 4, true },
        { "drum pad while the loop pad records in mode 0", Pad::drumPad, 11, false, 0.0, false, true, 0, 4, false },
        { "drum pad while the loop pad records in mode 1", Pad::drumPad, 11, false, 0.0, false, true, 1, 4, true },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        graph_test::FakeGraphSession graph;
        PadSessionDouble session (graph, operationsFeatures());
        session.packQuantize = r.packQuantize;
        session.autopilotRunning = r.autopilot;
        session.focusedRecording = r.focusedRecording;
        session.drummingRecordMode = r.drummingRecordMode;
        Pad pad (session, r.kind == Pad::drumPad ? 10 : 0, r.kind, 0);
        pad.setOwnQuantize (r.ownIndex, r.followPack);
        EXPECT_EQ (r.quantized, pad.isQuantized (r.askedIndex));
        // A following pad must report the index of the pack's beats, not its own: with a pack
        // quantize of 1.0 the result is quantizeIndexOf (1.0), although the row sets 11 as own
        // index.
        if (r.followPack)
        {
            EXPECT_EQ (quelbrane_engine::quantizeIndexOf (r.packQuantize), pad.getQuantizeIndex());
        }
    }
}

/** A loaded pad on a running clock, half a beat before a beat; quantize one beat. */
struct OperationsPad
{
    OperationsPad (const juce::File& folder, int kind = Pad::loopPad)
        : h (kind == Pad::drumPad ? 10 : 0, kind, 0, operationsFeatures())
    {
        // Drum pads wait on the session's drum quantize and loop pads on their own index, so both
        // are set to one beat and either kind finds the same boundary.
        h.session.drumQuantize = 1.0;
        h.rig.session.clock.start (-1.0);
        h.loadLevel (folder, 400000);
        h.pad.setPlayModeId (kind == Pad::drumPad ? Pad::oneShotMode : Pad::loopMode);
        h.pad.setOwnQuantize (4, false);
        // A beat is 22050 samples here. The first part moves to the next beat and 11025 adds half
        // of one: from sample 1024 the clock advances 32051 to 33075, which is 1.5 beats. The next
        // boundary is then 11025 samples away, so a request cannot fire before the test has looked
        // at it.
        h.rig.session.clock.advance (22050 - static_cast<int> (h.rig.session.clock.getSampleCount() % 22050) + 11025);
    }

    void playNow()
    {
        // The direct state skips the one-beat quantize, so two blocks are enough for the processor
        // to start and for its event to reach the pad.
        h.pad.setDirectPlayState (true);
        h.renderAndDeliver (2);
    }

    PadHarness h;
};

TEST (PadOperations, StopsLaunchesAndFiresForTheSession)
{
    quelbrane_testing::TempFolder temp;
    {
        SCOPED_TRACE ("stopQuantized (11) stops at once");
        OperationsPad p (temp.folder);
        p.playNow();
        // Index 11 overrides the pad's own one-beat setting: nothing is left pending, and two
        // blocks later the pad is silent although the beat is still ahead.
        p.h.pad.stopQuantized (11);
        EXPECT_FALSE (p.h.pad.isQuantizePending());
        p.h.renderAndDeliver (2);
        EXPECT_FALSE (p.h.pad.isPlaying());
    }
    {
        SCOPED_TRACE ("stopQuantized on a waiting start cancels it and does nothing more");
        OperationsPad p (temp.folder);
        p.h.pad.setPlay (true);
        ASSERT_TRUE (p.h.pad.isStartPending());
        p.h.pad.stopQuantized (4);
        EXPECT_FALSE (p.h.pad.isQuantizePending());
        EXPECT_FALSE (p.h.rig.pad.isQuantizedActionArmed());
        // The render goes on so that a start left armed in the processor would show up as playing.
        // With blocks of 512 samples, 30 blocks are 15360 samples, past the boundary 11025 away.
        p.h.renderAndDeliver (30);
        EXPECT_FALSE (p.h.pad.isPlaying());
    }
    {
        SCOPED_TRACE ("stopNow cancels a waiting start and stops the processor");
        OperationsPad p (temp.folder);
        p.playNow();
        // The pad already plays, so the action waiting here is a stop. stopNow must clear it on
        // both the pad and the processor, stop the sound without the beat, and report state 0 to
        // the session.
        p.h.pad.stopQuantized (4);
        ASSERT_TRUE (p.h.pad.isQuantizePending());
        p.h.pad.stopNow();
        EXPECT_FALSE (p.h.pad.isQuantizePending());
        EXPECT_FALSE (p.h.rig.pad.isQuantizedActionArmed());
        p.h.renderAndDeliver (2);
        EXPECT_FALSE (p.h.pad.isPlaying());
        EXPECT_EQ (0, p.h.session.lastPadPlayState.load());
    }
    {
        SCOPED_TRACE ("firePendingAction applies the waiting start now");
        OperationsPad p (temp.folder);
        p.h.pad.setPlay (true);
        // Applying the start early must also disarm the processor, or the same action would still
        // be due on the beat. One block is enough to hear it, well before the boundary.
        p.h.pad.firePendingAction();
        EXPECT_FALSE (p.h.pad.isQuantizePending());
        EXPECT_FALSE (p.h.rig.pad.isQuantizedActionArmed());
        p.h.renderAndDeliver (1);
        EXPECT_TRUE (p.h.pad.isPlaying());
    }
    {
        SCOPED_TRACE ("launchIfLoaded arms a start with the given quantize; an empty pad does nothing");
        OperationsPad p (temp.folder);
        p.h.pad.launchIfLoaded (4);
        EXPECT_TRUE (p.h.pad.isStartPending());
        // The empty pad gets its own session and never loads media. A target of -1 means that no
        // start or stop is waiting.
        graph_test::FakeGraphSession graph;
        PadSessionDouble session (graph, operationsFeatures());
        Pad empty (session, 0, Pad::loopPad, 0);
        empty.launchIfLoaded (4);
        EXPECT_EQ (-1, empty.getTargetState());
    }
}

// The target is 1 for a waiting start, 0 for a waiting stop and -1 for none, so it is -1 exactly
// where pendingAfter is false.
struct LaunchStateRow
{
    const char* name;
    const char* before; // "idle", "playing", "start" (waiting start), "stop" (waiting stop)
    bool play;
    int targetAfter;
    bool pendingAfter;
};

TEST (PadOperations, LaunchStateIgnoresWhatIsAlreadyAskedAndReplacesTheRest)
{
    quelbrane_testing::TempFolder temp;
    // A request opposite to the waiting one cancels it and arms nothing new: a start followed by a
    // stop goes from target 1 to -1, since the idle pad is already stopped. Likewise a start on a
    // waiting stop leaves the pad playing with nothing pending.
    const std::vector<LaunchStateRow> rows {
        { "idle start arms", "idle", true, 1, true },
        { "idle stop ignored", "idle", false, -1, false },
        { "playing start ignored", "playing", true, -1, false },
        { "playing stop arms", "playing", false, 0, true },
        { "same as the waiting start ignored", "start", true, 1, true },
        { "stop replaces a waiting start", "start", false, -1, false },
        { "start replaces a waiting stop", "stop", true, -1, false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.name);
        OperationsPad p (temp.folder);
        const std::string before (r.before);
        // A waiting stop needs a playing pad first, because a stop asked of an idle pad is ignored
        // and would leave nothing to replace.
        if (before == "playing" || before == "stop")
            p.playNow();
        if (before == "start")
            p.h.pad.launchState (true, 4);
        if (before == "stop")
            p.h.pad.launchState (false, 4);
        p.h.pad.launchState (r.play, 4);
        EXPECT_EQ (r.targetAfter, p.h.pad.getTargetState());
        EXPECT_EQ (r.pendingAfter, p.h.pad.isQuantizePending());
        EXPECT_EQ (r.pendingAfter, p.h.rig.pad.isQuantizedActionArmed());
    }
}

TEST (PadOperations, DrumPadsRecordHitsAndLaunchTheirLinkGroupWithTheirChokeGroup)
{
    quelbrane_testing::TempFolder temp;
    OperationsPad p (temp.folder, Pad::drumPad);
    auto& pad = p.h.pad;
    // The link and choke groups get different numbers so that the checks below would notice one
    // being passed in place of the other.
    pad.setLinkGroup (2);
    pad.setChokeGroup (3);
    pad.setLinkLauncher (true);

    pad.handlePress (true);
    EXPECT_EQ (1, p.h.session.drumHitsDown.load());
    EXPECT_EQ (1, p.h.session.linkLaunches.load());
    EXPECT_EQ (2, p.h.session.lastLinkGroup.load());
    EXPECT_EQ (3, p.h.session.lastExclusiveChoke.load());
    EXPECT_TRUE (pad.isStartPending()) << "drum pads wait for the drum quantize";

    // While its start waits, another press is ignored (no cancel, no second hit).
    pad.handlePress (false);
    // The release before this press is still counted as a hit going up, but the press adds no
    // second hit going down.
    pad.handlePress (true);
    EXPECT_TRUE (pad.isStartPending());
    EXPECT_EQ (1, p.h.session.drumHitsDown.load());
    EXPECT_EQ (1, p.h.session.drumHitsUp.load());

    // A pad that is no launcher launches no group.
    pad.setLinkLauncher (false);
    pad.handlePress (false);
    // The waiting start has to pass its beat first, so that the next press meets a playing pad and
    // is not ignored for arriving while a start waits.
    p.h.renderAndDeliver (60);
    ASSERT_TRUE (pad.isPlaying());
    pad.handlePress (true);
    // The count is still 1 from the first press, so neither the ignored press nor this one without
    // the launcher flag launched the group.
    EXPECT_EQ (1, p.h.session.linkLaunches.load());
}
} // namespace pad_operations_test
