/*
 * Checks the scratch player's parts from the inside out: the filter table and speed-to-gain curves
 * against independently computed values, then the gain ramp, then whole renders through
 * ScratchMethod. Synthetic inputs (sine, ramp, constant) go through renderScratch, which returns
 * one vector per channel, and the results are judged by exact samples, by spectrum or by the
 * largest step between samples. Inputs also count the frames they have handed out, so the tests
 * can tell reading ahead from playing. Setup order matters: the sample rate is set before any
 * timed glide, because the glide's milliseconds are turned into frames with it.
 */
#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/scratch/ScratchFilter.h"
#include "audio_engine/tests/ScratchTestSupport.h"
#include "audio_engine/tests/TestSupport.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

using namespace vorx;

namespace scratch_resampler_tests
{
using fixtures::ScratchInput;
using fixtures::renderScratch;

/** Magnitude spectrum (linear, per bin) of the samples from `start` under a 4-term
    Blackman-Harris window, whose side lobes lie below -92 dB. */
std::vector<float> spectrum (const std::vector<float>& samples, std::size_t start, int order)
{
    // The caller must supply at least start + 2^order samples, since the loop below indexes them
    // without a bounds check.
    const int size = 1 << order;
    // The transform works in place and needs room for twice its size, so the second half starts as
    // zeros and serves as workspace.
    std::vector<float> data (static_cast<std::size_t> (2 * size), 0.0f);
    for (int i = 0; i < size; ++i)
    {
        // Dividing by size rather than size - 1 makes the window periodic, which is the form that
        // suits a DFT.
        const double x = 2.0 * std::numbers::pi * i / size;
        const double window = 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
        data[static_cast<std::size_t> (i)] = static_cast<float> (samples[start + static_cast<std::size_t> (i)] * window);
    }
    juce::dsp::FFT fft (order);
    fft.performFrequencyOnlyForwardTransform (data.data());
    // Keeps bins 0 to size/2 - 1. Bin b stands for b * rate / size Hz, and the Nyquist bin is
    // dropped.
    data.resize (static_cast<std::size_t> (size / 2));
    return data;
}

// The floor turns a ratio of 0 into -600 dB instead of minus infinity. A NaN ratio passes through,
// because std::max returns its first argument when the comparison is false.
double decibels (double ratio) { return 20.0 * std::log10 (std::max (ratio, 1.0e-30)); }

/** Amplitude of one frequency in the samples (a single-bin DFT over whole periods). */
double amplitudeAt (const std::vector<float>& samples, std::size_t start, std::size_t length, double cyclesPerSample)
{
    // Correlates with a cosine and a sine so that the result does not depend on the tone's phase.
    double re = 0.0, im = 0.0;
    for (std::size_t i = 0; i < length; ++i)
    {
        const double turn = 2.0 * std::numbers::pi * cyclesPerSample * static_cast<double> (i);
        re += samples[start + i] * std::cos (turn);
        im += samples[start + i] * std::sin (turn);
    }
    // A sine of amplitude A correlates to A * length / 2, hence the factor 2 / length. This holds
    // only if length covers whole periods; otherwise other frequencies leak in.
    return 2.0 * std::sqrt (re * re + im * im) / static_cast<double> (length);
}

TEST (ScratchFilter, IsTheKaiserWindowedSincToSinglePrecision)
{
    // The table holds 640 entries per zero crossing of the sinc and five crossings, so index 3200
    // is its closing zero.
    const auto& filter = ScratchFilter::get();
    EXPECT_EQ (filter.coefficient[0], 1.0f);
    EXPECT_EQ (filter.coefficient[3200], 0.0f);
    EXPECT_EQ (filter.difference[3200], 0.0f);
    // The window and the sinc computed here by their definitions, independently.
    const auto i0 = [] (double x) { return std::cyl_bessel_i (0.0, x); };
    // Starts at 1 because the formula is 0/0 at the centre, which is checked exactly above. The
    // step of 37 shares no factor with 640, so the samples fall at varied places between
    // crossings.
    for (int i = 1; i < 3200; i += 37)
    {
        const double x = i / 640.0;
        // The sinc times a Kaiser window with beta 8, which narrows to 1 / i0(8) at the table's
        // end.
        const double expected = std::sin (std::numbers::pi * x) / (std::numbers::pi * x)
                                * i0 (8.0 * std::sqrt (1.0 - (i / 3200.0) * (i / 3200.0))) / i0 (8.0);
        // Half a unit in the last place of a float just below 1 is about 2.98e-8, so the table may
        // differ from the formula by little more than its rounding.
        EXPECT_NEAR (filter.coefficient[static_cast<std::size_t> (i)], expected, 3.0e-8) << i;
        // Each difference entry is the step to the next coefficient, which lets a value between
        // two entries be found as coefficient plus fraction times difference.
        EXPECT_NEAR (filter.coefficient[static_cast<std::size_t> (i)] + filter.difference[static_cast<std::size_t> (i)],
                     filter.coefficient[static_cast<std::size_t> (i + 1)], 1.0e-7) << i;
    }
    // Zero at every crossing.
    for (int crossing = 1; crossing <= 5; ++crossing)
        EXPECT_NEAR (filter.coefficient[static_cast<std::size_t> (640 * crossing)], 0.0f, 1.0e-9f);
}

struct CurveCase
{
    // Index for ScratchGain::getCurve; the table runs from 0 to 4.
    int curve;
    double speed;
    double gain;
};

class SpeedGainCurves : public ::testing::TestWithParam<CurveCase> {};

TEST_P (SpeedGainCurves, GiveTheirFormulasValues)
{
    const auto& c = GetParam();
    // The tolerance matches the expected values, which are written to four or five decimals.
    EXPECT_NEAR (ScratchGain::getCurve (c.curve).gain (c.speed), c.gain, 1.0e-4) << "curve " << c.curve << " at " << c.speed;
}

// End points (0 and 20), the knee between the two pieces and a mid point of each piece.
INSTANTIATE_TEST_SUITE_P (Table, SpeedGainCurves, ::testing::Values (
    CurveCase { 0, 0.0, 0.0 }, CurveCase { 0, 0.5, 0.5 }, CurveCase { 0, 1.0, 1.0 }, CurveCase { 0, 2.0, 1.3238 },
    CurveCase { 0, 10.0, 3.9142 }, CurveCase { 0, 20.0, 7.1522 },
    CurveCase { 1, 0.0, 0.0 }, CurveCase { 1, 0.05, 0.5 }, CurveCase { 1, 0.1, 1.0 }, CurveCase { 1, 10.0, 1.0 }, CurveCase { 1, 20.0, 1.0 },
    CurveCase { 2, 0.0, 0.0 }, CurveCase { 2, 0.5, 0.74036 }, CurveCase { 2, 1.0, 1.0 }, CurveCase { 2, 10.0, 1.95904 }, CurveCase { 2, 20.0, 2.25768 },
    CurveCase { 3, 0.0, 0.0 }, CurveCase { 3, 0.05, 0.125 }, CurveCase { 3, 0.1, 1.0 }, CurveCase { 3, 10.0, 1.0 }, CurveCase { 3, 20.0, 1.0 },
    CurveCase { 4, 0.0, 0.0 }, CurveCase { 4, 0.75, 0.75 }, CurveCase { 4, 1.5, 1.5 }, CurveCase { 4, 3.0, 1.7914 },
    CurveCase { 4, 10.0, 2.30932 }, CurveCase { 4, 20.0, 2.5908 }));

// As a plain TEST it runs in the suite SpeedGainCurves, while the parameterised cases run under
// Table/SpeedGainCurves, so a test filter has to name both.
TEST (SpeedGainCurves, TheLastCurveIsContinuousAtItsKnee)
{
    const auto& curve = ScratchGain::getCurve (4);
    EXPECT_NEAR (curve.gain (1.5 + 1.0e-9), 1.5f, 1.0e-6f);
    // Guards against a second piece that joins at the right value but stays flat or falls.
    EXPECT_GT (curve.gain (1.6), curve.gain (1.5));
}

TEST (ScratchGainRamp, MovesLinearlyToTheCurvesGainOverTheChunk)
{
    // A new gain stands at 1 and uses curve 0, which the first ramp below relies on.
    ScratchGain gain;
    std::vector<float> chunk (16, 1.0f);
    // The step is (0.5 - 1) / 8 = -0.0625. The first frame still has the old gain and the eighth
    // has 0.5625; 0.5 itself is first heard in the next chunk, so chunks join without a repeated
    // or skipped step.
    gain.apply (chunk.data(), 8, 0.5); // phono: 1 -> 0.5 over 8 frames
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_FLOAT_EQ (chunk[static_cast<std::size_t> (2 * i)], 1.0f - 0.0625f * static_cast<float> (i));
        EXPECT_FLOAT_EQ (chunk[static_cast<std::size_t> (2 * i + 1)], chunk[static_cast<std::size_t> (2 * i)]);
    }
    EXPECT_FLOAT_EQ (gain.getCurrentGain(), 0.5f);

