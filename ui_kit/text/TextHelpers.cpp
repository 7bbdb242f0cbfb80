/*
 * Splits text into tokens and lines and reads text from bytes and streams. A Tokenizer stores the
 * positions of the delimiters, found again when the text or the delimiter set changes, and cuts a
 * token out only when asked; splitLines is built on it. Streams are read whole before they are
 * decoded as UTF-8.
 */
#include "ui_kit/text/TextHelpers.h"

namespace kelt
{
Tokenizer::Tokenizer (const juce::String& t, const juce::String& d) : delimiters (d), text (t)
{
    locateDelimiters();
}

void Tokenizer::setText (const juce::String& newText)
{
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

// Positions count characters, not bytes, to match substring. The cursor goes back to 0 because old
// token indexes mean nothing in the new split.
void Tokenizer::locateDelimiters()
{
    positions.clearQuick();
    int index = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p, ++index)
        if (delimiters.containsChar (*p))
            positions.add (index);
    cursor = 0;
}

// Token i lies between delimiters i - 1 and i, so n delimiters bound n + 1 tokens. For "a,b" the
// position is 1: token 0 is [0, 1), token 1 is [2, 3).
juce::String Tokenizer::getToken (int index) const
{
    if (index < 0 || index > positions.size())
        return {};
    const int start = index == 0 ? 0 : positions[index - 1] + 1;
    const int end = index == positions.size() ? text.length() : positions[index];
    return text.substring (start, end);
}

// At the end the cursor stays put, so further calls keep giving -1.
int Tokenizer::nextIndex()
{
    return cursor < getNumTokens() ? cursor++ : -1;
}

// Each wrapper takes ownership of the stream inside it; the buffer goes outermost and so holds
// unpacked bytes.
std::unique_ptr<juce::InputStream> openInput (const StreamFormat& format, std::unique_ptr<juce::InputStream> stream)
{
    if (format.compression == 1)
        stream = std::make_unique<juce::GZIPDecompressorInputStream> (stream.release(), true,
                                                                      juce::GZIPDecompressorInputStream::zlibFormat);
    if (format.bufferSize > 0)
        stream = std::make_unique<juce::BufferedInputStream> (stream.release(), format.bufferSize, true);
    return stream;
}

juce::String textFromUtf8 (const void* data, size_t size)
{
    auto* bytes = static_cast<const uint8_t*> (data);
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

// Appends to lines, but trimming and dropping blanks also touch the entries already there.
void splitLines (const juce::String& text, juce::StringArray& lines, bool trim, bool keepEmpty)
{
    Tokenizer tokens (text, "\n\r");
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
    return text.replaceCharacters ("\r\n", "  ");
}

juce::String trimEndCharacters (const juce::String& text, const juce::String& characters)
{
    return text.trimCharactersAtEnd (characters);
}
} // namespace kelt
