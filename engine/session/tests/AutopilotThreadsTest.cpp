#include "engine/graph/clocks/BeatClock.h"
#include "engine/session/Autopilot.h"
#include "engine/session/AutopilotModelLine.h"
#include "engine/session/AutopilotModelRandom.h"
#include "engine/session/tests/AutopilotTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/TimerSource.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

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
