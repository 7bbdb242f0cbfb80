/*
 * Checks an autopilot that picks pads to start and stop, from the choice of a model to the
 * launches that reach a grid double. Control calls and settings act on the autopilot directly,
 * processBlock() lets the current model decide, and a timer-driven relay then carries the
 * decisions out on the grid. Most launch tests therefore go in one order: load a grid, start the
 * clock, build the autopilot, set it running, then block(), relay() and takeLaunches().
 * takeLaunches() also empties the double's record, so a bare call to it discards what earlier
 * steps caused before the part under test.
 */
#include "engine/graph/clocks/BeatClock.h"
#include "engine/session/Autopilot.h"
#include "engine/session/AutopilotModelLine.h"
#include "engine/session/AutopilotModelRandom.h"
#include "engine/session/tests/AutopilotTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

namespace
{
using autopilot_test::AutopilotSettingsProvider;
using autopilot_test::GridDouble;
using autopilot_test::Launch;
using quelbrane_engine::Autopilot;
using quelbrane_engine::AutopilotModelLine;
using quelbrane_engine::AutopilotModelLineBounce;
using quelbrane_engine::AutopilotModelRandom;
namespace autopilotKeys = quelbrane_engine::engine_settings;

/** An autopilot over a grid double, the engine's beat clock at 120 bpm and the three
    settings; blocks run as the session runs them (block lock held, rendering thread
    marked), the relay on the manual timers. */
class AutopilotFixture : public ::testing::Test
{
protected:
    // At 44100 Hz and 120 bpm a beat lasts 22050 samples, so a 512-sample block moves the clock by
    // about 0.023 beats. Tests that run only a few blocks stay far inside even the shortest
    // advance of 4 beats.
    AutopilotFixture()
    {
        settingsManager.addProvider (provider);
        clock.prepare (44100.0);
        clock.setTempo (120.0, false);
    }

    ~AutopilotFixture() override
    {
        // Members are destroyed only after this body has run, so without the explicit reset the
        // autopilot would still exist while its settings provider is being removed.
        autopilot.reset();
        settingsManager.removeProvider (provider);
    }

    // The order of the addModel() calls fixes the indices that the pattern setting and
    // selectModelAt() use: 0 is Lines, 1 is Bounce Lines, 2 is Random. Calling this again replaces
    // the autopilot, while the grid, the clock and the settings values carry over.
    void makeAutopilot (int gridSize = 10)
    {
        autopilot = std::make_unique<Autopilot> (clock, &settingsManager, gridSize);
        autopilot->setGrid (&grid);
        autopilot->addModel (std::make_unique<AutopilotModelLine> (grid, 11));
        autopilot->addModel (std::make_unique<AutopilotModelLineBounce> (grid, 12));
        autopilot->addModel (std::make_unique<AutopilotModelRandom> (grid, 13));
    }

    // The clock moves before the autopilot sees the block. The sample count changes only that
    // step; the buffer handed over keeps its 512 samples.
    void block (int samples = 512)
    {
        clock.advance (samples);
        grid.inBlock ([&] {
            const core::ScopedRealtimeThread audioThread;
            autopilot->processBlock (buffer, midi);
        });
    }

    // One interval on the manual timers is one relay pass. Time moves only through this call, so
    // between passes a test can inspect what is decided but not yet carried out.
    void relay() { timers.advance (Autopilot::relayIntervalMs); }

    void setSetting (int key, int value) { settingsManager.setValue (key, settings::PropertyValue (value)); }

    // Declared before the autopilot, and so destroyed after it: the time source and its scope must
    // cover the whole life of whatever runs timers on them.
    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };
    AutopilotSettingsProvider provider;
    settings::SettingsManager settingsManager;
    quelbrane_engine::BeatClock clock;
    GridDouble grid;
    std::unique_ptr<Autopilot> autopilot;
    juce::AudioBuffer<float> buffer { 2, 512 };
    juce::MidiBuffer midi;
};

// Keeps the launches in the order in which the grid received them.
std::vector<Launch> autopilotLaunchesOfKind (const std::vector<Launch>& launches, bool play)
{
    std::vector<Launch> chosen;
    for (const auto& launch : launches)
        if (launch.play == play)
            chosen.push_back (launch);
    return chosen;
}
} // namespace

