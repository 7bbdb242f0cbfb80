// The focused pad: forwarding of the pad controls to its target and the states coming back
// under family 5, the focus and its wraps, the delayed focus of presses, the lock while the
// target records, the envelope-property selection, the forwarded pad slots, the editor's
// feed and the teardown.

#include "engine/pads/tests/FocusedPadTestSupport.h"

namespace focused_pad_forwarding_test
{
using control::ControlAction;
using control::ControlValue;
using focused_pad_test::FocusGrid;
using focused_pad_test::PlayingRow;
using quelbrane_engine::FocusedPad;
using quelbrane_engine::Pad;
using quelbrane_engine::SessionFeatures;

/** An action that sets a value of the control's type. */
ControlAction focusedSetActionFor (std::int32_t valueType)
{
    // Each value type gets an action of the same type with a fixed value, so a test can compare
    // what arrived with what was sent. A type outside the five gets a plain trigger.
    switch (valueType)
    {
        case ControlValue::Logic: return ControlAction (ControlAction::SetLogic, ControlValue::logic (true));
        case ControlValue::Integer: return ControlAction (ControlAction::SetInteger, ControlValue::integer (3));
        case ControlValue::Normal: return ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25));
        case ControlValue::Real: return ControlAction (ControlAction::SetReal, ControlValue::real (2.5));
        case ControlValue::String: return ControlAction (ControlAction::SetString, ControlValue::string ("x"));
        default: return ControlAction (ControlAction::Trigger);
    }
}

SessionFeatures focusedDrumFeatures()
{
    // The tests that make a focused pad of the drum kind start from these features, so that the
    // grid also has drum pads to focus.
    SessionFeatures features;
    features.drumming = true;
    return features;
}

// The parameter is the pad kind. Both kinds run through the same checks, with kind + 1 as the
// instance in the focused pad's family 5 address.
class FocusedPadForwarding : public ::testing::TestWithParam<int>
{
};

TEST_P (FocusedPadForwarding, EveryPadInputReachesTheTargetsOwnAddress)
{
    const int kind = GetParam();
    FocusGrid grid (focusedDrumFeatures(), 3, 3);
    auto& focused = grid.makeFocused (kind);
    grid.log.finishRegistration();
    // Focus positions count from 1 and grid indices from 0, so column 2, row 3 is the pad at (1,
    // 2).
    focused.setFocus (2, 3);
    auto& target = kind == Pad::drumPad ? grid.drum (1, 2) : grid.loop (1, 2);
    ASSERT_EQ (focused.getTarget(), &target);
    target.apply = false;

    control::ControlFamily family;
    control::ControlInstance instance;
    juce::String familyName;
    // The family is asked from the target instead of being written down, because it differs
    // between loop and drum pads.
    target.getControlIdentity (family, instance, familyName);

    int forwarded = 0;
    // The controls come from the target's own descriptions, so a newly added pad input is covered
    // without changing this test. Outputs and numbers above the last pad control are left out.
    for (int i = 0; i < target.getNumControls(); ++i)
    {
        control::ControlDescription description;
        ASSERT_TRUE (target.getControlDescription (i, description));
        const int number = description.address.getNumber().getValue();
        if (! description.isInput() || number > FocusedPad::lastPadControl)
            continue;
        SCOPED_TRACE (number);
        const auto action = focusedSetActionFor (description.valueType);
        // The command is sent with the focused pad's address and must arrive exactly once, with
        // the address replaced by the target's own and the action unchanged.
        EXPECT_TRUE (focused.performAction (FocusGrid::command (5, kind + 1, number, action), grid.log.centre->getModifiers()));
        const auto received = target.takeReceived();
        ASSERT_EQ (received.size(), 1u);
        EXPECT_EQ (received[0].getAddress(), description.address);
        EXPECT_EQ (received[0].getAction(), action);
        ++forwarded;
    }
    // Guards against an empty pass: if the filter above skipped too much, the loop would succeed
    // without checking anything.
    EXPECT_GT (forwarded, 40);

    // 129 edits the selected envelope property: pad control 57 + selection.
    focused.setSelectedAdsrProperty (2);
    const auto normal = focusedSetActionFor (ControlValue::Normal);
    EXPECT_TRUE (focused.performAction (FocusGrid::command (5, kind + 1, FocusedPad::activeAdsrPropertyControl, normal),
                                        grid.log.centre->getModifiers()));
    auto received = target.takeReceived();
    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0].getAddress().getNumber().getValue(), Pad::attackControl);
    EXPECT_EQ (received[0].getAddress().getFamily(), family);

    // The focused pad's own controls never reach the target.
    for (int number : { 125, 126, 127, 128, 130 })
    {
        // Control 130 takes a logic value and the other four an integer. The result of
        // performAction() is not checked, since what counts is that the target received nothing.
        const auto action = number == 130 ? focusedSetActionFor (ControlValue::Logic) : ControlAction (ControlAction::SetInteger, ControlValue::integer (2));
        focused.performAction (FocusGrid::command (5, kind + 1, number, action), grid.log.centre->getModifiers());
        EXPECT_TRUE (target.takeReceived().empty()) << number;
    }
}

