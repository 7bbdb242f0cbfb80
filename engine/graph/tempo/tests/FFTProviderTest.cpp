/*
 * Checks a provider that keeps recent audio in a ring and turns it into a 1,024-bin magnitude
 * spectrum. Each test prepares it for a sample rate, which sizes the ring, then pushes stereo
 * blocks; for a spectrum the order is pushBlock, computeSpectrum, getSpectrum. The shared signal
 * helper fills the two channels differently, so a test can tell which one it reads.
 */
#include "engine/graph/tempo/FFTProvider.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quelbrane_engine
{
namespace
{
// Channel 0 is a sine and channel 1 counts samples. Both run on from firstSample, so consecutive
// blocks join without a jump and a value from channel 1 tells its own place in the stream.
juce::AudioBuffer<float> fftProviderSine (int samples, double cyclesPerSample, int firstSample)
{
    juce::AudioBuffer<float> block (2, samples);
    for (int i = 0; i < samples; ++i)
    {
        block.setSample (0, i, static_cast<float> (std::sin (2.0 * M_PI * cyclesPerSample * (firstSample + i))));
        block.setSample (1, i, static_cast<float> (firstSample + i));
    }
    return block;
}

TEST (FFTProviderSpectrum, ASinePeaksInItsBinAndFewSamplesKeepThePreviousSpectrum)
{
    FFTProvider provider;
    provider.prepareFFT (48000.0);
    EXPECT_EQ (provider.getRingCapacity(), 614400);

    std::vector<float> out (1024, -1.0f);
    provider.pushBlock (fftProviderSine (2048, 100.0 / 2048.0, 0));
    provider.computeSpectrum();
    EXPECT_EQ (provider.getSpectrum (out.data(), 1024, 0.0f), 1024);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));

    // 2,048 samples were not enough and the output was zero; the 2,049th brings the first real
    // spectrum. The sine makes 100 whole cycles in 2,048 samples, hence the peak in bin 100.
    provider.pushBlock (fftProviderSine (1, 100.0 / 2048.0, 2048));
    provider.computeSpectrum();
    provider.getSpectrum (out.data(), 1024, 0.0f);
    const auto peak = std::max_element (out.begin(), out.end()) - out.begin();
    EXPECT_EQ (peak, 100);
    EXPECT_GT (out[100], 100.0f * out[300]);
}

TEST (FFTProviderSpectrum, SmoothingHalfGivesTheMeanAndInfinitiesClearTheOutput)
{
    FFTProvider provider;
    provider.prepareFFT (44100.0);
    provider.pushBlock (fftProviderSine (4096, 0.1, 0));
    provider.computeSpectrum();
    std::vector<float> fresh (1024);
    provider.getSpectrum (fresh.data(), 1024, 0.0f);

    // The caller's array supplies the previous values and receives the smoothed ones: at 0.5, a
    // bin holding 3.0 with a fresh value of 1.0 becomes 2.0.
    std::vector<float> previous (1024, 3.0f);
    EXPECT_EQ (provider.getSpectrum (previous.data(), 1024, 0.5f), 1024);
    for (size_t k = 0; k < 1024; ++k)
        EXPECT_FLOAT_EQ (previous[k], 0.5f * (3.0f + fresh[k]));

    std::vector<float> withInfinity (8, 1.0f);
    // One infinity must clear all eight values. Half of an infinity is still infinite, so
    // smoothing alone would never get rid of it.
    withInfinity[3] = -INFINITY;
    provider.getSpectrum (withInfinity.data(), 8, 0.5f);
    EXPECT_TRUE (std::all_of (withInfinity.begin(), withInfinity.end(), [] (float v) { return v == 0.0f; }));

    std::vector<float> longer (2000, 7.0f);
    provider.getSpectrum (longer.data(), 2000, 0.0f);
    EXPECT_EQ (longer[1024], 7.0f);
}

TEST (FFTProviderSamples, ReadsTheNewestSamplesOfOneChannelAndZeroFillsTheRest)
{
    FFTProvider provider;
    std::vector<float> out (6, -1.0f);
    provider.readSamples (out.data(), 6, 1);
    EXPECT_TRUE (std::all_of (out.begin(), out.end(), [] (float v) { return v == 0.0f; }));

    provider.prepareFFT (1000.0); // a small ring: 12,800 samples
    ASSERT_EQ (provider.getRingCapacity(), 12800);
    provider.pushBlock (fftProviderSine (4, 0.0, 0));
    std::vector<float> few (6, -1.0f);
    provider.readSamples (few.data(), 6, 1);
    EXPECT_EQ (few, (std::vector<float> { 0.0f, 1.0f, 2.0f, 3.0f, 0.0f, 0.0f }));

    // Wrap the ring: the newest samples come back in order across the seam.
    provider.pushBlock (fftProviderSine (12800, 0.0, 4));
    // Samples 0 to 12,806 have now gone in, seven more than the ring holds, so the oldest seven
    // are overwritten.
    provider.pushBlock (fftProviderSine (3, 0.0, 12804));
    std::vector<float> newest (4);
    provider.readSamples (newest.data(), 4, 1);
    EXPECT_EQ (newest, (std::vector<float> { 12803.0f, 12804.0f, 12805.0f, 12806.0f }));
    provider.readSamples (newest.data(), 4, 5);
    EXPECT_EQ (newest, (std::vector<float> (4, 0.0f)));

    provider.releaseFFT();
    EXPECT_EQ (provider.getRingFill(), 0);
    // After release these calls have no ring to work on and must simply return.
    provider.pushBlock (fftProviderSine (4, 0.0, 0));
    provider.computeSpectrum();
}

TEST (FFTProviderSpectrum, ThePerBlockWorkNeitherAllocatesNorLocks)
{
    FFTProvider provider;
    provider.prepareFFT (192000.0);
    const auto block = fftProviderSine (512, 0.05, 0);
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        core::ScopedRealtimeThread audioThread;
        quelbrane_testing::AllocationCounter counter;
        // Twenty blocks make 10,240 samples. The first four reach only 2,048, so the transform
        // runs from the fifth on and its work is counted too.
        for (int i = 0; i < 20; ++i)
        {
            provider.pushBlock (block);
            provider.computeSpectrum();
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
}
} // namespace
} // namespace quelbrane_engine
