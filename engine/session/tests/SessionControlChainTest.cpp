/*
 * Sends commands through the control centre and checks which session part receives them, judged by
 * a pad's play mode or by the poke counts of the rig's part doubles. A command is addressed by
 * family, instance and number: instance 0xFF means every instance, 0xFE the current one, and
 * ordinary instances count from 1. The return value of performAction tells whether anyone took the
 * command.
 */
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

namespace session_control_chain_test
{
using session_rig::PartDouble;
using session_rig::SessionTestRig;

constexpr int playModeIdNumber = 40;

control::ControlAddress ctl (int family, int instance, int number)
{
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) family), control::ControlInstance ((std::uint8_t) instance),
                                    control::ControlSubIndex (0), control::ControlNumber ((std::uint16_t) number));
}

bool perform (SessionTestRig& rig, const control::ControlAddress& address, const control::ControlAction& action)
{
    const control::Modifiers none;
    return rig.centre->performAction (control::ControlCommand (address, action), none);
}

bool poke (SessionTestRig& rig, int family, int instance)
{
    return perform (rig, ctl (family, instance, PartDouble::pokeNumber), control::ControlAction::trigger());
}

control::ControlAction setInteger (int value)
{
    return control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (value));
}

TEST (SessionControlChain, EveryInstanceOfAPadColumnIsReachedThroughTheCentre)
{
    SessionTestRig rig;
    auto& session = *rig.session;

    // Family 6 is pad column 0, so all ten rows change while column 1 keeps no play mode.
    EXPECT_TRUE (perform (rig, ctl (6, 0xFF, playModeIdNumber), setInteger (2)));
    for (int row = 0; row < 10; ++row)
    {
        EXPECT_EQ (session.getPad (0, row)->getPlayModeId(), 2) << row;
        EXPECT_EQ (session.getPad (1, row)->getPlayModeId(), quelbrane_engine::Pad::noPlayMode) << row;
    }

    // A drum pad: drum column 0 is family N + 6 = 16.
    EXPECT_TRUE (perform (rig, ctl (16, 3, playModeIdNumber), setInteger (3)));
    // Instance 3 is row 2, as instances count from one, and the drum columns follow the ten loop
    // columns, so drum column 0 is column 10 here.
    EXPECT_EQ (session.getPad (10, 2)->getPlayModeId(), 3);

    control::ControlValue value;
    EXPECT_FALSE (rig.centre->getControlValue (ctl (6, 0xFF, playModeIdNumber), value)) << "no value for every instance";
    ASSERT_TRUE (rig.centre->getControlValue (ctl (6, 4, playModeIdNumber), value));
    EXPECT_EQ (value.getInteger(), 2);
}

TEST (SessionControlChain, TheCurrentFocusedPadFollowsTheShownGrid)
{
    SessionTestRig rig;
    auto& loop = *rig.parts.focusedPads[0];
    auto& drum = *rig.parts.focusedPads[1];

    EXPECT_TRUE (poke (rig, 5, 0xFE));
    EXPECT_EQ (loop.pokes.load(), 1);
    EXPECT_EQ (drum.pokes.load(), 0);

    // Nothing but the shown grid changes between the two pokes, so the same address must now reach
    // the drum pad's double, and the loop count stays at 1.
    rig.session->setGridViewIndex (1);
    EXPECT_TRUE (poke (rig, 5, 0xFE));
    EXPECT_EQ (loop.pokes.load(), 1);
    EXPECT_EQ (drum.pokes.load(), 1);

    EXPECT_FALSE (poke (rig, 2, 0xFE)) << "only the focused pads have a current instance";
}

TEST (SessionControlChain, EveryEffectSlotIsReachedAndUnownedCommandsReachTheEditor)
{
    SessionTestRig rig;
    EXPECT_TRUE (poke (rig, 31, 0xFF));
    for (int slot = 0; slot < rig.session->getFxCount(); ++slot)
    {
        auto* fx = dynamic_cast<PartDouble*> (rig.session->getFx (slot));
        ASSERT_NE (fx, nullptr);
        // Exactly one poke per slot: a command for every instance must not reach a slot twice.
        EXPECT_EQ (fx->pokes.load(), 1) << slot;
    }

    EXPECT_TRUE (perform (rig, SessionTestRig::editorAddress(), control::ControlAction::trigger()));
    EXPECT_EQ (rig.editor.shows.load(), 1);
    EXPECT_FALSE (poke (rig, 41, 1)) << "a family nobody owns";
    EXPECT_FALSE (poke (rig, 2, 11)) << "a column the grid does not have";
}
} // namespace session_control_chain_test
