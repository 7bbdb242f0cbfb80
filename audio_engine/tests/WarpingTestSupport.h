#pragma once

#include "audio_engine/sources/ReversibleAudioSource.h"

#include <cmath>
#include <vector>

namespace vorx::fixtures
{
/** A positionable stereo sine whose frequency is `frequency` before `switchAt` and
    `secondFrequency` from there on, at `level` inside [start, end) and silent outside.
    Reversed, a block delivers the samples before the position, last first. Counts the
    frames it rendered. */
class PositionedTone : public ReversibleAudioSource
{
public:
    PositionedTone (double frequency, double sampleRate, float level = 0.5f) : frequency (frequency), secondFrequency (frequency), rate (sampleRate), level (level) {}

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i)
        {
            const auto p = reversed ? position - 1 - i : position + i;
            const float v = valueAt (p);
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample (c, info.startSample + i, v);
        }
        position += reversed ? -info.numSamples : info.numSamples;
        rendered += info.numSamples;
    }
    void setNextReadPosition (juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    juce::int64 getTotalLength() const override { return end; }
    bool isLooping() const override { return false; }
    bool isReversed() const override { return reversed; }
    void setReversed (bool r) override { reversed = r; }

    float valueAt (juce::int64 p) const
    {
        if (p < start || p >= end)
            return 0.0f;
        // Phase continuous across the switch.
        const double t = static_cast<double> (p);
        const double s = static_cast<double> (switchAt);
        const double phase = p < switchAt ? frequency * t : frequency * s + secondFrequency * (t - s);
        return level * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * phase / rate));
    }

    double frequency, secondFrequency;
    double rate;
    float level;
    juce::int64 start = 0;
    juce::int64 end = std::numeric_limits<juce::int64>::max() / 2;
    juce::int64 switchAt = std::numeric_limits<juce::int64>::max() / 2;
    juce::int64 position = 0;
    juce::int64 rendered = 0;
    bool reversed = false;
};

/** Largest absolute difference between neighbouring samples of one channel. */
inline float largestStep (const float* samples, int numSamples)
{
    float step = 0.0f;
    for (int i = 1; i < numSamples; ++i)
        step = std::max (step, std::abs (samples[i] - samples[i - 1]));
    return step;
}

/** Frequency of a steady tone by interpolated zero crossings (rising), over the buffer. */
inline double toneFrequency (const float* s, int n, double rate)
{
    double first = -1.0, last = -1.0;
    int crossings = 0;
    for (int i = 1; i < n; ++i)
        if (s[i - 1] < 0.0f && s[i] >= 0.0f)
        {
            const double x = (i - 1) + s[i - 1] / static_cast<double> (s[i - 1] - s[i]);
            if (first < 0.0)
                first = x;
            last = x;
            ++crossings;
        }
    return crossings < 2 ? 0.0 : (crossings - 1) * rate / (last - first);
}

/** How long a sine of the given peak level would have to sound to carry the energy of the
    samples: the length of a tone burst however its edges were smeared. */
inline double energyDuration (const float* s, int n, float level)
{
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += static_cast<double> (s[i]) * s[i];
    return energy / (0.5 * static_cast<double> (level) * level);
}

/** First and one past the last sample whose magnitude reaches threshold; {0, 0} if none. */
inline std::pair<int, int> audibleSpan (const float* s, int n, float threshold)
{
    int first = -1, last = -1;
    for (int i = 0; i < n; ++i)
        if (std::abs (s[i]) >= threshold)
        {
            if (first < 0)
                first = i;
            last = i;
        }
    return first < 0 ? std::pair { 0, 0 } : std::pair { first, last + 1 };
}
} // namespace vorx::fixtures
