/*
 * Checks the chips that work on whole numbers: absolute value, sign, rounding from a real number,
 * and a gate that adds up steps until the total is large enough. Table rows cover the pins and the
 * step-by-step outputs through the shared helpers. The accumulator also has a test of its own,
 * because the moment at which its total is cleared shows only when a listener feeds a value back
 * while the output is still being sent.
 */
#include "mapping/chips/IntegerChips.h"
#include "mapping/chips/tests/ChipCaseTables.h"

namespace integer_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using chip_case_tables::StepCase;
using chip_case_tables::maker;

const std::type_info* const integer = &typeid (IntPin);
const std::type_info* const real = &typeid (DoublePin);
const std::type_info* const logic = &typeid (LogicPin);

std::vector<std::string> out (const char* value) { return { std::string ("output=") + value }; }
std::vector<std::string> outgoing (const char* value) { return { std::string ("outgoing=") + value }; }
// Expected by steps that must send nothing, for example a change of gateValue or flushValue.
const std::vector<std::string> none;

class IntegerPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (IntegerPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    Chips, IntegerPinTables,
    ::testing::Values (PinTableCase { "IntegerAbs", maker<IntegerAbs>(), { { "input", integer, "0" } }, { { "output", integer, "0" } } },
                       // Construction computes nothing: 0 would give on.
                       PinTableCase { "IntegerSign", maker<IntegerSign>(), { { "input", integer, "0" } }, { { "output", logic, "off" } } },
                       PinTableCase { "RoundDoubleToInteger", maker<RoundDoubleToInteger>(), { { "input", real, "0" } }, { { "output", integer, "0" } } },
                       PinTableCase { "IntegerAccumulatorGate", maker<IntegerAccumulatorGate>(),
                                      { { "flushValue", integer, "1" }, { "gateValue", integer, "1" }, { "incoming", integer, "0" } },
                                      { { "outgoing", integer, "0" } } }));

class IntegerSequences : public ::testing::TestWithParam<StepCase> {};

TEST_P (IntegerSequences, GiveTheirOutputsStepByStep)
{
    chip_case_tables::runSteps (GetParam());
}

// The accumulator compares the size of its total with the gate, sends the flush value with the
// total's sign, and starts again from 0. With the defaults a step of 7 sends 1 and the rest is
// dropped: were 6 left over, the following -1 would give 1 and not -1. A total of 0 counts as not
// positive, hence -1 through a gate of 0. In the abs case, -2147483648 has no positive counterpart
// in 32 bits and stays as it is.
INSTANTIATE_TEST_SUITE_P (
    Chips, IntegerSequences,
    ::testing::Values (
        StepCase { "abs", maker<IntegerAbs>(),
                   { { "input", "-5", out ("5") }, { "input", "7", out ("7") }, { "input", "0", out ("0") }, { "input", "-2147483647", out ("2147483647") } } },
        StepCase { "abs keeps the most negative value", maker<IntegerAbs>(), { { "input", "-2147483648", out ("-2147483648") } } },
        StepCase { "sign", maker<IntegerSign>(),
                   { { "input", "0", out ("on") }, { "input", "-1", out ("off") }, { "input", "5", out ("on") }, { "input", "-2147483648", out ("off") } } },
        StepCase { "round sends halves to the even neighbour", maker<RoundDoubleToInteger>(),
                   { { "input", "2.5", out ("2") },
                     { "input", "3.5", out ("4") },
                     { "input", "-2.5", out ("-2") },
                     { "input", "-32.5", out ("-32") },
                     { "input", "0.5", out ("0") },
                     { "input", "1.5", out ("2") },
                     { "input", "2.4999", out ("2") },
                     { "input", "-0.6", out ("-1") } } },
        StepCase { "gate 3, flush 1: three steps make one", maker<IntegerAccumulatorGate>(),
                   { { "gateValue", "3", none },
                     { "flushValue", "1", none },
                     { "incoming", "1", none },
                     { "incoming", "1", none },
                     { "incoming", "1", outgoing ("1") },
                     { "incoming", "-2", none },
                     // The total of -2 survives a gate change, which itself sets nothing.
                     { "gateValue", "4", none },
                     { "incoming", "-2", outgoing ("-1") },
                     { "incoming", "-2", none } } },
        StepCase { "gate 3: two falls of 2 make one", maker<IntegerAccumulatorGate>(),
                   { { "gateValue", "3", none }, { "incoming", "-2", none }, { "incoming", "-2", outgoing ("-1") } } },
        StepCase { "flush 5 gate 2: the output is the flush value with the total's sign", maker<IntegerAccumulatorGate>(),
                   { { "flushValue", "5", none }, { "gateValue", "2", none }, { "incoming", "3", outgoing ("5") }, { "incoming", "-3", outgoing ("-5") }, { "incoming", "1", none } } },
        StepCase { "a total of 0 through a gate of 0 gives minus the flush value", maker<IntegerAccumulatorGate>(),
                   { { "gateValue", "0", none }, { "incoming", "0", outgoing ("-1") } } },
        StepCase { "defaults pass every non-zero step as one", maker<IntegerAccumulatorGate>(),
                   { { "incoming", "0", none }, { "incoming", "7", outgoing ("1") }, { "incoming", "-1", outgoing ("-1") } } }));

// The total starts again from 0 only after the output has gone through: a chip
// further on that feeds a step back in sees it added to the full total.
TEST (IntegerAccumulatorGateOrder, TheTotalIsClearedAfterTheOutputHasPropagated)
{
    pin_drive_rig::ChipRig rig (new IntegerAccumulatorGate());
    ASSERT_TRUE (rig.set ("gateValue", "2"));
    // The listener needs the typed pin to call setValue() with an integer. The cast gives null
    // both for a missing pin and for one of another class, and the assertion below catches either.
    auto* incoming = dynamic_cast<IntPin*> (rig.getChip().getInputPin ("incoming"));
    ASSERT_NE (incoming, nullptr);

    // Stands in for a downstream chip that is wired back to the input.
    struct FeedBack : ChipPinListener
    {
        IntPin* incoming = nullptr;
        int calls = 0;
        void pinChanged (ChipPin*) override
        {
            // Feeds back on the first call only. The total isn't cleared until the output returns,
            // so a step fed back on every call would flush again each time and the recursion would
            // not end.
            if (++calls == 1)
                incoming->setValue (1);
        }
    } feedBack;
    feedBack.incoming = incoming;

    auto* outgoing = rig.getChip().getOutputPin ("outgoing");
    outgoing->addListener (&feedBack);
    // The total becomes 2 and flushes; inside that call the listener adds 1, the total is 3 and
    // flushes a second time. If the total were cleared first, the 1 would stay below the gate of 2
    // and calls would be 1.
    ASSERT_TRUE (rig.set ("incoming", "2"));
    outgoing->removeListener (&feedBack);

    // 2 reaches the gate; the 1 fed back lands on the total of 2 and flushes again;
    // then the total is 0, so one more step of 1 stays below the gate.
    EXPECT_EQ (feedBack.calls, 2);
    // Discards the messages of the feedback run, so the last check sees the next step alone.
    rig.takePassed();
    // Also shows that the fed back 1 did not survive: with a total of 1 left over, this step would
    // reach the gate and send.
    ASSERT_TRUE (rig.set ("incoming", "1"));
    EXPECT_EQ (rig.takePassed(), none);
}
} // namespace integer_chip_tests