TEST_F (AutopilotFixture, AddModelKeepsRegistrationOrderAndReplacesByName)
{
    makeAutopilot();
    EXPECT_EQ (autopilot->getModelNames(), (juce::StringArray { "Lines", "Bounce Lines", "Random" }));
    EXPECT_EQ (autopilot->getCurrentModelName(), "Lines") << "the first registered model is current";

    auto replacement = std::make_unique<AutopilotModelRandom> (grid, 99);
    // The raw pointer is taken before the move hands ownership to the autopilot. It later shows
    // that the name Random leads to the new object, since the list of names looks the same either
    // way.
    auto* replacing = replacement.get();
    autopilot->addModel (std::move (replacement));
    EXPECT_EQ (autopilot->getModelNames(), (juce::StringArray { "Lines", "Bounce Lines", "Random" }));
    EXPECT_EQ (autopilot->getModel ("Random"), replacing);
}

TEST_F (AutopilotFixture, SelectionsOutsideTheListAndUnknownNamesAreIgnored)
{
    grid.setLoadedGrid (4, 4);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    // With three models the valid indices are 0 to 2, so these lie just below the list, just past
    // it and far past it.
    for (const int index : { -1, 3, 100 })
        autopilot->selectModelAt (index);
    autopilot->selectModel ("Spiral");
    autopilot->selectModel ("lines");
    block();
    EXPECT_EQ (autopilot->getCurrentModelName(), "Lines");
    EXPECT_TRUE (autopilot->isRunning());
}

TEST_F (AutopilotFixture, ASwitchWhileRunningHappensInTheNextBlockAndWhileStoppedAtTheNextStart)
{
    grid.setLoadedGrid (4, 4);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    block();
    autopilot->selectModel ("Random");
    EXPECT_EQ (autopilot->getCurrentModelName(), "Lines") << "not before the block";
    block();
    EXPECT_EQ (autopilot->getCurrentModelName(), "Random");
    EXPECT_FALSE (autopilot->getModel ("Random")->isIdle()) << "started by the switch";

    autopilot->setRunning (false);
    // The setting moves the selected index at once even while stopped, but the model itself stays
    // idle until the next start.
    setSetting (autopilotKeys::autopilotPattern, 1);
    EXPECT_EQ (autopilot->getSelectedModelIndex(), 1);
    EXPECT_TRUE (autopilot->getModel ("Bounce Lines")->isIdle()) << "nothing starts while stopped";
    autopilot->setRunning (true);
    block();
    EXPECT_EQ (autopilot->getCurrentModelName(), "Bounce Lines");
    EXPECT_FALSE (autopilot->getModel ("Bounce Lines")->isIdle());
}

TEST_F (AutopilotFixture, ThePatternSettingPicksTheModelOfEachIndex)
{
    grid.setLoadedGrid (4, 4);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    // Row order matters: index 7 names no model, and the name expected for it is the one that the
    // row before made current.
    const std::vector<std::pair<int, juce::String>> table { { 2, "Random" }, { 1, "Bounce Lines" }, { 7, "Bounce Lines" }, { 0, "Lines" } };
    for (const auto& [index, name] : table)
    {
        setSetting (autopilotKeys::autopilotPattern, index);
        block();
        EXPECT_EQ (autopilot->getCurrentModelName(), name) << "index " << index;
    }
}

TEST_F (AutopilotFixture, AdvanceAndPlayingPadSettingsMapThroughTheirTables)
{
    makeAutopilot();
    // Indices 0 to 5 give 4 beats doubled once per step, so index 3 gives 4 * 2 * 2 * 2 = 32.
    // Indices outside that range, here -1 and 6, give 8 beats, the same as index 1.
    const std::vector<std::pair<int, double>> advance { { -1, 8.0 }, { 0, 4.0 }, { 1, 8.0 }, { 2, 16.0 }, { 3, 32.0 },
                                                        { 4, 64.0 }, { 5, 128.0 }, { 6, 8.0 } };
    for (const auto& [index, beats] : advance)
    {
        setSetting (autopilotKeys::autopilotAdvanceSpeed, index);
        EXPECT_DOUBLE_EQ (autopilot->getAdvanceBeats(), beats) << "index " << index;
    }
    EXPECT_EQ (autopilot->getAdvanceChoices(), (juce::Array<int> { 4, 8, 16, 32, 64, 128 }));

    struct PadsCase
    {
        int gridSize, setting, pads;
    };
    // The pad count is the setting plus one, held between 1 and the grid size. With size 10,
    // setting 12 gives 13 and is cut to 10, and -3 gives -2 and is raised to 1; with size 8,
    // setting 9 gives 10 and is cut to 8.
    for (const auto& row : { PadsCase { 10, 0, 1 }, PadsCase { 10, 9, 10 }, PadsCase { 10, 12, 10 }, PadsCase { 10, -3, 1 },
                             PadsCase { 8, 9, 8 }, PadsCase { 8, 4, 5 } })
    {
        makeAutopilot (row.gridSize);
        setSetting (autopilotKeys::autopilotMaxPlayingPads, row.setting);
        EXPECT_EQ (autopilot->getMaxPlayingPads(), row.pads) << "N " << row.gridSize << ", setting " << row.setting;
    }
}