TEST_P (FocusedPadForwarding, WithoutATargetForwardedActionsAndReadsFail)
{
    const int kind = GetParam();
    FocusGrid grid (focusedDrumFeatures(), 3, 3);
    auto& focused = grid.makeFocused (kind);
    grid.log.finishRegistration();
    // Column 0 is accepted as a position but has no pad, which leaves the focused pad without a
    // target.
    focused.setFocus (0, 1);
    ASSERT_EQ (focused.getTarget(), nullptr);

    const auto& modifiers = grid.log.centre->getModifiers();
    // Both entry points, performAction() and handleAction(), have to report failure when there is
    // nothing to forward to.
    EXPECT_FALSE (focused.performAction (FocusGrid::command (5, kind + 1, Pad::volumeControl, focusedSetActionFor (ControlValue::Normal)), modifiers));
    EXPECT_FALSE (focused.handleAction (FocusGrid::command (5, kind + 1, Pad::stateControl, focusedSetActionFor (ControlValue::Logic)), modifiers));
    ControlValue value;
    EXPECT_FALSE (focused.getControlValue (FocusGrid::command (5, kind + 1, Pad::volumeControl, {}).getAddress(), value));
    // Own controls still answer.
    EXPECT_TRUE (focused.getControlValue (FocusGrid::command (5, kind + 1, FocusedPad::focusControl, {}).getAddress(), value));
    // The packed focus holds the column in the upper 16 bits and the row in the lower ones, so
    // column 0, row 1 reads as 1.
    EXPECT_EQ (value.getInteger(), (0 << 16) | 1);
}

INSTANTIATE_TEST_SUITE_P (Table, FocusedPadForwarding, ::testing::Values (static_cast<int> (Pad::loopPad), static_cast<int> (Pad::drumPad)));

TEST (FocusedPadPublishing, AForwardedValueIsPostedUnderFamilyFiveAndTheTargetsAddress)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    // This is loop (1, 0). Its own address is family 7, instance 1: the family grows with the
    // column and the instance is the row counted from 1.
    focused.setFocus (2, 1);
    // The focus has posted the target's states under family 5. They are cleared so that the counts
    // below cover just the volume action.
    grid.log.clear();

    const auto& modifiers = grid.log.centre->getModifiers();
    EXPECT_TRUE (focused.performAction (FocusGrid::command (5, 1, Pad::volumeControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.25))),
                                        modifiers));
    EXPECT_DOUBLE_EQ (grid.loop (1, 0).getVolume(), 0.25);
    const auto underFocus = grid.log.valuesOf (Pad::volumeControl, 5, 1);
    ASSERT_EQ (underFocus.size(), 1u);
    EXPECT_DOUBLE_EQ (underFocus[0].getNormal(), 0.25);
    // The pad's own post and the focused pad's second one.
    const auto underTarget = grid.log.valuesOf (Pad::volumeControl, 7, 1);
    ASSERT_EQ (underTarget.size(), 2u);
    EXPECT_DOUBLE_EQ (underTarget[1].getNormal(), 0.25);

    // 129 is published under 129 only, with the value read back from the target's control.
    grid.log.clear();
    // Property 4 is the sustain, so the value posted under 129 is compared with the target's
    // sustain control.
    focused.setSelectedAdsrProperty (4);
    EXPECT_TRUE (focused.performAction (
        FocusGrid::command (5, 1, FocusedPad::activeAdsrPropertyControl, ControlAction (ControlAction::SetNormal, ControlValue::normal (0.5))),
        modifiers));
    ControlValue sustain;
    ASSERT_TRUE (grid.loop (1, 0).getControlValue (FocusGrid::command (7, 1, Pad::sustainControl, {}).getAddress(), sustain));
    const auto active = grid.log.valuesOf (FocusedPad::activeAdsrPropertyControl, 5, 1);
    ASSERT_FALSE (active.empty());
    // Selecting the property can post a value under 129 before the action does, so the last one
    // posted is compared.
    EXPECT_DOUBLE_EQ (active.back().getNormal(), sustain.getNormal());
    EXPECT_TRUE (grid.log.valuesOf (FocusedPad::activeAdsrPropertyControl, 7, 1).empty());
}

