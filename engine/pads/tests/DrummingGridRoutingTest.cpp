#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/pads/Pad.h"
#include "engine/pads/PadChannel.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <set>
#include <thread>

using quelbrane_engine::DrummingGrid;
using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

namespace drumming_grid_routing
{
/** A mixer channel as the grid sees it: the drum pads it lists and how often it published. */
class ChannelDouble final : public quelbrane_engine::PadChannel
{
public:
    void addPad (Pad& pad) override { pads.push_back (&pad); }
    void removePad (Pad& pad) override
    {
        if (const auto found = std::find (pads.begin(), pads.end(), &pad); found != pads.end())
            pads.erase (found);
    }
    void addDrumGroupProcessor (GroupAudioProcessor&) override {}
    void publishAllStates() override { ++publications; }

    std::vector<Pad*> pads;
    int publications = 0;
};

/** The session as the grid and its pads see it: the loaded pack's column count, and a drum
    pad's "MixerChannel" setter reaching the grid, as the real session routes it. */
class RoutingSession final : public columns_test::ColumnsPadSession
{
public:
    int getLoadedColumnCount() override { return loadedColumns; }
    int assignDrumPad (Pad& pad, int channel) override
    {
        return grid != nullptr ? grid->assignPad (pad, channel) : channel;
    }

    int loadedColumns = 0;
    DrummingGrid* grid = nullptr;
};

/** A drumming grid of the standard edition over a real session processor, with channel
    doubles; the test thread stands for the message thread and, with `drain`, for the audio
    thread at a block's start. */
class Fixture
{
public:
    Fixture()
    {
        session.features.drumming = true;
        rig = std::make_unique<session_test::SessionRig> (session.features.toGraphFeatures());
        session.services = &rig->session;
        std::vector<quelbrane_engine::PadChannel*> pointers;
        for (auto& channel : channels)
            pointers.push_back (&channel);
        grid = std::make_unique<DrummingGrid> (session, pointers, *rig->processor);
        session.grid = grid.get();
    }

    ~Fixture()
    {
        session.grid = nullptr;
        grid.reset();
        rig.reset();
    }

    /** A loaded pack of columns x rows. */
    void loadPack (int columns, int rows)
    {
        session.loadedColumns = columns;
        grid->setActiveSize (columns, rows);
    }

    /** A block's start: the queued changes reach the drum columns. */
    void drain()
    {
        const juce::ScopedLock lock (rig->processor->getCallbackLock());
        const core::ScopedRealtimeThread audioThread;
        grid->applyQueuedChanges();
    }

    /** The drum column ("Hand" + (channel + 1)) of the standard edition's 10 columns. */
    GroupAudioProcessor& drumColumn (int channel) { return *rig->processor->getGroupProcessor (10 + channel); }

    /** The pad indexes the drum column of the channel routes, in its order. */
    std::vector<int> routed (int channel)
    {
        std::vector<int> indexes;
        auto& column = drumColumn (channel);
        for (int i = 0; i < column.getRoutedPadCount(); ++i)
        {
            const auto entry = column.getRoutedPad (i);
            EXPECT_EQ (entry.processor, grid->getPadProcessor (entry.padIndex));
            indexes.push_back (entry.padIndex);
        }
        return indexes;
    }

    bool lists (int channel, int padIndex) const
    {
        const auto& pads = channels[static_cast<std::size_t> (channel)].pads;
        return std::count (pads.begin(), pads.end(), grid->getPad (padIndex)) == 1;
    }

    RoutingSession session;
    std::unique_ptr<session_test::SessionRig> rig;
    std::array<ChannelDouble, 10> channels;
    std::unique_ptr<DrummingGrid> grid;
};
} // namespace drumming_grid_routing

using drumming_grid_routing::Fixture;

