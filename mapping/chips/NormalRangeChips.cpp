/*
 * Maps a normal value through configurable ranges onto polar values, integers or separate up and
 * down steps. The helpers at the top test whether a range contains the value and interpolate
 * within it; each chip picks its own containment test, so they differ at range ends and for
 * reversed ranges. All the chips react to their input pin alone: a changed range takes effect with
 * the next input value and sends nothing by itself. Where two ranges share an end, the one tested
 * first wins.
 */
#include "mapping/chips/NormalRangeChips.h"

#include <cmath>
#include <cstdint>

namespace mapping
{
namespace normal_range_maps
{
// Interpolates without clamping, so x outside the source range gives a result outside the target.
// With 0 .. 0.5 onto 0 .. 63, 0.25 gives 31.5, which the callers then round to 32.
double mapLinear (double x, const Double2Pin& from, const Int2Pin& to)
{
    const auto a = from.getValue (0), b = from.getValue (1);
    const auto c = (double) to.getValue (0), d = (double) to.getValue (1);
    // An empty source range would divide by zero; it yields the start of the target instead.
    if (b == a)
        return c;
    return (x - a) * (d - c) / (b - a) + c;
}

// An exact comparison is enough, since only a difference of exactly 0 breaks the division in
// position().
bool isEmpty (const Double2Pin& range)
{
    return range.getValue (1) == range.getValue (0);
}

// Where x lies in (a, b), 0 at a and 1 at b; only for a range that is not empty.
double position (const Double2Pin& range, double x)
{
    const auto a = range.getValue (0), b = range.getValue (1);
    return (x - a) / (b - a);
}

// A range stored with its larger end first contains nothing here, unlike in the two tests below.
bool containsInStoredOrder (const Double2Pin& range, double x)
{
    return range.getValue (0) <= x && x <= range.getValue (1);
}

// Accepts the ends in either order, so a range of 1 down to 0.5 still contains 0.75, and
// mapLinear() then runs backwards through it.
bool containsInclusive (const Double2Pin& range, double x)
{
    const auto a = range.getValue (0), b = range.getValue (1);
    return (a <= x && x <= b) || (b <= x && x <= a);
}

// The tolerance lets a float input that lands a hair past an end (0.500004 for a
// range ending at 0.5) still count as inside.
bool containsWithTolerance (const Double2Pin& range, double x)
{
    constexpr double tolerance = 0.00001;
    const auto a = range.getValue (0), b = range.getValue (1);
    // The distance tests also admit the exact ends, which the strict comparisons leave out, and
    // let an empty range match at its single point.
    return (a < x && x < b) || (b < x && x < a) || std::abs (x - a) <= tolerance || std::abs (x - b) <= tolerance;
}
} // namespace normal_range_maps

NormalMapToPolar::NormalMapToPolar() : negativeNormalRange (new Double2Pin (this)), positiveNormalRange (new Double2Pin (this))
{
    addInputPin ("negativeNormalRange", negativeNormalRange, "0 0.5");
    addInputPin ("positiveNormalRange", positiveNormalRange, "0.5 1");
}

void NormalMapToPolar::inputChanged (ChipPin* pin)
{
    if (pin != input)
        return;

    const auto x = input->getValue();
    double result = 0.0;
    // The negative half ends at 0 and the positive half starts there. With the default ranges 0
    // gives -1, 0.25 gives -0.5, 0.5 gives 0 from either half, and 0.75 gives 0.5. A value in
    // neither range leaves the result at 0.
    if (normal_range_maps::containsInStoredOrder (*negativeNormalRange, x))
        result = normal_range_maps::isEmpty (*negativeNormalRange) ? 0.0 : normal_range_maps::position (*negativeNormalRange, x) - 1.0;
    else if (normal_range_maps::containsInStoredOrder (*positiveNormalRange, x))
        result = normal_range_maps::isEmpty (*positiveNormalRange) ? 0.0 : normal_range_maps::position (*positiveNormalRange, x);

    output->setValue (result);
}

NormalMapToInteger::NormalMapToInteger()
    : backwardIntegerRange (new Int2Pin (this)),
      backwardNormalRange (new Double2Pin (this)),
      forwardIntegerRange (new Int2Pin (this)),
      forwardNormalRange (new Double2Pin (this))
{
    addInputPin ("backwardIntegerRange", backwardIntegerRange, "-64 -1");
    addInputPin ("backwardNormalRange", backwardNormalRange, "0.5 1");
    addInputPin ("forwardIntegerRange", forwardIntegerRange, "0 63");
    addInputPin ("forwardNormalRange", forwardNormalRange, "0 0.5");
}

void NormalMapToInteger::inputChanged (ChipPin* pin)
{
    if (pin != input)
        return;

    const auto x = input->getValue();
    // Forward is tested first, so with the default ranges the shared end 0.5 gives 63 and not -64.
    // An input of 0.500004 is also taken as forward, and its slight overshoot rounds away to 63.
    if (normal_range_maps::containsWithTolerance (*forwardNormalRange, x))
        output->setValue (juce::roundToInt (normal_range_maps::mapLinear (x, *forwardNormalRange, *forwardIntegerRange)));
    else if (normal_range_maps::containsWithTolerance (*backwardNormalRange, x))
        output->setValue (juce::roundToInt (normal_range_maps::mapLinear (x, *backwardNormalRange, *backwardIntegerRange)));
    else
        output->setValue (0);
}

NormalMapToSelector::NormalMapToSelector() : selectorRange (new Int2Pin (this)), normalRange (new Double2Pin (this))
{
    addInputPin ("selectorRange", selectorRange, "0 100");
    addInputPin ("normalRange", normalRange, "0 1");
}

void NormalMapToSelector::inputChanged (ChipPin* pin)
{
    if (pin != input)
        return;

    // No containment test comes first: with a normal range of 0 .. 0.5, an input of 1 maps to 200
    // on the default selector range.
    output->setValue (juce::roundToInt (normal_range_maps::mapLinear (input->getValue(), *normalRange, *selectorRange)));
}

NormalMapToIncDecSelector::NormalMapToIncDecSelector()
    : input (new NormalPin (this)),
      incOutput (new IntPin (this)),
      decOutput (new IntPin (this)),
      backwardSelectorRange (new Int2Pin (this)),
      backwardNormalRange (new Double2Pin (this)),
      forwardSelectorRange (new Int2Pin (this)),
      forwardNormalRange (new Double2Pin (this))
{
    addInputPin ("input", input, "0");
    addOutputPin ("incOutput", incOutput);
    addOutputPin ("decOutput", decOutput);
    addInputPin ("backwardSelectorRange", backwardSelectorRange, "-64 -1");
    addInputPin ("backwardNormalRange", backwardNormalRange, "0.5 1");
    addInputPin ("forwardSelectorRange", forwardSelectorRange, "0 63");
    addInputPin ("forwardNormalRange", forwardNormalRange, "0 0.5");
}

void NormalMapToIncDecSelector::inputChanged (ChipPin* pin)
{
    if (pin != input)
        return;

    const auto x = input->getValue();
    int result = 0;
    // Has no tolerance, so by default 0.5 is forward and gives 63, while 0.500004 already falls in
    // the backward range and gives -64.
    if (normal_range_maps::containsInclusive (*forwardNormalRange, x))
        result = juce::roundToInt (normal_range_maps::mapLinear (x, *forwardNormalRange, *forwardSelectorRange));
    else if (normal_range_maps::containsInclusive (*backwardNormalRange, x))
        result = juce::roundToInt (normal_range_maps::mapLinear (x, *backwardNormalRange, *backwardSelectorRange));
    else
    {
        // A value outside both ranges resets only the increment output; the decrement output is
        // not set.
        incOutput->setValue (0);
        return;
    }

    // The sign of the result picks the output, not the range that matched, and the other output
    // keeps its last value. By default 0.75 maps to -32.5, rounds to -32 and sends 32 as a
    // decrement. The unsigned negation avoids overflow for the most negative result.
    if (result < 0)
        decOutput->setValue ((int32_t) (0u - (uint32_t) result));
    else
        incOutput->setValue (result);
}
} // namespace mapping
