/*
 * Turns control texts into tokens by one fixed rule set and gives each parse exclusive use of it.
 * The constructor adds symbols, keywords, number forms, identifiers and quoted texts to the
 * automaton. A ControlTokens object locks the shared scanner and reads its text through it until
 * it is destroyed, so a thread must not build a second one while the first lives.
 */
#include "control/addresses/ControlScanner.h"

namespace control
{
ControlScanner& ControlScanner::getInstance()
{
    // Function-local statics are built once under the runtime's own lock.
    static ControlScanner scanner;
    return scanner;
}

ControlScanner::ControlScanner() : trelm::Scanner (EndToken, ErrorToken)
{
    using namespace trelm::rules;

    // A carriage return is not blank here, so "\r" reads as an error token.
    addWhitespace (" \t\n");
    addSymbol (DotToken, '.');
    addSymbol (AtToken, '@');
    addSymbol (StarToken, '*');
    addSymbol (TildeToken, '~');
    addSymbol (QuoteToken, '"');
    addSymbol (OpenParenToken, '(');
    addSymbol (CloseParenToken, ')');
    addSymbol (OpenBracketToken, '[');
    addSymbol (CloseBracketToken, ']');
    addSymbol (OpenBraceToken, '{');
    addSymbol (CloseBraceToken, '}');
    addKeyword (DotBraceToken, ".{");
    addKeyword (DotBracketToken, ".[");
    addKeyword (AssignToken, ".=");
    addKeyword (EqualsToken, "==");

    const char* keywords[] = { "nil", "app", "cat", "cmd", "mod", "reg", "fam", "dev", "grp", "ctl", "true", "false", "th" };
    // Each keyword takes the kind at its place in the enum: "ctl" at index 9 gets 16 + 9 = 25,
    // CtlToken. Array and enum must keep the same order.
    for (int i = 0; i < 13; ++i)
        addKeyword (NilToken + i, keywords[i]);

    addKeyword (InfinityToken, "inf");
    addKeyword (NegativeInfinityToken, "-inf");
    addKeyword (NotANumberToken, "nan");

    addInteger (IntegerToken);
    addHexadecimal (HexadecimalToken);

    auto exponent = concatenation (anyOf ("eE"), concatenation (optional (anyOf ("+-")), concatenation (digit(), repetition (digit()))));
    // Digits before the dot are required, those after it are not: "1." and "1.5e-07" are real
    // numbers, "1" stays an integer.
    auto real = concatenation (optional (symbol ('-')),
                               concatenation (natural(),
                                              concatenation (symbol ('.'),
                                                             concatenation (repetition (digit()), optional (std::move (exponent))))));
    getAutomaton().addRule (RealToken, std::move (real));

    addIdentifier (IdentifierToken);

    // Any character but the quote and the backslash, or a backslash and any
    // character: line ends are allowed, so every text has a readable form.
    auto body = repetition (alternation (anyCharacterExcept ({ '"', '\\' }),
                                         concatenation (symbol ('\\'), anyCharacterExcept ({}))));
    getAutomaton().addSecondaryRule (QuotedStringToken, concatenation (symbol ('"'), concatenation (std::move (body), symbol ('"'))));
}

// Members are built in declared order, so the lock is held before the stream gets the scanner.
ControlTokens::ControlTokens (const juce::String& text)
    : lock (ControlScanner::getInstance().getReadLock()),
      source (text),
      stream (source, ControlScanner::getInstance())
{
}

bool ControlTokens::accept (int kind)
{
    if (peek() != kind)
        return false;
    next();
    return true;
}
} // namespace control
