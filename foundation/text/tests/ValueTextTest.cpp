/*
 * Checks that values written as text read back unchanged, whatever their type. samples builds
 * values for the registered types, the round-trip test writes each with its type's toText, reads
 * it with fromValueText and compares through sameValue. A second test walks the type registry to
 * make sure that samples leaves no writable type out. The remaining tests pin exact texts, the
 * refusal of leftover tokens and independence from the locale.
 */
#include "foundation/text/ValueText.h"
#include "foundation/trelm/UnitTypes.h"
#include "foundation/trelm/StringTypes.h"
#include "foundation/trelm/Types.h"
#include "foundation/trelm/Value.h"

#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <locale>
#include <string>
#include <limits>
#include <vector>

using namespace trelm;

namespace
{

// T has to be the type that the given value type keeps in its payload, for example int64_t for
// TimeType and double for SampleRateType; the compiler does not check the pair.
template <typename T>
Value valueOf (const Type& type, T data)
{
    ValuePayload payload;
    payload.set<T> (data);
    return Value (type, payload);
}

// String types keep a pointer to a heap-allocated juce::String in the payload, so they cannot go
// through valueOf.
Value stringOf (const Type& type, const juce::String& text)
{
    ValuePayload payload;
    payload.setPointer (new juce::String (text));
    return Value (type, payload);
}

Value fileOf (const juce::String& path)
{
    ValuePayload payload;
    payload.setPointer (new juce::File (path));
    return Value (FileType::instance(), payload);
}

/** One value of every type that can be written, with values at the edges. */
std::vector<Value> samples()
{
    std::vector<Value> values;
    const auto add = [&] (Value v) { values.push_back (v); };

    for (bool b : { false, true })
    {
        add (Value (b));
        add (valueOf (PrettyBoolType::instance(), b));
    }
    for (int8_t x : { std::numeric_limits<int8_t>::min(), int8_t (-1), int8_t (0), std::numeric_limits<int8_t>::max() })
        add (Value (x));
    for (uint8_t x : { uint8_t (0), uint8_t (200), std::numeric_limits<uint8_t>::max() })
        add (Value (x));
    for (int16_t x : { std::numeric_limits<int16_t>::min(), int16_t (-300), std::numeric_limits<int16_t>::max() })
        add (Value (x));
    for (uint16_t x : { uint16_t (0), std::numeric_limits<uint16_t>::max() })
        add (Value (x));
    for (int32_t x : { std::numeric_limits<int32_t>::min(), -7, std::numeric_limits<int32_t>::max() })
        add (Value (x));
    for (uint32_t x : { 0u, std::numeric_limits<uint32_t>::max() })
        add (Value (x));
    // Time, date, seconds and byte counts share the int64_t payload and therefore the same edge
    // values, including the lowest one, whose magnitude does not fit a positive int64_t.
    for (int64_t x : { std::numeric_limits<int64_t>::min(), int64_t (-9000000000), std::numeric_limits<int64_t>::max() })
    {
        add (Value (x));
        add (valueOf (TimeType::instance(), x));
        add (valueOf (DateType::instance(), x));
        add (valueOf (TimeSecsType::instance(), x));
        add (valueOf (BytesType::instance(), x));
    }
    for (uint64_t x : { uint64_t (0), std::numeric_limits<uint64_t>::max() })
    {
        add (Value (x));
        add (Value (Id (x)));
    }
    for (int64_t x : { int64_t (-1), int64_t (0), std::numeric_limits<int64_t>::min() })
        add (Value (Index (x)));

    // Here are both zeros, the largest finite float and the smallest denormal. 16777217 is 2^24 +
    // 1, which a float cannot hold, so the stored sample is 16777216.
    const float floats[] = { 0.0f, -0.0f, 0.1f, -1.5f, 5.0f, 3.4028235e38f, 1e-45f, 16777217.0f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), std::nanf ("") };
    for (float x : floats)
        add (Value (x));

