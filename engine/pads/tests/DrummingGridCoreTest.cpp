/*
 * Checks what a drumming grid builds and answers before any pad is given a mixer channel: its pads
 * and processors, their numbering and control identities, the active area and the teardown. The
 * fixture joins a session double to a real session processor and hands the grid channel doubles
 * that record its calls. Most checks run for both editions, whose grids differ in size, so
 * expected values are derived from the row count n. Pads are numbered column by column: index i
 * stands in grid column i / n and row i % n. The grid uses the rig's processor, so the rig has to
 * be built before it and destroyed after it.
 */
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

#include <memory>

using quelbrane_engine::DrummingGrid;
using quelbrane_engine::GroupAudioProcessor;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

namespace
{
/** A mixer channel as the grid sees it: records what the grid hands it. */
class DrummingGridChannelDouble final : public quelbrane_engine::PadChannel
{
public:
    void addPad (Pad& pad) override { pads.push_back (&pad); }
    void removePad (Pad& pad) override { std::erase (pads, &pad); }
    void addDrumGroupProcessor (GroupAudioProcessor& processor) override { drumGroups.push_back (&processor); }
    // Counted rather than acted on, so a test can tell which channel was asked to publish and how
    // often.
    void publishAllStates() override { ++publications; }

    std::vector<Pad*> pads;
    std::vector<GroupAudioProcessor*> drumGroups;
    int publications = 0;
};

/** A drumming grid over a real session processor of the standard (false) or the video
    edition (true), with channel doubles for the grid's columns. */
class DrummingGridCore : public ::testing::TestWithParam<bool>
{
protected:
    // The features are set first because the rig is built from them. The session's services are
    // then pointed at the rig's session instead of the fake graph that is the default, so that the
    // grid and its processor share one session.
    DrummingGridCore()
    {
        session.features.drumming = true;
        session.features.videoEdition = GetParam();
        rig = std::make_unique<session_test::SessionRig> (session.features.toGraphFeatures());
        session.services = &rig->session;
        for (auto& channel : channelDoubles)
            channelPointers.push_back (&channel);
    }

    // Spells out the teardown order, so that it does not depend on the order in which the members
    // are declared.
    ~DrummingGridCore() override
    {
        grid.reset();
        rig.reset();
    }

    // Kept out of the constructor so that a test can build several times. Reset the grid before
    // building again: the new one is constructed before the assignment drops the old, and the two
    // would overlap.
    void build() { grid = std::make_unique<DrummingGrid> (session, channelPointers, *rig->processor); }

    int rows() const { return session.features.getGridSize(); }

    columns_test::ColumnsPadSession session;
    std::unique_ptr<session_test::SessionRig> rig;
    // Enough for the standard edition's 10 columns; the video edition has 8 and is handed all ten
    // pointers as well. The array must not move, since the grid is given the addresses of its
    // elements.
    std::array<DrummingGridChannelDouble, 10> channelDoubles;
    std::vector<quelbrane_engine::PadChannel*> channelPointers;
    std::unique_ptr<DrummingGrid> grid;
};

std::string drummingGridEditionName (const ::testing::TestParamInfo<bool>& info)
{
    return info.param ? "VideoEdition" : "StandardEdition";
}
} // namespace

