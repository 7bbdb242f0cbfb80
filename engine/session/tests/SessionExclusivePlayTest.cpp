// Exclusive play and choke groups: which pads a starting pad stops, and how.

#include "engine/session/tests/SessionServicesTestSupport.h"

#include "control/centre/StateChangeListener.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <vector>

namespace session_exclusive_test
{
using quelbrane_engine::Pad;
using session_services_test::ServicesRig;

using Place = std::pair<int, int>;

/** The pads that play when the starting pad (2, 3) asks for its exclusive play. */
const std::vector<Place> exclusivePlaying { { 0, 0 }, { 2, 0 }, { 5, 3 }, { 8, 3 }, { 2, 7 }, { 9, 9 } };
constexpr int exclusiveStartColumn = 2;
constexpr int exclusiveStartRow = 3;
constexpr int exclusiveQuantize = 4;

struct ExclusiveRow
{
    const char* name;
    int exclusiveMode;
    bool autopilotRunning;
    std::set<Place> stopped;
};

const std::set<Place> exclusiveSameColumn { { 2, 0 }, { 2, 7 } };

class SessionExclusivePlay : public testing::TestWithParam<ExclusiveRow>
{
};

/** The pad places whose QuantizePending went on, in the order they were posted. */
class ExclusivePendingRecorder final : public control::StateChangeListener
{
public:
    void controlStateChanged (const control::ControlState& state) override
    {
        const auto& address = state.getAddress();
        const int family = address.getFamily().getValue();
        if (address.getNumber().getValue() != Pad::quantizePendingControl || family < Pad::firstPadFamily || family > 25)
            return;
        if (! state.getValue().isLogic() || ! state.getValue().getLogic())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        places.emplace_back (family - Pad::firstPadFamily, address.getInstance().getValue() - 1);
    }

    std::vector<Place> get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return places;
    }

private:
    std::mutex mutex;
    std::vector<Place> places;
};

// Modes 0 (grid), 1 (column), 2 (row) and 3 (none) stop the other loop pads with the given
// quantise; the running autopilot makes any mode column-exclusive.
TEST_P (SessionExclusivePlay, StopsTheOtherPadsOfTheModeWithTheQuantise)
{
    const auto& row = GetParam();
    ServicesRig rig;
    rig.startPlaying (exclusivePlaying, exclusiveQuantize);
    for (const auto& [column, r] : exclusivePlaying)
        ASSERT_TRUE (rig.loop (column, r).isPlaying()) << column << "," << r;
    ASSERT_TRUE (rig.clock().isRunning());

    rig.session->setExclusiveMode (row.exclusiveMode);
    rig.parts.autopilot->running = row.autopilotRunning;
    ASSERT_TRUE (rig.finishRegistration());
    ExclusivePendingRecorder recorder;
    rig.centre->addStateChangeListener (&recorder);
    rig.session->applyExclusivePlay (exclusiveStartColumn, exclusiveStartRow, exclusiveQuantize, 0);

    for (const auto& place : exclusivePlaying)
    {
        auto& pad = rig.loop (place.first, place.second);
        const bool expectStop = row.stopped.count (place) > 0;
        EXPECT_EQ (pad.isQuantizePending() && pad.getTargetState() == 0, expectStop) << place.first << "," << place.second;
        EXPECT_TRUE (pad.isPlaying()) << "a quantised stop waits for its boundary";
    }

    // Mode 0 visits the grid column by column inside row by row.
    if (row.exclusiveMode == 0 && ! row.autopilotRunning)
    {
        const std::vector<Place> order { { 0, 0 }, { 2, 0 }, { 5, 3 }, { 8, 3 }, { 2, 7 }, { 9, 9 } };
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return recorder.get().size() >= order.size(); }));
        EXPECT_EQ (recorder.get(), order);
    }
    rig.centre->removeStateChangeListener (&recorder);

    // At the boundary the stops take effect; the rest plays on.
    rig.settle (static_cast<int> (session_services_test::stepSamples (exclusiveQuantize, 120.0) / session_services_test::servicesBlock) + 8);
    for (const auto& place : exclusivePlaying)
        EXPECT_EQ (rig.loop (place.first, place.second).isPlaying(), row.stopped.count (place) == 0) << place.first << "," << place.second;
}

