#pragma once

#include "mapping/chips/TestChip.h"

namespace mapped
{
/** The test chip of the `mapped` plug-in: `mapping::TestChip` with five more pairs
    for the control model's action-kind pins ("action", "logicAction",
    "normalAction", "polarAction", "realAction", each as "<name>In" and
    "<name>Out"). Any input change copies every input to its output, the inherited
    pairs first.

    Threads: those of the circuit (see `mapping::CircuitLock`). */
class TestChip : public mapping::TestChip
{
public:
    TestChip();

    void inputChanged (mapping::ChipPin* pin) override;

private:
    struct PinPair
    {
        mapping::ChipPin* input;
        mapping::ChipPin* output;
    };

    template <typename PinClass>
    void addPair (const char* name);

    PinPair actionPairs[5] {};
    int numActionPairs = 0;
};
} // namespace mapped
