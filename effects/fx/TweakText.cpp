/*
 * Formats one double as text without using the locale. formatTweakValue walks the pattern once,
 * copies plain text, collects each conversion's flags, width and precision in a
 * TweakTextConversion and hands that to tweakTextNumber, which produces the digits with
 * std::to_chars and then adds sign and padding. formatFixed skips the parsing and fills the same
 * structure directly. No state outlives a call.
 */
#include "effects/fx/TweakText.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace fx
{
namespace
{
struct TweakTextConversion
{
    // A precision of -1 means that the pattern gave none, which differs from an explicit 0.
    bool leftAlign = false, plus = false, space = false, zeroPad = false;
    int width = 0;
    int precision = -1;
    char kind = 0;
};

std::string tweakTextNumber (double x, const TweakTextConversion& c)
{
    char digits[400];
    std::to_chars_result written {};
    const bool upper = c.kind == 'F' || c.kind == 'E' || c.kind == 'G';
    const int precision = c.precision < 0 ? 6 : c.precision;

    switch (c.kind)
    {
        case 'd':
        case 'i':
        {
            // Toward zero as a C cast would, kept inside the 64-bit range (NaN gives 0).
            const double t = std::isnan (x) ? 0.0 : std::trunc (std::clamp (x, -9.2e18, 9.2e18));
            written = std::to_chars (digits, digits + sizeof (digits), static_cast<std::int64_t> (t));
            break;
        }
        case 'e':
        case 'E':
            written = std::to_chars (digits, digits + sizeof (digits), x, std::chars_format::scientific, precision);
            break;
        case 'g':
        case 'G':
            // As in C, a general conversion counts significant digits, so a precision of 0 is
            // raised to 1.
            written = std::to_chars (digits, digits + sizeof (digits), x, std::chars_format::general, precision == 0 ? 1 : precision);
            break;
        default:
            written = std::to_chars (digits, digits + sizeof (digits), x, std::chars_format::fixed, precision);
            break;
    }

    std::string body (digits, written.ptr);
    if (upper)
        for (auto& ch : body)
            ch = (char) std::toupper ((unsigned char) ch);

    // The sign is split off so that padding zeros can go between it and the digits: -0.5 through
    // "%06.2f" becomes "-" and "0.50", then "-00.50".
    std::string sign;
    if (! body.empty() && body[0] == '-')
    {
        sign = "-";
        body.erase (0, 1);
    }
    else if (c.plus)
        sign = "+";
    else if (c.space)
        sign = " ";

    const auto length = sign.size() + body.size();
    // The width is a minimum; longer text is never cut.
    if ((int) length >= c.width)
        return sign + body;

    const auto padding = (std::size_t) c.width - length;
    if (c.leftAlign)
        return sign + body + std::string (padding, ' ');
    // Infinity and NaN are padded with spaces even when zeros are asked for, and left alignment
    // has already won over zeros above.
    if (c.zeroPad && std::isfinite (x))
        return sign + std::string (padding, '0') + body;
    return std::string (padding, ' ') + sign + body;
}
} // namespace

juce::String formatFixed (double x, int decimals)
{
    TweakTextConversion c;
    c.kind = 'f';
    c.precision = std::max (0, decimals);
    return juce::String (tweakTextNumber (x, c));
}

juce::String formatTweakValue (const char* pattern, double x)
{
    std::string out;
    const std::string text (pattern != nullptr ? pattern : "");
    std::size_t i = 0;

    while (i < text.size())
    {
        if (text[i] != '%')
        {
            out += text[i++];
            continue;
        }

        const auto start = i++;
        if (i < text.size() && text[i] == '%')
        {
            out += '%';
            ++i;
            continue;
        }

        TweakTextConversion c;
        for (; i < text.size(); ++i)
        {
            const char f = text[i];
            if (f == '-') c.leftAlign = true;
            else if (f == '+') c.plus = true;
            else if (f == ' ') c.space = true;
            else if (f == '0') c.zeroPad = true;
            else if (f != '#') break;
        }
        // The cap on each step keeps many digits from overflowing the int and bounds the padding:
        // "%999d" goes 9, 99, then 200.
        for (; i < text.size() && std::isdigit ((unsigned char) text[i]); ++i)
            c.width = std::min (c.width * 10 + (text[i] - '0'), 200);
        if (i < text.size() && text[i] == '.')
        {
            // A point without digits means precision 0, so "%.f" shows no decimals.
            c.precision = 0;
            for (++i; i < text.size() && std::isdigit ((unsigned char) text[i]); ++i)
                c.precision = std::min (c.precision * 10 + (text[i] - '0'), 100);
        }
        // Length modifiers ("%lf", "%ld") change nothing for one double.
        while (i < text.size() && (text[i] == 'l' || text[i] == 'h' || text[i] == 'L'))
            ++i;

        // Copying restarts at the saved '%', so 3.7 through "%d %s" gives "3 %s".
        if (i >= text.size() || std::string ("fFeEgGdi").find (text[i]) == std::string::npos)
        {
            out.append (text, start, std::string::npos);
            break;
        }

        c.kind = text[i++];
        out += tweakTextNumber (x, c);
    }

    // Pattern bytes are copied singly, so UTF-8 is decoded only once the text is whole.
    return juce::String::fromUTF8 (out.c_str(), (int) out.size());
}
} // namespace fx
