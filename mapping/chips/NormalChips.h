#pragma once

#include "mapping/chips/ConverterChip.h"

/** Chips that convert a normal value (0 .. 1): inversion, centring onto the
    polar range, range tests and discretisation into steps. Each recomputes on a
    change of any of its inputs.

    Threads: driven by the thread that sets their inputs, one at a time (see
    `mapping::CircuitLock`). */
namespace mapping
{
class NormalFilter : public ConverterChip<NormalPin, NormalPin> {};
class NormalToInteger : public ConverterChip<NormalPin, IntPin> {};
class NormalToLogic : public ConverterChip<NormalPin, LogicPin> {};
class NormalToPolar : public ConverterChip<NormalPin, PolarPin> {};
class NormalToSelector : public ConverterChip<NormalPin, IntPin> {};

/** "output" = 1 minus "input" while "on" is on, "input" while it is off. */
class NormalInvert : public NormalFilter
{
public:
    NormalInvert();
    void inputChanged (ChipPin* pin) override;

private:
    LogicPin* const on;
};

/** "output" = "input": the identity transfer, kept as a type of its own so
    that graphs can place a normal pass-through. */
class NormalMap : public NormalFilter
{
public:
    void inputChanged (ChipPin* pin) override;
};

/** "output" = 2 "input" minus 1: 0 gives -1, 0.5 gives 0, 1 gives 1. */
class NormalCenter : public NormalToPolar
{
public:
    void inputChanged (ChipPin* pin) override;
};

/** "output" on when "range begin" <= "input" <= "range end", both ends
    included; a begin above the end never matches. */
class NormalInRange : public NormalToLogic
{
public:
    NormalInRange();
    /** Stores the range before the pins are registered; registering then applies
        their default texts over it, so the range reads 0 .. 1 until a graph or a
        caller sets the pins. Graphs that leave the range unset rely on that. */
    NormalInRange (double rangeBegin, double rangeEnd);

    void inputChanged (ChipPin* pin) override;

private:
    NormalPin* const begin;
    NormalPin* const end;
};

/** "output" = "input" times "intervals", rounded in double precision (halves to
    the even neighbour). */
class NormalDiscretizeToInteger : public NormalToInteger
{
public:
    NormalDiscretizeToInteger();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const intervals;
};

/** "output" = "input" times "intervals", the product first narrowed to single
    precision and then rounded: a product just below a half (0.35 stored as a
    float, times 10) rounds up here where `NormalDiscretizeToInteger` rounds it
    down. */
class NormalDiscretizeToSelector : public NormalToSelector
{
public:
    NormalDiscretizeToSelector();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const intervals;
};
} // namespace mapping
