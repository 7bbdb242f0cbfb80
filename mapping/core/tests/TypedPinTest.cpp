#include "mapping/core/Pins.h"
#include "testing/CommaDecimalLocale.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace typed_pin_test
{
using PinFactory = std::function<mapping::ChipPin*(mapping::Chip*)>;
using PinAction = std::function<void (mapping::ChipPin&)>;

class HostChip : public mapping::Chip
{
public:
    void inputChanged (mapping::ChipPin*) override { ++calls; }
    int calls = 0;
};

class CountingListener : public mapping::ChipPinListener
{
public:
    void pinChanged (mapping::ChipPin*) override { ++calls; }
    int calls = 0;
};

/** An enumeration of another subsystem (as the action-kind pins are). */
class KindPin : public mapping::EnumPin
{
public:
    using mapping::EnumPin::EnumPin;
};

std::string bitsOf (double value) { return std::to_string (std::bit_cast<uint64_t> (value)); }

/** The stored value of any pin class, exactly and without its text form, so that
    two pins can be compared without trusting the formatting under test. */
std::string exactValue (const mapping::ChipPin& pin)
{
    using namespace mapping;
    if (dynamic_cast<const TriggerPin*> (&pin) != nullptr)
        return "trigger";
    if (auto* p = dynamic_cast<const LogicPin*> (&pin))
        return p->getValue() ? "true" : "false";
    if (auto* p = dynamic_cast<const StringPin*> (&pin))
        return "'" + p->getValue().toStdString() + "'";
    if (auto* p = dynamic_cast<const StringArrayPin*> (&pin))
    {
        std::string all = std::to_string (p->getValue().size()) + ":";
        for (auto& s : p->getValue())
            all += "'" + s.toStdString() + "'";
        return all;
    }
    if (auto* p = dynamic_cast<const EnumPin*> (&pin))
        return "index " + std::to_string (p->getIndex()) + " of " + std::to_string (p->getItemCount());
    if (auto* p = dynamic_cast<const NormalPin*> (&pin))
        return "normal " + bitsOf (p->getValue());
    if (auto* p = dynamic_cast<const PolarPin*> (&pin))
        return "polar " + bitsOf (p->getValue());
    if (auto* p = dynamic_cast<const ValuePin<uint8_t>*> (&pin))
        return "u8 " + std::to_string (p->getValue());
    if (auto* p = dynamic_cast<const ValuePin<uint16_t>*> (&pin))
        return "u16 " + std::to_string (p->getValue());
    if (auto* p = dynamic_cast<const ValuePin<int32_t>*> (&pin))
        return "i32 " + std::to_string (p->getValue());
    if (auto* p = dynamic_cast<const ValuePin<double>*> (&pin))
        return "f64 " + bitsOf (p->getValue());
    if (auto* p = dynamic_cast<const Value2Pin<uint8_t>*> (&pin))
        return "u8 " + std::to_string (p->getValue (0)) + " " + std::to_string (p->getValue (1));
    if (auto* p = dynamic_cast<const Value2Pin<uint16_t>*> (&pin))
        return "u16 " + std::to_string (p->getValue (0)) + " " + std::to_string (p->getValue (1));
    if (auto* p = dynamic_cast<const Value2Pin<int32_t>*> (&pin))
        return "i32 " + std::to_string (p->getValue (0)) + " " + std::to_string (p->getValue (1));
    if (auto* p = dynamic_cast<const Value2Pin<double>*> (&pin))
        return "f64 " + bitsOf (p->getValue (0)) + " " + bitsOf (p->getValue (1));
    if (auto* p = dynamic_cast<const ValueArrayPin<int32_t>*> (&pin))
    {
        std::string all = "i32[";
        for (auto v : p->getValues())
            all += std::to_string (v) + ";";
        return all + "]";
    }
    if (auto* p = dynamic_cast<const ValueArrayPin<double>*> (&pin))
    {
        std::string all = "f64[";
        for (auto v : p->getValues())
            all += bitsOf (v) + ";";
        return all + "]";
    }
    ADD_FAILURE() << "a pin class the test does not know";
    return {};
}

template <typename PinType>
mapping::ChipPin* makePin (mapping::Chip* chip)
{
    return new PinType (chip);
}

mapping::ChipPin* makeLevelEnum (mapping::Chip* chip)
{
    auto* pin = new mapping::EnumPin (chip);
    for (auto item : { "Low", "Mid", "High", "Two Words" })
        pin->addItem (item);
    return pin;
}

mapping::ChipPin* makeAbEnum (mapping::Chip* chip)
{
    auto* pin = new mapping::EnumPin (chip);
    pin->addItem ("A");
    pin->addItem ("B");
    return pin;
}

template <typename PinType, typename Assign>
PinAction assigning (Assign assign)
{
    return [assign] (mapping::ChipPin& pin) { assign (dynamic_cast<PinType&> (pin)); };
}

template <typename PinType, typename Value>
PinAction setTo (Value value)
{
    return assigning<PinType> ([value] (PinType& pin) { pin.setValueSilently (value); });
}

template <typename PinType, typename Value>
PinAction setPair (Value first, Value second)
{
    return assigning<PinType> ([first, second] (PinType& pin) { pin.setValuesSilently (first, second); });
}

template <typename PinType, typename Value>
PinAction setElements (std::vector<Value> values)
{
    return assigning<PinType> ([values] (PinType& pin)
    {
        for (size_t i = 0; i < values.size(); ++i)
            pin.setAtSilently ((int) i, values[i]);
    });
}

PinAction setStrings (std::vector<const char*> strings)
{
    return assigning<mapping::StringArrayPin> ([strings] (mapping::StringArrayPin& pin)
    {
        juce::StringArray array;
        for (auto s : strings)
            array.add (juce::String::fromUTF8 (s));
        pin.setValueSilently (array);
    });
}

PinAction selectIndex (int index)
{
    return assigning<mapping::EnumPin> ([index] (mapping::EnumPin& pin) { pin.setIndexSilently (index); });
}

constexpr auto maxInt = std::numeric_limits<int32_t>::max();
constexpr auto minInt = std::numeric_limits<int32_t>::min();
constexpr auto maxDouble = std::numeric_limits<double>::max();
constexpr auto minNormalDouble = std::numeric_limits<double>::min();
constexpr auto minDenormalDouble = std::numeric_limits<double>::denorm_min();
constexpr auto infinity = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------------------------
// Value -> text -> value

struct WrittenCase
{
    const char* label;
    PinFactory create;
    PinAction assign;
    const char* text;
};

void PrintTo (const WrittenCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class PinTextWriting : public ::testing::TestWithParam<std::tuple<WrittenCase, bool>>
{
};

TEST_P (PinTextWriting, WritesTheTextAndReadsItBackToTheSameValue)
{
    const auto& [testCase, underCommaLocale] = GetParam();
    std::optional<quelbrane_testing::CommaDecimalLocale> comma;
    if (underCommaLocale)
        comma.emplace();

    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::ChipPin> written (testCase.create (host.get()));
    testCase.assign (*written);
    const auto expected = juce::String::fromUTF8 (testCase.text);

    juce::String text;
    EXPECT_TRUE (written->toString (text));
    EXPECT_EQ (text, expected);

    core::Ref<mapping::ChipPin> read (testCase.create (host.get()));
    EXPECT_TRUE (read->setFromString (text, false));
    EXPECT_EQ (exactValue (*read), exactValue (*written));
    EXPECT_EQ (mapping::pinText (*read), expected);
}

const WrittenCase writtenCases[] = {
    { "TriggerHasNoText", makePin<mapping::TriggerPin>, [] (mapping::ChipPin&) {}, "" },
    { "LogicOn", makePin<mapping::LogicPin>, setTo<mapping::LogicPin> (true), "on" },
    { "LogicOff", makePin<mapping::LogicPin>, setTo<mapping::LogicPin> (false), "off" },
    { "StringWithBlanks", makePin<mapping::StringPin>, setTo<mapping::StringPin> (juce::String ("  hello world  ")), "  hello world  " },
    { "StringEmpty", makePin<mapping::StringPin>, setTo<mapping::StringPin> (juce::String()), "" },
    { "StringNonAsciiAndComma", makePin<mapping::StringPin>, setTo<mapping::StringPin> (juce::String::fromUTF8 ("Gr\xc3\xb6\xc3\x9f" "e 1,5")), "Gr\xc3\xb6\xc3\x9f" "e 1,5" },
    { "StringArrayTwo", makePin<mapping::StringArrayPin>, setStrings ({ "a", "b" }), "a\nb" },
    { "StringArrayEmptyMiddleLine", makePin<mapping::StringArrayPin>, setStrings ({ "a", "", "b" }), "a\n\nb" },
    { "StringArrayEmptyFirstLine", makePin<mapping::StringArrayPin>, setStrings ({ "", "x" }), "\nx" },
    { "StringArrayEmptyLastLine", makePin<mapping::StringArrayPin>, setStrings ({ "x", "" }), "x\n" },
    { "StringArrayTwoEmptyLines", makePin<mapping::StringArrayPin>, setStrings ({ "", "" }), "\n" },
    { "StringArrayNone", makePin<mapping::StringArrayPin>, setStrings ({}), "" },
    { "EnumFirst", makeLevelEnum, selectIndex (0), "Low" },
    { "EnumMiddle", makeLevelEnum, selectIndex (1), "Mid" },
    { "EnumItemWithBlank", makeLevelEnum, selectIndex (3), "Two Words" },
    { "NormalTenth", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.1), "0.1" },
    { "NormalThreeTenths", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.3), "0.3" },
    { "NormalZero", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.0), "0" },
    { "NormalOne", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (1.0), "1" },
    { "NormalHalf", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.5), "0.5" },
    { "NormalTiny", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (1e-05), "1e-05" },
    { "NormalTwoThirds", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (2.0 / 3.0), "0.6666667" },
    { "NormalNineDigits", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.123456789), "0.12345679" },
    { "NormalJustBelowOne", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.999999), "0.999999" },
    { "NormalDenormal", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (1e-40), "9.99995e-41" },
    { "PolarNegative", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (-0.75), "-0.75" },
    { "PolarMinusOne", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (-1.0), "-1" },
    { "PolarTenth", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (0.1), "0.1" },
    { "PolarThird", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (1.0 / 3.0), "0.3333333333333333" },
    { "PolarTinyNegative", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (-1e-300), "-1e-300" },
    { "PolarDenormal", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (minDenormalDouble), "4.94066e-324" },
    { "PolarNegativeZero", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (-0.0), "-0" },
    { "DoubleHuge", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (1e300), "1e+300" },
    { "DoubleHugeNegative", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (-1e300), "-1e+300" },
    { "DoubleSevenDigits", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (1234567.0), "1234567" },
    { "DoubleSixDigits", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (123456.0), "123456" },
    { "DoubleMillion", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (1e6), "1e+06" },
    { "DoubleTwelveDigits", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (123456789012.0), "123456789012" },
    { "DoubleTenThousandth", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (1e-4), "0.0001" },
    { "DoubleHundredThousandth", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (1e-5), "1e-05" },
    { "DoubleSumOfTenths", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (0.1 + 0.2), "0.30000000000000004" },
    { "DoubleNegativeFraction", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (-42.5), "-42.5" },
    { "DoubleDenormal", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (2.5e-310), "2.5e-310" },
    { "DoubleSmallestDenormal", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (minDenormalDouble), "4.94066e-324" },
    { "DoubleSmallestNormal", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (minNormalDouble), "2.2250738585072014e-308" },
    { "DoubleLargest", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (maxDouble), "1.7976931348623157e+308" },
    { "DoubleInfinity", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (infinity), "inf" },
    { "DoubleMinusInfinity", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (-infinity), "-inf" },
    { "UnsignedCharTop", makePin<mapping::UnsignedCharPin>, setTo<mapping::UnsignedCharPin> ((uint8_t) 255), "255" },
    { "UnsignedCharZero", makePin<mapping::UnsignedCharPin>, setTo<mapping::UnsignedCharPin> ((uint8_t) 0), "0" },
    { "UnsignedShortTop", makePin<mapping::UnsignedShortPin>, setTo<mapping::UnsignedShortPin> ((uint16_t) 65535), "65535" },
    { "IntNegative", makePin<mapping::IntPin>, setTo<mapping::IntPin> (-42), "-42" },
    { "IntLowest", makePin<mapping::IntPin>, setTo<mapping::IntPin> (minInt), "-2147483648" },
    { "IntHighest", makePin<mapping::IntPin>, setTo<mapping::IntPin> (maxInt), "2147483647" },
    { "ModNegative", makePin<mapping::ModPin>, setTo<mapping::ModPin> (-7), "-7" },
    { "UnsignedChar2Ends", makePin<mapping::UnsignedChar2Pin>, setPair<mapping::UnsignedChar2Pin> ((uint8_t) 0, (uint8_t) 255), "0 255" },
    { "UnsignedShort2Ends", makePin<mapping::UnsignedShort2Pin>, setPair<mapping::UnsignedShort2Pin> ((uint16_t) 65535, (uint16_t) 1), "65535 1" },
    { "Int2Signs", makePin<mapping::Int2Pin>, setPair<mapping::Int2Pin> (-3, 4), "-3 4" },
    { "Int2Limits", makePin<mapping::Int2Pin>, setPair<mapping::Int2Pin> (minInt, maxInt), "-2147483648 2147483647" },
    { "Double2HugeAndNegative", makePin<mapping::Double2Pin>, setPair<mapping::Double2Pin> (-0.75, 1e300), "-0.75 1e+300" },
    { "Double2TenthAndLarge", makePin<mapping::Double2Pin>, setPair<mapping::Double2Pin> (0.1, 1234567.0), "0.1 1234567" },
    { "Double2Tiny", makePin<mapping::Double2Pin>, setPair<mapping::Double2Pin> (1e-05, minDenormalDouble), "1e-05 4.94066e-324" },
    { "IntArrayThree", makePin<mapping::IntArrayPin>, setElements<mapping::IntArrayPin> (std::vector<int32_t> { 1, 2, 3 }), "[1, 2, 3]" },
    { "IntArrayEmpty", makePin<mapping::IntArrayPin>, setElements<mapping::IntArrayPin> (std::vector<int32_t> {}), "[]" },
    { "IntArrayLimits", makePin<mapping::IntArrayPin>, setElements<mapping::IntArrayPin> (std::vector<int32_t> { minInt, 0, maxInt }), "[-2147483648, 0, 2147483647]" },
    { "DoubleArrayFractions", makePin<mapping::DoubleArrayPin>, setElements<mapping::DoubleArrayPin> (std::vector<double> { 0.1, -0.75, 1e-05 }), "[0.1, -0.75, 1e-05]" },
    { "DoubleArrayExtremes", makePin<mapping::DoubleArrayPin>, setElements<mapping::DoubleArrayPin> (std::vector<double> { 1234567.0, 1e300, 2.5e-310 }), "[1234567, 1e+300, 2.5e-310]" },
    { "DoubleArrayEmpty", makePin<mapping::DoubleArrayPin>, setElements<mapping::DoubleArrayPin> (std::vector<double> {}), "[]" },
};