TEST (FocusedPadPublishing, AFocusPostsItsPositionAndTheTargetsStatesUnderFamilyFive)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    // The volume is set before the log is cleared and before the pad is focused. The 0.75 seen
    // below can therefore come just from the focus change.
    grid.loop (2, 1).setVolume (0.75);
    grid.log.clear();

    focused.setFocus (3, 2);
    const auto focus = grid.log.valuesOf (FocusedPad::focusControl, 5, 1);
    ASSERT_FALSE (focus.empty());
    // The position is looked up as the first focus post. Column 3, row 2 is packed as 3 * 65536 +
    // 2 = 196610.
    EXPECT_EQ (focus.front().getInteger(), (3 << 16) | 2);
    const auto volume = grid.log.valuesOf (Pad::volumeControl, 5, 1);
    ASSERT_EQ (volume.size(), 1u);
    EXPECT_DOUBLE_EQ (volume[0].getNormal(), 0.75);
}

//==============================================================================
struct FocusedWrapCase
{
    // The coordinate asked for, the number of columns or rows, and the coordinate that must come
    // out.
    int value, count, expected;
};

class FocusedPadWrap : public ::testing::TestWithParam<FocusedWrapCase>
{
};

TEST_P (FocusedPadWrap, WrapsIntoOneToCount)
{
    const auto c = GetParam();
    EXPECT_EQ (FocusedPad::wrapFocusCoordinate (c.value, c.count), c.expected);
}

// Coordinates run from 1 to the count. With a count of 4, 0 becomes 4, -1 becomes 3, 5 becomes 1
// and 9, two rounds on, also becomes 1. A count of 0 leaves nothing to wrap into and gives 0.
INSTANTIATE_TEST_SUITE_P (Table, FocusedPadWrap,
                          ::testing::Values (FocusedWrapCase { 0, 4, 4 }, FocusedWrapCase { 5, 4, 1 }, FocusedWrapCase { -1, 4, 3 },
                                             FocusedWrapCase { 4, 4, 4 }, FocusedWrapCase { 9, 4, 1 }, FocusedWrapCase { 3, 0, 0 }));

TEST (FocusedPadFocus, PackedFocusMovesToColumnAndRowAndReadsBack)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0));
    EXPECT_EQ (focused.getFocusControl(), (1 << 16) | 1);

    // 196610 is 3 * 65536 + 2, which unpacks to column 3 and row 2, the pad at (2, 1).
    focused.setFocusControl (196610);
    EXPECT_EQ (focused.getFocusColumn(), 3);
    EXPECT_EQ (focused.getFocusRow(), 2);
    EXPECT_EQ (focused.getTarget(), &grid.loop (2, 1));
    EXPECT_EQ (focused.getFocusControl(), 196610);
    EXPECT_TRUE (focused.isFocusedAt (3, 2));
    EXPECT_TRUE (focused.isTargetAt (3, 2));

    // A reset goes back to the first pad, the target that a new focused pad starts with.
    focused.resetFocus();
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0));
}

TEST (FocusedPadFocus, ColumnAndRowControlsWrapOverTheLoadedPack)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    struct Case
    {
        bool column;
        int value, expectedColumn, expectedRow;
    };
    focused.setFocus (2, 2);
    // The focus is not reset between the cases, so each starts where the one before ended and
    // their order matters. Column -1 leaves the focus at column 3, which is why both row cases
    // expect column 3.
    for (const auto& c : { Case { true, 0, 4, 2 }, Case { true, 5, 1, 2 }, Case { true, -1, 3, 2 }, Case { false, 0, 3, 4 },
                           Case { false, 6, 3, 2 } })
    {
        if (c.column)
            focused.setFocusColumn (c.value);
        else
            focused.setFocusRow (c.value);
        EXPECT_EQ (focused.getFocusColumn(), c.expectedColumn) << c.value;
        EXPECT_EQ (focused.getFocusRow(), c.expectedRow) << c.value;
        EXPECT_EQ (focused.getTarget(), &grid.loop (c.expectedColumn - 1, c.expectedRow - 1));
    }

    // With no loaded columns or rows there is no range to wrap into. Both requests are dropped and
    // the focus stays at column 3, row 2, where the last case left it.
    grid.session.loadedColumns = 0;
    grid.session.loadedRows = 0;
    focused.setFocusColumn (1);
    focused.setFocusRow (1);
    EXPECT_EQ (focused.getFocusControl(), (3 << 16) | 2);
}

