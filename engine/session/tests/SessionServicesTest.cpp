// The session's services to pads and clocks: link groups, the clock start rules, and the
// smaller services (play permission, stopping every pad, focus, playing rows, solo, the
// preview's immediacy, the pad-state table's drum columns).

#include "engine/session/tests/SessionServicesTestSupport.h"

#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace session_services_suite
{
using quelbrane_engine::Pad;
using quelbrane_engine::SessionParameters;
using session_services_test::ServicesRig;

//==============================================================================
// A drum pad in choke group 2 and link group 1 launches the other loaded pads of link group 1
// except those also in choke group 2, quantised, on its own boundary sample.
TEST (SessionLinkGroups, LaunchesTheLoadedLinkedPadsOutsideTheLauncherChokeGroupOnItsBoundary)
{
    ServicesRig rig;
    struct Member
    {
        int index, choke, link;
        bool loaded, expectPlaying;
    };
    const std::vector<Member> members { { 10, 2, 1, true, true },  // the launcher
                                        { 11, 0, 1, true, true },
                                        { 12, 2, 1, true, false }, // its own choke group
                                        { 13, 0, 1, false, false },
                                        { 14, 0, 2, true, false }, // another link group
                                        { 15, 3, 1, true, true } };
    for (const auto& m : members)
    {
        auto& pad = rig.drum (m.index);
        if (m.loaded)
            rig.load (pad, Pad::oneShotMode);
        pad.setChokeGroup (m.choke);
        pad.setLinkGroup (m.link);
    }
    rig.drum (10).setLinkLauncher (true);
    rig.startPlaying ({ { 0, 0 } }, Pad::quantizeNone);

    // Drum pads launch on the session's drum quantise (an eighth of a beat by default).
    const int drumIndex = quelbrane_engine::quantizeIndexOf (rig.session->getDrumQuantize());
    const auto clockSamples = [&rig] { return rig.clock().getSampleCount(); };
    const auto arming = session_services_test::nextArming (clockSamples(), drumIndex, 120.0, 0);
    while (clockSamples() < arming.armAt)
        rig.render();
    ASSERT_EQ (clockSamples(), arming.armAt);

    ServicesRig::press (rig.drum (10));
    for (const auto& m : members)
        EXPECT_EQ (rig.drum (m.index).isStartPending(), m.expectPlaying) << "drum pad " << m.index;

    // The block holding the boundary starts them all from the same sample.
    const auto blockOfFire = (arming.fireAt - arming.armAt) / session_services_test::servicesBlock;
    rig.renderBlocks (static_cast<int> (blockOfFire) + 1);
    const double launcherElapsed = rig.drum (10).getAudioProcessor()->getElapsedMs();
    const auto expectedElapsed = (arming.armAt + (blockOfFire + 1) * session_services_test::servicesBlock - arming.fireAt) * 1000.0
                                 / session_services_test::servicesRate;
    EXPECT_NEAR (launcherElapsed, expectedElapsed, 1.0e-6);
    for (const auto& m : members)
    {
        auto* processor = rig.drum (m.index).getAudioProcessor();
        EXPECT_EQ (processor->isPlaying(), m.expectPlaying) << "drum pad " << m.index;
        if (m.expectPlaying)
        {
            EXPECT_EQ (processor->getElapsedMs(), launcherElapsed) << "drum pad " << m.index;
        }
    }
}

//==============================================================================
// The clock start rules: a start asked for while the clock stands starts it at once unless
// the start is held (then the release starts it), and nothing happens while the clock runs
// or a host leads it. A request made while it runs leaves nothing behind for a later release.
TEST (SessionClockStart, StartsAtOnceOrOnReleaseAndNeverWhileRunningOrHostLed)
{
    struct Row
    {
        const char* name;
        bool plugin, hostSync, running, held;
        bool runningAfterRequest, runningAfterRelease;
    };
    const std::vector<Row> rows { { "stopped", false, false, false, false, true, true },
                                  { "held", false, false, false, true, false, true },
                                  { "running", false, false, true, false, true, false },
                                  { "hostLed", true, true, false, false, false, false },
                                  { "hostLedHeld", true, true, false, true, false, false } };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        ServicesRig rig (row.plugin ? session_rig::pluginBuild() : session_rig::standardSwitches());
        rig.processor().setHostClockSync (row.hostSync);
        if (row.running)
            rig.startClock();
        rig.session->holdClockStart (row.held);
        rig.session->startClockOnPlay();
        EXPECT_EQ (rig.clock().isRunning(), row.runningAfterRequest);

        // A running clock is stopped first: a release must then find no request left.
        if (row.running)
            rig.stopClock();
        rig.session->holdClockStart (true);
        rig.session->holdClockStart (false);
        if (row.held)
        {
            EXPECT_FALSE (rig.clock().isRunning()) << "the first hold still holds";
            rig.session->holdClockStart (false);
        }
        EXPECT_EQ (rig.clock().isRunning(), row.runningAfterRelease);
        if (rig.clock().isRunning())
        {
            EXPECT_FLOAT_EQ (rig.processor().getParameterValueById (SessionParameters::bypassClock), 0.0f);
            rig.render();
            EXPECT_TRUE (rig.clock().isRunning()) << "the block keeps the clock it was handed running";
        }
    }
}