TEST_P (DrummingGridCore, MakesOneProcessorAndOneDrumPadPerPlaceBoundToEachOther)
{
    build();
    const int n = rows();
    ASSERT_EQ (grid->getRows(), n);
    ASSERT_EQ (grid->getPadCount(), n * n);
    // A static count, not one asked of this grid, so pads surviving from an earlier test would be
    // expected to show up here.
    EXPECT_EQ (DrummingGrid::getProcessPadCount(), n * n);
    for (int i = 0; i < n * n; ++i)
    {
        SCOPED_TRACE (i);
        auto* processor = grid->getPadProcessor (i);
        auto* pad = grid->getPad (i);
        ASSERT_NE (processor, nullptr);
        ASSERT_NE (pad, nullptr);
        EXPECT_EQ (processor->getName(), "DrummingPad" + juce::String (i + 1));
        EXPECT_FALSE (processor->isTimeStretching());
        EXPECT_EQ (pad->getKind(), Pad::drumPad);
        // Drum columns are numbered after the first n columns. In the standard edition pad 23 has
        // column 12, row 3 and grid column 2.
        EXPECT_EQ (pad->getColumn(), n + i / n);
        EXPECT_EQ (pad->getRow(), i % n);
        EXPECT_EQ (pad->getGridColumn(), i / n);
        EXPECT_EQ (pad->getAudioProcessor(), processor);
        // The mapper's family is the pad's column plus 6 and its instance is the row counted from
        // 1: standard pad 23 is family 18, instance 4. Exactly one entry is expected, so a double
        // registration fails too.
        EXPECT_EQ (session.countMapperEntries (pad, n + i / n + 6, i % n + 1), 1);
    }
    // One step outside either end has to give null rather than a neighbouring pad.
    EXPECT_EQ (grid->getPad (-1), nullptr);
    EXPECT_EQ (grid->getPad (n * n), nullptr);
    EXPECT_EQ (grid->getPadProcessor (-1), nullptr);
    EXPECT_EQ (grid->getPadProcessor (n * n), nullptr);
}

TEST_P (DrummingGridCore, HandsEachChannelItsDrumGroupProcessorAndChannelZeroPublishes)
{
    build();
    const int n = rows();
    for (int i = 0; i < n; ++i)
    {
        SCOPED_TRACE (i);
        const auto& channel = channelDoubles[static_cast<std::size_t> (i)];
        ASSERT_EQ (channel.drumGroups.size(), 1u);
        // The drum groups follow the first n groups of the processor, so channel i gets group n +
        // i.
        EXPECT_EQ (channel.drumGroups[0], rig->processor->getGroupProcessor (n + i));
        EXPECT_EQ (channel.drumGroups[0]->getName(), "Hand" + juce::String (i + 1));
        // Building the grid lists no pad on a channel; that waits for an assignment.
        EXPECT_TRUE (channel.pads.empty());
        EXPECT_EQ (channel.publications, i == 0 ? 1 : 0);
    }
}

TEST_P (DrummingGridCore, FindsTheIndexOfEachOfItsPadsAndOfNoOtherPad)
{
    build();
    for (int i = 0; i < grid->getPadCount(); ++i)
        EXPECT_EQ (grid->indexOf (grid->getPad (i)), i);
    const Pad loopPad (session, 0, Pad::loopPad, 0);
    EXPECT_EQ (grid->indexOf (&loopPad), -1);
    EXPECT_EQ (grid->indexOf (nullptr), -1);
    // A pad that is not the grid's answers 0 here, whereas a grid pad without a channel answers
    // -1.
    EXPECT_EQ (grid->getChannelOfPad (&loopPad), 0);
}

TEST_P (DrummingGridCore, ActiveAreaFollowsThePackSizeAndNoPadHasAChannelYet)
{
    build();
    const int n = rows();
    struct Area
    {
        int columns, rows;
    };
    // Before any pack (-1, -1), a 4 x 6 pack, no pack (0, 0), a pack as large as the grid.
    for (const auto area : { Area { -1, -1 }, Area { 4, 6 }, Area { 0, 0 }, Area { n, n }, Area { 1, n } })
    {
        SCOPED_TRACE (juce::String (area.columns) + " x " + juce::String (area.rows));
        // The first area is not set but read as the grid starts out: -1 means that no pack has
        // been seen, which differs from the 0 x 0 of having no pack.
        if (area.columns >= 0)
            grid->setActiveSize (area.columns, area.rows);
        EXPECT_EQ (grid->getActiveColumns(), area.columns);
        EXPECT_EQ (grid->getActiveRows(), area.rows);
        for (int i = 0; i < n * n; ++i)
        {
            // With 4 x 6 on the standard grid, pad 35 (column 3, row 5) is inside, while 36 (row
            // 6) and 40 (column 4) are outside.
            const bool inside = i / n < area.columns && i % n < area.rows;
            ASSERT_EQ (grid->isProcessorActive (*grid->getPadProcessor (i)), inside) << i;
            ASSERT_EQ (grid->getChannel (i), -1) << i;
            ASSERT_EQ (grid->getChannelOfPad (grid->getPad (i)), -1) << i;
        }
    }
    // The area is now 1 x n, which covers place 0, so the false comes from the processor not
    // belonging to the grid and not from its position.
    EXPECT_FALSE (grid->isProcessorActive (*rig->processor->getGroupProcessor (0)->getPad (0)));
    EXPECT_EQ (grid->getChannel (-1), -1);
    EXPECT_EQ (grid->getChannel (n * n), -1);
}

