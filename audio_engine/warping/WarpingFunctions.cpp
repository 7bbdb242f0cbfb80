/*
 * Splits a play speed into a stretch factor and a resample factor whose product is the speed, up
 * to rounding. A pad's MultiWarpingFunction forwards to the selected shared function, where
 * mapSigned takes off the sign, map splits the magnitude and the direction returns as a flag.
 */
#include "audio_engine/warping/WarpingFunctions.h"

#include <cmath>

namespace vorx
{
WarpingFactors WarpingFunction::mapSigned (float speed) const
{
    if (! std::signbit (speed))
        return map (speed);
    auto factors = map (-speed);
    factors.reversed = true;
    return factors;
}

WarpingFactors ResampleWarpingFunction::map (float speed) const
{
    return { false, 1.0f, 1.0f, speed, speed };
}

WarpingFactors StretchWarpingFunction::map (float speed) const
{
    // The stretch is clamped and the quotient left to the resampler: with limits 0.1 and 2, speed
    // 3 gives stretch 2 and resample 1.5.
    if (speed < minStretch)
        return { false, minStretch, 1.0f, speed / minStretch, speed };
    if (speed > maxStretch)
        return { false, maxStretch, 1.0f, speed / maxStretch, speed };
    return { false, speed, 1.0f, 1.0f, speed };
}

// The low line takes resample from a at speed a to 1 at b, the high line from 1 at c to d at d, so
// stretch is 1 at both outer corners.
HybridWarpingFunction::HybridWarpingFunction (double a, double b, double c, double d) noexcept
    : a (a), b (b), c (c), d (d),
      lowSlope ((1.0 - a) / (b - a)),
      lowOffset (a - lowSlope * a),
      highSlope ((d - 1.0) / (d - c)),
      highOffset (1.0 - highSlope * c)
{
}

WarpingFactors HybridWarpingFunction::map (float speed) const
{
    const double x = speed;
    if (x < a || x > d)
        return { false, 1.0f, 1.0f, speed, speed };
    if (x >= b && x <= c)
        return { false, speed, 1.0f, 1.0f, speed };
    // With a = 1/3 and b = 2/3 the low line is 2x - 1/3: speed 0.5 gives resample 2/3 and stretch
    // 0.75.
    const double resample = x < b ? lowSlope * x + lowOffset : highSlope * x + highOffset;
    return { false, static_cast<float> (x / resample), 1.0f, static_cast<float> (resample), speed };
}

MultiWarpingFunction::MultiWarpingFunction() noexcept : selected (&getWarpingFunction (hybridIndex)) {}

void MultiWarpingFunction::setMode (int index) noexcept
{
    selectedIndex = index == resampleIndex || index == stretchIndex ? index : hybridIndex;
    selected = &getWarpingFunction (selectedIndex);
}

WarpingFactors MultiWarpingFunction::map (float speed) const
{
    return selected->mapSigned (speed);
}

const WarpingFunction& getWarpingFunction (int index)
{
    static const ResampleWarpingFunction resampling;
    static const StretchWarpingFunction stretching (0.1f, 2.0f);
    // The corners as the doubles 1/3, 2/3, 1 + 1/3 and 1 + 2/3.
    static const HybridWarpingFunction hybrid (0.3333333333333333, 0.6666666666666666, 1.3333333333333333, 1.6666666666666665);
    static const WarpingFunction* const table[] = { &resampling, &stretching, &hybrid };
    return *table[index >= 0 && index <= 2 ? index : 2];
}
} // namespace vorx