// A row launch holds the start while it presses its pads: three pads started directly start
// the stopped clock only when the hold is released, and the three play.
TEST (SessionClockStart, ThreePadsOfARowStartTheHeldClockOnceOnRelease)
{
    ServicesRig rig;
    for (int c = 0; c < 3; ++c)
        rig.load (rig.loop (c, 2));
    rig.session->setExclusiveMode (3);
    rig.render();
    rig.session->holdClockStart (true);
    for (int c = 0; c < 3; ++c)
    {
        rig.loop (c, 2).setDirectPlayState (true);
        EXPECT_FALSE (rig.clock().isRunning()) << "pad " << c;
    }
    rig.session->holdClockStart (false);
    EXPECT_TRUE (rig.clock().isRunning());
    const auto startedAt = rig.clock().getSampleCount();
    rig.settle();
    EXPECT_EQ (rig.clock().getSampleCount() - startedAt, 4 * session_services_test::servicesBlock) << "started once, never rewound";
    for (int c = 0; c < 3; ++c)
        EXPECT_TRUE (rig.loop (c, 2).isPlaying()) << "pad " << c;
}

// Two row launches hold the start at once: only the last release starts the clock, once; a
// release without a hold changes nothing, and a hold taken while the clock ran is released
// like any other.
TEST (SessionClockStart, HoldsAreCountedAndOnlyTheLastReleaseStarts)
{
    ServicesRig rig;
    rig.session->holdClockStart (false);
    rig.session->holdClockStart (true);
    rig.session->holdClockStart (true);
    rig.session->startClockOnPlay();
    rig.session->holdClockStart (false);
    EXPECT_FALSE (rig.clock().isRunning()) << "one hold is left";
    rig.session->holdClockStart (false);
    EXPECT_TRUE (rig.clock().isRunning());

    rig.session->holdClockStart (true);
    rig.stopClock();
    rig.session->startClockOnPlay();
    EXPECT_FALSE (rig.clock().isRunning()) << "held since the clock ran";
    rig.session->holdClockStart (false);
    EXPECT_TRUE (rig.clock().isRunning());
}

// Requests from several threads at once, one of them releasing the hold: the clock always
// ends running, and no request is left behind to start it again later.
TEST (SessionClockStart, ConcurrentRequestsStartTheClockOnceAndLoseNone)
{
    ServicesRig rig;
    constexpr int rounds = 200;
    for (int round = 0; round < rounds; ++round)
    {
        const bool withHold = round % 2 == 1;
        if (withHold)
            rig.session->holdClockStart (true);
        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back ([&, t]
                                  {
                                      ready.fetch_add (1);
                                      while (ready.load() < 4)
                                          std::this_thread::yield();
                                      if (withHold && t == 3)
                                          rig.session->holdClockStart (false);
                                      else
                                          rig.session->startClockOnPlay();
                                  });
        for (auto& thread : threads)
            thread.join();
        ASSERT_TRUE (rig.clock().isRunning()) << "round " << round;

        rig.stopClock();
        rig.session->holdClockStart (true);
        rig.session->holdClockStart (false);
        ASSERT_FALSE (rig.clock().isRunning()) << "a request was left behind in round " << round;
    }
}

