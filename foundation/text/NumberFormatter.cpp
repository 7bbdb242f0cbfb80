/*
 * Formats reals with a fixed number of decimals and a suffix, and reads such text back leniently.
 */
#include "foundation/text/NumberFormatter.h"

#include "foundation/text/NumberText.h"

#include <cmath>

namespace trelm
{
bool NumberFormatter::canParse (const juce::String& text) const
{
    double scratch = 0.0;
    return parse (text, scratch);
}

DecimalNumberFormatter::DecimalNumberFormatter (int decimalPlaces, const juce::String& unitSuffix, bool emptyIsNaN)
    : decimals (decimalPlaces), suffix (unitSuffix), emptyMeansNaN (emptyIsNaN)
{
}

juce::String DecimalNumberFormatter::format (double value) const
{
    // Comes before the NaN test, so the free form writes NaN as "nan" even when empty text stands
    // for it.
    if (decimals < 0)
        return numbertext::shortest (value);

    if (emptyMeansNaN && std::isnan (value))
        return {};

    // `std::round` takes halves away from zero, so 2.5 gives "3"; fixed formatting alone would
    // give "2".
    if (decimals == 0)
        return numbertext::fixed (std::round (value), 0) + suffix;

    return numbertext::fixed (value, decimals) + suffix;
}

bool DecimalNumberFormatter::parse (const juce::String& text, double& value) const
{
    auto number = text.trim();
    if (suffix.isNotEmpty() && number.endsWith (suffix))
        number = number.dropLastCharacters (suffix.length());

    while (number.startsWithChar ('+'))
        number = number.substring (1).trim();

    // Drops other characters wherever they stand, so "1 234.5 Hz" reads as 1234.5 even without a
    // matching suffix.
    number = number.retainCharacters ("0123456789.-");

    // A lone sign or point is no number: without a digit the text is empty as far
    // as the value goes.
    if (number.containsAnyOf ("0123456789"))
    {
        value = number.getDoubleValue();
        return true;
    }

    if (emptyMeansNaN)
    {
        value = std::nan ("");
        return true;
    }
    return false;
}
} // namespace trelm
