#pragma once

#include "effects/fx/TweakText.h"

#include <cmath>

namespace fx
{
/** The mappings between a tweak's normalised value x (0..1) and a unit's setting that the
    catalogue effects share, with their display texts. Plain values; any thread. */

/** A level range lo..hi dB: gain = 10^((lo + (hi - lo) x) / 20). */
struct LevelRange
{
    double lowDb;
    double highDb;

    double toGain (double x) const noexcept { return std::pow (10.0, (lowDb + (highDb - lowDb) * x) / 20.0); }
    /** A gain of 0 (or less) reads as the floor, 0. */
    double toNormal (double gain) const noexcept { return gain > 0.0 ? (20.0 * std::log10 (gain) - lowDb) / (highDb - lowDb) : 0.0; }
    /** "%2.1fdBFS" of the gain in dB; a gain of 0 shows the floor. */
    juce::String text (double gain) const { return formatTweakValue ("%2.1fdBFS", gain > 0.0 ? 20.0 * std::log10 (gain) : lowDb); }
};

/** a + b x. */
struct LinearRange
{
    double offset;
    double scale;

    double toValue (double x) const noexcept { return offset + scale * x; }
    double toNormal (double v) const noexcept { return (v - offset) / scale; }
};

/** "%3.2f%%" of a direct value times 100. */
inline juce::String percentText (double direct)
{
    return formatTweakValue ("%3.2f%%", direct * 100.0);
}

/** "%d%%" of a read-back normalised value times 100, cut to an integer. */
inline juce::String wholePercentText (double normal)
{
    return formatTweakValue ("%d%%", normal * 100.0);
}

inline juce::String hertzText (double hz)
{
    return formatTweakValue ("%5.2fHz", hz);
}

inline juce::String millisecondsText (double ms)
{
    return formatTweakValue ("%5.2fms", ms);
}

} // namespace fx