    std::vector<float> mono (4, 1.0f);
    // The gain already stands at the target, so there is no ramp and exact equality holds. The
    // mono form takes one float per frame instead of two.
    gain.applyMono (mono.data(), 4, 0.5);
    EXPECT_EQ (mono, std::vector<float> (4, 0.5f));

    // Negative or undefined speeds count as a stop.
    gain.setCurve (2);
    gain.applyMono (mono.data(), 4, -3.0);
    EXPECT_EQ (gain.getCurrentGain(), 0.0f);
    // A NaN let into the gain would stay there and spoil all later chunks, hence the checks on
    // both the gain and the samples.
    gain.applyMono (mono.data(), 4, std::nan (""));
    EXPECT_EQ (gain.getCurrentGain(), 0.0f);
    EXPECT_TRUE (std::isfinite (mono[3]));
}

TEST (ScratchGainRamp, RampsEveryChannelOfABlockAlike)
{
    ScratchGain gain;
    // Only frames 4 to 13 are handed to the gain, so the ramp must count from the region's start
    // and not from the buffer's.
    juce::AudioBuffer<float> block (3, 20);
    block.clear();
    for (int c = 0; c < 3; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c, 4), 2.0f, 10);
    gain.setCurve (1);
    gain.apply (juce::AudioSourceChannelInfo (&block, 4, 10), 0.02); // quick: 0.2
    for (int c = 0; c < 3; ++c)
    {
        EXPECT_EQ (block.getSample (c, 3), 0.0f);
        EXPECT_FLOAT_EQ (block.getSample (c, 4), 2.0f);
        // The gain goes from 1 to 0.2 over 10 frames in steps of 0.08, so the region's last frame
        // has 1 - 0.72 = 0.28 and the sample is 0.56. The third channel must match the first two,
        // which shows that the ramp restarts for each channel.
        EXPECT_FLOAT_EQ (block.getSample (c, 13), 2.0f * (1.0f - 9.0f * 0.08f));
    }
    EXPECT_FLOAT_EQ (gain.getCurrentGain(), 0.2f);
}