// The rewind waits while a loop pad waits for its quantised start, and takes the clock back
// to beat 0 once nothing plays or waits; while the clock runs it does nothing.
TEST (SessionClockStart, RewindWaitsForAPendingLoopPadAndThenGoesToBeatZero)
{
    ServicesRig rig;
    auto& pad = rig.loop (3, 3);
    rig.load (pad, Pad::loopMode, 10);
    rig.startClock();
    rig.renderBlocks (20);
    ServicesRig::press (pad);
    ASSERT_TRUE (pad.isStartPending());
    rig.session->rewindClockWhenIdle();
    EXPECT_EQ (rig.parts.beatController->resets.load(), 0) << "the clock runs";

    rig.stopClock();
    const double standing = rig.clock().getPosition();
    ASSERT_GT (standing, 0.0);
    rig.session->rewindClockWhenIdle();
    EXPECT_EQ (rig.clock().getPosition(), standing);
    EXPECT_EQ (rig.parts.beatController->resets.load(), 0);

    // A second press on the running clock cancels the wait.
    rig.startClock();
    ServicesRig::press (pad);
    ASSERT_FALSE (pad.isStartPending());
    rig.stopClock();
    rig.session->rewindClockWhenIdle();
    EXPECT_EQ (rig.parts.beatController->resets.load(), 1);
    EXPECT_EQ (rig.clock().getPosition(), 0.0);
}

//==============================================================================
// Play is refused while the focused loop pad's target records or waits to record, or while
// the autopilot runs.
TEST (SessionServices, CanPlayUnlessTheFocusedTargetRecordsOrTheAutopilotRuns)
{
    ServicesRig rig;
    auto& focused = *rig.parts.focusedPads[0];
    struct Row
    {
        bool recording, waiting, autopilot, canPlay;
    };
    for (const auto& row : { Row { false, false, false, true }, Row { true, false, false, false }, Row { false, true, false, false },
                             Row { false, false, true, false }, Row { true, true, true, false } })
    {
        focused.recording = row.recording;
        focused.waitingToRecord = row.waiting;
        rig.parts.autopilot->running = row.autopilot;
        EXPECT_EQ (rig.session->canPlay(), row.canPlay) << row.recording << row.waiting << row.autopilot;
        EXPECT_EQ (rig.session->isFocusedPadRecording(), row.recording);
    }
}

// With the drumming grid, stopping every pad without a quantise stops all N x 2N pads at once.
TEST (SessionServices, StopAllPadsWithoutQuantiseStopsEveryLoopAndDrumPadAtOnce)
{
    ServicesRig rig (session_rig::standardSwitches(), 0.5);
    constexpr int n = 10;
    rig.session->setExclusiveMode (3);
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
        {
            rig.load (rig.loop (c, r));
            rig.load (rig.drum (c * n + r), Pad::oneShotMode);
        }
    rig.render();
    for (int c = 0; c < n; ++c)
        for (int r = 0; r < n; ++r)
        {
            ServicesRig::press (rig.loop (c, r));
            ServicesRig::press (rig.drum (c * n + r));
        }
    rig.settle (16);
    int playing = 0;
    for (int i = 0; i < n * n; ++i)
        playing += (rig.loop (i / n, i % n).isPlaying() ? 1 : 0) + (rig.drum (i).isPlaying() ? 1 : 0);
    ASSERT_EQ (playing, 2 * n * n);

    rig.session->stopAllPads (Pad::quantizeNone);
    for (int i = 0; i < n * n; ++i)
    {
        EXPECT_FALSE (rig.loop (i / n, i % n).isQuantizePending());
        EXPECT_FALSE (rig.drum (i).isQuantizePending());
    }
    rig.settle (3);
    for (int i = 0; i < n * n; ++i)
    {
        EXPECT_FALSE (rig.loop (i / n, i % n).getAudioProcessor()->isPlaying()) << "loop pad " << i;
        EXPECT_FALSE (rig.drum (i).getAudioProcessor()->isPlaying()) << "drum pad " << i;
    }
}

// With a quantise every playing pad waits for its boundary to stop.
TEST (SessionServices, StopAllPadsWithAQuantiseArmsEveryPlayingPadsStop)
{
    ServicesRig rig;
    rig.startPlaying ({ { 0, 0 }, { 4, 5 }, { 9, 9 } }, 4);
    rig.session->stopAllPads (4);
    for (const auto& [c, r] : std::vector<std::pair<int, int>> { { 0, 0 }, { 4, 5 }, { 9, 9 } })
    {
        EXPECT_TRUE (rig.loop (c, r).isQuantizePending());
        EXPECT_EQ (rig.loop (c, r).getTargetState(), 0);
    }
    EXPECT_FALSE (rig.loop (1, 1).isQuantizePending()) << "a pad that does not play is left alone";
}

