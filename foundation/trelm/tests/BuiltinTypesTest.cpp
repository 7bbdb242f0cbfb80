/*
 * Pins how the built-in value types compare, convert, format and parse. Most tests build a Value,
 * then either call it directly or take its type and payload and ask the type. Text goes through
 * two paths that differ on purpose: the plain text is always a full number, while the
 * pretty-printed text can be empty, and searching looks at the pretty one. The larger tests loop
 * over case tables under SCOPED_TRACE, so a failure names its row. Nothing is shared between tests
 * apart from the type instances.
 */
#include "foundation/text/NumberFormatter.h"
#include "foundation/text/TextSearch.h"
#include "foundation/text/ValueText.h"
#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/NumericRange.h"
#include "foundation/trelm/Value.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

using namespace trelm;

namespace
{
// Goes through the type rather than the Value, so the result can be empty for a perfectly valid
// payload, for example an int8 holding 127.
juce::String prettyPrintOf (const Value& v) { return v.getType()->prettyPrint (v.getPayload()); }
juce::String textOf (const Value& v) { return v.getType()->toText (v.getPayload()); }

/** Reads `text` as a value of `type`; the undefined value when it does not read. */
Value read (const Type& type, const juce::String& text)
{
    // The success flag of the read is dropped. A failed read leaves this default, undefined Value
    // in place, which is why callers test for failure with isUndefined().
    Value result;
    fromValueText (type, text, result);
    return result;
}
} // namespace

TEST (BuiltinTypes, NumericTypesCompareOnlyPayloadsOfTheirOwnKind)
{
    // Both hold the number 1, so a refusal to compare can come only from the payload kinds, not
    // from the amounts.
    const Value int8 (int8_t (1)), int16 (int16_t (1));
    EXPECT_FALSE (Int8Type::instance().canCompare (int8.getPayload(), int16.getPayload()));
    EXPECT_FALSE (Int16Type::instance().canCompare (int8.getPayload(), int16.getPayload()));
    EXPECT_TRUE (Int16Type::instance().canCompare (int16.getPayload(), int16.getPayload()));
    // The literal 1 is an int and so selects the 32-bit kind; the int16 needs its explicit cast to
    // differ from it.
    EXPECT_FALSE (Int32Type::instance().canCompare (Value (int16_t (1)).getPayload(), Value (1).getPayload()));
}

