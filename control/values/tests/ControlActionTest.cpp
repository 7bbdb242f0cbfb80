/*
 * Checks how actions change values, and how actions, commands and states compare, sort and pass
 * through text. Most tests run a table of cases through one loop and print the case on failure.
 * Equality of ControlValue covers the type as well as the payload, so comparing a result also
 * proves its type. Round-trip tests read into an object that already holds something else, so a
 * reader that returns true without storing anything is caught.
 */
#include "control/values/ControlAction.h"
#include "control/values/ControlCommand.h"
#include "control/values/ControlState.h"

#include <gtest/gtest.h>

#include <limits>
#include <set>

namespace control
{
namespace
{
using V = ControlValue;
using A = ControlAction;

// The ends of the 32-bit range, used for the wrap-around cases of AddInteger.
const int32_t intMax = std::numeric_limits<int32_t>::max();
const int32_t intMin = std::numeric_limits<int32_t>::min();

// Shared address of the command and state tests, written as "@ctl[0x3][0x1][][0x12]"; the empty
// brackets stand for the absent sub-index.
const ControlAddress someControl (ControlFamily (3), ControlInstance (1), ControlSubIndex::None, ControlNumber (0x12));
} // namespace

TEST (ControlAction, EachKindYieldsTheNewValueOfItsRow)
{
    // Each row gives an action, the value before and after, and the expected result of `perform`,
    // which is false when nothing changes, as for setting true on true. Integer sums wrap, while
    // Normal and Polar ones stop at their limits: 0.5 + 0.7 = 1.2 becomes 1.0, and -0.5 - 0.75 =
    // -1.25 becomes -1.0. ToggleModifier with 3 turns 0 into 3 but both 3 and 5 into 0. The last
    // two rows show that an action replaces a value of another type by one of its own.
    const struct { A action; V before; V after; bool changed; } cases[] = {
        { A (A::Trigger), V::trigger(), V::trigger(), false },
        { A (A::Reset), V::normal (0.7), V::normal (0.0), true },
        { A (A::Reset), V::trigger(), V::trigger(), false },
        { A (A::Min), V::real (3.0), V::real (std::numeric_limits<double>::lowest()), true },
        { A (A::Max), V::real (3.0), V::real (std::numeric_limits<double>::max()), true },
        { A (A::Max), V::polar (0.0), V::polar (1.0), true },
        { A (A::SetLogic, V::logic (true)), V::logic (true), V::logic (true), false },
        { A (A::SetLogic, V::logic (true)), V::logic (false), V::logic (true), true },
        { A (A::ToggleLogic), V::logic (true), V::logic (false), true },
        { A (A::SetInteger, V::integer (9)), V::integer (1), V::integer (9), true },
        { A (A::AddInteger, V::integer (1)), V::integer (intMax), V::integer (intMin), true },
        { A (A::AddInteger, V::integer (-1)), V::integer (intMin), V::integer (intMax), true },
        { A (A::SetNormal, V::normal (0.4)), V::normal (0.0), V::normal (0.4), true },
        { A (A::AddNormal, V::normal (0.7)), V::normal (0.5), V::normal (1.0), true },
        { A (A::SubNormal, V::normal (0.3)), V::normal (0.2), V::normal (0.0), true },
        { A (A::SetNormalTakeOver, V::normal (0.9)), V::normal (0.1), V::normal (0.9), true },
        { A (A::SetPolar, V::polar (-0.5)), V::polar (0.0), V::polar (-0.5), true },
        { A (A::AddPolar, V::polar (-0.75)), V::polar (-0.5), V::polar (-1.0), true },
        { A (A::SetReal, V::real (-7.5)), V::real (0.0), V::real (-7.5), true },
        { A (A::AddReal, V::real (1000.0)), V::real (1e6), V::real (1001000.0), true },
        { A (A::SetString, V::string ("x")), V::string ("y"), V::string ("x"), true },
        { A (A::SetString, V (V::String)), V::string ("y"), V (V::String), true },
        { A (A::SetModifier, V::modifier (4)), V::modifier (0), V::modifier (4), true },
        { A (A::ToggleModifier, V::modifier (3)), V::modifier (0), V::modifier (3), true },
        { A (A::ToggleModifier, V::modifier (3)), V::modifier (3), V::modifier (0), true },
        { A (A::ToggleModifier, V::modifier (3)), V::modifier (5), V::modifier (0), true },
        { A (A::SetInteger, V::integer (2)), V::logic (true), V::integer (2), true },
        { A (A::ToggleLogic), V::integer (1), V::logic (true), true },
    };
    for (const auto& c : cases)
    {
        // Works on a copy, so the row's starting value can still be printed after `perform` has
        // changed the copy.
        auto value = c.before;
        EXPECT_EQ (c.action.perform (value), c.changed) << c.action.toString() << " on " << c.before.toString();
        EXPECT_EQ (value, c.after) << c.action.toString() << " on " << c.before.toString();
    }
}

// The value starts as the default record, with touch off and position 0. Touch and position both
// count in the comparison, so an action that left the old record in place would fail the last
// check.
TEST (ControlAction, ScratchArgumentReplacesTheRecord)
{
    Scratch s;
    s.touch = true;
    s.position = 4.0;
    auto value = V (V::ScratchValue);
    EXPECT_TRUE (A (A::SetScratch, V::scratch (s)).perform (value));
    EXPECT_EQ (value, V::scratch (s));
}

// Covers an argument of the wrong type, a missing one, one given to a kind that takes none, and a
// default-constructed action. All four run on the same value, so the final check catches a change
// made by any of them.
TEST (ControlAction, AnArgumentOfTheWrongTypeDoesNothing)
{
    auto value = V::normal (0.25);
    EXPECT_FALSE (A (A::SetNormal, V::integer (1)).perform (value));
    EXPECT_FALSE (A (A::SetNormal).perform (value));
    EXPECT_FALSE (A (A::Reset, V::integer (1)).perform (value));
    EXPECT_FALSE (A().perform (value));
    EXPECT_EQ (value, V::normal (0.25));
}

TEST (ControlAction, TakeOverAppliesOnlyNearTheValueOrWhenPassingOverIt)
{
    // `last` and `lastTag` describe the previous controller value and its source, `next` the new
    // one. On a scale of 128 steps, 0.5 is 64, 0.2 is 25.6 and 0.7 is 89.6, so the first row
    // passes over the current value; moving from 0.2 to 0.3 does not reach it. With different tags
    // only closeness counts: 0.505 is 0.005 away, less than 1/128 (about 0.0078), while 0.52 is
    // 0.02 away.
    const struct { double current, last; int32_t actionTag, lastTag; double next; bool applies; } cases[] = {
        { 0.5, 0.2, 1, 1, 0.7, true },    // 64 lies between 26 and 90
        { 0.5, 0.2, 1, 1, 0.3, false },
        { 0.5, 0.2, 1, 2, 0.505, true },  // within one 128th
        { 0.5, 0.2, 1, 2, 0.52, false },
        { 0.5, 0.2, 1, 2, 0.7, false },   // another source cannot pass over it
        { 0.5, 0.5, 1, 1, 0.9, true },    // the controller was already at the value
        { 0.5, 0.8, 1, 1, 0.3, true },    // passing over it downwards
    };
    for (const auto& c : cases)
    {
        auto value = V::normal (c.current);
        // Built anew for each row, so that the check below can tell whether `perform` altered it.
        // It has a type here, unlike in the next test.
        auto last = V::normal (c.last);
        const A action (A::SetNormalTakeOver, V::normal (c.next), c.actionTag);
        EXPECT_EQ (action.perform (value, last, c.lastTag), c.applies) << c.next;
        // A refused action must leave the value exactly as it was, not merely return false.
        EXPECT_EQ (value, V::normal (c.applies ? c.next : c.current)) << c.next;
        EXPECT_EQ (last, V::normal (c.last)) << "the caller keeps the last controller value";
    }
}

// With an untyped last value there is nothing to take over from, so 0.9 applies although it is far
// from 0.0. This is also the case in which `perform` writes the last value itself; with a typed
// one it leaves that to the caller.
TEST (ControlAction, PerformWithoutALastValueAppliesAndRemembersTheArgument)
{
    auto value = V::normal (0.0);
    V last;
    EXPECT_TRUE (A (A::SetNormalTakeOver, V::normal (0.9)).perform (value, last, 0));
    EXPECT_EQ (value, V::normal (0.9));
    EXPECT_EQ (last, V::normal (0.9));
}

TEST (ControlAction, OnlySetNormalTakeOverUsesTakeOver)
{
    // Runs over every kind index and builds the actions without arguments, so the answer has to
    // depend on the kind alone.
    for (int32_t k = 0; k < A::numKinds; ++k)
        EXPECT_EQ (A (k).usesTakeOver(), k == A::SetNormalTakeOver) << k;
}

TEST (ControlAction, ListsTheKindsTakingEachArgumentType)
{
    // NoType lists the kinds that work without an argument. No kind takes a Trigger, so its list
    // is empty. The order within a list is checked too, because whole vectors are compared.
    const struct { int32_t type; std::vector<int32_t> kinds; } cases[] = {
        { V::NoType, { A::Trigger, A::Reset, A::Min, A::Max, A::ToggleLogic } },
        { V::Normal, { A::SetNormal, A::AddNormal, A::SubNormal, A::SetNormalTakeOver } },
        { V::Integer, { A::SetInteger, A::AddInteger } },
        { V::Modifier, { A::SetModifier, A::ToggleModifier } },
        { V::Trigger, {} },
    };
    for (const auto& c : cases)
    {
        // The stray 99 proves that the function replaces the contents of the vector instead of
        // appending to them; for Trigger the result must be empty.
        std::vector<int32_t> kinds { 99 };
        EXPECT_EQ (A::kindsTakingArgument (c.type, kinds), (int) c.kinds.size());
        EXPECT_EQ (kinds, c.kinds) << c.type;
    }
    // These answers agree with the value types: String has a default but Trigger has none, and
    // Modifier has a range but Scratch has none.
    EXPECT_TRUE (A::isMeantFor (A::Reset, V::String));
    EXPECT_FALSE (A::isMeantFor (A::Reset, V::Trigger));
    EXPECT_TRUE (A::isMeantFor (A::Min, V::Modifier));
    EXPECT_FALSE (A::isMeantFor (A::Min, V::ScratchValue));
    EXPECT_STREQ (A::kindName (A::ToggleModifier), "ToggleModifier");
}

TEST (ControlAction, WritesAndReadsBackEveryKind)
{
    // 0.0 and 1.0 are included because whole numbers need their decimal point added to be read as
    // Normal. The string argument contains parentheses and quotes, which must not end the argument
    // early.
    std::vector<A> actions = { A(), A (A::SetLogic, V::logic (true)), A (A::AddInteger, V::integer (-1)),
                               A (A::SetNormal, V::normal (0.5)), A (A::SetNormal, V::normal (0.0)), A (A::SetNormal, V::normal (1.0)),
                               A (A::SetNormalTakeOver, V::normal (0.05)), A (A::SetPolar, V::polar (-0.5)),
                               A (A::SetReal, V::real (-0.5)), A (A::SetScratch, V::scratch (Scratch())),
                               A (A::SetString, V::string ("a (b) \"c\"")), A (A::SetModifier, V::modifier (2)),
                               A (A::ToggleModifier, V::modifier (7)) };
    // The kinds without an argument are written as the bare name, with no parentheses.
    for (int32_t k : { A::Trigger, A::Reset, A::Min, A::Max, A::ToggleLogic })
        actions.emplace_back (k);

    for (const auto& action : actions)
    {
        // No action in the list equals SetInteger(5), so a read that changes nothing cannot pass.
        A back (A::SetInteger, V::integer (5));
        ASSERT_TRUE (back.fromString (action.toString())) << action.toString();
        EXPECT_EQ (back, action) << action.toString();
        EXPECT_EQ (back.toString(), action.toString());
    }

    // Fixed spellings are needed besides the round trip, which would also pass if writer and
    // reader changed together.
    EXPECT_EQ (A().toString(), juce::String ("null"));
    EXPECT_EQ (A (A::Trigger).toString(), juce::String ("Trigger"));
    EXPECT_EQ (A (A::SetLogic, V::logic (true)).toString(), juce::String ("SetLogic(true)"));
    EXPECT_EQ (A (A::AddInteger, V::integer (-1)).toString(), juce::String ("AddInteger(-1)"));
    EXPECT_EQ (A (A::SetNormal, V::normal (0.5)).toString(), juce::String ("SetNormal(.[0.5])"));
}

TEST (ControlAction, RejectsUnknownKindsAndMismatchedArguments)
{
    // In order: an unknown name, an argument of the wrong type, a missing argument, a missing
    // closing parenthesis, an argument for a kind that takes none, a number instead of a name, and
    // empty text. In the fourth case the argument itself is readable, so the action may be stored
    // only after the whole text has been checked.
    for (const char* text : { "Jump", "SetNormal(true)", "SetNormal", "SetNormal(.[0.5]", "Trigger(1)", "7", "" })
    {
        A action (A::Max);
        EXPECT_FALSE (action.fromString (text)) << text;
        EXPECT_EQ (action, A (A::Max)) << text;
    }
}

TEST (ControlAction, OrdersByKindThenArgumentAndIgnoresTheTag)
{
    // Listed from lowest to highest: the default action first, then by kind, then by argument
    // within a kind.
    const std::vector<A> ascending = { A(), A (A::Trigger), A (A::SetInteger, V::integer (1)), A (A::SetInteger, V::integer (2)),
                                       A (A::SetNormal, V::normal (0.1)), A (A::SetNormal, V::normal (0.2)) };
    // Compares every pair in both directions, including each action with itself. That shows that
    // exactly one of less, equal and greater holds for each pair.
    for (size_t i = 0; i < ascending.size(); ++i)
        for (size_t j = 0; j < ascending.size(); ++j)
        {
            EXPECT_EQ (ascending[i] < ascending[j], i < j);
            EXPECT_EQ (ascending[i] == ascending[j], i == j);
        }
    // Same kind and argument with tags 1 and 2: the tag names the source and is not part of an
    // action's identity.
    EXPECT_EQ (A (A::SetNormal, V::normal (0.1), 1), A (A::SetNormal, V::normal (0.1), 2));
}

// Reset has no argument, and ControlValue's assignment ignores an untyped source. Copying the
// argument by plain assignment would leave the 3 behind, so this pins down that the action clears
// it.
TEST (ControlAction, AssignmentDropsThePreviousArgument)
{
    A action (A::SetInteger, V::integer (3));
    action = A (A::Reset);
    EXPECT_TRUE (action.getArgument().isNone());
    EXPECT_EQ (action.toString(), juce::String ("Reset"));
}

TEST (ControlAction, NamedConstantsHaveTheirKindsAndArguments)
{
    EXPECT_EQ (A::increment(), A (A::AddInteger, V::integer (1)));
    EXPECT_EQ (A::decrement(), A (A::AddInteger, V::integer (-1)));
    EXPECT_EQ (A::reset(), A (A::Reset));
    EXPECT_EQ (A::toggle(), A (A::ToggleLogic));
    EXPECT_EQ (A::trigger(), A (A::Trigger));
    // Equality ignores the tag, so the comparisons above would not notice a wrong one and it is
    // checked on its own.
    EXPECT_EQ (A::increment().getTag(), 0);
}

TEST (ControlCommand, WritesAndReadsBackAddressAndAction)
{
    // Besides a full command, the table covers a missing action ("null"), a missing address
    // ("@nil"), the current instance ("[@]") and Reg channel 15, which is written as a star.
    const struct { ControlCommand command; const char* text; } cases[] = {
        { ControlCommand (someControl, A (A::SetNormal, V::normal (0.5))), "@ctl[0x3][0x1][][0x12] .= SetNormal(.[0.5])" },
        { ControlCommand (someControl), "@ctl[0x3][0x1][][0x12] .= null" },
        { ControlCommand(), "@nil .= null" },
        { ControlCommand (ControlAddress (ApplicationCommandId (0x12)), A (A::Trigger)), "@app[0x12] .= Trigger" },
        { ControlCommand (ControlAddress (Channel<Mod> (1)), A (A::ToggleLogic)), "@mod[0x1] .= ToggleLogic" },
        { ControlCommand (ControlAddress (ControlFamily (1), ControlInstance::Current, ControlNumber (4)), A (A::SetPolar, V::polar (-0.5))),
          "@ctl[0x1][@][][0x4] .= SetPolar(.{-0.5})" },
        { ControlCommand (ControlAddress (Channel<Reg> (15)), A (A::SetString, V::string ("t"))), "@reg[*] .= SetString(\"t\")" },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.command.toString(), juce::String (c.text));
        // Starts with an address and an action that no row uses, so both have to be replaced for
        // the comparison to hold.
        ControlCommand back (ControlAddress (ApplicationCommandId (1)), A (A::Max));
        ASSERT_TRUE (back.fromString (c.text)) << c.text;
        EXPECT_EQ (back, c.command) << c.text;
        EXPECT_EQ (back.toString(), juce::String (c.text));
    }

