/*
 * Checks a text search in three roles: matching candidates, writing itself as a short operator
 * form, and reading that form back from a token stream. Writing and parsing must stay in step, so
 * one test sends all combinations of operator and flags through both. A refused parse has to leave
 * both the search and the token stream as they were.
 */
#include "foundation/text/TextSearch.h"
#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"
#include "foundation/text/ValueScanner.h"

#include <gtest/gtest.h>

using namespace trelm;

TEST (TextSearch, MatchesByKindCaseAndWhiteSpace)
{
    struct Case
    {
        const char* pattern;
        int kind;
        bool caseSensitive;
        bool whiteSpaceSensitive;
        const char* candidate;
        bool expected;
    };
    // Without white space sensitivity a run of white space matches another run of whatever length,
    // but not its absence: "a b" is found in "A   B" and not in "ab". An empty pattern accepts the
    // candidate even with kind none, while none with a pattern refuses it.
    const Case cases[] = {
        { "a b", TextSearch::contains, false, false, "xx A   B yy", true },
        { "a b", TextSearch::contains, false, false, "ab", false },
        { "a b", TextSearch::contains, false, true, "xx a   b yy", false },
        { "Abc", TextSearch::equals, true, false, "abc", false },
        { "Abc", TextSearch::equals, false, false, "abc", true },
        { "kick", TextSearch::startsWith, false, false, "Kick 1", true },
        { "kick", TextSearch::startsWith, false, false, "a kick", false },
        { "wav", TextSearch::endsWith, true, false, "loop.wav", true },
        { "wav", TextSearch::endsWith, true, false, "loop.WAV", false },
        { " x", TextSearch::equals, false, false, "\t\tx", true },
        { "", TextSearch::equals, true, true, "anything", true },
        { "", TextSearch::none, false, false, "anything", true },
        { "a", TextSearch::none, false, false, "a", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.pattern) + " / " + c.candidate);
        EXPECT_EQ (c.expected, matches (TextSearch (c.pattern, c.kind, c.caseSensitive, c.whiteSpaceSensitive), c.candidate));
    }
}

TEST (TextSearch, WritesOperatorFlagsAndText)
{
    struct Case
    {
        TextSearch search;
        const char* expected;
    };
    // The order is fixed: a star, the sign of the kind, "_" for white space sensitivity, "-" for
    // case sensitivity, then the text, quoted if it contains a space. Kind none writes the text
    // alone.
    const Case cases[] = {
        { TextSearch ("abc", TextSearch::equals, false, false), "*=abc" },
        { TextSearch ("abc", TextSearch::startsWith, true, false), "*^-abc" },
        { TextSearch ("a b", TextSearch::contains, false, true), "*/_\"a b\"" },
        { TextSearch ("abc", TextSearch::endsWith, true, true), "*$_-abc" },
        { TextSearch ("abc", TextSearch::none, false, false), "abc" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (juce::String (c.expected), c.search.toText());
}

TEST (TextSearch, EveryWrittenSearchReadsBackTheSame)
{
    // Kind none is left out because it writes no operator, and the test below shows that plain
    // "abc" is refused. The loop relies on the kinds being consecutive numbers.
    for (int kind = TextSearch::equals; kind <= TextSearch::endsWith; ++kind)
        for (int flags = 0; flags < 4; ++flags)
            for (const char* text : { "abc", "two words", "", "-5", "_x", "\"q\"" })
            {
                // Bit 0 of the flags is case and bit 1 is white space sensitivity. Texts such as
                // "-5" and "_x" begin with flag characters, so they must not be read back as
                // flags.
                const TextSearch written (text, kind, (flags & 1) != 0, (flags & 2) != 0);
                SCOPED_TRACE (written.toText());
                StringTextSource source (written.toText());
                ValueScanner scanner;
                TokenStream tokens (source, scanner);

                // Starts from a different text and a kind that the loop never uses, so parse has
                // to overwrite them.
                TextSearch read ("old", TextSearch::none, true, true);
                ASSERT_TRUE (read.parse (tokens));
                // The whole written form must be consumed, with nothing left for the next reader.
                EXPECT_EQ (ValueScanner::end, tokens.peek());
                EXPECT_EQ (written.matchKind, read.matchKind);
                EXPECT_EQ (written.caseSensitive, read.caseSensitive);
                EXPECT_EQ (written.whiteSpaceSensitive, read.whiteSpaceSensitive);
                EXPECT_EQ (written.text, read.text);
            }
}

TEST (TextSearch, BadFormsAreRefusedWithoutTakingTokens)
{
    // These lack the operator, have a number in place of the text, give the two flags in the
    // opposite order to the written one, or use an unknown operator sign.
    for (const char* text : { "abc", "*= 5", "*=-_abc", "** abc", "*/_ 1.5" })
    {
        SCOPED_TRACE (text);
        StringTextSource source (text);
        ValueScanner scanner;
        TokenStream tokens (source, scanner);
        // Remembered so that the check after the refusal can show that the same token is still
        // next and another parser could try it.
        const int first = tokens.peek();

        TextSearch search ("kept", TextSearch::endsWith, true, false);
        EXPECT_FALSE (search.parse (tokens));
        EXPECT_EQ (first, tokens.peek());
        EXPECT_EQ (juce::String ("kept"), search.text);
        EXPECT_EQ (TextSearch::endsWith, search.matchKind);
        EXPECT_TRUE (search.caseSensitive);
    }
}
