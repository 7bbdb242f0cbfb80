/*
 * Turns texts and numbers into JavaScript source. escapeScriptText copies character by character,
 * comparing each slash with the character before it, and buildScriptCall adds the quotes and
 * brackets around its result. scriptNumber needs no quoting and handles the non-finite values
 * itself.
 */
#include "skin/core/ScriptText.h"

#include <charconv>
#include <cmath>

namespace sorvane
{
juce::String escapeScriptText (const juce::String& text)
{
    juce::String escaped;
    escaped.preallocateBytes (text.getNumBytesAsUTF8() + 8);

    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        switch (c)
        {
            case '\\': escaped << "\\\\"; break;
            case '\'': escaped << "\\'"; break;
            case '"': escaped << "\\\""; break;
            case '\n': escaped << "\\n"; break;
            case '\r': escaped << "\\r"; break;
            case '\t': escaped << "\\t"; break;
            case 0x2028: escaped << "\\u2028"; break;
            case 0x2029: escaped << "\\u2029"; break;
            case '/':
                // A script embedded in markup would end at "</script>".
                escaped << (previous == '<' ? "\\/" : "/");
                break;
            default:
                if (c < 0x20 || c == 0x7f)
                    escaped << "\\u" << juce::String::toHexString ((int) c).paddedLeft ('0', 4);
                else
                    escaped << juce::String::charToString (c);
                break;
        }
        previous = c;
    }
    return escaped;
}

juce::String buildScriptCall (const juce::String& argument)
{
    return "('" + escapeScriptText (argument) + "');";
}
juce::String scriptNumber (double value)
{
    if (std::isnan (value))
        return "NaN";
    if (std::isinf (value))
        return value > 0 ? "Infinity" : "-Infinity";
    // Long results such as -1.23457e-300, with 13 characters, fit the buffer, so the conversion
    // cannot run out of room.
    char buffer[32];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return juce::String (buffer, (size_t) (written.ptr - buffer));
}
} // namespace sorvane