    // The address and the action are both readable here and only the ".=" between them is missing.
    // The command must keep its old address too, not just its action.
    ControlCommand unchanged (someControl, A (A::Max));
    EXPECT_FALSE (unchanged.fromString ("@ctl[0x3][0x1][][0x12] SetNormal(.[0.5])"));
    EXPECT_EQ (unchanged, ControlCommand (someControl, A (A::Max)));
}

// Covers the default constructor, the one with an address and the one with an address and an
// action. After the flag is cleared, the command must still equal a newly built one, whose flag is
// set.
TEST (ControlCommand, EveryConstructorMarksItAsSoftwareAndEqualityIgnoresTheFlag)
{
    ControlCommand hardware (someControl, A (A::SetNormal, V::normal (0.5)));
    EXPECT_TRUE (ControlCommand().isSoftware());
    EXPECT_TRUE (ControlCommand (someControl).isSoftware());
    EXPECT_TRUE (hardware.isSoftware());
    hardware.setSoftware (false);
    EXPECT_EQ (hardware, ControlCommand (someControl, A (A::SetNormal, V::normal (0.5))));
}

TEST (ControlCommand, OrdersByAddressThenAction)
{
    const ControlAddress app (ApplicationCommandId (5));
    // Four commands go in, one of them twice. The set finds the repeat through `operator<` alone,
    // so three remain.
    std::set<ControlCommand> commands = { ControlCommand (someControl, A (A::Max)), ControlCommand (app, A (A::Max)),
                                          ControlCommand (someControl, A (A::Min)), ControlCommand (app, A (A::Max)) };
    // The application address sorts before the control address whatever the actions are; only the
    // two commands with equal addresses are ordered by action, Min before Max.
    const std::vector<ControlCommand> expected = { ControlCommand (app, A (A::Max)), ControlCommand (someControl, A (A::Min)),
                                                   ControlCommand (someControl, A (A::Max)) };
    EXPECT_EQ (std::vector<ControlCommand> (commands.begin(), commands.end()), expected);
}

