#pragma once

#include "effects/zelp/Backend.h"
#include "effects/zelp/IIRFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

/** Offline rendering and measuring for the filter tests. */
namespace iirtest
{
constexpr double pi = 3.141592653589793;

/** The rates the program opens. */
inline const std::vector<double>& programRates()
{
    static const std::vector<double> rates { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    return rates;
}

/** Switches the back end to a mode for one test and back to the start-up choice after. */
class ModeScope
{
public:
    explicit ModeScope (int mode) { EXPECT_TRUE (zelp::Backend::instance()->setMode (mode)); }
    ~ModeScope() { zelp::Backend::initialise(); }
    ModeScope (const ModeScope&) = delete;
    ModeScope& operator= (const ModeScope&) = delete;
};

inline std::vector<float> sine (double frequency, double sampleRate, int count, double amplitude = 0.5, int start = 0)
{
    std::vector<float> out (static_cast<size_t> (count));
    for (int n = 0; n < count; ++n)
        out[static_cast<size_t> (n)] = static_cast<float> (amplitude * std::sin (2.0 * pi * frequency * (n + start) / sampleRate));
    return out;
}

/** The amplitude of one frequency in a block, through a Hann window (little leakage even
    without a whole number of cycles). */
inline double amplitudeAt (const float* samples, int count, double frequency, double sampleRate)
{
    std::complex<double> sum = 0.0;
    double windowSum = 0.0;
    for (int n = 0; n < count; ++n)
    {
        const double w = 0.5 - 0.5 * std::cos (2.0 * pi * n / count);
        sum += w * static_cast<double> (samples[n]) * std::polar (1.0, -2.0 * pi * frequency * n / sampleRate);
        windowSum += w;
    }
    return 2.0 * std::abs (sum) / windowSum;
}

/** The filter's gain in dB at a frequency: a sine runs through it until it settles, then
    the output is measured over at least 20 cycles. */
inline double measuredGainDb (zelp::IIRFilter& filter, double frequency, double sampleRate, double settleSeconds = 0.06)
{
    const int settle = static_cast<int> (settleSeconds * sampleRate);
    const int measure = std::max (4096, static_cast<int> (std::ceil (20.0 * sampleRate / frequency)));
    auto signal = sine (frequency, sampleRate, settle + measure);
    filter.reset();
    for (int start = 0; start < settle + measure; start += 512)
        filter.process (signal.data() + start, std::min (512, settle + measure - start));
    const double amplitude = amplitudeAt (signal.data() + settle, measure, frequency, sampleRate);
    return 20.0 * std::log10 (std::max (amplitude / 0.5, 1.0e-12));
}

/** |B(e^jw) / A(e^jw)| of a direct form held as b0..bN, a0..aN. */
inline double directFormMagnitude (const double* taps, int order, double frequency, double sampleRate)
{
    std::complex<double> b = 0.0, a = 0.0;
    for (int k = 0; k <= order; ++k)
    {
        const auto z = std::polar (1.0, -2.0 * pi * frequency * k / sampleRate);
        b += taps[k] * z;
        a += taps[order + 1 + k] * z;
    }
    return std::abs (b / a);
}

inline double toDb (double magnitude)
{
    return 20.0 * std::log10 (magnitude);
}
} // namespace iirtest