// Focus questions: only focused pads 0 and 1 exist; the answer is the focused pad's.
TEST (SessionServices, PadFocusAsksOnlyTheTwoFocusedPads)
{
    ServicesRig rig;
    auto& loopFocus = *rig.parts.focusedPads[0];
    auto& drumFocus = *rig.parts.focusedPads[1];
    loopFocus.targetColumn1 = 1;
    loopFocus.targetRow1 = 1;
    drumFocus.targetColumn1 = 1;
    drumFocus.targetRow1 = 1;
    EXPECT_TRUE (rig.session->isPadFocused (0, 0, 0));
    EXPECT_TRUE (rig.session->isPadFocused (1, 0, 0));
    EXPECT_FALSE (rig.session->isPadFocused (0, 1, 0));
    EXPECT_FALSE (rig.session->isPadFocused (-2, 0, 0));
    EXPECT_FALSE (rig.session->isPadFocused (-1, 0, 0));
    EXPECT_FALSE (rig.session->isPadFocused (2, 0, 0));

    // Loop columns go to the loop focused pad; others to the drum one (delayed: the absolute
    // column; immediate: less N).
    rig.session->focusPad (3, 4);
    EXPECT_EQ (loopFocus.delayedFocuses.load(), 1);
    EXPECT_EQ (loopFocus.lastFocusColumn1.load(), 3);
    rig.session->focusPad (13, 4);
    EXPECT_EQ (drumFocus.delayedFocuses.load(), 1);
    EXPECT_EQ (drumFocus.lastFocusColumn1.load(), 13);
    rig.session->focusPadNow (13, 5);
    EXPECT_EQ (drumFocus.immediateFocuses.load(), 1);
    EXPECT_EQ (drumFocus.lastFocusColumn1.load(), 3);
    EXPECT_EQ (drumFocus.lastFocusRow1.load(), 5);
    rig.session->focusPadNow (2, 7);
    EXPECT_EQ (loopFocus.immediateFocuses.load(), 1);
    EXPECT_EQ (loopFocus.lastFocusColumn1.load(), 2);
}

// Without the drumming grid a drum column's focus goes nowhere.
TEST (SessionServices, FocusOutsideTheLoopColumnsWithoutDrumsGoesNowhere)
{
    ServicesRig rig (session_rig::withoutDrumming());
    rig.session->focusPad (13, 4);
    rig.session->focusPadNow (13, 4);
    EXPECT_EQ (rig.parts.focusedPads[0]->delayedFocuses.load() + rig.parts.focusedPads[0]->immediateFocuses.load(), 0);
    EXPECT_FALSE (rig.session->isPadFocused (1, 0, 0));
}

// A drum hit reaches the focused loop pad's recording only in drumming record mode 0 while it
// records, with the drumming index of the pad.
TEST (SessionServices, DrumHitsReachTheFocusedRecordingOnlyInRecordModeZero)
{
    ServicesRig rig;
    auto& focused = *rig.parts.focusedPads[0];
    rig.session->setDrummingRecordMode (0);
    rig.session->recordDrumHit (12, 3, true);
    EXPECT_EQ (focused.drumHits.load(), 0) << "not recording";
    focused.recording = true;
    rig.session->recordDrumHit (12, 3, true);
    EXPECT_EQ (focused.drumHits.load(), 1);
    EXPECT_EQ (focused.lastDrumHitIndex.load(), 23);
    EXPECT_TRUE (focused.lastDrumHitPressed.load());
    rig.session->setDrummingRecordMode (2);
    rig.session->recordDrumHit (12, 3, false);
    EXPECT_EQ (focused.drumHits.load(), 1);
}

