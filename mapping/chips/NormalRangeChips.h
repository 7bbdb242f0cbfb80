#pragma once

#include "mapping/chips/NormalChips.h"

/** Chips that map parts of the normal range linearly onto polar, integer or
    selector ranges. With a forward and a backward part of the normal range they
    turn the value of a relative encoder or endless knob into signed increments.

    A range pin holds a pair: (a, b) of a normal range, (c, d) of a target range,
    each in its stored order. A value x in (a, b) maps to
    (x - a) (d - c) / (b - a) + c, and to c when b equals a; nothing is clamped,
    so values outside the range extrapolate. These chips react to "input" only:
    a changed range takes effect with the next input.

    Threads: driven by the thread that sets their inputs, one at a time (see
    `mapping::CircuitLock`). */
namespace mapping
{
/** "input" inside "negativeNormalRange" (a <= x <= b, in stored order) maps onto
    -1 .. 0; else inside "positiveNormalRange" onto 0 .. 1; else "output" is 0.
    An empty range (b equal to a) gives 0. */
class NormalMapToPolar : public NormalToPolar
{
public:
    NormalMapToPolar();
    void inputChanged (ChipPin* pin) override;

private:
    Double2Pin* const negativeNormalRange;
    Double2Pin* const positiveNormalRange;
};

/** "input" inside "forwardNormalRange" maps onto "forwardIntegerRange", else
    inside "backwardNormalRange" onto "backwardIntegerRange", rounded (halves to
    the even neighbour); outside both "output" is 0. Inside means between the two
    ends in either order, or within 0.00001 of either end, so a float input just
    past an end still counts. */
class NormalMapToInteger : public NormalToInteger
{
public:
    NormalMapToInteger();
    void inputChanged (ChipPin* pin) override;

private:
    Int2Pin* const backwardIntegerRange;
    Double2Pin* const backwardNormalRange;
    Int2Pin* const forwardIntegerRange;
    Double2Pin* const forwardNormalRange;
};

/** "output" = "input" mapped from "normalRange" onto "selectorRange", rounded;
    no containment test. */
class NormalMapToSelector : public NormalToSelector
{
public:
    NormalMapToSelector();
    void inputChanged (ChipPin* pin) override;

private:
    Int2Pin* const selectorRange;
    Double2Pin* const normalRange;
};

/** Splits a mapped value into increments and decrements: "input" inside
    "forwardNormalRange" (ends included, either order) maps onto
    "forwardSelectorRange", else inside "backwardNormalRange" onto
    "backwardSelectorRange", rounded; a negative result r sets "decOutput" to
    -r, any other sets "incOutput" to r. Outside both ranges "incOutput" is set
    to 0. One output is set per input. */
class NormalMapToIncDecSelector : public Chip
{
public:
    NormalMapToIncDecSelector();
    void inputChanged (ChipPin* pin) override;

private:
    NormalPin* const input;
    IntPin* const incOutput;
    IntPin* const decOutput;
    Int2Pin* const backwardSelectorRange;
    Double2Pin* const backwardNormalRange;
    Int2Pin* const forwardSelectorRange;
    Double2Pin* const forwardNormalRange;
};
} // namespace mapping
