/*
 * Builds a table of token rules from small combinators and reads tokens through the automaton that
 * holds it. The add operations translate a token form into a rule and register it as primary,
 * secondary or skipped. Reading takes the kind and raw symbols from the automaton, then turns the
 * symbols into text by way of two member buffers that each read overwrites.
 */
#include "foundation/text/Scanner.h"

namespace trelm
{
Scanner::Scanner (int endKind, int errorKind) : automaton (endKind, errorKind)
{
}

Scanner::~Scanner() = default;

bool Scanner::check()
{
    return automaton.isWellFormed();
}

int Scanner::next (core::Source<unsigned int>& source, juce::String& text)
{
    const int kind = automaton.nextToken (source, symbols);

    // A lenient UTF-8 reader can build values that are no character (above
    // U+10FFFF, surrogates); they would make the text invalid UTF-8.
    characters.clear();
    for (auto symbol : symbols)
    {
        const bool isCharacter = symbol <= 0x10ffff && (symbol < 0xd800 || symbol > 0xdfff);
        // Each invalid symbol becomes one U+FFFD, so the text still has one character per symbol.
        characters.push_back (isCharacter ? static_cast<juce::juce_wchar> (symbol) : 0xfffd);
    }
    // The string constructor below reads up to a zero, so the buffer needs one even when the token
    // is empty.
    characters.push_back (0);
    text = juce::String (juce::CharPointer_UTF32 (characters.data()));
    return kind;
}

void Scanner::addWhitespace (const juce::String& whitespace)
{
    automaton.addSkipRule (rules::repetition (rules::anyOf (whitespace.toRawUTF8())));
}

void Scanner::addSymbol (int kind, unsigned int code)
{
    automaton.addRule (kind, rules::symbol (code));
}

void Scanner::addKeyword (int kind, const juce::String& text)
{
    automaton.addRule (kind, rules::sequence (text.toRawUTF8()));
}

void Scanner::addKeywords (int kind, const juce::StringArray& texts)
{
    // Without this return, texts[0] of an empty array would give an empty string and a rule built
    // from it.
    if (texts.isEmpty())
        return;

    // The words are joined into one rule, so they share a single place in the tie-break order and
    // the same kind.
    auto rule = rules::sequence (texts[0].toRawUTF8());
    for (int i = 1; i < texts.size(); ++i)
        rule = rules::alternation (std::move (rule), rules::sequence (texts[i].toRawUTF8()));
    automaton.addRule (kind, std::move (rule));
}

void Scanner::addInteger (int kind)
{
    automaton.addRule (kind, rules::integer());
}

void Scanner::addNatural (int kind)
{
    automaton.addRule (kind, rules::natural());
}

void Scanner::addHexadecimal (int kind)
{
    automaton.addRule (kind, rules::concatenation (rules::sequence ("0x"), rules::repetition (rules::hexDigit())));
}

void Scanner::addHexadecimalByte (int kind)
{
    // Exactly two digits follow the prefix: 0x7F fits, 0x7 does not.
    automaton.addRule (kind, rules::concatenation (rules::sequence ("0x"), rules::concatenation (rules::hexDigit(), rules::hexDigit())));
}

void Scanner::addDecimal (int kind)
{
    // The point is required, so 12 does not fit this rule while 12.5 does.
    automaton.addRule (kind, rules::concatenation (rules::integer(), rules::concatenation (rules::symbol ('.'), rules::repetition (rules::digit()))));
}

void Scanner::addIdentifier (int kind)
{
    // Being secondary, this rule loses a tie against a keyword of the same spelling, even if the
    // keyword was added later.
    automaton.addSecondaryRule (kind, rules::concatenation (rules::letter(), rules::repetition (rules::letterOrDigit())));
}

void Scanner::addQuotedString (int kind, unsigned int delimiter, unsigned int escape)
{
    automaton.addSecondaryRule (kind, rules::delimitedString (delimiter, escape));
}
} // namespace trelm
