/*
 * Exercises the list of outside pads that a column can mix in beside its own: how entries are
 * added, refused and removed, which of them reach the rendered block, and how they affect the
 * column's activity and resync. A rig supplies the session and the column, and a separate set owns
 * the pads, which the column only gets by reference. Whether a pad is heard depends on two lists,
 * the column's routed pads and the rig's drumPads, so the tests vary them independently.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"

#include "engine/graph/processors/tests/GroupAudioProcessorTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace group_routed_test
{
using group_test::ColumnRig;
using quelbrane_engine::PadAudioProcessor;

/** Drum pad processors outside any column, as the drumming grid owns them. */
struct RoutedPadSet
{
    // Each pad is built on the rig's session and prepared with its rate and block size, so the rig
    // must come first. Names count from 1 and indexes from 0: pads[0] is DrummingPad1.
    explicit RoutedPadSet (ColumnRig& rig, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            processors.push_back (std::make_unique<PadAudioProcessor> ("DrummingPad" + juce::String (i + 1), false, rig.session));
            processors.back()->prepareToPlay (ColumnRig::rate, ColumnRig::blockSize);
        }
    }

    PadAudioProcessor& operator[] (int i) { return *processors[static_cast<std::size_t> (i)]; }

    // Held by pointer so that a pad's address stays the same while the vector grows.
    std::vector<std::unique_ptr<PadAudioProcessor>> processors;
};

std::vector<int> routedIndexes (const quelbrane_engine::GroupAudioProcessor& column)
{
    std::vector<int> indexes;
    for (int i = 0; i < column.getRoutedPadCount(); ++i)
        indexes.push_back (column.getRoutedPad (i).padIndex);
    return indexes;
}
} // namespace group_routed_test

using group_routed_test::ColumnRig;

// The routed list keeps its order, holds a processor once, removes from the middle and
// refuses more than it holds.
TEST (GroupAudioProcessorRoutedPads, TheListKeepsOrderAndEachPadOnceWithinItsCapacity)
{
    ColumnRig rig (0, 10);
    auto& column = *rig.column;
    // Indexes 0 to 100 cover the fill below and leave pads[100] unrouted for the refusal, as long
    // as maxRoutedPads is at most 100.
    group_routed_test::RoutedPadSet pads (rig, 101);

    EXPECT_TRUE (column.addPadProcessor (pads[3], 3));
    EXPECT_TRUE (column.addPadProcessor (pads[7], 7));
    EXPECT_FALSE (column.addPadProcessor (pads[3], 3)) << "already routed";
    EXPECT_TRUE (column.addPadProcessor (pads[1], 1));
    EXPECT_EQ (group_routed_test::routedIndexes (column), (std::vector<int> { 3, 7, 1 }));

    EXPECT_TRUE (column.removePadProcessor (pads[7]));
    EXPECT_FALSE (column.removePadProcessor (pads[7]));
    EXPECT_EQ (group_routed_test::routedIndexes (column), (std::vector<int> { 3, 1 }));
    // Two entries remain, at positions 0 and 1. Position 2, filled until the removal, and -1 must
    // both give a null processor.
    EXPECT_EQ (column.getRoutedPad (2).processor, nullptr);
    EXPECT_EQ (column.getRoutedPad (-1).processor, nullptr);

    // Without this, the fill would be refused at pads[1], which is still routed.
    column.clearPadProcessors();
    EXPECT_EQ (column.getRoutedPadCount(), 0);
    for (int i = 0; i < quelbrane_engine::GroupAudioProcessor::maxRoutedPads; ++i)
        ASSERT_TRUE (column.addPadProcessor (pads[i], i)) << i;
    EXPECT_FALSE (column.addPadProcessor (pads[100], 100)) << "full";
    EXPECT_EQ (column.getRoutedPadCount(), quelbrane_engine::GroupAudioProcessor::maxRoutedPads);
}

// A drum column sums the routed pads the session counts as active, without allocating; a
// grid column sums none.
TEST (GroupAudioProcessorRoutedPads, ADrumColumnSumsItsActiveRoutedPadsWithoutAllocating)
{
    for (const int columnIndex : { 10, 0 })
    {
        SCOPED_TRACE (columnIndex);
        ColumnRig rig (0, columnIndex);
        auto& column = *rig.column;
        group_routed_test::RoutedPadSet pads (rig, 2);
        for (int i = 0; i < 2; ++i)
        {
            pads[i].setMedia (rig.session.createMediaSource (std::make_unique<group_test::SignalReader> (
                                  ColumnRig::rate, 44100, [] (int, juce::int64) { return 0.25f; })),
                              false, 0.0, 0);
            pads[i].setLooping (true);
            pads[i].start (false);
            column.addPadProcessor (pads[i], i);
        }
        // Both pads are routed and started, but only this one is listed as active. If pad 1 were
        // summed too, the peak would be 0.5 instead of 0.25.
        rig.drumPads.add (&pads[0]);

        // Starting up happens in these blocks, outside the counted one.
        for (int b = 0; b < 4; ++b)
            rig.render();
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        long allocations = 0;
        {
            // The scope holds just the render, so allocations made by the test's own checks are
            // not counted.
            const quelbrane_testing::AllocationCounter counter;
            rig.render();
            allocations = counter.count();
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);

        // Pad 1 is not active: only pad 0's 0.25 reaches a drum column (unity strip: gain
        // 0.5 is 0 dB, volume 1).
        const float peak = rig.block.getMagnitude (0, ColumnRig::blockSize);
        if (columnIndex == 10)
            EXPECT_NEAR (peak, 0.25f, 1.0e-4f);
        else
            EXPECT_EQ (peak, 0.0f);
    }
}

// A drum column's routed pads count for its activity and follow its resync, as its own pads
// do; a pad routed nowhere is left alone.
TEST (GroupAudioProcessorRoutedPads, RoutedPadsCountAsPlayingAndFollowTheResync)
{
    ColumnRig rig (0, 10);
    auto& column = *rig.column;
    group_routed_test::RoutedPadSet pads (rig, 2);
    for (int i = 0; i < 2; ++i)
    {
        pads[i].setMedia (rig.session.createMediaSource (std::make_unique<group_test::SignalReader> (
                              ColumnRig::rate, 44100, [] (int, juce::int64) { return 0.25f; })),
                          false, 0.0, 0);
        pads[i].setLooping (true);
    }
    column.addPadProcessor (pads[0], 0);
    // Both pads are listed here, so routing is the only thing that sets them apart.
    rig.drumPads.add (&pads[0]);
    rig.drumPads.add (&pads[1]);

    EXPECT_FALSE (column.anyPadActive());
    pads[1].start (false);
    rig.render();
    EXPECT_FALSE (column.anyPadActive()) << "a pad routed elsewhere";
    pads[0].start (false);
    rig.render();
    ASSERT_TRUE (pads[0].isPlaying());
    EXPECT_TRUE (column.anyPadActive());
    pads[0].stop (false);
    rig.render();
    ASSERT_FALSE (pads[0].isPlaying());
    EXPECT_FALSE (column.anyPadActive());

    // Pad 0 has stopped by now: false leaves it unmarked, while true marks it although it is not
    // playing.
    column.requestPadsResync (false);
    EXPECT_FALSE (pads[0].isResyncRequested());
    column.requestPadsResync (true);
    EXPECT_TRUE (pads[0].isResyncRequested());
    EXPECT_FALSE (pads[1].isResyncRequested());
}
