/*
 * Integer chips that compute their output directly from the current inputs, except for the gate,
 * which carries a total from one call to the next. Its result therefore depends on the order and
 * number of incoming steps.
 */
#include "mapping/chips/IntegerChips.h"

#include <cstdint>
#include <limits>

namespace mapping
{
IntegerAbs::IntegerAbs() : input (new IntPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void IntegerAbs::inputChanged (ChipPin*)
{
    const auto value = input->getValue();
    // Negating the most negative value would overflow a signed int, so it is excluded here.
    output->setValue (value < 0 && value != std::numeric_limits<int32_t>::min() ? -value : value);
}

IntegerSign::IntegerSign() : input (new IntPin (this)), output (new LogicPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void IntegerSign::inputChanged (ChipPin*)
{
    output->setValue (input->getValue() >= 0);
}

RoundDoubleToInteger::RoundDoubleToInteger() : input (new DoublePin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("output", output);
}

void RoundDoubleToInteger::inputChanged (ChipPin*)
{
    output->setValue (juce::roundToInt (input->getValue()));
}

IntegerAccumulatorGate::IntegerAccumulatorGate()
    : flushValue (new IntPin (this)), gateValue (new IntPin (this)), incoming (new IntPin (this)), outgoing (new IntPin (this))
{
    addInputPin ("flushValue", flushValue, "1");
    addInputPin ("gateValue", gateValue, "1");
    addInputPin ("incoming", incoming, incoming->defaultString());
    addOutputPin ("outgoing", outgoing);
}

void IntegerAccumulatorGate::inputChanged (ChipPin* pin)
{
    if (pin != incoming)
        return;

    // Added unsigned so that a total pushed past the 32-bit range wraps instead of overflowing.
    total = (int32_t) ((uint32_t) total + (uint32_t) incoming->getValue());

    // Widened to 64 bits because the size of the most negative total does not fit in 32.
    const auto size = total < 0 ? -(int64_t) total : (int64_t) total;
    // With a gate of 3 and a flush of 1, steps 2 and 2 make a total of 4: 1 goes out and the
    // excess 1 is dropped. A gate of 0 or less flushes on every step.
    if (size < (int64_t) gateValue->getValue())
        return;

    const auto flush = flushValue->getValue();
    // Negated as unsigned, so the most negative flush value wraps to itself.
    outgoing->setValue (total > 0 ? flush : (int32_t) (0u - (uint32_t) flush));
    total = 0;
}
} // namespace mapping
