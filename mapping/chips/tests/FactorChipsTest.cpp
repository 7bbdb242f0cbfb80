/*
 * Checks the chips that multiply an input by a second pin called factor. One suite compares a
 * freshly built chip's pin names, pin classes and default texts with a table; the other sets pins
 * one after another and compares what the output sends. Both hand their rows to the shared helpers
 * in chip_case_tables, so a new factor chip needs one row in the pin table and at least one step
 * sequence here.
 */
#include "mapping/chips/FactorChips.h"
#include "mapping/chips/tests/ChipCaseTables.h"

namespace factor_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using chip_case_tables::StepCase;
using chip_case_tables::maker;

// type_info objects can't be copied, so the tables hold their addresses; typeid results live until
// the program ends, which keeps these pointers valid.
const std::type_info* const integer = &typeid (IntPin);
const std::type_info* const real = &typeid (DoublePin);
const std::type_info* const normal = &typeid (NormalPin);
const std::type_info* const polar = &typeid (PolarPin);

// The named namespace matters for this helper: the integer and normal chip tests define an out()
// with the same signature, and they would clash when linked together.
std::vector<std::string> out (const char* value) { return { std::string ("output=") + value }; }

class FactorPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (FactorPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

// The factor default is 1 throughout, so an untouched chip passes its input on unscaled.
INSTANTIATE_TEST_SUITE_P (
    Chips, FactorPinTables,
    ::testing::Values (
        PinTableCase { "IntegerFactor", maker<IntegerFactor>(), { { "input", integer, "0" }, { "factor", integer, "1" } }, { { "output", integer, "0" } } },
        PinTableCase { "IntegerNormalFactor", maker<IntegerNormalFactor>(), { { "input", integer, "0" }, { "factor", real, "1" } }, { { "output", normal, "0" } } },
        PinTableCase { "NormalFactor", maker<NormalFactor>(), { { "input", normal, "0" }, { "factor", real, "1" } }, { { "output", normal, "0" } } },
        PinTableCase { "PolarFactor", maker<PolarFactor>(), { { "input", polar, "0" }, { "factor", real, "1" } }, { { "output", polar, "0" } } },
        PinTableCase { "RoundedNormalIntegerFactor", maker<RoundedNormalIntegerFactor>(), { { "input", integer, "0" }, { "factor", normal, "1" } },
                       { { "output", integer, "0" } } }));

class FactorSequences : public ::testing::TestWithParam<StepCase> {};

TEST_P (FactorSequences, GiveTheirOutputsStepByStep)
{
    chip_case_tables::runSteps (GetParam());
}

// The steps of a case act on one chip, so their order matters. For the wrap, 2147483647 * 2 =
// 4294967294, which is -2 in 32 bits, and 65536 * 65536 = 2^32 leaves 0. The limit applies to the
// product and not to the stored input: 0.8 * 2 is cut to 1, yet a later factor of 0.5 still gives
// 0.4. In the scaling case 64 * 0.0078125 = 0.5, while 200 gives 1.5625 and is cut to 1.
INSTANTIATE_TEST_SUITE_P (
    Chips, FactorSequences,
    ::testing::Values (
        StepCase { "integer factor: a factor change alone recomputes", maker<IntegerFactor>(),
                   { { "input", "7", out ("7") }, { "factor", "-3", out ("-21") }, { "input", "-4", out ("12") } } },
        StepCase { "integer factor wraps the 32-bit product", maker<IntegerFactor>(),
                   { { "input", "2147483647", out ("2147483647") }, { "factor", "2", out ("-2") }, { "input", "65536", out ("131072") }, { "factor", "65536", out ("0") } } },
        StepCase { "normal factor limits to 0 .. 1", maker<NormalFactor>(),
                   { { "input", "0.8", out ("0.8") }, { "factor", "2", out ("1") }, { "factor", "-1", out ("0") }, { "factor", "0.5", out ("0.4") } } },
        StepCase { "polar factor limits to -1 .. 1", maker<PolarFactor>(),
                   { { "input", "-0.6", out ("-0.6") }, { "factor", "2", out ("-1") }, { "factor", "-2", out ("1") }, { "factor", "0.5", out ("-0.3") } } },
        StepCase { "integer normal factor scales and limits", maker<IntegerNormalFactor>(),
                   { { "factor", "0.0078125", out ("0") }, { "input", "64", out ("0.5") }, { "input", "200", out ("1") }, { "input", "-5", out ("0") } } },
        // 2.5 and -2.5 round to the even neighbour, 3.5 up to 4.
        StepCase { "rounded normal integer factor rounds halves to even", maker<RoundedNormalIntegerFactor>(),
                   { { "factor", "0.5", out ("0") }, { "input", "5", out ("2") }, { "input", "7", out ("4") }, { "input", "-5", out ("-2") }, { "factor", "1", out ("-5") } } }));
} // namespace factor_chip_tests
