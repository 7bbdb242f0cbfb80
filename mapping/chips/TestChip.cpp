/*
 * Builds an input and an output of one pin class per name and, on any input change, copies each
 * input to its partner in the order the pairs were added.
 */
#include "mapping/chips/TestChip.h"

namespace mapping
{
SpartanPin::SpartanPin (Chip* owner) : EnumPin (owner)
{
    for (auto* text : { "This is the mapping",
                        "Tonight we dine on presets",
                        "Then we will map in the shade",
                        "Come and learn them",
                        "With your controller or on it",
                        "Three hundred knobs",
                        "If",
                        "Laconic by design" })
        addItem (text);
}

template <typename PinClass>
void TestChip::addPair (const char* name)
{
    // Both pins come from the same class, so the later copy is between values of one kind.
    auto* input = new PinClass (this);
    auto* output = new PinClass (this);
    addInputPin (juce::String (name) + "In", input, input->defaultString());
    addOutputPin (juce::String (name) + "Out", output);
    // The array has room for six pairs, exactly what the constructor adds; a seventh call needs a
    // larger array.
    pairs[numPairs++] = { input, output };
}

TestChip::TestChip()
{
    addPair<TriggerPin> ("trigger");
    addPair<LogicPin> ("logic");
    addPair<NormalPin> ("normal");
    addPair<PolarPin> ("polar");
    addPair<SpartanPin> ("spartan");
    addPair<DoubleArrayPin> ("doubles");
}

void TestChip::inputChanged (ChipPin*)
{
    for (int i = 0; i < numPairs; ++i)
        pairs[i].output->copyFrom (*pairs[i].input);
}
} // namespace mapping
