/*
 * Converts a linear level to decibels, then to a piecewise-linear meter position.
 */
#include "engine/graph/processors/MeterPosition.h"

#include <cmath>

namespace quelbrane_engine
{
float levelToMeterPosition (float level) noexcept
{
    // The negated test also catches NaN, which would otherwise reach the logarithm.
    if (! (level > 0.0f))
        return 0.0f;
    const double d = 20.0 * std::log10 (static_cast<double> (level));
    double position;
    // Each offset is the previous stretch's end value, avoiding jumps: -60 dB gives 0.025 either
    // way.
    if (d < -70.0)
        position = 0.0;
    else if (d < -60.0)
        position = (d + 70.0) * 0.0025;
    else if (d < -50.0)
        position = (d + 60.0) * 0.005 + 0.025;
    else if (d < -40.0)
        position = (d + 50.0) * 0.0075 + 0.075;
    else if (d < -30.0)
        position = (d + 40.0) * 0.015 + 0.15;
    else if (d < -20.0)
        position = (d + 30.0) * 0.02 + 0.3;
    else
        position = (d + 20.0) * 0.025 + 0.5;
    // Level 1.0 is 0 dB: position 1.0, returned as 0.85.
    return static_cast<float> (position * 0.85);
}
} // namespace quelbrane_engine
