#pragma once

#include "mapping/chips/ConverterChip.h"

/** Chips that convert a polar value (-1 .. 1) into a logic or a normal value.
    Each recomputes on every set of its input.

    Threads: driven by the thread that sets their input, one at a time (see
    `mapping::CircuitLock`). */
namespace mapping
{
class PolarToLogic : public ConverterChip<PolarPin, LogicPin> {};
class PolarToNormal : public ConverterChip<PolarPin, NormalPin> {};

/** "output" on when "input" is 0 or above. */
class PolarSign : public PolarToLogic
{
public:
    void inputChanged (ChipPin* pin) override;
};

/** "output" = the absolute value of "input". */
class PolarAbs : public PolarToNormal
{
public:
    void inputChanged (ChipPin* pin) override;
};

/** "output" = "input" times 0.5 plus 0.5: -1 gives 0, 0 gives 0.5, 1 gives 1. */
class PolarNorm : public PolarToNormal
{
public:
    void inputChanged (ChipPin* pin) override;
};
} // namespace mapping
