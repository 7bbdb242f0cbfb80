#pragma once

#include <juce_core/juce_core.h>

#include <memory>

namespace kelt
{
/** Reads one UTF-8 character from the stream, leniently, as the foundation's
    stream text source expects.

    A byte below 0x80 is the character (0 at the end of the stream). Otherwise
    the run of one bits after the lead byte's top bit gives the number of
    continuation bytes (up to seven, for FF), the lead byte's remaining bits
    start the code point, and each following 10xxxxxx byte adds its low six
    bits. Reading stops early at the end of the stream or at a byte of another
    form, which is consumed and dropped; the code point built so far is
    returned. So a lone continuation byte yields its low six bits, and C3 41
    yields 0x03 with both bytes gone. Lead bytes F8 to FF can build values above
    U+10FFFF (wrapped to 32 bits); callers that need valid text must check.

    Any thread, as long as it owns the stream. */
juce::juce_wchar readUtf8Character (juce::InputStream& stream);

/** The text inside a quoted literal: drops the first and the last character
    (whatever they are), then turns each escape-plus-quote pair into the quote
    and each doubled escape into one escape. The string type reads its quoted
    form with '"' and '\\'. Any thread. */
juce::String unquote (const juce::String& literal, juce::juce_wchar quote, juce::juce_wchar escape);

/** The quoted literal of a text, the inverse of `unquote`: the quote character, the text
    with an escape before every quote and every escape, the quote again. The string
    types and the control values write their texts with '"' and '\\'. Any thread. */
juce::String quote (const juce::String& text, juce::juce_wchar quote, juce::juce_wchar escape);

/** A copy in which every run of white space (JUCE's test) becomes one space;
    runs at the ends also become one space, nothing is trimmed. Any thread. */
juce::String collapseWhiteSpace (const juce::String& text);

/** Splits a text at every character of a delimiter set. With n delimiters
    there are n + 1 tokens, so adjacent delimiters give empty tokens and a
    trailing delimiter an empty last token. Tokens are read in order:

        kelt::Tokenizer t ("a,b;;c", ",;");
        for (auto i = t.nextIndex(); i >= 0; i = t.nextIndex()) use (t.getToken (i));

    Not thread-safe; one owner. */
class Tokenizer
{
public:
    Tokenizer() = default;
    Tokenizer (const juce::String& text, const juce::String& delimiters);

    void setText (const juce::String& newText);
    void setDelimiters (const juce::String& newDelimiters);

    int getNumTokens() const noexcept { return positions.size() + 1; }
    juce::String getToken (int index) const;

    /** The index of the next unread token, or -1 when all have been read. */
    int nextIndex();
    void rewind() noexcept { cursor = 0; }

private:
    void locateDelimiters();

    juce::String delimiters, text;
    juce::Array<int> positions; // character indexes of the delimiters
    int cursor = 0;
};

/** How a stored text stream is wrapped: compression 0 none, 1 zlib;
    bufferSize 0 or less means no buffering. */
struct StreamFormat
{
    int compression = 0;
    int bufferSize = 0;
};

/** Wraps the stream as the format says (zlib decompression, then buffering),
    taking ownership; (0, 0) gives the stream itself. */
std::unique_ptr<juce::InputStream> openInput (const StreamFormat& format, std::unique_ptr<juce::InputStream> stream);

/** UTF-8 bytes as text; a leading byte-order mark is skipped. */
juce::String textFromUtf8 (const void* data, size_t size);

/** The rest of the stream as UTF-8 text; a leading byte-order mark is skipped. */
juce::String textFromStream (juce::InputStream& stream);

/** Appends the lines of the text (split at every line feed and carriage
    return, so CR LF leaves an empty token between) to the array; then, over
    the whole array (earlier strings too), trims when asked and removes empty
    or blank strings unless keepEmpty is set. */
void splitLines (const juce::String& text, juce::StringArray& lines, bool trim, bool keepEmpty);

/** The trimmed, non-empty lines of UTF-8 bytes: how compiled-in lists are read. */
void linesFromUtf8 (const void* data, size_t size, juce::StringArray& lines);

/** Every line feed and carriage return replaced by one space. */
juce::String newlinesToSpaces (const juce::String& text);

/** The text without its trailing characters that belong to the set. */
juce::String trimEndCharacters (const juce::String& text, const juce::String& characters);
} // namespace kelt
