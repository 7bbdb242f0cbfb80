/*
 * Computes a gain for each incoming sample and applies it to the sample that entered 64 steps
 * earlier. The path runs from the driven level through a running maximum, its reciprocal, the
 * release and two moving sums to the delayed audio. One position index drives all the ring
 * buffers, so they advance together.
 */
#include "effects/fx/W1LimiterKernel.h"

#include <algorithm>
#include <cmath>

namespace fx
{
namespace
{
    // Chained, the sums reach over 38 + 27 - 1 = 64 gains, matching lookAhead. Their product is
    // sumScale, so a changed length needs a changed scale.
    constexpr int limiterFirstSumLength = 38;
    constexpr int limiterSecondSumLength = 27;
    constexpr float limiterSmoothing = 0.001f;

    // Swaps in the value for the one written N samples ago and answers the larger. N must divide
    // 64, or the wrap of position would break that spacing.
    template <std::size_t N>
    double limiterMaxInto (double (&slots)[N], int position, double value) noexcept
    {
        double& slot = slots[static_cast<std::size_t> (position) % N];
        const double replaced = slot;
        slot = value;
        return std::max (replaced, value);
    }
} // namespace

W1LimiterKernel::W1LimiterKernel() noexcept
{
    configure (1.0, 1.0, 0.2, 44100.0);
    reset();
}

void W1LimiterKernel::configure (double threshold, double ceiling, double releaseSeconds, double sampleRate) noexcept
{
    // Any thread: the audio thread takes the three at its next block.
    driveTarget.store (1.0 / threshold, std::memory_order_relaxed);
    // Undoes the drive and the sums' scale. With threshold 0.5 and ceiling 1, a steady 0.8 is
    // detected as 1.6, giving gain 0.625; the factor makes that 1.25, and 0.8 * 1.25 = 1.0, the
    // ceiling.
    factorTarget.store (ceiling / (threshold * sumScale), std::memory_order_relaxed);
    const double samples = releaseSeconds * sampleRate;
    // After this many samples the remaining distance to the target gain is a tenth: 0.2 s at 44100
    // Hz is 8820 samples. Zero samples give 0, an immediate release.
    releaseTarget.store (samples > 0.0 ? std::pow (0.1, 1.0 / samples) : 0.0, std::memory_order_relaxed);
}

void W1LimiterKernel::takeSettings() noexcept
{
    drive = driveTarget.load (std::memory_order_relaxed);
    outputFactor = factorTarget.load (std::memory_order_relaxed);
    releaseCoefficient = releaseTarget.load (std::memory_order_relaxed);
}

void W1LimiterKernel::reset() noexcept
{
    takeSettings();
    position = 0;
    previousDetected = 1.0;
    std::fill (std::begin (max2), std::end (max2), 1.0);
    std::fill (std::begin (max4), std::end (max4), 1.0);
    std::fill (std::begin (max8), std::end (max8), 1.0);
    std::fill (std::begin (max16), std::end (max16), 1.0);
    std::fill (std::begin (max32), std::end (max32), 1.0);
    std::fill (std::begin (history1), std::end (history1), 0.0);
    std::fill (std::begin (history2), std::end (history2), 0.0);
    for (auto& line : delay)
        std::fill (std::begin (line), std::end (line), 0.0);
    sum1 = sum2 = partial1 = partial2 = 0.0;
    currentGain = 1.0;
    // The smoothed values jump to their targets here, so no glide follows a reset.
    smoothedDrive = static_cast<float> (drive);
    smoothedFactor = static_cast<float> (outputFactor);
}

double W1LimiterKernel::runningPeak (double detected) noexcept
{
    // A tree of pairwise maxima: each level holds the maxima of the level below over twice
    // the span, so five updates give the maximum of the last 64 detector values.
    const double m1 = std::max (previousDetected, detected);
    const double m2 = limiterMaxInto (max2, position, m1);
    const double m3 = limiterMaxInto (max4, position, m2);
    const double m4 = limiterMaxInto (max8, position, m3);
    const double m5 = limiterMaxInto (max16, position, m4);
    const double peak = limiterMaxInto (max32, position, m5);
    previousDetected = detected;
    return peak;
}

float W1LimiterKernel::process (float* left, float* right, int n) noexcept
{
    takeSettings();
    double smallest = sumScale;
    for (int s = 0; s < n; ++s)
    {
        smoothedDrive += (static_cast<float> (drive) - smoothedDrive) * limiterSmoothing;
        smoothedFactor += (static_cast<float> (outputFactor) - smoothedFactor) * limiterSmoothing;

        const double a = left[s];
        const double b = right != nullptr ? static_cast<double> (right[s]) : a;
        // The floor of 1.0 keeps the gain from rising above 1 for levels under the threshold.
        const double detected = std::max (std::max (std::abs (a), std::abs (b)) * smoothedDrive, 1.0);
        const double peak = runningPeak (detected);

        double v = 1.0 / peak;
        // Only a rising gain is slowed; a falling one is taken at once and left to the sums to
        // smooth.
        if (currentGain < v)
            v += (currentGain - v) * releaseCoefficient;
        currentGain = v;

        if (position == 0)
            partial1 = partial2 = 0.0;

        sum1 += v - history1[(position + lookAhead - limiterFirstSumLength) % lookAhead];
        history1[position] = v;
        partial1 += v;
        // By this position the partial sum holds exactly the last 38 gains, so it can replace the
        // running sum and drop its rounding error.
        if (position == limiterFirstSumLength - 1)
            sum1 = partial1;

        const double previousSum2 = sum2;
        sum2 += sum1 - history2[(position + lookAhead - limiterSecondSumLength) % lookAhead];
        history2[position] = sum1;
        partial2 += sum1;
        if (position == limiterSecondSumLength - 1)
            sum2 = partial2;

        // The sum from before this sample is needed: its 64 gains each saw the sample now leaving
        // the delay, whereas the newest gain's window has just lost it.
        const double gain = static_cast<double> (smoothedFactor) * previousSum2;
        left[s] = static_cast<float> (std::clamp (gain * delay[0][position], -1.0, 1.0));
        delay[0][position] = a;
        if (right != nullptr)
        {
            right[s] = static_cast<float> (std::clamp (gain * delay[1][position], -1.0, 1.0));
            delay[1][position] = b;
        }

        smallest = std::min (smallest, sum2);
        position = (position + 1) % lookAhead;
    }
    // A full sum of 1026 means gain 1; an empty block also answers 1.
    return static_cast<float> (std::min (smallest / sumScale, 1.0));
}
} // namespace fx
