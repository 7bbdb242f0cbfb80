/*
 * Runs a table of texts through the JSON guard: a text is either read, with an empty refusal, or
 * refused, with a void value and a reason that holds a given word. The cases carry functions
 * instead of texts, so the multi-megabyte ones are built only when their case runs. A separate
 * test checks the content of a parsed document.
 */
#include "foundation/core/GuardedJson.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace
{
using core::GuardedJson;

// Two levels give "[[]]". The brackets balance, so depth is the one thing to refuse.
juce::String nestedArrays (int levels)
{
    return juce::String (std::string ((size_t) levels, '[') + std::string ((size_t) levels, ']'));
}

struct JsonCase
{
    const char* name;
    std::function<juce::String()> text;
    /** Whether the text is read. */
    bool read;
    /** A word the refusal must hold. */
    const char* reason;

    friend void PrintTo (const JsonCase& c, std::ostream* os) { *os << c.name; }
};

struct GuardedJsonTexts : ::testing::TestWithParam<JsonCase>
{
};

TEST_P (GuardedJsonTexts, ReadsSoundTextsAndRefusesTheRestWithAReason)
{
    const auto result = GuardedJson::parse (GetParam().text());

    if (GetParam().read)
    {
        EXPECT_EQ ("", result.refusal);
        // JUCE reads a bare null as a void value too, so an accepted case must not be just that.
        EXPECT_FALSE (result.value.isVoid());
    }
    else
    {
        EXPECT_TRUE (result.value.isVoid());
        EXPECT_TRUE (result.refusal.contains (GetParam().reason)) << result.refusal;
    }
}

// The cases come in pairs around a rule. Nesting is tried at `maxDepth` and one beyond;
// 0e9999999999 is refused as a number but read inside a string. The oversized text has `maxBytes`
// characters between its quotes, so the four around them take it over the limit. In the string
// case an escaped quote stands before more brackets, which must still count as text.
INSTANTIATE_TEST_SUITE_P (
    Texts, GuardedJsonTexts,
    ::testing::Values (
        JsonCase { "DeepNesting", [] { return nestedArrays (2800000); }, false, "nested deeper" },
        JsonCase { "NestingAtTheLimit", [] { return nestedArrays (GuardedJson::maxDepth); }, true, "" },
        JsonCase { "NestingOneBeyondTheLimit", [] { return nestedArrays (GuardedJson::maxDepth + 1); }, false, "nested deeper" },
        JsonCase { "DeepObjects",
                   [] {
                       // Objects count towards the depth as arrays do; these are closed properly,
                       // so nesting is the only fault.
                       std::string text;
                       for (int i = 0; i < 100000; ++i)
                           text += "{\"a\":";
                       return juce::String (text + "1" + std::string (100000, '}'));
                   },
                   false, "nested deeper" },
        JsonCase { "BracketsInsideStrings",
                   [] { return juce::String ("{\"name\": \"[[[[{{{{ \\\" ]]]]\", \"list\": [1, [2, {\"x\": \"}\"}]]}"); }, true, "" },
        JsonCase { "Oversized",
                   [] { return juce::String ("[\"" + std::string ((size_t) GuardedJson::maxBytes, 'x') + "\"]"); }, false,
                   "larger than" },
        JsonCase { "Malformed", [] { return juce::String ("{\"a\": }"); }, false, "malformed" },
        JsonCase { "Cut", [] { return juce::String ("{\"a\": [1, 2"); }, false, "malformed" },
        JsonCase { "ExponentsOfEveryDayNumbers", [] { return juce::String ("[1e5, 2.5E-3, -7e+308, 4e000001]"); }, true, "" },
        JsonCase { "AnExponentTooLongForTheParser", [] { return juce::String ("{\"expires_in\": 0e9999999999}"); }, false, "exponent" },
        JsonCase { "ALongExponentInsideAString", [] { return juce::String ("{\"id\": \"0e9999999999\"}"); }, true, "" }),
    [] (const ::testing::TestParamInfo<JsonCase>& info) { return std::string (info.param.name); });

TEST (GuardedJson, TheValueIsTheDocument)
{
    const auto result = GuardedJson::parse ("{\"name\": \"Pack\", \"pads\": [1, 2, 3]}");

    ASSERT_EQ ("", result.refusal);
    EXPECT_EQ ("Pack", result.value["name"].toString());
    ASSERT_TRUE (result.value["pads"].isArray());
    EXPECT_EQ (3, result.value["pads"].size());
}
} // namespace
