/*
 * Checks the chips that take a value from 0 to 1 or from -1 to 1 and invert, convert, compare,
 * discretize or map it. One suite compares the pins of untouched chips with a table. The other
 * runs step sequences in three groups: simple formulas, division into intervals, and mapping
 * through ranges held on pins. The cases pin down details in which similar chips differ, such as
 * rounding, tolerance at range ends and what a reversed range does, so two chips that look alike
 * here can't be merged without breaking a case.
 */
#include "mapping/chips/NormalChips.h"
#include "mapping/chips/NormalRangeChips.h"
#include "mapping/chips/PolarChips.h"
#include "mapping/chips/tests/ChipCaseTables.h"

namespace normal_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using chip_case_tables::StepCase;
using chip_case_tables::maker;

// Addresses are stored because type_info can't be copied; the expected class is kept apart from
// the default text, as "0" alone can't tell a normal, a polar and an integer pin apart.
const std::type_info* const normal = &typeid (NormalPin);
const std::type_info* const polar = &typeid (PolarPin);
const std::type_info* const integer = &typeid (IntPin);
const std::type_info* const logic = &typeid (LogicPin);
// A pair pin holds two numbers, written in the tables as one text with a space between them, first
// value before second: "-64 -1".
const std::type_info* const integerPair = &typeid (Int2Pin);
const std::type_info* const realPair = &typeid (Double2Pin);

std::vector<std::string> out (const char* value) { return { std::string ("output=") + value }; }
// NormalMapToIncDecSelector has two outputs and no pin named output, so its expectations need
// their own prefixes. Since the whole list is compared, inc ("32") also says that decOutput sent
// nothing in that step.
std::vector<std::string> inc (const char* value) { return { std::string ("incOutput=") + value }; }
std::vector<std::string> dec (const char* value) { return { std::string ("decOutput=") + value }; }
// Mostly used for range pins: in several mapping chips a new range is stored silently and takes
// effect at the next input, unlike in NormalInRange, which recomputes at once.
const std::vector<std::string> none;

