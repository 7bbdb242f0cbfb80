/*
 * Checks that a ControlStatePin hands whole states to pins of its own class, has no text form and
 * refuses other pin classes. The sample state has a different number in each field, so a lost or
 * swapped field shows up in the comparisons. ChangeCounter tells a propagated write from a silent
 * one. The counters live on the stack and die before the pins they listen to, so they are removed
 * at the end of the test.
 */
#include "control/mappings/ControlStatePin.h"
#include "mapping/core/Pins.h"

#include <gtest/gtest.h>

namespace control
{
namespace control_state_pin_tests
{
/** Counts the propagations of a pin. */
struct ChangeCounter : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin*) override { ++calls; }
    int calls = 0;
};

ControlState someState()
{
    ControlState state (ControlAddress (ControlFamily (3), ControlInstance (2), ControlNumber (7)), ControlValue::normal (0.25), 0x5);
    state.setModifierCondition (0x3);
    state.setSource (42);
    return state;
}

TEST (ControlStatePin, HoldsTheDefaultStateAndHasNoText)
{
    ControlStatePin pin (nullptr);
    EXPECT_FALSE (pin.getState().getAddress().isValid());
    EXPECT_TRUE (pin.getState().getValue().isNone());
    EXPECT_EQ (pin.defaultString(), "");
    juce::String text = "unchanged";
    EXPECT_FALSE (pin.toString (text));
    EXPECT_EQ (text, "unchanged");
    // A refusal must also leave the state alone, so the address is checked again after each text.
    for (const auto* refused : { "", "@ctl[0x3][0x2][][0x7] == .[0.25]", "on" })
    {
        EXPECT_FALSE (pin.setFromString (refused, true)) << refused;
        EXPECT_FALSE (pin.getState().getAddress().isValid()) << refused;
    }
}

TEST (ControlStatePin, ConnectsOnlyToStatePins)
{
    ControlStatePin pin (nullptr);
    pin.setOutput();
    ControlStatePin other (nullptr);
    mapping::LogicPin logic (nullptr);
    mapping::StringPin text (nullptr);
    EXPECT_TRUE (pin.canConnect (other));
    EXPECT_FALSE (pin.canConnect (logic));
    EXPECT_FALSE (pin.canConnect (text));
    // Making the link must follow the same rule as asking about it, so connect is tried with one
    // refused and one accepted class.
    EXPECT_FALSE (pin.connect (&logic));
    EXPECT_TRUE (pin.connect (&other));
}

TEST (ControlStatePin, CopiesAWholeStateAndPropagatesIt)
{
    ControlStatePin source (nullptr);
    source.setOutput();
    ControlStatePin destination (nullptr);
    destination.setInput();
    ChangeCounter counter;
    destination.addListener (&counter);
    ASSERT_TRUE (source.connect (&destination));

    source.setState (someState(), true);
    EXPECT_EQ (counter.calls, 1);
    const auto& copied = destination.getState();
    EXPECT_EQ (copied.getAddress(), someState().getAddress());
    EXPECT_EQ (copied.getValue(), ControlValue::normal (0.25));
    EXPECT_EQ (copied.getFlags(), 0x5);
    EXPECT_EQ (copied.getModifierCondition(), 0x3u);
    EXPECT_EQ (copied.getSource(), 42);

    // The source now holds a default state, but without propagation the destination keeps the
    // earlier one: its count stays at 1 and its source at 42.
    source.setState (ControlState(), false);
    EXPECT_EQ (counter.calls, 1) << "a silent set does not propagate";
    EXPECT_EQ (destination.getState().getSource(), 42);
    destination.removeListener (&counter);
}

TEST (ControlStatePin, RefusesToCopyFromAnotherPinClass)
{
    ControlStatePin pin (nullptr);
    pin.setState (someState(), false);
    ChangeCounter counter;
    pin.addListener (&counter);
    mapping::LogicPin logic (nullptr);
    // Gives the logic pin a real value, so the refusal rests on its class and not on there being
    // nothing to copy.
    logic.setValue (true);
    EXPECT_FALSE (pin.copyFrom (logic));
    EXPECT_EQ (counter.calls, 0);
    EXPECT_EQ (pin.getState().getSource(), 42);
    pin.removeListener (&counter);
}
} // namespace control_state_pin_tests
} // namespace control