// The playing row of a column is told only while columns are exclusive or the autopilot
// runs: the first row whose pad plays, -1 when none.
TEST (SessionServices, PlayingRowOfAColumnOnlyWhenColumnsAreExclusive)
{
    ServicesRig rig;
    rig.startPlaying ({ { 1, 6 }, { 1, 8 }, { 4, 2 } }, Pad::quantizeNone);
    struct Row
    {
        int mode;
        bool autopilot;
        int column, expected;
    };
    for (const auto& row : { Row { 1, false, 1, 6 }, Row { 1, false, 4, 2 }, Row { 1, false, 0, -1 }, Row { 1, false, -1, -1 },
                             Row { 1, false, 10, -1 }, Row { 0, false, 1, -1 }, Row { 3, false, 4, -1 }, Row { 0, true, 1, 6 },
                             Row { 2, true, 4, 2 } })
    {
        rig.session->setExclusiveMode (row.mode);
        rig.parts.autopilot->running = row.autopilot;
        EXPECT_EQ (rig.session->getPlayingRowOfColumn (row.column), row.expected)
            << "mode " << row.mode << (row.autopilot ? " with autopilot" : "") << ", column " << row.column;
    }
}

// The solo is the session processor's: set, switched to another column, switched off.
TEST (SessionServices, SoloGoesToTheProcessorAndSwitchesOff)
{
    ServicesRig rig;
    rig.session->setSoloColumn (3, true);
    EXPECT_TRUE (rig.session->isSoloColumn (3));
    EXPECT_FALSE (rig.session->isSoloColumn (2));
    rig.session->setSoloColumn (5, true);
    EXPECT_TRUE (rig.session->isSoloColumn (5));
    EXPECT_FALSE (rig.session->isSoloColumn (3));
    rig.session->setSoloColumn (5, false);
    EXPECT_FALSE (rig.session->isSoloColumn (5));
}

// The preview is immediate while the processor's clock bypass is on or the clock stands.
TEST (SessionServices, PreviewIsImmediateWhileTheClockIsBypassedOrStands)
{
    ServicesRig rig;
    EXPECT_TRUE (rig.session->isPreviewImmediate()) << "the clock stands";
    rig.startClock();
    rig.session->setPreviewImmediate (false);
    EXPECT_FLOAT_EQ (rig.processor().getParameterValueById (SessionParameters::bypassClock), 0.0f);
    EXPECT_FALSE (rig.session->isPreviewImmediate());
    rig.session->setPreviewImmediate (true);
    EXPECT_FLOAT_EQ (rig.processor().getParameterValueById (SessionParameters::bypassClock), 1.0f);
    EXPECT_TRUE (rig.session->isPreviewImmediate());
    EXPECT_TRUE (rig.session->setPreviewPlayState (false, true));
}

// In the video edition (N = 8) drum columns start at 8, while the processor's pad-state table
// keeps them from 10 on: a drum pad's play state reaches its own processor.
TEST (SessionServices, DrumPadPlayStatesOfTheVideoEditionReachTheirProcessors)
{
    ServicesRig rig (session_rig::videoEdition (true));
    constexpr int n = 8;
    auto& drumPad = rig.drum (n + 2); // drum column 1, row 2: pad column 9
    ASSERT_EQ (drumPad.getColumn(), 9);
    rig.load (drumPad, Pad::oneShotMode);
    rig.render();
    rig.session->setPadPlayState (drumPad.getColumn(), drumPad.getRow(), true, true);
    rig.settle();
    EXPECT_TRUE (drumPad.getAudioProcessor()->isPlaying());
    for (int i = 0; i < n * n; ++i)
        EXPECT_EQ (rig.drum (i).getAudioProcessor()->isPlaying(), i == n + 2) << i;
}

// Flagging the pad states changed reaches the processor: its next block asks the focused
// pad's activity afresh.
TEST (SessionServices, FlaggedPadStatesReachTheProcessor)
{
    ServicesRig rig;
    rig.parts.focusedPads[0]->active = true;
    rig.render();
    ASSERT_FALSE (rig.processor().isActive());
    rig.session->flagPadStatesChanged();
    rig.render();
    EXPECT_TRUE (rig.processor().isActive());
}