TEST_F (AutopilotFixture, SettingsChangedWhileRunningReachTheRunningModel)
{
    grid.setLoadedGrid (4, 4);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    setSetting (autopilotKeys::autopilotAdvanceSpeed, 3);
    setSetting (autopilotKeys::autopilotMaxPlayingPads, 2);
    // No block or relay runs between the settings and these checks, so the values must reach the
    // model within the setting change itself. Setting 3 means 32 beats and setting 2 means three
    // pads.
    auto* lines = autopilot->getModel ("Lines");
    EXPECT_DOUBLE_EQ (lines->getAdvanceBeats(), 32.0);
    EXPECT_EQ (lines->getMaxPlayingPads(), 3);
}

TEST_F (AutopilotFixture, RunningIsImmediateAndRestartReReadsTheGrid)
{
    grid.setLoadedGrid (2, 2);
    clock.start (0.0);
    makeAutopilot();
    EXPECT_FALSE (autopilot->isRunning());
    autopilot->setRunning (true);
    EXPECT_TRUE (autopilot->isRunning());
    // The model knows the grid's size before any block has run, so the size is read during the
    // start.
    EXPECT_EQ (autopilot->getModel ("Lines")->getColumns(), 2);

    grid.setLoadedGrid (5, 3);
    autopilot->restart();
    EXPECT_TRUE (autopilot->isRunning());
    EXPECT_EQ (autopilot->getModel ("Lines")->getColumns(), 5);
    EXPECT_EQ (autopilot->getModel ("Lines")->getRows(), 3);

    autopilot->setRunning (false);
    EXPECT_FALSE (autopilot->isRunning());
    grid.setLoadedGrid (6, 6);
    autopilot->restart();
    EXPECT_FALSE (autopilot->isRunning()) << "a stopped autopilot stays stopped";
    // The model still reports the 5 columns of its last run although the grid now has 6: a restart
    // while stopped does not read the grid.
    EXPECT_EQ (autopilot->getModel ("Lines")->getColumns(), 5);
}

TEST_F (AutopilotFixture, AStopFromAnotherThreadDuringARestartIsNotUndone)
{
    grid.setLoadedGrid (4, 4);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    block();
    // A control thread's stop lands while the restart waits for the block lock.
    bool stoppedBetween = false;
    grid.onBlockLockRequest = [&] {
        // Only the first lock request triggers the stop. The flag is set before setRunning (false)
        // is called, so a lock request made from within that stop returns here instead of stopping
        // again.
        if (std::exchange (stoppedBetween, true))
            return;
        autopilot->setRunning (false);
    };
    autopilot->restart();
    // The hook refers to a local variable of this test, while the grid lives on into the fixture's
    // teardown, so it must be cleared before the test ends.
    grid.onBlockLockRequest = nullptr;
    // Shows that the restart did ask for the block lock; otherwise the stop would never have
    // landed in the middle and the next check would prove nothing.
    ASSERT_TRUE (stoppedBetween);
    EXPECT_FALSE (autopilot->isRunning());
}

