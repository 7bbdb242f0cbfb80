/*
 * Tests the value types that read layout attributes from text: colours, positions, numbers, flags,
 * lists, enumerations and cursors. The common pattern is to construct a value with a known
 * starting content, call setFromText(), and check both the result and isSet, which tells a given
 * value from a default. Tables of cases pin down the accepted spellings and the fallbacks, and
 * these differ between types: some keep their old value on unknown text, others reset it. A
 * separate suite feeds malformed and megabyte-long texts to the readers, which must still end with
 * a defined value. Several tests also print a value and read it back.
 */
#include "skin/core/LayoutProperties.h"
#include "skin/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>

namespace sorvane_layout_properties_test
{
using namespace sorvane;
using style_test_support::caseName;

//==============================================================================
struct ColourCase
{
    // Becomes the suffix of the test's name, so it may hold letters, digits and underscores but no
    // spaces or symbols.
    const char* name;
    const char* text;
    juce::Colour expected;
};

class LayoutColorExpression : public ::testing::TestWithParam<ColourCase> {};

TEST_P (LayoutColorExpression, ReadsTheExpectedColour)
{
    // Starts at blue, so that the fallback to white for unknown names can be told from a colour
    // left untouched.
    LayoutColor colour (juce::Colours::blue);
    colour.setFromText (GetParam().text);
    EXPECT_TRUE (colour.isSet);
    EXPECT_EQ (colour.getValue().getARGB(), GetParam().expected.getARGB())
        << GetParam().text << " read as " << colour.toString();
}

// Defined above the cases because their table uses it while the suite is being registered, during
// static initialisation.
const juce::Colour red (0xffff0000);

// After '#', up to three digits are doubled and missing ones become zero: "#12zz" stops at z and
// gives 11, 22, 00. From four digits on they are read in pairs padded with zero, so "#abcd" gives
// ab, cd, 00. In rgb(), 50% is 127.5 and rounds up to 128 (0x80), while 300 and -5 are clamped to
// 255 and 0. Nested functions work from the inside out, and an amount that is missing, negative or
// not a number counts as 0.
INSTANTIATE_TEST_SUITE_P (
    Forms, LayoutColorExpression,
    ::testing::Values (
        ColourCase { "SixDigitsAreOpaque", "ff0000", red },
        ColourCase { "EightDigitsCarryAlpha", "80ff0000", juce::Colour (0x80ff0000) },
        ColourCase { "ZeroXPrefixedEightDigits", "0x80ff0000", juce::Colour (0x80ff0000) },
        ColourCase { "UpperCaseDigits", "FF00FF00", juce::Colour (0xff00ff00) },
        ColourCase { "SevenDigitsAreNotHexButAName", "ff00000", juce::Colours::white },
        ColourCase { "HashThreeDigitsRepeatEach", "#abc", juce::Colour (0xffaabbcc) },
        ColourCase { "HashSixDigits", "#aabbcc", juce::Colour (0xffaabbcc) },
        ColourCase { "HashFourDigitsArePairsWithBlueZero", "#abcd", juce::Colour (0xffabcd00) },
        ColourCase { "HashFiveDigitsMissingDigitIsZero", "#abcde", juce::Colour (0xffabcde0) },
        ColourCase { "HashStopsAtFirstNonDigit", "#12zz", juce::Colour (0xff112200) },
        ColourCase { "HashReadsAtMostSixDigits", "#11223344", juce::Colour (0xff112233) },
        ColourCase { "HashAloneIsOpaqueBlack", "#", juce::Colour (0xff000000) },
        ColourCase { "RgbIntegers", "rgb(255, 0, 0)", red },
        ColourCase { "RgbPercentages", "rgb(100%, 0%, 0%)", red },
        ColourCase { "RgbHalfPercentRoundsUp", "rgb(50%, 0%, 0%)", juce::Colour (0xff800000) },
        ColourCase { "RgbEmptyItemsDropped", "rgb( , 10,, 20, 30)", juce::Colour (0xff0a141e) },
        ColourCase { "RgbMissingComponentsAreZero", "rgb(10, 20)", juce::Colour (0xff0a1400) },
        ColourCase { "RgbOutOfRangeIsClamped", "rgb(300, -5, 99999999999999)", juce::Colour (0xffff00ff) },
        ColourCase { "RgbUnclosedReadsToTheEnd", "rgb(1, 2, 3", juce::Colour (0xff010203) },
        ColourCase { "RgbWithoutBracketIsBlack", "rgb 1, 2, 3", juce::Colour (0xff000000) },
        ColourCase { "RgbaIsReadLikeRgb", "rgba(0, 0, 255, 0.5)", juce::Colour (0xff0000ff) },
        ColourCase { "Name", "red", juce::Colours::red },
        ColourCase { "NameIgnoresCase", "DarkGreen", juce::Colours::darkgreen },
        ColourCase { "UnknownNameIsWhite", "nosuchcolour", juce::Colours::white },
        ColourCase { "EmptyTextIsWhite", "", juce::Colours::white },
        ColourCase { "BlankTextIsWhite", "   ", juce::Colours::white },
        ColourCase { "Darker", "darker(#f00, 0.5)", red.darker (0.5f) },
        ColourCase { "Brighter", "brighter(#800000, 0.5)", juce::Colour (0xff800000).brighter (0.5f) },
        ColourCase { "Contrasting", "contrasting(#202020, 0.4)", juce::Colour (0xff202020).contrasting (0.4f) },
        ColourCase { "WithHue", "withHue(#f00, 0.5)", red.withHue (0.5f) },
        ColourCase { "WithSaturation", "withSaturation(#f00, 0.25)", red.withSaturation (0.25f) },
        ColourCase { "WithBrightness", "withBrightness(#f00, 0.25)", red.withBrightness (0.25f) },
        ColourCase { "WithRotatedHue", "withRotatedHue(#f00, 0.3)", red.withRotatedHue (0.3f) },
        ColourCase { "WithMultipliedSaturation", "withMultipliedSaturation(#f08080, 0.5)",
                     juce::Colour (0xfff08080).withMultipliedSaturation (0.5f) },
        ColourCase { "WithMultipliedBrightness", "withMultipliedBrightness(#f00, 0.5)", red.withMultipliedBrightness (0.5f) },
        ColourCase { "NestedAppliesInnermostFirst", "darker(brighter(#f00, 0.5), 0.2)", red.brighter (0.5f).darker (0.2f) },
        ColourCase { "NestedAroundAName", "brighter(darker(withHue(blue, 0.5), 0.3), 0.1)",
                     juce::Colours::blue.withHue (0.5f).darker (0.3f).brighter (0.1f) },
        ColourCase { "FunctionWithoutAmountUsesZero", "withBrightness(#f00)", red.withBrightness (0.0f) },
        ColourCase { "FunctionAmountNotANumberIsZero", "darker(#f00, much)", red },
        ColourCase { "FunctionUnclosed", "darker(#f00, 0.5", red.darker (0.5f) },
        ColourCase { "FunctionEmpty", "darker()", juce::Colours::white },
        ColourCase { "FunctionNameAlone", "darker(", juce::Colours::white },
        ColourCase { "FunctionHugeAmount", "darker(#f00, 1e999)", juce::Colour (0xff000000) },
        ColourCase { "FunctionNegativeAmountIsZero", "brighter(#800000, -0.5)", juce::Colour (0xff800000) },
        ColourCase { "UnknownFunctionIsAName", "lighter(#f00, 0.5)", juce::Colours::white },
        ColourCase { "FunctionNamesAreCaseSensitive", "Darker(#f00, 0.5)", juce::Colours::white }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (LayoutColor, PrintsEightHexDigitsThatReadBack)
{
    // The small alpha values check the zero padding: 0x01000000 printed without it would be the
    // seven digits "1000000", which read as an unknown colour name and give white.
    for (const auto argb : { 0x80ff0000u, 0x00000000u, 0xff0a0b0cu, 0x01000000u })
    {
        // The braces matter: with juce::Colour (argb) in parentheses this line would declare a
        // function instead of a variable.
        LayoutColor printed (juce::Colour { argb });
        EXPECT_EQ (printed.toString().length(), 8);

        LayoutColor reread;
        reread.setFromText (printed.toString());
        // Works although `reread` is set and `printed` is not, because equality leaves isSet out.
        EXPECT_EQ (reread, printed) << printed.toString();
    }
}

// Nesting up to maxFunctionDepth is evaluated, and one level more turns the whole text into white.
TEST (LayoutColor, NestingIsBoundedInDepth)
{
    juce::String allowed ("#f00"), tooDeep;
    // Each pass wraps the text in one more call. Darkening by 0 leaves red unchanged, so the
    // result can differ from red just because of the depth.
    for (int i = 0; i < LayoutColor::maxFunctionDepth; ++i)
        allowed = "darker(" + allowed + ", 0)";
    tooDeep = "darker(" + allowed + ", 0)";

    EXPECT_EQ (LayoutColor::parse (allowed), red);
    EXPECT_EQ (LayoutColor::parse (tooDeep), juce::Colours::white);
}

// A colour given as text equals the same colour held as a default, so a comparison cannot tell
// whether the attribute was present.
TEST (LayoutColor, EqualityIgnoresIsSet)
{
    LayoutColor given, defaulted (red);
    given.setFromText ("ff0000");
    EXPECT_TRUE (given == defaulted);
    EXPECT_FALSE (defaulted.isSet);
}

//==============================================================================
// Built in one pass: appending piece by piece copies the whole text at each step
// (quadratic), which takes minutes under a sanitizer.
juce::String repeated (const juce::String& piece, int times)
{
    return juce::String::repeatedString (piece, times);
}

struct BadText
{
    const char* name;
    juce::String text;
};

// Long repetitions and broken input shared by all the readers. None of the texts is a valid
// placement, relative-to or repeat name, which the enumeration checks below rely on.
std::vector<BadText> badTexts()
{
    // The divisors below are the lengths of the repeated pieces, "darker(" having 7 characters, so
    // that each repetition comes to about a megabyte. NestedFunctions grows longer still through
    // its closing brackets.
    const int megabyte = 1 << 20;
    // The array has no terminating zero, so its size is passed along with it. The casts are needed
    // where char is signed, since 0xff inside braces would be a narrowing error.
    const char invalidUtf8[] = { 'd', 'a', 'r', 'k', 'e', 'r', '(', '#', (char) 0xff, (char) 0xc3, (char) 0x28,
                                 ',', ' ', (char) 0xe2, (char) 0x82, '1', ')', (char) 0xf8, (char) 0x88 };
    return {
        { "OpenBrackets", repeated ("darker(", megabyte / 7) },
        { "NestedFunctions", repeated ("withHue(brighter(", megabyte / 17) + "red" + repeated (", 0.1))", megabyte / 17) },
        { "Digits", repeated ("9", megabyte) },
        { "HashDigits", "#" + repeated ("f", megabyte) },
        { "RgbItems", "rgb(" + repeated ("1,", megabyte / 2) },
        { "Commas", repeated (",", megabyte) },
        { "Percent", repeated ("%", megabyte) },
        { "Letters", repeated ("VWH", megabyte / 3) },
        { "KeyWords", repeated ("shift + ", megabyte / 8) + "!" },
        { "Bangs", repeated ("!", megabyte) },
        { "NegatedBangs", repeated ("!", megabyte / 2) + "shift" + repeated ("!", megabyte / 2) },
        { "Blanks", repeated (" \t\r\n", megabyte / 4) },
        { "Quotes", repeated ("\"1 ", megabyte / 3) },
        { "InvalidUtf8", juce::String::fromUTF8 (invalidUtf8, (int) sizeof (invalidUtf8)) },
        { "HugeNumbers", "1e999999 -99999999999999999999 99999999999999999999% 1e39" },
    };
}

class LayoutPropertiesBadText : public ::testing::TestWithParam<BadText> {};

// Every reader answers a defined value for text no skin should hold; a reader that were
// not linear in the text's length would not finish these megabyte texts.
TEST_P (LayoutPropertiesBadText, EveryReaderAnswersAValue)
{
    const auto& text = GetParam().text;

    LayoutColor colour;
    colour.setFromText (text);
    EXPECT_TRUE (colour.isSet);
    // Eight digits show that some complete colour was chosen, whichever it is.
    EXPECT_EQ (colour.toString().length(), 8);

    LayoutInt integer;
    integer.setFromText (text);
    EXPECT_TRUE (integer.isSet);

    LayoutIntArray integers;
    integers.setFromText (text);
    EXPECT_TRUE (integers.isSet);

    LayoutFloat number;
    number.setFromText (text);
    // Overlong digits and exponents such as 1e999999 must saturate instead of becoming infinity.
    EXPECT_TRUE (std::isfinite (number.getValue()));

    LayoutStringArray items;
    items.setFromText (text);
    // Splitting trims nothing and drops no empty items, so joining must restore the text exactly,
    // even a megabyte of commas.
    EXPECT_EQ (items.toString(), text);

    LayoutPosition position;
    position.setFromText (text);
    EXPECT_TRUE (position.isSet);
    // The kinds run from 0 to 6, and any text has to land on one of them.
    EXPECT_GE (position.getKind(), 0);
    EXPECT_LE (position.getKind(), 6);

    LayoutBool flag;
    // The callback stands in for the keyboard, so the result does not depend on keys held while
    // the tests run.
    flag.setFromText (text, [] (const juce::KeyPress&) { return true; });
    EXPECT_TRUE (flag.isSet);

    LayoutCursor cursor;
    cursor.setFromText (text);
    EXPECT_TRUE (cursor.isSet);
    // Unknown text is taken as an image name. With no image to show, the cursor falls back to its
    // standard type.
    EXPECT_EQ (cursor.getMouseCursorForImage ({}), juce::MouseCursor::NormalCursor);

    LayoutPlacement placement (3);
    placement.setFromText (text);
    // An unknown placement name keeps the old value, here 3. The two types below go back to 0
    // instead, which is why they start at 2.
    EXPECT_EQ (placement.getValue(), 3);

    LayoutRelativeTo relativeTo (2);
    relativeTo.setFromText (text);
    EXPECT_EQ (relativeTo.getValue(), 0);

    LayoutRepeatType repeat (2);
    repeat.setFromText (text);
    // 0 is "no-repeat", so bad text ends in an image that is drawn once.
    EXPECT_EQ (repeat.getValue(), 0);
}

INSTANTIATE_TEST_SUITE_P (Inputs, LayoutPropertiesBadText, ::testing::ValuesIn (badTexts()),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct PositionCase
{
    // Also the source of the test's name, through caseName().
    const char* text;
    int kind;
    // True for the H form of a size relative to the component itself; VH has a kind of its own and
    // leaves this false.
    bool ofHeight;
    // For the keywords this is a marker and not a size: -1 for auto, -2 for text and -3 for
    // children.
    int value;
};

class LayoutPositionText : public ::testing::TestWithParam<PositionCase> {};

TEST_P (LayoutPositionText, ReadsKindAndValue)
{
    LayoutPosition position;
    position.setFromText (GetParam().text);
    EXPECT_TRUE (position.isSet);
    EXPECT_EQ (position.getKind(), GetParam().kind);
    EXPECT_EQ (position.isOfHeight(), GetParam().ofHeight);
    EXPECT_EQ (position.getValue(), GetParam().value);
    // Reading text does not work out a size, so the computed value stays at its initial -1.
    EXPECT_EQ (position.getComputed(), -1);
}

// Suffixes overlap: "30VW" also ends in W, so the window forms must be recognised before the
// own-size forms. Keywords are case-sensitive, which makes "Auto" a pixel count without digits,
// hence 0. Fractions are cut off, so "12.9" gives 12, and numbers beyond the range of int stop at
// INT_MAX or INT_MIN.
INSTANTIATE_TEST_SUITE_P (
    Forms, LayoutPositionText,
    ::testing::Values (
        PositionCase { "12", LayoutPosition::pixels, false, 12 },
        PositionCase { "12px", LayoutPosition::pixels, false, 12 },
        PositionCase { "  12px\t", LayoutPosition::pixels, false, 12 },
        PositionCase { "-7", LayoutPosition::pixels, false, -7 },
        PositionCase { "12.9", LayoutPosition::pixels, false, 12 },
        PositionCase { "abc", LayoutPosition::pixels, false, 0 },
        PositionCase { "99999999999", LayoutPosition::pixels, false, INT_MAX },
        PositionCase { "-99999999999px", LayoutPosition::pixels, false, INT_MIN },
        PositionCase { "50%", LayoutPosition::percent, false, 50 },
        PositionCase { "50%%", LayoutPosition::percent, false, 50 },
        PositionCase { "auto", LayoutPosition::percent, false, -1 },
        PositionCase { "children", LayoutPosition::children, false, -3 },
        PositionCase { "text", LayoutPosition::text, false, -2 },
        PositionCase { "100H", LayoutPosition::percentOfOwnSize, true, 100 },
        PositionCase { "100%H", LayoutPosition::percentOfOwnSize, true, 100 },
        PositionCase { "50W", LayoutPosition::percentOfOwnSize, false, 50 },
        PositionCase { "50%W", LayoutPosition::percentOfOwnSize, false, 50 },
        PositionCase { "30VW", LayoutPosition::percentOfWindowWidth, false, 30 },
        PositionCase { "30%VW", LayoutPosition::percentOfWindowWidth, false, 30 },
        PositionCase { "40VH", LayoutPosition::percentOfWindowHeight, false, 40 },
        PositionCase { "40%VH", LayoutPosition::percentOfWindowHeight, false, 40 },
        PositionCase { "Auto", LayoutPosition::pixels, false, 0 },
        PositionCase { "   ", LayoutPosition::pixels, false, 0 }),
    [] (const auto& info) { return caseName (info.param.text); });

TEST (LayoutPosition, EmptyTextChangesNothing)
{
    LayoutPosition position;
    position.setFromText ("50%");
    // Cleared by hand to show that empty text does not set it again. Text of blanks differs: in
    // the table above it is set and reads as 0 pixels.
    position.isSet = false;
    position.setFromText ("");
    EXPECT_FALSE (position.isSet);
    EXPECT_EQ (position.getKind(), LayoutPosition::percent);
    EXPECT_EQ (position.getValue(), 50);
}

// The constructor reads the same notation as setFromText() but leaves isSet false, so a built-in
// default is not mistaken for an attribute the skin gave.
TEST (LayoutPosition, ConstructedFromTextIsADefaultNotSet)
{
    const LayoutPosition empty, automatic ("auto"), fixed ("25px");
    EXPECT_TRUE (empty.isPixels());
    EXPECT_EQ (empty.getValue(), 0);
    EXPECT_FALSE (empty.isSet);
    EXPECT_TRUE (automatic.isAuto());
    // auto is held as a percentage with the value -1, and it answers true to both questions.
    EXPECT_TRUE (automatic.isRelative());
    EXPECT_FALSE (automatic.isSet);
    EXPECT_EQ (fixed.getValue(), 25);
    EXPECT_FALSE (fixed.isSet);
}

TEST (LayoutPosition, SetValueKeepsKindAndCopyKeepsEverything)
{
    LayoutPosition position ("100H");
    // Replaces the number alone: "100H" becomes 40 percent of the own height. It also marks the
    // position as set, which the constructor did not.
    position.setValue (40);
    position.setComputed (123);
    EXPECT_TRUE (position.isSet);
    EXPECT_EQ (position.getKind(), LayoutPosition::percentOfOwnSize);
    EXPECT_TRUE (position.isOfHeight());

    const LayoutPosition copy (position);
    EXPECT_EQ (copy, position);
    // The copy carries the computed size along with the kind, value and set flag.
    EXPECT_EQ (copy.getComputed(), 123);
    EXPECT_TRUE (copy.isSet);
    // Same kind and same value 40, but of the width and not the height, so the two must differ.
    EXPECT_NE (copy, LayoutPosition ("40W"));
}

//==============================================================================
struct FloatCase
{
    const char* name;
    const char* text;
    float expected;
};

class LayoutFloatText : public ::testing::TestWithParam<FloatCase> {};

TEST_P (LayoutFloatText, ReadsTheNumber)
{
    // Starts at -1 so that a kept value can be told from the 0 that unreadable text gives.
    LayoutFloat number (-1.0f);
    number.setFromText (GetParam().text);
    EXPECT_TRUE (number.isSet);
    EXPECT_EQ (number.getValue(), GetParam().expected) << GetParam().text;
}

// The four pi spellings are matched as whole texts. Others that contain pi, such as "4*pi" or "
// pi" with a blank, leave the old value in place, while "abc" gives 0. 1e39 exceeds the largest
// float, about 3.4e38, and is limited to FLT_MAX.
INSTANTIATE_TEST_SUITE_P (
    Forms, LayoutFloatText,
    ::testing::Values (
        FloatCase { "Pi", "pi", (float) juce::MathConstants<double>::pi },
        FloatCase { "TwoPi", "2*pi", (float) (2.0 * juce::MathConstants<double>::pi) },
        FloatCase { "ThreeHalvesPi", "3*pi/2", (float) (3.0 * juce::MathConstants<double>::pi / 2.0) },
        FloatCase { "HalfPi", "pi/2", (float) (juce::MathConstants<double>::pi / 2.0) },
        FloatCase { "OtherPiTextKeepsValue", "4*pi", -1.0f },
        FloatCase { "SpacedPiKeepsValue", " pi", -1.0f },
        FloatCase { "Decimal", "1.25", 1.25f },
        FloatCase { "Negative", "-0.5", -0.5f },
        FloatCase { "NotANumberIsZero", "abc", 0.0f },
        FloatCase { "HugeIsLargestFloat", "1e39", FLT_MAX },
        FloatCase { "HugeNegativeIsLowestFloat", "-1e999", -FLT_MAX }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct BoolCase
{
    const char* name;
    const char* text;
    // What the callback answers for any key it is asked about.
    bool keyHeld;
    bool expectedValue;
    bool expectedImportant;
};

class LayoutBoolText : public ::testing::TestWithParam<BoolCase> {};

TEST_P (LayoutBoolText, ReadsValueAndImportance)
{
    juce::KeyPress asked;
    // Starts at the opposite of the expected value, so a reader that left the value alone would
    // fail.
    LayoutBool flag (! GetParam().expectedValue);
    flag.setFromText (GetParam().text, [&] (const juce::KeyPress& key)
                      {
                          asked = key;
                          return GetParam().keyHeld;
                      });
    EXPECT_TRUE (flag.isSet);
    EXPECT_EQ (flag.value, GetParam().expectedValue);
    EXPECT_EQ (flag.important, GetParam().expectedImportant);
}

// A leading '!' negates and trailing ones mark the value as important. "!shift" with the key up is
// therefore true, and "false!!!" is false and important. Text other than true or false is a key
// description, "TRUE" included. Without a key name the result is false even when the callback
// would say the key is held, as the empty text and the lone "!" show.
INSTANTIATE_TEST_SUITE_P (
    Forms, LayoutBoolText,
    ::testing::Values (
        BoolCase { "True", "true", false, true, false },
        BoolCase { "False", "false", true, false, false },
        BoolCase { "ImportantTrue", "true!", false, true, true },
        BoolCase { "ManyBangsImportant", "false!!!", true, false, true },
        BoolCase { "KeyHeld", "shift", true, true, false },
        BoolCase { "KeyNotHeld", "shift", false, false, false },
        BoolCase { "NegatedKeyHeld", "!shift", true, false, false },
        BoolCase { "NegatedKeyNotHeld", "!shift", false, true, false },
        BoolCase { "KeyWithModifiersImportant", "ctrl + shift + a!", true, true, true },
        BoolCase { "NamedKey", "escape", true, true, false },
        BoolCase { "EmptyNamesNoKey", "", true, false, false },
        BoolCase { "BangAloneNamesNoKey", "!", true, false, true },
        BoolCase { "TrueIsCaseSensitive", "TRUE", false, false, false }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (LayoutBool, KeyDescriptionsNameTheKeyAndModifiers)
{
    juce::KeyPress asked;
    // Records the key that the flag asks about and reports it as held.
    const auto recordKey = [&] (const juce::KeyPress& key) { asked = key; return true; };

    LayoutBool flag;
    flag.setFromText ("shift", recordKey);
    // A modifier by itself has no key code; just its flag is set.
    EXPECT_EQ (asked.getKeyCode(), 0);
    EXPECT_EQ (asked.getModifiers().getRawFlags(), juce::ModifierKeys::shiftModifier);

    flag.setFromText ("ctrl + shift + a", recordKey);
    EXPECT_EQ (asked, juce::KeyPress ('A', juce::ModifierKeys::ctrlModifier | juce::ModifierKeys::shiftModifier, 0));

    // Both bangs must be stripped before the key is looked up, or "escape" would not be
    // recognised.
    flag.setFromText ("!escape!", recordKey);
    EXPECT_EQ (asked, juce::KeyPress (juce::KeyPress::escapeKey));
}

// An important flag holds its value apart from the plain one. getValue() answers the important
// value once `important` is set, and assign() lets a plain flag change neither.
TEST (LayoutBool, ImportantAnswersImportantValueAndResistsPlainAssign)
{
    LayoutBool important, plain, other;
    important.setFromText ("true!");
    EXPECT_TRUE (important.important);
    EXPECT_FALSE (important.getValue()); // the important value is only ever given by assign

    // Filled in field by field, because setFromText() does not fill importantValue.
    LayoutBool source;
    source.important = true;
    source.importantValue = true;
    source.value = true;
    important.assign (source);
    EXPECT_TRUE (important.getValue());

    plain.setFromText ("false");
    // The plain false is refused, and the important true stays.
    important.assign (plain);
    EXPECT_TRUE (important.important);
    EXPECT_TRUE (important.getValue());

    other.assign (source);
    // Assigning marks the target as set, although isSet was not touched on `source`.
    EXPECT_TRUE (other.isSet);
    EXPECT_EQ (other, source);
}

//==============================================================================
struct EnumCase
{
    // Shared by the placement, relative-to and repeat suites below.
    const char* text;
    int expected;
};

class LayoutPlacementText : public ::testing::TestWithParam<EnumCase> {};

TEST_P (LayoutPlacementText, ReadsAndPrintsTheName)
{
    // Starts at 5 because unknown names, wrong case and empty text must keep the old value.
    LayoutPlacement placement (5);
    placement.setFromText (GetParam().text);
    EXPECT_TRUE (placement.isSet);
    EXPECT_EQ (placement.getValue(), GetParam().expected);

    // Compared by value and not by text, since "center" and "center center" both read as 7 but one
    // name is printed for them.
    LayoutPlacement reread;
    reread.setFromText (placement.toString());
    EXPECT_EQ (reread, placement);
}

// The first word counts in steps of three, left, right, center, and the second adds 0, 1 or 2 for
// top, center, bottom. "right center" is thus 3 + 1 = 4. "fill" follows as 9.
INSTANTIATE_TEST_SUITE_P (
    Names, LayoutPlacementText,
    ::testing::Values (EnumCase { "left top", 0 }, EnumCase { "left center", 1 }, EnumCase { "left bottom", 2 },
                       EnumCase { "right top", 3 }, EnumCase { "right center", 4 }, EnumCase { "right bottom", 5 },
                       EnumCase { "center top", 6 }, EnumCase { "center center", 7 }, EnumCase { "center", 7 },
                       EnumCase { "center bottom", 8 }, EnumCase { "fill", 9 },
                       EnumCase { "middle", 5 }, EnumCase { "Left Top", 5 }, EnumCase { "", 5 }),
    [] (const auto& info) { return caseName (info.param.text); });

TEST (LayoutPlacement, JustificationAndRectanglePlacementFollowTheValue)
{
    using J = juce::Justification;
    using R = juce::RectanglePlacement;
    // The row number is the placement value, so the order must match the name table above. Rows 0
    // to 8 place without resizing, while row 9, "fill", stretches to the destination and justifies
    // as centred.
    const std::vector<std::pair<int, int>> expected {
        { J::topLeft, R::xLeft | R::yTop | R::doNotResize },
        { J::centredLeft, R::xLeft | R::yMid | R::doNotResize },
        { J::bottomLeft, R::xLeft | R::yBottom | R::doNotResize },
        { J::topRight, R::xRight | R::yTop | R::doNotResize },
        { J::centredRight, R::xRight | R::yMid | R::doNotResize },
        { J::bottomRight, R::xRight | R::yBottom | R::doNotResize },
        { J::centredTop, R::xMid | R::yTop | R::doNotResize },
        { J::centred, R::xMid | R::yMid | R::doNotResize },
        { J::centredBottom, R::xMid | R::yBottom | R::doNotResize },
        { J::centred, R::fillDestination },
    };
    for (int value = -1; value <= 10; ++value)
    {
        // Values outside 0 to 9, here -1 and 10, are expected to behave like row 0, top left.
        const auto row = expected[value >= 0 && value <= 9 ? (size_t) value : 0];
        const LayoutPlacement placement (value);
        EXPECT_EQ (placement.getJustification().getFlags(), row.first) << value;
        EXPECT_EQ (placement.getRectanglePlacement().getFlags(), row.second) << value;
    }
    // Out of range the position falls back to top left, but the printed name is "none" and not
    // "left top".
    EXPECT_EQ (LayoutPlacement (10).toString(), "none");
}

class LayoutRelativeToText : public ::testing::TestWithParam<EnumCase> {};

TEST_P (LayoutRelativeToText, ReadsTheName)
{
    // Starts at 4, so that the reset to 0 ("absolute") on unknown or empty text shows.
    // LayoutPlacement keeps its value in that case.
    LayoutRelativeTo relativeTo (4);
    relativeTo.setFromText (GetParam().text);
    EXPECT_TRUE (relativeTo.isSet);
    EXPECT_EQ (relativeTo.getValue(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Names, LayoutRelativeToText,
    ::testing::Values (EnumCase { "absolute", 0 }, EnumCase { "top", 1 }, EnumCase { "bottom", 2 }, EnumCase { "left", 3 },
                       EnumCase { "right", 4 }, EnumCase { "center", 5 }, EnumCase { "middle", 0 }, EnumCase { "", 0 }),
    [] (const auto& info) { return caseName (info.param.text); });

class LayoutRepeatTypeText : public ::testing::TestWithParam<EnumCase> {};

TEST_P (LayoutRepeatTypeText, ReadsTheName)
{
    // As with LayoutRelativeTo, unknown text such as "tiled" resets the value to 0 instead of
    // keeping the 4.
    LayoutRepeatType repeat (4);
    repeat.setFromText (GetParam().text);
    EXPECT_TRUE (repeat.isSet);
    EXPECT_EQ (repeat.getValue(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P (
    Names, LayoutRepeatTypeText,
    ::testing::Values (EnumCase { "no-repeat", 0 }, EnumCase { "repeat", 1 }, EnumCase { "repeat-x", 2 },
                       EnumCase { "repeat-y", 3 }, EnumCase { "sliced-x", 4 }, EnumCase { "sliced-y", 5 },
                       EnumCase { "tiled", 0 }),
    [] (const auto& info) { return caseName (info.param.text); });

TEST (LayoutEnumerations, PrintNamesThatReadBackAndFallBackOutsideTheRange)
{
    // Both enumerations have six names, 0 to 5, so one loop covers them.
    for (int value = 0; value <= 5; ++value)
    {
        LayoutRelativeTo relativeTo;
        relativeTo.setFromText (LayoutRelativeTo (value).toString());
        EXPECT_EQ (relativeTo.getValue(), value);

        LayoutRepeatType repeat;
        repeat.setFromText (LayoutRepeatType (value).toString());
        EXPECT_EQ (repeat.getValue(), value);
    }
    // "nothing" is not one of the names that can be read, so it reads back as 0. LayoutRepeatType
    // below prints the name of its value 0 instead.
    EXPECT_EQ (LayoutRelativeTo (6).toString(), "nothing");
    EXPECT_EQ (LayoutRelativeTo (-1).toString(), "nothing");
    EXPECT_EQ (LayoutRepeatType (6).toString(), "no-repeat");
}

//==============================================================================
TEST (LayoutInt, ReadsLeadingIntegerAndSaturates)
{
    const std::vector<std::pair<const char*, int>> cases {
        { "42", 42 }, { "  -17abc", -17 }, { "+5", 5 }, { "abc", 0 }, { "", 0 },
        { "3.9", 3 }, { "99999999999999999999", INT_MAX }, { "-99999999999999999999", INT_MIN },
    };
    for (const auto& [text, expected] : cases)
    {
        // Starts at 7 to show that "abc" and even empty text overwrite the value with 0, unlike
        // LayoutPosition, which ignores empty text.
        LayoutInt number (7);
        number.setFromText (text);
        EXPECT_TRUE (number.isSet);
        EXPECT_EQ (number.getValue(), expected) << text;
    }
}

TEST (LayoutIntArray, ReadsTokensSeparatedByBlanksWithQuotesGrouping)
{
    LayoutIntArray integers;
    // Runs of blanks count as one separator, so "\r\n" gives no empty token. The quotes keep "5 6"
    // together as a single token, from which the leading 5 is read. "x" has no digits and gives 0,
    // but still takes its place in the list.
    integers.setFromText ("1 2\t3\r\n-4  \"5 6\" x 99999999999");
    EXPECT_TRUE (integers.isSet);
    EXPECT_EQ (integers.getValue(), (std::vector<int> { 1, 2, 3, -4, 5, 0, INT_MAX }));
    EXPECT_EQ (integers.toString(), "1, 2, 3, -4, 5, 0, " + juce::String (INT_MAX));

    // Empty text clears the earlier numbers instead of leaving them.
    integers.setFromText ("");
    EXPECT_EQ (integers.size(), 0);
}

TEST (LayoutIntArray, GetAndSetFollowTheRange)
{
    LayoutIntArray integers;
    integers.setFromText ("10 20");
    EXPECT_EQ (integers.get (1), 20);
    // Reading outside the list answers 0 and does not grow it.
    EXPECT_EQ (integers.get (2), 0);
    EXPECT_EQ (integers.get (-1), 0);

    integers.set (0, 11);
    // An index past the end appends: 30 lands at index 2, and the gap up to 9 is not filled. A
    // negative index, as on the next line, changes nothing.
    integers.set (9, 30);
    integers.set (-1, 99);
    EXPECT_EQ (integers.getValue(), (std::vector<int> { 11, 20, 30 }));
}

TEST (LayoutStringArray, SplitsAtCommasWithoutTrimmingOrQuoting)
{
    LayoutStringArray items;
    // Quotes do not group here, unlike in LayoutIntArray: the four commas give five items, with
    // "b,c" cut in two and an empty item kept between the double commas.
    items.setFromText (" a,\"b,c\",,d ");
    ASSERT_EQ (items.size(), 5);
    EXPECT_EQ (items.get (0), " a");
    EXPECT_EQ (items.get (1), "\"b");
    EXPECT_EQ (items.get (2), "c\"");
    EXPECT_EQ (items.get (3), "");
    EXPECT_EQ (items.get (4), "d ");
    EXPECT_EQ (items.get (5), "");
    EXPECT_EQ (items.toString(), " a,\"b,c\",,d ");

    items.setFromText ("");
    // No items, and not one empty item, although the value still counts as set.
    EXPECT_EQ (items.size(), 0);
    EXPECT_TRUE (items.isSet);
}

TEST (LayoutString, KeepsTextUnchanged)
{
    LayoutString text ("x");
    // Blanks, commas and the closing '!' have no meaning to a plain string; the '!' does not mark
    // it as important as it would in a LayoutBool.
    text.setValue ("  a, b ! ");
    EXPECT_TRUE (text.isSet);
    EXPECT_EQ (text.toString(), "  a, b ! ");
    EXPECT_EQ (text, LayoutString ("  a, b ! "));
}

//==============================================================================
struct FakeSkinSource
{
    // The one member that getMouseCursor(), a template over the source type, needs here.
    // "hand.png" yields a real image and other names a null one, like a file the skin lacks.
    juce::Image getImage (const juce::String& name, int index) const
    {
        lastIndex = index;
        return name == "hand.png" ? juce::Image (juce::Image::ARGB, 16, 16, true) : juce::Image();
    }
    // Mutable because getImage() is const; it lets the test see which index the cursor asked for.
    mutable int lastIndex = 0;
};

TEST (LayoutCursor, ReadsEveryStandardNameAndPrintsItBack)
{
    // Starts at 1 because type 0, the parent cursor in JUCE, is printed as "NormalCursor" and
    // would not read back as 0.
    for (int type = 1; type < juce::MouseCursor::NumStandardCursorTypes; ++type)
    {
        LayoutCursor cursor (0);
        cursor.setFromText (LayoutCursor::getCursorName (type));
        EXPECT_EQ (cursor.getValue(), type);
        EXPECT_TRUE (cursor.imageName.isEmpty());
        EXPECT_EQ (cursor.toString(), LayoutCursor::getCursorName (type));
        EXPECT_EQ (cursor.getMouseCursorForImage ({}), (juce::MouseCursor::StandardCursorType) type);
    }
    EXPECT_EQ (LayoutCursor::getCursorName (0), "NormalCursor");
    EXPECT_EQ (LayoutCursor::getCursorName (20), "NormalCursor");
    // A number that is no standard type must not reach JUCE by a cast; the normal cursor is used.
    EXPECT_EQ (LayoutCursor (99).getMouseCursorForImage ({}), juce::MouseCursor::NormalCursor);
}

TEST (LayoutCursor, FromParentKeepsTypeAndAnImageNameComesFromTheSkin)
{
    // The wait cursor is kept as the type through the next texts and is what shows when an image
    // cannot be had.
    LayoutCursor cursor (juce::MouseCursor::WaitCursor);
    cursor.setFromText ("FromParent");
    EXPECT_TRUE (cursor.isFromParent());
    EXPECT_EQ (cursor.getValue(), (int) juce::MouseCursor::WaitCursor);

    const FakeSkinSource source;
    // An image name ends the from-parent state but leaves the standard type alone as a fallback.
    cursor.setFromText ("hand.png");
    EXPECT_FALSE (cursor.isFromParent());
    EXPECT_EQ (cursor.toString(), "hand.png");
    EXPECT_NE (cursor.getMouseCursor (&source), juce::MouseCursor::WaitCursor);
    // The cursor passes -1 as the image index. `lastIndex` starts at 0, so this also shows that
    // the source was really asked.
    EXPECT_EQ (source.lastIndex, -1);
    // The template argument is spelled out because nullptr gives the compiler no source type to
    // deduce. Without a source the wait cursor shows.
    EXPECT_EQ (cursor.getMouseCursor<FakeSkinSource> (nullptr), juce::MouseCursor::WaitCursor);

    cursor.setFromText ("missing.png");
    EXPECT_EQ (cursor.getMouseCursor (&source), juce::MouseCursor::WaitCursor);

    // A standard name drops the earlier image name; otherwise the failed image lookup would still
    // decide the cursor.
    cursor.setFromText ("IBeamCursor");
    EXPECT_TRUE (cursor.imageName.isEmpty());
    EXPECT_EQ (cursor.getMouseCursor (&source), juce::MouseCursor::IBeamCursor);
}
} // namespace sorvane_layout_properties_test
