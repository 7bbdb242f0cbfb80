#include "engine/graph/processors/tests/PadTestMedia.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <random>
#include <thread>
#include <utility>

namespace pad_thread_test
{
using quelbrane_engine::PadAudioProcessor;
using pad_test::PadRig;
using State = PadAudioProcessor::PlayState;

constexpr double threadRate = 44100.0;
constexpr int threadBlock = 256;

/** Hears notifications and remembers whether any came on a thread that was not rendering. */
struct AudioThreadProbe : public pad_test::PadListenerProbe
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        if (! core::isRealtimeThread())
            heardOffAudioThread = true;
        pad_test::PadListenerProbe::audioProcessorParameterChanged (p, index, value);
    }
    std::atomic<bool> heardOffAudioThread { false };
};

/** Holds the thread that installs a media inside its install (it tells the pad's listeners
    that the pad stopped while it holds the install lock) until the test lets it go on. */
struct InstallHolder : public pad_test::PadListenerProbe
{
    void audioProcessorParameterChanged (juce::AudioProcessor* p, int index, float value) override
    {
        pad_test::PadListenerProbe::audioProcessorParameterChanged (p, index, value);
        if (index != PadProcessorIndices::playbackState || core::isRealtimeThread() || std::exchange (held, true))
            return;
        inside.signal();
        goOn.wait (10000);
    }
    bool held = false;
    juce::WaitableEvent inside, goOn;
};

// The session's block starts and stops pads outside their own blocks. While another thread
// installs a media (and deletes the one it replaces), the start or stop waits for the pad's
// next block instead of using the media that is going.
TEST (PadAudioProcessorThreads, AStartOrStopDuringAnInstallWaitsForThePadsNextBlock)
{
    for (const bool starting : { true, false })
    {
        SCOPED_TRACE (starting ? "start" : "stop");
        PadRig rig (threadRate, threadBlock);
        rig.loadLevel (threadRate * 10);
        rig.render();
        if (! starting)
        {
            rig.pad.start (false);
            rig.renderBlocks (2);
            ASSERT_EQ (rig.pad.getPlayState(), State::playing);
        }
        InstallHolder holder;
        rig.pad.addPadListener (&holder);
        std::thread installer ([&rig] { rig.loadLevel (threadRate * 10, 0.25f); });
        ASSERT_TRUE (holder.inside.wait (10000));

        rig.session.renderBlock (threadBlock, [&rig, starting] {
            if (starting)
                rig.pad.start (true);
            else
                rig.pad.stop (true);
        });
        EXPECT_EQ (rig.pad.getPlayState(), State::stopped) << "the install owns the play state until it ends";

        holder.goOn.signal();
        installer.join();
        rig.pad.removePadListener (&holder);
        rig.renderBlocks (2);
        EXPECT_EQ (rig.pad.getPlayState(), starting ? State::playing : State::stopped) << "the command ran in the pad's next block";
    }
}

// Commands from other threads wait in one slot: the last one before a block wins.
TEST (PadAudioProcessorThreads, TheLastCommandBeforeABlockWins)
{
    struct SlotRow
    {
        const char* commands;
        int state;
    };
    for (const auto& row : { SlotRow { "+-", State::stopped }, SlotRow { "-+", State::playing }, SlotRow { "+-+", State::playing },
                             SlotRow { "++-", State::stopped } })
    {
        SCOPED_TRACE (row.commands);
        PadRig rig (threadRate, threadBlock);
        rig.loadLevel (441000);
        rig.render();
        for (const char* c = row.commands; *c != 0; ++c)
        {
            if (*c == '+')
                rig.pad.start (false);
            else
                rig.pad.stop (true);
            EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
        }
        rig.renderBlocks (2);
        EXPECT_EQ (rig.pad.getPlayState(), row.state);
    }
}

