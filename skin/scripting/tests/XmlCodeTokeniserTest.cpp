/*
 * Runs a tokeniser for script and markup text over short samples and checks how each one is split.
 * A helper loads the text into a code document, reads tokens until the end and pairs each token
 * number with the exact characters it covered. The table of samples goes through that helper, so a
 * wrong number, a wrong boundary or a missing token fails the sample. Two further tests leave the
 * helper aside: one asks the keyword lookup directly, the other checks that the default colours
 * stand in token number order.
 */
#include "skin/scripting/XmlCodeTokeniser.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace xml_code_tokeniser_test
{
using sorvane::XmlCodeTokeniser;
using Token = std::pair<int, std::string>;

/** Every token of the text, with the text it covers, whitespace before it left out. */
std::vector<Token> tokensOf (const juce::String& text)
{
    // The iterator and the positions below refer to this document, so it has to outlive them; the
    // returned tokens hold their own copies of the text.
    juce::CodeDocument document;
    document.replaceAllContent (text);
    XmlCodeTokeniser tokeniser;
    juce::CodeDocument::Iterator source (document);
    std::vector<Token> tokens;
    // The limit ends the loop even if the tokeniser stops moving forward; a text of more than 1000
    // tokens would be cut short here.
    for (int guard = 0; guard < 1000; ++guard)
    {
        // Skipping comes before the end check, so whitespace at the end of the text yields no
        // extra token, and an empty text gives an empty list.
        source.skipWhitespace();
        if (source.isEOF())
            break;
        // Taken before the read, because the read moves the iterator; the token is the text from
        // here up to the new position. In "a // rest\nb" the comment starts at 2 and ends at 10,
        // so its line break belongs to it.
        const auto start = source.getPosition();
        const int type = tokeniser.readNextToken (source);
        tokens.emplace_back (type, document.getTextBetween (juce::CodeDocument::Position (document, start),
                                                          juce::CodeDocument::Position (document, source.getPosition()))
                                       .toStdString());
    }
    return tokens;
}

// Short names for the table below. The enumeration is unscoped, so its values convert to the int
// that a token pair holds.
enum : int
{
    error = XmlCodeTokeniser::tokenType_error,
    comment = XmlCodeTokeniser::tokenType_comment,
    keyword = XmlCodeTokeniser::tokenType_keyword,
    identifier = XmlCodeTokeniser::tokenType_identifier,
    integer = XmlCodeTokeniser::tokenType_integer,
    floating = XmlCodeTokeniser::tokenType_float,
    string = XmlCodeTokeniser::tokenType_string,
    op = XmlCodeTokeniser::tokenType_operator,
    bracket = XmlCodeTokeniser::tokenType_bracket,
    punctuation = XmlCodeTokeniser::tokenType_punctuation,
    preprocessor = XmlCodeTokeniser::tokenType_preprocessor
};

// One sample and its full expected split. The name also becomes the last part of the test's name,
// so it must be unique in the table and made of letters, digits or underscores.
struct TokenCase
{
    const char* name;
    const char* text;
    std::vector<Token> expected;
};

// GoogleTest finds this by argument lookup and prints the name in place of the structure's raw
// contents.
void PrintTo (const TokenCase& c, std::ostream* os) { *os << c.name; }

class XmlTokens : public ::testing::TestWithParam<TokenCase>
{
};

TEST_P (XmlTokens, AreReadWithTheirNumbers)
{
    EXPECT_EQ (tokensOf (GetParam().text), GetParam().expected);
}

// A minus directly before a digit joins the number, so "-12 - 3" gives "-12", "-" and "3", while
// "-x" gives two tokens. In "9x" the error covers the 9 alone and reading resumes at the x. An
// escaped quote does not end a string. "/=" is one operator, but "/>" is read as two.
INSTANTIATE_TEST_SUITE_P (
    Tokens, XmlTokens,
    ::testing::Values (
        TokenCase { "EmptyText", "", {} },
        TokenCase { "LineComment", "a // rest\nb", { { identifier, "a" }, { comment, "// rest\n" }, { identifier, "b" } } },
        TokenCase { "BlockComment", "/* x\n y */z", { { comment, "/* x\n y */" }, { identifier, "z" } } },
        TokenCase { "KeywordsAndIdentifiers", "if id class whilex", { { keyword, "if" }, { keyword, "id" }, { keyword, "class" }, { identifier, "whilex" } } },
        TokenCase { "AtSignWords", "@interface @end foo@bar", { { keyword, "@interface" }, { identifier, "@end" }, { identifier, "foo@bar" } } },
        TokenCase { "WordListedForAnotherLength", "wchar_t static_cast", { { identifier, "wchar_t" }, { keyword, "static_cast" } } },
        TokenCase { "Integers", "0x1F 017 42L 7u", { { integer, "0x1F" }, { integer, "017" }, { integer, "42L" }, { integer, "7u" } } },
        TokenCase { "Floats", "1.5 2e10 3f .5", { { floating, "1.5" }, { floating, "2e10" }, { floating, "3f" }, { floating, ".5" } } },
        TokenCase { "DigitStartingNoNumber", "9x", { { error, "9" }, { identifier, "x" } } },
        TokenCase { "Strings", R"("a\"b" 'c')", { { string, R"("a\"b")" }, { string, "'c'" } } },
        TokenCase { "Operators", "a += b == c && d <<= e ? ~f",
                    { { identifier, "a" }, { op, "+=" }, { identifier, "b" }, { op, "==" }, { identifier, "c" }, { op, "&&" },
                      { identifier, "d" }, { op, "<<=" }, { identifier, "e" }, { op, "?" }, { op, "~" }, { identifier, "f" } } },
        TokenCase { "MinusBeforeANumberIsPartOfIt", "-12 - 3", { { integer, "-12" }, { op, "-" }, { integer, "3" } } },
        TokenCase { "MinusOperators", "a--b -= c", { { identifier, "a" }, { op, "--" }, { identifier, "b" }, { op, "-=" }, { identifier, "c" } } },
        TokenCase { "MinusLeavesAnIdentifierAfterIt", "-x", { { op, "-" }, { identifier, "x" } } },
        TokenCase { "Slashes", "a / b /= c", { { identifier, "a" }, { op, "/" }, { identifier, "b" }, { op, "/=" }, { identifier, "c" } } },
        TokenCase { "Brackets", "([{}])", { { bracket, "(" }, { bracket, "[" }, { bracket, "{" }, { bracket, "}" }, { bracket, "]" }, { bracket, ")" } } },
        TokenCase { "PunctuationAndALoneDot", "a, b; c: d . e", { { identifier, "a" }, { punctuation, "," }, { identifier, "b" }, { punctuation, ";" },
                                                             { identifier, "c" }, { punctuation, ":" }, { identifier, "d" }, { punctuation, "." },
                                                             { identifier, "e" } } },
        TokenCase { "Preprocessor", "#include <x>\nint", { { preprocessor, "#include <x>\n" }, { keyword, "int" } } },
        TokenCase { "AnyOtherCharacterAlone", "$`", { { error, "$" }, { error, "`" } } },
        TokenCase { "XmlReadsAsOperatorsIdentifiersAndStrings", "<block id=\"a\"/>",
                    { { op, "<" }, { identifier, "block" }, { keyword, "id" }, { op, "=" }, { string, "\"a\"" }, { op, "/" }, { op, ">" } } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (XmlCodeTokeniser, KeywordsAreLookedUpOnlyInTheListOfTheirLength)
{
    for (auto* word : { "do", "or", "asm", "not", "auto", "goto", "or_eq", "compl", "xor_eq", "typeid", "volatile",
                        "reinterpret_cast", "@synthesize", "@protected", "@public" })
        EXPECT_TRUE (XmlCodeTokeniser::isKeyword (word)) << word;
    // Matching is on the whole word and its case: "Class" fails although "class" is a keyword, and
    // so does a keyword with more characters after it.
    for (auto* word : { "i", "nullptr", "constexpr", "wchar_t", "@end", "@class", "Class", "reinterpret_cast_x" })
        EXPECT_FALSE (XmlCodeTokeniser::isKeyword (word)) << word;
}

TEST (XmlCodeTokeniser, TheColourSchemeHasOneEntryPerTokenNumberInItsOrder)
{
    XmlCodeTokeniser tokeniser;
    const auto scheme = tokeniser.getDefaultColourScheme();
    // A token number serves as an index into the scheme, so the order of these entries matters as
    // much as their names and colours.
    const std::vector<std::pair<const char*, juce::uint32>> expected {
        { "Error", 0xffcc0000 },  { "Comment", 0xff00aa00 }, { "Keyword", 0xff0000cc },  { "Identifier", 0xff000000 },
        { "Integer", 0xff880000 }, { "Float", 0xff885500 },  { "String", 0xff990099 },   { "Operator", 0xff225500 },
        { "Bracket", 0xff000055 }, { "Punctuation", 0xff004400 }, { "Preprocessor Text", 0xff660000 }
    };
    // Stops the test on a difference in size, since the loop uses the scheme's size to index the
    // expected list.
    ASSERT_EQ (scheme.types.size(), (int) expected.size());
    for (int i = 0; i < scheme.types.size(); ++i)
    {
        EXPECT_EQ (scheme.types[i].name, juce::String (expected[(size_t) i].first)) << i;
        EXPECT_EQ (scheme.types[i].colour, juce::Colour (expected[(size_t) i].second)) << i;
    }
    // The loop compares positions only; these two lines tie the token constants themselves to
    // their entries, which would show a shift between the numbering and the list.
    EXPECT_EQ (scheme.types[XmlCodeTokeniser::tokenType_string].name, "String");
    EXPECT_EQ (scheme.types[XmlCodeTokeniser::tokenType_preprocessor].name, "Preprocessor Text");
}
} // namespace xml_code_tokeniser_test