TEST (ControlState, AssignmentKeepsTheTargetsFlagsAndCondition)
{
    // The target gets flags 7 and condition 5, while the source keeps the default 0 for both. Had
    // assignment copied them, the checks below would find 0.
    ControlState target (someControl, V::integer (1), 7);
    target.setModifierCondition (5);
    ControlState source (ControlAddress (Channel<Mod> (1)), V::logic (true));
    source.setSource (42);
    target = source;
    EXPECT_EQ (target.getAddress(), source.getAddress());
    EXPECT_EQ (target.getValue(), V::logic (true));
    EXPECT_EQ (target.getSource(), 42);
    EXPECT_EQ (target.getFlags(), 7);
    EXPECT_EQ (target.getModifierCondition(), 5u);

    // The target still holds a Logic value here. ControlValue's own assignment would keep it when
    // given an untyped one, so this fails if ControlState stops clearing its value first.
    target = ControlState();
    EXPECT_TRUE (target.getValue().isNone());
}

TEST (ControlState, CountsLiveStates)
{
    // Counts relative to the number at the start, because states created elsewhere in the process
    // may still be alive.
    const int before = ControlState::getNumLiveStates();
    {
        // One state is built by the default constructor and one by the copy constructor, so both
        // must count. The inner block ends their lives before the last check.
        ControlState a;
        ControlState b (a);
        EXPECT_EQ (ControlState::getNumLiveStates(), before + 2);
    }
    EXPECT_EQ (ControlState::getNumLiveStates(), before);
}

