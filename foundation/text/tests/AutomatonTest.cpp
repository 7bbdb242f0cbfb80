/*
 * Checks the automaton that turns rules into tokens: which rule wins, where a token ends, what
 * happens to skipped and unmatched text, and how rule trees are built, copied and dumped. Most
 * tests add rules to a new automaton, run a text through `tokensOf` and compare the full list of
 * kinds and texts, closing end token included. The rest call `nextToken` directly to look at the
 * collected symbols or at what is left in the source.
 */
#include "foundation/text/Automaton.h"
#include "foundation/text/LineWriter.h"
#include "foundation/text/TextSource.h"
#include "foundation/text/tests/TokenTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace trelm::rules;
using text_testing::endKind;
using text_testing::errorKind;
using text_testing::Token;
using text_testing::tokensOf;

namespace
{
juce::StringArray dumpOf (const trelm::Automaton& automaton)
{
    juce::StringArray lines;
    trelm::StringArrayLineWriter writer (lines);
    automaton.dump (writer);
    return lines;
}

RulePtr identifier()
{
    return concatenation (letter(), repetition (letterOrDigit()));
}
} // namespace

// The reader goes on while some rule could still match, and gives back one symbol at most. In "ac"
// the c cannot follow, so "a" is delivered and c is read again as the start of the next token. In
// "abcx" the c still leads towards "abcd", so when x fails, the match "ab" is already two symbols
// back and is lost.
TEST (Automaton, LongestMatchEndsOneSymbolAfterTheToken)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addRule (1, sequence ("ab"));
    automaton.addRule (2, symbol ('a'));
    automaton.addRule (3, sequence ("abcd"));

    struct Case
    {
        const char* text;
        std::vector<Token> expected;
    };
    const std::vector<Case> cases {
        { "ab", { { 1, "ab" }, { endKind, "" } } },
        { "ac", { { 2, "a" }, { errorKind, "c" }, { endKind, "" } } },
        { "aab", { { 2, "a" }, { 1, "ab" }, { endKind, "" } } },
        { "abcd", { { 3, "abcd" }, { endKind, "" } } },
        // Paths alive beyond "ab" die without reaching a token: no backtracking to kind 1.
        { "abcx", { { errorKind, "abcx" }, { endKind, "" } } },
        { "abc", { { errorKind, "abc" }, { endKind, "" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.expected, tokensOf (automaton, c.text)) << c.text;
}

TEST (Automaton, OnEqualTextsTheFirstRulePrimaryBeforeSecondaryWins)
{
    trelm::Automaton keywordFirst (endKind, errorKind);
    // The identifier is added first and still loses "now" to the keyword, because primary rules go
    // before secondary ones whatever the order of the calls.
    keywordFirst.addSecondaryRule (59, identifier());
    keywordFirst.addRule (44, sequence ("now"));
    EXPECT_EQ ((std::vector<Token> { { 44, "now" }, { endKind, "" } }), tokensOf (keywordFirst, "now"));
    // Length is decided before priority: the x fits only the identifier, so the keyword drops out.
    EXPECT_EQ ((std::vector<Token> { { 59, "nowx" }, { endKind, "" } }), tokensOf (keywordFirst, "nowx"));

    // Within one group the order of addition decides, so here the identifier takes "now" and the
    // keyword added after it can never win.
    trelm::Automaton bothSecondary (endKind, errorKind);
    bothSecondary.addSecondaryRule (59, identifier());
    bothSecondary.addSecondaryRule (44, sequence ("now"));
    EXPECT_EQ ((std::vector<Token> { { 59, "now" }, { endKind, "" } }), tokensOf (bothSecondary, "now"));

    trelm::Automaton twoPrimaries (endKind, errorKind);
    twoPrimaries.addRule (7, symbol ('x'));
    twoPrimaries.addRule (8, anyOf ("xy"));
    EXPECT_EQ ((std::vector<Token> { { 7, "x" }, { endKind, "" } }), tokensOf (twoPrimaries, "x"));
    EXPECT_EQ ((std::vector<Token> { { 8, "y" }, { endKind, "" } }), tokensOf (twoPrimaries, "y"));
}

TEST (Automaton, SkipTextNeverReachesTheCaller)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addSkipRule (repetition (anyOf (" \t\n")));
    automaton.addRule (1, symbol ('x'));

    struct Case
    {
        const char* text;
        std::vector<Token> expected;
    };
    // Blanks in front of a token or of an error are dropped from its text. Blanks with nothing
    // after them come back as the text of the end token: "  x  " gives "x" and then an end token
    // holding two spaces.
    const std::vector<Case> cases {
        { "  x  ", { { 1, "x" }, { endKind, "  " } } },
        { "", { { endKind, "" } } },
        { "x\t\nx", { { 1, "x" }, { 1, "x" }, { endKind, "" } } },
        { " \n ", { { endKind, " \n " } } },
        { "  &x", { { errorKind, "&x" }, { endKind, "" } } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.expected, tokensOf (automaton, c.text)) << c.text;
}

// There is no recovery after an error: the error token swallows everything up to the end, even
// "def", which would be an identifier by itself. Tokens completed before the bad symbol are still
// delivered, as "ab" is in "ab-cd".
TEST (Automaton, TextNoRuleAcceptsTakesTheRestOfTheInput)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addSecondaryRule (59, identifier());
    EXPECT_EQ ((std::vector<Token> { { errorKind, "&abc def" }, { endKind, "" } }), tokensOf (automaton, "&abc def"));
    EXPECT_EQ ((std::vector<Token> { { 59, "ab" }, { errorKind, "-cd" }, { endKind, "" } }), tokensOf (automaton, "ab-cd"));
}

TEST (Automaton, WithoutRulesEveryReadIsAnError)
{
    trelm::Automaton automaton (endKind, errorKind);
    std::vector<unsigned int> symbols;
    const unsigned int codes[] = { 'a' };
    EXPECT_EQ (errorKind, automaton.nextToken (codes, 1, symbols));
    // Unlike an error raised by rules that do not fit, this one collects no symbols.
    EXPECT_TRUE (symbols.empty());
}

// The first read takes place with one rule in the automaton. If it went on using what it prepared
// for that read, "b" would stay an error and the later checks would fail.
TEST (Automaton, ARuleAddedAfterReadingTakesEffectAtTheNextRead)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addRule (1, symbol ('a'));
    EXPECT_EQ ((std::vector<Token> { { errorKind, "b" }, { endKind, "" } }), tokensOf (automaton, "b"));
    automaton.addRule (2, symbol ('b'));
    EXPECT_EQ ((std::vector<Token> { { 1, "a" }, { 2, "b" }, { endKind, "" } }), tokensOf (automaton, "ab"));
    automaton.addSecondaryRule (3, symbol ('c'));
    EXPECT_EQ ((std::vector<Token> { { 3, "c" }, { endKind, "" } }), tokensOf (automaton, "c"));
}