TEST (ScratchResampler, SpeedOneReproducesTheInputAtUnityGain)
{
    auto input = ScratchInput::sine (997.0, 44100.0, 0.8f);
    ScratchMethod method;
    method.setSource (&input, true);
    const auto out = renderScratch (method, 3000, 441);
    for (std::size_t i = 0; i < out[0].size(); ++i)
    {
        // The input's left channel is a sine and its right a cosine, so swapped or shifted
        // channels would show.
        const double turn = 2.0 * std::numbers::pi * 997.0 / 44100.0 * static_cast<double> (i);
        ASSERT_NEAR (out[0][i], 0.8 * std::sin (turn), 1.0e-6) << i;
        ASSERT_NEAR (out[1][i], 0.8 * std::cos (turn), 1.0e-6) << i;
    }
    EXPECT_DOUBLE_EQ (method.takeAdvancedFrames(), 3000.0);
    // Taking the count also clears it, so a caller must use the returned value and not ask twice.
    EXPECT_EQ (method.takeAdvancedFrames(), 0.0);
}

TEST (ScratchResampler, HalfSpeedPlaysAnOctaveDownAtHalfLevelUnderThePhonoCurve)
{
    auto input = ScratchInput::sine (1000.0, 44100.0, 0.8f);
    ScratchMethod method;
    method.setSource (&input, true);
    method.setSpeed (0.5f, 0.0f);
    const auto out = renderScratch (method, 44100);
    // 500 Hz over 0.5 s from 0.25 s on: whole periods.
    EXPECT_NEAR (amplitudeAt (out[0], 11025, 22050, 500.0 / 44100.0), 0.4, 0.004);
    // 22,050 frames are 250 periods of 500 Hz and 500 of 1,000 Hz, so neither tone leaks into the
    // other's measurement, and a remnant at the original pitch would be real.
    EXPECT_LT (amplitudeAt (out[0], 11025, 22050, 1000.0 / 44100.0), 0.001);
    // 44,100 output frames at half speed use 22,050 input frames; the tolerance leaves room for
    // the few frames the filter reads ahead.
    EXPECT_NEAR (static_cast<double> (input.position), 22050.0, 10.0);
}

