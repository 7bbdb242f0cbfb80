/*
 * Checks the scanner by adding rules to it, each with a token kind, and comparing the complete
 * list of tokens it cuts from a text. The longest match wins, text that no rule accepts comes out
 * as error tokens, and each list closes with an end token. White space between tokens is skipped
 * only if it was listed. The last two tests go below ordinary strings, to codes that are no
 * character and to a rule with its bounds the wrong way round.
 */
#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"
#include "foundation/text/tests/TokenTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using text_testing::endKind;
using text_testing::errorKind;
using text_testing::Token;
using text_testing::tokensOf;

namespace
{
// The scanner hands back the number a rule was added with, so the values only need to differ
// between the rules that a test wants to tell apart.
enum Kind
{
    integerKind = 56,
    hexadecimalKind = 57,
    decimalKind = 58,
    identifierKind = 59,
    quotedKind = 60,
    hexByteKind = 61,
    naturalKind = 62,
    unitKind = 46,
    euroKind = 70,
};

struct Case
{
    const char* text;
    std::vector<Token> expected;
};

// Runs all the texts through the same scanner, so a state left over from one text would show in
// the next. The expected lists must include the end token.
void expectTokens (trelm::Scanner& scanner, const std::vector<Case>& cases)
{
    for (const auto& c : cases)
        EXPECT_EQ (c.expected, tokensOf (scanner, juce::String::fromUTF8 (c.text))) << c.text;
}
} // namespace

TEST (Scanner, NumberRulesReadTheLongestNumber)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addWhitespace (" ");
    scanner.addDecimal (decimalKind);
    scanner.addInteger (integerKind);
    scanner.addHexadecimal (hexadecimalKind);

    // The longest rule decides: "1.05" is one decimal, not an integer and a rest. "0x1g" is cut
    // after the last hexadecimal digit and "g" becomes an error. A bare "0x" counts as
    // hexadecimal, while "-0" fits no rule and is a single error token.
    expectTokens (scanner, {
                               { "1.05", { { decimalKind, "1.05" }, { endKind, "" } } },
                               { "0", { { integerKind, "0" }, { endKind, "" } } },
                               { "1.", { { decimalKind, "1." }, { endKind, "" } } },
                               { "-12 -1.5", { { integerKind, "-12" }, { decimalKind, "-1.5" }, { endKind, "" } } },
                               { "-0", { { errorKind, "-0" }, { endKind, "" } } },
                               { "0x", { { hexadecimalKind, "0x" }, { endKind, "" } } },
                               { "0x1F", { { hexadecimalKind, "0x1F" }, { endKind, "" } } },
                               { "0x1g", { { hexadecimalKind, "0x1" }, { errorKind, "g" }, { endKind, "" } } },
                           });
}

TEST (Scanner, NaturalsAndHexadecimalBytesHaveFixedShapes)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addNatural (naturalKind);
    scanner.addHexadecimalByte (hexByteKind);

    // A hexadecimal byte takes exactly two digits: "0xabc" gives "0xab" and an error for "c", and
    // "0x1" is an error as a whole. Naturals take no sign.
    expectTokens (scanner, {
                               { "120", { { naturalKind, "120" }, { endKind, "" } } },
                               { "-5", { { errorKind, "-5" }, { endKind, "" } } },
                               { "0xaF", { { hexByteKind, "0xaF" }, { endKind, "" } } },
                               { "0x1", { { errorKind, "0x1" }, { endKind, "" } } },
                               { "0xabc", { { hexByteKind, "0xab" }, { errorKind, "c" }, { endKind, "" } } },
                           });
}

TEST (Scanner, KeywordsBeatIdentifiersOnTheSameText)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addWhitespace (" \t\n");
    scanner.addKeyword (0, "base");
    scanner.addKeyword (1, "derived");
    scanner.addKeywords (unitKind, { "Y", "years", "year" });
    scanner.addKeyword (2, "-");
    scanner.addIdentifier (identifierKind);

    // On equal length the keyword wins, but a longer identifier beats it: "bases" is not "base"
    // plus "s". A mere beginning of a keyword, such as "yea", is an identifier, and matching
    // respects case.
    expectTokens (scanner, {
                               { "derived base", { { 1, "derived" }, { 0, "base" }, { endKind, "" } } },
                               { "bases", { { identifierKind, "bases" }, { endKind, "" } } },
                               { "Y years year", { { unitKind, "Y" }, { unitKind, "years" }, { unitKind, "year" }, { endKind, "" } } },
                               { "yea Ye", { { identifierKind, "yea" }, { identifierKind, "Ye" }, { endKind, "" } } },
                               { "a-b", { { identifierKind, "a" }, { 2, "-" }, { identifierKind, "b" }, { endKind, "" } } },
                           });
}

