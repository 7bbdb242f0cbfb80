/*
 * Checks the chips that combine or filter on/off values and those that turn a value into a
 * trigger. Pin tables cover the untouched chips, a truth table covers the two-input operators, and
 * step sequences cover the rest. The separate edge tests look at the memory inside LogicOn and
 * LogicOff: which sets update it, and that it is updated before the trigger is sent.
 */
#include "mapping/chips/LogicChips.h"
#include "mapping/chips/TriggerChips.h"
#include "mapping/chips/tests/ChipCaseTables.h"

namespace logic_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using chip_case_tables::StepCase;
using pin_drive_rig::ChipRig;

// Forwards to the shared factory maker under a shorter name; the result builds a new chip whenever
// it is called.
template <typename ChipClass>
auto make()
{
    return chip_case_tables::maker<ChipClass>();
}

const std::type_info* const logic = &typeid (LogicPin);
const std::type_info* const trigger = &typeid (TriggerPin);
const std::type_info* const normal = &typeid (NormalPin);

class LogicAndTriggerPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (LogicAndTriggerPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

// A trigger output has no value to hold, so its default text is empty, while logic outputs start
// at off.
INSTANTIATE_TEST_SUITE_P (
    Chips, LogicAndTriggerPinTables,
    ::testing::Values (
        PinTableCase { "LogicAnd", make<LogicAnd>(), { { "input1", logic, "off" }, { "input2", logic, "off" } }, { { "output", logic, "off" } } },
        PinTableCase { "LogicOr", make<LogicOr>(), { { "input1", logic, "off" }, { "input2", logic, "off" } }, { { "output", logic, "off" } } },
        PinTableCase { "LogicXor", make<LogicXor>(), { { "input1", logic, "off" }, { "input2", logic, "off" } }, { { "output", logic, "off" } } },
        // The output stays at its class's initial value: construction computes nothing,
        // although "on" on and "input" off would give on.
        PinTableCase { "LogicInvert", make<LogicInvert>(), { { "on", logic, "on" }, { "input", logic, "off" } }, { { "output", logic, "off" } } },
        PinTableCase { "LogicFilter", make<LogicFilter>(), { { "on", logic, "on" }, { "input", logic, "off" } }, { { "output", logic, "off" } } },
        PinTableCase { "LogicToTrigger", make<LogicToTrigger>(), { { "input", logic, "off" } }, { { "output", trigger, "" } } },
        PinTableCase { "LogicOn", make<LogicOn>(), { { "input", logic, "off" } }, { { "output", trigger, "" } } },
        PinTableCase { "LogicOff", make<LogicOff>(), { { "input", logic, "off" } }, { { "output", trigger, "" } } },
        PinTableCase { "NormalToTrigger", make<NormalToTrigger>(), { { "input", normal, "0" } }, { { "output", trigger, "" } } }));

// One row of a truth table: the values for both inputs and the output expected once both are set.
struct TruthCase
{
    const char* what;
    std::function<core::Ref<Chip>()> make;
    bool in1, in2, out;
};

// The operator and its two input bits, such as "and 10", identify a failing row.
void PrintTo (const TruthCase& c, std::ostream* os) { *os << c.what << " " << c.in1 << c.in2; }

class LogicCombinations : public ::testing::TestWithParam<TruthCase> {};

// The second input is set last, so the last output heard is the combination of both.
TEST_P (LogicCombinations, FollowTheirTruthTables)
{
    const auto& c = GetParam();
    ChipRig rig (c.make());
    ASSERT_TRUE (rig.set ("input1", c.in1 ? "on" : "off"));
    // Setting the first input must send exactly one message, even when the value equals the
    // default. Taking it here also clears it away, so the check below sees only the second input's
    // message.
    EXPECT_EQ (rig.takePassed().size(), 1u);
    ASSERT_TRUE (rig.set ("input2", c.in2 ? "on" : "off"));
    EXPECT_EQ (rig.takePassed(), std::vector<std::string> { std::string ("output=") + (c.out ? "on" : "off") });
}

// Four rows per operator cover every combination of two inputs. Rows whose result is off matter
// too, since the output starts at off and must still be sent.
INSTANTIATE_TEST_SUITE_P (
    Chips, LogicCombinations,
    ::testing::Values (TruthCase { "and", make<LogicAnd>(), false, false, false }, TruthCase { "and", make<LogicAnd>(), false, true, false },
                       TruthCase { "and", make<LogicAnd>(), true, false, false }, TruthCase { "and", make<LogicAnd>(), true, true, true },
                       TruthCase { "or", make<LogicOr>(), false, false, false }, TruthCase { "or", make<LogicOr>(), false, true, true },
                       TruthCase { "or", make<LogicOr>(), true, false, true }, TruthCase { "or", make<LogicOr>(), true, true, true },
                       TruthCase { "xor", make<LogicXor>(), false, false, false }, TruthCase { "xor", make<LogicXor>(), false, true, true },
                       TruthCase { "xor", make<LogicXor>(), true, false, true }, TruthCase { "xor", make<LogicXor>(), true, true, false }));

class LogicAndTriggerSequences : public ::testing::TestWithParam<StepCase> {};

TEST_P (LogicAndTriggerSequences, GiveTheirOutputsStepByStep)
{
    chip_case_tables::runSteps (GetParam());
}

const std::vector<std::string> none;
// Whole expected lists: a step that sends the right message twice fails just like one that sends
// the wrong message.
const std::vector<std::string> on { "output=on" };
const std::vector<std::string> off { "output=off" };
// A trigger carries no value, so its message reads the same each time it fires.
const std::vector<std::string> fired { "output=fired" };

// The filter passes a value when it equals the on pin, and a change of on tests the stored input
// again: with input off, turning on to off sends off. Invert sends whether the two pins differ:
// both on gives off, and then turning on to off gives on. The edge chips begin with a remembered
// off, so a first on is a rising edge for LogicOn, while a first off is no falling edge for
// LogicOff.
INSTANTIATE_TEST_SUITE_P (
    Chips, LogicAndTriggerSequences,
    ::testing::Values (
        // Every set re-emits, also when the result did not change.
        StepCase { "and re-emits on a repeated input", make<LogicAnd>(), { { "input1", "on", off }, { "input2", "on", on }, { "input2", "on", on } } },
        StepCase { "filter passing on values", make<LogicFilter>(),
                   { { "input", "off", none }, { "input", "on", on }, { "input", "off", none }, { "on", "off", off }, { "input", "on", none }, { "input", "off", off } } },
        StepCase { "filter: a change of on that differs from the input passes nothing", make<LogicFilter>(),
                   { { "input", "on", on }, { "on", "off", none }, { "on", "on", on } } },
        StepCase { "invert recomputes on a change of on", make<LogicInvert>(),
                   { { "input", "on", off }, { "on", "off", on }, { "input", "off", off }, { "on", "on", on } } },
        StepCase { "to trigger fires on every set", make<LogicToTrigger>(), { { "input", "on", fired }, { "input", "on", fired }, { "input", "off", fired } } },
        StepCase { "on fires at rising edges only", make<LogicOn>(),
                   { { "input", "on", fired }, { "input", "on", none }, { "input", "off", none }, { "input", "off", none }, { "input", "on", fired } } },
        StepCase { "off fires at falling edges only", make<LogicOff>(),
                   { { "input", "off", none }, { "input", "on", none }, { "input", "on", none }, { "input", "off", fired }, { "input", "off", none } } },
        StepCase { "normal to trigger fires on a repeated value", make<NormalToTrigger>(),
                   { { "input", "0.5", fired }, { "input", "0.5", fired }, { "input", "0", fired } } }));

// A port value applied while a graph loads is a silent set: the edge memory does not
// see it, so the next propagated on is still a rising edge.
TEST (LogicEdgeChips, ASilentSetOfTheInputMovesNoEdge)
{
    ChipRig rising (new LogicOn());
    // The false argument makes this the silent set. The pin now reads on, but the chip's
    // remembered value is still off.
    ASSERT_TRUE (rising.getChip().getInputPin ("input")->setFromString ("on", false));
    // Sets the value the pin already holds. It fires because the edge is judged against the chip's
    // memory and not against the pin's previous value.
    ASSERT_TRUE (rising.set ("input", "on"));
    EXPECT_EQ (rising.takePassed(), fired);

    ChipRig falling (new LogicOff());
    // LogicOff needs a propagated on first, since its memory starts at off and there would be
    // nothing to fall from.
    ASSERT_TRUE (falling.set ("input", "on"));
    EXPECT_EQ (falling.takePassed(), none);
    // The memory stays on through this silent off, so the propagated off that follows is still a
    // falling edge.
    ASSERT_TRUE (falling.getChip().getInputPin ("input")->setFromString ("off", false));
    ASSERT_TRUE (falling.set ("input", "off"));
    EXPECT_EQ (falling.takePassed(), fired);
}

// The edge is stored before the trigger goes out, so a circuit that sets the input
// again from the trigger's path does not fire a second time.
TEST (LogicEdgeChips, TheEdgeIsTakenBeforeTheTriggerGoesOut)
{
    // Driven without the rig, because the test counts calls in its own listener and needs no
    // message list.
    core::Ref<LogicOn> chip (new LogicOn());
    auto* input = dynamic_cast<LogicPin*> (chip->getInputPin ("input"));
    ASSERT_NE (input, nullptr);

    // Plays the part of a circuit whose trigger path leads back to the chip's input.
    struct Refire : ChipPinListener
    {
        LogicPin* input = nullptr;
        int fires = 0;
        void pinChanged (ChipPin*) override
        {
            // Sets the input again once only. If the edge were stored too late, the second set
            // would fire and the count would be 2; without this limit that mistake would recurse
            // without end instead of failing the check.
            if (++fires == 1)
                input->setValue (true);
        }
    } refire;
    refire.input = input;

    chip->getOutputPin ("output")->addListener (&refire);
    // The outer set stores on and fires; the nested set then finds on already remembered and isn't
    // an edge, so the count stays at 1.
    input->setValue (true);
    // The listener is declared after the chip and so is destroyed before it; it has to be off the
    // pin by then.
    chip->getOutputPin ("output")->removeListener (&refire);
    EXPECT_EQ (refire.fires, 1);
}
} // namespace logic_chip_tests
