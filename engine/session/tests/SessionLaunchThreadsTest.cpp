// The session's threads at once: a render thread running the session's blocks, a MIDI-like
// thread pressing pads through the control centre, a remote-like thread stopping columns and
// the message thread delivering the pads' deferred events and switching the state display.
// Afterwards every pad agrees with its processor and nothing waits; the render thread
// allocated nothing and took no blocking lock.

#include "engine/session/tests/SessionServicesTestSupport.h"

#include "engine/graph/processors/PadAudioProcessor.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

namespace session_launch_threads_test
{
using quelbrane_engine::Pad;
using session_services_test::ServicesRig;

constexpr int threadsColumns = 4;
constexpr int threadsRows = 4;
constexpr int threadsPresses = 1500;

TEST (SessionLaunchThreads, PressesStopsAndDisplayFromTheirThreadsLeaveEveryPadConsistent)
{
    ServicesRig rig;
    for (int c = 0; c < threadsColumns; ++c)
        for (int r = 0; r < threadsRows; ++r)
            rig.load (rig.loop (c, r), Pad::loopMode, 1);
    rig.session->setExclusiveMode (1);
    rig.startClock();
    rig.settle();

    std::atomic<bool> running { true };
    std::atomic<long> renderAllocations { 0 };
    std::atomic<int> blocks { 0 };
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();

    std::thread render ([&]
                        {
                            const quelbrane_testing::AllocationCounter allocations;
                            while (running.load())
                            {
                                rig.processor().processBlock (rig.buffer, rig.midi);
                                blocks.fetch_add (1);
                                std::this_thread::yield();
                            }
                            renderAllocations = allocations.count();
                        });

    const control::Modifiers modifiers;
    std::atomic<bool> midiDone { false };
    std::thread midi ([&]
                      {
                          std::mt19937 random (2512);
                          for (int i = 0; i < threadsPresses; ++i)
                          {
                              const int c = static_cast<int> (random() % threadsColumns);
                              const int r = static_cast<int> (random() % threadsRows);
                              const control::ControlAddress address (control::ControlFamily ((std::uint8_t) (c + Pad::firstPadFamily)),
                                                                     control::ControlInstance ((std::uint8_t) (r + 1)),
                                                                     control::ControlSubIndex (0), control::ControlNumber (Pad::playControl));
                              for (const bool down : { true, false })
                                  rig.centre->performAction (
                                      control::ControlCommand (address, control::ControlAction (control::ControlAction::SetLogic,
                                                                                                control::ControlValue::logic (down))),
                                      modifiers);
                              if (i % 16 == 0)
                                  std::this_thread::sleep_for (std::chrono::microseconds (200));
                          }
                          midiDone = true;
                      });

    std::thread remote ([&]
                        {
                            std::mt19937 random (77);
                            while (! midiDone.load())
                            {
                                rig.session->getMixerChannel (static_cast<int> (random() % threadsColumns))->stopPads();
                                std::this_thread::sleep_for (std::chrono::milliseconds (2));
                            }
                        });

    // The message thread: the relay's deliveries and the display switch, until the presses end.
    bool display = false;
    while (! midiDone.load())
    {
        rig.advanceTimers (10.0);
        display = ! display;
        rig.session->setAllPadsStateDisplay (display);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }
    midi.join();
    remote.join();

    // Past the last boundary any armed action waits for, every one has fired: the pads' own
    // grid is an eighth of a beat, a column stop waits for the session's quantise (a bar).
    const double tempo = rig.session->getBeatClock()->getTempo();
    const auto quantiseBlocks = std::ceil (rig.session->getQuantize() * 60.0 / tempo * session_services_test::servicesRate
                                           / session_services_test::servicesBlock);
    const int target = blocks.load() + static_cast<int> (quantiseBlocks) + 40;
    while (blocks.load() < target)
    {
        rig.advanceTimers (10.0);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    running = false;
    render.join();

    EXPECT_EQ (renderAllocations.load(), 0) << "the render thread allocated";
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads() - locksBefore, 0) << "the render thread waited on a lock";

    rig.settle (8);
    for (int c = 0; c < threadsColumns; ++c)
        for (int r = 0; r < threadsRows; ++r)
        {
            auto& pad = rig.loop (c, r);
            SCOPED_TRACE (testing::Message() << "pad " << c << "," << r);
            EXPECT_FALSE (pad.isActionArmed());
            EXPECT_FALSE (pad.isQuantizePending());
            EXPECT_EQ (pad.getTargetState(), -1);
            EXPECT_EQ (pad.isPlaying(), pad.getAudioProcessor()->isPlaying());
        }
    // Column-exclusive play leaves at most one playing pad per column.
    for (int c = 0; c < threadsColumns; ++c)
    {
        int playing = 0;
        for (int r = 0; r < threadsRows; ++r)
            playing += rig.loop (c, r).isPlaying() ? 1 : 0;
        EXPECT_LE (playing, 1) << "column " << c;
    }
    EXPECT_GT (blocks.load(), 40);
}
} // namespace session_launch_threads_test
