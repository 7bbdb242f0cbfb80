/*
 * Checks a delay effect on two levels: its building blocks alone (ring line, mix gains, band-pass
 * section, limiter) and the complete effect, driven through its parameters and rendered in place
 * on interleaved buffers. A typical whole-effect test builds the effect at a rate, sets
 * parameters, renders silence until the ramps have ended, then renders an impulse or the sine
 * signal and compares the output with independently computed values. That order matters, because
 * the engine is inspected or measured after a block has carried the new parameters to it. The sine
 * signal is a pure function of the frame number, so an expected echo can be calculated rather than
 * recorded.
 */
#include "effects/dsp/DevoVuvez.h"
#include "effects/dsp/DspEffects.h"

#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <thread>
#include <vector>

namespace devo_test
{
constexpr double devoRates[] { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
constexpr double devoTwoPi = 6.283185307179586;

// Visible indices of DelayDsp (record 1 hidden).
enum DelayVisible
{
    // The raw instance counts the hidden record too, so from timeIndex on a visible index is one
    // below the raw one: timeEnvelopIndex 5 is values[6], and tests that call the instance
    // directly pass 2 for the time.
    wetDryIndex = 0,
    timeIndex = 1,
    feedbackIndex = 2,
    lowPassFrequencyIndex = 3,
    lowPassMixIndex = 4,
    timeEnvelopIndex = 5,
    bandPassMixIndex = 6,
    bandPassFrequencyIndex = 7,
    bandPassWidthIndex = 8
};

mofx::DspConfig configAt (double rate, int channels = 2)
{
    return { static_cast<std::int32_t> (rate), channels, 120.0f };
}

// Looks up the engine of the instance that is current at the time of the call. A sample-rate
// change can switch to another instance, so fetch it again afterwards instead of keeping the
// reference.
mofx::DevoVuvez& engineOf (mofx::Dsp& dsp)
{
    auto* engine = mofx::devoVuvezEngine (dsp.currentInstance());
    EXPECT_NE (engine, nullptr);
    return *engine;
}

/** A delay whose output is its echo alone, untouched by the band-pass, the low-pass and the
    feedback: what is heard is exactly what the line reads. */
void makePlainEcho (mofx::Dsp& dsp, float timeMs)
{
    // At 1 the dry gain is 0 and the wet gain 1. These calls only set the values; the ramps still
    // have to run, so call settle() or render long enough before measuring.
    dsp.setParameter (wetDryIndex, 1.0f);
    dsp.setParameter (timeIndex, timeMs);
    dsp.setParameter (feedbackIndex, 0.0f);
    dsp.setParameter (lowPassMixIndex, 0.0f);
    dsp.setParameter (bandPassMixIndex, 0.0f);
}

void renderBlocks (mofx::Dsp& dsp, std::vector<float>& interleaved, int channels, int blockSize = 512)
{
    // Sizes count frames, not floats, so the offset into the buffer is start times channels. The
    // last block is shortened to what is left: 1200 frames go out as 512, 512 and 176.
    const int frames = static_cast<int> (interleaved.size()) / channels;
    for (int start = 0; start < frames; start += blockSize)
        dsp.process (interleaved.data() + start * channels, std::min (blockSize, frames - start));
}

/** Runs silence long enough for every smoothed value to reach its target. */
void settle (mofx::Dsp& dsp, double rate, int channels = 2)
{
    // 100 ms is twice the 50 ms fade that follows a time change. The silence also goes into the
    // lines, so it pushes out whatever shorter echoes were still waiting there.
    std::vector<float> silence (static_cast<std::size_t> (0.1 * rate) * static_cast<std::size_t> (channels), 0.0f);
    renderBlocks (dsp, silence, channels);
}

/** Two low sines, different on each channel; index is the frame. */
float testSignal (double rate, long frame, int channel)
{
    // Frames before the start are silent, which matches a line that has not been written yet;
    // delayedSignal() can then ask for a frame earlier than 0.
    if (frame < 0)
        return 0.0f;
    const double t = static_cast<double> (frame) / rate;
    // The channel number shifts the first sine's phase by one radian, so swapped or mixed channels
    // show up. The sum stays within 0.5, half the limiter's threshold of 1, so the limiter leaves
    // this signal alone.
    return static_cast<float> (0.3 * std::sin (devoTwoPi * 173.0 * t + channel)
                               + 0.2 * std::sin (devoTwoPi * 311.0 * t + 1.0));
}

// Passing the previous end as firstFrame continues the sines without a jump, which lets a test
// render in several pieces and still predict each echo from the absolute frame number.
std::vector<float> signalBlock (double rate, long firstFrame, int frames, int channels)
{
    std::vector<float> out (static_cast<std::size_t> (frames * channels));
    for (int n = 0; n < frames; ++n)
        for (int c = 0; c < channels; ++c)
            out[static_cast<std::size_t> (n * channels + c)] = testSignal (rate, firstFrame + n, c);
    return out;
}

/** The test signal read delayDs samples back, between the two samples around it. */
float delayedSignal (double rate, long frame, int channel, float delaySamples)
{
    // Linear interpolation: a delay of 2.25 samples gives whole 2 and fraction 0.25, so the result
    // is 0.75 of the sample two back plus 0.25 of the one three back.
    const auto whole = static_cast<long> (delaySamples);
    const float fraction = delaySamples - static_cast<float> (whole);
    const float newer = testSignal (rate, frame - whole, channel);
    const float older = testSignal (rate, frame - whole - 1, channel);
    return newer + fraction * (older - newer);
}

float delaySamplesFor (double rate, float ms)
{
    // The product is formed in double and rounded to float once, so 1020 ms at 44.1 kHz becomes
    // exactly 44982. A result a hair below would make delayedSignal() start from a different whole
    // sample.
    return static_cast<float> (static_cast<double> (static_cast<float> (rate)) * ms * 0.001);
}

bool hasSubnormal (const std::vector<float>& values)
{
    for (float v : values)
        if (std::fpclassify (v) == FP_SUBNORMAL)
            return true;
    return false;
}

bool isSubnormalValue (double v)
{
    return std::fpclassify (v) == FP_SUBNORMAL;
}

double amplitudeOf (const std::vector<float>& interleaved, int channels, double rate, double frequency, int from,
                    int count)
{
    // Correlates the first channel with a sine and a cosine and takes the length of the two sums,
    // so the echo's phase shift does not matter. A sine of amplitude A gives a length of about A *
    // count / 2 over many periods, hence the factor 2 / count.
    double s = 0.0, c = 0.0;
    for (int n = from; n < from + count; ++n)
    {
        const double x = interleaved[static_cast<std::size_t> (n * channels)];
        s += x * std::sin (devoTwoPi * frequency * n / rate);
        c += x * std::cos (devoTwoPi * frequency * n / rate);
    }
    return 2.0 * std::sqrt (s * s + c * c) / count;
}

TEST (DevoVuvez, LinesHoldTwelvePointEightSecondsAtEveryRate)
{
    for (double rate : devoRates)
    {
        SCOPED_TRACE (rate);
        mofx::DelayLine line;
        line.setSampleRate (static_cast<float> (rate));
        // One slot more than the longest delay, so that the newest sample and the one 12.8 s back
        // fit together: at 44.1 kHz 564480 + 1.
        const auto length = static_cast<std::int32_t> (std::trunc (12800.0f * static_cast<float> (rate) * 0.001f)) + 1;
        EXPECT_EQ (line.getLength(), length);
        // The storage is larger than the ring: the length is rounded up to whole thousands and
        // each thousand takes 1001 entries. For 564481 that is 565 * 1001 = 565565, the literal
        // checked below.
        EXPECT_EQ (line.getBuffer().size(), static_cast<std::size_t> ((length + 999) / 1000) * 1001u);
        EXPECT_EQ (line.getWriteIndex(), length - 1);
    }
    mofx::DelayLine at44k;
    at44k.setSampleRate (44100.0f);
    EXPECT_EQ (at44k.getLength(), 564481);
    EXPECT_EQ (at44k.getBuffer().size(), 565565u);
}

TEST (DevoVuvez, ALineKeepsItsTimeInMillisecondsAcrossASampleRateChange)
{
    // Set before the line has a rate, then set again to the same time after each change:
    // the delay in samples follows the rate every time.
    mofx::DelayLine line;
    line.setTime (250.0f);
    for (double rate : devoRates)
    {
        SCOPED_TRACE (rate);
        line.setSampleRate (static_cast<float> (rate));
        line.setTime (250.0f);
        // Exact comparison is possible because a quarter or an eighth of each rate has an exact
        // float value, such as 11025 and 5512.5 at 44.1 kHz.
        EXPECT_EQ (line.getDelaySamples(), static_cast<float> (rate * 0.25));
        line.setTime (125.0f);
        EXPECT_EQ (line.getDelaySamples(), static_cast<float> (rate * 0.125));
        // Leaves the line at 250 ms for the next round, so the first setTime after the rate change
        // repeats the time already held. Skipping that call as unchanged would leave the delay at
        // the old rate's sample count.
        line.setTime (250.0f);
    }
}

TEST (DevoVuvez, AnImpulseComesBackAtTheDelayAlsoAcrossTheRingsSeam)
{
    struct Case
    {
        float delaySamples;
        float atWhole;
        float afterWhole;
    };
    // A ring of 9 samples (1 ms at 8 kHz) wraps every 9 samples, so every impulse below
    // crosses the seam at some point.
    const Case cases[] { { 0.0f, 1.0f, 0.0f }, { 1.0f, 1.0f, 0.0f }, { 3.0f, 1.0f, 0.0f },
                         { 8.0f, 1.0f, 0.0f }, { 2.25f, 0.75f, 0.25f }, { 5.5f, 0.5f, 0.5f } };
    for (const auto& c : cases)
    {
        // Nine offsets put the impulse into each slot of the ring once, so each delay is also read
        // across the point where the index wraps.
        for (int offset = 0; offset < 9; ++offset)
        {
            SCOPED_TRACE (testing::Message() << "delay " << c.delaySamples << " impulse at " << offset);
            mofx::DelayLine line (1.0f);
            line.setSampleRate (8000.0f);
            // At 8 kHz a millisecond is 8 samples, so dividing by 8 turns the wanted delay into
            // the time setTime() takes.
            line.setTime (c.delaySamples / 8.0f);
            ASSERT_FLOAT_EQ (line.getDelaySamples(), c.delaySamples);
            const int whole = static_cast<int> (c.delaySamples);
            // 40 steps go round the ring more than four times, while the latest expected output is
            // at sample 17. An old slot that was not overwritten would replay the impulse nine
            // samples later and fail here.
            for (int n = 0; n < 40; ++n)
            {
                const float out = line.step (n == offset ? 1.0f : 0.0f);
                const float expected = n == offset + whole ? c.atWhole : (n == offset + whole + 1 ? c.afterWhole : 0.0f);
                EXPECT_FLOAT_EQ (out, expected) << "sample " << n;
            }
        }
    }
}

TEST (DevoVuvez, ALineFeedsItsLastOutputBack)
{
    mofx::DelayLine line (1.0f);
    line.setSampleRate (8000.0f);
    line.setTime (0.5f);  // 4 samples
    line.setFeedback (0.5f);
    std::vector<float> out;
    for (int n = 0; n < 13; ++n)
        out.push_back (line.step (n == 0 ? 1.0f : 0.0f));
    // y[n] = x[n-4] + 0.5 y[n-5]: the feedback adds the previous output one sample later.
    EXPECT_FLOAT_EQ (out[4], 1.0f);
    EXPECT_FLOAT_EQ (out[9], 0.5f);
    // The rounds are five samples apart for a delay of four, so the third one, 0.25, is due at
    // sample 14, after this render ends. A feedback path without the extra sample would have put
    // 0.5 at sample 8 instead.
    EXPECT_FLOAT_EQ (out[10], 0.0f);
    for (int n : { 0, 1, 2, 3, 5, 6, 7, 8, 11, 12 })
        EXPECT_EQ (out[static_cast<std::size_t> (n)], 0.0f) << n;
}

TEST (DevoVuvez, WetDryGainsFollowTheTable)
{
    struct Case
    {
        float wetDry;
        float wet;
        float dry;
    };
    // Up to 0.5 the wet gain rises as twice the value with the dry gain at 1; above it the dry
    // gain falls as twice the remainder with the wet gain at 1. So 0.25 gives 0.5 and 1, and 0.75
    // gives 1 and 0.5. The rows with 50 and 100 give the same gains as 0.5 and 1.
    const Case cases[] { { 0.0f, 0.0f, 1.0f }, { 0.25f, 0.5f, 1.0f }, { 0.5f, 1.0f, 1.0f },
                         { 0.75f, 1.0f, 0.5f }, { 1.0f, 1.0f, 0.0f }, { 50.0f, 1.0f, 1.0f },
                         { 100.0f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wetDry);
        const auto gains = mofx::delayMixGains (c.wetDry);
        EXPECT_FLOAT_EQ (gains.wet, c.wet);
        EXPECT_FLOAT_EQ (gains.dry, c.dry);
    }
    EXPECT_EQ (mofx::delayMixGains (INFINITY).wet, 0.0f);
}

TEST (DevoVuvez, RenderedWetAndDryLevelsFollowTheWetDryValue)
{
    const double rate = 44100.0;
    // Each row holds the wet/dry value, the expected wet gain and the expected dry gain. The
    // impulse has opposite signs on the two channels, and its echo is due 441 frames later, 10 ms
    // at 44.1 kHz.
    const float cases[][3] { { 0.0f, 0.0f, 1.0f }, { 0.5f, 1.0f, 1.0f }, { 1.0f, 1.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c[0]);
        mofx::DelayDsp dsp (configAt (rate));
        makePlainEcho (dsp, 10.0f);
        dsp.setParameter (wetDryIndex, c[0]);
        settle (dsp, rate);

        std::vector<float> block (2 * 1024, 0.0f);
        block[0] = 0.5f;
        block[1] = -0.5f;
        dsp.process (block.data(), 1024);
        EXPECT_FLOAT_EQ (block[0], 0.5f * c[2]);
        EXPECT_FLOAT_EQ (block[1], -0.5f * c[2]);
        EXPECT_FLOAT_EQ (block[2 * 441], 0.5f * c[1]);
        EXPECT_FLOAT_EQ (block[2 * 441 + 1], -0.5f * c[1]);
    }
}

TEST (DevoVuvez, TimeZeroPassesTheInputThroughWithoutFeedback)
{
    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (channels);
        const double rate = 48000.0;
        mofx::DelayDsp dsp (configAt (rate, channels));
        makePlainEcho (dsp, 0.0f);
        dsp.setParameter (feedbackIndex, 0.9f);
        settle (dsp, rate, channels);

        auto block = signalBlock (rate, 0, 4096, channels);
        const auto input = block;
        renderBlocks (dsp, block, channels);
        for (std::size_t i = 0; i < block.size(); ++i)
            ASSERT_EQ (block[i], input[i]) << i;
        // The line keeps two figures: the feedback it was given and the one it applies, which is 0
        // at time zero. Applied there, 0.9 would feed each output into the very next sample and
        // act as a strong low boost instead of an echo.
        EXPECT_EQ (engineOf (dsp).getLine (0).getEffectiveFeedback(), 0.0f);
        EXPECT_FLOAT_EQ (engineOf (dsp).getLine (0).getFeedback(), 0.9f);
    }
}

TEST (DevoVuvez, FeedbackKeptAtTimeZeroReturnsWhenTheTimeGrows)
{
    const double rate = 44100.0;
    mofx::DelayDsp dsp (configAt (rate));
    makePlainEcho (dsp, 0.0f);
    dsp.setParameter (feedbackIndex, 0.5f);
    settle (dsp, rate);
    // The feedback is not set again: the stored 0.5 has to take effect by itself once the delay is
    // no longer zero. The second settle() outlasts the fade that the time change starts.
    dsp.setParameter (timeIndex, 10.0f);
    settle (dsp, rate);

    std::vector<float> block (2 * 2048, 0.0f);
    block[0] = 0.5f;
    dsp.process (block.data(), 2048);
    EXPECT_FLOAT_EQ (block[2 * 441], 0.5f);
    EXPECT_FLOAT_EQ (block[2 * 883], 0.25f);  // one sample later per round: the last output is fed back
}

TEST (DevoVuvez, FeedbackOfOneIsKeptAt0999InTheLines)
{
    mofx::DelayDsp dsp;
    dsp.setParameter (feedbackIndex, 1.0f);
    float frame[2] {};
    // A single frame is enough to hand the new parameter to the lines. The limit just below 1
    // makes each round a little weaker than the last, so a recirculating echo dies away in the
    // end.
    dsp.process (frame, 1);
    for (int c = 0; c < 2; ++c)
    {
        EXPECT_FLOAT_EQ (engineOf (dsp).getLine (c).getFeedback(), 0.999f);
        EXPECT_FLOAT_EQ (engineOf (dsp).getLine (c).getEffectiveFeedback(), 0.999f);
    }
    dsp.setParameter (feedbackIndex, -0.5f);
    dsp.process (frame, 1);
    EXPECT_EQ (engineOf (dsp).getLine (0).getFeedback(), 0.0f);
}

TEST (DevoVuvez, TimeEnvelopStaysAtTwentyFiveMilliseconds)
{
    mofx::DelayDsp dsp;
    for (float value : { 25.0f, 100.0f, 5000.0f, 0.0f })
    {
        dsp.setParameter (timeEnvelopIndex, value);
        EXPECT_EQ (dsp.getParameter (timeEnvelopIndex), 25.0f);
        EXPECT_EQ (dsp.currentInstance()->values[6], 25.0f);
    }
    // Moving to 48 kHz brings in another instance, which has to hold the same fixed 25 ms and
    // ignore the write just as the first one does.
    dsp.setSampleRate (48000);
    dsp.setParameter (timeEnvelopIndex, 300.0f);
    EXPECT_EQ (dsp.getParameter (timeEnvelopIndex), 25.0f);
}

TEST (DevoVuvez, TimesOutsideTheLinesAndNonNumbersAreNotKept)
{
    mofx::DelayDsp dsp;
    dsp.setParameter (timeIndex, 20000.0f);
    EXPECT_EQ (dsp.getParameter (timeIndex), 12800.0f);
    dsp.setParameter (timeIndex, -5.0f);
    EXPECT_EQ (dsp.getParameter (timeIndex), 0.0f);
    dsp.setParameter (timeIndex, 300.0f);
    // Two rules meet here: a finite time outside the range is clamped to 0 or 12800, while a
    // non-finite value is refused and the previous one stays. The check on the second line below
    // shows that 300 also reached the engine.
    dsp.setParameter (timeIndex, NAN);
    EXPECT_EQ (dsp.getParameter (timeIndex), 300.0f);
    dsp.setParameter (wetDryIndex, 0.75f);
    dsp.setParameter (wetDryIndex, INFINITY);
    EXPECT_EQ (dsp.getParameter (wetDryIndex), 0.75f);

    auto block = signalBlock (44100.0, 0, 512, 2);
    dsp.process (block.data(), 512);
    for (float s : block)
        ASSERT_TRUE (std::isfinite (s));
    EXPECT_FLOAT_EQ (engineOf (dsp).getLine (1).getTime(), 300.0f);
}

// Carries the sample rate into the parameterised test and holds no state of its own.
class DevoVuvezTimeChange : public ::testing::TestWithParam<double>
{
};

TEST_P (DevoVuvezTimeChange, TheEchoGivesWayToTheDryInputFor25MsThenFadesInAtItsNewTime)
{
    const double rate = GetParam();
    const int channels = 2;
    mofx::DelayDsp dsp (configAt (rate));
    makePlainEcho (dsp, 1020.0f);

    // Long enough for the line to hold 1020 ms of signal and for every ramp to end.
    const int block = 256;
    // 1.2 s rounded up to whole blocks, 207 * 256 = 52992 frames at 44.1 kHz. Rendering therefore
    // stops on a block boundary, and the new time takes effect exactly at the first frame of the
    // next render.
    const auto before = static_cast<long> (std::ceil (1.2 * rate / block)) * block;
    auto warm = signalBlock (rate, 0, static_cast<int> (before), channels);
    renderBlocks (dsp, warm, channels, block);

    const float oldDelay = delaySamplesFor (rate, 1020.0f);
    for (long n = before - 2000; n < before; ++n)
        for (int c = 0; c < channels; ++c)
            ASSERT_NEAR (warm[static_cast<std::size_t> ((n * channels) + c)], delayedSignal (rate, n, c, oldDelay), 2.0e-5)
                << n;

    dsp.setParameter (timeIndex, 500.0f);
    // The fade length in samples, cut to a whole number: 2205 at 44.1 kHz. It has to match the
    // engine's ramp exactly, because the loop below compares sample by sample.
    const int fade = static_cast<int> (std::trunc (static_cast<float> (rate) * 0.001f * 50.0f));
    const int after = fade + static_cast<int> (0.1 * rate);
    auto out = signalBlock (rate, before, after, channels);
    renderBlocks (dsp, out, channels, block);

    const float newDelay = delaySamplesFor (rate, 500.0f);
    // The fade is a 50 ms linear ramp from 0 to 1; the echo's share is 2u - 1 once u passes 0.5.
    mofx::Smoother ramp (0.0f);
    ramp.setLengthSamples (fade);
    ramp.setTarget (1.0f);
    for (int k = 1; k <= after; ++k)
    {
        const long n = before + k - 1;
        const float u = ramp.next();
        ASSERT_NEAR (u, std::min (1.0, static_cast<double> (k) / fade), 1.0e-4);
        // The echo is silent for the first half of the ramp and rises over the second: u = 0.4
        // gives 0, u = 0.75 gives 0.5 and u = 1 gives 1.
        const double a = std::max (0.0f, 2.0f * u - 1.0f);
        for (int c = 0; c < channels; ++c)
        {
            const float got = out[static_cast<std::size_t> ((k - 1) * channels + c)];
            const float dry = testSignal (rate, n, c);
            // Stops just short of the midpoint, at k = 1101 of 2205, since around u = 0.5 float
            // rounding decides whether the echo's share is still exactly 0. Before that the output
            // must equal the input bit for bit.
            if (2 * k < fade - 2)
            {
                ASSERT_EQ (got, dry) << "gap sample " << k;  // no echo at all
            }
            else
            {
                // The delayed samples compared here were all written before the time changed, as
                // 500 ms is longer than this render. A time change that emptied the line would
                // therefore fail.
                const double expected = (1.0 - a) * dry + a * delayedSignal (rate, n, c, newDelay);
                ASSERT_NEAR (got, expected, 2.0e-6) << "sample " << k;
            }
        }
    }
    // The gap is half the 50 ms fade ramp.
    EXPECT_NEAR (1000.0 * fade / 2.0 / rate, 25.0, 1000.0 / rate);
}

INSTANTIATE_TEST_SUITE_P (Rates, DevoVuvezTimeChange, ::testing::Values (44100.0, 48000.0, 96000.0));

TEST (DevoVuvez, SettingTheSameTimeAgainLeavesTheEchoAlone)
{
    const double rate = 44100.0;
    mofx::DelayDsp dsp (configAt (rate));
    makePlainEcho (dsp, 50.0f);
    auto warm = signalBlock (rate, 0, 8192, 2);
    renderBlocks (dsp, warm, 2);
    // Were this repeated value to restart the fade, the first half of the fade, about 1102
    // samples, would carry the dry input. The 512 frames checked below lie wholly inside that
    // stretch.
    dsp.setParameter (timeIndex, 50.0f);
    auto out = signalBlock (rate, 8192, 512, 2);
    renderBlocks (dsp, out, 2);
    for (int k = 0; k < 512; ++k)
        ASSERT_NEAR (out[static_cast<std::size_t> (2 * k)], delayedSignal (rate, 8192 + k, 0, delaySamplesFor (rate, 50.0f)),
                     2.0e-5);
}

TEST (DevoVuvez, TheBandPassColoursTheEchoOnlyAsFarAsItsMixSays)
{
    const double rate = 48000.0;
    const double centre = 1000.0;
    struct Case
    {
        double frequency;
        float mix;
    };
    // The echo's band-pass: the audio EQ cookbook band-pass with 0 dB peak gain, 1 octave
    // wide, evaluated on the unit circle.
    const auto bandPassGain = [&] (double f)
    {
        const double w0 = devoTwoPi * centre / rate;
        const double alpha = std::sin (w0) * std::sinh (0.34657359027997264 * 1.0 * w0 / std::sin (w0));
        // This z is a delay of one sample, usually written as z to the power -1, hence the
        // negative angle. The formula therefore has z and z * z where a filter's difference
        // equation has one and two samples back.
        const std::complex<double> z = std::polar (1.0, -devoTwoPi * f / rate);
        const auto h = (alpha - alpha * z * z) / ((1.0 + alpha) - 2.0 * std::cos (w0) * z + (1.0 - alpha) * z * z);
        return std::abs (h);
    };
    // Tests the centre and two octaves to either side. At full mix the outer tones must be
    // weakened as the formula says; at mix 0 the same tones must come through untouched.
    const Case cases[] { { 1000.0, 1.0f }, { 250.0, 1.0f }, { 4000.0, 1.0f }, { 250.0, 0.0f }, { 4000.0, 0.0f },
                         { 4000.0, 0.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz, mix " << c.mix);
        mofx::DelayDsp dsp (configAt (rate));
        makePlainEcho (dsp, 5.0f);
        dsp.setParameter (bandPassFrequencyIndex, static_cast<float> (centre));
        dsp.setParameter (bandPassWidthIndex, 1.0f);
        dsp.setParameter (bandPassMixIndex, c.mix);
        settle (dsp, rate);

        const int frames = static_cast<int> (0.5 * rate);
        std::vector<float> signal (static_cast<std::size_t> (2 * frames));
        for (int n = 0; n < frames; ++n)
            signal[static_cast<std::size_t> (2 * n)] = signal[static_cast<std::size_t> (2 * n + 1)] =
                static_cast<float> (0.25 * std::sin (devoTwoPi * c.frequency * n / rate));
        renderBlocks (dsp, signal, 2);

        // Only the second half of the render is measured, after the echo has begun and the filter
        // has settled; dividing by the input's 0.25 gives the gain. At mix 0.5 the filter's phase
        // shift also affects the sum, so only a loss is required there.
        const double measured = amplitudeOf (signal, 2, rate, c.frequency, frames / 2, frames / 2) / 0.25;
        // The echo is (1 - m) x + m H x: the ends of the mix are plain to compare.
        if (c.mix == 1.0f)
            EXPECT_NEAR (measured, bandPassGain (c.frequency), 0.01);
        else if (c.mix == 0.0f)
            EXPECT_NEAR (measured, 1.0, 1.0e-4);
        else
            EXPECT_LT (measured, 1.0);
    }
}

TEST (DevoVuvez, BandPassCoefficientsFollowTheBandwidthForm)
{
    mofx::Biquad section;
    const double rate = 44100.0, f = 340.0, bw = 0.4;
    section.designBandPass (f, rate, bw);
    const double w = devoTwoPi * f / rate;
    const double alpha = std::sin (w) * std::sinh (std::log (2.0) / 2.0 * bw * w / std::sin (w));
    // The coefficients are stored already divided by 1 + alpha, so the leading feedback
    // coefficient is an implied 1. With b1 at zero and b2 the negative of b0, the section blocks
    // both 0 Hz and half the sample rate.
    EXPECT_DOUBLE_EQ (section.b0, alpha / (1.0 + alpha));
    EXPECT_DOUBLE_EQ (section.b1, 0.0);
    EXPECT_DOUBLE_EQ (section.b2, -alpha / (1.0 + alpha));
    EXPECT_DOUBLE_EQ (section.a1, -2.0 * std::cos (w) / (1.0 + alpha));
    EXPECT_DOUBLE_EQ (section.a2, (1.0 - alpha) / (1.0 + alpha));
    // Ties the literal used in the band-pass response test above to half the natural logarithm of
    // 2, the factor that turns a width in octaves into alpha.
    EXPECT_DOUBLE_EQ (0.34657359027997264, std::log (2.0) / 2.0);

    // Asked for what no stable band-pass is, it stays damped: both poles inside the unit circle.
    for (const auto& [freq, width] : { std::pair { 30000.0, 1.0 }, { -5.0, 0.5 }, { 1000.0, 0.0 }, { 1000.0, -1.0 } })
    {
        section.designBandPass (freq, rate, width);
        // With a leading coefficient of 1, these two inequalities together are the exact condition
        // for a stable second-order section. The inputs try a frequency above half the rate, a
        // negative one, and zero and negative widths.
        EXPECT_LT (std::abs (section.a2), 1.0) << freq << " " << width;
        EXPECT_LT (std::abs (section.a1), 1.0 + section.a2) << freq << " " << width;
    }
}

TEST (DevoVuvez, TheEchoRunsThroughTheLadderLowPass)
{
    const double rate = 44100.0;
    mofx::DelayDsp dsp (configAt (rate));
    makePlainEcho (dsp, 0.0f);
    dsp.setParameter (lowPassFrequencyIndex, 1500.0f);
    dsp.setParameter (lowPassMixIndex, 1.0f);

    // The same filter alone, as the delay activates its own one.
    mofx::LadderLowPass reference (rate, 2);
    // The 1500 has to stay the same as the low-pass frequency set on the delay above, otherwise
    // the two filters differ and the comparison loses its meaning.
    const float values[] { 1.0f, 0.0f, 1500.0f, 0.3f, 0.2f, 0.0f };
    reference.activate (true, values);

    const int frames = static_cast<int> (0.3 * rate);
    auto signal = signalBlock (rate, 0, frames, 2);
    // The copy is made before rendering because both filters work in place and need the same
    // input.
    auto expected = signal;
    // Both run from silence: the delay's filter only ever saw silence before (time 0, so
    // its echo is the input itself), the reference none at all.
    settle (dsp, rate);
    renderBlocks (dsp, signal, 2);
    reference.process (expected.data(), frames);

    const int from = static_cast<int> (0.06 * rate);  // the delay's wet/dry ramp is over
    for (int n = from; n < frames; ++n)
        ASSERT_NEAR (signal[static_cast<std::size_t> (2 * n)], expected[static_cast<std::size_t> (2 * n)], 1.0e-6) << n;
    EXPECT_LT (amplitudeOf (signal, 2, rate, 311.0, from, frames - from), 0.2);  // some attenuation, no gain
}

TEST (DevoVuvez, TheLimiterKeepsFramesNearTheThreshold)
{
    // The constants are powers of ten with fixed exponents: attack 10^-0.3, about 0.501, and
    // release 10^-2.3, about 0.005. Threshold and output gain both come out as 10^0 = 1, so frames
    // below full scale are passed on unchanged.
    EXPECT_DOUBLE_EQ (mofx::Limiter::attack, std::pow (10.0, -2.0 * 0.15));
    EXPECT_DOUBLE_EQ (mofx::Limiter::release, std::pow (10.0, -2.0 - 3.0 * 0.1));
    EXPECT_DOUBLE_EQ (mofx::Limiter::threshold, std::pow (10.0, 2.0 * 1.0 - 2.0));
    EXPECT_DOUBLE_EQ (mofx::Limiter::outputGain, std::pow (10.0, 2.0 * 0.5 - 1.0));

    struct Case
    {
        float left;
        float right;
    };
    const Case cases[] { { 0.5f, 0.5f }, { 1.5f, 1.5f }, { 100.0f, 100.0f }, { 100.0f, -100.0f },
                         { 1.0e6f, 0.0f }, { -3.0f, 2.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.left << ", " << c.right);
        mofx::Limiter limiter;
        for (int n = 0; n < 5000; ++n)
        {
            // process() overwrites its arguments, so fresh copies are made for each frame. The
            // bound is checked from the very first frame: even a jump from silence to 1.0e6 may
            // not let one loud frame through.
            float l = c.left, r = c.right;
            limiter.process (l, r);
            ASSERT_LE (std::max (std::abs (l), std::abs (r)), 1.125f) << n;
            ASSERT_GE (limiter.getGain(), 0.0);
        }
    }
    mofx::Limiter quiet;
    float l = 0.5f, r = -0.25f;
    quiet.process (l, r);
    EXPECT_EQ (l, 0.5f);
    EXPECT_EQ (r, -0.25f);

    // A non-number must become silence and leave the gain at 1. If it stayed in the limiter's
    // state, each later frame would be spoiled as well.
    float bad = NAN, other = 0.5f;
    quiet.process (bad, other);
    EXPECT_EQ (bad, 0.0f);
    EXPECT_EQ (quiet.getGain(), 1.0);
}

TEST (DevoVuvez, StableAndBoundedAtEveryRateWithItsStateOutOfTheSubnormalRange)
{
    // The checks on subnormal values mean something only while the processor keeps such values.
    // With flush-to-zero on they would pass whatever the engine did.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : devoRates)
    {
        SCOPED_TRACE (rate);
        mofx::DelayDsp dsp (configAt (rate));
        // A harsh setting on purpose: wet and dry both at full gain, feedback at its limit, a very
        // narrow band-pass and a low-pass frequency close to half of the lowest rate, 16 kHz.
        dsp.setParameter (wetDryIndex, 0.5f);
        dsp.setParameter (timeIndex, 7.0f);
        dsp.setParameter (feedbackIndex, 1.0f);
        dsp.setParameter (lowPassFrequencyIndex, 14000.0f);
        dsp.setParameter (lowPassMixIndex, 0.4f);
        dsp.setParameter (bandPassMixIndex, 1.0f);
        dsp.setParameter (bandPassFrequencyIndex, 11250.0f);
        dsp.setParameter (bandPassWidthIndex, 0.05f);

        // The fixed seed gives the same noise on each run, so a failure can be repeated.
        std::mt19937 random (17);
        std::uniform_real_distribution<float> fullScale (-1.0f, 1.0f);
        const int frames = static_cast<int> (1.0 * rate);
        std::vector<float> signal (static_cast<std::size_t> (2 * frames));
        for (int n = 0; n < frames; ++n)
        {
            // Noise, then a full-scale square in phase and in opposite phase.
            const bool square = n > frames / 2;
            const float s = square ? ((n / 50) % 2 == 0 ? 1.0f : -1.0f) : fullScale (random);
            signal[static_cast<std::size_t> (2 * n)] = s;
            signal[static_cast<std::size_t> (2 * n + 1)] = n > 3 * frames / 4 ? -s : fullScale (random);
        }
        renderBlocks (dsp, signal, 2);
        float peak = 0.0f;
        for (float s : signal)
        {
            ASSERT_TRUE (std::isfinite (s));
            peak = std::max (peak, std::abs (s));
        }
        EXPECT_LE (peak, 1.125f);

        // A short decaying echo of silence must end in zeros, not in subnormals.
        dsp.setParameter (feedbackIndex, 0.5f);
        // A second of silence holds nearly 500 rounds of 2 ms, each half as loud as the one
        // before. About 150 halvings take a float from 1 down to zero, passing through the
        // subnormal range below 2^-126 on the way.
        dsp.setParameter (timeIndex, 2.0f);
        std::vector<float> silence (static_cast<std::size_t> (2 * rate), 0.0f);
        renderBlocks (dsp, silence, 2);
        const auto& engine = engineOf (dsp);
        for (int c = 0; c < 2; ++c)
        {
            // The ring spans 12.8 s and this test renders only 2 s, so the whole decay is still
            // stored. A subnormal written at some moment of it would be found here, not just one
            // left at the end.
            EXPECT_FALSE (hasSubnormal (engine.getLine (c).getBuffer()));
            EXPECT_FALSE (isSubnormalValue (engine.getLine (c).getLastOutput()));
            const auto& bp = engine.getBandPass (c);
            for (double v : { bp.x1, bp.x2, bp.y1, bp.y2 })
                EXPECT_FALSE (isSubnormalValue (v));
            for (int stage = 0; stage < 4; ++stage)
                EXPECT_FALSE (isSubnormalValue (engine.getLowPass().getStage (stage).state[c]));
        }
        EXPECT_FALSE (hasSubnormal (silence));
        EXPECT_EQ (engine.getLine (0).getLastOutput(), 0.0f);
    }
}

TEST (DevoVuvez, TailsCarryOnWhateverTheBlockSizes)
{
    const double rate = 44100.0;
    // Renders one burst and its tail with block sizes taken in turn from the list, the last block
    // cut to fit. With prepareBetween the unchanged sample rate is set again before each block,
    // which must neither clear the lines nor restart a ramp.
    const auto render = [&] (const std::vector<int>& blockSizes, bool prepareBetween)
    {
        mofx::DelayDsp dsp (configAt (rate));
        dsp.setParameter (timeIndex, 37.3f);
        dsp.setParameter (feedbackIndex, 0.8f);
        dsp.setParameter (lowPassMixIndex, 0.6f);
        dsp.setParameter (bandPassMixIndex, 0.5f);
        const int frames = static_cast<int> (1.5 * rate);
        std::vector<float> signal (static_cast<std::size_t> (2 * frames), 0.0f);
        // A short burst, then its echoes alone.
        for (int n = 0; n < 2000; ++n)
            for (int c = 0; c < 2; ++c)
                signal[static_cast<std::size_t> (2 * n + c)] = testSignal (rate, n, c);
        std::size_t which = 0;
        for (int start = 0; start < frames;)
        {
            const int count = std::min (blockSizes[which++ % blockSizes.size()], frames - start);
            if (prepareBetween)
                dsp.setSampleRate (44100);
            dsp.process (signal.data() + 2 * start, count);
            start += count;
        }
        return signal;
    };
    const auto reference = render ({ 512 }, false);
    const auto varied = render ({ 1, 7, 64, 480, 1024, 33, 4096, 256 }, true);
    ASSERT_EQ (reference.size(), varied.size());
    // Exact equality, not closeness: ramps, filters and feedback have to advance per sample, with
    // nothing that depends on where a block begins.
    for (std::size_t i = 0; i < reference.size(); ++i)
        ASSERT_EQ (reference[i], varied[i]) << i;
    // Guards the comparison above against passing trivially: two silent renders would be equal as
    // well.
    double tail = 0.0;
    for (std::size_t i = reference.size() / 2; i < reference.size(); ++i)
        tail = std::max (tail, static_cast<double> (std::abs (reference[i])));
    EXPECT_GT (tail, 1.0e-4);  // the echoes are still sounding late in the render
}

TEST (DevoVuvez, ASampleRateChangeKeepsTheValuesTheUserSet)
{
    mofx::DelayDsp dsp;
    makePlainEcho (dsp, 100.0f);
    dsp.setParameter (bandPassFrequencyIndex, 2000.0f);

    for (double rate : { 48000.0, 96000.0, 32000.0, 44100.0, 192000.0, 48000.0 })
    {
        SCOPED_TRACE (rate);
        dsp.setSampleRate (static_cast<int> (rate));
        EXPECT_EQ (dsp.getParameter (timeIndex), 100.0f);
        EXPECT_EQ (dsp.getParameter (wetDryIndex), 1.0f);
        settle (dsp, rate);

        const int frames = static_cast<int> (0.2 * rate);
        std::vector<float> block (static_cast<std::size_t> (2 * frames), 0.0f);
        block[0] = 0.5f;
        dsp.process (block.data(), frames);
        // Rounded rather than cut, since 0.1 has no exact binary value and the product could fall
        // just below the whole number. At 48 kHz the echo is due at frame 4800.
        const auto delay = static_cast<std::size_t> (std::lround (0.1 * rate));
        EXPECT_EQ (block[0], 0.0f);  // no dry signal: wet only, as the user set
        EXPECT_NEAR (block[2 * delay], 0.5f, 1.0e-6);
        // The filter must be designed for the new rate. The width is 0.4 widened from float, as
        // parameters are floats; the double 0.4 differs by about 6.0e-9, enough to miss the tight
        // tolerance.
        EXPECT_NEAR (engineOf (dsp).getBandPass (0).b0,
                     [&] { mofx::Biquad b; b.designBandPass (2000.0, rate, static_cast<double> (0.4f)); return b.b0; }(), 1.0e-12);
    }
    // Six changes visit five different rates. Coming back to 48 kHz reuses its instance, and the
    // 44.1 kHz one from construction is counted among the five.
    EXPECT_EQ (dsp.instanceCount(), 5u);
}

TEST (DevoVuvez, TheFirstInstanceTakesChangesMadeAtAnotherRate)
{
    mofx::DelayDsp dsp;
    makePlainEcho (dsp, 100.0f);
    dsp.setSampleRate (48000);
    // Set while the first instance is not the current one. When 44.1 kHz returns, that instance
    // must take over 200 ms, so the echo belongs at frame 8820 and nothing may sound at 4410,
    // where its old 100 ms would put it.
    dsp.setParameter (timeIndex, 200.0f);
    dsp.setSampleRate (44100);
    settle (dsp, 44100.0);

    std::vector<float> block (2 * 10000, 0.0f);
    block[0] = 0.5f;
    dsp.process (block.data(), 10000);
    EXPECT_NEAR (block[2 * 8820], 0.5f, 1.0e-6);
    EXPECT_EQ (block[2 * 4410], 0.0f);
}

TEST (DevoVuvez, EveryActivationEmptiesTheLines)
{
    const double rate = 44100.0;
    mofx::DelayDsp dsp (configAt (rate));
    makePlainEcho (dsp, 10.0f);
    settle (dsp, rate);
    std::vector<float> block (2 * 1024, 0.0f);
    block[0] = 0.5f;
    dsp.process (block.data(), 100);
    // Only 100 frames have passed, so the impulse is still in the line, due at frame 441. The next
    // call carries on from frame 100 of the same buffer, and the echo would appear there if
    // resume() kept the contents.
    dsp.resume();
    dsp.process (block.data() + 200, 924);
    for (std::size_t i = 1; i < block.size(); ++i)
        ASSERT_EQ (block[i], 0.0f) << i;
}

TEST (DevoVuvez, AnInactiveInstanceLetsTheInputThroughAndEchoesNothing)
{
    const auto& plugin = *mofx::devoVuvezDescriptor().getTemplate();
    // Created straight from the descriptor's template, so nothing has activated it. The indices
    // used below are the raw ones: 0 for wet/dry and 2 for the time.
    auto* instance = plugin.instantiate (44100, 2, 120.0f);
    ASSERT_NE (instance, nullptr);
    EXPECT_EQ (instance->active, 0);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ (instance->values[i], plugin.parameters[i].defaultValue);
    instance->setParameter (instance, 0, 1.0f);
    instance->setParameter (instance, 2, 10.0f);

    std::vector<float> block (2 * 4096, 0.0f);
    // 4096 frames are about 93 ms, enough for the ramps to end. The buffer is then cleared, so the
    // impulse meets settled gains and a line that was fed only silence.
    instance->process (instance, block.data(), 4096, 0);
    std::fill (block.begin(), block.end(), 0.0f);
    block[0] = 0.5f;
    EXPECT_EQ (instance->process (instance, block.data(), 4096, 0), 4096);
    EXPECT_NEAR (block[0], 0.5f, 1.0e-6);  // dry gain 1: the wet share is held at 0.5
    for (std::size_t i = 1; i < block.size(); ++i)
        ASSERT_NEAR (block[i], 0.0f, 1.0e-6) << i;

    plugin.destroy (instance);
    // The entry points must accept a null instance: process reports 0 frames and the other three
    // simply return.
    EXPECT_EQ (plugin.process (nullptr, block.data(), 16, 0), 0);
    plugin.setParameter (nullptr, 0, 1.0f);
    plugin.activate (nullptr, 1, nullptr);
    plugin.destroy (nullptr);
}

TEST (DevoVuvez, BeatsSetTheTimeAtTheTempo)
{
    const auto& plugin = *mofx::devoVuvezDescriptor().getTemplate();
    auto* instance = plugin.instantiate (44100, 2, 120.0f);
    ASSERT_NE (instance, nullptr);
    // Two beats at 120 beats a minute are 2 * 60000 / 120 = 1000 ms. At 60 the same two beats last
    // 2000 ms, so a tempo change has to recompute the time from the stored beats.
    plugin.setBeats (instance, 2.0f);
    EXPECT_FLOAT_EQ (instance->values[2], 1000.0f);
    EXPECT_EQ (plugin.getBeats (instance), 2.0f);
    plugin.setTempo (instance, 60.0f);
    EXPECT_FLOAT_EQ (instance->values[2], 2000.0f);
    // Setting the time directly ends the link to the tempo: the beats go back to 0, and the next
    // tempo change leaves 300 ms alone.
    plugin.setParameter (instance, 2, 300.0f);
    EXPECT_EQ (plugin.getBeats (instance), 0.0f);
    plugin.setTempo (instance, 90.0f);
    EXPECT_EQ (instance->values[2], 300.0f);
    plugin.destroy (instance);
}

TEST (DevoVuvez, ProcessingAllocatesNothing)
{
    for (int channels : { 1, 2 })
    {
        mofx::DelayDsp dsp (configAt (44100.0, channels));
        std::vector<float> block (static_cast<std::size_t> (channels * 4096), 0.25f);
        dsp.process (block.data(), 512);

        // Starts counting after construction and a first render, so setup costs stay out. Both the
        // parameter calls and the renders that take up their values are covered, up to the full
        // 4096 frames.
        quelbrane_testing::AllocationCounter counter;
        dsp.setParameter (timeIndex, 333.0f);
        dsp.setParameter (feedbackIndex, 0.9f);
        dsp.setParameter (lowPassFrequencyIndex, 2000.0f);
        dsp.setParameter (lowPassMixIndex, 0.9f);
        dsp.setParameter (bandPassFrequencyIndex, 900.0f);
        dsp.setParameter (bandPassWidthIndex, 0.7f);
        for (int frames : { 512, 1, 4096, 77, 1024 })
            dsp.process (block.data(), frames);
        EXPECT_EQ (counter.count(), 0) << channels;
    }
}

TEST (DevoVuvez, ParametersSetOnAnotherThreadReachTheAudioSideWhole)
{
    mofx::DelayDsp dsp;
    std::vector<float> block (2 * 256, 0.0f);
    dsp.process (block.data(), 256);

    // This thread plays the user interface while the test's own thread is the audio side. The
    // values keep changing during the renders, so a half-taken set of parameters would be likely
    // to show as a non-finite or too loud sample.
    std::thread setter ([&dsp]
    {
        for (int i = 0; i < 2000; ++i)
        {
            dsp.setParameter (timeIndex, static_cast<float> (i % 300));
            dsp.setParameter (feedbackIndex, (i % 10) * 0.1f);
            dsp.setParameter (bandPassFrequencyIndex, 100.0f + static_cast<float> (i % 50) * 100.0f);
            dsp.setParameter (lowPassFrequencyIndex, 200.0f + static_cast<float> (i % 30) * 100.0f);
        }
        dsp.setParameter (timeIndex, 123.0f);
    });
    for (int b = 0; b < 400; ++b)
    {
        for (int n = 0; n < 256; ++n)
            block[static_cast<std::size_t> (2 * n)] = block[static_cast<std::size_t> (2 * n + 1)] = testSignal (44100.0, b * 256 + n, 0);
        dsp.process (block.data(), 256);
        for (float s : block)
            ASSERT_TRUE (std::isfinite (s) && std::abs (s) <= 1.125f);
    }
    // Joining first guarantees that the final 123 has been written before the last block is
    // rendered, so the line must hold exactly that time.
    setter.join();
    dsp.process (block.data(), 256);
    EXPECT_FLOAT_EQ (engineOf (dsp).getLine (0).getTime(), 123.0f);
}

TEST (DevoVuvez, AOneChannelInstanceEchoesItsOnlyChannel)
{
    const double rate = 32000.0;
    mofx::DelayDsp dsp (configAt (rate, 1));
    makePlainEcho (dsp, 20.0f);
    dsp.setParameter (feedbackIndex, 0.5f);
    settle (dsp, rate, 1);
    std::vector<float> block (4096, 0.0f);
    block[0] = 0.5f;
    dsp.process (block.data(), 4096);
    EXPECT_EQ (block[0], 0.0f);
    // With one channel a float is a frame: 20 ms at 32 kHz is 640. The second echo comes 641
    // frames later, at 1281, because the feedback path adds one sample per round.
    EXPECT_FLOAT_EQ (block[640], 0.5f);
    EXPECT_FLOAT_EQ (block[1281], 0.25f);
}
} // namespace devo_test
