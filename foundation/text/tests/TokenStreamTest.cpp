/*
 * Checks the lookahead buffer that a token stream keeps between a scanner and its reader. Each
 * test joins a string source and a small keyword scanner into a stream, then mixes peek, which
 * reports a kind and leaves the token in place, with next, which removes the token and hands out
 * its text. The order of tokens must not depend on how far ahead was peeked. Copies of a stream,
 * the end of the text and scanning errors are covered too.
 */
#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/tests/TokenTestSupport.h"

#include <gtest/gtest.h>

using text_testing::endKind;
using text_testing::errorKind;

namespace
{
constexpr int baseKind = 0;
constexpr int derivedKind = 1;
constexpr int numberKind = 2;

// Kinds for real tokens start at 0, while the end and error kinds are negative, so the two groups
// cannot collide. Whitespace has no kind and never shows up as a token.
struct KeywordScanner : trelm::Scanner
{
    KeywordScanner() : Scanner (endKind, errorKind)
    {
        addWhitespace (" \t\n");
        addKeyword (baseKind, "base");
        addKeyword (derivedKind, "derived");
        addInteger (numberKind);
    }
};

// Callers that care only for the kind leave out the text, which then goes into a local string.
int nextKind (trelm::TokenStream& tokens, juce::String* text = nullptr)
{
    juce::String ignored;
    return tokens.next (text != nullptr ? *text : ignored);
}
} // namespace

// Depth counts from 1, the token that next would return. Looking at depth 2 first and depth 1
// afterwards shows that a deeper peek does not lose the nearer token.
TEST (TokenStream, PeekLooksAheadWithoutConsuming)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("derived base derived", 0, -1);
    trelm::TokenStream tokens (source, scanner);

    EXPECT_EQ (baseKind, tokens.peek (2));
    EXPECT_EQ (derivedKind, tokens.peek (1));
    juce::String text;
    EXPECT_EQ (derivedKind, nextKind (tokens, &text));
    EXPECT_EQ ("derived", text);
    EXPECT_EQ (baseKind, nextKind (tokens, &text));
    EXPECT_EQ ("base", text);
    EXPECT_EQ (derivedKind, nextKind (tokens));
    EXPECT_EQ (endKind, nextKind (tokens));
}

TEST (TokenStream, NextReturnsPeekedTokensInOrderBeforeScanningAgain)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("1 base 22 derived 333", 0, -1);
    trelm::TokenStream tokens (source, scanner);

    // This buffers "1", "base" and "22". The loop below takes these three from the buffer and the
    // rest from the scanner, and the texts must survive the buffering as well as the kinds.
    EXPECT_EQ (numberKind, tokens.peek (3));
    const std::pair<int, juce::String> expected[] = {
        { numberKind, "1" }, { baseKind, "base" }, { numberKind, "22" }, { derivedKind, "derived" }, { numberKind, "333" }, { endKind, "" },
    };
    for (const auto& [kind, text] : expected)
    {
        juce::String got;
        EXPECT_EQ (kind, tokens.next (got)) << text;
        EXPECT_EQ (text, got);
    }
}

// A copy shares the buffer and the position: the token peeked through one handle is consumed
// through the other, and the first handle then sees the token after it.
TEST (TokenStream, CopiesShareOneStream)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("base derived 7", 0, -1);
    trelm::TokenStream first (source, scanner);
    auto second = first;

    EXPECT_EQ (baseKind, first.peek (1));
    EXPECT_EQ (baseKind, nextKind (second));
    EXPECT_EQ (derivedKind, first.peek (1));
    EXPECT_EQ (derivedKind, nextKind (first));
    EXPECT_EQ (numberKind, second.peek (1));
    EXPECT_EQ (&first.getInternals(), &second.getInternals());
}

TEST (TokenStream, ReadingPastTheEndGivesTheEndKindAsOftenAsAsked)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("base ", 0, -1);
    trelm::TokenStream tokens (source, scanner);

    EXPECT_EQ (baseKind, nextKind (tokens));
    // Peeking beyond the end is allowed and reports the end kind at that depth too.
    EXPECT_EQ (endKind, tokens.peek (3));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (endKind, nextKind (tokens));
}

// The error token swallows everything from the offending '&' on, so the valid word "derived"
// behind it does not come out as a token of its own.
TEST (TokenStream, AnErrorTakesTheRestOnceThenTheEndFollows)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("base & derived", 0, -1);
    trelm::TokenStream tokens (source, scanner);

    EXPECT_EQ (baseKind, nextKind (tokens));
    juce::String text;
    EXPECT_EQ (errorKind, tokens.next (text));
    EXPECT_EQ ("& derived", text);
    EXPECT_EQ (endKind, nextKind (tokens));
}

TEST (TokenStream, AParserConsumesOnlyATokenThatFits)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("42 base", 0, -1);
    trelm::TokenStream tokens (source, scanner);

    // Reading an integer, then failing on the keyword: the keyword stays.
    const auto readInteger = [&tokens] (juce::int64& value) {
        // The kind is tested by peek before next is called. With next first, a mismatch would
        // already have removed the token, and another parser could not try it.
        if (tokens.peek (1) != numberKind)
            return false;
        juce::String text;
        tokens.next (text);
        value = text.getLargeIntValue();
        return true;
    };
    juce::int64 value = 0;
    EXPECT_TRUE (readInteger (value));
    EXPECT_EQ (42, value);
    EXPECT_FALSE (readInteger (value));
    EXPECT_EQ (baseKind, tokens.peek (1));
}

// A depth of 0 is treated as 1, so it reports the next token.
TEST (TokenStream, ThePeekDepthIsAtLeastOne)
{
    KeywordScanner scanner;
    trelm::StringTextSource source ("derived", 0, -1);
    trelm::TokenStream tokens (source, scanner);
    EXPECT_EQ (derivedKind, tokens.peek (0));
    EXPECT_EQ (derivedKind, nextKind (tokens));
}
