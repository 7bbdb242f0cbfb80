#include "engine/graph/clocks/BeatClock.h"
#include "engine/session/Autopilot.h"
#include "engine/session/AutopilotModelLine.h"
#include "engine/session/AutopilotModelRandom.h"
#include "engine/session/tests/AutopilotTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

// A render thread stepping the models at many times real time, control threads starting,
// stopping and switching, and the message thread relaying: model state changes only under
// the block lock, each queue has one owner at a time (the thread sanitizer watches), the
// render thread neither allocates nor waits on a checked lock, and the running flag ends as
// the last call said.
TEST (AutopilotThreads, ControlThreadsStartStopAndSwitchWhileBlocksStepAndTheRelayDelivers)
{
    core::ManualTimerSource timers;
    const core::ScopedTimerSource timerScope { timers };
    autopilot_test::GridDouble grid;
    grid.setLoadedGrid (10, 10);
    quelbrane_engine::BeatClock clock;
    clock.prepare (44100.0);
    clock.setTempo (120.0, false);
    clock.start (0.0);

    quelbrane_engine::Autopilot autopilot (clock, nullptr, 10);
    autopilot.setGrid (&grid);
    autopilot.addModel (std::make_unique<quelbrane_engine::AutopilotModelLine> (grid, 21));
    autopilot.addModel (std::make_unique<quelbrane_engine::AutopilotModelLineBounce> (grid, 22));
    autopilot.addModel (std::make_unique<quelbrane_engine::AutopilotModelRandom> (grid, 23));

    std::atomic<bool> rendering { true };
    std::atomic<long> renderAllocations { 0 };
    std::atomic<long> blocks { 0 };
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    std::thread renderThread ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (rendering.load())
        {
            // 64 samples of clock per block with a 4096-sample jump now and then: the
            // positions race ahead of real time.
            const int samples = blocks.load() % 16 == 0 ? 4096 : 64;
            grid.inBlock ([&] {
                const core::ScopedRealtimeThread audioThread;
                const quelbrane_testing::AllocationCounter counter;
                clock.advance (samples);
                autopilot.processBlock (buffer, midi);
                renderAllocations += counter.count();
            });
            blocks.fetch_add (1);
        }
    });

    std::vector<std::thread> controls;
    for (int t = 0; t < 3; ++t)
        controls.emplace_back ([&autopilot, t] {
            juce::Random random (100 + t);
            for (int i = 0; i < 2000; ++i)
            {
                if (random.nextInt (4) == 0)
                    autopilot.selectModelAt (random.nextInt (3));
                else
                    autopilot.setRunning (random.nextBool());
            }
        });

    std::atomic<int> finished { 0 };
    std::thread joiner ([&] {
        for (auto& control : controls)
            control.join();
        finished = 1;
    });
    while (finished.load() == 0)
    {
        timers.advance (quelbrane_engine::Autopilot::relayIntervalMs);
        std::this_thread::yield();
    }
    joiner.join();

    autopilot.setRunning (false);
    EXPECT_FALSE (autopilot.isRunning());
    autopilot.selectModelAt (0);
    autopilot.setRunning (true);
    EXPECT_TRUE (autopilot.isRunning());
    const long target = blocks.load() + 64;
    while (blocks.load() < target)
        std::this_thread::yield();
    rendering = false;
    renderThread.join();
    timers.advance (quelbrane_engine::Autopilot::relayIntervalMs);

    EXPECT_TRUE (autopilot.isRunning());
    EXPECT_EQ (renderAllocations.load(), 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_FALSE (grid.takeLaunches().empty());
}

namespace
{
/** Starts no pad of its own choosing: each step writes one event tagged with the number of
    the run it belongs to (quantise index 100 + run), and each stop notes the relay round it
    landed in. */
class AutopilotTaggedModel final : public quelbrane_engine::AutopilotModel
{
public:
    static constexpr int maxRuns = 1 << 15;
    static constexpr int firstTag = 100;

    AutopilotTaggedModel (juce::String modelName, autopilot_test::GridDouble& grid, std::atomic<int>& runCounter,
                          std::array<std::atomic<long>, maxRuns>& stopRounds, const std::atomic<long>& relayRound)
        : AutopilotModel (std::move (modelName), grid), runs (runCounter), stops (stopRounds), round (relayRound)
    {
    }

    void reset() override { run = runs.fetch_add (1) % maxRuns; }
    void stopped() override { stops[static_cast<std::size_t> (run)].store (round.load()); }
    void step (double) override { pushEvent (0, 0, true, firstTag + run); }

private:
    int run = 0;
    std::atomic<int>& runs;
    std::array<std::atomic<long>, maxRuns>& stops;
    const std::atomic<long>& round;
};
} // namespace

