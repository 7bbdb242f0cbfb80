#include "audio_engine/scratch/ScratchFilter.h"
#include "audio_engine/scratch/ScratchMethod.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace vorx;

namespace scratch_interpolator_exactness
{
/** A stereo input of pseudo-random values between 0.25 and 1 in size, either sign: nothing
    the denormal guard touches, and every tap's weight shows in the last bits. */
class ExactnessInput : public juce::AudioSource
{
public:
    static float valueAt (std::int64_t frame, int channel)
    {
        if (frame < 0)
            return 0.0f;
        auto h = static_cast<std::uint32_t> (frame * 2246822519u + static_cast<std::uint32_t> (channel) * 3266489917u + 374761393u);
        h ^= h >> 13;
        h *= 668265263u;
        h ^= h >> 16;
        const float size = 0.25f + 0.75f * static_cast<float> (h & 0xffffu) / 65536.0f;
        return (h & 0x10000u) != 0 ? -size : size;
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i, ++position)
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample (c, info.startSample + i, valueAt (position, c));
    }

    std::int64_t position = 0;
};

/** The resampler written out the plain way: every output frame summed from the windowed
    sinc's definition, each tap looked up, phases of the widened filter stepped through
    floor, positions kept as the resampler keeps them (chunks of 8, the read position stored
    in single precision after each). */
class ScratchReference
{
public:
    /** Renders n frames at speed s into left and right in render calls of part frames (no
        glide, gain untouched); each call starts its chunks afresh. */
    void render (int n, float s, int part, std::vector<float>& left, std::vector<float>& right)
    {
        for (int done = 0; done < n;)
        {
            const int callEnd = std::min (n, done + part);
            for (; done < callEnd;)
                done += renderChunk (std::min (ScratchMethod::chunkFrames, callEnd - done), s, left, right);
        }
    }

private:
    int renderChunk (int chunk, float s, std::vector<float>& left, std::vector<float>& right)
    {
        double x = readPosition;
        for (int k = 0; k < chunk; ++k, x += s)
        {
            double l = 0.0, r = 0.0;
            frame (x, s, l, r);
            left.push_back (static_cast<float> (l));
            right.push_back (static_cast<float> (r));
        }
        const double end = readPosition + static_cast<double> (static_cast<float> (chunk) * s);
        const int wholeEnd = std::max (static_cast<int> (std::ceil (end)), ScratchMethod::historyFrames);
        const int shift = wholeEnd - ScratchMethod::historyFrames;
        consumed += shift;
        readPosition = static_cast<float> (end - shift);
        return chunk;
    }

    float input (int index, int channel) const
    {
        return ExactnessInput::valueAt (index - ScratchMethod::historyFrames + consumed, channel);
    }

    void frame (double x, double speed, double& left, double& right) const
    {
        const auto& filter = ScratchFilter::get();
        const double step = ScratchFilter::entriesPerCrossing;
        const double end = ScratchFilter::length;
        const auto i = static_cast<int> (x);
        if (speed <= 1.0)
        {
            const double fraction = x - i;
            for (int j = 0; j < ScratchFilter::zeroCrossings; ++j)
            {
                const double c = filter.at (fraction * step + j * step);
                left += c * input (i - j, 0);
                right += c * input (i - j, 1);
            }
            for (int j = 0; j < ScratchFilter::zeroCrossings; ++j)
            {
                const double c = filter.at ((1.0 - fraction) * step + j * step);
                left += c * input (i + 1 + j, 0);
                right += c * input (i + 1 + j, 1);
            }
            return;
        }
        const double r = 1.0 / speed;
        const double fraction = (x - i) * r;
        int j = 0;
        for (double phase = fraction * step; phase < end; phase = std::floor (phase) + step * r, ++j)
        {
            const double c = filter.at (phase);
            left += c * input (i - j, 0);
            right += c * input (i - j, 1);
        }
        j = 0;
        for (double phase = (static_cast<float> (r) - fraction) * step; phase < end; phase = std::floor (phase) + step * r, ++j)
        {
            const double c = filter.at (phase);
            left += c * input (i + 1 + j, 0);
            right += c * input (i + 1 + j, 1);
        }
        left *= r;
        right *= r;
    }

