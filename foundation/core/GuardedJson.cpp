#include "foundation/core/GuardedJson.h"

namespace core
{
namespace guardedjson
{
/** Far beyond any double's range (about 308). */
constexpr size_t maxExponentDigits = 6;

/** Empty when no array or object nests deeper than the limit, counting brackets
    outside strings (a backslash escapes the next character inside one), and no number
    outside strings has a longer exponent than `maxExponentDigits`. */
juce::String screenDepth (const char* text, size_t size, int depthLimit)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = text[i];
        if (inString)
        {
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        }
        else if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            if (++depth > depthLimit)
                return "arrays and objects are nested deeper than " + juce::String (depthLimit) + " levels";
        }
        else if (c == ']' || c == '}')
            --depth;
        else if (c == 'e' || c == 'E')
        {
            // JUCE reads a number's exponent into an int, which overflows on a long one.
            size_t j = i + 1;
            if (j < size && (text[j] == '+' || text[j] == '-'))
                ++j;
            size_t digits = 0;
            while (j + digits < size && text[j + digits] >= '0' && text[j + digits] <= '9')
                ++digits;
            if (digits > maxExponentDigits)
                return "a number's exponent has more than " + juce::String ((int) maxExponentDigits) + " digits";
        }
    }
    return {};
}
} // namespace guardedjson

GuardedJson::Result GuardedJson::parse (const juce::String& text, int depthLimit)
{
    Result result;
    const auto size = text.getNumBytesAsUTF8();
    if ((juce::int64) size > maxBytes)
        result.refusal = "the text is larger than " + juce::String (maxBytes / (1024 * 1024)) + " MB";
    else
        result.refusal = guardedjson::screenDepth (text.toRawUTF8(), size, depthLimit);
    if (result.refusal.isNotEmpty())
        return result;

    if (const auto parsed = juce::JSON::parse (text, result.value); parsed.failed())
    {
        result.value = juce::var();
        result.refusal = "the JSON is malformed (" + parsed.getErrorMessage() + ")";
    }
    return result;
}
} // namespace core