    // 9007199254740993 is 2^53 + 1 and is stored as 9007199254740992. 1.0 / 3.0 and 0.1 have no
    // finite binary form, so they read back the same only if enough digits are written.
    const double doubles[] = { 0.0, -0.0, 0.1, -0.5, 1.0 / 3.0, 5.0, 1e300, -1e-300, 4.9e-324, 1.7976931348623157e308,
                               9007199254740993.0, 123456789012345678.0, 2.5e-3,
                               std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(), std::nan ("") };
    for (double x : doubles)
    {
        add (Value (x));
        add (valueOf (SampleRateType::instance(), x));
        add (valueOf (RelativeTimeType::instance(), x));
        add (valueOf (RelativeTimeMsecType::instance(), x));
    }

    // Words such as "now", "true" and "12" would scan as something other than an identifier if
    // written bare. Quotes and backslashes, also at the very end of a text, exercise the escaping.
    const juce::String strings[] = {
        "abc", "", "two words", " padded ", "now", "true", "nan", "12", "-5", "x_y", "say \"hi\"", "back\\slash\\",
        "\\\"", juce::String (juce::CharPointer_UTF8 ("\xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x8e\xb5.wav")), "*=", "#3", "@4",
    };
    const Type* stringTypes[] = { &StringType::instance(), &CaseInsensitiveStringType::instance(),
                                  &LimitedInsensitiveStringType::instance(), &WhitespaceInsensitiveStringType::instance(),
                                  &AtomicStringType::instance(), &TextType::instance(), &LimitedTextType::instance() };
    for (const auto* type : stringTypes)
        for (const auto& s : strings)
            add (stringOf (*type, s));
    // Line breaks are sampled only for the two text types.
    add (stringOf (TextType::instance(), "two\nlines\r\n"));
    add (stringOf (LimitedTextType::instance(), "a\n\"b\""));

    for (const char* path : { "/tmp/a b/loop.wav", "/home/\"q\"/x\\y", "" })
        add (fileOf (path));
    add (fileOf (juce::String (juce::CharPointer_UTF8 ("/m\xc3\xbasica/\xe6\x97\xa5\xe6\x9c\xac.wav"))));
    return values;
}

// Types are compared by address, as each has one instance. Files are compared as juce::File
// objects. Everything else needs a type that can compare, and a type that cannot counts as
// different, so the round trip fails instead of passing unchecked. The sign bits are compared
// separately because 0.0 and -0.0 are equal numerically. NaN samples pass only because compare
// returns 0 for two NaNs.
bool sameValue (const Value& a, const Value& b)
{
    if (a.getType() != b.getType())
        return false;
    if (a.getType() == &FileType::instance())
        return *FileType::get (a.getPayload()) == *FileType::get (b.getPayload());
    if (a.getType()->canCompare (a.getPayload(), b.getPayload()))
        return a.getType()->compare (a.getPayload(), b.getPayload()) == 0
               && std::signbit (a.toDouble()) == std::signbit (b.toDouble());
    return false;
}
} // namespace

TEST (ValueText, EveryWrittenValueReadsBackAsTheSameValue)
{
    const auto& types = Types::instance();
    for (const auto& value : samples())
    {
        const auto& type = *value.getType();
        const auto text = type.toText (value.getPayload());
        SCOPED_TRACE (types.getNameOf (&type) + ": " + text);

        Value read;
        // A refused text stops the test at once, since there would be no value to compare. Writing
        // the result again must also give the identical text, so the written form is stable.
        ASSERT_TRUE (fromValueText (type, text, read));
        EXPECT_TRUE (sameValue (value, read));
        EXPECT_EQ (text, read.getType()->toText (read.getPayload()));
    }
}