    double readPosition = ScratchMethod::historyFrames;
    std::int64_t consumed = 0;
};

struct ExactnessRun
{
    const char* name;
    std::vector<float> speeds; // one per stretch of 1,500 frames, each taken at once
    int part;
};

class ScratchInterpolatorExactness : public ::testing::TestWithParam<ExactnessRun> {};

// The resampler's tight loops (taps looked up once per fraction, the widened filter's
// phases stepped by integer adds) give exactly what the filter's plain definition gives, at
// speeds below, at and above 1, also at speed 1 from a position between two frames.
TEST_P (ScratchInterpolatorExactness, MatchesThePlainFilterToTheLastBit)
{
    const auto& run = GetParam();
    ExactnessInput input;
    ScratchMethod method;
    method.setSource (&input, true);
    method.setGainSpeedOverride (1.0f); // the default curve gives 1 there: no gain ramps
    ScratchReference reference;
    std::vector<float> expectedLeft, expectedRight, left, right;
    std::vector<float> interleaved (static_cast<std::size_t> (2 * run.part));
    constexpr int stretch = 1500;
    for (const float s : run.speeds)
    {
        method.setSpeed (s, 0.0f);
        reference.render (stretch, s, run.part, expectedLeft, expectedRight);
        for (int done = 0; done < stretch; done += run.part)
        {
            const int n = std::min (run.part, stretch - done);
            ASSERT_EQ (method.render (interleaved.data(), n), n);
            for (int i = 0; i < n; ++i)
            {
                left.push_back (interleaved[static_cast<std::size_t> (2 * i)]);
                right.push_back (interleaved[static_cast<std::size_t> (2 * i + 1)]);
            }
        }
    }
    ASSERT_EQ (left.size(), expectedLeft.size());
    for (std::size_t i = 0; i < left.size(); ++i)
    {
        ASSERT_EQ (left[i], expectedLeft[i]) << run.name << " frame " << i;
        ASSERT_EQ (right[i], expectedRight[i]) << run.name << " frame " << i;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, ScratchInterpolatorExactness, ::testing::Values (
    ExactnessRun { "SlowThenUnityBetweenFrames", { 0.73f, 1.0f, 0.5f, 1.0f }, 512 },
    ExactnessRun { "FollowedTempos", { 1.1f, 1.2f, 1.25f, 1.3333334f, 1.0f }, 512 },
    ExactnessRun { "FastAndTheLimit", { 2.0f, 7.5f, 19.9f, 20.0f, 0.999f }, 509 },
    ExactnessRun { "OddPartsAcrossSpeeds", { 0.37f, 1.0001f, 3.3f, 1.0f }, 13 },
    ExactnessRun { "SteadyFastSpeeds", { 1.05f, 4.0f, 8.0f, 1.05f }, 512 },
    ExactnessRun { "BackToAnEarlierFastSpeed", { 1.5f, 2.75f, 1.5f, 2.75f }, 300 }),
    [] (const auto& info) { return std::string (info.param.name); });

/** White noise on the left, a sine sweep from 20 Hz to 20 kHz over a second on the right,
    both at full scale. */
class NoiseAndSweep : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i, ++position)
        {
            noise = noise * 1664525u + 1013904223u;
            info.buffer->setSample (0, info.startSample + i, static_cast<float> (noise >> 8) / 8388608.0f - 1.0f);
            const double t = static_cast<double> (position % 44100) / 44100.0;
            const double phase = 2.0 * 3.141592653589793 * 20.0 * (std::pow (1000.0, t) - 1.0) / std::log (1000.0);
            info.buffer->setSample (1, info.startSample + i, static_cast<float> (std::sin (phase)));
        }
    }

