/*
 * Constructor and change handler share actionPairs: addPair fills it in call order, and
 * inputChanged walks the filled part once the base chip has copied its own pairs.
 */
#include "mapping/mapped/TestChip.h"

#include "control/chips/ControlActionKindPin.h"

namespace mapped
{
TestChip::TestChip()
{
    addPair<control::NullaryActionKindPin> ("action");
    addPair<control::LogicActionKindPin> ("logicAction");
    addPair<control::NormalActionKindPin> ("normalAction");
    addPair<control::PolarActionKindPin> ("polarAction");
    addPair<control::RealActionKindPin> ("realAction");
}

template <typename PinClass>
void TestChip::addPair (const char* name)
{
    auto* input = new PinClass (this);
    auto* output = new PinClass (this);
    addInputPin (juce::String (name) + "In", input, input->defaultString());
    addOutputPin (juce::String (name) + "Out", output);
    // The constructor's five calls fill the array exactly, so another pair needs a larger
    // actionPairs.
    actionPairs[numActionPairs++] = { input, output };
}

void TestChip::inputChanged (mapping::ChipPin* pin)
{
    mapping::TestChip::inputChanged (pin);
    for (int i = 0; i < numActionPairs; ++i)
        actionPairs[i].output->copyFrom (*actionPairs[i].input);
}
} // namespace mapped
