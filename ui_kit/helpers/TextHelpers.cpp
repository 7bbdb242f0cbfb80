/*
 * Small text routines that share no state: a lenient UTF-8 reader that works byte by byte on a
 * stream, and two functions that return cleaned copies of a string.
 */
#include "ui_kit/helpers/TextHelpers.h"

namespace kelt
{
juce::juce_wchar readUtf8Character (juce::InputStream& stream)
{
    const auto lead = static_cast<uint8_t> (stream.readByte());
    if (lead < 0x80)
        return lead;

    int continuations = 0;
    while (continuations < 7 && (lead & (0x40 >> continuations)) != 0)
        ++continuations;

    // FE and FF leave no payload bits in the lead byte; the mask must not be
    // formed by a negative shift.
    const uint32_t leadMask = continuations < 6 ? (1u << (6 - continuations)) - 1u : 0u;
    // E2 82 AC, for example, has two continuation bytes and a lead mask of 0x0F: 0x02 becomes 0x82
    // after the second byte and 0x20AC after the third.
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

juce::String unquote (const juce::String& literal, juce::juce_wchar quote, juce::juce_wchar escape)
{
    // Text of fewer than two characters cannot hold both quotes, so it gives an empty string.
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
    // Starting at false lets a leading run still write its one space; "a", tab, space, "b" becomes
    // "a b".
    bool inRun = false;
    for (auto p = text.getCharPointer(); ! p.isEmpty(); ++p)
    {
        const auto c = *p;
        if (juce::CharacterFunctions::isWhitespace (c))
        {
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
} // namespace kelt