TEST (FocusedPadFocus, DrumKindFollowsTheDrumGridAndLeavesTheLoopFocusAlone)
{
    FocusGrid grid (focusedDrumFeatures());
    auto& loop = grid.makeFocused (Pad::loopPad);
    auto& drum = grid.makeFocused (Pad::drumPad);
    EXPECT_EQ (drum.getTarget(), &grid.drum (0, 0));

    // setFocus() counts drum columns from 1 within the drum grid, while isTargetAt() below takes
    // the column counted across both kinds: drum column 3 is 10 + 3 = 13.
    drum.setFocus (3, 2);
    EXPECT_EQ (drum.getTarget(), &grid.drum (2, 1));
    // The session asks with the pad's own column: drum columns come after the loop ones.
    EXPECT_TRUE (drum.isTargetAt (10 + 3, 2));
    EXPECT_FALSE (drum.isTargetAt (3, 2));
    EXPECT_EQ (loop.getTarget(), &grid.loop (0, 0));
}

TEST (FocusedPadFocus, PositionsWithoutAPadLeaveNoTargetAndKeepTheValues)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    // One position past the loop columns, one in column 0 and one below the last row of the grid.
    // They are accepted as positions although no pad is found there.
    for (const auto& position : { std::pair { 11, 1 }, std::pair { 0, 2 }, std::pair { 4, 5 } })
    {
        focused.setFocus (position.first, position.second);
        EXPECT_EQ (focused.getTarget(), nullptr) << position.first << "," << position.second;
        EXPECT_EQ (focused.getFocusColumn(), position.first);
        EXPECT_EQ (focused.getFocusRow(), position.second);
        // The coordinates are kept, yet isFocusedAt() answers false because it also needs a
        // target.
        EXPECT_FALSE (focused.isFocusedAt (position.first, position.second));
    }
    // Refused positions change nothing.
    focused.setFocus (2, 2);
    // Column 0 is accepted above, but a negative column or row 0 is refused before anything is
    // stored, so loop (1, 1) stays the target.
    for (const auto& refused : { std::pair { -1, 1 }, std::pair { 2, 0 }, std::pair { 12, 0 } })
    {
        focused.setFocus (refused.first, refused.second);
        EXPECT_EQ (focused.getTarget(), &grid.loop (1, 1));
    }
}

TEST (FocusedPadDelay, OfTwoPressesWithinTheDelayOnlyTheSecondFocuses)
{
    // The manual time source is installed before the grid is made, so the focused pads take their
    // delays from it. Being declared first, it also outlives them.
    core::ManualTimerSource time;
    core::ScopedTimerSource installed (time);
    FocusGrid grid (focusedDrumFeatures());
    auto& loop = grid.makeFocused (Pad::loopPad);
    auto& drum = grid.makeFocused (Pad::drumPad);

    loop.focusDelayed (2, 1);
    time.advance (150.0);
    // The second press comes at 150 and starts the delay of 200 again, so it is due at 350. At 349
    // the first press, which would have been due at 200, must not have moved the focus either.
    loop.focusDelayed (3, 4);
    time.advance (199.0);
    EXPECT_EQ (loop.getTarget(), &grid.loop (0, 0));
    time.advance (1.0);
    EXPECT_EQ (loop.getTarget(), &grid.loop (2, 3));
    // Well after both delays the target is still that of the second press, so the first one was
    // dropped and not just put off.
    time.advance (500.0);
    EXPECT_EQ (loop.getTarget(), &grid.loop (2, 3));

    // The drum kind is asked with the absolute column.
    drum.focusDelayed (10 + 2, 3);
    // Absolute column 12 is drum column 2, so the target is drum (1, 2). The loop kind keeps its
    // own focus.
    time.advance (200.0);
    EXPECT_EQ (drum.getTarget(), &grid.drum (1, 2));
    EXPECT_EQ (loop.getTarget(), &grid.loop (2, 3));
}

TEST (FocusedPadLock, SuspendedFocusDropsRequestsWithoutPosting)
{
    core::ManualTimerSource time;
    core::ScopedTimerSource installed (time);
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    grid.log.clear();

    focused.setFocusSuspended (true);
    EXPECT_TRUE (focused.isFocusSuspended());
    // One immediate and one delayed request are made during the suspension. Time moves past the
    // delay both before and after the lift, which shows that neither request is kept for later.
    focused.setFocus (2, 2);
    focused.requestFocus (3, 3);
    time.advance (300.0);
    focused.setFocusSuspended (false);
    time.advance (300.0);
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0));
    // A suspended focus is silent: unlike the lock of a recording target, it posts no denial.
    EXPECT_TRUE (grid.log.valuesOf (FocusedPad::focusChangeDeniedControl).empty());
    EXPECT_TRUE (grid.log.valuesOf (FocusedPad::focusControl).empty());
}

