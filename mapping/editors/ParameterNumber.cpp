#include "mapping/editors/ParameterNumber.h"

#include "mapping/core/PinText.h"

#include <charconv>
#include <cmath>

namespace mapping
{
juce::String formatParameterNumber (double value)
{
    if (! std::isfinite (value))
        return pintext::formatNumber (value);

    // Rounded to six significant digits first: the pin text of that value is then
    // exactly its six-digit form.
    char buffer[32];
    const auto written = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    double rounded = 0;
    std::from_chars (buffer, written.ptr, rounded);
    return pintext::formatNumber (rounded);
}
} // namespace mapping