TEST (Scanner, SymbolsAndKeywordsMayBeAnyCharacter)
{
    trelm::Scanner scanner (endKind, errorKind);
    // The symbols are given as code points. The euro sign lies outside Latin-1 and 0x1f3b5 outside
    // 16 bits, so each must still come back as a single token.
    scanner.addSymbol (euroKind, 0x20ac);
    scanner.addKeyword (71, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9"));
    scanner.addSymbol (72, 0x1f3b5);

    expectTokens (scanner, {
                               { "\xe2\x82\xac", { { euroKind, juce::String::fromUTF8 ("\xe2\x82\xac") }, { endKind, "" } } },
                               { "\xc3\xa9t\xc3\xa9", { { 71, juce::String::fromUTF8 ("\xc3\xa9t\xc3\xa9") }, { endKind, "" } } },
                               { "\xf0\x9f\x8e\xb5", { { 72, juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5") }, { endKind, "" } } },
                           });
}

TEST (Scanner, QuotedStringsKeepQuotesAndEscapesAndAcceptAnyCharacter)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addWhitespace (" ");
    scanner.addQuotedString (quotedKind, '"', '\\');

    const auto utf8 = [] (const char* text) { return juce::String::fromUTF8 (text); };
    // The token text keeps its quotes and escapes as written. The escape character may stand only
    // before a quote or itself, so "\x" turns the whole literal into an error. So does a line
    // break inside the quotes, and so does a missing closing quote.
    expectTokens (scanner, {
                               { R"("a\"b\\c")", { { quotedKind, R"("a\"b\\c")" }, { endKind, "" } } },
                               { R"("" "x")", { { quotedKind, R"("")" }, { quotedKind, R"("x")" }, { endKind, "" } } },
                               { "\"/m\xc3\xbasica/\xe6\x97\xa5\xe6\x9c\xac.wav\"", { { quotedKind, utf8 ("\"/m\xc3\xbasica/\xe6\x97\xa5\xe6\x9c\xac.wav\"") }, { endKind, "" } } },
                               { "\"\xf0\x9f\x8e\xb5\"", { { quotedKind, utf8 ("\"\xf0\x9f\x8e\xb5\"") }, { endKind, "" } } },
                               { "\"open", { { errorKind, "\"open" }, { endKind, "" } } },
                               { "\"two\nlines\"", { { errorKind, "\"two\nlines\"" }, { endKind, "" } } },
                               { R"("bad \x")", { { errorKind, R"("bad \x")" }, { endKind, "" } } },
                           });
}

TEST (Scanner, CarriageReturnIsWhiteSpaceOnlyWhenListed)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addWhitespace (" \t\n");
    scanner.addKeyword (54, "true");
    // Once the unlisted carriage return starts an error token, the line feed after it joins the
    // error although it is listed as white space.
    expectTokens (scanner, { { "true\r\n", { { 54, "true" }, { errorKind, "\r\n" }, { endKind, "" } } } });
}

TEST (Scanner, EndTokenHoldsTrailingWhiteSpace)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addWhitespace (" \n");
    scanner.addKeyword (1, "x");
    // No token follows the last white space, so it is kept as the text of the end token instead of
    // being dropped.
    expectTokens (scanner, { { "x \n", { { 1, "x" }, { endKind, " \n" } } } });
}

TEST (Scanner, SymbolsThatAreNoCharacterBecomeReplacementCharacters)
{
    trelm::Scanner scanner (endKind, errorKind);
    scanner.addQuotedString (quotedKind, '"', '\\');
    // 0x110000 is one past the last code point and 0xd800 is a surrogate, so neither is a
    // character. Each still counts as one symbol inside the quotes.
    const unsigned int codes[] = { '"', 0x110000, 0xd800, 'a', '"' };
    // Feeds the codes as plain numbers, so the two invalid ones reach the scanner without passing
    // through a string first.
    core::IteratorRangeSource<const unsigned int*> source (codes, codes + 5);
    juce::String text;
    EXPECT_EQ (quotedKind, scanner.next (source, text));
    // The literal is split before "a" because the compiler would otherwise read that letter as
    // part of the hexadecimal escape.
    EXPECT_EQ (juce::String::fromUTF8 ("\"\xef\xbf\xbd\xef\xbf\xbd" "a\""), text);
}

TEST (Scanner, CheckReportsATableBuiltFromBadArguments)
{
    // Deriving gives the constructor access to the automaton, so that it can add a range with
    // bounds chosen by the test next to two ordinary rules.
    struct Checked : trelm::Scanner
    {
        Checked (unsigned int low, unsigned int high) : Scanner (endKind, errorKind)
        {
            addIdentifier (identifierKind);
            addQuotedString (quotedKind, '\'', '\\');
            getAutomaton().addRule (1, trelm::rules::range (low, high));
        }
    };
    Checked sound ('0', '9');
    EXPECT_TRUE (sound.check());
    EXPECT_EQ ((std::vector<Token> { { 1, "5" }, { endKind, "" } }), tokensOf (sound, "5"));

    // A range from '9' down to '0' holds no character. The check reports it, yet the other rules
    // keep working: "ab" is still an identifier. No white space was listed, so the space and the
    // unmatched digit form one error token.
    Checked inverted ('9', '0');
    EXPECT_FALSE (inverted.check());
    EXPECT_EQ ((std::vector<Token> { { identifierKind, "ab" }, { errorKind, " 5" }, { endKind, "" } }), tokensOf (inverted, "ab 5"));
}
