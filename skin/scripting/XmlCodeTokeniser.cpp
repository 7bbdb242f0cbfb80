/*
 * Splits source text into coloured tokens for the code editor, using C++ lexical rules and a
 * keyword list that also holds Objective-C words. Each call of readNextToken skips white space,
 * looks at one character and lets it choose the reader; the reader moves the shared iterator past
 * the token and returns its type. Except at the end of the text, a call must consume at least one
 * character, or the editor would make no progress. The tokeniser keeps no state between calls, so
 * all context lies in the iterator's position.
 */
#include "skin/scripting/XmlCodeTokeniser.h"

#include <initializer_list>

namespace sorvane
{
namespace
{
using Functions = juce::CppTokeniserFunctions;
using Juce = juce::CPlusPlusCodeTokeniser;

// The comparison is exact and case sensitive, so "If" is not found by "if".
bool isListed (const juce::String& word, std::initializer_list<const char*> list)
{
    for (auto* entry : list)
        if (word == entry)
            return true;
    return false;
}

/** Float, hex, octal, decimal, each from the same start; when all fail nothing is consumed
    and the answer is an error. */
int tryNumber (juce::CodeDocument::Iterator& source)
{
    // JUCE's token numbers are translated one by one, so this class's enumeration does not have to
    // match JUCE's.
    switch (Functions::parseNumber (source))
    {
        case Juce::tokenType_float: return XmlCodeTokeniser::tokenType_float;
        case Juce::tokenType_integer: return XmlCodeTokeniser::tokenType_integer;
        default: return XmlCodeTokeniser::tokenType_error;
    }
}

/** A number, or one character consumed as an error. */
int readNumber (juce::CodeDocument::Iterator& source)
{
    // The skip on failure guarantees progress. Callers that must not lose a character use
    // tryNumber instead.
    const auto result = tryNumber (source);
    if (result == XmlCodeTokeniser::tokenType_error)
        source.skip();
    return result;
}

// Called once isIdentifierStart has accepted the next character. The whole word is gathered before
// the lookup, so "format" is never split into "for" and a rest.
int readIdentifier (juce::CodeDocument::Iterator& source)
{
    juce::String word;
    while (Functions::isIdentifierBody (source.peekNextChar()))
        word += juce::String::charToString (source.nextChar());
    return XmlCodeTokeniser::isKeyword (word) ? XmlCodeTokeniser::tokenType_keyword : XmlCodeTokeniser::tokenType_identifier;
}

void skipIf (juce::CodeDocument::Iterator& source, juce::juce_wchar c)
{
    // At the end of the text the peeked character is 0, which matches no operator character, so
    // nothing is skipped there.
    if (source.peekNextChar() == c)
        source.skip();
}

void skipIfEither (juce::CodeDocument::Iterator& source, juce::juce_wchar a, juce::juce_wchar b)
{
    const auto c = source.peekNextChar();
    if (c == a || c == b)
        source.skip();
}
} // namespace

// The length picks one list, so a word is compared with that list alone and most identifiers are
// settled after a few comparisons.
bool XmlCodeTokeniser::isKeyword (const juce::String& w)
{
    switch (w.length())
    {
        case 2: return isListed (w, { "if", "do", "or", "id" });
        case 3: return isListed (w, { "for", "int", "new", "try", "xor", "and", "asm", "not" });
        case 4: return isListed (w, { "bool", "void", "this", "true", "long", "else", "char", "enum", "case", "goto", "auto" });
        case 5:
            return isListed (w, { "while", "bitor", "break", "catch", "class", "compl", "const", "false", "float", "short",
                                  "throw", "union", "using", "or_eq" });
        case 6:
            return isListed (w, { "return", "struct", "and_eq", "bitand", "delete", "double", "extern", "friend", "inline",
                                  "not_eq", "public", "sizeof", "static", "signed", "switch", "typeid", "wchar_t",
                                  "xor_eq" });
        default:
            // The upper bound is the length of the longest entry, reinterpret_cast with 16
            // characters; a longer keyword would need it raised.
            if (w.length() < 7 || w.length() > 16)
                return false;
            return isListed (w, { "const_cast", "continue", "default", "explicit", "mutable", "namespace", "operator",
                                  "private", "protected", "register", "reinterpret_cast", "static_cast", "template",
                                  "typedef", "typename", "unsigned", "virtual", "volatile", "@implementation",
                                  "@interface", "@end", "@synthesize", "@dynamic", "@public", "@private", "@property",
                                  "@protected", "@class" });
    }
}

int XmlCodeTokeniser::readNextToken (juce::CodeDocument::Iterator& source)
{
    source.skipWhitespace();
    const auto first = source.peekNextChar();

    switch (first)
    {
        // The iterator peeks 0 at the end of the text. Nothing is consumed, as nothing is left.
        case 0: return tokenType_error;

        case '0': case '1': case '2': case '3': case '4':
        case '5': case '6': case '7': case '8': case '9':
            return readNumber (source);

        case '.':
        {
            // ".5" reads as a float. For a lone dot readNumber has already consumed the character,
            // so only the type is changed, from error to punctuation.
            const auto result = readNumber (source);
            return result == tokenType_error ? tokenType_punctuation : result;
        }

        case ',': case ';': case ':':
            source.skip();
            return tokenType_punctuation;

        case '(': case ')': case '{': case '}': case '[': case ']':
            source.skip();
            return tokenType_bracket;

        case '"': case '\'':
            Functions::skipQuotedString (source);
            return tokenType_string;

        case '+':
            source.skip();
            // Takes "++" and "+=" whole. Unlike a minus, a plus never joins the number after it:
            // "+5" is an operator and an integer.
            skipIfEither (source, '+', '=');
            return tokenType_operator;

        case '-':
        {
            // The minus is consumed before the number is tried, so "-5" is one integer token. That
            // holds after an operand too: "a-5" gives an identifier and then "-5".
            source.skip();
            // A failed try leaves what follows the minus to be read on its own.
            const auto result = tryNumber (source);
            if (result != tokenType_error)
                return result;
            skipIfEither (source, '-', '=');
            return tokenType_operator;
        }

        case '*': case '%': case '=': case '!':
            source.skip();
            skipIf (source, '=');
            return tokenType_operator;

        case '/':
        {
            source.skip();
            const auto next = source.peekNextChar();
            if (next == '/')
            {
                source.skipToEndOfLine();
                return tokenType_comment;
            }
            if (next == '*')
            {
                source.skip();
                Functions::skipComment (source);
                return tokenType_comment;
            }
            skipIf (source, '=');
            return tokenType_operator;
        }

        case '?': case '~':
            source.skip();
            return tokenType_operator;

        case '<': case '>': case '|': case '&': case '^':
            source.skip();
            // The optional steps run in this order to cover the longest form: "<<=" takes the
            // first sign, its repeat and the equals sign as one token, while "<=" skips only the
            // middle step.
            skipIf (source, first);
            skipIf (source, '=');
            return tokenType_operator;

        case '#':
            // A "#" starts a directive wherever a token may begin, not only at the start of a
            // line.
            Functions::skipPreprocessorLine (source);
            return tokenType_preprocessor;

        default:
            if (Functions::isIdentifierStart (first))
                return readIdentifier (source);
            // An unknown character is consumed alone as an error, so reading resumes right after
            // it.
            source.skip();
            return tokenType_error;
    }
}

juce::CodeEditorComponent::ColourScheme XmlCodeTokeniser::getDefaultColourScheme()
{
    // The editor colours token number n with entry n: the entries follow the enumeration.
    static const std::pair<const char*, juce::uint32> types[] = {
        { "Error", 0xffcc0000 },       { "Comment", 0xff00aa00 },     { "Keyword", 0xff0000cc },
        { "Identifier", 0xff000000 },  { "Integer", 0xff880000 },     { "Float", 0xff885500 },
        { "String", 0xff990099 },      { "Operator", 0xff225500 },    { "Bracket", 0xff000055 },
        { "Punctuation", 0xff004400 }, { "Preprocessor Text", 0xff660000 }
    };

    juce::CodeEditorComponent::ColourScheme scheme;
    // Insertion order sets the entry numbers, so the table must not be sorted. Names must stay
    // unique as well: set recolours an existing name instead of adding an entry, which would shift
    // all later ones.
    for (const auto& [name, colour] : types)
        scheme.set (name, juce::Colour (colour));
    return scheme;
}
} // namespace sorvane