// A MIDI-like thread and the message thread start, stop, restart, seek and launch the pad
// while another thread renders it: every play-state change (and so every notification)
// happens on the rendering thread, inside a block.
TEST (PadAudioProcessorThreads, ControlThreadsReachThePadOnlyThroughItsRequests)
{
    graph_test::FakeGraphSession session;
    session.clock.prepare (threadRate);
    session.clock.start (-1.0);
    PadAudioProcessor pad ("pad", false, session);
    pad.prepareToPlay (threadRate, threadBlock);
    pad.setMedia (pad_test::makePadLevelMedia (441000, threadRate), false, 120.0, 4);
    pad_test::PadLaunchDouble launcher (pad);
    pad.createQuantizedAction (launcher);
    AudioThreadProbe probe;
    pad.addPadListener (&probe);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, threadBlock);
        juce::MidiBuffer midi;
        while (! done.load())
            if (session.renderBlock (threadBlock, [&] { pad.processBlock (buffer, midi); }))
                ++blocks;
    });
    auto control = [&pad] (unsigned seed, int count) {
        std::mt19937 random (seed);
        for (int i = 0; i < count; ++i)
        {
            switch (random() % 7)
            {
                case 0: pad.start (random() % 2 == 0); break;
                case 1: pad.stop (random() % 2 == 0); break;
                case 2: pad.requestRestart(); break;
                case 3: pad.cancelStop(); break;
                case 4: pad.seek ((random() % 100) / 100.0); break;
                case 5: pad.scheduleQuantizedStart (static_cast<int> (random() % 12), 0.0); break;
                default: pad.cancelQuantizedAction(); break;
            }
            std::this_thread::sleep_for (std::chrono::microseconds (random() % 300));
        }
    };
    std::thread midiThread (control, 7u, 3000);
    control (11u, 3000);
    midiThread.join();
    while (blocks.load() < 200)
        std::this_thread::yield();
    done = true;
    audio.join();
    pad.removePadListener (&probe);

    EXPECT_GT (probe.playbackStates.load(), 10);
    EXPECT_FALSE (probe.heardOffAudioThread.load());
    pad.releaseResources();
}

// Nothing on the render path allocates or waits for a lock: starts and stops, quantised
// fires, range changes, chain swaps and take installs through installPreparedMedia.
TEST (PadAudioProcessorThreads, RenderingNeitherAllocatesNorBlocks)
{
    for (const bool timeStretch : { false, true })
    {
        SCOPED_TRACE (timeStretch);
        PadRig rig (threadRate, threadBlock, timeStretch);
        rig.session.clock.start (-1.0);
        rig.pad.setMedia (pad_test::makePadLevelMedia (441000, threadRate), timeStretch, 120.0, 8);
        pad_test::PadLaunchDouble launcher (rig.pad);
        rig.pad.createQuantizedAction (launcher);
        pad_test::PadListenerProbe probe;
        rig.pad.addPadListener (&probe);
        auto takeA = pad_test::makePadLevelMedia (88200, threadRate, 0.25f);
        auto takeB = pad_test::makePadLevelMedia (88200, threadRate, 0.75f);
        for (auto* take : { takeA.get(), takeB.get() })
            take->prepareToPlay (threadBlock, threadRate);
        rig.renderBlocks (4);

        long allocations = 0;
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        auto countedBlocks = [&] (int count, const std::function<void (int)>& inBlock) {
            // The rig's record of the output grows outside the count.
            for (auto& channel : rig.played)
                channel.reserve (channel.size() + static_cast<std::size_t> (count * threadBlock));
            const quelbrane_testing::AllocationCounter counter;
            for (int b = 0; b < count; ++b)
                rig.renderWith ([&] { inBlock (b); });
            allocations += counter.count();
        };

        // Starts, stops, restarts, range and envelope changes, seeks, quantised launches.
        countedBlocks (400, [&] (int b) {
            if (b % 40 == 0)
                rig.pad.start (b % 80 == 0);
            if (b % 40 == 20)
                rig.pad.stop (true);
            if (b % 50 == 10)
                rig.pad.requestRestart();
            if (b % 30 == 5)
                rig.pad.setParameterValue (PadAudioProcessor::startOffsetParameter, (b % 90) / 100.0f, false);
            if (b % 70 == 3)
                rig.pad.setParameterValue (PadAudioProcessor::attackParameter, 1.5f, false);
            if (b % 25 == 7)
                rig.pad.seek (0.3);
            if (b % 60 == 30)
                rig.pad.scheduleQuantizedStart (b % 11, 0.0);
        });
        // A chain of the other kind waits; the next block takes it and retires the old one.
        rig.pad.prepareChainFor (! timeStretch);
        countedBlocks (20, [] (int) {});
        rig.dispatch();
        // Takes, one after the other, into a playing pad; then none. The first take
        // replaces the pad's own media, which then belongs to this caller.
        std::unique_ptr<vorx::MediaSource> replaced;
        auto* const ownMedia = rig.pad.getMediaSource();
        ASSERT_TRUE (rig.pad.ownsMediaSource());
        countedBlocks (200, [&] (int b) {
            if (b % 40 == 0)
            {
                EXPECT_TRUE (rig.pad.installPreparedMedia ((b / 40) % 2 == 0 ? takeA.get() : takeB.get(), 120.0, 4));
            }
        });
        countedBlocks (4, [&] (int b) {
            if (b == 0)
            {
                EXPECT_TRUE (rig.pad.installPreparedMedia (nullptr, 0.0, 0));
            }
        });
        if (rig.pad.getMediaSource() != ownMedia)
            replaced.reset (ownMedia);

        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads() - locksBefore, 0);
        EXPECT_GT (launcher.launches.load(), 0);
        EXPECT_GT (probe.playbackStates.load(), 10);
        EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
        rig.pad.removePadListener (&probe);
    }
}

