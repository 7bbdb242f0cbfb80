#pragma once

#include "mapping/core/Pins.h"

/** Chips that scale a value by a factor. The normal and polar results are
    limited to their kind's range; the integer results are not. Any input change
    recomputes, so a change of "factor" alone sets the output.

    Threads: driven by the thread that sets their inputs, one at a time (see
    `mapping::CircuitLock`). */
namespace mapping
{
/** "output" = "input" times "factor", the 32-bit product wrapping on overflow. */
class IntegerFactor : public Chip
{
public:
    IntegerFactor();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    IntPin* const factor;
    IntPin* const output;
};

/** "output" = "factor" times "input", limited to 0 .. 1. */
class IntegerNormalFactor : public Chip
{
public:
    IntegerNormalFactor();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    DoublePin* const factor;
    NormalPin* const output;
};

/** "output" = "input" times "factor", limited to 0 .. 1. */
class NormalFactor : public Chip
{
public:
    NormalFactor();
    void inputChanged (ChipPin* pin) override;

private:
    NormalPin* const input;
    DoublePin* const factor;
    NormalPin* const output;
};

/** "output" = "input" times "factor", limited to -1 .. 1. */
class PolarFactor : public Chip
{
public:
    PolarFactor();
    void inputChanged (ChipPin* pin) override;

private:
    PolarPin* const input;
    DoublePin* const factor;
    PolarPin* const output;
};

/** "output" = "factor" (0 .. 1) times "input", rounded to the nearest integer
    with halves to the even neighbour. */
class RoundedNormalIntegerFactor : public Chip
{
public:
    RoundedNormalIntegerFactor();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    NormalPin* const factor;
    IntPin* const output;
};
} // namespace mapping