// The channel an assignment ends on: bounded by the loaded pack's last column (only when that
// is above column 0), then kept inside the mixer channels; outside the active area the pad
// reads no channel although it keeps the one assigned.
TEST (DrummingGridAssign, Table)
{
    struct Row
    {
        const char* what;
        int packColumns, packRows, padIndex, channel, mapped, read;
    };
    const Row table[] = {
        { "7 with a 4-column pack", 4, 4, 0, 7, 3, 3 },
        { "inside the pack", 4, 4, 12, 2, 2, 2 },
        { "12 without a pack", 0, 0, 0, 12, 9, -1 },
        { "-3 without a pack", 0, 0, 0, -3, 0, -1 },
        { "12 with a full pack", 10, 10, 99, 12, 9, 9 },
        { "5 with a 1-column pack", 1, 10, 3, 5, 5, 5 },
        { "outside the area", 4, 4, 55, 1, 1, -1 },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (row.what);
        Fixture f;
        f.loadPack (row.packColumns, row.packRows);
        EXPECT_EQ (f.grid->assignPad (*f.grid->getPad (row.padIndex), row.channel), row.mapped);
        EXPECT_EQ (f.grid->getChannel (row.padIndex), row.read);
        EXPECT_TRUE (f.lists (row.mapped, row.padIndex));
        EXPECT_TRUE (f.routed (row.mapped).empty()) << "the audio graph follows at the next block only";
        f.drain();
        EXPECT_EQ (f.routed (row.mapped), std::vector<int> { row.padIndex });

        // The same channel again changes nothing, anywhere.
        const int publications = f.channels[static_cast<std::size_t> (row.mapped)].publications;
        f.grid->assignPad (*f.grid->getPad (row.padIndex), row.mapped);
        f.drain();
        EXPECT_EQ (f.routed (row.mapped), std::vector<int> { row.padIndex });
        EXPECT_EQ (f.channels[static_cast<std::size_t> (row.mapped)].pads.size(), 1u);
        EXPECT_EQ (f.channels[static_cast<std::size_t> (row.mapped)].publications, publications);
    }
}

// The pad's "MixerChannel" keeps the channel the grid routes it through, not its own bound.
TEST (DrummingGridAssign, ThePadKeepsTheChannelTheGridChose)
{
    Fixture f;
    f.loadPack (4, 4);
    auto& pad = *f.grid->getPad (0);
    pad.setDrumMixerChannel (7);
    EXPECT_EQ (f.grid->getChannel (0), 3);
    EXPECT_EQ (pad.getMixerChannel(), 3);
    pad.setDrumMixerChannel (2);
    EXPECT_EQ (pad.getMixerChannel(), 2);
    EXPECT_EQ (f.grid->getChannel (0), 2);
}

TEST (DrummingGridAssign, MovingAPadTakesItOffItsOldChannelAndBothPublish)
{
    Fixture f;
    f.loadPack (10, 10);
    auto& pad = *f.grid->getPad (7);
    f.grid->assignPad (pad, 2);
    f.drain();
    const int before2 = f.channels[2].publications, before6 = f.channels[6].publications;

    f.grid->assignPad (pad, 6);
    EXPECT_FALSE (f.lists (2, 7));
    EXPECT_TRUE (f.lists (6, 7));
    EXPECT_EQ (f.channels[2].publications, before2 + 1);
    EXPECT_EQ (f.channels[6].publications, before6 + 1);
    EXPECT_EQ (f.routed (2), std::vector<int> { 7 }) << "until the next block";
    f.drain();
    EXPECT_TRUE (f.routed (2).empty());
    EXPECT_EQ (f.routed (6), std::vector<int> { 7 });

    // A pad of another grid is no drum pad of this one.
    Pad loopPad (f.session, 0, Pad::loopPad, 0);
    f.grid->assignPad (loopPad, 4);
    EXPECT_TRUE (f.channels[4].pads.empty());
}

// After a pack load, empty pads inside the pack's area take channel 0 (left half of the
// loaded columns, half rounded to even) or the pack's last column; the others keep none.
TEST (DrummingGridDefaults, Table)
{
    struct Row
    {
        int packColumns, packRows;
        std::vector<int> channelOfDrumColumn;
    };
    const Row table[] = {
        { 4, 3, { 0, 0, 3, 3 } },
        { 5, 2, { 0, 0, 4, 4, 4 } },
        { 3, 1, { 0, 0, 2 } },
        { 1, 2, { 0 } },
        { 10, 10, { 0, 0, 0, 0, 0, 9, 9, 9, 9, 9 } },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.packColumns) + " x " + juce::String (row.packRows));
        Fixture f;
        f.loadPack (row.packColumns, row.packRows);
        f.grid->assignDefaultChannels();
        f.drain();
        for (int n = 0; n < f.grid->getPadCount(); ++n)
        {
            const int column = n / 10, padRow = n % 10;
            const bool inside = column < row.packColumns && padRow < row.packRows;
            const int expected = inside ? row.channelOfDrumColumn[static_cast<std::size_t> (column)] : -1;
            ASSERT_EQ (f.grid->getChannel (n), expected) << n;
            if (inside)
            {
                const auto routed = f.routed (expected);
                ASSERT_EQ (std::count (routed.begin(), routed.end(), n), 1) << n;
                ASSERT_TRUE (f.lists (expected, n)) << n;
            }
        }
    }
}

