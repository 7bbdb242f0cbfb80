#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/tests/SessionTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace drumming_grid_session_routing
{
using session_rig::SessionTestRig;

/** The peak of the drum column ("Hand" + (channel + 1)) in the last block, read from the
    column's own meter: only what that column summed shows there. */
float drumColumnLevel (SessionTestRig& rig, int channel)
{
    return rig.processor().getGroupProcessor (10 + channel)->getVuLevel();
}

float blockPeak (SessionTestRig& rig)
{
    return rig.buffer.getMagnitude (0, rig.buffer.getNumSamples());
}
} // namespace drumming_grid_session_routing

using drumming_grid_session_routing::drumColumnLevel;

// A drum hit sounds through the column of its channel from the next block on: it shows on
// that column's meter and on its mixer channel's, the channel's mute silences it, and
// another channel takes it over at the next block.
TEST (DrummingGridRouting, AHitSoundsThroughItsColumnFromTheNextBlock)
{
    drumming_grid_session_routing::SessionTestRig rig;
    rig.prepare (512);
    auto& session = *rig.session;
    auto* pad = rig.loadPadWav (10, 0, 0.5f, 4.0);
    ASSERT_NE (pad, nullptr);
    ASSERT_EQ (session.getDrummingGrid()->getChannel (0), 0) << "the rig's default for the left half";

    pad->setDrumMixerChannel (3);
    pad->setPlay (true);
    rig.renderBlocks (4);
    EXPECT_GT (drumColumnLevel (rig, 3), 0.0f);
    for (const int other : { 0, 1, 2, 4, 9 })
        EXPECT_EQ (drumColumnLevel (rig, other), 0.0f) << other;
    EXPECT_GT (session.getMixerChannel (3)->getVuMeter(), 0.0);
    EXPECT_EQ (session.getMixerChannel (0)->getVuMeter(), 0.0);
    EXPECT_GT (drumming_grid_session_routing::blockPeak (rig), 0.0f);

    // The channel's mute silences the hit (after the one-block fade).
    session.getMixerChannel (3)->setMute (true);
    rig.renderBlocks (3);
    EXPECT_EQ (drumming_grid_session_routing::blockPeak (rig), 0.0f);
    session.getMixerChannel (3)->setMute (false);
    rig.renderBlocks (3);
    EXPECT_GT (drumming_grid_session_routing::blockPeak (rig), 0.0f);

    // Reassigned: the very next block sums it in the other column, no longer in this one.
    pad->setDrumMixerChannel (5);
    rig.render();
    EXPECT_GT (drumColumnLevel (rig, 5), 0.0f);
    const auto& hand4 = *rig.processor().getGroupProcessor (13);
    EXPECT_EQ (hand4.getRoutedPadCount(), 0);
    const auto& hand6 = *rig.processor().getGroupProcessor (15);
    ASSERT_EQ (hand6.getRoutedPadCount(), 1);
    EXPECT_EQ (hand6.getRoutedPad (0).processor, pad->getAudioProcessor());
}

// A drum pad the loaded grid shrinks away from sounds nowhere and reads no channel; it keeps
// the one assigned for when the grid takes it in again.
TEST (DrummingGridRouting, APadOutsideTheLoadedGridIsSilent)
{
    drumming_grid_session_routing::SessionTestRig rig;
    rig.prepare (512);
    auto& session = *rig.session;
    auto* pad = rig.loadPadWav (12, 4, 0.5f, 4.0);
    ASSERT_NE (pad, nullptr);
    pad->setDrumMixerChannel (2);
    pad->setPlay (true);
    rig.renderBlocks (3);
    ASSERT_GT (drumColumnLevel (rig, 2), 0.0f);

    session.setLoadedGrid (2, 10);
    rig.renderBlocks (4);
    EXPECT_EQ (drumming_grid_session_routing::blockPeak (rig), 0.0f);
    EXPECT_EQ (session.getDrummingGrid()->getChannel (24), -1);

    session.setLoadedGrid (3, 10);
    EXPECT_EQ (session.getDrummingGrid()->getChannel (24), 2);
}

// Blocks that route drum pads and take queued channel changes allocate nothing and take no
// blocking lock.
TEST (DrummingGridRouting, BlocksWithQueuedChangesAllocateNothing)
{
    drumming_grid_session_routing::SessionTestRig rig;
    rig.prepare (256);
    std::vector<quelbrane_engine::Pad*> pads;
    for (const int column : { 10, 13, 17 })
    {
        auto* pad = rig.loadPadWav (column, 2, 0.25f, 2.0);
        ASSERT_NE (pad, nullptr);
        pad->setPlay (true);
        pads.push_back (pad);
    }
    rig.renderBlocks (4);

    for (int round = 0; round < 3; ++round)
    {
        for (std::size_t i = 0; i < pads.size(); ++i)
            pads[i]->setDrumMixerChannel ((round * 3 + static_cast<int> (i)) % 10);
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        long allocations = 0;
        {
            const quelbrane_testing::AllocationCounter counter;
            rig.render();
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0) << round;
        EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore) << round;
        for (std::size_t i = 0; i < pads.size(); ++i)
            EXPECT_GT (drumColumnLevel (rig, (round * 3 + static_cast<int> (i)) % 10), 0.0f) << round << " " << i;
    }
}

// Channels assigned on the message thread while a render thread runs blocks: every block
// sees whole changes, and once the assignments stop the drum columns route exactly what the
// map says (run under the thread sanitizer).
TEST (DrummingGridQueueThreads, AssignmentsWhileARenderThreadRunsEndInTheMapsState)
{
    drumming_grid_session_routing::SessionTestRig rig;
    rig.prepare (128);
    auto& grid = *rig.session->getDrummingGrid();
    std::atomic<bool> rendering { true };
    std::atomic<int> blocks { 0 };
    std::thread renderThread ([&] {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::MidiBuffer midi;
        while (rendering.load())
        {
            buffer.clear();
            rig.processor().processBlock (buffer, midi);
            blocks.fetch_add (1);
        }
    });

    for (int k = 0; k < 400; ++k)
        grid.getPad (k % 100)->setDrumMixerChannel ((k * 7 + k / 100) % 10);
    const int seen = blocks.load();
    while (blocks.load() < seen + 3)
        std::this_thread::yield();
    rendering = false;
    renderThread.join();

    std::vector<int> routedCount (100, 0);
    for (int channel = 0; channel < 10; ++channel)
    {
        const auto& column = *rig.processor().getGroupProcessor (10 + channel);
        for (int i = 0; i < column.getRoutedPadCount(); ++i)
        {
            const auto entry = column.getRoutedPad (i);
            EXPECT_EQ (grid.getChannel (entry.padIndex), channel) << entry.padIndex;
            ++routedCount[static_cast<std::size_t> (entry.padIndex)];
        }
    }
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ (routedCount[static_cast<std::size_t> (n)], 1) << n;
}
