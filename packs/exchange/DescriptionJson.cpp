/*
 * Turns a juce::var tree into pack description text and stores that text in a file.
 * toDescriptionText starts the recursion at indent 0; write chooses a form by the value's type,
 * and writeArray and writeObject call it again for their elements, one level deeper. All of them
 * append to one memory stream, which becomes a string at the end. writeDescriptionFile finishes
 * the text before it opens a file, then swaps the result into place.
 */
#include "packs/exchange/DescriptionJson.h"

#include "database/rows/DescriptionNumbers.h"

#include <charconv>
#include <cstring>
#include <cmath>

namespace quelbrane_engine
{
namespace description_json
{
constexpr int indentSize = 2;
constexpr const char* lineEnd = "\r\n";

void writeEscapedChar (juce::MemoryOutputStream& out, unsigned short value)
{
    out << "\\u" << juce::String::toHexString (static_cast<int> (value)).paddedLeft ('0', 4);
}

// JUCE's escaping: everything outside printable ASCII as \u, surrogate pairs above U+FFFF.
void writeString (juce::MemoryOutputStream& out, const juce::String& text)
{
    out << '"';
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
    {
        // Reads a whole code point, so c can be above U+FFFF.
        const auto c = t.getAndAdvance();
        switch (c)
        {
            case '\"': out << "\\\""; break;
            case '\\': out << "\\\\"; break;
            case '\a': out << "\\a"; break;
            case '\b': out << "\\b"; break;
            case '\f': out << "\\f"; break;
            case '\t': out << "\\t"; break;
            case '\r': out << "\\r"; break;
            case '\n': out << "\\n"; break;
            default:
                if (c >= 32 && c < 127)
                {
                    out << static_cast<char> (c);
                }
                else if (juce::CharPointer_UTF16::getBytesRequiredFor (c) > 2)
                {
                    juce::CharPointer_UTF16::CharType pair[2];
                    juce::CharPointer_UTF16 utf16 (pair);
                    utf16.write (c);
                    writeEscapedChar (out, static_cast<unsigned short> (pair[0]));
                    writeEscapedChar (out, static_cast<unsigned short> (pair[1]));
                }
                else
                {
                    writeEscapedChar (out, static_cast<unsigned short> (c));
                }
                break;
        }
    }
    out << '"';
}

void writeSpaces (juce::MemoryOutputStream& out, int count)
{
    out.writeRepeatedByte (' ', static_cast<size_t> (count));
}

// Declared ahead because arrays and objects call write and write calls them.
void write (juce::MemoryOutputStream& out, const juce::var& value, int indent);

void writeArray (juce::MemoryOutputStream& out, const juce::Array<juce::var>& array, int indent)
{
    if (array.isEmpty())
    {
        out << "null";
        return;
    }
    // The bracket continues the line the caller has begun, so it gets no indent of its own; the
    // closing one is set to the caller's indent.
    out << '[' << lineEnd;
    for (int i = 0; i < array.size(); ++i)
    {
        writeSpaces (out, indent + indentSize);
        write (out, array.getReference (i), indent + indentSize);
        out << (i < array.size() - 1 ? ",\r\n" : lineEnd);
    }
    writeSpaces (out, indent);
    out << ']';
}

// An object without properties still prints both braces, on two lines, unlike an empty array.
void writeObject (juce::MemoryOutputStream& out, const juce::NamedValueSet& properties, int indent)
{
    out << '{' << lineEnd;
    for (int i = 0; i < properties.size(); ++i)
    {
        writeSpaces (out, indent + indentSize);
        writeString (out, properties.getName (i).toString());
        out << ": ";
        write (out, properties.getValueAt (i), indent + indentSize);
        out << (i < properties.size() - 1 ? ",\r\n" : lineEnd);
    }
    writeSpaces (out, indent);
    out << '}';
}

// The first matching type decides. Doubles drop a zero fraction, so the double 120.0 and the int
// 120 read the same in the text. Both int widths go through int64, which loses nothing.
void write (juce::MemoryOutputStream& out, const juce::var& value, int indent)
{
    if (value.isString())
        writeString (out, value.toString());
    else if (value.isVoid())
        out << "null";
    else if (value.isUndefined())
        out << "undefined";
    else if (value.isBool())
        out << (static_cast<bool> (value) ? "true" : "false");
    else if (value.isDouble())
        out << descriptionNumberText (static_cast<double> (value));
    else if (value.isInt() || value.isInt64())
        out << juce::String (static_cast<juce::int64> (value));
    else if (const auto* array = value.getArray())
        writeArray (out, *array, indent);
    else if (auto* object = value.getDynamicObject())
        writeObject (out, object->getProperties(), indent);
    else
        out << value.toString();
}
} // namespace description_json

juce::String descriptionNumberText (double value)
{
    // JSON has no number for infinity or NaN.
    if (! std::isfinite (value))
        return "null";
    // std::to_chars never looks at the locale, unlike printf and ostreams.
    char buffer[64];
    // Twenty digits can show the binary value behind a short decimal: 0.1 prints as
    // 0.10000000000000000555. Sign, point, digits and exponent stay far below 64 characters. No
    // terminating zero is written, so the length comes from result.ptr.
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 20);
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

juce::String shortNumberText (double value)
{
    return samples::shortNumberText (value);
}

juce::String toDescriptionText (const juce::var& value)
{
    // 1024 is only the starting size; the stream grows as needed.
    juce::MemoryOutputStream out (1024);
    description_json::write (out, value, 0);
    return out.toUTF8();
}

bool writeDescriptionFile (const juce::File& file, const juce::var& value)
{
    // The folder must exist before the temporary file can be opened in it. One that is there
    // already counts as success.
    if (! file.getParentDirectory().createDirectory())
        return false;
    const auto text = toDescriptionText (value);
    // Its destructor deletes the temporary file, so the early returns below leave none behind.
    const juce::TemporaryFile temporary (file);
    {
        // The inner scope closes the stream before the swap; Windows can refuse to move a file
        // that is still open.
        juce::FileOutputStream out (temporary.getFile());
        if (! out.openedOk())
            return false;
        const auto* utf8 = text.toRawUTF8();
        // The length is in bytes, not characters, and leaves out the terminating zero.
        if (! out.write (utf8, std::strlen (utf8)))
            return false;
        // The stream buffers, so a full disk may show only now; the status is therefore read after
        // the flush.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temporary.overwriteTargetFileWithTemporary();
}
} // namespace quelbrane_engine