TEST (Automaton, ReadsTokensFromAnArrayOfCodePoints)
{
    trelm::Automaton automaton (endKind, errorKind);
    // The character lies above U+FFFF, so this fails if code points are split into halves or
    // bytes: two array elements must give one token of two symbols.
    automaton.addRule (1, repetition (symbol (0x1f3b5)));
    const unsigned int codes[] = { 0x1f3b5, 0x1f3b5 };
    std::vector<unsigned int> symbols;
    EXPECT_EQ (1, automaton.nextToken (codes, 2, symbols));
    EXPECT_EQ ((std::vector<unsigned int> { 0x1f3b5, 0x1f3b5 }), symbols);
    // With a length of zero the array is not read, and the end wins although a repetition also
    // matches no symbols at all.
    EXPECT_EQ (endKind, automaton.nextToken (codes, 0, symbols));
}

TEST (Automaton, BuiltRulesMatchTheirLanguages)
{
    struct Case
    {
        const char* name;
        // A builder instead of a finished rule, because the automaton takes ownership of the tree
        // it is given and every text below needs a new one.
        RulePtr (*build)();
        std::vector<const char*> accepted, rejected;
    };
    // Many rejected texts sit right beside the accepted range: "/" and ":" enclose the digits, and
    // "`" comes just before "a". `anyExcept` and its kin stop at U+00FF, so U+0100 ("\xc4\x80") is
    // rejected, while `anyCharacterExcept` takes any other code point. The literal before "e" is
    // split because a hex escape would otherwise swallow the e as another digit.
    const Case cases[] = {
        { "digit", digit, { "0", "9" }, { "a", "/", ":" } },
        { "hexDigit", hexDigit, { "0", "a", "f", "A", "F" }, { "g", "G" } },
        { "letter", letter, { "a", "z", "A", "Z" }, { "0", "\xc3\xa9" } },
        { "natural", natural, { "0", "7", "10", "987" }, { "-1", "01" } },
        { "integer", integer, { "0", "-1", "42", "-987" }, { "-0", "00", "-" } },
        { "positiveInteger", positiveInteger, { "1", "10" }, { "0", "01" } },
        { "optional x", [] { return optional (symbol ('x')); }, { "x" }, { "xx" } },
        { "sequence", [] { return sequence ("gr\xc3\xb6\xc3\x9f" "e"); }, { "gr\xc3\xb6\xc3\x9f" "e" }, { "gr" } },
        { "anyOf", [] { return anyOf ("a\xe2\x82\xac"); }, { "a", "\xe2\x82\xac" }, { "b" } },
        { "range", [] { return range ('b', 'd'); }, { "b", "c", "d" }, { "a", "e" } },
        { "range of one", [] { return range ('q', 'q'); }, { "q" }, { "p", "r" } },
        { "anyExcept 0", [] { return anyExcept (0); }, { "\x01", "\xc3\xbf" }, { "\xc4\x80" } },
        { "anyExcept x", [] { return anyExcept ('x'); }, { "a", "\xc3\xbf" }, { "x", "\xc4\x80" } },
        { "anyExceptTwo adjacent", [] { return anyExceptTwo ('b', 'a'); }, { "c", "`" }, { "a", "b" } },
        { "anyExceptTwo apart", [] { return anyExceptTwo ('a', 'c'); }, { "b", "d" }, { "a", "c" } },
        { "anyCharacterExcept", [] { return anyCharacterExcept ({ '"', '\n' }); }, { "a", "\xe6\x97\xa5", "\xf0\x9f\x8e\xb5" }, { "\"", "\n" } },
        { "repetition of a repetition", [] { return repetition (repetition (symbol ('a'))); }, { "a", "aaa" }, { "b" } },
        { "repetition of an optional", [] { return repetition (optional (sequence ("ab"))); }, { "ab", "abab" }, { "aba" } },
        { "alternation with a repetition", [] { return repetition (alternation (repetition (symbol ('a')), symbol ('b'))); }, { "aab", "bba" }, { "c" } },
    };
    for (const auto& c : cases)
    {
        for (const auto* text : c.accepted)
        {
            trelm::Automaton automaton (endKind, errorKind);
            automaton.addRule (1, c.build());
            // The table holds UTF-8 bytes, which the plain `juce::String` constructor would not
            // decode.
            const auto expected = juce::String::fromUTF8 (text);
            EXPECT_EQ ((std::vector<Token> { { 1, expected }, { endKind, "" } }), tokensOf (automaton, expected)) << c.name << " should accept " << text;
        }
        // Rejected means not read as one whole token. Parts may still match: under `natural`, "01"
        // gives "0" and then "1", which differs from the single token compared here.
        for (const auto* text : c.rejected)
        {
            trelm::Automaton automaton (endKind, errorKind);
            automaton.addRule (1, c.build());
            const auto tokens = tokensOf (automaton, juce::String::fromUTF8 (text));
            EXPECT_NE ((std::vector<Token> { { 1, juce::String::fromUTF8 (text) }, { endKind, "" } }), tokens) << c.name << " should reject " << text;
        }
    }
}

