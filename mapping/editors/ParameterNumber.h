#pragma once

#include <juce_core/juce_core.h>

namespace mapping
{
/** The number text of a parameter control and of the option values computed from
    one: general notation with six significant digits, as C's "%g" writes it, in
    every locale ("100", "0.5", "0.37", "1e+06").

    Six digits, not the shortest exact text: knob values step by an interval and
    options scale them, so 57 × 0.01 is 0.5700000000000001 in a double, and the
    option means 0.57. The text reads back through the pin texts' reader. */
juce::String formatParameterNumber (double value);
} // namespace mapping
