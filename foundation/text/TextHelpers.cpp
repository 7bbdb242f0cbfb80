/*
 * Converts between bytes, quoted literals, lines and plain text. Bytes from a stream are gathered
 * into a block, decoded as UTF-8 without their byte-order mark, and can then be cut into lines by
 * the tokenizer. The tokenizer stores only the positions of the delimiters and cuts a token when
 * it is asked for, so the positions are located again whenever its text or delimiter set changes.
 */
#include "foundation/text/TextHelpers.h"

namespace kelt
{
juce::juce_wchar readUtf8Character (juce::InputStream& stream)
{
    const auto lead = static_cast<uint8_t> (stream.readByte());
    if (lead < 0x80)
        return lead;

    // C3 A9 as an example: C3 has one further leading bit, so one byte follows and the mask is 1F.
    // The payload 3 is shifted by six and joined with 29, which gives E9.
    int continuations = 0;
    while (continuations < 7 && (lead & (0x40 >> continuations)) != 0)
        ++continuations;

    // FE and FF leave no payload bits in the lead byte; the mask must not be
    // formed by a negative shift.
    const uint32_t leadMask = continuations < 6 ? (1u << (6 - continuations)) - 1u : 0u;
    uint32_t codePoint = lead & leadMask;

    for (int i = 0; i < continuations && ! stream.isExhausted(); ++i)
    {
        const auto next = static_cast<uint8_t> (stream.readByte());
        if ((next & 0xC0) != 0x80)
            break;
        codePoint = (codePoint << 6) | (next & 0x3Fu);
    }
    return static_cast<juce::juce_wchar> (codePoint);
}

juce::String quote (const juce::String& text, juce::juce_wchar quoteCharacter, juce::juce_wchar escape)
{
    const auto quoteText = juce::String::charToString (quoteCharacter);
    const auto escapeText = juce::String::charToString (escape);
    juce::String result (quoteText);
    // Only a size hint: room for the quotes and a few escapes. More escapes simply make the string
    // grow.
    result.preallocateBytes (text.getNumBytesAsUTF8() + 8);
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        // The escape character is escaped too, so that one belonging to the text cannot be taken
        // for the start of a pair when the literal is read back.
        if (*p == quoteCharacter || *p == escape)
            result << escapeText;
        result << juce::String::charToString (*p);
    }
    return result + quoteText;
}

juce::String unquote (const juce::String& literal, juce::juce_wchar quote, juce::juce_wchar escape)
{
    // A literal of fewer than two characters cannot hold both quotes and gives an empty text.
    const auto inner = literal.length() >= 2 ? literal.substring (1, literal.length() - 1) : juce::String();
    const juce::String quoteText = juce::String::charToString (quote);
    const juce::String escapeText = juce::String::charToString (escape);
    return inner.replace (escapeText + quoteText, quoteText)
                .replace (escapeText + escapeText, escapeText);
}

juce::String collapseWhiteSpace (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8());
    bool inRun = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
            // Only the first character of a run writes a space; the flag swallows the rest until
            // another character clears it.
            if (! inRun)
                result << ' ';
            inRun = true;
        }
        else
        {
            result << juce::String::charToString (c);
            inRun = false;
        }
    }
    return result;
}

Tokenizer::Tokenizer (const juce::String& t, const juce::String& d) : delimiters (d), text (t)
{
    locateDelimiters();
}

void Tokenizer::setText (const juce::String& newText)
{
    // An equal text returns early and keeps the cursor where it was; call rewind to read the same
    // text again from the start.
    if (newText == text)
        return;
    text = newText;
    locateDelimiters();
}

void Tokenizer::setDelimiters (const juce::String& newDelimiters)
{
    if (newDelimiters == delimiters)
        return;
    delimiters = newDelimiters;
    locateDelimiters();
}

void Tokenizer::locateDelimiters()
{
    positions.clearQuick();
    int index = 0;
    // The index counts characters, not UTF-8 bytes, because getToken passes these positions to
    // substring.
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
        if (delimiters.containsChar (*p))
            positions.add (index);
    // Token indexes may mean something else now, so reading starts over.
    cursor = 0;
}

juce::String Tokenizer::getToken (int index) const
{
    // An index equal to the number of delimiters is valid: it names the token after the last one.
    if (index < 0 || index > positions.size())
        return {};
    // For "a,b;;c" split at ",;" the positions are 1, 3 and 4. Token 1 spans 2 to 3 and is "b",
    // token 2 spans 4 to 4 and is empty, token 3 runs from 5 to the end.
    const int start = index == 0 ? 0 : positions[index - 1] + 1;
    const int end = index == positions.size() ? text.length() : positions[index];
    return text.substring (start, end);
}

int Tokenizer::nextIndex()
{
    return cursor < getNumTokens() ? cursor++ : -1;
}

std::unique_ptr<juce::InputStream> openInput (const StreamFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    // The true argument makes each wrapper own the stream it wraps, which is why the pointer is
    // released into it.
    if (format.compression == 1)
        stream = std::make_unique<juce::GZIPDecompressorInputStream> (stream.release(), true,
                                                                      juce::GZIPDecompressorInputStream::zlibFormat);
    // Buffering goes outermost, so with compression the buffer holds decompressed bytes.
    if (format.bufferSize > 0)
        stream = std::make_unique<juce::BufferedInputStream> (stream.release(), format.bufferSize, true);
    return stream;
}

juce::String textFromUtf8 (const void* data, size_t size)
{
    auto* bytes = static_cast<const uint8_t*> (data);
    // The size test comes first, so no byte is read from a block shorter than the mark.
    if (size > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF)
    {
        bytes += 3;
        size -= 3;
    }
    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes), (int) size);
}

juce::String textFromStream (juce::InputStream& stream)
{
    juce::MemoryBlock block;
    stream.readIntoMemoryBlock (block);
    return textFromUtf8 (block.getData(), block.getSize());
}

void splitLines (const juce::String& text, juce::StringArray& lines, bool trim, bool keepEmpty)
{
    Tokenizer tokens (text, "\n\r");
    // An empty text still has one token, so with keepEmpty it adds one empty string.
    for (int i = tokens.nextIndex(); i >= 0; i = tokens.nextIndex())
        lines.add (tokens.getToken (i));
    if (trim)
        lines.trim();
    if (! keepEmpty)
        lines.removeEmptyStrings (true);
}

void linesFromUtf8 (const void* data, size_t size, juce::StringArray& lines)
{
    splitLines (textFromUtf8 (data, size), lines, true, false);
}

juce::String newlinesToSpaces (const juce::String& text)
{
    // Characters are replaced by their place in the first set, so both sets need the same length.
    // CR LF therefore becomes two spaces.
    return text.replaceCharacters ("\r\n", "  ");
}

juce::String trimEndCharacters (const juce::String& text, const juce::String& characters)
{
    return text.trimCharactersAtEnd (characters);
}
} // namespace kelt