INSTANTIATE_TEST_SUITE_P (Cases, PinTextWriting, ::testing::Combine (::testing::ValuesIn (writtenCases), ::testing::Bool()),
    [] (const auto& info) { return std::string (std::get<0> (info.param).label) + (std::get<1> (info.param) ? "_CommaLocale" : ""); });

// ---------------------------------------------------------------------------------
// Text -> value -> text

struct ReadCase
{
    const char* label;
    PinFactory create;
    const char* text;
    const char* written;
};

void PrintTo (const ReadCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class PinTextReading : public ::testing::TestWithParam<std::tuple<ReadCase, bool>>
{
};

TEST_P (PinTextReading, AcceptsTheTextAndWritesWhatReadsBackTheSame)
{
    const auto& [testCase, underCommaLocale] = GetParam();
    std::optional<quelbrane_testing::CommaDecimalLocale> comma;
    if (underCommaLocale)
        comma.emplace();

    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::ChipPin> pin (testCase.create (host.get()));
    const auto expected = juce::String::fromUTF8 (testCase.written);

    EXPECT_TRUE (pin->setFromString (juce::String::fromUTF8 (testCase.text), false));
    EXPECT_EQ (mapping::pinText (*pin), expected);

    core::Ref<mapping::ChipPin> again (testCase.create (host.get()));
    EXPECT_TRUE (again->setFromString (expected, false));
    EXPECT_EQ (exactValue (*again), exactValue (*pin));
}

const ReadCase readCases[] = {
    { "TriggerAnyText", makePin<mapping::TriggerPin>, "whatever", "" },
    { "LogicOn", makePin<mapping::LogicPin>, "on", "on" },
    { "LogicOff", makePin<mapping::LogicPin>, "off", "off" },
    { "StringUnchanged", makePin<mapping::StringPin>, " a \"quoted\" text ", " a \"quoted\" text " },
    { "StringArrayTwoWords", makePin<mapping::StringArrayPin>, "one\ntwo", "one\ntwo" },
    { "StringArrayEmptyText", makePin<mapping::StringArrayPin>, "", "" },
    { "StringArrayTrailingFeed", makePin<mapping::StringArrayPin>, "a\n", "a\n" },
    { "StringArrayOnlyFeeds", makePin<mapping::StringArrayPin>, "\n\n", "\n\n" },
    { "StringArrayQuotesPlain", makePin<mapping::StringArrayPin>, "\"a\nb\"", "\"a\nb\"" },
    { "EnumEmptySelectsFirst", makeAbEnum, "", "A" },
    { "EnumByName", makeAbEnum, "B", "B" },
    { "EnumNameWithBlank", makeLevelEnum, "Two Words", "Two Words" },
    { "NormalOne", makePin<mapping::NormalPin>, "1", "1" },
    { "NormalZero", makePin<mapping::NormalPin>, "0", "0" },
    { "NormalLettersReadZero", makePin<mapping::NormalPin>, "letters", "0" },
    { "NormalThreeTenths", makePin<mapping::NormalPin>, "0.3", "0.3" },
    { "NormalExponent", makePin<mapping::NormalPin>, "1e-5", "1e-05" },
    { "NormalTrailingText", makePin<mapping::NormalPin>, " 0.25xyz", "0.25" },
    { "NormalCommaIsNoDecimalPoint", makePin<mapping::NormalPin>, "0,5", "0" },
    { "PolarMinusOne", makePin<mapping::PolarPin>, "-1", "-1" },
    { "PolarPlusSign", makePin<mapping::PolarPin>, "+1", "1" },
    { "PolarHalf", makePin<mapping::PolarPin>, "-0.5", "-0.5" },
    { "IntBlanksSignAndLetter", makePin<mapping::IntPin>, "   -42x", "-42" },
    { "IntEmptyReadsZero", makePin<mapping::IntPin>, "", "0" },
    { "IntPlusSign", makePin<mapping::IntPin>, "+5", "5" },
    { "IntHexReadsZero", makePin<mapping::IntPin>, "0x10", "0" },
    { "IntDigitsThenLetters", makePin<mapping::IntPin>, "12abc", "12" },
    { "IntStopsAtThePoint", makePin<mapping::IntPin>, "3.9", "3" },
    { "IntLowest", makePin<mapping::IntPin>, "-2147483648", "-2147483648" },
    { "ModBlanks", makePin<mapping::ModPin>, "  9", "9" },
    { "UnsignedCharTop", makePin<mapping::UnsignedCharPin>, "255", "255" },
    { "UnsignedCharTab", makePin<mapping::UnsignedCharPin>, "\t7", "7" },
    { "UnsignedCharLettersReadZero", makePin<mapping::UnsignedCharPin>, "abc", "0" },
    { "UnsignedShortTop", makePin<mapping::UnsignedShortPin>, "65535", "65535" },
    { "DoubleTrailingText", makePin<mapping::DoublePin>, "  -42.5abc", "-42.5" },
    { "DoubleLettersReadZero", makePin<mapping::DoublePin>, "abc", "0" },
    { "DoubleUpperExponent", makePin<mapping::DoublePin>, "1E3", "1000" },
    { "DoubleLeadingPoint", makePin<mapping::DoublePin>, ".5", "0.5" },
    { "DoubleTrailingPoint", makePin<mapping::DoublePin>, "5.", "5" },
    { "DoubleExponentWithoutDigits", makePin<mapping::DoublePin>, "1e", "1" },
    { "DoubleSignedExponent", makePin<mapping::DoublePin>, "2e+3x", "2000" },
    { "DoubleCommaIsNoDecimalPoint", makePin<mapping::DoublePin>, "1,5", "1" },
    { "DoubleSeventeenDigits", makePin<mapping::DoublePin>, "0.30000000000000004", "0.30000000000000004" },
    { "DoubleManyDigits", makePin<mapping::DoublePin>, "3.14159265358979323846264338327950288", "3.141592653589793" },
    { "DoubleOverflow", makePin<mapping::DoublePin>, "1e400", "inf" },
    { "DoubleNegativeOverflow", makePin<mapping::DoublePin>, "-1e400", "-inf" },
    { "DoubleUnderflow", makePin<mapping::DoublePin>, "1e-400", "0" },
    { "DoubleNegativeZero", makePin<mapping::DoublePin>, "-0", "-0" },
    { "Int2OneBlank", makePin<mapping::Int2Pin>, "3 4", "3 4" },
    { "Int2TwoBlanks", makePin<mapping::Int2Pin>, "3  4", "3 4" },
    { "Int2SecondLetters", makePin<mapping::Int2Pin>, "-1 x", "-1 0" },
    { "Int2FirstTrailingLetter", makePin<mapping::Int2Pin>, "7x 8", "7 8" },
    { "UnsignedChar2Ends", makePin<mapping::UnsignedChar2Pin>, "0 255", "0 255" },
    { "UnsignedShort2Top", makePin<mapping::UnsignedShort2Pin>, "65535 65535", "65535 65535" },
    { "Double2Fractions", makePin<mapping::Double2Pin>, "0.5 -0.25", "0.5 -0.25" },
    { "Double2CommaIsNoDecimalPoint", makePin<mapping::Double2Pin>, "1,5 2", "1 2" },
    { "IntArrayThree", makePin<mapping::IntArrayPin>, "[1, 2, 3]", "[1, 2, 3]" },
    { "IntArrayCommasAloneReadOne", makePin<mapping::IntArrayPin>, "[1,2,3]", "[1]" },
    { "IntArrayTextAround", makePin<mapping::IntArrayPin>, "x[7]y", "[7]" },
    { "IntArrayEmpty", makePin<mapping::IntArrayPin>, "[]", "[]" },
    { "IntArraySigns", makePin<mapping::IntArrayPin>, "[-4, +5]", "[-4, 5]" },
    { "IntArrayTrailingSeparator", makePin<mapping::IntArrayPin>, "[1, ]", "[1]" },
    { "DoubleArrayExponent", makePin<mapping::DoubleArrayPin>, "[0.5, 1e-5]", "[0.5, 1e-05]" },
    { "DoubleArrayCommaDecimals", makePin<mapping::DoubleArrayPin>, "[1,5, 2,5]", "[1, 2]" },
};

INSTANTIATE_TEST_SUITE_P (Cases, PinTextReading, ::testing::Combine (::testing::ValuesIn (readCases), ::testing::Bool()),
    [] (const auto& info) { return std::string (std::get<0> (info.param).label) + (std::get<1> (info.param) ? "_CommaLocale" : ""); });

// ---------------------------------------------------------------------------------
// Refused texts

struct RefusedCase
{
    const char* label;
    PinFactory create;
    PinAction assign;
    const char* text;
};

void PrintTo (const RefusedCase& testCase, std::ostream* stream) { *stream << testCase.label; }

class PinTextRefusal : public ::testing::TestWithParam<RefusedCase>
{
};

TEST_P (PinTextRefusal, StoresNothingAndTellsNobody)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = GetParam().create (host.get());
    host->addInputPin ("in", pin, {});
    GetParam().assign (*pin);
    CountingListener listener;
    pin->addListener (&listener);
    const auto before = exactValue (*pin);

    EXPECT_FALSE (pin->setFromString (juce::String::fromUTF8 (GetParam().text), true));

    EXPECT_EQ (exactValue (*pin), before);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (host->calls, 0);
    pin->removeListener (&listener);
}