TEST_P (DrummingGridCore, TheAudioThreadsQuestionAllocatesNothingAndTakesNoBlockingLock)
{
    build();
    grid->setActiveSize (3, 4);
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    int active = 0;
    long allocations = 0;
    {
        // Marks the test thread as a realtime one for this block, so that blocking locks taken in
        // it are counted.
        const core::ScopedRealtimeThread audioThread;
        const quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < grid->getPadCount(); ++i)
            active += grid->isProcessorActive (*grid->getPadProcessor (i)) ? 1 : 0;
        // Read inside the block, while the checks wait until after it, so that anything the test
        // framework allocates is not counted.
        allocations = counter.count();
    }
    // 3 columns of 4 rows; the total also shows that the loop really asked about active pads.
    EXPECT_EQ (active, 12);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
}

TEST_P (DrummingGridCore, TeardownTakesEveryPadOutOfTheRelayEachTime)
{
    for (int round = 0; round < 3; ++round)
    {
        build();
        // The relay belongs to the session and outlives each grid. An exact count in every round,
        // 100 or 64 pads, shows that nothing is left over from the round before.
        EXPECT_EQ (session.relay.getNumPads(), rows() * rows());
        grid.reset();
        EXPECT_EQ (session.relay.getNumPads(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, DrummingGridCore, ::testing::Bool(), drummingGridEditionName);

TEST (DrummingGridCoreTable, PadNumbersGiveTheirFamilyInstanceAndNames)
{
    struct Row
    {
        bool video;
        int index, family, instance;
        const char* familyName;
        const char* processorName;
    };
    // The same index moves with the edition: 23 is column 2, row 3 in a grid of 10 but column 2,
    // row 7 in a grid of 8. Its family therefore changes from 10 + 2 + 6 = 18 to 8 + 2 + 6 = 16
    // and its instance from 4 to 8, while its processor stays DrummingPad24.
    const Row table[] = {
        { false, 0, 16, 1, "DrummingPadColumn1", "DrummingPad1" },
        { false, 23, 18, 4, "DrummingPadColumn3", "DrummingPad24" },
        { false, 99, 25, 10, "DrummingPadColumn10", "DrummingPad100" },
        { true, 23, 16, 8, "DrummingPadColumn3", "DrummingPad24" },
        { true, 63, 21, 8, "DrummingPadColumn8", "DrummingPad64" },
    };
    for (const auto& row : table)
    {
        SCOPED_TRACE (juce::String (row.video ? "video " : "standard ") + juce::String (row.index));
        // The locals are destroyed in reverse order, so the grid goes before the channels, the rig
        // and the session it uses.
        columns_test::ColumnsPadSession session;
        session.features.drumming = true;
        session.features.videoEdition = row.video;
        session_test::SessionRig rig (session.features.toGraphFeatures());
        session.services = &rig.session;
        std::array<DrummingGridChannelDouble, 10> channels;
        std::vector<quelbrane_engine::PadChannel*> pointers;
        for (auto& c : channels)
            pointers.push_back (&c);
        DrummingGrid grid (session, pointers, *rig.processor);

        auto* pad = grid.getPad (row.index);
        ASSERT_NE (pad, nullptr);
        control::ControlFamily family;
        control::ControlInstance instance;
        juce::String name;
        pad->getControlIdentity (family, instance, name);
        EXPECT_EQ (family.getValue(), row.family);
        EXPECT_EQ (instance.getValue(), row.instance);
        EXPECT_EQ (name, row.familyName);
        EXPECT_EQ (grid.getPadProcessor (row.index)->getName(), row.processorName);
    }
}
