#pragma once

#include "foundation/core/RefCounted.h"

#include <juce_core/juce_core.h>

#include <deque>
#include <utility>

namespace trelm
{
struct Scanner;
class TextSource;

/** The shared state of a token stream: the tokens scanned ahead and not yet
    consumed, oldest first. The scanner and the source are not owned. */
class TokenStreamInternals : public core::RefCounted
{
public:
    TokenStreamInternals (TextSource& source, Scanner& scanner);

    /** The kind of the n-th token ahead, counting from 1 (an n below 1 counts as 1). */
    int peek (int n);

    /** Consumes the next token: returns its kind and gives its text. */
    int next (juce::String& text);

private:
    Scanner& scanner;
    TextSource& source;
    std::deque<std::pair<int, juce::String>> lookAhead;
};

/** Tokens read from a text source through a scanner, with look-ahead of any
    depth. A parser peeks at the kind of the next token and consumes it only
    when it fits:

        TokenStream tokens (source, scanner);
        if (tokens.peek (1) == integerKind) { juce::String text; tokens.next (text); ... }

    Copies share one stream: a token consumed through one copy is consumed for
    all. The caller keeps the source and the scanner alive while the stream is
    used; one thread at a time.
*/
class TokenStream
{
public:
    TokenStream (TextSource& source, Scanner& scanner);

    int peek (int n = 1) { return internals->peek (n); }
    int next (juce::String& text) { return internals->next (text); }

    TokenStreamInternals& getInternals() const noexcept { return *internals; }

private:
    core::Ref<TokenStreamInternals> internals;
};
} // namespace trelm
