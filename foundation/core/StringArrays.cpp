/*
 * Splits text into string arrays and counts, reorders or filters their elements. Splitting scans
 * by hand when quotes are to be dropped; otherwise JUCE's tokenizer does it.
 */
#include "foundation/core/StringArrays.h"

#include <algorithm>

namespace core
{
namespace
{
constexpr const char* breakCharacters = " \n\r\t";

bool isBreak (juce::juce_wchar c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}
} // namespace

int tokenize (juce::StringArray& array, const juce::String& text, bool handleQuotes, bool keepQuotes)
{
    if (! handleQuotes || keepQuotes)
        return array.addTokens (text, breakCharacters, handleQuotes ? "\"" : "");

    if (text.isEmpty())
        return 0;

    const int length = text.length();
    int appended = 0;
    int tokenStart = 0;
    bool inQuotation = false;
    juce::juce_wchar opener = 0;
    bool hadQuote = false;

    // The extra pass at i == length closes the last token, so text ending in a blank yields a
    // final empty string.
    for (int i = 0; i <= length; ++i)
    {
        const auto c = i < length ? text[i] : juce::juce_wchar (0);
        // Each break outside quotes ends a token, even an empty one: two blanks between a and b
        // give three strings.
        const bool endsToken = (i == length) || (! inQuotation && isBreak (c));

        if (endsToken)
        {
            auto token = text.substring (tokenStart, i);
            // In a "b c" the second token spans 2 to 7; dropping its first and last character
            // leaves b c.
            if (hadQuote)
                token = token.substring (1, token.length() - 1);
            array.add (token);
            ++appended;
            tokenStart = i + 1;
            hadQuote = false;
            continue;
        }

        if (c == '"')
        {
            if (! inQuotation)
            {
                inQuotation = true;
                opener = c;
            }
            else if (c == opener)
            {
                inQuotation = false;
            }
            hadQuote = true;
        }
    }
    return appended;
}

int countEqual (const juce::StringArray& array, const juce::String& text)
{
    return (int) std::count (array.begin(), array.end(), text);
}

void reverse (juce::StringArray& array)
{
    std::reverse (array.begin(), array.end());
}

void swapElements (juce::StringArray& array, int i, int j)
{
    // JUCE ignores the swap when either index is out of range.
    array.strings.swap (i, j);
}

// Order and duplicates are kept; the comparison is case-sensitive.
juce::StringArray without (const juce::StringArray& array, const juce::StringArray& other)
{
    juce::StringArray result;
    for (const auto& s : array)
        if (! other.contains (s))
            result.add (s);
    return result;
}

void beforeMainLoop() {}
void afterMainLoop() {}
} // namespace core