const auto logicOn = setTo<mapping::LogicPin> (true);
const auto normalQuarter = setTo<mapping::NormalPin> (0.25);
const auto polarHalf = setTo<mapping::PolarPin> (0.5);
const auto unsignedCharNine = setTo<mapping::UnsignedCharPin> ((uint8_t) 9);
const auto unsignedShortNine = setTo<mapping::UnsignedShortPin> ((uint16_t) 9);
const auto intFive = setTo<mapping::IntPin> (5);
const auto int2Pair = setPair<mapping::Int2Pin> (7, 8);
const auto unsignedChar2Pair = setPair<mapping::UnsignedChar2Pin> ((uint8_t) 7, (uint8_t) 8);
const auto unsignedShort2Pair = setPair<mapping::UnsignedShort2Pin> ((uint16_t) 7, (uint16_t) 8);
const auto double2Pair = setPair<mapping::Double2Pin> (0.5, 1.5);
const auto enumSecond = selectIndex (1);
const auto intArrayNine = setElements<mapping::IntArrayPin> (std::vector<int32_t> { 9 });
const auto doubleArrayNine = setElements<mapping::DoubleArrayPin> (std::vector<double> { 9.5 });

const RefusedCase refusedCases[] = {
    { "LogicUpperCase", makePin<mapping::LogicPin>, logicOn, "ON" },
    { "LogicTrue", makePin<mapping::LogicPin>, logicOn, "true" },
    { "LogicOne", makePin<mapping::LogicPin>, logicOn, "1" },
    { "LogicEmpty", makePin<mapping::LogicPin>, logicOn, "" },
    { "LogicTrailingBlank", makePin<mapping::LogicPin>, logicOn, "on " },
    { "LogicCapitalOff", makePin<mapping::LogicPin>, logicOn, "Off" },
    { "NormalJustAboveOne", makePin<mapping::NormalPin>, normalQuarter, "1.0001" },
    { "NormalNegative", makePin<mapping::NormalPin>, normalQuarter, "-0.1" },
    { "NormalTwo", makePin<mapping::NormalPin>, normalQuarter, "2" },
    { "NormalNotANumber", makePin<mapping::NormalPin>, normalQuarter, "nan" },
    { "NormalInfinity", makePin<mapping::NormalPin>, normalQuarter, "inf" },
    { "PolarBelowRange", makePin<mapping::PolarPin>, polarHalf, "-1.5" },
    { "PolarAboveRange", makePin<mapping::PolarPin>, polarHalf, "1.5" },
    { "PolarNotANumber", makePin<mapping::PolarPin>, polarHalf, "nan" },
    { "UnsignedCharAboveRange", makePin<mapping::UnsignedCharPin>, unsignedCharNine, "256" },
    { "UnsignedCharNegative", makePin<mapping::UnsignedCharPin>, unsignedCharNine, "-1" },
    { "UnsignedCharBeyond64Bits", makePin<mapping::UnsignedCharPin>, unsignedCharNine, "99999999999999999999" },
    { "UnsignedShortAboveRange", makePin<mapping::UnsignedShortPin>, unsignedShortNine, "65536" },
    { "UnsignedShortNegative", makePin<mapping::UnsignedShortPin>, unsignedShortNine, "-1" },
    { "IntAboveRange", makePin<mapping::IntPin>, intFive, "2147483648" },
    { "IntBelowRange", makePin<mapping::IntPin>, intFive, "-2147483649" },
    { "IntBeyond64Bits", makePin<mapping::IntPin>, intFive, "-99999999999999999999" },
    { "Int2SingleNumber", makePin<mapping::Int2Pin>, int2Pair, "3" },
    { "Int2NothingAfterBlank", makePin<mapping::Int2Pin>, int2Pair, "3 " },
    { "Int2Empty", makePin<mapping::Int2Pin>, int2Pair, "" },
    { "Int2FirstBeyondRange", makePin<mapping::Int2Pin>, int2Pair, "2147483648 1" },
    { "UnsignedChar2SecondAboveRange", makePin<mapping::UnsignedChar2Pin>, unsignedChar2Pair, "0 300" },
    { "UnsignedChar2FirstAboveRange", makePin<mapping::UnsignedChar2Pin>, unsignedChar2Pair, "300 0" },
    { "UnsignedChar2FirstNegative", makePin<mapping::UnsignedChar2Pin>, unsignedChar2Pair, "-1 5" },
    { "UnsignedShort2SecondAboveRange", makePin<mapping::UnsignedShort2Pin>, unsignedShort2Pair, "0 65536" },
    { "Double2SingleNumber", makePin<mapping::Double2Pin>, double2Pair, "0.5" },
    { "EnumWrongCase", makeAbEnum, enumSecond, "b" },
    { "EnumUnknown", makeAbEnum, enumSecond, "C" },
    { "EnumLeadingBlank", makeAbEnum, enumSecond, " A" },
    { "IntArrayNoOpeningBracket", makePin<mapping::IntArrayPin>, intArrayNine, "1, 2]" },
    { "IntArrayNoClosingBracket", makePin<mapping::IntArrayPin>, intArrayNine, "[1, 2" },
    { "IntArrayEmptyText", makePin<mapping::IntArrayPin>, intArrayNine, "" },
    { "IntArrayOpeningBracketOnly", makePin<mapping::IntArrayPin>, intArrayNine, "[" },
    { "IntArrayNoBrackets", makePin<mapping::IntArrayPin>, intArrayNine, "abc" },
    { "IntArrayBracketsReversed", makePin<mapping::IntArrayPin>, intArrayNine, "]1[" },
    { "IntArrayElementBeyondRange", makePin<mapping::IntArrayPin>, intArrayNine, "[1, 2147483648]" },
    { "DoubleArrayNoClosingBracket", makePin<mapping::DoubleArrayPin>, doubleArrayNine, "[0.5" },
};

