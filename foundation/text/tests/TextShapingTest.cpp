/*
 * Checks two string helpers with small tables of input and expected output.
 */
#include "foundation/text/TextHelpers.h"

#include <gtest/gtest.h>

// In the last case the four characters between the ends, three backslashes and a quote, shrink to
// two: a backslash and a quote.
TEST (Unquote, DropsTheEndsAndResolvesEscapedQuotesThenEscapes)
{
    const std::pair<const char*, const char*> cases[] = {
        { "\"a\\\"b\\\\c\"", "a\"b\\c" },
        { "\"\"", "" },
        { "'x'", "x" },      // the ends are dropped whatever they are
        { "\"\\\\\\\"\"", "\\\"" },
    };
    for (const auto& [literal, expected] : cases)
        EXPECT_EQ (kelt::unquote (literal, '"', '\\'), juce::String (expected)) << literal;
}

// The four characters of "\r\n\r\n" give a single space, and a run at either end stays as one
// space.
TEST (CollapseWhiteSpace, EveryRunBecomesOneSpaceAndNothingIsTrimmed)
{
    const std::pair<const char*, const char*> cases[] = {
        { "  a \t b", " a b" },
        { "a\r\n\r\nb  ", "a b " },
        { "plain", "plain" },
        { "", "" },
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (kelt::collapseWhiteSpace (text), juce::String (expected)) << text;
}
