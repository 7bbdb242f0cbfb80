#pragma once

#include "mapping/core/Pins.h"

/** Chips of integer values: absolute value, sign, rounding of a real value, and
    a gate that turns many small steps into one step.

    Threads: driven by the thread that sets their inputs, one at a time (see
    `mapping::CircuitLock`); the gate's running total relies on it. */
namespace mapping
{
/** "output" = the absolute value of "input"; the most negative value, which has
    no positive counterpart, stays itself. */
class IntegerAbs : public Chip
{
public:
    IntegerAbs();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    IntPin* const output;
};

/** "output" on when "input" is 0 or positive, off when negative. */
class IntegerSign : public Chip
{
public:
    IntegerSign();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    LogicPin* const output;
};

/** "output" = "input" rounded to the nearest integer, halves to the even
    neighbour (2.5 gives 2, 3.5 gives 4, -2.5 gives -2). */
class RoundDoubleToInteger : public Chip
{
public:
    RoundDoubleToInteger();
    void inputChanged (ChipPin* pin) override;

private:
    DoublePin* const input;
    IntPin* const output;
};

/** Adds every "incoming" step to a running total. Once the total's size reaches
    "gateValue", sets "outgoing" to "flushValue" (a positive total) or minus
    "flushValue" (otherwise) and starts the total again from 0 after that output
    has gone through. A change of "gateValue" or "flushValue" sets nothing and
    keeps the total. */
class IntegerAccumulatorGate : public Chip
{
public:
    IntegerAccumulatorGate();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const flushValue;
    IntPin* const gateValue;
    IntPin* const incoming;
    IntPin* const outgoing;
    int32_t total = 0;
};
} // namespace mapping
