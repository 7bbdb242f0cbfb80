/*
 * Builds a unit's pin lists. Each add call goes through appendUnitPin, which fills the next free
 * slot and raises the list's count by reference, so pins keep the order in which they were added.
 */
#include "effects/units/Unit.h"

namespace audio
{
namespace
{
    void appendUnitPin (UnitPin* pins, std::int32_t& count, const juce::String& name, bool paired)
    {
        if (count >= UnitPins::maxPins)
            return;
        pins[count].name = name;
        pins[count].pairedWithNext = paired;
        ++count;
    }
} // namespace

void UnitPins::addInput (const juce::String& name) { appendUnitPin (inputs, numInputs, name, false); }
void UnitPins::addOutput (const juce::String& name) { appendUnitPin (outputs, numOutputs, name, false); }

void UnitPins::addInputPair (const juce::String& first, const juce::String& second)
{
    appendUnitPin (inputs, numInputs, first, true);
    appendUnitPin (inputs, numInputs, second, false);
}

void UnitPins::addOutputPair (const juce::String& first, const juce::String& second)
{
    appendUnitPin (outputs, numOutputs, first, true);
    appendUnitPin (outputs, numOutputs, second, false);
}

void BusUnit::describePins (UnitPins& pins)
{
    // Names count from 0, so 2 channels give Input0 and Input1, Output0 and Output1, appended to
    // whatever the lists already hold.
    for (std::int32_t i = 0; i < numChannels; ++i)
    {
        pins.addInput ("Input" + juce::String (i));
        pins.addOutput ("Output" + juce::String (i));
    }
}
} // namespace audio