// A take installed into a playing pad carries on at once, with no fade and no gap.
TEST (PadAudioProcessorThreads, ATakeJoinsAPlayingPadWithoutAGap)
{
    PadRig rig (threadRate, threadBlock);
    rig.loadLevel (441000, 0.5f);
    rig.pad.prepareChainFor (false);
    rig.render();
    rig.pad.start (false);
    rig.renderBlocks (4);
    auto take = pad_test::makePadLevelMedia (441000, threadRate, 0.5f);
    take->prepareToPlay (threadBlock, threadRate);
    rig.played[0].clear();
    // The pad's own media, replaced by the take, then belongs to this caller.
    ASSERT_TRUE (rig.pad.ownsMediaSource());
    auto* const ownMedia = rig.pad.getMediaSource();
    bool installed = false;
    rig.renderWith ([&] { installed = rig.pad.installPreparedMedia (take.get(), 0.0, 0); });
    ASSERT_TRUE (installed);
    const std::unique_ptr<vorx::MediaSource> replaced (ownMedia);
    rig.renderBlocks (2);
    EXPECT_EQ (rig.pad.getPlayState(), State::playing);
    EXPECT_FALSE (rig.pad.ownsMediaSource());
    // The new media's first samples carry its own fade-in; from then on it plays on.
    for (std::size_t i = 512; i < rig.played[0].size(); ++i)
        ASSERT_NEAR (rig.played[0][i], 0.5f, 1.0e-6f) << i;
    EXPECT_GT (rig.played[0][300], 0.4f);

    // Outside a block, or unprepared, nothing is installed.
    EXPECT_FALSE (rig.pad.installPreparedMedia (take.get(), 0.0, 0));
    rig.renderWith ([&] { EXPECT_TRUE (rig.pad.installPreparedMedia (nullptr, 0.0, 0)); });
    EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
}

// Media and chains replaced over and over while another thread renders: every media is
// deleted once, none while a block can use it, and no chain is lost.
TEST (PadAudioProcessorThreads, MediaAndChainSwapsUnderARenderingThread)
{
    std::atomic<int> deletions { 0 };
    int made = 0;
    {
        graph_test::FakeGraphSession session;
        session.clock.prepare (threadRate);
        session.clock.start (-1.0);
        PadAudioProcessor pad ("pad", true, session);
        pad.prepareToPlay (threadRate, threadBlock);

        std::atomic<bool> done { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, threadBlock);
            juce::MidiBuffer midi;
            while (! done.load())
            {
                session.renderBlock (threadBlock, [&] { pad.processBlock (buffer, midi); });
                std::this_thread::yield();
            }
        });
        for (int i = 0; i < 120; ++i)
        {
            switch (i % 4)
            {
                case 0:
                    pad.setMedia (pad_test::makePadLevelMedia (44100 + i, threadRate, 0.5f, &deletions), i % 8 == 0, 120.0, 4);
                    ++made;
                    pad.start (true);
                    break;
                case 1: pad.setTimeStretch (! pad.isTimeStretching()); break;
                case 2: pad.prepareChainFor (i % 3 == 0); break;
                default:
                    if (i % 12 == 3)
                        pad.unloadMedia();
                    break;
            }
            pad.dispatchPendingChange();
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
        done = true;
        audio.join();
        pad.dispatchPendingChange();
        pad.releaseResources();
    }
    EXPECT_EQ (deletions.load(), made);
}
} // namespace pad_thread_test
