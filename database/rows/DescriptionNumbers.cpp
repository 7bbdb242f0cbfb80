#include "database/rows/DescriptionNumbers.h"

#include <charconv>

namespace samples
{
juce::String shortNumberText (double value)
{
    // std::to_chars never looks at the locale, unlike printf.
    char buffer[64];
    const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::general, 6);
    return juce::String (buffer, static_cast<size_t> (result.ptr - buffer));
}
} // namespace samples