TEST (FocusedPadLock, TwoHoldsOfTheSuspensionKeepItUntilBothAreLifted)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    // Two pads of the kind record: the first to end must not lift the other's hold.
    focused.setFocusSuspended (true);
    focused.setFocusSuspended (true);
    // The holds are counted. After two holds and one lift one hold remains, so the move below is
    // still dropped.
    focused.setFocusSuspended (false);
    EXPECT_TRUE (focused.isFocusSuspended());
    focused.setFocus (2, 2);
    EXPECT_EQ (focused.getTarget(), &grid.loop (0, 0));
    focused.setFocusSuspended (false);
    EXPECT_FALSE (focused.isFocusSuspended());
    // A lift without a hold leaves nothing owed.
    focused.setFocusSuspended (false);
    focused.setFocusSuspended (true);
    EXPECT_TRUE (focused.isFocusSuspended());
    focused.setFocusSuspended (false);
    EXPECT_FALSE (focused.isFocusSuspended());
    focused.setFocus (2, 2);
    EXPECT_EQ (focused.getTarget(), &grid.loop (1, 1));
}

TEST (FocusedPadLock, WhileTheTargetWaitsOrRecordsAMoveIsDeniedByThePadAsked)
{
    PlayingRow fixture;
    const int row1 = PlayingRow::row + 1;
    // The three pads of the row are put into the session's grid by hand, because the focused pad
    // looks up its target there.
    for (int c = 0; c < 3; ++c)
        fixture.session.grid[{ c, PlayingRow::row }] = fixture.pads[(size_t) c].get();
    FocusedPad focused (fixture.session, Pad::loopPad, nullptr);
    fixture.log.finishRegistration();
    focused.setFocus (1, row1);
    auto& target = *fixture.pads[0];
    ASSERT_EQ (focused.getTarget(), &target);

    // Record is switched on but no beat has been rendered yet, so the target is waiting. The lock
    // must already apply in this state.
    target.setRecord (true);
    ASSERT_TRUE (focused.isTargetWaitingToRecord());
    fixture.log.clear();
    focused.setFocus (2, row1);
    EXPECT_EQ (focused.getTarget(), &target);
    // The denial is posted at the address of the pad that was asked for, not of the target. Column
    // 2 is family 7, while the target in column 1 is family 6.
    EXPECT_EQ (fixture.log.valuesOf (FocusedPad::focusChangeDeniedControl, 7, row1).size(), 1u);
    // The same position is a refresh, not a move.
    focused.setFocus (1, row1);
    // The count is still 1, so asking for the current position added no denial.
    EXPECT_EQ (fixture.log.valuesOf (FocusedPad::focusChangeDeniedControl, 7, row1).size(), 1u);
    EXPECT_EQ (fixture.log.valuesOf (FocusedPad::focusChangeDeniedControl, 6, row1).size(), 0u);

    // Rendering past the beat takes the target from waiting to recording, the second state in
    // which a move is denied.
    fixture.renderPastBeat();
    ASSERT_TRUE (target.getRecord());
    ASSERT_TRUE (focused.isTargetRecording());
    // The packed focus control meets the same lock as setFocus(). Column 3 is asked for, so the
    // denial appears under family 8.
    focused.setFocusControl ((3 << 16) | row1);
    EXPECT_EQ (focused.getTarget(), &target);
    EXPECT_EQ (fixture.log.valuesOf (FocusedPad::focusChangeDeniedControl, 8, row1).size(), 1u);

    // Once recording ends the focus is free again without any further call, and the move that was
    // denied before now succeeds.
    target.setRecord (false);
    focused.setFocus (2, row1);
    EXPECT_EQ (focused.getTarget(), fixture.pads[1].get());
}

//==============================================================================
struct FocusedAdsrCase
{
    // The property asked for and the one that must be selected.
    int value, expected;
};

class FocusedPadAdsr : public ::testing::TestWithParam<FocusedAdsrCase>
{
};

TEST_P (FocusedPadAdsr, SelectionWrapsIntoTheSixPropertiesAndIsPosted)
{
    const auto c = GetParam();
    EXPECT_EQ (FocusedPad::wrapAdsrProperty (c.value), c.expected);

    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    // A different property is selected first, so that the action below is a real change. 3 is used
    // unless 3 is the expected result, and then 2.
    focused.setSelectedAdsrProperty (c.expected == 3 ? 2 : 3);
    grid.log.clear();
    grid.timelines[0]->calls.clear();

    focused.performAction (FocusGrid::command (5, 1, FocusedPad::selectAdsrControl, ControlAction (ControlAction::SetInteger, ControlValue::integer (c.value))),
                           grid.log.centre->getModifiers());
    EXPECT_EQ (focused.getSelectedAdsrProperty(), c.expected);
    const auto posted = grid.log.valuesOf (FocusedPad::selectAdsrControl, 5, 1);
    // The posted value is the wrapped one: a request for 13 is posted as 1.
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_EQ (posted[0].getInteger(), c.expected);
    // Control 129 stands for whichever property is selected, so a new selection has to post its
    // value again, exactly once.
    ASSERT_EQ (grid.log.valuesOf (FocusedPad::activeAdsrPropertyControl, 5, 1).size(), 1u);
    EXPECT_EQ (grid.timelines[0]->calls, juce::StringArray ("select " + juce::String (c.expected)));
}

