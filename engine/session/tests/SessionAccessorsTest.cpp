/*
 * Checks what a freshly built session answers through its lookup methods, setters and listener
 * calls, in the standard setup, without drumming and in the video edition. Each test builds its
 * own rig, which owns the session and the parts around it, and then compares the session's answers
 * with fixed values or with the rig's own parts. The boundaries get the most attention: the last
 * valid index, the first one past it, and negative ones. No pack is loaded, so the values seen are
 * defaults or what a test has just set.
 */
#include "control/modifiers/ModifierCondition.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

namespace session_accessors_test
{
using quelbrane_engine::Pad;
using session_rig::SessionTestRig;

/** What getPad should give: a loop pad (column, row), a drum pad by index, or none. */
struct PadCase
{
    int column, row;
    enum Kind
    {
        none,
        loop,
        drum
    } kind;
    // Read for drum cases only; it stands last so that loop and none rows can leave it out.
    int drumIndex = -1;
};

// Looks up each case in turn and names the variant and position in any failure. A failed ASSERT
// returns from this helper only: the remaining cases of that table are skipped, but the calling
// test carries on with its next variant.
void expectPads (SessionTestRig& rig, const std::vector<PadCase>& cases, const char* variant)
{
    auto& session = *rig.session;
    for (const auto& c : cases)
    {
        const auto* pad = session.getPad (c.column, c.row);
        const auto where = std::string (variant) + " (" + std::to_string (c.column) + ", " + std::to_string (c.row) + ")";
        switch (c.kind)
        {
            case PadCase::none: EXPECT_EQ (pad, nullptr) << where; break;
            case PadCase::loop:
                ASSERT_NE (pad, nullptr) << where;
                EXPECT_EQ (pad->getKind(), 0) << where;
                EXPECT_EQ (pad->getColumn(), c.column) << where;
                EXPECT_EQ (pad->getRow(), c.row) << where;
                break;
            case PadCase::drum:
                // The grid must exist before the next line asks it for a pad.
                ASSERT_NE (session.getDrummingGrid(), nullptr) << where;
                EXPECT_EQ (pad, session.getDrummingGrid()->getPad (c.drumIndex)) << where;
                // Two nulls would satisfy the comparison above, so null is ruled out separately
                // before the pad is read.
                ASSERT_NE (pad, nullptr) << where;
                EXPECT_EQ (pad->getKind(), 1) << where;
                break;
        }
    }
}

TEST (SessionAccessors, PadsByColumnAndRowInEveryVariant)
{
    {
        SessionTestRig rig;
        // With ten rows and columns per grid, columns 10 to 19 address the drum pads as (column -
        // 10) * 10 + row: (12, 3) gives 2 * 10 + 3 = 23. For a negative column the row alone is
        // the drum index, so (-1, 5) gives 5 and (-7, 9) gives 9.
        expectPads (rig,
                    { { 0, 0, PadCase::loop },
                      { 9, 9, PadCase::loop },
                      { 4, 10, PadCase::none },
                      { 4, -1, PadCase::none },
                      { 10, 0, PadCase::drum, 0 },
                      { 12, 3, PadCase::drum, 23 },
                      { 19, 9, PadCase::drum, 99 },
                      { 20, 0, PadCase::none },
                      { 19, 10, PadCase::none },
                      { -1, 5, PadCase::drum, 5 },
                      { -7, 9, PadCase::drum, 9 } },
                    "standard");
        // Column 2 of grid 1 is column 10 + 2 of the joined numbering, while grid 0 keeps its
        // columns unchanged.
        EXPECT_EQ (rig.session->getPadOfGrid (1, 2, 3), rig.session->getPad (12, 3));
        EXPECT_EQ (rig.session->getPadOfGrid (0, 2, 3), rig.session->getPad (2, 3));
    }
    {
        SessionTestRig rig (session_rig::withoutDrumming());
        // Positions that reach drum pads in the standard setup, negative columns included, give
        // null here.
        expectPads (rig, { { 3, 3, PadCase::loop }, { 10, 0, PadCase::none }, { -1, 5, PadCase::none }, { 12, 3, PadCase::none } },
                    "without drumming");
    }
    {
        SessionTestRig rig (session_rig::videoEdition (true));
        // The grid side is 8 here, so drum columns start at 8 and (10, 3) gives (10 - 8) * 8 + 3 =
        // 19. Row 8 and column 16 are the first ones outside.
        expectPads (rig,
                    { { 7, 7, PadCase::loop }, { 8, 0, PadCase::drum, 0 }, { 10, 3, PadCase::drum, 19 }, { 7, 8, PadCase::none },
                      { 16, 0, PadCase::none } },
                    "video");
    }
}

TEST (SessionAccessors, ChannelsLinesSlotsAndFocusedPadsOutOfRangeAreNull)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_NE (session.getMixerChannel (9), nullptr);
    EXPECT_EQ (session.getMixerChannel (9)->getColumn(), 9);
    EXPECT_EQ (session.getMixerChannel (10), nullptr);
    EXPECT_EQ (session.getMixerChannel (-1), nullptr);
    EXPECT_NE (session.getPadLine (9), nullptr);
    EXPECT_EQ (session.getPadLine (10), nullptr);
    EXPECT_NE (session.getFx (20), nullptr);
    EXPECT_EQ (session.getFx (21), nullptr);
    EXPECT_EQ (session.getFx (-1), nullptr);

