#pragma once

#include <juce_core/juce_core.h>

namespace fx
{
/** Writes x with a fixed number of decimals ("0.500"), never depending on the locale. */
juce::String formatFixed (double x, int decimals);

/** Formats one number through a printf-style display pattern ("%.2fms", "%d", "%.1f%%",
    "%+.1fdB"), never depending on the locale: the decimal point is always '.'.

    Understood: flags "-+ 0#", a width, a precision, and the conversions f F e E g G (the
    value as a double), d i (the value rounded toward zero to an integer) and "%%". Text
    around them is copied; every number conversion shows x. A pattern with another conversion
    is copied unchanged from that conversion on. Any thread. */
juce::String formatTweakValue (const char* pattern, double x);
} // namespace fx
