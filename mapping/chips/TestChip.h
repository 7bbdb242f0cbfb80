#pragma once

#include "mapping/core/Pins.h"

namespace mapping
{
/** An enumeration pin with eight fixed texts, so tests and the graph editor have
    one enumeration whose items never change. */
class SpartanPin : public EnumPin
{
public:
    explicit SpartanPin (Chip* owner);
};

/** A chip for exercising circuits and graph documents: for each pin class it
    tests ("trigger", "logic", "normal", "polar", "spartan", "doubles") it has an
    input "<name>In" and an output "<name>Out", and any input change copies every
    input to its output, in that order (so a change of one input also fires
    "triggerOut" and re-sends the others).

    Threads: those of the circuit (see `CircuitLock`). */
class TestChip : public Chip
{
public:
    TestChip();

    void inputChanged (ChipPin* pin) override;

private:
    struct PinPair
    {
        ChipPin* input;
        ChipPin* output;
    };

    template <typename PinClass>
    void addPair (const char* name);

    PinPair pairs[6] {};
    int numPairs = 0;
};
} // namespace mapping
