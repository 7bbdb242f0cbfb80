#pragma once

#include "foundation/text/Automaton.h"

namespace trelm
{
/** Turns text into tokens (a kind and the text it covers) through a table of
    token rules over a lexical automaton.

    A concrete scanner fills its table in its constructor with the add
    operations; their order sets the tie-breaks (primary rules in call order,
    then the secondary rules, identifiers and quoted strings, in call order):

        struct ControlScanner : Scanner
        {
            ControlScanner() : Scanner (-1, -2)
            {
                addWhitespace (" \t\n");
                addKeyword (1, "now");
                addInteger (2);
                addIdentifier (3);
            }
        };

    A scanner serves one reader at a time: reading updates its automaton and
    its buffers. Callers that share a scanner between threads serialise reads.
*/
struct Scanner
{
    Scanner (int endKind, int errorKind);
    virtual ~Scanner();

    Scanner (const Scanner&) = delete;
    Scanner& operator= (const Scanner&) = delete;

    /** Whether the table is sound; the base answers false when a rule was built
        from bad arguments (an inverted range). Nothing calls it at run time. */
    virtual bool check();

    /** Reads one token and returns its kind; `text` gets the token's text. At
        the end, `text` holds any trailing white space; on an error, the rest of
        the input. */
    int next (core::Source<unsigned int>& source, juce::String& text);

    void addWhitespace (const juce::String& characters);
    void addSymbol (int kind, unsigned int code);
    void addKeyword (int kind, const juce::String& text);
    void addKeywords (int kind, const juce::StringArray& texts);
    void addInteger (int kind);
    void addNatural (int kind);
    void addHexadecimal (int kind);
    void addHexadecimalByte (int kind);
    void addDecimal (int kind);
    void addIdentifier (int kind);
    void addQuotedString (int kind, unsigned int delimiter, unsigned int escape);

    int getEndKind() const noexcept { return automaton.getEndKind(); }
    int getErrorKind() const noexcept { return automaton.getErrorKind(); }
    const Automaton& getAutomaton() const noexcept { return automaton; }

protected:
    /** For a derived scanner whose table needs a rule the add operations do not build. */
    Automaton& getAutomaton() noexcept { return automaton; }

private:
    Automaton automaton;
    std::vector<unsigned int> symbols;
    std::vector<juce::juce_wchar> characters;
};
} // namespace trelm