// The pairs are chosen to break a compare that subtracts. For the int32 row, 1 - (-2147483648) is
// 2147483649, which does not fit in an int32 and would turn negative. For the float row the
// difference is 0.75, which becomes 0 when cut to an int and would look equal. In the uint64 row
// the high value has its top bit set, so a signed compare would place it below 1.
TEST (BuiltinTypes, CompareOrdersByValueWithTheSignOfTheDifference)
{
    struct Case
    {
        const char* name;
        Value low, high;
    };
    const Case cases[] = {
        { "int32 extremes", Value (int32_t (-2147483647 - 1)), Value (int32_t (1)) },
        { "uint32 extremes", Value (uint32_t (0)), Value (uint32_t (4294967295u)) },
        { "int8", Value (int8_t (-128)), Value (int8_t (127)) },
        { "uint64 top bit", Value (uint64_t (1)), Value (uint64_t (1) << 63) },
        { "int64", Value (int64_t (-9000000000)), Value (int64_t (9000000000)) },
        { "float", Value (-0.5f), Value (0.25f) },
        { "double", Value (-1e300), Value (1e-300) },
        { "bool", Value (false), Value (true) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto& type = *c.low.getType();
        // Stops the test if the type refuses the payload, since the compare results below would
        // then mean nothing.
        ASSERT_TRUE (type.isComparable (c.low.getPayload()));
        EXPECT_LT (type.compare (c.low.getPayload(), c.high.getPayload()), 0);
        EXPECT_GT (type.compare (c.high.getPayload(), c.low.getPayload()), 0);
        EXPECT_EQ (0, type.compare (c.low.getPayload(), c.low.getPayload()));
    }
}

// With the ordinary < operator NaN is neither below nor above anything, which breaks the strict
// weak ordering that std::sort requires. Giving NaN a fixed place below minus infinity, and making
// NaNs equal to each other, restores a usable order.
TEST (BuiltinTypes, FloatingTypesSortNaNBelowNumbersAndEqualToNaN)
{
    for (const Type* type : { static_cast<const Type*> (&FloatType::instance()), static_cast<const Type*> (&DoubleType::instance()) })
    {
        ValuePayload nan, nan2, minusInfinity, one;
        type->fromDouble (nan, std::nan (""));
        // Negated so that the two NaNs differ in their sign bit; they must still compare equal.
        type->fromDouble (nan2, -std::nan (""));
        type->fromDouble (minusInfinity, -std::numeric_limits<double>::infinity());
        type->fromDouble (one, 1.0);
        EXPECT_EQ (0, type->compare (nan, nan2));
        EXPECT_LT (type->compare (nan, minusInfinity), 0);
        EXPECT_GT (type->compare (one, nan), 0);
    }

    std::vector<Value> values { Value (3.0), Value (std::nan ("")), Value (-1.0), Value (std::nan ("")), Value (2.0) };
    // Sorts through the Value ordering. The expected result is NaN, NaN, -1, 2, 3, so the numbers
    // start at position 2.
    std::sort (values.begin(), values.end());
    EXPECT_TRUE (std::isnan (values[0].getDouble()));
    EXPECT_TRUE (std::isnan (values[1].getDouble()));
    EXPECT_EQ (-1.0, values[2].getDouble());
    EXPECT_EQ (3.0, values[4].getDouble());
}

TEST (BuiltinTypes, BoolEnumeratesFalseAndTrueAndReadsItsWords)
{
    Value v (true);
    EXPECT_EQ (2, v.getCount().getValue());
    EXPECT_EQ (1, v.indexOf().getValue());
    v.setIndex (Index (0));
    EXPECT_FALSE (v.getBool());
    // Index 7 is past the count of 2, yet it is accepted and gives true, just as index 1 would.
    v.setIndex (Index (7));
    EXPECT_TRUE (v.getBool());
    v.setLogic (false);
    EXPECT_FALSE (v.getLogic());
    EXPECT_EQ (juce::String ("false"), textOf (v));
    EXPECT_EQ (juce::String ("false"), prettyPrintOf (v));

    EXPECT_TRUE (read (BoolType::instance(), "true").getBool());
    // Blanks around the word are skipped. The next two reads show that neither other words nor
    // digits stand in for true.
    EXPECT_FALSE (read (BoolType::instance(), " false ").getBool());
    EXPECT_TRUE (read (BoolType::instance(), "yes").isUndefined());
    EXPECT_TRUE (read (BoolType::instance(), "1").isUndefined());
}

TEST (BuiltinTypes, UndefinedWritesAQuestionMarkAndNeverReads)
{
    const Value undefined;
    EXPECT_EQ (juce::String ("?"), textOf (undefined));
    EXPECT_EQ (juce::String ("?"), prettyPrintOf (undefined));
    // Starts with a real value so that the failed read can be seen to leave its target alone.
    Value target (5);
    EXPECT_FALSE (fromValueText (UndefinedType::instance(), "?", target));
    EXPECT_EQ (5, target.getInt32());
}

// The payloads are zero because the range depends on the type, not on the value held. Limits are
// compared as doubles: 9223372036854775807.0 and 18446744073709551615.0 have no exact double and
// round up to 2^63 and 2^64, so the upper ends for the 64-bit integers lie one above the real
// maximum.
TEST (BuiltinTypes, RangesAreTheTypeLimitsOpenAtBothEnds)
{
    struct Case
    {
        Value value;
        double lowest, highest;
    };
    const Case cases[] = {
        { Value (int8_t()), -128, 127 },
        { Value (uint8_t()), 0, 255 },
        { Value (int16_t()), -32768, 32767 },
        { Value (uint16_t()), 0, 65535 },
        { Value (int32_t()), -2147483648.0, 2147483647.0 },
        { Value (uint32_t()), 0, 4294967295.0 },
        { Value (int64_t()), -9223372036854775808.0, 9223372036854775807.0 },
        { Value (uint64_t()), 0, 18446744073709551615.0 },
        { Value (0.0f), -3.4028234663852886e+38, 3.4028234663852886e+38 },
        { Value (0.0), -1.7976931348623157e+308, 1.7976931348623157e+308 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (textOf (c.value));
        NumericRange range;
        c.value.getRange (range);
        EXPECT_EQ (0.0, range.origin);
        EXPECT_EQ (0.01, range.step);
        EXPECT_EQ (c.lowest, range.range.left.value);
        EXPECT_EQ (c.highest, range.range.right.value);
        EXPECT_TRUE (range.range.left.open);
        EXPECT_TRUE (range.range.right.open);
    }
}

// A value sitting exactly on a limit prints as nothing, in line with ranges that are open at both
// ends. This catches ordinary-looking numbers too: a uint8 of 0 is at its lower limit and prints
// empty, while an int8 of 5 prints "5". NaN and infinity also print empty.
TEST (BuiltinTypes, PrettyPrintIsEmptyAtTheTypeLimitsAndFormattedInside)
{
    struct Case
    {
        Value value;
        const char* expected;
    };
    const Case cases[] = {
        { Value (int8_t (127)), "" },
        { Value (int8_t (-128)), "" },
        { Value (int8_t (5)), "5" },
        { Value (uint8_t (0)), "" },
        { Value (uint16_t (65535)), "" },
        { Value (uint32_t (7)), "7" },
        { Value (int64_t (-9000000000)), "-9000000000" },
        { Value (0.5), "0.500" },
        { Value (-2.25f), "-2.250" },
        { Value (std::nan ("")), "" },
        { Value (std::numeric_limits<double>::infinity()), "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (textOf (c.value));
        EXPECT_EQ (juce::String (c.expected), prettyPrintOf (c.value));
    }
}

TEST (BuiltinTypes, FormattersHaveNoDecimalsForIntegersAndThreeForReals)
{
    const Value values[] = { Value (int8_t()), Value (uint64_t()), Value (0.0f), Value (0.0) };
    const int decimals[] = { 0, 0, 3, 3 };
    for (int i = 0; i < 4; ++i)
    {
        // Keeps the formatter alive while the raw pointer taken from it below is in use.
        const auto formatter = values[i].getFormatter();
        auto* decimal = dynamic_cast<DecimalNumberFormatter*> (formatter.get());
        // Must stop the test rather than just record a failure, because the cast yields null for
        // another formatter class and the next line dereferences it.
        ASSERT_NE (nullptr, decimal);
        EXPECT_EQ (decimals[i], decimal->getDecimals());
        EXPECT_TRUE (decimal->getSuffix().isEmpty());
        EXPECT_FALSE (decimal->isEmptyMeaningNaN());
    }
}

// The fraction is dropped first, then the narrow types keep the low bits: 300.7 becomes 300, and
// 300 - 256 is 44; -1.0 as uint8 becomes 255. The int32 rows behave differently when out of range:
// 1e12 stops at the maximum 2147483647 instead of keeping its low bits, and NaN becomes 0. The
// float row expects 0.1f widened to double, which is not the same number as 0.1.
TEST (BuiltinTypes, FromDoubleTruncatesTowardZeroAndKeepsTheLowBits)
{
    struct Case
    {
        Value value;
        double x;
        double expected;
    };
    const Case cases[] = {
        { Value (int8_t()), 300.7, 44 },             // 300 & 0xff
        { Value (int8_t()), -1.9, -1 },
        { Value (uint8_t()), -1.0, 255 },
        { Value (int16_t()), 70000.0, 4464 },        // 70000 - 65536
        { Value (uint16_t()), 65536.5, 0 },
        { Value (int32_t()), -2.9, -2 },
        { Value (uint32_t()), 4294967295.0, 4294967295.0 },
        { Value (int64_t()), -9000000000.5, -9000000000.0 },
        { Value (uint64_t()), 1e19, 1e19 },
        { Value (0.0f), 0.1, static_cast<double> (0.1f) },
        { Value (0.0), 0.1, 0.1 },
        { Value (int32_t()), std::nan (""), 0 },
        { Value (int32_t()), 1e12, 2147483647.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.x);
        // Works on a copy because the table is const and fromDouble overwrites the value; the copy
        // keeps the row's type, which decides the conversion.
        Value v (c.value);
        EXPECT_TRUE (v.fromDouble (c.x));
        EXPECT_EQ (c.expected, v.toDouble());
    }
}

TEST (BuiltinTypes, IntegralTextIsPlainDecimalAndReadsKeepingTheLowBits)
{
    EXPECT_EQ (juce::String ("-9000000000"), textOf (Value (int64_t (-9000000000))));
    EXPECT_EQ (juce::String ("-128"), textOf (Value (int8_t (-128))));
    EXPECT_EQ (juce::String ("18446744073709551615"), textOf (Value (std::numeric_limits<uint64_t>::max())));

    EXPECT_EQ (9000000000, read (Int64Type::instance(), "9000000000").getInt64());
    // 9000000000 - 2 * 4294967296 is 410065408, the low 32 bits. Text that is too large for the
    // type is therefore read successfully with a changed value, not refused.
    EXPECT_EQ (static_cast<int32_t> (9000000000 & 0xffffffff), read (Int32Type::instance(), "9000000000").getInt32());
    EXPECT_EQ (std::numeric_limits<uint64_t>::max(), read (Uint64Type::instance(), "18446744073709551615").getUint64());
    // A minus sign is accepted for unsigned types as well and wraps: 256 - 5 is 251.
    EXPECT_EQ (uint8_t (251), read (Uint8Type::instance(), "-5").getUint8());
    // Refused because of the decimal point, even though the number is whole.
    EXPECT_TRUE (read (Int32Type::instance(), "5.0").isUndefined());
    EXPECT_TRUE (read (Int32Type::instance(), "0x1f").isUndefined());
}

TEST (BuiltinTypes, FloatReadsOnlyDecimalsAndDoubleReadsIntegersWhole)
{
    // The two real types differ here: text without a decimal point is refused by float but
    // accepted by double.
    EXPECT_TRUE (read (FloatType::instance(), "5").isUndefined());
    EXPECT_EQ (5.0f, read (FloatType::instance(), "5.0").getFloat());
    EXPECT_EQ (5.0, read (DoubleType::instance(), "5").getDouble());
    // This is 2^53 + 1, which no double can hold. The literal and the text both round to the same
    // neighbour, so equality checks the rounding, not an exact result.
    EXPECT_EQ (9007199254740993.0, read (DoubleType::instance(), "9007199254740993").getDouble());
    EXPECT_EQ (-9223372036854775808.0, read (DoubleType::instance(), "-9223372036854775808").getDouble());
    EXPECT_EQ (-0.5, read (DoubleType::instance(), "-0.5").getDouble());
    EXPECT_EQ (2.5e-3, read (DoubleType::instance(), "2.5E-3").getDouble());
    EXPECT_EQ (1e300, read (DoubleType::instance(), "1e+300").getDouble());
    // Too large for a double, but the read still succeeds and gives infinity.
    EXPECT_EQ (std::numeric_limits<double>::infinity(), read (DoubleType::instance(), "1e999").getDouble());
    EXPECT_TRUE (read (DoubleType::instance(), "true").isUndefined());
}

TEST (BuiltinTypes, SearchMatchesThePrettyPrintedText)
{
    const Value v (1234);
    EXPECT_TRUE (v.getType()->isSearchable (v.getPayload()));
    EXPECT_TRUE (v.getType()->matches (v.getPayload(), TextSearch ("23", TextSearch::contains, false, false)));
    // The searched text is "1234" without decimals, so an equal number written differently does
    // not match.
    EXPECT_FALSE (v.getType()->matches (v.getPayload(), TextSearch ("1234.0", TextSearch::equals, false, false)));
    // At its limit an int8 pretty-prints as empty text, so a search for its digits finds nothing.
    const Value limit (int8_t (127));
    EXPECT_FALSE (limit.getType()->matches (limit.getPayload(), TextSearch ("127", TextSearch::equals, false, false)));
}

TEST (BuiltinTypes, IdAndIndexCarryTheirPrefixes)
{
    EXPECT_EQ (juce::String ("@0"), textOf (Value (Id (0))));
    EXPECT_EQ (juce::String ("@42"), textOf (Value (Id (42))));
    EXPECT_EQ (juce::String ("#-3"), textOf (Value (Index (-3))));
    // The largest uint64 shows that the digits after the prefix are read as unsigned.
    EXPECT_EQ (std::numeric_limits<uint64_t>::max(), read (IdType::instance(), "@18446744073709551615").getId().getValue());
    // A blank between prefix and number is allowed when reading, though writing never puts one
    // there.
    EXPECT_EQ (-3, read (IndexType::instance(), "# -3").getIndex().getValue());
    // The prefix is required, and the one for the other type is not accepted in its place.
    EXPECT_TRUE (read (IdType::instance(), "42").isUndefined());
    EXPECT_TRUE (read (IndexType::instance(), "@3").isUndefined());
    EXPECT_FALSE (IdType::instance().isNumeric (Value (Id (1)).getPayload()));
}