// Properties run from 0 to 5. Going up, the value wraps by six: 6 gives 0 and 13 gives 1. Going
// down, -1 gives 5, but -6 and -7 both give 0, so values further below zero are not counted back
// round.
INSTANTIATE_TEST_SUITE_P (Table, FocusedPadAdsr,
                          ::testing::Values (FocusedAdsrCase { -1, 5 }, FocusedAdsrCase { 6, 0 }, FocusedAdsrCase { -7, 0 },
                                             FocusedAdsrCase { 13, 1 }, FocusedAdsrCase { 3, 3 }, FocusedAdsrCase { -6, 0 }));

TEST (FocusedPadAdsrMode, EditLoopModeGoesToTheTargetAndTheEditorAndLeavesWithTheTarget)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    grid.log.finishRegistration();
    // The focus is moved before the calls and the log are cleared, so what is checked afterwards
    // comes from switching the mode.
    focused.setFocus (1, 2);
    auto& timeline = *grid.timelines[0];
    timeline.calls.clear();
    grid.log.clear();

    focused.setEditLoopBpmMode (true);
    EXPECT_TRUE (focused.getEditLoopBpmMode());
    // The mode is held by the target as well, and the editor is told of it with a call of its own.
    EXPECT_TRUE (grid.loop (0, 1).isEditLoopBpmMode());
    EXPECT_TRUE (timeline.calls.contains ("editLoop 1"));
    const auto posted = grid.log.valuesOf (FocusedPad::editLoopBpmModeControl, 5, 1);
    ASSERT_EQ (posted.size(), 1u);
    EXPECT_TRUE (posted[0].getLogic());

    // Moving on switches the mode off on the old target first.
    focused.setFocus (2, 2);
    EXPECT_FALSE (focused.getEditLoopBpmMode());
    EXPECT_FALSE (grid.loop (0, 1).isEditLoopBpmMode());
    // The mode is not carried over: the new target starts with it off, just as the old one is
    // left.
    EXPECT_FALSE (grid.loop (1, 1).isEditLoopBpmMode());
}

TEST (FocusedPadAdsrMode, SwitchingTheTargetsEditLoopModeOnLeavesOnlyAnEnvelopeShapeSelection)
{
    FocusGrid grid;
    grid.session.askFocusedPads = true;
    auto& focused = grid.makeFocused (Pad::loopPad);
    struct Case
    {
        int selected, expected;
    };
    // Selections 2, 3 and 5 fall back to 0 when the mode is switched on, while 0 and 1 stay as
    // they are.
    for (const auto& c : { Case { 3, 0 }, Case { 2, 0 }, Case { 5, 0 }, Case { 1, 1 }, Case { 0, 0 } })
    {
        focused.setSelectedAdsrProperty (c.selected);
        focused.setEditLoopBpmMode (true);
        EXPECT_EQ (focused.getSelectedAdsrProperty(), c.expected) << c.selected;
        // Switched off again, so that the next case really switches the mode on.
        focused.setEditLoopBpmMode (false);
    }
}

//==============================================================================
TEST (FocusedPadSlots, WithoutATargetTheSlotsGiveTheirDefaults)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    // No pad of the grid is at (9, 9), so each call below is answered by the focused pad itself.
    focused.setFocus (9, 9);
    ASSERT_EQ (focused.getTarget(), nullptr);
    EXPECT_EQ (focused.getLoopRegionStart(), 0.0);
    // Length and duration are 1 and not 0, so a caller that divides by either still gets a finite
    // number.
    EXPECT_EQ (focused.getLoopRegionLength(), 1.0);
    EXPECT_EQ (focused.getMediaDurationMs(), 1.0);
    EXPECT_EQ (focused.getMediaName(), juce::String());
    EXPECT_EQ (focused.getTrackName(), juce::String());
    EXPECT_EQ (focused.insertRecordedTrack(), -1);
    EXPECT_FALSE (focused.isRecordLengthFromPad());
    EXPECT_FALSE (focused.isTargetRecording());
    EXPECT_FALSE (focused.isTargetWaitingToRecord());
    EXPECT_FALSE (focused.isTargetActive());
    EXPECT_EQ (focused.getTargetProcessor(), nullptr);
}