INSTANTIATE_TEST_SUITE_P (
    Table, SessionExclusivePlay,
    testing::Values (ExclusiveRow { "grid", 0, false, { { 0, 0 }, { 2, 0 }, { 5, 3 }, { 8, 3 }, { 2, 7 }, { 9, 9 } } },
                     ExclusiveRow { "column", 1, false, exclusiveSameColumn },
                     ExclusiveRow { "row", 2, false, { { 5, 3 }, { 8, 3 } } },
                     ExclusiveRow { "none", 3, false, {} },
                     ExclusiveRow { "gridWithAutopilot", 0, true, exclusiveSameColumn },
                     ExclusiveRow { "rowWithAutopilot", 2, true, exclusiveSameColumn },
                     ExclusiveRow { "noneWithAutopilot", 3, true, exclusiveSameColumn }),
    [] (const testing::TestParamInfo<ExclusiveRow>& info) { return std::string (info.param.name); });

//==============================================================================
struct ChokeRow
{
    const char* name;
    int column;
    int row;
    /** The drumming index the rule leaves alone. */
    int own;
};

class SessionChokeGroups : public testing::TestWithParam<ChokeRow>
{
};

// A choke group stops every other drum pad of the group at once, whatever the exclusive
// mode (3 stops no loop pad); the pad's own drumming index comes from its column: row +
// (column - N) x N from N on, row + N x column for a negative column, the row otherwise.
TEST_P (SessionChokeGroups, StopsTheOtherDrumPadsOfTheGroupAtOnce)
{
    const auto& row = GetParam();
    ServicesRig rig;
    const std::vector<int> choked { 3, 17, 23, 40 };
    constexpr int otherGroupPad = 5;
    for (const int i : choked)
        rig.load (rig.drum (i), Pad::oneShotMode);
    rig.load (rig.drum (otherGroupPad), Pad::oneShotMode);
    rig.startPlaying ({ { 4, 4 } }, Pad::quantizeNone);
    // Pressed before they join their groups: a press in a group would choke the others.
    for (const int i : choked)
        ServicesRig::press (rig.drum (i));
    ServicesRig::press (rig.drum (otherGroupPad));
    rig.settle (16);
    for (const int i : choked)
    {
        ASSERT_TRUE (rig.drum (i).isPlaying()) << i;
        rig.drum (i).setChokeGroup (2);
    }
    ASSERT_TRUE (rig.drum (otherGroupPad).isPlaying());
    rig.drum (otherGroupPad).setChokeGroup (1);
    ASSERT_TRUE (rig.loop (4, 4).isPlaying());

    rig.session->setExclusiveMode (3);
    rig.session->applyExclusivePlay (row.column, row.row, 4, 2);
    // At once: no quantised stop waits; the next block stops them.
    for (const int i : choked)
        EXPECT_FALSE (rig.drum (i).isQuantizePending()) << i;
    rig.settle();
    for (const int i : choked)
        EXPECT_EQ (rig.drum (i).isPlaying(), i == row.own) << "drum pad " << i;
    EXPECT_TRUE (rig.drum (otherGroupPad).isPlaying()) << "another group is left alone";
    EXPECT_TRUE (rig.loop (4, 4).isPlaying()) << "mode 3 stops no loop pad";
}

INSTANTIATE_TEST_SUITE_P (Table, SessionChokeGroups,
                          testing::Values (ChokeRow { "drumColumn", 12, 3, 23 }, ChokeRow { "secondDrumColumn", 11, 7, 17 },
                                           ChokeRow { "negativeColumn", -1, 13, 3 }, ChokeRow { "loopColumn", 4, 40, 40 }),
                          [] (const testing::TestParamInfo<ChokeRow>& info) { return std::string (info.param.name); });