TEST (ControlState, WritesAndReadsBackAddressAndValue)
{
    // The last state has an untyped value and is written with "nil" after the "==".
    const std::vector<ControlState> states = { ControlState (someControl, V::normal (0.05)), ControlState (someControl, V::polar (-0.5)),
                                               ControlState (ControlAddress (Channel<Mod> (1)), V::logic (true)),
                                               ControlState (ControlAddress (ApplicationCommandId (3)), V::trigger()),
                                               ControlState (someControl, V::string ("x y")), ControlState (someControl, V()) };
    for (const auto& state : states)
    {
        // The Integer 9 must give way even to "nil", which is the case where a plain assignment of
        // the value read would leave it standing.
        ControlState back (ControlAddress (Channel<Reg> (2)), V::integer (9));
        ASSERT_TRUE (back.fromString (state.toString())) << state.toString();
        // ControlState has no equality operator, so address and value are compared one by one.
        // Flags, condition and source are not part of the text and are left out.
        EXPECT_EQ (back.getAddress(), state.getAddress());
        EXPECT_EQ (back.getValue(), state.getValue()) << state.toString();
    }
    EXPECT_EQ (ControlState (someControl, V::normal (0.5)).toString(), juce::String ("@ctl[0x3][0x1][][0x12] == .[0.5]"));
}
} // namespace control