TEST (FocusedPadSlots, WithATargetTheSlotsAnswerAsTheTarget)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    focused.setFocus (2, 3);
    auto& target = grid.loop (1, 2);
    // This pad was the target before the focus moved. It is watched to show that nothing goes to a
    // pad that has been left.
    auto& other = grid.loop (0, 0);
    ASSERT_EQ (target.startEndCalls.load(), 0);

    // Set through the focused pad only: the target takes them.
    focused.setStartEnd (0.25, 0.75);
    EXPECT_EQ (target.startEndCalls.load(), 1);
    EXPECT_EQ (target.lastStart.load(), 0.25);
    EXPECT_EQ (target.lastEnd.load(), 0.75);
    // The reads go to the target too, so the region just set must come back the same from both.
    EXPECT_EQ (focused.getLoopRegionStart(), target.getLoopRegionStart());
    EXPECT_EQ (focused.getLoopRegionLength(), target.getLoopRegionLength());

    // This is a copy, so changing it does not touch the target. The new attack and release can
    // reach the target just through setEnvelope() on the focused pad.
    auto envelope = target.getEnvelope();
    ASSERT_TRUE (envelope.setAttack (0.3));
    ASSERT_TRUE (envelope.setRelease (0.2));
    focused.setEnvelope (envelope);
    EXPECT_EQ (target.envelopeCalls.load(), 1);
    EXPECT_FLOAT_EQ (target.getEnvelope().get (quelbrane_engine::ClampedSampleEnvelope::attackValue), 0.3f);
    EXPECT_FLOAT_EQ (target.getEnvelope().get (quelbrane_engine::ClampedSampleEnvelope::releaseValue), 0.2f);

    focused.refreshMediaStates();
    EXPECT_EQ (target.refreshCalls.load(), 1);

    EXPECT_EQ (focused.getMediaDurationMs(), target.getMediaDurationMs());
    EXPECT_EQ (focused.getMediaName(), target.getMediaName());
    EXPECT_EQ (focused.getTrackName(), target.getTrackName());
    EXPECT_EQ (focused.isRecordLengthFromPad(), target.isRecordLengthFromPad());

    // The target's insertion runs; a negative answer comes back unchanged, and an id with no
    // row behind it (no database here) is refused.
    target.insertAnswer = -7;
    EXPECT_EQ (focused.insertRecordedTrack(), -7);
    target.insertAnswer = 42;
    EXPECT_EQ (focused.insertRecordedTrack(), -1);
    // The target was asked both times. The 42 was turned into -1 after the target had answered,
    // not before it was asked.
    EXPECT_EQ (target.insertCalls.load(), 2);

    // None of it reached another pad.
    EXPECT_EQ (other.startEndCalls.load() + other.envelopeCalls.load() + other.refreshCalls.load() + other.insertCalls.load(), 0);
}

//==============================================================================
TEST (FocusedPadTimelineFeed, AFocusTellsTheEditorInOrderAndJoinsTheTargetOnce)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad, true, true);
    auto& timeline = *grid.timelines[0];
    // The editor is given its owner when the focused pad is made, and its component can be found
    // in the layout manager by a name that contains the pad kind.
    EXPECT_EQ (timeline.owner, &focused);
    EXPECT_EQ (sorvane::LayoutManager::getInstance().getNamedComponent ("focusedloopPadTimeline"), focused.getTimeline()->getComponent());

    timeline.calls.clear();
    focused.setFocus (2, 1);
    const auto& target = grid.loop (1, 0);
    const juce::StringArray expected { "owner",
                                       "cursor 0",
                                       "region " + juce::String (target.getLoopRegionStart()) + " " + juce::String (target.getLoopRegionLength()),
                                       "media  010",
                                       "reversed 0",
                                       "envelope",
                                       "adsr 1" };
    // The calls are compared as one joined text, which checks their order and number together and
    // shows the complete sequence when they differ.
    EXPECT_EQ (timeline.calls.joinIntoString ("|"), expected.joinIntoString ("|"));
    EXPECT_TRUE (timeline.allOnMessageThread);

    // The target's play position moves the cursor; a refresh at the same place does not
    // move it back to 0, and the target is listened to once.
    timeline.calls.clear();
    grid.loop (1, 0).callListeners (0, 0.5);
    // The whole list is compared, so a target joined twice would fail here with two cursor calls.
    EXPECT_EQ (timeline.calls, juce::StringArray ("cursor 0.5"));
    // A change reported for the focused position refreshes the editor. The listener call after it
    // must again move the cursor just once, so the refresh has not joined the target a second
    // time.
    focused.padChanged (grid.loop (1, 0), 2, 1);
    EXPECT_FALSE (timeline.calls.contains ("cursor 0"));
    timeline.calls.clear();
    grid.loop (1, 0).callListeners (0, 0.25);
    EXPECT_EQ (timeline.calls, juce::StringArray ("cursor 0.25"));
    // A change elsewhere is not the focus.
    timeline.calls.clear();
    focused.padChanged (grid.loop (2, 2), 3, 3);
    EXPECT_TRUE (timeline.calls.isEmpty());
}

