#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <vector>

/** Signals and measurements shared by the tests of the filter and flanger plug-ins. */
namespace filterPluginSignals
{
/** Every sample rate the program opens a device at. */
inline constexpr double allRates[] { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

constexpr double twoPi = 6.283185307179586;

/** Runs a block of interleaved frames in place. */
using BlockProcessor = std::function<void (float* interleaved, int frames)>;

/** Feeds `frames` frames to the processor in blocks of `blockSize`. */
inline void renderInBlocks (const BlockProcessor& process, std::vector<float>& interleaved, int channels,
                            int blockSize = 512)
{
    const int frames = static_cast<int> (interleaved.size()) / channels;
    for (int start = 0; start < frames; start += blockSize)
        process (interleaved.data() + start * channels, std::min (blockSize, frames - start));
}

/** A sine of the amplitude on every channel. */
inline std::vector<float> sine (double rate, double frequency, double amplitude, int frames, int channels)
{
    std::vector<float> out (static_cast<std::size_t> (frames * channels));
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t> (n * channels + c)] =
                static_cast<float> (amplitude * std::sin (twoPi * frequency * n / rate));
    return out;
}

/** Uniform noise in -amplitude..amplitude, the same for a given seed. */
inline std::vector<float> noise (int frames, int channels, std::uint32_t seed, double amplitude = 1.0)
{
    std::mt19937 engine (seed);
    std::uniform_real_distribution<float> dist (static_cast<float> (-amplitude), static_cast<float> (amplitude));
    std::vector<float> out (static_cast<std::size_t> (frames * channels));
    for (auto& s : out)
        s = dist (engine);
    return out;
}

/** The amplitude of the frequency's component in channel `channel` of frames
    [from, from + count), by correlation with a sine and a cosine (count spans whole
    periods closely enough when it covers many of them). */
inline double amplitudeAt (const std::vector<float>& interleaved, int channels, int channel, double rate,
                           double frequency, int from, int count)
{
    double s = 0.0, c = 0.0;
    for (int n = from; n < from + count; ++n)
    {
        const double x = interleaved[static_cast<std::size_t> (n * channels + channel)];
        s += x * std::sin (twoPi * frequency * n / rate);
        c += x * std::cos (twoPi * frequency * n / rate);
    }
    return 2.0 * std::sqrt (s * s + c * c) / count;
}

/** The gain a processor gives a small sine after it has settled: renders `settleSeconds`
    plus at least 20 periods (and 0.2 s) and measures the last part. */
inline double measuredGain (const BlockProcessor& process, double rate, double frequency, int channels,
                            double amplitude, double settleSeconds)
{
    const int settle = static_cast<int> (settleSeconds * rate);
    const double periods = std::max (20.0, std::ceil (0.2 * frequency));
    const int count = static_cast<int> (std::round (periods * rate / frequency));
    auto signal = sine (rate, frequency, amplitude, settle + count, channels);
    renderInBlocks (process, signal, channels);
    return amplitudeAt (signal, channels, 0, rate, frequency, settle, count) / amplitude;
}

inline bool allFinite (const std::vector<float>& samples)
{
    for (float s : samples)
        if (! std::isfinite (s))
            return false;
    return true;
}

inline float peak (const std::vector<float>& samples)
{
    float p = 0.0f;
    for (float s : samples)
        p = std::max (p, std::abs (s));
    return p;
}

inline bool isSubnormal (double v)
{
    return std::fpclassify (v) == FP_SUBNORMAL;
}
} // namespace filterPluginSignals