INSTANTIATE_TEST_SUITE_P (Cases, PinTextRefusal, ::testing::ValuesIn (refusedCases), [] (const auto& info) { return std::string (info.param.label); });

// ---------------------------------------------------------------------------------
// Connection and copy rules: pins connect and copy only within their family.

struct PinClass
{
    const char* name;
    PinFactory create;
    PinAction assignSample;
    int family;
};

const PinClass pinClasses[] = {
    { "Trigger", makePin<mapping::TriggerPin>, [] (mapping::ChipPin&) {}, 0 },
    { "Logic", makePin<mapping::LogicPin>, setTo<mapping::LogicPin> (true), 1 },
    { "String", makePin<mapping::StringPin>, setTo<mapping::StringPin> (juce::String ("text")), 2 },
    { "StringArray", makePin<mapping::StringArrayPin>, setStrings ({ "x", "y" }), 3 },
    { "Enum", makeLevelEnum, selectIndex (2), 4 },
    { "Kind", [] (mapping::Chip* chip) -> mapping::ChipPin*
        {
            auto* pin = new KindPin (chip);
            for (auto item : { "Low", "Mid", "High" })
                pin->addItem (item);
            return pin;
        },
        selectIndex (1), 4 },
    { "Normal", makePin<mapping::NormalPin>, setTo<mapping::NormalPin> (0.75), 5 },
    { "Polar", makePin<mapping::PolarPin>, setTo<mapping::PolarPin> (-0.5), 6 },
    { "UnsignedChar", makePin<mapping::UnsignedCharPin>, setTo<mapping::UnsignedCharPin> ((uint8_t) 200), 7 },
    { "UnsignedShort", makePin<mapping::UnsignedShortPin>, setTo<mapping::UnsignedShortPin> ((uint16_t) 40000), 8 },
    { "Int", makePin<mapping::IntPin>, setTo<mapping::IntPin> (-12), 9 },
    { "Mod", makePin<mapping::ModPin>, setTo<mapping::ModPin> (33), 9 },
    { "Double", makePin<mapping::DoublePin>, setTo<mapping::DoublePin> (2.25), 10 },
    { "UnsignedChar2", makePin<mapping::UnsignedChar2Pin>, setPair<mapping::UnsignedChar2Pin> ((uint8_t) 1, (uint8_t) 2), 11 },
    { "UnsignedShort2", makePin<mapping::UnsignedShort2Pin>, setPair<mapping::UnsignedShort2Pin> ((uint16_t) 3, (uint16_t) 4), 12 },
    { "Int2", makePin<mapping::Int2Pin>, setPair<mapping::Int2Pin> (-5, 6), 13 },
    { "Double2", makePin<mapping::Double2Pin>, setPair<mapping::Double2Pin> (0.5, -0.5), 14 },
    { "IntArray", makePin<mapping::IntArrayPin>, setElements<mapping::IntArrayPin> (std::vector<int32_t> { 4, 5 }), 15 },
    { "DoubleArray", makePin<mapping::DoubleArrayPin>, setElements<mapping::DoubleArrayPin> (std::vector<double> { 0.5 }), 16 },
};