TEST (FocusedPadSourcesOfTheEdition, TheVideoEditionAlsoFollowsTheVideoCategoriesAndNeverShowsTheEnvelopeEditor)
{
    // Both editions are run with drumming on, so that the loop and the drum kind are checked in
    // each.
    for (const bool video : { false, true })
    {
        SessionFeatures features;
        features.videoEdition = video;
        features.drumming = true;
        FocusGrid grid (features);
        auto& loop = grid.makeFocused (Pad::loopPad);
        auto& drum = grid.makeFocused (Pad::drumPad);
        for (auto* focused : { &loop, &drum })
        {
            const int kind = focused->getKind();
            SCOPED_TRACE (juce::String (video ? "video " : "audio ") + juce::String (kind));
            for (auto which : { FocusedPad::instrumentsSource, FocusedPad::sampleTypesSource, FocusedPad::keysSource })
                ASSERT_NE (focused->getSource (which), nullptr);
            auto* categories = focused->getSource (FocusedPad::videoCategoriesSource);
            // The video categories exist exactly when the edition is video, while the other three
            // sources are needed in both.
            EXPECT_EQ (categories != nullptr, video);
            if (categories != nullptr)
            {
                EXPECT_EQ (categories->getName(), juce::String ("data://focusedSampleVideoCategories") + (kind == Pad::drumPad ? "drum" : "loop"));
            }
            // Source names end with the pad kind, which keeps the sources of the loop and the drum
            // focus apart.
            EXPECT_EQ (focused->getSource (FocusedPad::instrumentsSource)->getName(),
                       juce::String ("data://focusedSampleInstruments") + (kind == Pad::drumPad ? "drum" : "loop"));
            // The audio edition must have shown the envelope editor and the video edition must
            // not. The next check asks for an explicit hide in the video edition and passes by
            // itself in the audio one.
            EXPECT_EQ (grid.timelines[(size_t) kind]->calls.contains ("adsr 1"), ! video);
            EXPECT_TRUE (grid.timelines[(size_t) kind]->calls.contains ("adsr 0") || ! video);
        }
    }
}

TEST (FocusedPadTeardown, TheOldTargetAndTheSessionForgetTheFocusedPad)
{
    FocusGrid grid;
    auto& focused = grid.makeFocused (Pad::loopPad);
    auto& timeline = *grid.timelines[0];
    // Making the focused pad added one listener to the session. The last line of the test checks
    // that none is left.
    ASSERT_EQ (grid.session.sessionListeners.size(), 1u);
    focused.setFocus (2, 2);
    timeline.calls.clear();
    grid.loop (0, 0).callListeners (0, 0.5);
    EXPECT_TRUE (timeline.calls.isEmpty()) << "the first target was left";

    // Clearing sets the column to 0 as well as dropping the target, and the play position of the
    // pad that was left no longer reaches the editor.
    focused.clearTarget();
    EXPECT_EQ (focused.getTarget(), nullptr);
    EXPECT_EQ (focused.getFocusColumn(), 0);
    grid.loop (1, 1).callListeners (0, 0.5);
    EXPECT_FALSE (timeline.calls.contains ("cursor 0.5"));

    for (int round = 0; round < 20; ++round)
    {
        auto& again = grid.makeFocused (Pad::loopPad);
        // Rounds 0 to 15 visit each place of a four by four grid once: round 5 gives column 2, row
        // 2. Rounds 16 to 19 go over row 1 again.
        again.setFocus (1 + round % 4, 1 + (round / 4) % 4);
        // In even rounds the registry is deleted before the focused pad and in odd rounds it is
        // still there, so both orders of teardown are run.
        if (round % 2 == 0)
            sorvane::DataSourceRegistry::deleteInstance();
        // This destroys the focused pad made in this round. The session's pointer to it is cleared
        // next, because it would otherwise point at a destroyed object.
        grid.focused.pop_back();
        grid.session.focusedPads[0] = nullptr;
        // Each pad calls its listeners once the focused pad is gone. Had it stayed registered with
        // one of them, the call would go to a destroyed object.
        for (auto& pad : grid.pads)
            pad->callListeners (0, 0.25);
    }
    // The focused pad made at the start of the test is still in the list and goes here. After that
    // the session must have no listeners.
    grid.focused.clear();
    EXPECT_TRUE (grid.session.sessionListeners.empty());
}
} // namespace focused_pad_forwarding_test