TEST_F (AutopilotFixture, StoppingWithAnotherModelSelectedStopsOnlyTheModelThatRan)
{
    grid.setLoadedGrid (4, 4);
    grid.cell (0, 0).playMode = 1;
    clock.start (0.0);
    makeAutopilot();
    setSetting (autopilotKeys::autopilotPattern, 2);
    autopilot->setRunning (true);
    block();
    setSetting (autopilotKeys::autopilotPattern, 0);
    block();
    ASSERT_EQ (autopilot->getCurrentModelName(), "Lines");
    // Random ran first, and the switch to Lines made it the old model with a stop of its own to
    // carry out. This pass uses that up, so a request found on Random later could come only from
    // the final stop.
    relay();
    grid.takeLaunches();

    setSetting (autopilotKeys::autopilotPattern, 2); // selected, not yet switched to
    autopilot->setRunning (false);
    auto* random = autopilot->getModel ("Random");
    EXPECT_FALSE (random->takeStopNonLoopRequest()) << "Random did not run: nothing of it stops";
    EXPECT_TRUE (autopilot->getModel ("Lines")->takeStopNonLoopRequest());
}

TEST_F (AutopilotFixture, AnInvalidSelectedIndexOrNoGridLeavesItStopped)
{
    grid.setLoadedGrid (4, 4);
    makeAutopilot();
    setSetting (autopilotKeys::autopilotPattern, 5);
    autopilot->setRunning (true);
    EXPECT_FALSE (autopilot->isRunning());

    // The selection is valid again, so only the missing grid can refuse the second start.
    setSetting (autopilotKeys::autopilotPattern, 0);
    autopilot->detachGrid();
    autopilot->setRunning (true);
    EXPECT_FALSE (autopilot->isRunning());
}

//==============================================================================
TEST_F (AutopilotFixture, AutopilotRelayStopsTheWholeGridBeforeTheFirstLaunches)
{
    grid.setLoadedGrid (4, 4);
    // The double has 10 by 10 pads and one is now absent, which leaves 99 to stop. The stop covers
    // every present pad, not just the loaded 4 by 4 area; the two starts come after it, in row 0.
    grid.cell (9, 9).present = false;
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    block();
    relay();
    const auto launches = grid.takeLaunches();
    ASSERT_EQ (launches.size(), static_cast<std::size_t> (99 + 2));
    for (std::size_t i = 0; i < 99; ++i)
    {
        EXPECT_FALSE (launches[i].play);
        EXPECT_EQ (launches[i].quantizeIndex, 6);
    }
    for (std::size_t i = 99; i < launches.size(); ++i)
    {
        EXPECT_TRUE (launches[i].play);
        EXPECT_EQ (launches[i].row, 0);
        EXPECT_EQ (launches[i].quantizeIndex, 6);
    }
    relay();
    EXPECT_TRUE (grid.takeLaunches().empty()) << "each request is carried out once";
}

TEST_F (AutopilotFixture, AutopilotRelayStopsNonLoopPadsAtFourAndDropsTheEventsOfTheStoppedRun)
{
    grid.setLoadedGrid (3, 2);
    grid.cell (1, 0).playMode = 1;
    grid.cell (2, 1).playMode = 2;
    grid.cell (5, 5).playMode = 1; // outside the loaded grid
    clock.start (0.0);
    makeAutopilot();
    // The autopilot reports stopped both before and after the relay pass below, yet every launch
    // of that pass must count as quantised.
    grid.quantisingProbe = [this] { return autopilot->isRunning(); };
    autopilot->setRunning (true);
    block();
    autopilot->setRunning (false);
    EXPECT_FALSE (autopilot->isRunning()) << "at once";
    relay();
    EXPECT_FALSE (autopilot->isRunning());
    const auto launches = grid.takeLaunches();
    EXPECT_EQ (grid.quantisedLaunches, static_cast<int> (launches.size())) << "the stops are quantised as at the moment of the stop";
    // Two stops for the non-loop pads inside the loaded 3 by 2 area, then one for each of the 100
    // pads. Pad (5, 5) lies outside that area, so it gets no stop of the first kind and appears
    // only among the 100.
    ASSERT_EQ (launches.size(), static_cast<std::size_t> (2 + 100));
    EXPECT_EQ (std::vector<Launch> (launches.begin(), launches.begin() + 2), (std::vector<Launch> { { 1, 0, false, 4 }, { 2, 1, false, 4 } }));
    for (std::size_t i = 2; i < launches.size(); ++i)
    {
        EXPECT_FALSE (launches[i].play) << "the run's starts were dropped";
        EXPECT_EQ (launches[i].quantizeIndex, 6) << "the start's stop of the whole grid still comes";
    }
}

