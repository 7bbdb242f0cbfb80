/*
 * Exercises the value side of styling: what each style property starts as, when two styles count
 * as equal, and how styles are merged, unset and assigned. A property holds a value and a separate
 * isSet flag, and many checks turn on the two changing independently. The per-property suites take
 * their cases from allPropertyNames() and reach each property through withProperty(), which walks
 * a pair of styles until the name matches. The last tests cover the displayed style, whose
 * positions also carry a time.
 */
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sorvane_layout_component_style_test
{
using namespace sorvane;
using style_test_support::caseName;
using style_test_support::allPropertyNames;

// Writes text into a property whatever its value type. The requires test is settled per type at
// compile time and the branch not taken is not instantiated, so a type without setFromText() still
// compiles and goes through setValue().
template <typename Property>
void setText (Property& property, const juce::String& text)
{
    if constexpr (requires { property.setFromText (text); })
        property.setFromText (text);
    else
        property.setValue (text);
}

/** Runs `f (propertyOfA, propertyOfB)` on the property called `name`; false when no such name. */
template <typename Function>
bool withProperty (LayoutComponentStyle& a, LayoutComponentStyle& b, const std::string& name, Function&& f)
{
    bool found = false;
    LayoutComponentStyle::forEachProperty (a, b, [&] (const char* propertyName, auto& pa, auto& pb)
    {
        // The name is a std::string, so this compares characters, not pointers. Returning true
        // asks for the next property; the false below ends the walk at the match.
        if (name != propertyName)
            return true;
        f (pa, pb);
        found = true;
        return false;
    });
    // Still false after a full walk without a match. Callers wrap the call in ASSERT_TRUE, since a
    // misspelt name would otherwise skip the checks inside f and let the test pass.
    return found;
}

juce::String classText (const LayoutComponentStyle& style)
{
    juce::StringArray names;
    for (const auto& entry : style.classes)
        names.add (entry.getText());
    return names.joinIntoString (" ");
}

// Builds a style with nothing but a class list: "a b" becomes two entries. All properties stay
// unset, so merging such a style can affect only the target's classes.
LayoutComponentStyle styleWithClasses (const juce::String& classList)
{
    LayoutComponentStyle style;
    style.classes.addTokens (classList, false);
    return style;
}

//==============================================================================
TEST (LayoutComponentStyle, HoldsEveryStylePropertyOnceInDeclarationOrder)
{
    const auto names = allPropertyNames();
    EXPECT_EQ (names.size(), 93u);
    EXPECT_EQ (names.front(), "debug");
    EXPECT_EQ (names.back(), "cursor");
    // A set drops repeats, so equal sizes mean that no name occurs twice.
    EXPECT_EQ (std::set<std::string> (names.begin(), names.end()).size(), names.size());
}

TEST (LayoutComponentStyle, NewStylesAreEqualWithEveryPropertyUnsetAndNoClasses)
{
    LayoutComponentStyle a, b;
    EXPECT_TRUE (a == b);
    EXPECT_FALSE (a != b);
    EXPECT_TRUE (a.classes.isEmpty());
    LayoutComponentStyle::forEachProperty (a, a, [] (const char* name, auto& property, auto&)
    {
        EXPECT_FALSE (property.isSet) << name;
        return true;
    });
}

//==============================================================================
// Defaults that differ from the value type's own default, as style-sheet text.
const std::map<std::string, juce::String> nonEmptyDefaults {
    { "visible", "true" },
    { "opacity", "1.0" },
    { "overflow-align", "right top" },
    { "text-align", "left top" },
    { "text-elipsis", "1" },
    { "background-align", "center center" },
    { "button-align", "center center" },
    { "button-slice-horizontal", "true" },
    { "xPositionning", "absolute" },
    { "yPositionning", "absolute" },
    { "background-repeat", "no-repeat" },
    { "cursor", "NormalCursor" },
    { "color", "00000000" },
    { "background-color", "00000000" },
    { "border-color-active-over", "00000000" },
    { "background-overlay-color-active", "00000000" },
};

class LayoutComponentStyleDefault : public ::testing::TestWithParam<std::string> {};

TEST_P (LayoutComponentStyleDefault, StartsUnsetAtItsDefault)
{
    LayoutComponentStyle style, unused;
    // Names missing from the table are expected to hold the plain default of their value type. For
    // "opacity" the text is 1.0 and is parsed into expected below; "width" has no entry, so
    // expected stays as constructed.
    const auto expectedText = nonEmptyDefaults.count (GetParam()) ? nonEmptyDefaults.at (GetParam()) : juce::String();

    ASSERT_TRUE (withProperty (style, unused, GetParam(), [&] (auto& property, auto&)
    {
        std::remove_reference_t<decltype (property)> expected;
        if (expectedText.isNotEmpty())
            setText (expected, expectedText);
        EXPECT_FALSE (property.isSet);
        // Property equality looks at the value and not at isSet, so an unset property can equal
        // one that was just given text.
        EXPECT_TRUE (property == expected) << expectedText;
    }));
}

// Google Test accepts only letters, digits and underscores in case names, so names such as
// "overflow-align" go through caseName() first.
INSTANTIATE_TEST_SUITE_P (EveryProperty, LayoutComponentStyleDefault, ::testing::ValuesIn (allPropertyNames()),
                          [] (const auto& info) { return caseName (info.param); });

// The suite above gets its expected values by parsing text. Here they are plain C++ values or
// printed words, which do not depend on the parser.
TEST (LayoutComponentStyle, DefaultsReadAsTheirNamedValues)
{
    LayoutComponentStyle style;
    EXPECT_TRUE (style.visible.getValue());
    EXPECT_FLOAT_EQ (style.opacity.getValue(), 1.0f);
    EXPECT_EQ (style.overflowAlign.toString(), "right top");
    EXPECT_EQ (style.textAlign.toString(), "left top");
    EXPECT_EQ (style.backgroundAlign.toString(), "center center");
    EXPECT_EQ (style.buttonAlign.toString(), "center center");
    EXPECT_EQ (style.textElipsis.getValue(), 1);
    EXPECT_TRUE (style.buttonSliceHorizontal.getValue());
    EXPECT_EQ (style.cursor.toString(), "NormalCursor");
    EXPECT_EQ (style.backgroundColor.getValue(), juce::Colour (0x00000000));
    EXPECT_EQ (style.xPositionning.toString(), "absolute");
    EXPECT_TRUE (style.width.isPixels());
    EXPECT_EQ (style.width.getValue(), 0);
    EXPECT_EQ (style.backgroundRepeat.toString(), "no-repeat");
}

//==============================================================================
class LayoutComponentStyleIsSet : public ::testing::TestWithParam<std::string> {};

// The flag is raised directly, without a setter, so the value remains the default and the styles
// can differ only in isSet. unsetAll() then lowers it again, and equality returns because no value
// had changed.
TEST_P (LayoutComponentStyleIsSet, SettingToItsDefaultStillMakesStylesUnequal)
{
    LayoutComponentStyle plain, touched;
    ASSERT_TRUE (withProperty (touched, plain, GetParam(), [] (auto& property, auto& other)
    {
        property.isSet = true;
        EXPECT_TRUE (property == other); // the value is the same default
    }));

    EXPECT_FALSE (touched == plain);
    EXPECT_TRUE (touched != plain);

    touched.unsetAll (false);
    EXPECT_TRUE (touched == plain);
}

TEST_P (LayoutComponentStyleIsSet, MergingTheSetPropertyCopiesValueAndFlag)
{
    LayoutComponentStyle source, target;
    ASSERT_TRUE (withProperty (source, target, GetParam(), [] (auto& property, auto&) { property.isSet = true; }));

    // Until here the styles differ in one flag only, so whole-style equality afterwards also shows
    // that no other property was disturbed.
    target.mergeFrom (source, {});
    EXPECT_TRUE (target == source);
}

INSTANTIATE_TEST_SUITE_P (EveryProperty, LayoutComponentStyleIsSet, ::testing::ValuesIn (allPropertyNames()),
                          [] (const auto& info) { return caseName (info.param); });

//==============================================================================
TEST (LayoutComponentStyle, EqualityComparesValuesOfSetProperties)
{
    LayoutComponentStyle a, b;
    a.width.setFromText ("50%");
    b.width.setFromText ("50%");
    EXPECT_TRUE (a == b);

    b.width.setFromText ("40%");
    EXPECT_TRUE (a != b);
}

TEST (LayoutComponentStyle, EqualityComparesClassLists)
{
    EXPECT_TRUE (styleWithClasses ("a b") == styleWithClasses ("a b"));
    EXPECT_TRUE (styleWithClasses ("a b") != styleWithClasses ("b a"));
    EXPECT_TRUE (styleWithClasses ("a") != styleWithClasses ("a b"));
}

// A merge writes only the properties that its source has set. Colour is in both, so blue replaces
// red; width 10 survives because second leaves it unset; paddingLeft 4 comes from second; height
// is in neither and stays unset.
TEST (LayoutComponentStyle, LaterClassOverridesEarlierPropertyByProperty)
{
    LayoutComponentStyle first, second, declared;
    first.color.setFromText ("red");
    first.width.setFromText ("10");
    second.color.setFromText ("blue");
    second.paddingLeft.setFromText ("4px");

    declared.mergeFrom (first, {});
    declared.mergeFrom (second, {});

    EXPECT_EQ (declared.color.getValue(), juce::Colours::blue);
    EXPECT_EQ (declared.width.getValue(), 10);
    EXPECT_TRUE (declared.width.isSet);
    EXPECT_EQ (declared.paddingLeft.getValue(), 4);
    EXPECT_FALSE (declared.height.isSet);
    EXPECT_FALSE (declared.visible.isSet);
    EXPECT_TRUE (declared.visible.getValue());
}

TEST (LayoutComponentStyle, MergingAStyleWithNothingSetChangesOnlyTheClassList)
{
    LayoutComponentStyle declared;
    declared.fontFamily.setValue ("Sans");
    declared.marginTop.setValue (3);
    auto expected = declared;
    expected.classes.addTokens ("knob", false);

    declared.mergeFrom (styleWithClasses ("knob"), {});
    EXPECT_TRUE (declared == expected);
}

TEST (LayoutComponentStyle, MergeKeepsAnImportantBooleanAgainstAPlainOne)
{
    LayoutComponentStyle declared, plain;
    declared.visible.setValue (false);
    declared.visible.important = true;
    plain.visible.setValue (true);

    declared.mergeFrom (plain, {});
    EXPECT_TRUE (declared.visible.important);
    EXPECT_TRUE (declared.visible.isSet);
}

//==============================================================================
struct ClassMergeCase
{
    // Used unchanged as the Google Test case name, so it must be unique and hold only letters,
    // digits and underscores.
    const char* name;
    const char* existing;
    const char* merged;
    // The entry of the existing list that the merged classes go in front of. When the list has no
    // such entry they go to the end.
    const char* className;
    const char* expected;
};

class LayoutComponentStyleClassMerge : public ::testing::TestWithParam<ClassMergeCase> {};

TEST_P (LayoutComponentStyleClassMerge, PlacesTheOtherClasses)
{
    auto style = styleWithClasses (GetParam().existing);
    style.mergeFrom (styleWithClasses (GetParam().merged), GetParam().className);
    EXPECT_EQ (classText (style), juce::String (GetParam().expected));
}

// With "a b c" and the name "b" the match is at index 1, so "x y" goes in there in its own order
// and gives "a x y b c". With "a b a" and "a" the search stops at index 0 and gives "x a b a".
INSTANTIATE_TEST_SUITE_P (Cases, LayoutComponentStyleClassMerge, ::testing::Values (
    ClassMergeCase { "EmptyNameAppends",              "a b",   "x y", "",  "a b x y" },
    ClassMergeCase { "MatchInsertsBefore",            "a b c", "x y", "b", "a x y b c" },
    ClassMergeCase { "MatchAtStartInsertsFirst",      "a b",   "x",   "a", "x a b" },
    ClassMergeCase { "UnknownNameAppends",            "a b",   "x y", "z", "a b x y" },
    ClassMergeCase { "FirstOfRepeatedNames",          "a b a", "x",   "a", "x a b a" },
    ClassMergeCase { "IntoEmptyList",                 "",      "x",   "a", "x" },
    ClassMergeCase { "NothingToMerge",                "a b",   "",    "a", "a b" }),
    [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
TEST (LayoutComponentStyle, UnsetAllKeepsValuesAndClasses)
{
    auto style = styleWithClasses ("panel dark");
    style.backgroundColor.setFromText ("ff102030");
    style.height.setFromText ("25%");
    style.effect.setFromText ("glow,4");

    // Only the flags go down. The values stay readable: the colour is still ff102030, 25% still
    // reads 25, and "glow,4" still has its two parts.
    style.unsetAll (false);

    EXPECT_FALSE (style.backgroundColor.isSet);
    EXPECT_FALSE (style.height.isSet);
    EXPECT_FALSE (style.effect.isSet);
    EXPECT_EQ (style.backgroundColor.getValue(), juce::Colour (0xff102030));
    EXPECT_EQ (style.height.getValue(), 25);
    EXPECT_EQ (style.effect.size(), 2);
    EXPECT_EQ (classText (style), "panel dark");
    // Unset but holding other values: not the same style as a fresh one.
    EXPECT_TRUE (style != styleWithClasses ("panel dark"));
}

TEST (LayoutComponentStyle, UnsetAllCanClearTheClassList)
{
    auto style = styleWithClasses ("panel dark");
    style.opacity.setValue (0.5f);
    style.unsetAll (true);

    EXPECT_TRUE (style.classes.isEmpty());
    EXPECT_FALSE (style.opacity.isSet);
    EXPECT_FLOAT_EQ (style.opacity.getValue(), 0.5f);
}

TEST (LayoutComponentStyle, RestylingAfterAClassChangeDropsScriptValues)
{
    LayoutComponentStyle red, wide;
    red.color.setFromText ("red");
    wide.width.setFromText ("200");

    LayoutComponentStyle declared;
    declared.mergeFrom (red, {});
    declared.borderTop.setValue (7); // written by a script

    // The flags must come down before the classes are merged again. A merge leaves alone what its
    // source does not set, so borderTop would otherwise remain set from the script.
    declared.unsetAll (false);
    declared.mergeFrom (red, {});
    declared.mergeFrom (wide, {});

    LayoutComponentStyle expected;
    expected.mergeFrom (red, {});
    expected.mergeFrom (wide, {});
    EXPECT_FALSE (declared.borderTop.isSet);
    EXPECT_EQ (declared.color.getValue(), juce::Colours::red);
    EXPECT_TRUE (declared.width.isSet);
    EXPECT_EQ (declared.width.getValue(), 200);
}

TEST (LayoutComponentStyle, AssignmentCopiesValuesFlagsAndClasses)
{
    auto source = styleWithClasses ("{{kind}}-button big");
    source.buttonMap.setFromText ("1 2 3");
    source.cursor.setFromText ("PointingHandCursor");
    source.debug.setValue (true);

    LayoutComponentStyle target;
    // Set in the target but not in the source: assignment has to lower this flag, where
    // mergeFrom() would have left it up.
    target.fontStyle.setValue (2);
    target.assignStyleProperties (source);

    EXPECT_TRUE (target == source);
    EXPECT_FALSE (target.fontStyle.isSet);
    EXPECT_TRUE (target.buttonMap.isSet);
    EXPECT_EQ (target.classes.getReference (0).getArgumentNames(), juce::StringArray ("kind"));
}

//==============================================================================
TEST (LayoutComponentDisplayedStyle, StartsVisibleAtZeroWithNoPlacement)
{
    LayoutComponentDisplayedStyle shown;
    EXPECT_TRUE (shown.visible.getValue());
    EXPECT_FALSE (shown.isOnDesktop.isSet);
    for (auto* position : { &shown.xPosition, &shown.yPosition, &shown.width, &shown.height })
    {
        EXPECT_TRUE (position->isPixels());
        EXPECT_EQ (position->getValue(), 0);
        EXPECT_FALSE (position->isSet);
        EXPECT_EQ (position->time, 0u);
    }
}

TEST (LayoutComponentDisplayedStyle, KeepsThePixelsWithTheTickTheyWereGiven)
{
    LayoutComponentDisplayedStyle shown;
    shown.width.setValue (120);
    // The time is written separately from the value, and the copy below has to carry both, along
    // with the unset state of height.
    shown.width.time = 4242u;
    shown.isOnDesktop.setValue (2);

    const auto copy = shown;
    EXPECT_EQ (copy.width.getValue(), 120);
    EXPECT_EQ (copy.width.time, 4242u);
    EXPECT_EQ (copy.isOnDesktop.getValue(), 2);
    EXPECT_FALSE (copy.height.isSet);
}
} // namespace sorvane_layout_component_style_test