// The state display reaches every pad of every channel (a pad waiting to start follows it, a
// pad that does not play clears it); the beat controller's progress step runs on each tick.
TEST (SessionServices, StateDisplayReachesEveryPadAndTheTickReachesTheController)
{
    ServicesRig rig;
    std::vector<Pad*> waiting;
    for (int c = 0; c < 10; ++c)
    {
        waiting.push_back (&rig.loop (c, 9 - c));
        rig.load (*waiting.back(), Pad::loopMode, 10);
    }
    rig.session->setExclusiveMode (3);
    rig.startClock();
    for (auto* pad : waiting)
    {
        ServicesRig::press (*pad);
        ASSERT_TRUE (pad->isStartPending());
    }
    rig.session->setAllPadsStateDisplay (true);
    for (auto* pad : waiting)
        EXPECT_TRUE (pad->getState()) << pad->getColumn();
    rig.loop (0, 0).setStateDisplay (true, true);
    ASSERT_TRUE (rig.loop (0, 0).getState());
    rig.session->setAllPadsStateDisplay (false);
    for (auto* pad : waiting)
        EXPECT_FALSE (pad->getState()) << pad->getColumn();
    EXPECT_FALSE (rig.loop (0, 0).getState()) << "a pad that does not play";

    const int before = rig.parts.beatController->progressUpdates.load();
    rig.session->tickBeatDeviceController();
    EXPECT_EQ (rig.parts.beatController->progressUpdates.load(), before + 1);
}
// Detaching unloads the loop pads, the drum pads, or both, as asked; the pads stay.
TEST (SessionServices, DetachAllPadsUnloadsTheKindsAsked)
{
    ServicesRig rig;
    rig.load (rig.loop (2, 2));
    rig.load (rig.drum (7), Pad::oneShotMode);
    ASSERT_TRUE (rig.loop (2, 2).hasMedia());
    ASSERT_TRUE (rig.drum (7).hasMedia());
    rig.session->detachAllPads (true, false);
    EXPECT_FALSE (rig.loop (2, 2).hasMedia());
    EXPECT_TRUE (rig.drum (7).hasMedia());
    rig.session->detachAllPads (false, true);
    EXPECT_FALSE (rig.drum (7).hasMedia());
    EXPECT_EQ (&rig.loop (2, 2), rig.session->getPad (2, 2));
}

// A drum pad processor is active inside the drumming grid's active area; nothing is without
// a drumming grid.
TEST (SessionServices, DrumProcessorsAreActiveInsideTheGridArea)
{
    ServicesRig rig;
    auto* grid = rig.session->getDrummingGrid();
    grid->setActiveSize (1, 2);
    EXPECT_TRUE (rig.session->isDrumProcessorActive (*grid->getPadProcessor (1)));
    EXPECT_FALSE (rig.session->isDrumProcessorActive (*grid->getPadProcessor (2)));
    EXPECT_FALSE (rig.session->isDrumProcessorActive (*rig.loop (0, 0).getAudioProcessor()));

    ServicesRig withoutDrums (session_rig::withoutDrumming());
    EXPECT_FALSE (withoutDrums.session->isDrumProcessorActive (*withoutDrums.loop (0, 1).getAudioProcessor()));
}

// Tempo, pad moves and the sample recorder are the session processor's.
TEST (SessionServices, TempoMovesAndTheSampleRecorderReachTheProcessor)
{
    ServicesRig rig;
    rig.session->setTempo (133.0);
    rig.render();
    EXPECT_NEAR (rig.processor().getTargetTempo(), 133.0, 1.0e-9);
    EXPECT_FALSE (rig.session->pushTempoToLink()) << "no Link";

    auto* moved = rig.processor().getGroupProcessor (0)->getPad (0);
    rig.session->notifyPadMoved (0, 0, 1, 0);
    rig.render();
    EXPECT_EQ (rig.processor().getGroupProcessor (1)->getPad (0), moved);
    rig.session->notifyPadMoved (1, 0, 0, 0);
    rig.render();
    EXPECT_EQ (rig.processor().getGroupProcessor (0)->getPad (0), moved);

    auto& recorder = *rig.processor().getSampleRecorder();
    rig.session->setPadRecorderRunning (true);
    EXPECT_FALSE (recorder.isRecordingOn()) << "nothing armed";
    rig.session->startPadRecorder (*rig.loop (5, 5).getAudioProcessor(), std::make_unique<juce::MemoryOutputStream>(), 4, true,
                                   quelbrane_engine::Session::noQuantizeIndex, 0.0);
    rig.session->setPadRecorderRunning (true);
    EXPECT_TRUE (recorder.isRecordingOn());
    rig.session->stopPadRecorder();
    EXPECT_FALSE (recorder.isRecordingOn());
}

} // namespace session_services_suite
