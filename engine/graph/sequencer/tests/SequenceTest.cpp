/*
 * Checks the functions that edit sequence events in place or compute their times: snapping to a
 * grid, flagging duplicates, folding times into a loop and closing held pads. Each test feeds a
 * small list to one function and compares times and flags by index.
 */
#include "engine/graph/sequencer/Sequence.h"

#include <gtest/gtest.h>

#include <vector>

namespace sequencetest
{
using namespace quelbrane_engine;

SequenceEvent press (double time, int pad) { return { 0, time, true, false, pad }; }
SequenceEvent release (double time, int pad) { return { 1, time, true, false, pad }; }

TEST (SequenceQuantize, RoundsToTheNearestGridLineOrKeepsTheTimeWithoutAGrid)
{
    struct Row { double time; double beats; double expected; };
    const std::vector<Row> rows {
        { 180.0, 0.25, 125.0 }, { 190.0, 0.25, 250.0 }, { 62.4, 0.25, 0.0 }, { 180.0, -1.0, 180.0 },
        { 180.0, 0.0, 180.0 }, { 1010.0, 1.0, 1000.0 }, { 1260.0, 1.0, 1500.0 },
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ (quantizeSequenceTime (row.time, row.beats), row.expected) << row.time << " at " << row.beats;
}

TEST (SequenceDuplicates, RepeatsAndOrphanReleasesAreDisabledAndSameTickFollowersMerged)
{
    std::vector<SequenceEvent> events {
        press (0.0, 1),     // kept
        press (10.0, 1),    // second press of pad 1 in a row: disabled
        press (10.0, 2),    // kept; other pads do not count as "before"
        release (20.0, 3),  // release without a press of its pad: disabled
        release (30.0, 1),  // kept
        release (40.0, 1),  // repeat: disabled
        press (50.2, 4),    // kept, merged with its follower at tick 50
        release (50.7, 4),  // kept and merged
    };
    // Entries are flagged, not erased, so the indices still match. The tick is the time cut down
    // to a whole number: 50.2 and 50.7 share tick 50, where rounding would part them.
    flagDuplicateEvents (events);
    const std::vector<bool> enabled { true, false, true, false, true, false, true, true };
    const std::vector<bool> merged { false, false, false, false, false, false, true, true };
    for (std::size_t i = 0; i < events.size(); ++i)
    {
        EXPECT_EQ (events[i].enabled, enabled[i]) << i;
        EXPECT_EQ (events[i].merged, merged[i]) << i;
    }
}

// A release at an exact multiple of the length goes to the end, 2000, because at 0 it would come
// before its press. Negative times stay as they are.
TEST (SequenceFold, PutsTimesIntoTheLoopAndAReleaseOnZeroAtTheEnd)
{
    std::vector<SequenceEvent> events { press (2100.0, 1), release (4000.0, 1), press (4000.0, 2), press (0.0, 3), press (-1.0, 4) };
    foldEventsIntoLoop (events, 2000.0);
    EXPECT_DOUBLE_EQ (events[0].time, 100.0);
    EXPECT_DOUBLE_EQ (events[1].time, 2000.0);
    EXPECT_DOUBLE_EQ (events[2].time, 0.0);
    EXPECT_DOUBLE_EQ (events[3].time, 0.0);
    EXPECT_DOUBLE_EQ (events[4].time, -1.0);
}

TEST (SequenceClose, ReleasesEveryHeldPadInStoredOrder)
{
    // Pad 5 is pressed, released and pressed again, so it is held at the end. Its release still
    // comes first, by its first entry rather than its last press.
    std::vector<SequenceEvent> events { press (0.0, 5), press (10.0, 2), release (20.0, 5), press (30.0, 7), press (40.0, 5) };
    events.reserve (16);
    closeHeldPads (events, 2000.0);
    ASSERT_EQ (events.size(), 8u);
    EXPECT_EQ (events[5].padIndex, 5);
    EXPECT_EQ (events[6].padIndex, 2);
    EXPECT_EQ (events[7].padIndex, 7);
    for (std::size_t i = 5; i < 8; ++i)
    {
        EXPECT_FALSE (events[i].isPress());
        EXPECT_DOUBLE_EQ (events[i].time, 2000.0);
    }
}
} // namespace sequencetest