// A bad range must not spoil the other rules, so "q" still reads as kind 1. In "xb" the x enters
// the second rule, but no symbol can follow it there, so the text ends as an error. The dump names
// the bounds by code: z is 122 and a is 97.
TEST (Automaton, AnInvertedRangeIsReportedAndMatchesNothing)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addRule (1, symbol ('q'));
    EXPECT_TRUE (automaton.isWellFormed());

    automaton.addRule (2, concatenation (symbol ('x'), range ('z', 'a')));
    EXPECT_FALSE (automaton.isWellFormed());
    EXPECT_EQ ((std::vector<Token> { { 1, "q" }, { endKind, "" } }), tokensOf (automaton, "q"));
    EXPECT_EQ ((std::vector<Token> { { errorKind, "xb" }, { endKind, "" } }), tokensOf (automaton, "xb"));
    EXPECT_TRUE (dumpOf (automaton).contains ("  SymbolClassRule(invalid: inverted range 122 to 97)"));
}

TEST (Automaton, DumpWritesTheRuleTreeOneSpacePerLevel)
{
    trelm::Automaton single (endKind, errorKind);
    single.addRule (5, symbol ('a'));
    EXPECT_EQ ((juce::StringArray { "TokenRule(", " 5,", " SymbolMatchingRule(a)", ")" }), dumpOf (single));

    trelm::Automaton tree (endKind, errorKind);
    tree.addSecondaryRule (9, optional (range ('0', '9')));
    tree.addSkipRule (repetition (anyCharacterExcept ({ '\n' })));
    // The skip rule is listed first although it was added last, and carries the lowest `int` as
    // its kind. An optional rule has no node of its own: it appears as an alternation with the
    // empty rule.
    EXPECT_EQ ((juce::StringArray {
                   "TokenRule(",
                   " -2147483648,",
                   " RepetitionRule(",
                   "  SymbolClassRule(^U+000A)",
                   " )",
                   ")",
                   "TokenRule(",
                   " 9,",
                   " AlternationRule(",
                   "  SymbolClassRule(0-9)",
                   "  ,",
                   "  EmptyRule",
                   " )",
                   ")",
               }),
               dumpOf (tree));
}