struct AliasCase
{
    float speed;
    double toneHz; // at the input
};

class BandLimitedResampling : public ::testing::TestWithParam<AliasCase> {};

// The tone sped up stays within the pass band; everything else in the output spectrum is
// what the interpolation adds (images folded back, modulation of the read phase), and must
// stay 60 dB under the tone.
TEST_P (BandLimitedResampling, LeavesNoAliasWithinSixtyDecibelsOfTheTone)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    auto input = ScratchInput::sine (c.toneHz, rate, 0.5f);
    ScratchMethod method;
    method.setSource (&input, true);
    method.setSpeed (c.speed, 0.0f);
    constexpr int order = 15;
    // The 4,096 extra frames come first and are skipped by the spectrum, so the start of the
    // playback and the gain's ramp do not smear it.
    const auto out = renderScratch (method, (1 << order) + 4096, 509);

    for (int channel = 0; channel < 2; ++channel)
    {
        const auto bins = spectrum (out[static_cast<std::size_t> (channel)], 4096, order);
        // The tone's place in the output as a fractional bin: at speed 2 a 2,500 Hz tone lands at
        // 5,000 Hz, which is bin 3715.2 of 32,768.
        const double toneBin = c.speed * c.toneHz / rate * (1 << order);
        float tone = 0.0f, worst = 0.0f;
        int worstBin = 0;
        for (int b = 1; b < static_cast<int> (bins.size()); ++b)
        {
            // The window's main lobe reaches four bins to each side, so six bins (about 8 Hz) keep
            // the tone's own skirt from counting as an alias.
            if (std::abs (b - toneBin) <= 6.0)
                tone = std::max (tone, bins[static_cast<std::size_t> (b)]);
            else if (bins[static_cast<std::size_t> (b)] > worst)
            {
                worst = bins[static_cast<std::size_t> (b)];
                worstBin = b;
            }
        }
        // A silent render gives 0/0, and NaN is not less than -60, so silence fails here instead
        // of passing as free of aliases.
        EXPECT_LT (decibels (worst / tone), -60.0)
            << "speed " << c.speed << ": " << worstBin * rate / (1 << order) << " Hz, channel " << channel;
    }
}

// Speed times tone must stay well under 22,050 Hz in new rows; these reach 8,000 Hz at most.
INSTANTIATE_TEST_SUITE_P (Table, BandLimitedResampling, ::testing::Values (
    AliasCase { 1.25f, 3000.0 }, AliasCase { 1.5f, 5000.0 }, AliasCase { 2.0f, 2500.0 }, AliasCase { 2.0f, 4000.0 },
    AliasCase { 3.7f, 1500.0 }, AliasCase { 7.3f, 700.0 }, AliasCase { 12.0f, 500.0 }, AliasCase { 20.0f, 300.0 }));