    EXPECT_EQ (session.getFocusedPad (0), rig.parts.focusedPads[0]);
    EXPECT_EQ (session.getFocusedPad (1), rig.parts.focusedPads[1]);
    // An index other than 0 or 1 falls back to the first focused pad instead of giving null.
    EXPECT_EQ (session.getFocusedPad (5), rig.parts.focusedPads[0]);
    EXPECT_EQ (session.getFocusedPad (-1), rig.parts.focusedPads[0]);

    // Index 1 does not fall back when there is no drumming: it gives null, so callers must check
    // for it.
    SessionTestRig withoutDrums (session_rig::withoutDrumming());
    EXPECT_EQ (withoutDrums.session->getFocusedPad (1), nullptr);
}

TEST (SessionAccessors, GridSizeAndPackValuesWithoutAPack)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_EQ (session.getGridSize(), 0);
    EXPECT_EQ (session.getColumnCount(), 0);
    EXPECT_EQ (session.getRowCount(), 0);
    EXPECT_DOUBLE_EQ (session.getQuantize(), 4.0);
    EXPECT_DOUBLE_EQ (session.getDrumQuantize(), 0.125);
    EXPECT_DOUBLE_EQ (session.getPackBpm(), 0.0);
    EXPECT_EQ (session.getGridId (0), -1);
    EXPECT_EQ (session.getGridId (1), -1);

    session.setLoadedGrid (10, 6);
    // Columns sit in the upper 16 bits and rows in the lower: 10 * 65536 + 6 = 655366.
    EXPECT_EQ (session.getGridSize(), 655366);
    // 14 columns are cut to the grid side of 10, so the packed size stays the same.
    session.setLoadedGrid (14, 6);
    EXPECT_EQ (session.getColumnCount(), 10) << "capped at N";
    EXPECT_EQ (session.getGridSize(), 655366);
}

TEST (SessionAccessors, ShownGridExclusiveModeAndRecordingDefaults)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_EQ (session.getGridViewIndex(), 0);
    // Odd numbers show grid 1 and even ones grid 0. The negative odd case matters because -3 % 2
    // is -1 in C++, which is not a valid grid index.
    for (const auto& [given, shown] : std::vector<std::pair<int, int>> { { 1, 1 }, { 4, 0 }, { -3, 1 }, { -2, 0 }, { 7, 1 } })
    {
        session.setGridViewIndex (given);
        EXPECT_EQ (session.getGridViewIndex(), shown) << given;
    }

    // Values are clamped to 0..3 rather than refused: 7 is stored as 3 and -2 as 0.
    for (const auto& [given, stored] : std::vector<std::pair<int, int>> { { 0, 0 }, { 2, 2 }, { 3, 3 }, { 7, 3 }, { -2, 0 } })
    {
        session.setExclusiveMode (given);
        EXPECT_EQ (session.getExclusiveMode(), stored) << given;
    }

    EXPECT_EQ (session.getDrummingRecordMode(), 2);
    session.setDrummingRecordMode (0);
    EXPECT_EQ (session.getDrummingRecordMode(), 0);
    EXPECT_TRUE (session.isRecordLengthFromPad());
    EXPECT_FALSE (session.isAutopilotRunning());
    // Set on the autopilot directly, without telling the session, so the session has to ask it on
    // each call instead of keeping a copy.
    rig.parts.autopilot->running = true;
    EXPECT_TRUE (session.isAutopilotRunning());
}

