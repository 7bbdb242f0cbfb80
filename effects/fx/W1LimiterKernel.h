#pragma once

#include <atomic>
#include <cstdint>

namespace fx
{
/** The look-ahead limiter's kernel: every peak of a stereo signal stays under the ceiling.
    The audio is delayed by lookAhead (64) samples; the gain that meets the largest peak of
    the last 64 samples (scaled by the drive, 1 / threshold) is smoothed by two moving sums
    of 38 and 27 gains (38 x 27 = 1026) that span the same 64 samples, so the gain has come
    down before the peak leaves the delay line, and rises again with the release.

        W1LimiterKernel kernel;
        kernel.configure (1.0, 1.0, 0.2, 44100.0);   // threshold, ceiling, release s, rate
        kernel.reset();
        const float smallestGain = kernel.process (left, right, numSamples);

    The running sums are recomputed from fresh partial sums every 64 samples so rounding
    cannot accumulate. Threshold and ceiling changes glide (one-pole, 0.001 per sample); the
    release changes at once.

    Threads: configure may be called from any thread (it stores atomics the next process
    call takes); reset and process run on the audio thread and never allocate. */
class W1LimiterKernel
{
public:
    static constexpr int lookAhead = 64;
    static constexpr double sumScale = 1026.0;

    W1LimiterKernel() noexcept;

    /** threshold and ceiling as linear gains, release in seconds. */
    void configure (double threshold, double ceiling, double releaseSeconds, double sampleRate) noexcept;
    /** Empties the delay line and the sums: the next 64 samples come out silent. */
    void reset() noexcept;
    /** Limits n samples of the two rows in place (right may be null: one channel); answers
        the block's smallest gain, at most 1. */
    float process (float* left, float* right, int n) noexcept;

private:
    void takeSettings() noexcept;
    double runningPeak (double detected) noexcept;

    std::atomic<double> driveTarget { 1.0 };
    std::atomic<double> factorTarget { 1.0 / sumScale };
    std::atomic<double> releaseTarget { 0.0 };

    double previousDetected = 1.0;
    double max2[2] {};
    double max4[4] {};
    double max8[8] {};
    double max16[16] {};
    double max32[32] {};
    double history1[lookAhead] {};
    double history2[lookAhead] {};
    double delay[2][lookAhead] {};
    double sum1 = 0.0;
    double sum2 = 0.0;
    double currentGain = 1.0;
    double releaseCoefficient = 0.0;
    double drive = 1.0;
    double outputFactor = 1.0 / sumScale;
    double partial1 = 0.0;
    double partial2 = 0.0;
    int position = 0;
    float smoothedDrive = 1.0f;
    float smoothedFactor = static_cast<float> (1.0 / sumScale);
};
} // namespace fx