// Changes queued between two blocks all reach the drum columns at the next block, whatever
// their number: more than the queue holds make the block rebuild the routing from the map.
TEST (DrummingGridQueue, EveryChangeBeforeABlockEndsInTheMapsState)
{
    for (const int changes : { 2, 255, 256, 257, 300 })
    {
        SCOPED_TRACE (changes);
        Fixture f;
        f.loadPack (10, 10);
        for (int k = 0; k < changes; ++k)
            f.grid->assignPad (*f.grid->getPad (k % 100), (k * 7 + k / 100) % 10);
        f.drain();

        std::set<int> seen;
        for (int channel = 0; channel < 10; ++channel)
        {
            for (const int index : f.routed (channel))
            {
                EXPECT_EQ (f.grid->getChannel (index), channel) << index;
                EXPECT_TRUE (seen.insert (index).second) << index << " routed twice";
            }
        }
        for (int n = 0; n < 100; ++n)
            EXPECT_EQ (seen.count (n) == 1, f.grid->getChannel (n) >= 0) << n;
    }
}

// Two assignments of one routed pad before a block: the block routes the pad on the later
// channel only, leaving nothing on the earlier one or on the one it came from, whichever the order.
TEST (DrummingGridQueue, TwoAssignmentsOfOnePadBeforeABlockApplyInOrder)
{
    for (const auto& [first, second] : { std::pair { 7, 5 }, std::pair { 5, 7 } })
    {
        SCOPED_TRACE (first);
        Fixture f;
        f.loadPack (10, 10);
        f.grid->assignPad (*f.grid->getPad (4), 2);
        f.drain();
        ASSERT_EQ (f.routed (2), std::vector<int> { 4 });

        f.grid->assignPad (*f.grid->getPad (4), first);
        f.grid->assignPad (*f.grid->getPad (4), second);
        f.drain();
        EXPECT_EQ (f.grid->getChannel (4), second);
        EXPECT_TRUE (f.routed (2).empty());
        EXPECT_TRUE (f.routed (first).empty()) << "the earlier assignment is left behind";
        EXPECT_EQ (f.routed (second), std::vector<int> { 4 });
        EXPECT_FALSE (f.lists (2, 4));
        EXPECT_FALSE (f.lists (first, 4));
        EXPECT_TRUE (f.lists (second, 4));
    }
}

// Swaps on the audio thread (under the callback lock) beside assignments on the message
// thread: when both stop, the map, the drum columns and the lists agree, each pad routed
// and listed once, on a channel one of them gave it. Both may end on one channel (an
// assignment after a swap can give pad 0 the channel pad 1 took): pads share channels.
TEST (DrummingGridQueue, SwapsBesideAssignmentsLeaveTheRoutingConsistent)
{
    Fixture f;
    f.loadPack (10, 10);
    f.grid->assignPad (*f.grid->getPad (0), 1);
    f.grid->assignPad (*f.grid->getPad (1), 8);
    f.drain();

    std::atomic<bool> stop { false };
    std::thread audio ([&] {
        while (! stop.load())
        {
            const juce::ScopedLock lock (f.rig->processor->getCallbackLock());
            const core::ScopedRealtimeThread audioThread;
            f.grid->applyQueuedChanges();
            f.grid->swapPads (0, 1);
        }
    });
    for (int k = 0; k < 2000; ++k)
    {
        const int channel = 2 + k % 4;
        EXPECT_EQ (f.grid->assignPad (*f.grid->getPad (0), channel), channel);
        f.grid->relistChannels();
    }
    stop.store (true);
    audio.join();
    f.drain();
    f.grid->relistChannels();

    const std::set<int> given { 1, 2, 3, 4, 5, 8 };
    for (const int pad : { 0, 1 })
    {
        const int channel = f.grid->getChannel (pad);
        EXPECT_EQ (given.count (channel), 1u) << pad << " on " << channel;
        for (int c = 0; c < 10; ++c)
        {
            const auto routed = f.routed (c);
            EXPECT_EQ (std::count (routed.begin(), routed.end(), pad), c == channel ? 1 : 0) << pad << " " << c;
            EXPECT_EQ (f.lists (c, pad), c == channel) << pad << " " << c;
        }
    }
}

