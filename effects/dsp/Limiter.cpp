#include "effects/dsp/Limiter.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mofx
{
void Limiter::process (float& left, float& right) noexcept
{
    const double l = left;
    const double r = right;
    const double peak = std::max (std::abs (l), std::abs (r));
    // A frame that is not a number would leave the gain NaN for good.
    if (! (peak <= std::numeric_limits<double>::max()))
    {
        left = right = 0.0f;
        return;
    }
    const double level = peak * gain;
    // The gain that puts this frame exactly on the threshold; infinite for silence.
    const double fit = peak > 0.0 ? threshold / peak : HUGE_VAL;

    if (threshold < level)
        gain = std::max (gain - (level - threshold) * attack, fit);
    else
        gain = std::min (gain + (1.0 - gain) * release, std::max (gain, fit));

    left = static_cast<float> (l * outputGain * gain);
    right = static_cast<float> (r * outputGain * gain);
}
} // namespace mofx
