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
} // namespace vorx::fixtures
