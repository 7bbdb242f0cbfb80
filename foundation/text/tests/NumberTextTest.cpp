/*
 * Checks how number literals are read as double and float when they lie outside the range of the
 * type, and how a double is written with the fewest digits that read back to it. Each literal is
 * read as both types, because a value that fits a double can overflow or vanish as a float. A
 * further test takes the same kind of literal through the value text of a DoubleType.
 */
#include "foundation/text/NumberText.h"
#include "foundation/text/ValueText.h"
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/Value.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace trelm;

namespace
{
// More zeros than a double can span: its smallest positive value is about 4.9e-324 and its largest
// about 1.8e308.
const std::string zeros400 (400, '0');
constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr float floatInfinity = std::numeric_limits<float>::infinity();

// One literal with the result expected for each type; 1e39, for example, is an ordinary double but
// infinity as a float.
struct OutOfRangeCase
{
    const char* what;
    std::string text;
    double asDouble;
    float asFloat;
};

// GoogleTest finds this through the argument's namespace, so it has to stay beside the struct. It
// prints the label instead of hundreds of digits.
void PrintTo (const OutOfRangeCase& c, std::ostream* os) { *os << c.what; }

// Same value, and for zeros and infinities the same sign.
template <typename Real>
void expectSame (Real expected, std::optional<Real> read)
{
    // Leaves only this helper on failure, which protects the dereference below while the caller
    // goes on to the next type.
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (expected, *read);
    // Needed because 0.0 == -0.0 holds, so the comparison above would miss a lost sign.
    EXPECT_EQ (std::signbit (expected), std::signbit (*read));
}

class NumberTextBeyondTheRange : public ::testing::TestWithParam<OutOfRangeCase> {};
} // namespace

// Whether a literal too small or too large for the type goes to zero or to
// infinity depends on where its first significant digit stands, not on how the
// literal spells its exponent.
TEST_P (NumberTextBeyondTheRange, ReadsAsTheNearestEndOfTheRange)
{
    const auto& c = GetParam();
    expectSame (c.asDouble, numbertext::readDouble (c.text));
    expectSame (c.asFloat, numbertext::readFloat (c.text));
}

// The run of 400 zeros followed by 1 is 1e-401, so e401 lifts it to 1 and e800 to 1e399, beyond
// the range. Likewise 1 with 400 zeros and e-10 is 1e390, still infinite. The denormal case is
// 1e-301 times 1e-20, which is 1e-321.
INSTANTIATE_TEST_SUITE_P (
    Cases, NumberTextBeyondTheRange,
    ::testing::Values (
        OutOfRangeCase { "long zero run", "0." + zeros400 + "1", 0.0, 0.0f },
        OutOfRangeCase { "negative long zero run", "-0." + zeros400 + "1", -0.0, -0.0f },
        OutOfRangeCase { "long zero run with a positive exponent", "0." + zeros400 + "1e5", 0.0, 0.0f },
        OutOfRangeCase { "long zero run with a negative exponent", "0." + zeros400 + "1e-5", 0.0, 0.0f },
        OutOfRangeCase { "long zero run lifted into the range", "0." + zeros400 + "1e401", 1.0, 1.0f },
        OutOfRangeCase { "long zero run lifted beyond the range", "-0." + zeros400 + "1e800", -infinity, -floatInfinity },
        OutOfRangeCase { "small exponent", "1e-400", 0.0, 0.0f },
        OutOfRangeCase { "exponent beyond 64 bits", "1e-99999999999999999999", 0.0, 0.0f },
        OutOfRangeCase { "large exponent", "1e400", infinity, floatInfinity },
        OutOfRangeCase { "large exponent beyond 64 bits", "-2.5e99999999999999999999", -infinity, -floatInfinity },
        OutOfRangeCase { "long integer", "1" + zeros400, infinity, floatInfinity },
        OutOfRangeCase { "long integer with a negative exponent", "1" + zeros400 + "e-10", infinity, floatInfinity },
        OutOfRangeCase { "double denormal", "0." + std::string (300, '0') + "1e-20", 1e-321, 0.0f },
        OutOfRangeCase { "float denormal", "0." + std::string (44, '0') + "14", 1.4e-45, 1.4e-45f },
        OutOfRangeCase { "float underflow", "-1e-46", -1e-46, -0.0f },
        OutOfRangeCase { "float overflow", "1e39", 1e39, floatInfinity },
        OutOfRangeCase { "zero with a large exponent", "0." + zeros400 + "e999", 0.0, 0.0f }),
    [] (const ::testing::TestParamInfo<OutOfRangeCase>& info)
    {
        // Test names may hold only letters, digits and underscores and must be unique, so labels
        // have to stay different after this replacement.
        return juce::String (info.param.what).replaceCharacter (' ', '_').retainCharacters (
                   "abcdefghijklmnopqrstuvwxyz0123456789_")
            .toStdString();
    });

TEST (NumberText, ADoubleValueTextWithALongZeroRunReadsAsZero)
{
    Value read;
    ASSERT_TRUE (fromValueText (DoubleType::instance(), "0." + juce::String (zeros400) + "1", read));
    ASSERT_TRUE (read.isDouble());
    EXPECT_EQ (0.0, read.getDouble());
}

TEST (NumberText, ShortestDigitsAreTheUndecoratedRoundTripForm)
{
    // Covers a negative zero that keeps its sign and an exponent form. One third needs sixteen
    // digits to read back exactly.
    const std::pair<double, const char*> cases[] = { { 5.0, "5" }, { 0.1, "0.1" }, { -0.0, "-0" }, { 1e300, "1e+300" },
                                                     { 1.0 / 3.0, "0.3333333333333333" }, { std::numeric_limits<double>::infinity(), "inf" } };
    for (const auto& [value, text] : cases)
    {
        EXPECT_EQ (juce::String (text), trelm::numbertext::shortestDigits (value));
        // Reading the text back must give the identical value, not just a close one.
        EXPECT_EQ (value, std::strtod (text, nullptr));
    }
}