struct StopBandCase
{
    float speed;
    double toneHz;
};

class ResamplingAboveNyquist : public ::testing::TestWithParam<StopBandCase> {};

// A tone that speeding up would carry past the output's Nyquist frequency is filtered out
// instead of folding back into the audible band.
TEST_P (ResamplingAboveNyquist, FoldsNothingBackWithinSixtyDecibelsOfTheTone)
{
    const auto& c = GetParam();
    constexpr double rate = 44100.0;
    auto input = ScratchInput::sine (c.toneHz, rate, 0.5f);
    ScratchMethod method;
    method.setGainCurve (1); // unity gain at these speeds, so the level compares with the input's
    method.setSource (&input, true);
    method.setSpeed (c.speed, 0.0f);
    constexpr int order = 14;
    const auto out = renderScratch (method, (1 << order) + 2048, 509);
    const auto bins = spectrum (out[0], 2048, order);
    // The tone should be missing from the output, so its level is computed instead of measured:
    // amplitude times half the size times the window's mean, here about 1,469.
    const float inputTone = 0.5f * (1 << order) / 2.0f * 0.35875f; // the window's coherent gain
    const float worst = *std::max_element (bins.begin() + 1, bins.end());
    EXPECT_LT (decibels (worst / inputTone), -60.0) << "speed " << c.speed << " tone " << c.toneHz;
}

// Speed times tone must exceed 22,050 Hz. At speed 2, 18,000 Hz becomes 36,000 Hz, which would
// fold back to 8,100 Hz if it were not filtered out.
INSTANTIATE_TEST_SUITE_P (Table, ResamplingAboveNyquist, ::testing::Values (
    StopBandCase { 2.0f, 18000.0 }, StopBandCase { 4.0f, 9000.0 }, StopBandCase { 8.0f, 5000.0 }, StopBandCase { 20.0f, 2000.0 }));

TEST (ScratchResampler, AGlideOf100MsMovesLinearlyChunkByChunkAndHoldsTheTarget)
{
    auto input = ScratchInput::sine (440.0, 44100.0, 0.5f);
    ScratchMethod method;
    method.setSampleRate (44100);
    method.setSource (&input, true);
    method.setSpeed (2.0f, 100.0f);
    std::vector<float> chunk (16);
    // d = 4,410 frames: chunk c plays at 1 + 8c / (d - 8) until that reaches 2.
    for (int c = 0; c < 700; ++c)
    {
        method.render (chunk.data(), 8);
        // At chunk 550 the speed is 1 + 4400 / 4402, just short of 2; from chunk 551 on the limit
        // applies, so the remaining chunks check that the target is held.
        const double expected = 1.0 + std::min (8.0 * c / 4402.0, 1.0);
        ASSERT_NEAR (method.getCurrentSpeed(), expected, 1.0e-6) << "chunk " << c;
    }
    // Exact, so the glide must end by taking the target itself and not the sum of its steps.
    EXPECT_EQ (method.getCurrentSpeed(), 2.0f);
}

TEST (ScratchResampler, AGlideShorterThanAChunkKeepsTheStartSpeedForOneChunk)
{
    auto input = ScratchInput::constant (0.5f);
    ScratchMethod method;
    method.setSampleRate (44100);
    method.setSource (&input, true);
    // 0.1 ms is 4.41 frames, cut to 4. With fewer frames than a chunk the glide formula's d - 8
    // would be negative, so this length needs its own handling.
    method.setSpeed (3.0f, 0.1f); // 4 frames
    std::vector<float> chunk (16);
    method.render (chunk.data(), 8);
    EXPECT_EQ (method.getCurrentSpeed(), 1.0f);
    method.render (chunk.data(), 8);
    EXPECT_EQ (method.getCurrentSpeed(), 3.0f);
}

