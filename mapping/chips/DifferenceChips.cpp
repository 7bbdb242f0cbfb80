/*
 * Each chip outputs the step from the previous input to the new one and keeps the raw value for
 * the next event. The two controller chips leave this to WrappingDifference, which also looks at
 * the step before to tell a wrap from a turn back.
 */
#include "mapping/chips/DifferenceChips.h"

#include <cstdint>

namespace mapping
{
IntegerDifferenciation::IntegerDifferenciation() : input (new IntPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void IntegerDifferenciation::inputChanged (ChipPin*)
{
    const auto value = input->getValue();
    // Subtracted unsigned, where overflow is defined, so a step across the whole range wraps.
    const auto difference = (int32_t) ((uint32_t) value - (uint32_t) last);
    last = value;
    output->setValue (difference);
}

int WrappingDifference::next (int value) noexcept
{
    auto result = value - last;
    if (result != 0)
    {
        // With range 128 and threshold 32, the values 120, 126, 2 give -124 after a step of 6, so
        // the result is -124 + 128 = 4.
        const auto previousStep = last - beforeLast;
        if (previousStep > 0 && result < 0 && -result >= threshold)
            result += range;
        else if (previousStep < 0 && result > 0 && result >= threshold)
            result -= range;
    }

    // Shifted in this order, or the older value would be lost; a repeated value makes both equal,
    // so the next step has no direction.
    beforeLast = last;
    last = value;
    return result;
}

MidiValueWrappingDifferenciation::MidiValueWrappingDifferenciation()
    : input (new UnsignedCharPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void MidiValueWrappingDifferenciation::inputChanged (ChipPin*)
{
    output->setValue (difference.next (input->getValue()));
}

HiResMidiValueWrappingDifferenciation::HiResMidiValueWrappingDifferenciation()
    : input (new UnsignedShortPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void HiResMidiValueWrappingDifferenciation::inputChanged (ChipPin*)
{
    output->setValue (difference.next (input->getValue()));
}
} // namespace mapping