// Rows name the pin, its class and its default text. These names include ones with a space, such
// as "range begin", and must match the chip's spelling exactly.
class NormalAndPolarPinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (NormalAndPolarPinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

// Outputs hold their class's initial value: construction computes nothing (NormalCenter
// would give -1, PolarNorm 0.5, NormalInRange and PolarSign on).
INSTANTIATE_TEST_SUITE_P (
    Chips, NormalAndPolarPinTables,
    ::testing::Values (
        PinTableCase { "NormalInvert", maker<NormalInvert>(), { { "input", normal, "0" }, { "on", logic, "off" } }, { { "output", normal, "0" } } },
        PinTableCase { "NormalMap", maker<NormalMap>(), { { "input", normal, "0" } }, { { "output", normal, "0" } } },
        PinTableCase { "NormalCenter", maker<NormalCenter>(), { { "input", normal, "0" } }, { { "output", polar, "0" } } },
        PinTableCase { "NormalMapToPolar", maker<NormalMapToPolar>(),
                       { { "input", normal, "0" }, { "negativeNormalRange", realPair, "0 0.5" }, { "positiveNormalRange", realPair, "0.5 1" } },
                       { { "output", polar, "0" } } },
        PinTableCase { "NormalInRange", maker<NormalInRange>(), { { "input", normal, "0" }, { "range begin", normal, "0" }, { "range end", normal, "1" } },
                       { { "output", logic, "off" } } },
        PinTableCase { "NormalInRange given a range", [] { return core::Ref<Chip> (new NormalInRange (0.5, 1.0)); },
                       { { "input", normal, "0" }, { "range begin", normal, "0" }, { "range end", normal, "1" } }, { { "output", logic, "off" } } },
        PinTableCase { "NormalDiscretizeToInteger", maker<NormalDiscretizeToInteger>(), { { "input", normal, "0" }, { "intervals", integer, "10" } },
                       { { "output", integer, "0" } } },
        PinTableCase { "NormalMapToInteger", maker<NormalMapToInteger>(),
                       { { "input", normal, "0" },
                         { "backwardIntegerRange", integerPair, "-64 -1" },
                         { "backwardNormalRange", realPair, "0.5 1" },
                         { "forwardIntegerRange", integerPair, "0 63" },
                         { "forwardNormalRange", realPair, "0 0.5" } },
                       { { "output", integer, "0" } } },
        PinTableCase { "NormalDiscretizeToSelector", maker<NormalDiscretizeToSelector>(), { { "input", normal, "0" }, { "intervals", integer, "10" } },
                       { { "output", integer, "0" } } },
        PinTableCase { "NormalMapToSelector", maker<NormalMapToSelector>(),
                       { { "input", normal, "0" }, { "selectorRange", integerPair, "0 100" }, { "normalRange", realPair, "0 1" } },
                       { { "output", integer, "0" } } },
        PinTableCase { "PolarSign", maker<PolarSign>(), { { "input", polar, "0" } }, { { "output", logic, "off" } } },
        PinTableCase { "PolarAbs", maker<PolarAbs>(), { { "input", polar, "0" } }, { { "output", normal, "0" } } },
        PinTableCase { "PolarNorm", maker<PolarNorm>(), { { "input", polar, "0" } }, { { "output", normal, "0" } } },
        PinTableCase { "NormalMapToIncDecSelector", maker<NormalMapToIncDecSelector>(),
                       { { "input", normal, "0" },
                         { "backwardSelectorRange", integerPair, "-64 -1" },
                         { "backwardNormalRange", realPair, "0.5 1" },
                         { "forwardSelectorRange", integerPair, "0 63" },
                         { "forwardNormalRange", realPair, "0 0.5" } },
                       { { "incOutput", integer, "0" }, { "decOutput", integer, "0" } } }));

// Three instantiations share this suite, and their prefixes Simple, Discretize and Ranges have to
// stay different, because GoogleTest tells them apart by that name.
class NormalAndPolarSequences : public ::testing::TestWithParam<StepCase> {};

// A case is one chip's history: pins set earlier keep their values. In the interval cases the
// input 0.45 is still stored when intervals becomes 4, so that step sends 0.45 * 4 = 1.8, rounded
// to 2. Inserting or moving a step can therefore change the expectations after it.
TEST_P (NormalAndPolarSequences, GiveTheirOutputsStepByStep)
{
    chip_case_tables::runSteps (GetParam());
}

INSTANTIATE_TEST_SUITE_P (
    Simple, NormalAndPolarSequences,
    ::testing::Values (
        StepCase { "invert: a change of on recomputes at once", maker<NormalInvert>(),
                   { { "input", "0.3", out ("0.3") }, { "on", "on", out ("0.7") }, { "input", "1", out ("0") }, { "on", "off", out ("1") } } },
        StepCase { "map passes the value", maker<NormalMap>(), { { "input", "0.3", out ("0.3") }, { "input", "1", out ("1") }, { "input", "0", out ("0") } } },
        StepCase { "center", maker<NormalCenter>(),
                   { { "input", "0", out ("-1") }, { "input", "0.5", out ("0") }, { "input", "1", out ("1") }, { "input", "0.75", out ("0.5") } } },
        StepCase { "polar norm", maker<PolarNorm>(),
                   { { "input", "-1", out ("0") }, { "input", "0", out ("0.5") }, { "input", "1", out ("1") }, { "input", "-0.5", out ("0.25") } } },
        StepCase { "polar abs", maker<PolarAbs>(), { { "input", "-0.25", out ("0.25") }, { "input", "0.5", out ("0.5") }, { "input", "-1", out ("1") } } },
        StepCase { "polar sign: 0 is on", maker<PolarSign>(),
                   { { "input", "0", out ("on") }, { "input", "-0.001", out ("off") }, { "input", "1", out ("on") }, { "input", "-1", out ("off") } } },
        StepCase { "in range: the defaults hold both ends", maker<NormalInRange>(),
                   { { "input", "0", out ("on") }, { "input", "1", out ("on") }, { "input", "0.5", out ("on") } } },
        StepCase { "in range: ends included, a range change recomputes", maker<NormalInRange>(),
                   { { "input", "0.5", out ("on") },
                     { "range begin", "0.25", out ("on") },
                     { "range end", "0.75", out ("on") },
                     { "input", "0.25", out ("on") },
                     { "input", "0.75", out ("on") },
                     { "input", "0.76", out ("off") },
                     { "input", "0.24", out ("off") } } },
        StepCase { "in range: a begin above the end never matches", maker<NormalInRange>(),
                   { { "range begin", "0.6", out ("off") }, { "range end", "0.4", out ("off") }, { "input", "0.5", out ("off") }, { "input", "0.6", out ("off") },
                     { "input", "0.4", out ("off") } } }));

// 0.35 is stored as 0.3499999940...: times 10 in double precision it rounds down; narrowed to a
// float first the product becomes 3.5, which rounds to the even 4.
INSTANTIATE_TEST_SUITE_P (
    Discretize, NormalAndPolarSequences,
    ::testing::Values (
        StepCase { "to integer", maker<NormalDiscretizeToInteger>(),
                   { { "input", "0.25", out ("2") }, { "input", "1", out ("10") }, { "input", "0.35", out ("3") }, { "input", "0.45", out ("4") },
                     { "intervals", "4", out ("2") }, { "input", "0.625", out ("2") }, { "input", "0.375", out ("2") } } },
        StepCase { "to selector", maker<NormalDiscretizeToSelector>(),
                   { { "input", "0.25", out ("2") }, { "input", "1", out ("10") }, { "input", "0.35", out ("4") }, { "intervals", "4", out ("1") },
                     { "input", "0.625", out ("2") } } }));

// Mapping is linear from a range's first value: 0.25 lies halfway through 0 to 0.5 and gives 31.5,
// sent as 32. In the integer and inc/dec chips a reversed range still works: 0.125 in 0.5 to 0 is
// three quarters along, 47.25, sent as 47. In the polar chip it holds nothing. A range of zero
// width gives the first target value in the integer and selector chips, which avoids a division by
// zero. The selector chip extrapolates: 1 in 0 to 0.5 onto 5 to 10 gives 15. The decrement is sent
// without its sign, -32 as 32.
INSTANTIATE_TEST_SUITE_P (
    Ranges, NormalAndPolarSequences,
    ::testing::Values (
        // 31.5 and -32.5 go to the even neighbour; 0.5 belongs to the forward range, which is tried first.
        StepCase { "to integer with the defaults", maker<NormalMapToInteger>(),
                   { { "input", "0", out ("0") }, { "input", "0.25", out ("32") }, { "input", "0.5", out ("63") }, { "input", "0.75", out ("-32") },
                     { "input", "1", out ("-1") } } },
        // Within 0.00001 of the forward range's end counts as inside it; the backward range would give -64.
        StepCase { "to integer: the tolerance at an end", maker<NormalMapToInteger>(), { { "input", "0.500004", out ("63") }, { "input", "0.50002", out ("-64") } } },
        StepCase { "to integer: a range change alone sets nothing", maker<NormalMapToInteger>(),
                   { { "forwardNormalRange", "0 0.4", none }, { "backwardNormalRange", "0.6 1", none }, { "input", "0.5", out ("0") },
                     { "input", "0.4", out ("63") }, { "forwardIntegerRange", "10 20", none }, { "input", "0.2", out ("15") } } },
        StepCase { "to integer: a reversed range maps from its first value", maker<NormalMapToInteger>(),
                   { { "forwardNormalRange", "0.5 0", none }, { "input", "0.125", out ("47") }, { "forwardNormalRange", "0.3 0.3", none },
                     { "input", "0.3", out ("0") } } },
        StepCase { "to selector with the defaults", maker<NormalMapToSelector>(),
                   { { "input", "0.125", out ("12") }, { "input", "0.5", out ("50") }, { "input", "1", out ("100") } } },
        StepCase { "to selector: no containment, no clamping", maker<NormalMapToSelector>(),
                   { { "normalRange", "0 0.5", none }, { "selectorRange", "5 10", none }, { "input", "1", out ("15") }, { "normalRange", "0.4 0.4", none },
                     { "input", "0.9", out ("5") } } },
        StepCase { "to polar with the defaults", maker<NormalMapToPolar>(),
                   { { "input", "0", out ("-1") }, { "input", "0.25", out ("-0.5") }, { "input", "0.5", out ("0") }, { "input", "0.75", out ("0.5") },
                     { "input", "1", out ("1") } } },
        StepCase { "to polar: a reversed range holds nothing", maker<NormalMapToPolar>(),
                   { { "negativeNormalRange", "0.5 0", none }, { "input", "0.25", out ("0") }, { "input", "0.75", out ("0.5") } } },
        StepCase { "to polar: an empty range gives 0", maker<NormalMapToPolar>(),
                   { { "negativeNormalRange", "0.25 0.25", none }, { "input", "0.25", out ("0") }, { "positiveNormalRange", "0.75 0.75", none },
                     { "input", "0.75", out ("0") } } },
        StepCase { "inc/dec with the defaults", maker<NormalMapToIncDecSelector>(),
                   { { "input", "0.25", inc ("32") }, { "input", "0.75", dec ("32") }, { "input", "0", inc ("0") }, { "input", "0.5", inc ("63") },
                     { "input", "1", dec ("1") } } },
        // No tolerance here: just past the forward range's end is the backward range's start.
        StepCase { "inc/dec: ends are exact", maker<NormalMapToIncDecSelector>(), { { "input", "0.500004", dec ("64") } } },
        StepCase { "inc/dec: outside both ranges sets the increment to 0", maker<NormalMapToIncDecSelector>(),
                   { { "forwardNormalRange", "0 0.2", none }, { "backwardNormalRange", "0.8 1", none }, { "input", "0.5", inc ("0") },
                     { "backwardSelectorRange", "-10 -20", none }, { "input", "1", dec ("20") }, { "forwardNormalRange", "0.2 0", none },
                     { "input", "0.05", inc ("47") } } }));
} // namespace normal_chip_tests
