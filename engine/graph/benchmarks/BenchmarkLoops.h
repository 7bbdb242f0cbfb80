#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>

namespace graph_benchmark
{
/** A stereo loop of beats beats at bpm: a chord of three tones (shifted up by voice Hz, so
    every pad sounds its own) with a beat-long decay, so a stretcher has both tones and
    attacks to splice. The right channel is the left one inverted. */
inline juce::AudioBuffer<float> makeChordLoop (double bpm, int voice, int beats, double sampleRate, double level)
{
    const auto length = static_cast<int> (std::lround (beats * 60.0 / bpm * sampleRate));
    const double beatSamples = 60.0 / bpm * sampleRate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double t = i / sampleRate;
        const double decay = std::exp (-3.0 * std::fmod (i, beatSamples) / beatSamples);
        double v = 0.0;
        for (const double f : { 110.0, 165.0, 220.0 })
            v += std::sin (juce::MathConstants<double>::twoPi * (f + voice) * t);
        audio.setSample (0, i, static_cast<float> (level * decay * v));
        audio.setSample (1, i, static_cast<float> (-level * decay * v));
    }
    return audio;
}
} // namespace graph_benchmark