TEST_F (AutopilotFixture, AutopilotRelaySwitchCarriesOutTheOldModelsStopBeforeTheNewOnesLaunches)
{
    grid.setLoadedGrid (3, 3);
    grid.cell (0, 0).playMode = 1;
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    block();
    // Carries out the first start's stop of the whole grid and clears the record, so the first
    // launch seen after the switch belongs to the switch.
    relay();
    grid.takeLaunches();

    autopilot->selectModel ("Random");
    block();
    relay();
    const auto launches = grid.takeLaunches();
    ASSERT_FALSE (launches.empty());
    EXPECT_EQ (launches.front(), (Launch { 0, 0, false, 4 })) << "the old model's non-LOOP stop first";
    const auto starts = autopilotLaunchesOfKind (launches, true);
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (starts[0].quantizeIndex, 4) << "Random's start";
}

TEST_F (AutopilotFixture, AutopilotRelayHoldsTheLaunchesOfPadsStillLoadingUntilTheirMediaArrives)
{
    // As after a pack load: the run's first line is handed over while every pad still loads.
    const auto setLoading = [this] (bool on) {
        for (int c = 0; c < 3; ++c)
            for (int r = 0; r < 2; ++r)
                grid.cell (c, r).loading = on;
    };
    grid.setLoadedGrid (3, 2);
    setLoading (true);
    clock.start (0.0);
    makeAutopilot();
    autopilot->setRunning (true);
    block();
    relay();
    // The stops of the whole grid still go out in this pass, so only the starts are checked. By
    // the next pass those stops are done, and the record must be empty altogether.
    EXPECT_TRUE (autopilotLaunchesOfKind (grid.takeLaunches(), true).empty()) << "no start reaches a loading pad";
    block();
    relay();
    EXPECT_TRUE (grid.takeLaunches().empty()) << "held while the media loads";

    setLoading (false);
    // No block runs between the end of loading and this pass, so the two starts it yields must be
    // the ones held since the first block.
    relay();
    const auto starts = grid.takeLaunches();
    ASSERT_EQ (starts.size(), 2u);
    for (const auto& start : starts)
    {
        EXPECT_TRUE (start.play);
        EXPECT_EQ (start.row, 0);
        EXPECT_EQ (start.quantizeIndex, 6);
    }
    relay();
    EXPECT_TRUE (grid.takeLaunches().empty()) << "each held launch is carried out once";

    // What a stopped run left held is dropped with the rest of its events.
    autopilot->setRunning (false);
    relay();
    grid.takeLaunches();
    // The new run's starts are held again because the pads are loading. After the stop, loading
    // ends before the last pass, so a start that had wrongly stayed held would be released there
    // and seen.
    setLoading (true);
    autopilot->setRunning (true);
    block();
    relay();
    grid.takeLaunches();
    autopilot->setRunning (false);
    relay();
    grid.takeLaunches();
    setLoading (false);
    relay();
    EXPECT_TRUE (autopilotLaunchesOfKind (grid.takeLaunches(), true).empty()) << "nothing of the stopped run starts";
}

TEST_F (AutopilotFixture, AutopilotAudioThreadBlocksNeitherAllocateNorWait)
{
    grid.setLoadedGrid (10, 10);
    clock.start (0.0);
    makeAutopilot();
    setSetting (autopilotKeys::autopilotAdvanceSpeed, 0);
    autopilot->setRunning (true);
    // The count is compared with this starting value, not with zero, so locks counted earlier do
    // not affect the result.
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    // Each model is selected twice. A round of 200 blocks is 102400 samples, about 4.6 beats,
    // which is longer than the 4-beat advance set above, so the measured blocks include advances
    // as well as model switches.
    for (int round = 0; round < 6; ++round)
    {
        autopilot->selectModelAt (round % 3);
        for (int i = 0; i < 200; ++i)
        {
            clock.advance (512);
            grid.inBlock ([&] {
                const core::ScopedRealtimeThread audioThread;
                // Counts around processBlock() alone: the clock step and the relay pass lie
                // outside the counter's scope, so what they allocate is not charged to the audio
                // thread.
                const quelbrane_testing::AllocationCounter counter;
                autopilot->processBlock (buffer, midi);
                allocations += counter.count();
            });
            if (i % 4 == 0)
                relay();
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    // Guards against an empty success: blocks that decided nothing would also allocate nothing and
    // take no locks.
    EXPECT_FALSE (autopilotLaunchesOfKind (grid.takeLaunches(), true).empty()) << "the blocks did decide";
}