struct ClassPair
{
    PinClass source, destination;
};

void PrintTo (const PinClass& pinClass, std::ostream* stream) { *stream << pinClass.name; }
void PrintTo (const ClassPair& pair, std::ostream* stream) { *stream << pair.source.name << " to " << pair.destination.name; }

std::vector<ClassPair> everyClassPair()
{
    std::vector<ClassPair> pairs;
    for (auto& source : pinClasses)
        for (auto& destination : pinClasses)
            pairs.push_back ({ source, destination });
    return pairs;
}

class PinClassPair : public ::testing::TestWithParam<ClassPair>
{
};

TEST_P (PinClassPair, ConnectsOnlyWithinItsFamily)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::ChipPin> source (GetParam().source.create (host.get()));
    core::Ref<mapping::ChipPin> destination (GetParam().destination.create (host.get()));
    const bool sameFamily = GetParam().source.family == GetParam().destination.family;

    EXPECT_EQ (source->canConnect (*destination), sameFamily);
    EXPECT_EQ (source->connect (destination.get()), sameFamily);
    EXPECT_EQ (source->isConnectedTo (destination.get()), sameFamily);
}

TEST_P (PinClassPair, CopiesOnlyWithinItsFamilyAndTriggersFireFromAnySource)
{
    core::Ref<HostChip> host (new HostChip());
    auto* source = GetParam().source.create (host.get());
    auto* destination = GetParam().destination.create (host.get());
    host->addOutputPin ("source", source);
    host->addInputPin ("destination", destination, {});
    GetParam().source.assignSample (*source);
    const auto before = exactValue (*destination);
    const bool sameFamily = GetParam().source.family == GetParam().destination.family;
    const bool destinationIsTrigger = GetParam().destination.family == 0;

    const bool accepted = destination->copyFrom (*source);

    EXPECT_EQ (accepted, sameFamily || destinationIsTrigger);
    if (! accepted)
    {
        EXPECT_EQ (exactValue (*destination), before);
        EXPECT_EQ (host->calls, 0);
    }
}