// A newly registered type fails here until samples contains a value of it.
TEST (ValueText, EveryRegisteredTypeIsCoveredByTheRoundTrip)
{
    const auto values = samples();
    const auto& types = Types::instance();
    for (int64_t i = 0; i < types.getNumTypes().getValue(); ++i)
    {
        const auto* type = types.getTypeAt (Index (i));
        SCOPED_TRACE (types.getNameOf (type));
        const bool unwritable = type == &UndefinedType::instance() || type == &InputStreamType::instance();
        const bool sampled = std::any_of (values.begin(), values.end(), [type] (const Value& v) { return v.getType() == type; });
        // Works as an exclusive or: a type is either one of the two exceptions or sampled. Adding
        // samples for an exception fails as well.
        EXPECT_NE (unwritable, sampled);
    }
}

// 0.1f is written from its own precision, not as the longer digits of the double nearest to it,
// while 0.1 + 0.2 needs all 17 digits to be told from 0.3. The ".0" in "5.0" keeps the text a
// decimal, which the float type requires when reading.
TEST (ValueText, PlainValueFunctionsWriteTheTypesText)
{
    EXPECT_EQ (juce::String ("-128"), toValueText (int8_t (-128)));
    EXPECT_EQ (juce::String ("255"), toValueText (uint8_t (255)));
    EXPECT_EQ (juce::String ("-9000000000"), toValueText (int64_t (-9000000000)));
    EXPECT_EQ (juce::String ("18446744073709551615"), toValueText (std::numeric_limits<uint64_t>::max()));
    EXPECT_EQ (juce::String ("0.1"), toValueText (0.1f));
    EXPECT_EQ (juce::String ("5.0"), toValueText (5.0));
    EXPECT_EQ (juce::String ("-0.0"), toValueText (-0.0));
    EXPECT_EQ (juce::String ("1e+300"), toValueText (1e300));
    EXPECT_EQ (juce::String ("0.30000000000000004"), toValueText (0.1 + 0.2));
    EXPECT_EQ (juce::String ("nan"), toValueText (std::nan ("")));
    EXPECT_EQ (juce::String ("-inf"), toValueText (-std::numeric_limits<double>::infinity()));
    EXPECT_EQ (juce::String ("@7"), toValueText (Id (7)));
    EXPECT_EQ (juce::String ("#-1"), toValueText (Index (-1)));
    EXPECT_EQ (juce::String ("word"), toValueText (juce::String ("word")));
    EXPECT_EQ (juce::String ("\"a\nb\""), toValueText (juce::String ("a\nb")));
}

// "5 6" starts with a valid integer but leaves a token behind, so it is refused. The three
// failures must leave the earlier value 1 in place; whitespace around a single token does no harm.
TEST (ValueText, ReadingWantsTheWholeText)
{
    Value read (1);
    EXPECT_FALSE (fromValueText (Int32Type::instance(), "5 6", read));
    EXPECT_FALSE (fromValueText (StringType::instance(), "a b", read));
    EXPECT_FALSE (fromValueText (DoubleType::instance(), "", read));
    EXPECT_EQ (1, read.getInt32());
    EXPECT_TRUE (fromValueText (Int32Type::instance(), "  5\n", read));
    EXPECT_EQ (5, read.getInt32());
}

// C functions such as strtod follow the global locale: with a decimal comma they stop at the point
// and read "1234.5" as 1234.
TEST (ValueText, FormsDoNotFollowTheLocale)
{
    juce::String doubleText, floatText;
    Value read;
    bool ok = false;
    {
        // Results are collected while this object lives and checked after its scope, so the
        // expectations themselves do not run under the changed locale.
        const quelbrane_testing::CommaDecimalLocale comma;
        doubleText = toValueText (1234.5);
        floatText = toValueText (-0.25f);
        ok = fromValueText (DoubleType::instance(), "1234.5", read);
    }
    EXPECT_EQ (juce::String ("1234.5"), doubleText);
    EXPECT_EQ (juce::String ("-0.25"), floatText);
    ASSERT_TRUE (ok);
    EXPECT_EQ (1234.5, read.getDouble());
}
