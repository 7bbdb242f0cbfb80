#pragma once

#include "effects/units/Unit.h"
#include "effects/zelp/Backend.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

/** Offline rendering for the unit tests: stereo signals as two rows, rendered through a
    unit in blocks of chosen sizes, in place, with JUCE buffers that refer to the rows
    (so a renderStereo allocates nothing of its own). */
namespace unitSignals
{
inline constexpr double unitTestRates[] { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

struct StereoSignal
{
    StereoSignal() = default;
    explicit StereoSignal (int samples) : left (static_cast<std::size_t> (samples)), right (static_cast<std::size_t> (samples)) {}

    int size() const { return static_cast<int> (left.size()); }
    std::vector<float>& row (int c) { return c == 0 ? left : right; }
    const std::vector<float>& row (int c) const { return c == 0 ? left : right; }

    std::vector<float> left;
    std::vector<float> right;
};

inline StereoSignal stereoNoise (int samples, std::uint32_t seed, float level = 1.0f)
{
    StereoSignal s (samples);
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> spread (-level, level);
    for (int i = 0; i < samples; ++i)
    {
        s.left[static_cast<std::size_t> (i)] = spread (random);
        s.right[static_cast<std::size_t> (i)] = spread (random);
    }
    return s;
}

inline StereoSignal stereoSine (int samples, double rate, double hz, float level = 1.0f)
{
    StereoSignal s (samples);
    for (int i = 0; i < samples; ++i)
    {
        const auto v = static_cast<float> (level * std::sin (2.0 * juce::MathConstants<double>::pi * hz * i / rate));
        s.left[static_cast<std::size_t> (i)] = v;
        s.right[static_cast<std::size_t> (i)] = v;
    }
    return s;
}

/** Called before each block with the block's first sample index and length. */
using StereoBlockHook = std::function<void (int start, int length)>;

/** Renders the whole signal through the unit in place, cycling through the block sizes. */
inline void renderStereo (audio::Unit& unit, StereoSignal& signal, const std::vector<int>& blockSizes, const StereoBlockHook& beforeBlock = {})
{
    std::size_t next = 0;
    for (int start = 0; start < signal.size();)
    {
        const int n = std::min (blockSizes[next++ % blockSizes.size()], signal.size() - start);
        if (beforeBlock)
            beforeBlock (start, n);
        float* rows[2] = { signal.left.data() + start, signal.right.data() + start };
        juce::AudioBuffer<float> block (rows, 2, n);
        audio::BlockHolder holder { &block };
        unit.process (holder);
        start += n;
    }
}

inline bool stereoAllFinite (const StereoSignal& s)
{
    for (int c = 0; c < 2; ++c)
        for (float v : s.row (c))
            if (! std::isfinite (v))
                return false;
    return true;
}

inline bool stereoHasSubnormal (const StereoSignal& s)
{
    for (int c = 0; c < 2; ++c)
        for (float v : s.row (c))
            if (std::fpclassify (v) == FP_SUBNORMAL)
                return true;
    return false;
}

inline float stereoPeak (const StereoSignal& s, int from = 0, int to = -1)
{
    if (to < 0)
        to = s.size();
    float p = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (int i = from; i < to; ++i)
            p = std::max (p, std::abs (s.row (c)[static_cast<std::size_t> (i)]));
    return p;
}

inline double rowRms (const std::vector<float>& row, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double> (row[static_cast<std::size_t> (i)]) * row[static_cast<std::size_t> (i)];
    return std::sqrt (sum / std::max (1, to - from));
}

/** Mean power at one frequency over consecutive windows (Goertzel), so a noisy signal's
    band level can be compared across frequencies. */
inline double rowBandPower (const std::vector<float>& row, double rate, double hz, int window = 4096)
{
    const double w = 2.0 * juce::MathConstants<double>::pi * hz / rate;
    const double coefficient = 2.0 * std::cos (w);
    double total = 0.0;
    int windows = 0;
    for (int start = 0; start + window <= static_cast<int> (row.size()); start += window, ++windows)
    {
        double s1 = 0.0, s2 = 0.0;
        for (int i = 0; i < window; ++i)
        {
            const double s0 = row[static_cast<std::size_t> (start + i)] + coefficient * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        total += (s1 * s1 + s2 * s2 - coefficient * s1 * s2) / (static_cast<double> (window) * window);
    }
    return windows > 0 ? total / windows : 0.0;
}

inline audio::UnitSpec unitSpec (double rate, int maxBlockSize)
{
    audio::UnitSpec s;
    s.sampleRate = rate;
    s.maxBlockSize = maxBlockSize;
    return s;
}

/** Runs a test once per zelp back end mode; filters and generators are made for the mode
    in force when a unit is built. */
class UnitsInEachBackendMode : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam())); }
    void TearDown() override { zelp::Backend::initialise(); }
};

inline std::string backendModeName (const ::testing::TestParamInfo<int>& info)
{
    return info.param == 0 ? "PlainMode" : "OptimisedMode";
}
} // namespace unitSignals