std::string classPairName (const ::testing::TestParamInfo<ClassPair>& info)
{
    return std::string (info.param.source.name) + "To" + info.param.destination.name;
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PinClassPair, ::testing::ValuesIn (everyClassPair()), classPairName);

class PinClassCopy : public ::testing::TestWithParam<PinClass>
{
};

TEST_P (PinClassCopy, TakesTheSourceValueThroughAConnection)
{
    core::Ref<HostChip> sourceChip (new HostChip());
    core::Ref<HostChip> destinationChip (new HostChip());
    auto* source = GetParam().create (sourceChip.get());
    auto* destination = GetParam().create (destinationChip.get());
    sourceChip->addOutputPin ("out", source);
    destinationChip->addInputPin ("in", destination, {});
    ASSERT_TRUE (source->connect (destination));
    GetParam().assignSample (*source);

    source->changed();

    EXPECT_EQ (exactValue (*destination), exactValue (*source));
    const bool isArray = GetParam().family == 15 || GetParam().family == 16;
    EXPECT_EQ (destinationChip->calls, isArray ? 0 : 1) << "array copies alone do not propagate";
}

INSTANTIATE_TEST_SUITE_P (AllClasses, PinClassCopy, ::testing::ValuesIn (pinClasses), [] (const auto& info) { return std::string (info.param.name); });

