/*
 * Checks StyleVocabulary by itself, with no sheets or XML: how classify sorts a name, and what
 * read then writes into a LayoutComponentStyle. Each test starts from a fresh style, reads one
 * name into it and looks at which properties became set or what they hold. The first suite takes
 * its names from the style itself, so a property added there is covered without a change here. The
 * others use tables for the value types, the shorthands and the names that set nothing.
 */
#include "skin/core/StyleVocabulary.h"
#include "skin/core/tests/StyleTestSupport.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <string>
#include <vector>

namespace sorvane_style_vocabulary_test
{
using namespace sorvane;
using style_test_support::caseName;
using style_test_support::allPropertyNames;

// Boolean texts may name a key, so reading needs a way to ask for its state. A fixed answer keeps
// the results independent of the real keyboard.
const LayoutBool::KeyIsDown noKeyHeld = [] (const juce::KeyPress&) { return false; };

/** The style-sheet names of the properties that are set. */
std::vector<std::string> setNames (const LayoutComponentStyle& style)
{
    std::vector<std::string> names;
    // The visitor takes two styles. The same one is passed twice, since only its own set flags
    // matter here.
    LayoutComponentStyle::forEachProperty (style, style, [&] (const char* name, const auto& property, const auto&)
    {
        if (property.isSet)
            names.push_back (name);
        return true;
    });
    return names;
}

//==============================================================================
// Every property goes by its own name to its own member, and only there.

class EveryPropertyName : public testing::TestWithParam<std::string> {};

TEST_P (EveryPropertyName, SetsThatPropertyAlone)
{
    LayoutComponentStyle style;
    ASSERT_EQ (StyleVocabulary::classify (GetParam()), StyleVocabulary::Kind::property);
    // One text has to serve for all the value types, so each of them must read "1" as something
    // that counts as set.
    ASSERT_TRUE (StyleVocabulary::read (style, GetParam(), "1", noKeyHeld));
    // The whole list is compared, so a name that reaches the wrong member, or a second one as
    // well, fails.
    EXPECT_EQ (setNames (style), std::vector<std::string> { GetParam() });
}

// GoogleTest does not accept hyphens in case names, so caseName turns them into underscores. Two
// properties differing only in such characters would clash.
INSTANTIATE_TEST_SUITE_P (StyleVocabulary, EveryPropertyName, testing::ValuesIn (allPropertyNames()),
                          [] (const auto& info) { return caseName (info.param); });

//==============================================================================
// One property of each value type, read with that type's grammar.

struct TypedCase
{
    const char* name;
    const char* text;
    // Takes the whole style, so that properties of different types fit in one table; each check
    // picks its own member.
    std::function<bool (const LayoutComponentStyle&)> holds;
};

void PrintTo (const TypedCase& c, std::ostream* os) { *os << c.name << "=\"" << c.text << "\""; }

class PropertyOfType : public testing::TestWithParam<TypedCase> {};

TEST_P (PropertyOfType, ReadsItsTextWithItsType)
{
    LayoutComponentStyle style;
    // True says that the name was accepted, not that the text was understood, so the value is
    // checked separately.
    ASSERT_TRUE (StyleVocabulary::read (style, GetParam().name, GetParam().text, noKeyHeld));
    EXPECT_TRUE (GetParam().holds (style));
}

// Integers drop a unit, so "12%" gives 12 and "7px" gives 7. The double space in inherit-from is
// kept as written. "shift" reads as false because no key is held. The angle is compared with a
// tolerance because pi is rounded in a float, while 0.25 is exact and can use ==. The effect text
// splits at its commas into three parts.
const std::vector<TypedCase> typedCases {
    { "visible", "false", [] (const auto& s) { return ! s.visible.getValue(); } },
    { "button-slice-horizontal", "shift", [] (const auto& s) { return ! s.buttonSliceHorizontal.getValue(); } },
    { "margin-top", "12%", [] (const auto& s) { return s.marginTop.getValue() == 12; } },
    { "border-radius-top-left", "7px", [] (const auto& s) { return s.borderRadiusTopLeft.getValue() == 7; } },
    { "isOnDesktop", "3", [] (const auto& s) { return s.isOnDesktop.getValue() == 3; } },
    { "opacity", "0.25", [] (const auto& s) { return s.opacity.getValue() == 0.25f; } },
    { "button-angle-end", "pi/2", [] (const auto& s) { return std::abs (s.buttonAngleEnd.getValue() - juce::MathConstants<float>::halfPi) < 1e-6f; } },
    { "inherit-from", "panel  pad", [] (const auto& s) { return s.inheritFrom.getValue() == "panel  pad"; } },
    { "background-image", "images/a b.svg", [] (const auto& s) { return s.backgroundImage.getValue() == "images/a b.svg"; } },
    { "width", "50%", [] (const auto& s) { return s.width.getKind() == LayoutPosition::percent && s.width.getValue() == 50; } },
    { "font-height", "14px", [] (const auto& s) { return s.fontHeight.isPixels() && s.fontHeight.getValue() == 14; } },
    { "min-height", "auto", [] (const auto& s) { return s.minHeight.isAuto(); } },
    { "xPositionning", "right", [] (const auto& s) { return s.xPositionning.getValue() == 4; } },
    { "text-align", "center", [] (const auto& s) { return s.textAlign.getValue() == 7; } },
    { "color", "#ff0000", [] (const auto& s) { return s.color.getValue() == juce::Colour (0xffff0000); } },
    { "background-overlay-color-active", "darker(#808080, 1)",
      [] (const auto& s) { return s.backgroundOverlayColorActive.getValue() == juce::Colour (0xff808080).darker (1.0f); } },
    { "button-map", "0 64 128", [] (const auto& s) { return s.buttonMap.getValue() == std::vector<int> { 0, 64, 128 }; } },
    { "background-repeat", "repeat-x", [] (const auto& s) { return s.backgroundRepeat.getValue() == 2; } },
    { "effect", "glow,4,ff40c0ff", [] (const auto& s) { return s.effect.size() == 3 && s.effect.get (0) == "glow"; } },
    { "cursor", "PointingHandCursor", [] (const auto& s) { return s.cursor.getValue() == juce::MouseCursor::PointingHandCursor; } },
    { "cursor", "FromParent", [] (const auto& s) { return s.cursor.isFromParent(); } },
};

// The text is part of the case name because cursor appears twice, and the property name alone
// would not be unique.
INSTANTIATE_TEST_SUITE_P (StyleVocabulary, PropertyOfType, testing::ValuesIn (typedCases),
                          [] (const auto& info) { return caseName (std::string (info.param.name) + "_" + info.param.text); });

//==============================================================================
// A shorthand gives its whole text to each of its four properties, and to nothing else.

struct ShorthandCase
{
    const char* name;
    std::vector<std::string> sides;
};

void PrintTo (const ShorthandCase& c, std::ostream* os) { *os << c.name; }

class Shorthand : public testing::TestWithParam<ShorthandCase> {};

TEST_P (Shorthand, SetsItsFourPropertiesToTheWholeText)
{
    LayoutComponentStyle style;
    ASSERT_EQ (StyleVocabulary::classify (GetParam().name), StyleVocabulary::Kind::shorthand);
    // A one-to-four-value text is not split: every side reads the first number.
    ASSERT_TRUE (StyleVocabulary::read (style, GetParam().name, "6% 2 3 4", noKeyHeld));

    // Copied because the parameter is const and sorting changes it. Both lists are sorted since
    // the table and the style name the sides in different orders; comparing them whole then
    // catches a missing side as well as an extra one.
    auto sides = GetParam().sides;
    std::sort (sides.begin(), sides.end());
    auto set = setNames (style);
    std::sort (set.begin(), set.end());
    EXPECT_EQ (set, sides);

    LayoutComponentStyle::forEachProperty (style, style, [&] (const char*, const auto& property, const auto&)
    {
        // The callback is compiled for every property type, and comparing getValue() with 6 would
        // not compile for all of them, so the test has to be made at compile time. The decay
        // strips the const reference that would otherwise keep the types from matching.
        if constexpr (std::is_same_v<std::decay_t<decltype (property)>, LayoutInt>)
        {
            if (property.isSet)
            {
                // From "6% 2 3 4" each side takes 6: the percent sign is dropped and the other
                // three numbers are not used.
                EXPECT_EQ (property.getValue(), 6);
            }
        }
        return true;
    });
}

INSTANTIATE_TEST_SUITE_P (
    StyleVocabulary, Shorthand,
    testing::Values (ShorthandCase { "border", { "border-top", "border-bottom", "border-left", "border-right" } },
                     ShorthandCase { "border-radius", { "border-radius-top-left", "border-radius-bottom-left",
                                                        "border-radius-top-right", "border-radius-bottom-right" } },
                     ShorthandCase { "margin", { "margin-top", "margin-bottom", "margin-left", "margin-right" } },
                     ShorthandCase { "padding", { "padding-top", "padding-bottom", "padding-left", "padding-right" } }),
    [] (const auto& info) { return caseName (info.param.name); });

//==============================================================================
// Names that are accepted and change nothing, and names that are not style properties.

struct NameCase
{
    const char* name;
    // True for names that are ignored without complaint, false for unknown ones.
    bool accepted;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.name; }

class OtherName : public testing::TestWithParam<NameCase> {};

TEST_P (OtherName, ChangesNothingAndAnswersWhetherItIsAccepted)
{
    LayoutComponentStyle style;
    EXPECT_EQ (StyleVocabulary::classify (GetParam().name),
               GetParam().accepted ? StyleVocabulary::Kind::ignored : StyleVocabulary::Kind::unknown);
    // An ignored name answers true although nothing is stored, so a caller cannot take true to
    // mean that the style changed.
    EXPECT_EQ (StyleVocabulary::read (style, GetParam().name, "12", noKeyHeld), GetParam().accepted);
    // Compares the complete style with a fresh one, so a stray change to a value would show too.
    EXPECT_EQ (style, LayoutComponentStyle());
}

// An underscore at either end is enough to have a name ignored, even when the rest is a real
// property, as in "_width". Other names must match exactly: "Margin" fails on its capital and
// "margin " on its trailing space, which is not trimmed.
INSTANTIATE_TEST_SUITE_P (StyleVocabulary, OtherName,
                          testing::Values (NameCase { "_note", true }, NameCase { "note_", true }, NameCase { "_", true },
                                           NameCase { "_width", true }, NameCase { "background-drawable", true },
                                           NameCase { "background-drawable-active", true },
                                           NameCase { "colour", false }, NameCase { "Margin", false },
                                           NameCase { "border-width", false }, NameCase { "margin ", false },
                                           NameCase { "", false }, NameCase { "backgroundColor", false }),
                          [] (const auto& info) { return caseName (info.param.name) + (info.param.accepted ? "_ignored" : "_unknown"); });
} // namespace sorvane_style_vocabulary_test
