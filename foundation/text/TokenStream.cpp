/*
 * Tokens pass from scanner to caller through a queue: peeking scans just far enough to fill it,
 * and consuming drains it before asking the scanner again, so tokens keep their text order however
 * far a caller looked ahead.
 */
#include "foundation/text/TokenStream.h"

#include "foundation/text/Scanner.h"
#include "foundation/text/TextSource.h"

namespace trelm
{
TokenStreamInternals::TokenStreamInternals (TextSource& textSource, Scanner& tokenScanner)
    : scanner (tokenScanner), source (textSource)
{
}

int TokenStreamInternals::peek (int n)
{
    jassert (n >= 1);
    const auto wanted = static_cast<size_t> (juce::jmax (1, n));
    // With one token queued, peek (3) scans two more; a repeated peek scans nothing.
    while (lookAhead.size() < wanted)
    {
        juce::String text;
        const int kind = scanner.next (source, text);
        lookAhead.emplace_back (kind, std::move (text));
    }
    return lookAhead[wanted - 1].first;
}

int TokenStreamInternals::next (juce::String& text)
{
    if (lookAhead.empty())
        return scanner.next (source, text);

    auto [kind, tokenText] = std::move (lookAhead.front());
    lookAhead.pop_front();
    text = std::move (tokenText);
    return kind;
}

TokenStream::TokenStream (TextSource& source, Scanner& scanner)
    : internals (new TokenStreamInternals (source, scanner))
{
}
} // namespace trelm
