/*
 * Turns a centre frequency and a width in octaves into the coefficients process() uses, leaving
 * the filter's history alone so that a redesign can happen while audio runs.
 */
#include "effects/dsp/Biquad.h"

#include <algorithm>
#include <cmath>

namespace mofx
{
void Biquad::designBandPass (double frequency, double sampleRate, double octaves) noexcept
{
    // Negated so that a NaN rate also returns, keeping the previous coefficients.
    if (! (sampleRate > 0.0))
        return;
    const double f = std::clamp (std::isfinite (frequency) ? frequency : 10.0, 10.0, 0.49 * sampleRate);
    const double bw = std::max (std::isfinite (octaves) ? octaves : 0.01, 0.01);

    const double w = 2.0 * 3.141592653589793 * f / sampleRate;
    const double sinW = std::sin (w);
    const double alpha = sinW * std::sinh (0.34657359027997264 * bw * w / sinW);
    const double norm = 1.0 + alpha;
    b0 = alpha / norm;
    b1 = 0.0;
    b2 = -alpha / norm;
    a1 = -2.0 * std::cos (w) / norm;
    a2 = (1.0 - alpha) / norm;
}
} // namespace mofx