TEST (PinConnectRules, NamedPairs)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::IntPin> intPin (new mapping::IntPin (host.get()));
    core::Ref<mapping::ModPin> modPin (new mapping::ModPin (host.get()));
    core::Ref<mapping::DoublePin> doublePin (new mapping::DoublePin (host.get()));
    core::Ref<mapping::UnsignedCharPin> charPin (new mapping::UnsignedCharPin (host.get()));
    core::Ref<mapping::Int2Pin> pairPin (new mapping::Int2Pin (host.get()));
    core::Ref<mapping::NormalPin> normalPin (new mapping::NormalPin (host.get()));
    core::Ref<mapping::PolarPin> polarPin (new mapping::PolarPin (host.get()));

    EXPECT_FALSE (intPin->connect (doublePin.get()));
    EXPECT_TRUE (intPin->connect (modPin.get()));
    EXPECT_TRUE (modPin->connect (intPin.get()));
    EXPECT_FALSE (intPin->connect (charPin.get()));
    EXPECT_FALSE (intPin->connect (pairPin.get()));
    EXPECT_FALSE (normalPin->connect (polarPin.get()));
    EXPECT_FALSE (normalPin->connect (doublePin.get()));
}

// ---------------------------------------------------------------------------------
// Class behaviours

TEST (TriggerPinText, FiresOnceWhateverTheTextOnlyWhenAskedToNotify)
{
    core::Ref<HostChip> host (new HostChip());
    auto* trigger = new mapping::TriggerPin (host.get());
    host->addInputPin ("fire", trigger, {});

    EXPECT_TRUE (trigger->setFromString ("no meaning", true));
    EXPECT_EQ (host->calls, 1);
    EXPECT_TRUE (trigger->setFromString ("", true));
    EXPECT_EQ (host->calls, 2);
    EXPECT_TRUE (trigger->setFromString ("also ignored", false));
    EXPECT_EQ (host->calls, 2);
}

TEST (EnumPinText, EmptyTextSelectsIndexZeroEvenBeforeAnyItem)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::EnumPin> pin (new mapping::EnumPin (host.get()));
    EXPECT_EQ (pin->getIndex(), -1);
    EXPECT_EQ (pin->defaultString(), "");

    EXPECT_TRUE (pin->setFromString ("", false));
    EXPECT_EQ (pin->getIndex(), 0);
    EXPECT_EQ (mapping::pinText (*pin), "");

    pin->addItem ("first");
    pin->addItem ("second");
    EXPECT_EQ (pin->getIndex(), 0);
    EXPECT_EQ (mapping::pinText (*pin), "first");
    EXPECT_EQ (pin->defaultString(), "first");
}

TEST (EnumPinText, FirstItemAddedToAPinWithoutSelectionBecomesIt)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::EnumPin> pin (new mapping::EnumPin (host.get()));
    pin->addItem ("one");
    EXPECT_EQ (pin->getIndex(), 0);
    pin->setIndexSilently (-1);
    pin->addItem ("two");
    EXPECT_EQ (pin->getIndex(), 0);
    pin->setIndexSilently (1);
    pin->addItem ("three");
    EXPECT_EQ (pin->getIndex(), 1);
    EXPECT_EQ (pin->getItemCount(), 3);
    EXPECT_EQ (pin->getItem (2), "three");
    EXPECT_EQ (pin->getItem (3), "");
}

TEST (EnumPinCopy, IndexBeyondTheItemsIsRefusedAndNoSelectionPassesOn)
{
    core::Ref<HostChip> host (new HostChip());
    auto* source = new mapping::EnumPin (host.get());
    for (auto item : { "A", "B", "C" })
        source->addItem (item);
    auto* destination = new mapping::EnumPin (host.get());
    destination->addItem ("A");
    destination->addItem ("B");
    host->addOutputPin ("out", source);
    host->addInputPin ("in", destination, "B");

    source->setIndexSilently (2);
    EXPECT_FALSE (destination->copyFrom (*source));
    EXPECT_EQ (destination->getIndex(), 1);
    EXPECT_EQ (host->calls, 0);

    source->setIndexSilently (0);
    EXPECT_TRUE (destination->copyFrom (*source));
    EXPECT_EQ (destination->getIndex(), 0);
    EXPECT_EQ (host->calls, 1);

    source->setIndexSilently (-1);
    EXPECT_TRUE (destination->copyFrom (*source));
    EXPECT_EQ (destination->getIndex(), -1);
    EXPECT_EQ (mapping::pinText (*destination), "");
    EXPECT_EQ (host->calls, 2);
}

TEST (ArrayPinText, ReadingAppendsAndPropagatesOncePerElement)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = new mapping::IntArrayPin (host.get());
    host->addInputPin ("in", pin, {});

    EXPECT_TRUE (pin->setFromString ("[1, 2, 3]", true));
    EXPECT_EQ (pin->getSize(), 3);
    EXPECT_EQ (mapping::pinText (*pin), "[1, 2, 3]");
    EXPECT_EQ (host->calls, 3);

    EXPECT_TRUE (pin->setFromString ("[4]", false));
    EXPECT_EQ (pin->getSize(), 4);
    EXPECT_EQ (mapping::pinText (*pin), "[1, 2, 3, 4]");
    EXPECT_EQ (host->calls, 3);

    EXPECT_TRUE (pin->setFromString ("[]", true));
    EXPECT_EQ (mapping::pinText (*pin), "[1, 2, 3, 4]");
    EXPECT_EQ (host->calls, 3);
}

TEST (ArrayPinText, ElementRefusedHalfwayStoresNoneOfTheList)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = new mapping::IntArrayPin (host.get());
    host->addInputPin ("in", pin, "[9]");

    EXPECT_FALSE (pin->setFromString ("[1, 2, 99999999999, 4]", true));
    EXPECT_EQ (mapping::pinText (*pin), "[9]");
    EXPECT_EQ (host->calls, 0);
}

