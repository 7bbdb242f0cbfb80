/*
 * Stateless conversions of a value in 0 .. 1, each computed afresh from the current pins whichever
 * pin changed. The input and output pins come from the converter base, and the constructors here
 * add just the extra parameter pins, so turning a parameter also sends a new output.
 */
#include "mapping/chips/NormalChips.h"

namespace mapping
{
NormalInvert::NormalInvert() : on (new LogicPin (this))
{
    addInputPin ("on", on, "off");
}

void NormalInvert::inputChanged (ChipPin*)
{
    const auto x = input->getValue();
    output->setValue (on->getValue() ? 1.0 - x : x);
}

void NormalMap::inputChanged (ChipPin*)
{
    output->setValue (input->getValue());
}

void NormalCenter::inputChanged (ChipPin*)
{
    output->setValue (2.0 * input->getValue() - 1.0);
}

NormalInRange::NormalInRange() : NormalInRange (0.0, 1.0) {}

NormalInRange::NormalInRange (double rangeBegin, double rangeEnd)
    : begin (new NormalPin (this)), end (new NormalPin (this))
{
    begin->setValueSilently (rangeBegin);
    end->setValueSilently (rangeEnd);
    addInputPin ("range begin", begin, "0");
    addInputPin ("range end", end, "1");
}

void NormalInRange::inputChanged (ChipPin*)
{
    const auto x = input->getValue();
    output->setValue (begin->getValue() <= x && x <= end->getValue());
}

NormalDiscretizeToInteger::NormalDiscretizeToInteger() : intervals (new IntPin (this))
{
    addInputPin ("intervals", intervals, "10");
}

void NormalDiscretizeToInteger::inputChanged (ChipPin*)
{
    // Ten intervals give eleven possible results, 0 to 10, for inputs in 0 .. 1: 0.26 gives 2.6
    // and so 3.
    output->setValue (juce::roundToInt (input->getValue() * (double) intervals->getValue()));
}

NormalDiscretizeToSelector::NormalDiscretizeToSelector() : intervals (new IntPin (this))
{
    addInputPin ("intervals", intervals, "10");
}

void NormalDiscretizeToSelector::inputChanged (ChipPin*)
{
    // The cast decides ties: 0.35 held as a float gives about 3.49999994, which narrows to 3.5 and
    // rounds to 4.
    output->setValue (juce::roundToInt ((float) (input->getValue() * (double) intervals->getValue())));
}
} // namespace mapping
