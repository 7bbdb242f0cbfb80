#pragma once

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace tempo_test_signals
{
/** What a synthetic rhythm track holds: clicks on every beat (a short noise tick over a
    low knock, so both the treble and the bass onset functions hear them), or a drum pattern (kick on
    beats 1 and 3, snare on 2 and 4, closed hi-hat on every eighth, swung by a share of
    the eighth), with white noise under it. */
struct RhythmTrack
{
    double bpm = 120.0;
    bool drums = false;
    double swing = 0.0;      // 0: straight eighths; 0.33: the off-beat eighth a third late
    double noiseLevel = 0.0; // peak of the white noise
};

inline void addBurst (std::vector<float>& interleaved, std::int64_t frames, std::int64_t start, double rate, double freq,
                      double seconds, double level, std::mt19937* noise)
{
    std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
    const auto length = static_cast<std::int64_t> (seconds * rate);
    for (std::int64_t i = 0; i < length && start + i < frames; ++i)
    {
        if (start + i < 0)
            continue;
        const auto t = static_cast<double> (i) / rate;
        const auto envelope = std::exp (-t / (seconds / 5.0));
        const auto value = noise != nullptr ? uniform (*noise) : std::sin (2.0 * M_PI * freq * t);
        const auto sample = static_cast<float> (level * envelope * value);
        interleaved[static_cast<size_t> (2 * (start + i))] += sample;
        interleaved[static_cast<size_t> (2 * (start + i) + 1)] += sample;
    }
}

/** Stereo interleaved audio of the track, frames long at the rate. */
inline std::vector<float> makeRhythm (const RhythmTrack& track, std::int64_t frames, double rate)
{
    std::vector<float> out (static_cast<size_t> (2 * frames), 0.0f);
    std::mt19937 random (20261217u);
    const auto beatFrames = 60.0 / track.bpm * rate;
    for (std::int64_t beat = 0; beat * beatFrames < frames; ++beat)
    {
        const auto at = static_cast<std::int64_t> (std::llround (beat * beatFrames));
        if (! track.drums)
        {
            addBurst (out, frames, at, rate, 0.0, 0.01, 0.6, &random);
            addBurst (out, frames, at, rate, 150.0, 0.03, 0.6, nullptr);
            continue;
        }
        if (beat % 2 == 0)
            addBurst (out, frames, at, rate, 55.0, 0.15, 0.9, nullptr);
        else
            addBurst (out, frames, at, rate, 0.0, 0.08, 0.5, &random);
        addBurst (out, frames, at, rate, 0.0, 0.02, 0.25, &random);
        const auto offBeat = at + static_cast<std::int64_t> (std::llround ((0.5 + track.swing * 0.5) * beatFrames));
        addBurst (out, frames, offBeat, rate, 0.0, 0.02, 0.2, &random);
    }
    if (track.noiseLevel > 0.0)
    {
        std::uniform_real_distribution<float> uniform (-1.0f, 1.0f);
        for (auto& value : out)
            value += static_cast<float> (track.noiseLevel) * uniform (random);
    }
    return out;
}
} // namespace tempo_test_signals
