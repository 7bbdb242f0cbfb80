/*
 * Each chip multiplies its two inputs afresh on every input event and sets its output, keeping no
 * state besides the pins. They differ in what happens to a product that does not fit the output:
 * it is wrapped, limited or rounded. Each factor starts at 1, which leaves the product equal to
 * the input.
 */
#include "mapping/chips/FactorChips.h"

#include <cstdint>

namespace mapping
{
IntegerFactor::IntegerFactor()
    : input (new IntPin (this)), factor (new IntPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addInputPin ("factor", factor, "1");
    addOutputPin ("output", output);
}

void IntegerFactor::inputChanged (ChipPin*)
{
    // Multiplied unsigned, where overflow is defined, so the product wraps as 32-bit hardware does.
    const auto product = (uint32_t) input->getValue() * (uint32_t) factor->getValue();
    // For example, 2147483647 times 2 is 4294967294 unsigned, which comes out as -2.
    output->setValue ((int32_t) product);
}

IntegerNormalFactor::IntegerNormalFactor()
    : input (new IntPin (this)), factor (new DoublePin (this)), output (new NormalPin (this))
{
    addInputPin ("input", input, "0");
    addInputPin ("factor", factor, "1");
    addOutputPin ("output", output);
}

void IntegerNormalFactor::inputChanged (ChipPin*)
{
    // Only the product is limited: with a factor of 0.0078125, 64 gives 0.5 and 200 gives 1.
    output->setValue (juce::jlimit (0.0, 1.0, factor->getValue() * (double) input->getValue()));
}

NormalFactor::NormalFactor()
    : input (new NormalPin (this)), factor (new DoublePin (this)), output (new NormalPin (this))
{
    addInputPin ("input", input, "0");
    addInputPin ("factor", factor, "1");
    addOutputPin ("output", output);
}

void NormalFactor::inputChanged (ChipPin*)
{
    // A negative factor ends at 0: 0.5 times -2 gives 0, while 0.5 times 3 gives 1.
    output->setValue (juce::jlimit (0.0, 1.0, input->getValue() * factor->getValue()));
}

PolarFactor::PolarFactor()
    : input (new PolarPin (this)), factor (new DoublePin (this)), output (new PolarPin (this))
{
    addInputPin ("input", input, "0");
    addInputPin ("factor", factor, "1");
    addOutputPin ("output", output);
}

void PolarFactor::inputChanged (ChipPin*)
{
    // A negative factor flips the sign: 0.5 times -3 is -1.5, output as -1.
    output->setValue (juce::jlimit (-1.0, 1.0, input->getValue() * factor->getValue()));
}

RoundedNormalIntegerFactor::RoundedNormalIntegerFactor()
    : input (new IntPin (this)), factor (new NormalPin (this)), output (new IntPin (this))
{
    addInputPin ("input", input, "0");
    addInputPin ("factor", factor, "1");
    addOutputPin ("output", output);
}

void RoundedNormalIntegerFactor::inputChanged (ChipPin*)
{
    // With a factor of 0.5, an input of 5 makes 2.5 and gives 2, while 7 makes 3.5 and gives 4.
    output->setValue (juce::roundToInt (factor->getValue() * (double) input->getValue()));
}
} // namespace mapping