TEST (ArrayPinCopy, GrowsNeverShrinksOverwritesTheFrontAndDoesNotPropagate)
{
    core::Ref<HostChip> host (new HostChip());
    auto* source = new mapping::DoubleArrayPin (host.get());
    auto* destination = new mapping::DoubleArrayPin (host.get());
    host->addOutputPin ("out", source);
    host->addInputPin ("in", destination, "[9, 9, 9, 9]");
    CountingListener listener;
    destination->addListener (&listener);

    source->setAtSilently (0, 0.5);
    source->setAtSilently (1, -1.5);
    EXPECT_TRUE (destination->copyFrom (*source));
    EXPECT_EQ (mapping::pinText (*destination), "[0.5, -1.5, 9, 9]");

    for (int i = 2; i < 6; ++i)
        source->setAtSilently (i, i);
    EXPECT_TRUE (destination->copyFrom (*source));
    EXPECT_EQ (mapping::pinText (*destination), "[0.5, -1.5, 2, 3, 4, 5]");

    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (host->calls, 0);
    destination->removeListener (&listener);
}

TEST (ArrayPinElements, GrowFillsWithTheDefaultItemAndNeverShrinks)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = new mapping::IntArrayPin (host.get());
    host->addInputPin ("in", pin, {});

    pin->setAt (3, 7);
    EXPECT_EQ (mapping::pinText (*pin), "[0, 0, 0, 7]");
    EXPECT_EQ (host->calls, 1);

    pin->grow (2);
    EXPECT_EQ (pin->getSize(), 4);
    pin->grow (5);
    EXPECT_EQ (mapping::pinText (*pin), "[0, 0, 0, 7, 0]");

    pin->setAtSilently (1, -1);
    EXPECT_EQ (pin->getAt (1), -1);
    EXPECT_EQ (host->calls, 1);
}

TEST (ArrayPinElements, NegativeIndexStoresNothingAndTellsNobody)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = new mapping::DoubleArrayPin (host.get());
    host->addInputPin ("in", pin, {});

    pin->setAt (-1, 2.5);
    pin->setAtSilently (-3, 2.5);
    EXPECT_EQ (pin->getSize(), 0);
    EXPECT_EQ (host->calls, 0);

    pin->setAt (0, 1.5);
    pin->setAt (-1, 2.5);
    EXPECT_EQ (mapping::pinText (*pin), "[1.5]");
    EXPECT_EQ (host->calls, 1);
}

TEST (PairPin, IndexOtherThanOneGivesTheFirstValueAndSettingPropagatesOnce)
{
    core::Ref<HostChip> host (new HostChip());
    auto* pin = new mapping::Int2Pin (host.get());
    host->addInputPin ("in", pin, "3 4");

    EXPECT_EQ (pin->getValue (0), 3);
    EXPECT_EQ (pin->getValue (1), 4);
    EXPECT_EQ (pin->getValue (2), 3);
    EXPECT_EQ (pin->getValue (-1), 3);

    pin->setValues (5, 6);
    EXPECT_EQ (host->calls, 1);
    EXPECT_TRUE (pin->setFromString ("7 8", true));
    EXPECT_EQ (host->calls, 2);
    EXPECT_EQ (mapping::pinText (*pin), "7 8");
}

TEST (NormalPin, StoresAFloatAndItsSettersDoNotCheckTheRange)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::NormalPin> pin (new mapping::NormalPin (host.get()));

    pin->setValueSilently (0.1);
    EXPECT_EQ (pin->getValue(), (double) 0.1f);

    pin->setValueSilently (1.5);
    EXPECT_EQ (pin->getValue(), 1.5);
    EXPECT_FALSE (pin->setFromString ("1.5", false)) << "only the text and copy paths refuse";
}

TEST (StringArrayPin, TextReplacesTheArray)
{
    core::Ref<HostChip> host (new HostChip());
    core::Ref<mapping::StringArrayPin> pin (new mapping::StringArrayPin (host.get()));

    EXPECT_TRUE (pin->setFromString ("first\nsecond", false));
    EXPECT_EQ (pin->getValue(), juce::StringArray ("first", "second"));
    EXPECT_TRUE (pin->setFromString ("third", false));
    EXPECT_EQ (pin->getValue(), juce::StringArray ("third"));
    EXPECT_TRUE (pin->setFromString ("", false));
    EXPECT_TRUE (pin->getValue().isEmpty());
}

TEST (PinDefaults, EachClassNamesItsDefaultTextAndStartsThere)
{
    core::Ref<HostChip> host (new HostChip());
    for (auto& pinClass : pinClasses)
    {
        core::Ref<mapping::ChipPin> pin (pinClass.create (host.get()));
        core::Ref<mapping::ChipPin> fresh (pinClass.create (host.get()));
        SCOPED_TRACE (pinClass.name);
        EXPECT_TRUE (pin->setFromString (pin->defaultString(), false));
        EXPECT_EQ (exactValue (*pin), exactValue (*fresh)) << "the default text reads as the initial value";
    }

    const std::pair<PinFactory, const char*> texts[] = {
        { makePin<mapping::TriggerPin>, "" },
        { makePin<mapping::LogicPin>, "off" },
        { makePin<mapping::StringPin>, "" },
        { makePin<mapping::StringArrayPin>, "" },
        { makePin<mapping::NormalPin>, "0" },
        { makePin<mapping::PolarPin>, "0" },
        { makePin<mapping::UnsignedShortPin>, "0" },
        { makePin<mapping::DoublePin>, "0" },
        { makePin<mapping::UnsignedChar2Pin>, "0 0" },
        { makePin<mapping::Double2Pin>, "0 0" },
        { makePin<mapping::IntArrayPin>, "[]" },
        { makePin<mapping::DoubleArrayPin>, "[]" },
        { makeLevelEnum, "Low" },
    };
    for (auto& [create, text] : texts)
    {
        core::Ref<mapping::ChipPin> pin (create (host.get()));
        EXPECT_EQ (pin->defaultString(), text);
    }
}
} // namespace typed_pin_test
