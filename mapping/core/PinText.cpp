/*
 * Converts numbers to and from text without using the locale. Reading scans the characters by
 * hand, so trailing text is ignored, and then either accumulates an integer or passes a cleaned
 * literal to std::from_chars. Writing tries growing precisions and reads each attempt back until
 * the value survives.
 */
#include "mapping/core/PinText.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace mapping::pintext
{
namespace
{
bool isDigit (juce::juce_wchar c) { return c >= '0' && c <= '9'; }

juce::String::CharPointerType skipBlanks (juce::String::CharPointerType p)
{
    while (! p.isEmpty() && juce::CharacterFunctions::isWhitespace (*p))
        ++p;
    return p;
}

// Real decides what counts as reading back: for 0.1f the text "0.1" is parsed as a double and
// narrowed to float, which matches at 6 digits. For the double 1234567, 6 digits give
// "1.23457e+06", which reads as 1234570, so 7 digits are tried and "1234567" is returned.
template <typename Real>
juce::String formatShortestGeneral (Real value, int maxDigits)
{
    // NaN equals nothing, itself included, so the comparison in the loop could not recognise it.
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    char buffer[64];
    for (int digits = 6;; ++digits)
    {
        auto result = std::to_chars (buffer, buffer + sizeof (buffer), (double) value, std::chars_format::general, digits);
        *result.ptr = 0;
        double back = 0;
        std::from_chars (buffer, result.ptr, back);
        if ((Real) back == value || digits >= maxDigits)
            return juce::String (buffer);
    }
}
} // namespace

bool readInteger (const juce::String& text, int64_t& value)
{
    auto p = skipBlanks (text.getCharPointer());
    bool negative = false;
    if (*p == '-' || *p == '+')
    {
        negative = *p == '-';
        ++p;
    }

    // Accumulated as a negative number so that the most negative value fits.
    int64_t result = 0;
    constexpr auto lowest = std::numeric_limits<int64_t>::min();
    for (; isDigit (*p); ++p)
    {
        const auto digit = (int64_t) (*p - '0');
        // Tests before multiplying, because signed overflow is undefined. The division truncates
        // towards zero, which makes the limit exact: with result at -922337203685477580, digit 8
        // gives that same limit and passes, while digit 9 gives -922337203685477579 and is
        // refused. The caller's value stays untouched on refusal.
        if (result < (lowest + digit) / 10)
            return false;
        result = result * 10 - digit;
    }

    if (! negative)
    {
        // The lowest value has no positive counterpart in 64 bits, so 9223372036854775808 without
        // a minus is refused.
        if (result == lowest)
            return false;
        result = -result;
    }
    value = result;
    return true;
}

double readNumber (const juce::String& text)
{
    auto p = skipBlanks (text.getCharPointer());
    std::string literal;

    if (*p == '-' || *p == '+')
    {
        // Only a minus is kept, as std::from_chars does not accept a leading plus.
        if (*p == '-')
            literal += '-';
        ++p;
    }

    const auto word = juce::String (p).substring (0, 3);
    if (word == "inf")
        return literal.empty() ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity();
    if (word == "nan")
        return std::numeric_limits<double>::quiet_NaN();

    bool anyDigit = false;
    for (; isDigit (*p); ++p, anyDigit = true)
        literal += (char) *p;
    if (*p == '.')
    {
        literal += '.';
        for (++p; isDigit (*p); ++p, anyDigit = true)
            literal += (char) *p;
    }
    // From here on the literal holds at least one digit, so reading its first character below is
    // valid.
    if (! anyDigit)
        return 0.0;

    if (*p == 'e' || *p == 'E')
    {
        auto exponent = p + 1;
        std::string exponentText = "e";
        if (*exponent == '-' || *exponent == '+')
            exponentText += (char) *exponent++;
        // An exponent counts only with a digit after it; "2e+" therefore reads as 2.
        if (isDigit (*exponent))
        {
            for (; isDigit (*exponent); ++exponent)
                exponentText += (char) *exponent;
            literal += exponentText;
        }
    }

    double value = 0;
    const auto* first = literal.data();
    const auto* last = first + literal.size();
    const bool negative = *first == '-';
    // The magnitude is parsed alone and the sign applied at the end, so it also reaches the range
    // results: "-1e999" gives negative infinity.
    auto result = std::from_chars (negative ? first + 1 : first, last, value);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Beyond the range of a double: the magnitude's own side of it.
        const auto exponentAt = literal.find ('e');
        const bool tiny = exponentAt != std::string::npos && literal[exponentAt + 1] == '-';
        value = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    }
    return negative ? -value : value;
}

juce::String formatNumber (double value) { return formatShortestGeneral (value, 17); }

juce::String formatNumber (float value) { return formatShortestGeneral (value, 9); }

juce::String formatInteger (int64_t value) { return juce::String (value); }
} // namespace mapping::pintext