TEST (DrummingGridQueue, TheDrainAndASwapAllocateNothingAndTakeNoBlockingLock)
{
    Fixture f;
    f.loadPack (10, 10);
    for (int k = 0; k < 300; ++k)
        f.grid->assignPad (*f.grid->getPad (k % 100), k % 10);
    f.grid->assignPad (*f.grid->getPad (0), 3);

    const juce::ScopedLock lock (f.rig->processor->getCallbackLock());
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        f.grid->applyQueuedChanges();
        f.grid->swapPads (0, 1);
        f.grid->applyQueuedChanges();
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_EQ (f.grid->getChannel (0), 1);
    EXPECT_EQ (f.grid->getChannel (1), 3);
}

// The audio graph moved pad a to b's place: the channels follow the pads at once in the map
// and the drum columns; the mixer channels' lists catch up on the message thread.
TEST (DrummingGridSwap, ChannelsAndRoutingFollowAtOnceAndTheListsOnTheMessageThread)
{
    Fixture f;
    f.loadPack (10, 10);
    f.grid->assignPad (*f.grid->getPad (11), 1);
    f.grid->assignPad (*f.grid->getPad (40), 4);
    f.drain();
    const int before1 = f.channels[1].publications, before4 = f.channels[4].publications;

    {
        const juce::ScopedLock lock (f.rig->processor->getCallbackLock());
        const core::ScopedRealtimeThread audioThread;
        f.grid->swapPads (11, 40);
    }
    EXPECT_EQ (f.grid->getChannel (11), 4);
    EXPECT_EQ (f.grid->getChannel (40), 1);
    EXPECT_EQ (f.routed (1), std::vector<int> { 40 });
    EXPECT_EQ (f.routed (4), std::vector<int> { 11 });
    EXPECT_TRUE (f.lists (1, 11)) << "the lists wait for the message thread";

    f.grid->relistChannels();
    EXPECT_TRUE (f.lists (1, 40));
    EXPECT_TRUE (f.lists (4, 11));
    EXPECT_FALSE (f.lists (1, 11));
    EXPECT_FALSE (f.lists (4, 40));
    EXPECT_EQ (f.channels[1].publications, before1 + 2);
    EXPECT_EQ (f.channels[4].publications, before4 + 2);

    // A pad without a channel swapped with one that has one: the channel goes with the place.
    {
        const juce::ScopedLock lock (f.rig->processor->getCallbackLock());
        f.grid->swapPads (40, 2);
    }
    EXPECT_EQ (f.grid->getChannel (2), 1);
    EXPECT_EQ (f.grid->getChannel (40), -1);
    EXPECT_EQ (f.routed (1), std::vector<int> { 2 });
    f.grid->relistChannels();
    EXPECT_TRUE (f.lists (1, 2));
    EXPECT_FALSE (f.lists (1, 40));
}

// The drum columns outlive the grid: they route none of its processors once it is gone.
TEST (DrummingGridTeardown, TheDrumColumnsForgetEveryProcessorBeforeItGoes)
{
    for (int round = 0; round < 5; ++round)
    {
        Fixture f;
        f.loadPack (10, 10);
        f.grid->assignDefaultChannels();
        f.grid->assignPad (*f.grid->getPad (round), 3);
        f.drain();
        EXPECT_GT (f.drumColumn (0).getRoutedPadCount() + f.drumColumn (9).getRoutedPadCount(), 0);

        f.session.grid = nullptr;
        f.grid.reset();
        for (int channel = 0; channel < 10; ++channel)
            ASSERT_EQ (f.drumColumn (channel).getRoutedPadCount(), 0) << round << " " << channel;
    }
}
