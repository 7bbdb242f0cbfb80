#include "foundation/text/NumberText.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

namespace trelm::numbertext
{
namespace
{
template <typename Real>
juce::String digitsOf (Real value)
{
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}

template <typename Real>
juce::String shortestOf (Real value)
{
    if (std::isnan (value))
        return "nan";
    if (std::isinf (value))
        return value < 0 ? "-inf" : "inf";

    auto text = digitsOf (value);

    // A bare integer would read back as an integer literal, which the float type
    // refuses and "-0" does not scan as one token at all.
    if (! text.containsAnyOf (".e"))
        text << ".0";
    return text;
}

bool isDigit (juce::juce_wchar c) noexcept { return c >= '0' && c <= '9'; }

// The literal forms of the value scanner: a sign only in front, digits, at most one
// point, an exponent with at least one digit.
bool isNumberLiteral (const std::string& text)
{
    size_t i = 0;
    if (i < text.size() && text[i] == '-')
        ++i;
    if (i >= text.size() || ! isDigit (text[i]))
        return false;
    while (i < text.size() && isDigit (text[i]))
        ++i;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && isDigit (text[i]); ++i) {}
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        if (i >= text.size() || ! isDigit (text[i]))
            return false;
        while (i < text.size() && isDigit (text[i]))
            ++i;
    }
    return i == text.size();
}

// The power of ten of the first significant digit of a number literal, the written
// exponent included ("0.05" -1, "120e-5" -3); 0 when every digit is 0. Saturates
// far outside any floating-point range instead of overflowing.
int64_t leadingDecimalExponent (const std::string& text)
{
    constexpr int64_t limit = int64_t (1) << 40;
    size_t i = text.front() == '-' ? 1 : 0;

    int64_t leading = 0;
    bool found = false;
    int64_t integerDigits = 0;
    for (; i < text.size() && isDigit (text[i]); ++i)
    {
        if (! found && text[i] != '0')
        {
            found = true;
            integerDigits = 0;
        }
        integerDigits += found ? 1 : 0;
    }
    if (found)
        leading = integerDigits - 1;

    if (i < text.size() && text[i] == '.')
        for (int64_t place = -1; ++i < text.size() && isDigit (text[i]); --place)
            if (! found && text[i] != '0')
            {
                found = true;
                leading = place;
            }

    if (! found)
        return 0;

    int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        const bool negative = text[++i] == '-';
        if (text[i] == '+' || text[i] == '-')
            ++i;
        for (; i < text.size(); ++i)
            exponent = std::min (limit, exponent * 10 + (text[i] - '0'));
        if (negative)
            exponent = -exponent;
    }
    return leading + exponent;
}

template <typename Real>
std::optional<Real> readReal (const juce::String& literal)
{
    const auto text = literal.toStdString();
    if (! isNumberLiteral (text))
        return std::nullopt;

    Real value {};
    const auto result = std::from_chars (text.data(), text.data() + text.size(), value, std::chars_format::general);
    if (result.ec == std::errc::result_out_of_range)
    {
        // Too small or too large for the type: where the first significant digit
        // stands says which, however the literal spells it ("0.000…01", "1000…0e-5").
        const bool negative = text.front() == '-';
        const bool tiny = leadingDecimalExponent (text) < 0;
        const Real magnitude = tiny ? Real (0) : std::numeric_limits<Real>::infinity();
        return negative ? -magnitude : magnitude;
    }
    if (result.ec != std::errc() || result.ptr != text.data() + text.size())
        return std::nullopt;
    return value;
}
} // namespace

juce::String shortestDigits (double value) { return digitsOf (value); }

juce::String shortest (double value) { return shortestOf (value); }
juce::String shortest (float value) { return shortestOf (value); }

juce::String fixed (double value, int decimals)
{
    decimals = juce::jmax (0, decimals);
    std::vector<char> buffer (static_cast<size_t> (400 + decimals));
    const auto result = std::to_chars (buffer.data(), buffer.data() + buffer.size(), value,
                                       std::chars_format::fixed, decimals);
    return juce::String (buffer.data(), static_cast<size_t> (result.ptr - buffer.data()));
}

std::optional<uint64_t> readIntegerBits (const juce::String& literal)
{
    auto p = literal.getCharPointer();
    const bool negative = *p == '-';
    if (negative)
        ++p;
    if (p.isEmpty())
        return std::nullopt;

    uint64_t bits = 0;
    for (; ! p.isEmpty(); ++p)
    {
        if (! isDigit (*p))
            return std::nullopt;
        bits = bits * 10u + static_cast<uint64_t> (*p - '0');
    }
    return negative ? 0u - bits : bits;
}

std::optional<double> readDouble (const juce::String& literal) { return readReal<double> (literal); }
std::optional<float> readFloat (const juce::String& literal) { return readReal<float> (literal); }
} // namespace trelm::numbertext