TEST (Automaton, DumpWithoutATargetWritesToTheStandardOutput)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addRule (5, symbol ('a'));
    testing::internal::CaptureStdout();
    automaton.dump();
    EXPECT_EQ ("TokenRule(\n 5,\n SymbolMatchingRule(a)\n)\n", testing::internal::GetCapturedStdout());
}

TEST (Automaton, ClonedRulesAreDeepCopies)
{
    auto original = concatenation (sequence ("ab"), repetition (alternation (digit(), empty())));
    // `clone` returns a raw pointer that the caller owns. The copy is taken before the original
    // moves into its automaton, and each automaton then destroys its own tree, so no node may be
    // shared.
    std::unique_ptr<trelm::Automaton::Rule> copy (original->clone());

    trelm::Automaton fromOriginal (endKind, errorKind);
    fromOriginal.addRule (1, std::move (original));
    trelm::Automaton fromCopy (endKind, errorKind);
    fromCopy.addRule (1, std::move (copy));

    EXPECT_EQ (dumpOf (fromOriginal), dumpOf (fromCopy));
    EXPECT_EQ ((std::vector<Token> { { 1, "ab12" }, { endKind, "" } }), tokensOf (fromCopy, "ab12"));
}

TEST (Automaton, PutsBackTheSymbolReadPastTheToken)
{
    trelm::Automaton automaton (endKind, errorKind);
    automaton.addRule (1, symbol ('a'));
    trelm::StringTextSource source ("ab", 0, -1);
    std::vector<unsigned int> symbols;
    EXPECT_EQ (1, automaton.nextToken (source, symbols));
    // The b had to be read to learn that "a" was complete. It must return to the source, so that
    // another reader can go on exactly where the token ended.
    EXPECT_EQ ('b', source.read());
    EXPECT_FALSE (source.isAvailable());
}
