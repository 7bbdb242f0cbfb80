#pragma once

#include <juce_core/juce_core.h>

namespace samples
{
/** The short form of a number that stands inside a description text (a pack's version,
    a grid size in a file name): at most six significant digits, trailing zeros dropped,
    an exponent only for very large or small values, as C's "%g" prints it but always
    with a "." whatever the locale.
        shortNumberText (4.0)    // "4"
        shortNumberText (1.5)    // "1.5"
    Any thread. */
juce::String shortNumberText (double value);
} // namespace samples