TEST (ScratchResampler, ClampsSpeedsAboveTwentyButKeepsNegativeOnes)
{
    ScratchMethod method;
    method.setSpeed (30.0f, 0.0f);
    EXPECT_EQ (method.getCurrentSpeed(), 20.0f);
    // A negative speed is reported back as set, although it renders as a stop (see ScratchStop);
    // only an undefined one is replaced by 0.
    method.setSpeed (-1.0f, 0.0f);
    EXPECT_EQ (method.getCurrentSpeed(), -1.0f);
    method.setSpeed (std::nanf (""), 0.0f);
    EXPECT_EQ (method.getCurrentSpeed(), 0.0f);
}

struct StopCase
{
    const char* name;
    float speed; // a stop, or what renders as one
};

class ScratchStop : public ::testing::TestWithParam<StopCase> {};

TEST_P (ScratchStop, HoldsTheLastFrameAndFadesWithinOneChunkWithoutReading)
{
    auto input = ScratchInput::sine (300.0, 44100.0, 0.9f);
    ScratchMethod method;
    method.setSource (&input, true);
    // 1,003 is not a multiple of 8, so the playing ends in a chunk of 3 frames and the held frame
    // must come from there.
    const auto playing = renderScratch (method, 1003);
    const float lastLeft = playing[0].back(), lastRight = playing[1].back();
    // The input's position counts the frames it has handed out, including those read ahead but not
    // yet played.
    const auto requested = input.position;

    method.setSpeed (GetParam().speed, 0.0f);
    const auto stopped = renderScratch (method, 64, 8);
    for (int i = 0; i < 8; ++i)
    {
        const float ramp = 1.0f - static_cast<float> (i) / 8.0f; // every curve gives 0 at a stop
        EXPECT_NEAR (stopped[0][static_cast<std::size_t> (i)], lastLeft * ramp, 1.0e-6f);
        EXPECT_NEAR (stopped[1][static_cast<std::size_t> (i)], lastRight * ramp, 1.0e-6f);
    }
    for (std::size_t i = 8; i < stopped[0].size(); ++i)
        EXPECT_EQ (stopped[0][i], 0.0f);
    EXPECT_EQ (input.position, requested);
    // Only the frames played before the stop count. Neither the held chunk nor a negative speed
    // moves the count.
    EXPECT_EQ (method.takeAdvancedFrames(), 1003.0);
}

