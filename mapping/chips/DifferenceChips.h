#pragma once

#include "mapping/core/Pins.h"

/** Chips that output the difference between successive input values: plain
    integer differences, and the differences of controller values that wrap
    around at the end of their range (7-bit and 14-bit relative encoders and
    endless knobs), which read a jump over the end of the range as a small step
    past the wrap point.

    Threads: driven by the thread that sets their input, one at a time (see
    `mapping::CircuitLock`); the remembered values rely on it. */
namespace mapping
{
/** "output" = "input" minus the previous input (a 32-bit difference that wraps
    on overflow). The previous input starts at 0, so the first event outputs the
    input itself. */
class IntegerDifferenciation : public Chip
{
public:
    IntegerDifferenciation();
    void inputChanged (ChipPin* pin) override;

private:
    IntPin* const input;
    IntPin* const output;
    int32_t last = 0;
};

/** The difference of two successive values of a controller whose values wrap
    around at `range`, judged from the direction of the step before.

    A fall of at least `threshold` right after a rise is read as a rise past the
    end of the range (the difference plus `range`), and a rise of at least
    `threshold` right after a fall as a fall past 0 (minus `range`). After a
    repeated value, or in the same direction, the difference passes unchanged:
    a knob that turned one way and seems to jump a quarter of its range back has
    far more likely gone on turning over the end. The raw values are remembered,
    never the corrected differences. */
class WrappingDifference
{
public:
    constexpr WrappingDifference (int rangeToUse, int thresholdToUse) noexcept
        : range (rangeToUse), threshold (thresholdToUse) {}

    /** Takes the next raw value and returns the step it makes. */
    int next (int value) noexcept;

private:
    int range, threshold;
    int last = 0, beforeLast = 0;
};

/** The wrapping difference of a 7-bit controller value (range 128, threshold 32). */
class MidiValueWrappingDifferenciation : public Chip
{
public:
    MidiValueWrappingDifferenciation();
    void inputChanged (ChipPin* pin) override;

private:
    UnsignedCharPin* const input;
    IntPin* const output;
    WrappingDifference difference { 128, 32 };
};

/** The wrapping difference of a 14-bit controller value (range 16384, threshold 4096). */
class HiResMidiValueWrappingDifferenciation : public Chip
{
public:
    HiResMidiValueWrappingDifferenciation();
    void inputChanged (ChipPin* pin) override;

private:
    UnsignedShortPin* const input;
    IntPin* const output;
    WrappingDifference difference { 16384, 4096 };
};
} // namespace mapping