TEST (SessionAccessors, TheMixerChannelOfAPad)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    // A loop pad's channel is its column, whereas a drum pad's channel is decided by the drumming
    // grid.
    EXPECT_EQ (session.getMixerChannelOfPad (*session.getPad (4, 2)), 4);
    auto* drumPad = session.getPad (13, 2);
    ASSERT_NE (drumPad, nullptr);
    EXPECT_EQ (session.getMixerChannelOfPad (*drumPad), session.getDrummingGrid()->getChannelOfPad (drumPad));
}

TEST (SessionAccessors, ColumnColoursFollowTheColumnsDefaults)
{
    SessionTestRig rig;
    const int expected[] = { 9, 13, 14, 2, 1, 10, 6, 4, 8, 7 };
    for (int c = 0; c < 10; ++c)
        EXPECT_EQ (rig.session->getColumnColorId (c), expected[c]) << c;
    EXPECT_EQ (rig.session->getColumnColorId (10), -1);
    EXPECT_EQ (rig.session->getColumnColorId (-1), -1);
}
} // namespace session_accessors_test

namespace session_accessors_test
{
TEST (SessionAccessors, TheSessionDeclaresTheShiftModifierAndIsTheControlRoot)
{
    SessionTestRig rig;
    control::ControlDescription shift;
    // The description is filled in through the second argument, so the checks below mean something
    // only if the lookup succeeded.
    ASSERT_TRUE (rig.centre->findControlDescription (control::ControlAddress (control::Channel<control::Mod> (1)), shift));
    EXPECT_EQ (shift.name, "ShiftLogic");
    // The trailing space is part of the expected text.
    EXPECT_EQ (shift.description, "Shift Logic ");
    EXPECT_EQ (shift.valueType, control::ControlValue::Logic);
    EXPECT_EQ (control::getModifierChannelType (1), control::ModifierChannelType::Logic);

    // Control lookup runs from the session to its device mapper and on to the editor; the three
    // checks fix that order.
    EXPECT_EQ (rig.centre->getRootControllable(), rig.session.get());
    EXPECT_EQ (rig.session->getNextControllable(), &rig.session->getDeviceMapper());
    EXPECT_EQ (rig.session->getDeviceMapper().getNextControllable(), &rig.editor);
    EXPECT_EQ (rig.session->getStringOutput (4), "BROWSE PACKS");
}
} // namespace session_accessors_test

namespace session_accessors_test
{
TEST (SessionAccessors, ListenersHearPadChangesOnceInOrderAndTheVideoObjectIsOne)
{
    SessionTestRig rig (session_rig::videoEdition (true));
    auto& session = *rig.session;
    auto* video = rig.parts.video;
    ASSERT_NE (video, nullptr);

    // Writes its tag into a vector shared with the other recorder, so one sequence shows both who
    // was called and in which order.
    struct Recorder final : quelbrane_engine::SessionListener
    {
        explicit Recorder (std::vector<int>& calls, int tag) : order (calls), id (tag) {}
        void padChanged (Pad&, int, int) override { order.push_back (id); }
        void gridSizeChanged (int, int) override {}
        std::vector<int>& order;
        const int id;
    };
    std::vector<int> order;
    Recorder first (order, 1), second (order, 2);
    session.addSessionListener (&first);
    session.addSessionListener (&second);
    // Adding a listener again neither doubles its calls nor moves it to the end: the order below
    // is 1, 2.
    session.addSessionListener (&first);

    // The position passed is one higher than the pad's own column and row, and the video object
    // receives 3 and 4 exactly as passed.
    session.notifyPadChanged (*session.getPad (2, 3), 3, 4);
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
    EXPECT_EQ (video->padChanges.load(), 1);
    EXPECT_EQ (video->lastColumn1.load(), 3);
    EXPECT_EQ (video->lastRow1.load(), 4);

    // One removal is enough although the listener was added twice; the second notification adds
    // only a 2.
    session.removeSessionListener (&first);
    session.notifyPadChanged (*session.getPad (2, 3), 3, 4);
    EXPECT_EQ (order, (std::vector<int> { 1, 2, 2 }));
    // The recorders are destroyed before the rig, being declared after it, so the session must not
    // still hold a pointer to one.
    session.removeSessionListener (&second);
}
} // namespace session_accessors_test
