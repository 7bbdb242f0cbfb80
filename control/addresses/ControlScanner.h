#pragma once

#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"
#include "foundation/text/TokenStream.h"

#include <mutex>

namespace control
{
/** Token kinds of the control scanner: the vocabulary of every control text. */
enum ControlToken : int
{
    EndToken = -1,
    ErrorToken = -2,
    DotToken = 1,
    AtToken = 2,
    StarToken = 3,
    TildeToken = 4,
    QuoteToken = 5,
    OpenParenToken = 6,
    CloseParenToken = 7,
    OpenBracketToken = 8,
    CloseBracketToken = 9,
    OpenBraceToken = 10,
    CloseBraceToken = 11,
    DotBraceToken = 12,
    DotBracketToken = 13,
    AssignToken = 14,
    EqualsToken = 15,
    NilToken = 16,
    AppToken = 17,
    CatToken = 18,
    CmdToken = 19,
    ModToken = 20,
    RegToken = 21,
    FamToken = 22,
    DevToken = 23,
    GrpToken = 24,
    CtlToken = 25,
    TrueToken = 26,
    FalseToken = 27,
    ThToken = 28,
    IntegerToken = 30,
    HexadecimalToken = 31,
    RealToken = 32,
    IdentifierToken = 33,
    // A double-quoted text with backslash escapes: the stored form of String values.
    QuotedStringToken = 34,
    // The numbers a real-number token cannot spell, as the number writer spells them.
    InfinityToken = 35,
    NegativeInfinityToken = 36,
    NotANumberToken = 37
};

/** The one process-wide tokenizer of control texts (addresses, values, actions,
    commands, states), built on first use from any thread and never changed.

    The real-number token is wider than the bare "integer, dot, digits not
    starting with 0": it takes any fraction digits, a "-0" integer part and an
    exponent, so every number the value writer produces reads back exactly;
    "inf", "-inf" and "nan" are the numbers that have no digits.

    The underlying scanner keeps per-read state, so reads go through
    `ControlTokens`, which holds the scanner's lock for the time of one parse. */
class ControlScanner : public trelm::Scanner
{
public:
    static ControlScanner& getInstance();

    std::mutex& getReadLock() noexcept { return readLock; }

private:
    ControlScanner();

    std::mutex readLock;
};

/** A token stream over one text through the control scanner. Any thread; holds
    the scanner's lock for its lifetime, so keep it for one parse only and never
    call out while it lives. */
class ControlTokens
{
public:
    explicit ControlTokens (const juce::String& text);

    int peek (int n = 1) { return stream.peek (n); }
    int next (juce::String& text) { return stream.next (text); }
    int next() { juce::String ignored; return stream.next (ignored); }

    /** Consumes the next token when it is of the given kind. */
    bool accept (int kind);

private:
    std::lock_guard<std::mutex> lock;
    trelm::StringTextSource source;
    trelm::TokenStream stream;
};
} // namespace control