// Control threads stop, start and switch between two tagged models while blocks step them
// and the relay delivers: an event of a run is never delivered in a relay round after the
// one its stop landed in (that round's drop, or the next one's, removes it).
TEST (AutopilotThreads, NothingOfAStoppedRunIsDeliveredAfterItsDrop)
{
    core::ManualTimerSource timers;
    const core::ScopedTimerSource timerScope { timers };
    autopilot_test::GridDouble grid;
    grid.setLoadedGrid (4, 4);
    quelbrane_engine::BeatClock clock;
    clock.prepare (44100.0);
    clock.setTempo (120.0, false);
    clock.start (0.0);

    std::atomic<int> runCounter { 0 };
    std::atomic<long> relayRound { 0 };
    auto stopRounds = std::make_unique<std::array<std::atomic<long>, AutopilotTaggedModel::maxRuns>>();
    for (auto& stopRound : *stopRounds)
        stopRound.store (std::numeric_limits<long>::max());

    quelbrane_engine::Autopilot autopilot (clock, nullptr, 10);
    autopilot.setGrid (&grid);
    for (const auto* name : { "Tagged A", "Tagged B" })
        autopilot.addModel (std::make_unique<AutopilotTaggedModel> (name, grid, runCounter, *stopRounds, relayRound));

    // The relay's launches in order, each with the round it was made in (relay thread only).
    std::vector<long> launchRounds;
    grid.quantisingProbe = [&] {
        launchRounds.push_back (relayRound.load());
        return false;
    };

    std::atomic<bool> rendering { true };
    std::thread renderThread ([&] {
        juce::AudioBuffer<float> buffer (2, 64);
        juce::MidiBuffer midi;
        while (rendering.load())
            grid.inBlock ([&] {
                clock.advance (64);
                autopilot.processBlock (buffer, midi);
            });
    });

    std::vector<std::thread> controls;
    for (int t = 0; t < 2; ++t)
        controls.emplace_back ([&autopilot, t] {
            juce::Random random (300 + t);
            for (int i = 0; i < 3000; ++i)
            {
                if (random.nextInt (4) == 0)
                    autopilot.selectModelAt (random.nextInt (2));
                else
                    autopilot.setRunning (random.nextBool());
            }
        });

    std::atomic<int> finished { 0 };
    std::thread joiner ([&] {
        for (auto& control : controls)
            control.join();
        finished = 1;
    });
    while (finished.load() == 0)
    {
        relayRound.fetch_add (1);
        timers.advance (quelbrane_engine::Autopilot::relayIntervalMs);
        std::this_thread::yield();
    }
    joiner.join();
    // On two busy cores the controls may finish before any run reached the relay: one
    // last run, left running, is relayed until one of its events launches (bounded), so
    // the check below that runs do reach the relay does not depend on how the threads
    // were scheduled.
    std::vector<autopilot_test::Launch> launches;
    const auto isTagged = [] (const auto& launch) { return launch.quantizeIndex >= AutopilotTaggedModel::firstTag; };
    autopilot.setRunning (true);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while (std::none_of (launches.begin(), launches.end(), isTagged) && std::chrono::steady_clock::now() < giveUp)
    {
        relayRound.fetch_add (1);
        timers.advance (quelbrane_engine::Autopilot::relayIntervalMs);
        for (auto& launch : grid.takeLaunches())
            launches.push_back (launch);
        std::this_thread::yield();
    }
    rendering = false;
    renderThread.join();
    relayRound.fetch_add (1);
    timers.advance (quelbrane_engine::Autopilot::relayIntervalMs);

    for (auto& launch : grid.takeLaunches())
        launches.push_back (launch);
    ASSERT_EQ (launches.size(), launchRounds.size());
    long tagged = 0;
    for (std::size_t i = 0; i < launches.size(); ++i)
    {
        const int run = launches[i].quantizeIndex - AutopilotTaggedModel::firstTag;
        if (run < 0)
            continue; // a stop of the grid or of non-LOOP pads
        ++tagged;
        const long stopRound = (*stopRounds)[static_cast<std::size_t> (run)].load();
        EXPECT_LE (launchRounds[i], stopRound) << "run " << run << " delivered after its drop";
    }
    EXPECT_GT (tagged, 0) << "the runs' events reached the relay";
    EXPECT_GT (runCounter.load(), 10);
}