//==============================================================================
// Presses one after another before the processors have taken the first start: the pad
// pressed last plays, whichever of them the block renders first.
struct LatestPressRow
{
    const char* name;
    int firstRow;
    int secondRow;
};

class SessionExclusiveLatestPress : public testing::TestWithParam<LatestPressRow>
{
};

TEST_P (SessionExclusiveLatestPress, LeavesOnlyThePadPressedLastPlaying)
{
    const auto& row = GetParam();
    ServicesRig rig;
    rig.startPlaying ({ { 6, 6 } }, Pad::quantizeNone); // starts the clock
    rig.session->setExclusiveMode (1);
    auto& first = rig.loop (2, row.firstRow);
    auto& second = rig.loop (2, row.secondRow);
    rig.load (first);
    rig.load (second);
    rig.render();

    ServicesRig::press (first);
    ServicesRig::press (second); // no block in between: the first has not started yet
    rig.settle();
    EXPECT_FALSE (first.isPlaying());
    EXPECT_TRUE (second.isPlaying());
    EXPECT_TRUE (rig.loop (6, 6).isPlaying()) << "another column plays on";
}

INSTANTIATE_TEST_SUITE_P (Table, SessionExclusiveLatestPress,
                          testing::Values (LatestPressRow { "upperFirst", 1, 5 }, LatestPressRow { "lowerFirst", 5, 1 }),
                          [] (const testing::TestParamInfo<LatestPressRow>& info) { return std::string (info.param.name); });

//==============================================================================
// Two pads that started without seeing each other (presses on two threads at the same
// moment): stand-in here, pads pressed while their rule did not yet bind them, which it
// does before the block that starts them. When they start, at most one keeps playing.
struct SimultaneousStartRow
{
    const char* name;
    bool drumChoke;     // two drum pads of one choke group, else two loop pads of a column
    int quantizeIndex;  // the loop pads' own quantise (none: at once)
};

class SessionExclusiveSimultaneousStart : public testing::TestWithParam<SimultaneousStartRow>
{
};

TEST_P (SessionExclusiveSimultaneousStart, LeavesOnePadOfTheGroupPlaying)
{
    const auto& row = GetParam();
    ServicesRig rig;
    rig.startPlaying ({ { 6, 6 } }, Pad::quantizeNone); // starts the clock
    rig.session->setExclusiveMode (3);
    auto& a = row.drumChoke ? rig.drum (3) : rig.loop (2, 1);
    auto& b = row.drumChoke ? rig.drum (17) : rig.loop (2, 5);
    rig.load (a, row.drumChoke ? Pad::oneShotMode : Pad::loopMode, row.quantizeIndex);
    rig.load (b, row.drumChoke ? Pad::oneShotMode : Pad::loopMode, row.quantizeIndex);
    rig.render();

    ServicesRig::press (a);
    ServicesRig::press (b);
    if (row.drumChoke)
    {
        a.setChokeGroup (2);
        b.setChokeGroup (2);
    }
    else
    {
        rig.session->setExclusiveMode (1);
    }
    rig.settle (static_cast<int> (session_services_test::stepSamples (4, 120.0) / session_services_test::servicesBlock) + 8);
    EXPECT_EQ ((a.isPlaying() ? 1 : 0) + (b.isPlaying() ? 1 : 0), 1);
    EXPECT_TRUE (rig.loop (6, 6).isPlaying()) << "a pad outside the group plays on";
}

INSTANTIATE_TEST_SUITE_P (Table, SessionExclusiveSimultaneousStart,
                          testing::Values (SimultaneousStartRow { "columnAtOnce", false, Pad::quantizeNone },
                                           SimultaneousStartRow { "columnOnTheSameBeat", false, 4 },
                                           SimultaneousStartRow { "chokeGroup", true, Pad::quantizeNone }),
                          [] (const testing::TestParamInfo<SimultaneousStartRow>& info) { return std::string (info.param.name); });
} // namespace session_exclusive_test
