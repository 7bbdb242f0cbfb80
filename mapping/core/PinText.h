#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** The number texts of pin values. They are a stored format (graph port values,
    preset parameters in controller documents), so reading and writing never depend
    on the locale, and what is written reads back to the same value. */
namespace mapping::pintext
{
/** Reads an integer as `juce::String::getIntValue` does: leading white space, an
    optional sign, then decimal digits up to the first other character; a text that
    does not start that way reads 0. False when the digits overflow 64 bits. */
bool readInteger (const juce::String& text, int64_t& value);

/** Reads a number as `juce::String::getDoubleValue` does (leading white space,
    optional sign, digits, optional point and exponent, anything after ignored; a
    text that is no number reads 0), but exactly rounded. Also reads the "inf",
    "-inf" and "nan" that `formatNumber` writes for such values. */
double readNumber (const juce::String& text);

/** General notation with at least 6 significant digits, as C's "%g" writes it
    ("0.5", "1", "1e-05", "1.23457e+06"); more digits only where 6 would not read
    back to the same value ("1234567", "0.1234567"). */
juce::String formatNumber (double value);
/** The same, with as many digits as a float needs ("0.1" for 0.1f). */
juce::String formatNumber (float value);

juce::String formatInteger (int64_t value);
} // namespace mapping::pintext
