/*
 * Fixes the behaviour of core::tokenize in three flag combinations, and of the helpers that count,
 * reverse, swap and filter string arrays. The quote-stripping combination is checked through a
 * table of cases, the others by single examples.
 */
#include "foundation/core/StringArrays.h"

#include <gtest/gtest.h>

namespace
{
// Always starts from an empty array, so the count that tokenize returns must equal the size of the
// result.
juce::StringArray split (const juce::String& text, int* appended = nullptr)
{
    juce::StringArray array;
    const int n = core::tokenize (array, text, true, false);
    if (appended != nullptr)
        *appended = n;
    return array;
}
} // namespace

TEST (Tokenize, SplitsWithQuoteRemoval)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    // Each separator ends a token, so doubled or trailing ones give empty tokens: "a " yields two,
    // while empty text yields none.
    const Case cases[] = {
        { "", {} },
        { "word", { "word" } },
        { "a  b", { "a", "", "b" } },
        { "\"two words\"", { "two words" } },
        { "a \"b c\" d", { "a", "b c", "d" } },
        { "a ", { "a", "" } },
        { "x\ty\nz\rw", { "x", "y", "z", "w" } },
        { "\"tab\tinside\"", { "tab\tinside" } },
        { "\"open quote", { "open quot" } }, // an open quotation runs to the end; first and last dropped
    };
    for (const auto& c : cases)
    {
        // No token count can be -1, so a count that was never written would fail the check.
        int appended = -1;
        const auto result = split (c.text, &appended);
        EXPECT_EQ (c.expected, result) << "text: " << c.text << " got: " << result.joinIntoString ("|");
        EXPECT_EQ (c.expected.size(), appended) << "text: " << c.text;
    }
}

TEST (Tokenize, AppendsToWhatTheArrayHolds)
{
    juce::StringArray array { "kept" };
    // The return value is the number of tokens added (2), not the new size (3).
    EXPECT_EQ (2, core::tokenize (array, "x y", true, false));
    EXPECT_EQ (juce::StringArray ({ "kept", "x", "y" }), array);
}

TEST (Tokenize, OtherModesUseJucesTokenizerKeepingQuotes)
{
    juce::StringArray array;
    core::tokenize (array, "a \"b c\" d", true, true);
    EXPECT_EQ (juce::StringArray ({ "a", "\"b c\"", "d" }), array);

    juce::StringArray plain;
    // With both flags false a quote is an ordinary character, so the space inside the quotes
    // splits too.
    core::tokenize (plain, "a \"b c\"", false, false);
    EXPECT_EQ (juce::StringArray ({ "a", "\"b", "c\"" }), plain);
}

TEST (StringArrayFunctions, CountReverseSwapWithout)
{
    juce::StringArray array { "a", "b", "a", "c" };
    EXPECT_EQ (2, core::countEqual (array, "a"));
    // Matching is case-sensitive.
    EXPECT_EQ (0, core::countEqual (array, "A"));

    core::reverse (array);
    EXPECT_EQ (juce::StringArray ({ "c", "a", "b", "a" }), array);

    core::swapElements (array, 0, 2);
    EXPECT_EQ (juce::StringArray ({ "b", "a", "c", "a" }), array);

    // Both "a" entries go, and the absent "z" has no effect.
    EXPECT_EQ (juce::StringArray ({ "b", "c" }), core::without (array, { "a", "z" }));
    EXPECT_EQ (array, core::without (array, {}));
}
