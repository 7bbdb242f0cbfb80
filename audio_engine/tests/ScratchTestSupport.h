#pragma once

#include "audio_engine/scratch/ScratchMethod.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

namespace vorx::fixtures
{
/** A stereo input: a sine (both channels, the right one a quarter turn later), a constant,
    or a ramp whose sample i is i (exact in floats up to 2^24). Counts what it is asked for. */
class ScratchInput : public juce::AudioSource
{
public:
    enum class Kind { sine, constant, ramp };

    static ScratchInput sine (double frequency, double rate, float level) { return ScratchInput (Kind::sine, frequency / rate, level); }
    static ScratchInput constant (float level) { return ScratchInput (Kind::constant, 0.0, level); }
    static ScratchInput ramp() { return ScratchInput (Kind::ramp, 0.0, 1.0f); }

    void prepareToPlay (int blockSize, double rate) override { prepared.push_back ({ blockSize, rate }); }
    void releaseResources() override { ++releases; }
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        if (recordRequests)
            requests.push_back (info.numSamples);
        for (int i = 0; i < info.numSamples; ++i, ++position)
        {
            const double turn = 2.0 * std::numbers::pi * cyclesPerSample * static_cast<double> (position);
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            {
                float v = level;
                if (kind == Kind::sine)
                    v = static_cast<float> (level * std::sin (turn + (c == 1 ? std::numbers::pi / 2.0 : 0.0)));
                else if (kind == Kind::ramp)
                    v = static_cast<float> (position);
                info.buffer->setSample (c, info.startSample + i, v);
            }
        }
    }

    std::int64_t position = 0;
    std::vector<int> requests;
    bool recordRequests = true; // off where allocations are counted
    std::vector<std::pair<int, double>> prepared;
    int releases = 0;

private:
    ScratchInput (Kind k, double cycles, float l) : kind (k), cyclesPerSample (cycles), level (l) {}
    Kind kind;
    double cyclesPerSample;
    float level;
};

/** A stereo input of pseudo-random values over many magnitudes: values of 2e-6 beside
    values of 3000, where anything a tap off its zero crossing adds shows in the last bit
    (and none small enough for the denormal guard to change). With exact zeros every
    seventh frame when asked, which the guard does change. Records its requests. */
class MixedMagnitudeInput : public juce::AudioSource
{
public:
    explicit MixedMagnitudeInput (bool withZeros) : zeros (withZeros) {}

    /** The value of frame i, channel c. */
    float valueAt (std::int64_t i, int c) const
    {
        if (zeros && i % 7 == 3)
            return 0.0f;
        auto h = static_cast<std::uint32_t> (i * 2654435761u + static_cast<std::uint32_t> (c) * 40503u + 12345u);
        h ^= h >> 15;
        h *= 2246822519u;
        h ^= h >> 13;
        static constexpr float magnitudes[] { 4.0e-6f, 3.0e-5f, 0.7f, 4.0f, 3000.0f };
        const float magnitude = magnitudes[h % 5];
        const float mantissa = 0.5f + static_cast<float> ((h >> 8) & 0xffff) / 131072.0f;
        return (h & 0x100000u) != 0 ? -magnitude * mantissa : magnitude * mantissa;
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        requests.push_back (info.numSamples);
        for (int i = 0; i < info.numSamples; ++i, ++position)
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample (c, info.startSample + i, valueAt (position, c));
    }

    std::int64_t position = 0;
    std::vector<int> requests;

private:
    bool zeros;
};

/** Renders frames through a method into two channels, in calls of `part` frames. */
inline std::array<std::vector<float>, 2> renderScratch (ScratchMethod& method, int frames, int part = 512)
{
    std::array<std::vector<float>, 2> out;
    std::vector<float> interleaved (static_cast<std::size_t> (2 * part));
    for (int done = 0; done < frames; done += part)
    {
        const int n = std::min (part, frames - done);
        EXPECT_EQ (method.render (interleaved.data(), n), n);
        for (int i = 0; i < n; ++i)
        {
            out[0].push_back (interleaved[static_cast<std::size_t> (2 * i)]);
            out[1].push_back (interleaved[static_cast<std::size_t> (2 * i + 1)]);
        }
    }
    return out;
}
/** One stretch of a scripted run through a scratch stage: the speed asked (gliding over
    glideMs), for that many frames, with a gain override (< 0: none). */
struct SpeedStep
{
    float speed;
    float glideMs;
    int frames;
    float gainOverride;
};
} // namespace vorx::fixtures
