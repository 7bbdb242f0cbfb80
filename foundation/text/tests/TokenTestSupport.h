#pragma once

// Test helpers shared by the automaton, scanner and token stream tests: the end and
// error kinds the tests build their tables with, and a token as kind plus text that
// compares and prints, so a whole token sequence is checked in one expectation.

#include "foundation/text/Automaton.h"
#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"

#include <ostream>
#include <vector>

namespace text_testing
{
constexpr int endKind = -1;
constexpr int errorKind = -2;

struct Token
{
    int kind;
    juce::String text;
    bool operator== (const Token&) const = default;
};

inline std::ostream& operator<< (std::ostream& out, const Token& token)
{
    return out << token.kind << ":'" << token.text << "'";
}

// Every token up to and including the end token; a bounded number, so a
// scanner that stops advancing fails the test instead of hanging it.
inline std::vector<Token> tokensOf (trelm::Scanner& scanner, const juce::String& text)
{
    trelm::StringTextSource source (text, 0, -1);
    std::vector<Token> tokens;
    for (int i = 0; i < 100; ++i)
    {
        juce::String tokenText;
        const int kind = scanner.next (source, tokenText);
        tokens.push_back ({ kind, tokenText });
        if (kind == endKind)
            break;
    }
    return tokens;
}

inline std::vector<Token> tokensOf (trelm::Automaton& automaton, const juce::String& text)
{
    trelm::StringTextSource source (text, 0, -1);
    std::vector<Token> tokens;
    std::vector<unsigned int> symbols;
    for (int i = 0; i < 100; ++i)
    {
        const int kind = automaton.nextToken (source, symbols);
        juce::String tokenText;
        for (auto s : symbols)
            tokenText += juce::String::charToString (static_cast<juce::juce_wchar> (s));
        tokens.push_back ({ kind, tokenText });
        if (kind == endKind)
            break;
    }
    return tokens;
}
} // namespace text_testing
