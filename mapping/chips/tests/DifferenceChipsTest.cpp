/*
 * Checks the pin tables of three difference chips, then runs each through series of inputs,
 * comparing every output with the step from the input before. Each series starts on a newly built
 * chip, so its first output is the difference from 0. For the two wrapping chips a result depends
 * on the previous step as well as the current one, which is why the series have three or more
 * values.
 */
#include "mapping/chips/DifferenceChips.h"
#include "mapping/chips/tests/ChipCaseTables.h"

namespace difference_chip_tests
{
using namespace mapping;
using chip_case_tables::PinTableCase;
using chip_case_tables::maker;

class DifferencePinTables : public ::testing::TestWithParam<PinTableCase> {};

TEST_P (DifferencePinTables, HaveTheStoredNamesClassesAndDefaults)
{
    chip_case_tables::checkPinTables (GetParam());
}

// The input class is what tells the three chips apart, and it is compared exactly, so a pin of a
// derived class would fail too.
INSTANTIATE_TEST_SUITE_P (
    Chips, DifferencePinTables,
    ::testing::Values (PinTableCase { "IntegerDifferenciation", maker<IntegerDifferenciation>(), { { "input", &typeid (IntPin), "0" } },
                                      { { "output", &typeid (IntPin), "0" } } },
                       PinTableCase { "MidiValueWrappingDifferenciation", maker<MidiValueWrappingDifferenciation>(),
                                      { { "input", &typeid (UnsignedCharPin), "0" } }, { { "output", &typeid (IntPin), "0" } } },
                       PinTableCase { "HiResMidiValueWrappingDifferenciation", maker<HiResMidiValueWrappingDifferenciation>(),
                                      { { "input", &typeid (UnsignedShortPin), "0" } }, { { "output", &typeid (IntPin), "0" } } }));

/** A series of input values from construction on and the difference each gives. */
struct DifferenceCase
{
    const char* what;
    std::function<core::Ref<Chip>()> make;
    // 64 bits wide so that one type holds the 8-bit, 16-bit and signed 32-bit inputs alike,
    // including both ends of the 32-bit range.
    std::vector<int64_t> inputs;
    std::vector<int> outputs;
};

void PrintTo (const DifferenceCase& c, std::ostream* os) { *os << c.what; }

class DifferenceSequences : public ::testing::TestWithParam<DifferenceCase> {};

TEST_P (DifferenceSequences, GiveOneDifferencePerInput)
{
    const auto& c = GetParam();
    // The loop indexes both lists with one counter, so unequal lengths must stop the test here.
    ASSERT_EQ (c.inputs.size(), c.outputs.size());
    pin_drive_rig::ChipRig rig (c.make());
    for (size_t i = 0; i < c.inputs.size(); ++i)
    {
        ASSERT_TRUE (rig.set ("input", juce::String (c.inputs[i])));
        // The whole record list is compared, so an input must give exactly one output: a step of 0
        // has to be sent, and a second record would fail.
        EXPECT_EQ (rig.takePassed(), std::vector<std::string> { "output=" + std::to_string (c.outputs[i]) }) << "input " << i << " = " << c.inputs[i];
    }
}

// These are makers and not chips: each case calls one to build its own chip, so no remembered
// value passes from one series to the next.
const auto plain = maker<IntegerDifferenciation>();
const auto wrapping = maker<MidiValueWrappingDifferenciation>();
const auto hiRes = maker<HiResMidiValueWrappingDifferenciation>();

// A wrap is assumed when a step of at least a quarter of the range reverses the step before; the
// full range is then added to a fall or taken from a rise. For 7 bits, 64 to 32 after a rise is
// -32 + 128 = 96, while 64 to 33 stays -31. For 14 bits, 8100 to 4004 is -4096 + 16384 = 12288. A
// previous step of 0 has no direction, so 50, 50, 0 ends in -50. The plain chip wraps only as
// 32-bit arithmetic does.
INSTANTIATE_TEST_SUITE_P (
    Chips, DifferenceSequences,
    ::testing::Values (
        DifferenceCase { "plain: the first outputs the input itself", plain, { 10, 12, 12, 5 }, { 10, 2, 0, -7 } },
        DifferenceCase { "plain: a step across the whole 32-bit range wraps", plain, { 2147483647, -2147483648LL }, { 2147483647, 1 } },
        DifferenceCase { "7-bit: a fall after a rise is a rise past 127", wrapping, { 120, 125, 3, 8 }, { 120, 5, 6, 5 } },
        DifferenceCase { "7-bit: a rise after a fall is a fall past 0", wrapping, { 10, 5, 120 }, { 10, -5, -13 } },
        DifferenceCase { "7-bit: after a repeat no wrap is assumed", wrapping, { 10, 10, 120 }, { 10, 0, 110 } },
        // The threshold is a quarter of the range, reached at exactly 32 either way.
        DifferenceCase { "7-bit: a fall of exactly 32 after a rise wraps", wrapping, { 60, 64, 32 }, { 60, 4, 96 } },
        DifferenceCase { "7-bit: a fall of 31 after a rise does not", wrapping, { 60, 64, 33 }, { 60, 4, -31 } },
        DifferenceCase { "7-bit: a rise of exactly 32 after a fall wraps", wrapping, { 100, 90, 122 }, { 100, -10, -96 } },
        DifferenceCase { "7-bit: big steps in the same direction pass", wrapping, { 0, 40, 100, 90, 10 }, { 0, 40, 60, -10, -80 } },
        // The repeat moves the remembered values on, so the step before the fall is 0.
        DifferenceCase { "7-bit: a repeat is remembered as a step of 0", wrapping, { 10, 50, 50, 0 }, { 10, 40, 0, -50 } },
        DifferenceCase { "14-bit: a fall after a rise is a rise past 16383", hiRes, { 16000, 16300, 200 }, { 16000, 300, 284 } },
        DifferenceCase { "14-bit: a rise after a fall is a fall past 0", hiRes, { 100, 50, 16000 }, { 100, -50, -434 } },
        DifferenceCase { "14-bit: the threshold is 4096", hiRes, { 8000, 8100, 4004, 4000, 8096 }, { 8000, 100, 12288, -4, -12288 } },
        DifferenceCase { "14-bit: just below the threshold", hiRes, { 8000, 8100, 4005 }, { 8000, 100, -4095 } }));
} // namespace difference_chip_tests