INSTANTIATE_TEST_SUITE_P (Table, ScratchStop, ::testing::Values (
    StopCase { "Zero", 0.0f }, StopCase { "Negative", -1.0f }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (ScratchResampler, ReadsARenderAtSteadySpeedInOneRequest)
{
    auto input = ScratchInput::ramp();
    ScratchMethod method;
    method.setSource (&input, true);
    std::vector<float> out (38);
    // Two samples per frame are written, and the return value counts frames. Fetching by chunk
    // would show up as several requests for 8, 8 and 3 frames.
    EXPECT_EQ (method.render (out.data(), 19), 19);
    // The frames played and the five the filter looks ahead.
    EXPECT_EQ (input.requests, (std::vector<int> { 24 }));
}

struct SpeedDropCase
{
    const char* name;
    // Keep the speeds whole: the read position then stays on a whole input frame, where speed 1
    // copies the input and the exact comparison below holds.
    std::vector<float> speeds; // one per run of 64 frames, without glides; the last is 1
};

class SuddenSpeedChanges : public ::testing::TestWithParam<SpeedDropCase> {};

// At speed 1 the output is the input at the read position exactly: over a ramp, the value
// is the position. Frames read ahead for a fast speed are kept when the speed drops or
// stops, so the input resumes where the read position is, without skipping.
TEST_P (SuddenSpeedChanges, NeverSkipInputFrames)
{
    auto input = ScratchInput::ramp();
    ScratchMethod method;
    method.setSource (&input, true);
    double position = 0.0;
    std::array<std::vector<float>, 2> last;
    for (float speed : GetParam().speeds)
    {
        method.setSpeed (speed, 0.0f);
        last = renderScratch (method, 64, 8);
        position += 64.0 * std::max (speed, 0.0f);
    }
    EXPECT_DOUBLE_EQ (method.takeAdvancedFrames(), position);
    // For TwentyToOne the position ends at 64 + 1,280 + 64 = 1,408, so the last run must start at
    // ramp value 1,344. Dropping frames read ahead at speed 20 would make it start later.
    const double start = position - 64.0;
    // The first chunk after a drop still fades the gain; from the second on the level is 1.
    for (std::size_t i = 8; i < 64; ++i)
        ASSERT_EQ (last[0][i], static_cast<float> (start + static_cast<double> (i))) << GetParam().name << " frame " << i;
}

INSTANTIATE_TEST_SUITE_P (Table, SuddenSpeedChanges, ::testing::Values (
    SpeedDropCase { "TwentyToOne", { 1.0f, 20.0f, 1.0f } },
    SpeedDropCase { "TenToOne", { 10.0f, 1.0f } },
    SpeedDropCase { "StopAndGo", { 1.0f, 0.0f, 1.0f } },
    SpeedDropCase { "FastStopAndGo", { 20.0f, 0.0f, 0.0f, 1.0f } },
    SpeedDropCase { "ThreeToTwoToOne", { 3.0f, 2.0f, 1.0f } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct GlideCase
{
    float from;
    float to;
    float glideMs;
};

class SpeedGlide : public ::testing::TestWithParam<GlideCase> {};

// Over a glide the waveform only steepens as far as the faster of the two steady speeds
// makes it steep: no sample-to-sample step beyond the steady output's at that speed.
TEST_P (SpeedGlide, ChangesSpeedWithoutClicks)
{
    const auto& c = GetParam();
    // Plays one speed without a glide and returns the largest step in either channel, leaving out
    // the first 2,000 frames while the level settles.
    const auto steadyStep = [] (float speed) {
        auto input = ScratchInput::sine (800.0, 44100.0, 0.5f);
        ScratchMethod method;
        method.setGainCurve (4);
        method.setSource (&input, true);
        method.setSpeed (speed, 0.0f);
        const auto out = renderScratch (method, 8000);
        float step = 0.0f;
        for (std::size_t i = 2000; i < out[0].size(); ++i)
            step = std::max ({ step, std::abs (out[0][i] - out[0][i - 1]), std::abs (out[1][i] - out[1][i - 1]) });
        return step;
    };
    // Both pitch and curve 4's gain rise with speed, so the faster end sets the limit whichever
    // way the glide goes.
    const float bound = std::max (steadyStep (c.from), steadyStep (c.to));

    auto input = ScratchInput::sine (800.0, 44100.0, 0.5f);
    ScratchMethod method;
    method.setSampleRate (44100);
    method.setGainCurve (4);
    method.setSource (&input, true);
    method.setSpeed (c.from, 0.0f);
    // Brings the level to its steady value first, so that only the glide is measured; this output
    // is not needed.
    renderScratch (method, 2000);
    method.setSpeed (c.to, c.glideMs);
    // The longest glide in the table, 100 ms, takes 4,410 frames, so 8,000 frames cover it and the
    // speed check below sees the target.
    const auto out = renderScratch (method, 8000, 256);
    float worst = 0.0f;
    for (std::size_t i = 1; i < out[0].size(); ++i)
        worst = std::max ({ worst, std::abs (out[0][i] - out[0][i - 1]), std::abs (out[1][i] - out[1][i - 1]) });
    EXPECT_LE (worst, bound * 1.01f) << c.from << " -> " << c.to;
    EXPECT_EQ (method.getCurrentSpeed(), std::min (c.to, 20.0f));
}

INSTANTIATE_TEST_SUITE_P (Table, SpeedGlide, ::testing::Values (
    GlideCase { 1.0f, 2.0f, 50.0f }, GlideCase { 2.0f, 1.0f, 50.0f }, GlideCase { 1.0f, 0.25f, 50.0f },
    GlideCase { 0.25f, 1.5f, 100.0f }, GlideCase { 1.0f, 8.0f, 50.0f }, GlideCase { 8.0f, 0.5f, 20.0f }));

TEST (ScratchResampler, SteadyLevelFollowsTheSelectedCurve)
{
    for (int curve = 0; curve < ScratchGain::numCurves; ++curve)
        for (float speed : { 0.05f, 0.5f, 1.0f, 3.0f, 20.0f })
        {
            auto input = ScratchInput::constant (0.25f);
            ScratchMethod method;
            method.setGainCurve (curve);
            method.setSource (&input, true);
            method.setSpeed (speed, 0.0f);
            const auto out = renderScratch (method, 600);
            // The expected gain comes from the curve object itself, so this checks that the
            // selection reaches the output; the curves' values are checked by SpeedGainCurves.
            EXPECT_NEAR (out[0].back(), 0.25f * ScratchGain::getCurve (curve).gain (speed), 0.25f * 0.002f)
                << "curve " << curve << " speed " << speed;
        }
}

TEST (ScratchResampler, TheGainOverrideSetsTheLevelInsteadOfTheSpeed)
{
    auto input = ScratchInput::constant (0.5f);
    ScratchMethod method;
    method.setGainCurve (3);
    method.setGainSpeedOverride (0.05f);
    method.setSource (&input, true);
    // The speed is still 1, but the gain is looked up at 0.05, where curve 3 gives 0.125. The last
    // of 64 frames lies beyond the gain's ramp.
    EXPECT_NEAR (renderScratch (method, 64)[0].back(), 0.5f * 0.125f, 1.0e-6f);
    method.clearGainSpeedOverride();
    EXPECT_NEAR (renderScratch (method, 64)[0].back(), 0.5f, 1.0e-6f);
}

struct InputNeedCase
{
    float speed;
    int samples;
    int expected;
};

class InputSamplesFor : public ::testing::TestWithParam<InputNeedCase> {};

TEST_P (InputSamplesFor, ScalesTheRequestByTheSpeed)
{
    const auto& c = GetParam();
    ScratchMethod method;
    method.setSpeed (c.speed, 0.0f);
    // The count is divided by the speed: 512 samples give 256 at speed 2 and 1,024 at speed 0.5.
    // At 0 or a negative speed it comes back unchanged, which avoids a division by zero.
    EXPECT_EQ (method.inputSamplesFor (c.samples), c.expected);
}

INSTANTIATE_TEST_SUITE_P (Table, InputSamplesFor, ::testing::Values (
    InputNeedCase { 1.0f, 512, 512 }, InputNeedCase { 2.0f, 512, 256 }, InputNeedCase { 0.5f, 512, 1024 },
    InputNeedCase { 0.3f, 513, 1708 }, InputNeedCase { 0.0f, 512, 512 }, InputNeedCase { -1.0f, 512, 512 }));

TEST (ScratchResampler, ResetStartsAgainFromSilence)
{
    auto input = ScratchInput::ramp();
    ScratchMethod method;
    method.setGainCurve (1); // unity from speed 0.1 up
    method.setSource (&input, true);
    method.setSpeed (0.5f, 0.0f);
    // 333 frames at half speed leave the read position between two frames, so the reset has a
    // fraction to clear as well.
    renderScratch (method, 333);
    method.reset();
    // The position after a reset is a whole number, which lets speed 1 copy input frames exactly
    // in the check below.
    EXPECT_EQ (method.getReadPosition(), 101.0);
    // A reset does not rewind the input. On a ramp, the count of frames handed out is also the
    // value of the next frame to come.
    const auto next = static_cast<float> (input.position);
    method.setSpeed (1.0f, 0.0f);
    std::vector<float> chunk (16);
    method.render (chunk.data(), 8);
    // The frames read ahead before the reset are gone: the output goes on with new input.
    EXPECT_EQ (chunk[0], next);
}

TEST (ScratchResampler, RendersNothingWithoutASource)
{
    ScratchMethod method;
    std::vector<float> out (16, 7.0f);
    // Without a source, render reports 0 frames instead of the number asked for, so callers must
    // look at the return value.
    EXPECT_EQ (method.render (out.data(), 8), 0);
    EXPECT_FALSE (method.hasSource());
}
} // namespace scratch_resampler_tests