private:
    std::uint32_t noise = 12345u;
    std::int64_t position = 0;
};

class PreparedWideRows : public ::testing::TestWithParam<float> {};

// At a steady speed above 1 the widened filter's taps come from rows prepared for the
// speed; the same resampler with every tap looked up, as in a glide, gives the same output
// to the last bit on noise and a sweep, in blocks of odd sizes with the speed changing
// between them.
TEST_P (PreparedWideRows, GiveTheTapByTapOutputToTheLastBit)
{
    const float speed = GetParam();
    NoiseAndSweep rowsInput, tapsInput;
    ScratchMethod rows, taps;
    rows.setSource (&rowsInput, true);
    taps.setSource (&tapsInput, true);
    taps.setPreparedWideRows (false);
    std::vector<float> expected (2 * 700), out (2 * 700);
    int frame = 0;
    for (const int block : { 512, 700, 37, 1, 512, 256 })
    {
        // A second speed in between, so the rows are built again for the first one.
        const float s = frame > 1000 && frame < 1300 ? 1.0f + speed / 2.0f : speed;
        rows.setSpeed (s, 0.0f);
        taps.setSpeed (s, 0.0f);
        ASSERT_EQ (taps.render (expected.data(), block), block);
        ASSERT_EQ (rows.render (out.data(), block), block);
        for (int i = 0; i < 2 * block; ++i)
            ASSERT_EQ (out[static_cast<std::size_t> (i)], expected[static_cast<std::size_t> (i)])
                << "speed " << s << " frame " << frame + i / 2 << " channel " << i % 2;
        frame += block;
    }
    EXPECT_EQ (rows.getReadPosition(), taps.getReadPosition());
}

INSTANTIATE_TEST_SUITE_P (Table, PreparedWideRows, ::testing::Values (1.05f, 1.33f, 2.0f, 4.0f, 8.0f, 19.5f, 20.0f));

/** A low sine on both channels. */
class ScratchGlideSine : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int i = 0; i < info.numSamples; ++i, ++position)
            for (int c = 0; c < info.buffer->getNumChannels(); ++c)
                info.buffer->setSample (c, info.startSample + i, static_cast<float> (0.5 * std::sin (turnPerFrame * static_cast<double> (position))));
    }
    static constexpr double turnPerFrame = 2.0 * 3.141592653589793 * 110.0 / 44100.0;
    std::int64_t position = 0;
};

// A glide away from speed 1 and back (where the resampler leaves its copying for the
// filter and returns) is continuous on a low sine: no output step beyond what the sine
// itself moves between two frames at the fastest speed of the glide.
TEST (ScratchInterpolatorExactness, AGlideAwayFromUnityAndBackHasNoStep)
{
    ScratchGlideSine input;
    ScratchMethod method;
    method.setSampleRate (44100);
    method.setSource (&input, true);
    method.setGainSpeedOverride (1.0f);
    std::vector<float> out;
    std::vector<float> interleaved (2 * 512);
    const auto play = [&] (int blocks) {
        for (int b = 0; b < blocks; ++b)
        {
            ASSERT_EQ (method.render (interleaved.data(), 512), 512);
            for (int i = 0; i < 512; ++i)
                out.push_back (interleaved[static_cast<std::size_t> (2 * i)]);
        }
    };
    method.setSpeed (1.0f, 0.0f);
    play (20);
    method.setSpeed (1.3f, 50.0f);
    play (20);
    method.setSpeed (1.0f, 50.0f);
    play (20);
    // The filter's window settles from the silence before the input within its first frames.
    const double largestMove = 0.5 * ScratchGlideSine::turnPerFrame * 1.3;
    for (std::size_t i = 64; i < out.size(); ++i)
        ASSERT_LE (std::abs (out[i] - out[i - 1]), largestMove * 1.01) << "frame " << i;
    EXPECT_EQ (method.getCurrentSpeed(), 1.0f);
}
} // namespace scratch_interpolator_exactness
