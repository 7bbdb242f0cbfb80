#pragma once

#include <juce_core/juce_core.h>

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

/** A copy in which every run of white space (JUCE's test) becomes one space;
    runs at the ends also become one space, nothing is trimmed. Any thread. */
juce::String collapseWhiteSpace (const juce::String& text);
} // namespace kelt
