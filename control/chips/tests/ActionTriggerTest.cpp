/*
 * Checks the typed action triggers by connecting each one to a recording sink and inspecting the
 * commands that come out. One parameterized suite runs the rules shared by the triggers with at
 * most one value pin, taking its data from a table. Single tests then cover integer, nullary and
 * take-over details, and a separate fixture covers the scratch trigger, which sends only on
 * "input". Many tests set pins without propagation first, so that the recorded commands come from
 * the one step being tested.
 */
#include "control/chips/ActionTrigger.h"

#include "control/chips/tests/ActionChipsTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace control
{
namespace action_trigger_tests
{
using A = ControlAction;
using V = ControlValue;
using control_testing::RecordingSink;
using control_testing::someTarget;

// One row of the table: how to make a trigger, and what its pins should offer, accept and send.
struct TriggerCase
{
    const char* triggerClass;
    // A factory and not an object, so each test works on a fresh trigger.
    std::function<ActionTrigger*()> make;
    // In the order of the pin's items: the tests take the front as the default kind and the back
    // as the kind to change to.
    std::vector<int32_t> kinds;
    /** The value pin and its default text; none for the nullary trigger. */
    const char* valuePin;
    // Also written back without propagation, to show that a silent change sends nothing.
    const char* valueDefault;
    /** A text for the value pin and the argument it gives. */
    const char* valueText;
    // For the nullary row this is a value without type, which is what its actions are expected to
    // carry.
    V argument;
};

// GoogleTest finds this overload by argument-dependent lookup and uses it to print the parameter
// in its messages.
void PrintTo (const TriggerCase& c, std::ostream* os)
{
    *os << c.triggerClass << "ActionTrigger";
}

template <typename Trigger>
std::function<ActionTrigger*()> maker()
{
    // The lambda returns the derived pointer, which std::function converts to the base pointer.
    return [] { return new Trigger(); };
}

// The scratch trigger has no row: it has seven value pins and ignores changes other than "input",
// so the shared expectations do not fit it. The fractions used, such as 0.25 and 1234.5, have
// exact binary forms, so rounding cannot upset the comparisons.
const TriggerCase triggerCases[] = {
    { "Nullary", maker<NullaryActionTrigger>(), { A::Trigger, A::Reset, A::Min, A::Max, A::ToggleLogic }, nullptr, nullptr, nullptr, V() },
    { "Logic", maker<LogicActionTrigger>(), { A::SetLogic }, "logic", "off", "on", V::logic (true) },
    { "Integer", maker<IntegerActionTrigger>(), { A::SetInteger, A::AddInteger }, "integer", "0", "-7", V::integer (-7) },
    { "Normal", maker<NormalActionTrigger>(), { A::SetNormal, A::AddNormal, A::SubNormal, A::SetNormalTakeOver }, "normal", "0", "0.25", V::normal (0.25) },
    { "Polar", maker<PolarActionTrigger>(), { A::SetPolar, A::AddPolar }, "polar", "0", "-0.5", V::polar (-0.5) },
    { "Real", maker<RealActionTrigger>(), { A::SetReal, A::AddReal }, "real", "0", "1234.5", V::real (1234.5) },
    { "Modifier", maker<ModifierActionTrigger>(), { A::SetModifier, A::ToggleModifier }, "modifier", "0", "3", V::modifier (3) },
};

/** A trigger of the case's class whose output goes to a recording sink. */
class ActionTriggerTest : public ::testing::TestWithParam<TriggerCase>
{
protected:
    // Both members are already built when this body runs; from here on, each command the trigger
    // emits ends up in `sink.commands`.
    ActionTriggerTest() { EXPECT_TRUE (trigger->getOutput()->connect (sink.input())); }

    mapping::ChipPin* pin (const char* name) const { return trigger->getInputPin (name); }

    // Makes a prototype whose kind and argument should be replaced on sending while its address,
    // software flag and, except for the nullary trigger, its tag survive. The normal row shows the
    // difference: its SetNormal goes out with 0.25 from the pin, not with the 0.5 given here.
    ControlCommand prototypeWithTag (int32_t tag) const
    {
        ControlCommand command (someTarget, A (A::SetNormal, V::normal (0.5), tag));
        command.setSoftware (false);
        return command;
    }

    core::Ref<ActionTrigger> trigger { GetParam().make() };
    RecordingSink sink;
};

TEST_P (ActionTriggerTest, RegistersItsPinsUnderTheirNamesWithTheirDefaults)
{
    const auto& c = GetParam();
    std::vector<juce::String> expected { "action", "input", "prototype" };
    if (c.valuePin != nullptr)
        expected.push_back (c.valuePin);
    // The vectors are compared element by element, so the expected names must be in the order in
    // which the pins are listed. The integer row gives action, input, integer, prototype.
    std::sort (expected.begin(), expected.end());

    std::vector<juce::String> names;
    for (const auto& entry : trigger->getInputPins())
        names.push_back (entry.first);
    EXPECT_EQ (names, expected);
    ASSERT_EQ (trigger->getOutputPins().size(), 1u);
    EXPECT_NE (dynamic_cast<ControlCommandPin*> (trigger->getOutputPin ("output")), nullptr);

    EXPECT_NE (dynamic_cast<mapping::TriggerPin*> (pin ("input")), nullptr);
    EXPECT_EQ (mapping::pinText (*pin ("action")), A::kindName (c.kinds.front()));
    EXPECT_EQ (trigger->getKind(), c.kinds.front());
    if (c.valuePin != nullptr)
    {
        EXPECT_EQ (mapping::pinText (*pin (c.valuePin)), c.valueDefault);
    }
    EXPECT_TRUE (sink.commands.empty()) << "building a trigger sends nothing";
}

// The counts add up over the test: 1 after the prototype, 2 after "input", 3 after "action" and 4
// after the value pin. A step that sent twice or not at all would break its own check.
TEST_P (ActionTriggerTest, EveryChangeOfAnyInputSendsOneCommand)
{
    const auto& c = GetParam();

    trigger->setPrototype (prototypeWithTag (0), true);
    EXPECT_EQ (sink.commands.size(), 1u) << "prototype";

    trigger->getInput()->fire();
    EXPECT_EQ (sink.commands.size(), 2u) << "input";

    // The logic row has a single kind, so here it selects the kind already selected and still
    // expects a command.
    ASSERT_TRUE (pin ("action")->setFromString (A::kindName (c.kinds.back()), true));
    ASSERT_EQ (sink.commands.size(), 3u) << "action";
    EXPECT_EQ (sink.commands.back().getAction().getKind(), c.kinds.back());

    if (c.valuePin != nullptr)
    {
        ASSERT_TRUE (pin (c.valuePin)->setFromString (c.valueText, true));
        ASSERT_EQ (sink.commands.size(), 4u) << c.valuePin;
        EXPECT_EQ (sink.commands.back().getAction().getArgument(), c.argument);

        ASSERT_TRUE (pin (c.valuePin)->setFromString (c.valueDefault, false));
        EXPECT_EQ (sink.commands.size(), 4u) << "a change without propagation sends nothing";
    }
}

TEST_P (ActionTriggerTest, EachOfferedKindSendsThePrototypeWithTheBuiltAction)
{
    const auto& c = GetParam();
    // A tag other than 0 makes a lost tag visible.
    const auto prototype = prototypeWithTag (7);
    trigger->setPrototype (prototype, false);
    if (c.valuePin != nullptr)
    {
        ASSERT_TRUE (pin (c.valuePin)->setFromString (c.valueText, false));
    }

    // The first round selects the kind that is already the default. Nothing has been sent before
    // it, so the check for an empty list also proves that selecting the same kind again sends.
    for (auto kind : c.kinds)
    {
        trigger->setKind (kind);
        ASSERT_FALSE (sink.commands.empty());
        // Points into the recorded vector, so it is fetched anew in each round, after the send
        // that may have moved the elements.
        const auto& sent = sink.commands.back();
        EXPECT_EQ (sent.getAddress(), someTarget);
        EXPECT_FALSE (sent.isSoftware()) << "the prototype's software flag is kept";
        EXPECT_EQ (sent.getAction().getKind(), kind);
        EXPECT_EQ (sent.getAction().getArgument(), c.argument) << A::kindName (kind);
        // The nullary trigger's actions carry no take-over tag; the others keep the prototype's.
        EXPECT_EQ (sent.getAction().getTag(), c.valuePin == nullptr ? 0 : 7) << A::kindName (kind);
    }
    EXPECT_EQ (trigger->getPrototype().getAction(), prototype.getAction()) << "the prototype itself is left as it was";
}

TEST_P (ActionTriggerTest, AKindItDoesNotOfferIsRefusedOrSendsNothing)
{
    const auto& c = GetParam();
    // SetNormal is foreign to each row but the normal one, which gets SetInteger instead.
    const auto foreign = c.kinds.front() == A::SetNormal ? A::SetInteger : A::SetNormal;

    // An unknown name is refused as a whole: the selection stays and nothing is sent.
    EXPECT_FALSE (pin ("action")->setFromString (A::kindName (foreign), true));
    EXPECT_EQ (trigger->getKind(), c.kinds.front());
    EXPECT_TRUE (sink.commands.empty());

    // Selecting by number behaves differently from text: the kind is not found, the index becomes
    // -1 and the earlier selection is lost. The later fire() then returns before building a
    // command.
    trigger->setKind (foreign);
    EXPECT_EQ (trigger->getKind(), A::NoKind);
    trigger->getInput()->fire();
    EXPECT_TRUE (sink.commands.empty()) << "no kind selected: nothing is sent";
}

// The generator names each instance after its class, as in
// EveryTypedTrigger/ActionTriggerTest.EveryChangeOfAnyInputSendsOneCommand/Logic. GoogleTest needs
// these names to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (EveryTypedTrigger, ActionTriggerTest, ::testing::ValuesIn (triggerCases),
                          [] (const auto& info) { return std::string (info.param.triggerClass); });

TEST (IntegerActionTrigger, RefusesSetNormalAndSendsAddIntegerWhenTheKindChanges)
{
    core::Ref<IntegerActionTrigger> trigger (new IntegerActionTrigger());
    RecordingSink sink;
    ASSERT_TRUE (trigger->getOutput()->connect (sink.input()));
    trigger->setPrototype (ControlCommand (someTarget), false);

    EXPECT_FALSE (trigger->getInputPin ("action")->setFromString ("SetNormal", true));
    EXPECT_EQ (mapping::pinText (*trigger->getInputPin ("action")), "SetInteger");

    // Two quick changes are not merged: 5 and 6 each give a command, and the second carries 6.
    ASSERT_TRUE (trigger->getInputPin ("integer")->setFromString ("5", true));
    ASSERT_TRUE (trigger->getInputPin ("integer")->setFromString ("6", true));
    ASSERT_EQ (sink.commands.size(), 2u) << "one command per propagated change";
    EXPECT_EQ (sink.commands[1].getAction(), A (A::SetInteger, V::integer (6)));

    // Changing only the kind sends again with the value still held by the pin, hence AddInteger
    // with 6.
    ASSERT_TRUE (trigger->getInputPin ("action")->setFromString ("AddInteger", true));
    ASSERT_EQ (sink.commands.size(), 3u);
    EXPECT_EQ (sink.commands[2].getAction(), A (A::AddInteger, V::integer (6)));
}

TEST (NullaryActionTrigger, ResetHasNoArgumentAndTagZeroWhateverThePrototypeAction)
{
    core::Ref<NullaryActionTrigger> trigger (new NullaryActionTrigger());
    RecordingSink sink;
    ASSERT_TRUE (trigger->getOutput()->connect (sink.input()));
    EXPECT_EQ (trigger->getKind(), A::Trigger);

    // Argument 0.3 and tag 9 are there to be dropped; were either carried over, the checks on the
    // sent action would fail.
    trigger->setPrototype (ControlCommand (someTarget, A (A::SetNormalTakeOver, V::normal (0.3), 9)), false);
    // Set silently, so the single recorded command is the one from "input".
    ASSERT_TRUE (trigger->getInputPin ("action")->setFromString ("Reset", false));
    trigger->getInput()->fire();

    ASSERT_EQ (sink.commands.size(), 1u);
    const auto& action = sink.commands[0].getAction();
    EXPECT_EQ (action.getKind(), A::Reset);
    EXPECT_TRUE (action.getArgument().isNone());
    EXPECT_EQ (action.getTag(), 0);
    EXPECT_EQ (sink.commands[0].getAddress(), someTarget);
}

TEST (NormalActionTrigger, TakeOverActionsKeepThePrototypeTag)
{
    core::Ref<NormalActionTrigger> trigger (new NormalActionTrigger());
    RecordingSink sink;
    ASSERT_TRUE (trigger->getOutput()->connect (sink.input()));
    ASSERT_TRUE (trigger->getInputPin ("action")->setFromString ("SetNormalTakeOver", false));
    trigger->setPrototype (ControlCommand (someTarget, A (A::SetNormalTakeOver, V::normal (0.0), 42)), false);

    // The prototype and kind were set silently, so this propagating setValue() accounts for the
    // only command.
    static_cast<mapping::NormalPin*> (trigger->getInputPin ("normal"))->setValue (0.75);
    ASSERT_EQ (sink.commands.size(), 1u);
    // The expected action is built without a tag while the sent one has 42, so the comparison
    // holds only if equality leaves the tag out. That is why the tag has its own check below.
    EXPECT_EQ (sink.commands[0].getAction(), A (A::SetNormalTakeOver, V::normal (0.75)));
    EXPECT_EQ (sink.commands[0].getAction().getTag(), 42);
    EXPECT_TRUE (sink.commands[0].getAction().usesTakeOver());
}

class ScratchActionTriggerTest : public ::testing::Test
{
protected:
    ScratchActionTriggerTest()
    {
        EXPECT_TRUE (trigger->getOutput()->connect (sink.input()));
        // Stored without propagation; tag 3 is later looked for in the sent action.
        trigger->setPrototype (ControlCommand (someTarget, A (A::SetScratch, V::scratch ({}), 3)), false);
    }

    core::Ref<ScratchActionTrigger> trigger { new ScratchActionTrigger() };
    RecordingSink sink;
};

TEST_F (ScratchActionTriggerTest, RegistersSevenValuePinsWithTheirDefaults)
{
    const struct { const char* name; const char* text; } defaults[] = {
        { "touch", "off" }, { "move", "off" }, { "usePosition", "off" }, { "speed", "1" },
        { "position", "0" }, { "timeStamp", "0" }, { "should Pitch Bend", "off" },
    };
    // Seven value pins plus "prototype", "input" and "action".
    EXPECT_EQ (trigger->getInputPins().size(), 10u);
    for (const auto& d : defaults)
    {
        auto* pin = trigger->getInputPin (d.name);
        ASSERT_NE (pin, nullptr) << d.name;
        EXPECT_EQ (mapping::pinText (*pin), d.text) << d.name;
    }
    EXPECT_EQ (mapping::pinText (*trigger->getInputPin ("action")), "SetScratch");
}

TEST_F (ScratchActionTriggerTest, ValuePinsSendNothingUntilInputFiresOnceForAllOfThem)
{
    // Each text differs from its pin's default, so a pin that buildAction() failed to read would
    // show. The three numbers also differ from one another, which exposes a mix-up between speed,
    // position and time stamp.
    const struct { const char* name; const char* text; } values[] = {
        { "touch", "on" }, { "move", "on" }, { "usePosition", "on" }, { "speed", "-2.5" },
        { "position", "0.125" }, { "timeStamp", "1500" }, { "should Pitch Bend", "on" },
    };
    // Written with propagation on purpose for this check: the silence must come from the trigger's
    // own test of the changed pin, not from quiet writes.
    for (const auto& v : values)
        ASSERT_TRUE (trigger->getInputPin (v.name)->setFromString (v.text, true)) << v.name;
    ASSERT_TRUE (trigger->getInputPin ("action")->setFromString ("SetScratch", true));
    trigger->setPrototype (trigger->getPrototype(), true);
    EXPECT_TRUE (sink.commands.empty()) << "only \"input\" fires a scratch trigger";

    // One fire gathers all the values stored above into a single command.
    trigger->getInput()->fire();
    ASSERT_EQ (sink.commands.size(), 1u);
    const auto& action = sink.commands[0].getAction();
    EXPECT_EQ (action.getKind(), A::SetScratch);
    EXPECT_EQ (action.getTag(), 3);
    ASSERT_TRUE (action.getArgument().isScratch());
    const auto scratch = action.getArgument().getScratch();
    EXPECT_TRUE (scratch.touch);
    EXPECT_TRUE (scratch.move);
    EXPECT_TRUE (scratch.usePosition);
    EXPECT_EQ (scratch.speed, -2.5);
    EXPECT_EQ (scratch.position, 0.125);
    EXPECT_EQ (scratch.timeStamp, 1500.0);
    EXPECT_EQ (scratch.pitchBend, 1);
}

// Fires without touching a value pin, so the scratch value comes from the default texts alone;
// speed is the one number that does not start at 0.
TEST_F (ScratchActionTriggerTest, DefaultsMakeAStillWheelAtSpeedOne)
{
    trigger->getInput()->fire();
    ASSERT_EQ (sink.commands.size(), 1u);
    const auto scratch = sink.commands[0].getAction().getArgument().getScratch();
    EXPECT_FALSE (scratch.touch);
    EXPECT_FALSE (scratch.move);
    EXPECT_FALSE (scratch.usePosition);
    EXPECT_EQ (scratch.speed, 1.0);
    EXPECT_EQ (scratch.position, 0.0);
    EXPECT_EQ (scratch.timeStamp, 0.0);
    EXPECT_EQ (scratch.pitchBend, 0);
}
} // namespace action_trigger_tests
} // namespace control
