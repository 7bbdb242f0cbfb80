/*
 * Checks a four-stage low-pass ladder with feedback and saturation against a linear transfer
 * function, a solved steady state and other instances of itself. Settings enter through activate
 * or setParameter, samples are processed in place, and the taps and stage states are read back
 * through getStage. The reference functions restate the ladder's equations on their own, so a
 * deliberate change to the resonance or drive mapping has to be made in them too. Tests that
 * compare two filters rely on both starting from cleared state and receiving equal input.
 */
#include "effects/dsp/LadderLowPass.h"
#include "effects/dsp/tests/FilterPluginSignals.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <complex>
#include <cstdio>
#include <vector>

namespace
{
namespace sig = filterPluginSignals;

using LadderValues = std::array<float, mofx::LadderLowPass::numParameters>;

/** Wet only, the given cut-off, resonance, colour and amount. */
LadderValues ladderValues (float freq, float rez, float colour, float amount, float wet = 1.0f)
{
    // The positions are the setParameter indices: 2 cut-off, 3 resonance, 4 colour, 5 amount.
    // Index 1 stays at 0 throughout.
    return { wet, 0.0f, freq, rez, colour, amount };
}

sig::BlockProcessor ladderProcessor (mofx::LadderLowPass& filter)
{
    return [&filter] (float* samples, int frames) { filter.process (samples, frames); };
}

/** The linear ladder (no saturation, no clamp reached): four one-pole stages a / (1 - b z^-1)
    with the feedback K (x - s4[n-1]), K = k (5 - k): H = K H1^4 / (1 + K z^-1 H1^4). */
double ladderLinearGain (double rate, double cutoff, double rez, double frequency)
{
    const double dt = 1.0 / rate;
    // With this r, 2 pi f r is sqrt(3) at the cut-off, so well below Nyquist each stage has a gain
    // of about 1 / sqrt(1 + 3) = 1/2 there.
    const double r = std::sqrt (3.0) / (sig::twoPi * cutoff);
    const double a = dt / (dt + r);
    // a + b = 1 gives each stage unit gain at DC, so the whole ladder passes K / (1 + K) there: at
    // Rez 0, K is 0.4 x 4.6 = 1.84 and the gain is 0.648.
    const double b = r / (dt + r);
    const double k = rez * 1.6 + 0.4;
    const double feedback = k * (5.0 - k);
    const std::complex<double> zInv = std::polar (1.0, -sig::twoPi * frequency / rate);
    const auto h1 = a / (1.0 - b * zInv);
    const auto h4 = h1 * h1 * h1 * h1;
    // The extra zInv in the denominator is the one-sample delay of the feedback, which reads the
    // fourth state from the sample before. Leaving it out would shift the resonance as the cut-off
    // nears the sample rate.
    return std::abs (feedback * h4 / (1.0 + feedback * zInv * h4));
}

/** The steady state for a constant input from the ladder's equations: every stage's state
    equals its input, s4 = sat(sat(sat(u))), u = clamp(K (clamp(x) - s4)), y = sat(s4). */
double ladderSteadyOutput (double x, double rez, double colour, double amount)
{
    const double k = rez * 1.6 + 0.4;
    const double feedback = k * (5.0 - k);
    const double divisor = std::clamp ((1.0 - colour) * 28.8 + 1.2, 1.0, 30.0);
    // Amount blends the cubic with the plain value. With colour 1 the divisor is 1.2, so at full
    // amount 0.8 becomes 0.8 - 0.512 / 1.2 = 0.373; at amount 0 the value passes unchanged.
    const auto sat = [&] (double v) { return (v - v * v * v / divisor) * amount + v * (1.0 - amount); };
    const auto s4Of = [&] (double u) { return sat (sat (sat (u))); };
    const double input = std::clamp (x, -1.0, 1.0);
    // u - clamp(K (input - s4(u))) rises with u: bisect for its zero.
    double lo = -1.0, hi = 1.0;
    // Far more halvings than a double can resolve, so the interval ends at rounding level without
    // a separate stopping test.
    for (int i = 0; i < 200; ++i)
    {
        const double mid = 0.5 * (lo + hi);
        const double residual = mid - std::clamp (feedback * (input - s4Of (mid)), -1.0, 1.0);
        (residual > 0.0 ? hi : lo) = mid;
    }
    // The output is taken after a fourth saturation, one more than the fed-back state has gone
    // through.
    return sat (s4Of (0.5 * (lo + hi)));
}

// Kept to the settings that matter in the linear case; colour and amount are fixed by the test.
struct LadderGainCase
{
    double rate;
    float cutoff;
    float rez;
};

class LadderLinearMagnitude : public ::testing::TestWithParam<LadderGainCase>
{
};
} // namespace

TEST_P (LadderLinearMagnitude, WithoutSaturationMatchesTheFourPoleLadderWithFeedback)
{
    const auto [rate, cutoff, rez] = GetParam();
    for (double ratio : { 0.25, 0.5, 1.0, 2.0, 4.0 })
    {
        const double probe = cutoff * ratio;
        if (probe >= rate * 0.45)
            continue;
        mofx::LadderLowPass filter (rate, 2);
        // Amount 0 takes the cubic out, so colour has no influence and a linear transfer function
        // can serve as the reference.
        const auto values = ladderValues (cutoff, rez, 0.2f, 0.0f);
        filter.activate (true, values.data());
        const double measured = sig::measuredGain (ladderProcessor (filter), rate, probe, 2, 0.01, 0.5);
        const double expected = ladderLinearGain (rate, cutoff, rez, probe);
        EXPECT_NEAR (measured, expected, 0.01 * expected + 1.0e-5) << rate << " Hz, cut-off " << cutoff << ", probe " << probe;
    }
}

// Resonance stays at 0.3 or below. A continuous four-pole ladder starts to oscillate at a feedback
// of 4, reached at k = 1 or Rez 0.375; Rez 0.3 gives 0.88 x 4.12 = 3.63, so the tone settles to a
// measurable gain.
INSTANTIATE_TEST_SUITE_P (RatesCutoffsResonances, LadderLinearMagnitude,
                          ::testing::Values (LadderGainCase { 32000.0, 400.0f, 0.0f }, LadderGainCase { 44100.0, 400.0f, 0.3f },
                                             LadderGainCase { 48000.0, 2000.0f, 0.0f },
                                             LadderGainCase { 96000.0, 5000.0f, 0.3f },
                                             LadderGainCase { 192000.0, 14000.0f, 0.0f },
                                             LadderGainCase { 44100.0, 100.0f, 0.2f }));

TEST (LadderLowPass, ResonanceAndColourSetTheFeedbackFactorAndTheDrive)
{
    struct Case
    {
        int index;
        float value;
        float k;
        float drive;
    };
    // Defaults after activation: k 0.88 (Rez 0.3) and drive 24.24 (Sat Color 0.2).
    for (const auto& c : { Case { 3, 0.0f, 0.4f, 24.24f }, Case { 3, 0.3f, 0.88f, 24.24f }, Case { 3, 1.0f, 2.0f, 24.24f },
                           Case { 4, 0.0f, 0.88f, 30.0f }, Case { 4, 0.2f, 0.88f, 24.24f }, Case { 4, 1.0f, 0.88f, 1.2f } })
    {
        mofx::LadderLowPass filter (44100.0, 2);
        const auto values = ladderValues (400.0f, 0.3f, 0.2f, 0.0f);
        filter.activate (true, values.data());
        EXPECT_FLOAT_EQ (filter.getResonanceFactor(), 0.88f);
        EXPECT_FLOAT_EQ (filter.getDrive(), 24.24f);

        filter.setParameter (c.index, c.value);
        float frame[2] {};
        // A one-frame block of silence is enough for the new value to be taken up before the
        // factors are read.
        filter.process (frame, 1);
        EXPECT_FLOAT_EQ (filter.getResonanceFactor(), c.k) << "index " << c.index << " = " << c.value;
        EXPECT_FLOAT_EQ (filter.getDrive(), c.drive) << "index " << c.index << " = " << c.value;
        EXPECT_FLOAT_EQ (filter.getParameter (c.index), c.value);
    }
}

TEST (LadderLowPass, SaturationSettlesAtTheLaddersOwnSteadyStateForEachDrive)
{
    struct Case
    {
        float input;
        float rez;
        float colour;
        float amount;
    };
    // Colour 1 divides by 1.2, colour 0 by 30, colour 0.2 by 24.24; an input beyond 1 is
    // clamped before the ladder.
    for (const auto& c : { Case { 0.8f, 0.0f, 1.0f, 1.0f }, Case { 0.8f, 0.0f, 0.0f, 1.0f }, Case { 0.8f, 0.0f, 0.2f, 1.0f },
                           Case { 0.8f, 0.0f, 1.0f, 0.5f }, Case { 0.3f, 0.2f, 1.0f, 1.0f }, Case { 3.0f, 0.0f, 1.0f, 1.0f },
                           Case { -0.6f, 0.1f, 0.5f, 0.0f } })
    {
        mofx::LadderLowPass filter (48000.0, 1);
        const auto values = ladderValues (2000.0f, c.rez, c.colour, c.amount);
        filter.activate (true, values.data());
        // One second of constant input, of which only the last sample is compared, leaves the
        // start-up ringing time to die away.
        std::vector<float> dc (48000, c.input);
        sig::renderInBlocks (ladderProcessor (filter), dc, 1);
        EXPECT_NEAR (dc.back(), ladderSteadyOutput (c.input, c.rez, c.colour, c.amount), 1.0e-5)
            << "input " << c.input << ", rez " << c.rez << ", colour " << c.colour << ", amount " << c.amount;
    }
}

TEST (LadderLowPass, InputBeyondFullScaleIsClampedBeforeTheLadder)
{
    const auto values = ladderValues (1000.0f, 0.3f, 0.2f, 0.5f);
    mofx::LadderLowPass clamped (44100.0, 1), fullScale (44100.0, 1);
    clamped.activate (true, values.data());
    fullScale.activate (true, values.data());
    // The sine peaks at 4. Wet is 1, so none of the unclamped dry signal is mixed into the output.
    auto loud = sig::sine (44100.0, 220.0, 4.0, 4410, 1);
    auto limited = loud;
    for (auto& s : limited)
        s = std::clamp (s, -1.0f, 1.0f);
    sig::renderInBlocks (ladderProcessor (clamped), loud, 1);
    sig::renderInBlocks (ladderProcessor (fullScale), limited, 1);
    // Exact equality holds only if the clamp acts before anything else sees the sample.
    EXPECT_EQ (loud, limited);
}

TEST (LadderLowPass, ANewCutOffTakesEffectOnTheNextSampleWithoutAGlide)
{
    // A filter moved from 400 to 4000 Hz renders exactly what one made at 4000 Hz renders.
    const auto at400 = ladderValues (400.0f, 0.3f, 0.2f, 0.3f);
    const auto at4000 = ladderValues (4000.0f, 0.3f, 0.2f, 0.3f);
    mofx::LadderLowPass moved (44100.0, 2), direct (44100.0, 2);
    moved.activate (true, at400.data());
    direct.activate (true, at4000.data());
    // Moved before the first sample, while the state is still zero; samples rendered at 400 Hz
    // would leave a state that the other filter does not have.
    moved.setParameter (2, 4000.0f);

    auto a = sig::noise (512, 2, 7, 0.5);
    auto b = a;
    moved.process (a.data(), 512);
    direct.process (b.data(), 512);
    // Any glide, however short, would make the first samples differ, so the buffers are compared
    // bit for bit.
    EXPECT_EQ (a, b);
    EXPECT_EQ (moved.getCutoff(), 4000.0f);

    const double dt = 1.0 / 44100.0;
    // The factors are sqrt(3) and 2 pi. At 4000 Hz r is 6.89e-5 s against a dt of 2.27e-5 s, which
    // gives a = 0.248 and b = 0.752.
    const double r = 1.7320508075688772 / (6.283185307179586 * 4000.0);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_DOUBLE_EQ (moved.getStage (i).a, dt / (dt + r));
        EXPECT_DOUBLE_EQ (moved.getStage (i).b, r / (dt + r));
    }
}

TEST (LadderLowPass, WetDryZeroPassesTheInputUnchanged)
{
    mofx::LadderLowPass filter (44100.0, 2);
    // Resonance and saturation are at their ends, so any trace of the wet path would show in the
    // exact comparison.
    const auto values = ladderValues (400.0f, 1.0f, 0.0f, 1.0f, 0.0f);
    filter.activate (true, values.data());
    const auto input = sig::noise (2048, 2, 11);
    auto output = input;
    sig::renderInBlocks (ladderProcessor (filter), output, 2);
    EXPECT_EQ (output, input);
}

TEST (LadderLowPass, ActivationTakesThePassedValuesAndDeactivationClearsTheState)
{
    mofx::LadderLowPass filter (44100.0, 2);
    EXPECT_FALSE (filter.isActive());
    const auto values = ladderValues (1500.0f, 0.7f, 0.5f, 0.4f, 0.6f);
    filter.activate (true, values.data());
    EXPECT_TRUE (filter.isActive());
    for (int i = 0; i < mofx::LadderLowPass::numParameters; ++i)
        EXPECT_EQ (filter.getParameter (i), values[static_cast<std::size_t> (i)]);
    EXPECT_FLOAT_EQ (filter.getResonanceFactor(), 0.7f * 1.6f + 0.4f);
    EXPECT_FLOAT_EQ (filter.getDrive(), 0.5f * 28.8f + 1.2f);
    EXPECT_EQ (filter.getCutoff(), 1500.0f);

    // An active filter ignores a second activation.
    const auto other = ladderValues (300.0f, 0.1f, 0.1f, 0.1f);
    filter.activate (true, other.data());
    EXPECT_EQ (filter.getParameter (2), 1500.0f);

    auto block = sig::noise (256, 2, 3);
    filter.process (block.data(), 256);
    // Makes sure there is state to clear; otherwise the zeros checked after deactivation would
    // prove nothing.
    EXPECT_NE (filter.getStage (3).state[0], 0.0);
    filter.activate (false, values.data());
    EXPECT_FALSE (filter.isActive());
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ (filter.getStage (i).state[0], 0.0);
        EXPECT_EQ (filter.getStage (i).state[1], 0.0);
    }
}

TEST (LadderLowPass, StaysFiniteAndWithinFullScaleAtEveryRateAndDecaysToExactZero)
{
    // Keeps subnormals alive for the whole test, so that the state check measures the ladder's own
    // handling of tiny values.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : sig::allRates)
        for (const auto& values : { ladderValues (100.0f, 1.0f, 1.0f, 1.0f), ladderValues (14000.0f, 1.0f, 0.0f, 0.0f),
                                    ladderValues (400.0f, 0.5f, 0.2f, 0.5f), ladderValues (2000.0f, 0.0f, 0.5f, 1.0f, 0.5f) })
        {
            mofx::LadderLowPass filter (rate, 2);
            filter.activate (true, values.data());
            auto loud = sig::noise (static_cast<int> (rate / 2), 2, 5);
            // A full-scale tone at the cut-off follows the noise, to drive the ladder close to its
            // resonance.
            auto tone = sig::sine (rate, values[2], 1.0, static_cast<int> (rate / 2), 2);
            loud.insert (loud.end(), tone.begin(), tone.end());
            sig::renderInBlocks (ladderProcessor (filter), loud, 2);
            EXPECT_TRUE (sig::allFinite (loud)) << rate << " Hz, cut-off " << values[2];
            // The bound follows from the equations: the ladder's input is clamped to 1, each stage
            // averages with a + b = 1, and the cubic with a divisor of at least 1 never enlarges a
            // value within 1. A divisor below 1 would break this.
            EXPECT_LE (sig::peak (loud), 1.0f) << rate << " Hz, cut-off " << values[2] << ", rez " << values[3];

            // Silence: a self-oscillating ladder (high Rez) keeps ringing inside full scale; every
            // other one decays to exact zeros and no state ever passes through the subnormal range.
            bool subnormal = false;
            std::vector<float> silence (static_cast<std::size_t> (512 * 2));
            for (int block = 0; block < static_cast<int> (3 * rate / 512); ++block)
            {
                // Cleared before each block, since an oscillating ladder leaves its output in the
                // buffer and would otherwise be fed with it.
                std::fill (silence.begin(), silence.end(), 0.0f);
                filter.process (silence.data(), 512);
                EXPECT_LE (sig::peak (silence), 1.0f);
                for (int i = 0; i < 4; ++i)
                    subnormal = subnormal || sig::isSubnormal (filter.getStage (i).state[0])
                                || sig::isSubnormal (filter.getStage (i).state[1]);
            }
            EXPECT_FALSE (subnormal) << rate << " Hz, cut-off " << values[2];
            // Of the settings above only the one with Rez 0 qualifies. Rez 0.5 already gives a
            // feedback of 1.2 x 3.8 = 4.56, beyond the usual limit of 4.
            if (values[3] <= 0.3f)
            {
                for (int i = 0; i < 4; ++i)
                    EXPECT_EQ (filter.getStage (i).state[0], 0.0) << rate << " Hz, cut-off " << values[2];
            }
        }
}

TEST (LadderLowPass, StereoFollowsTheMonoLadderOnEachChannelWithinRounding)
{
    // The stereo ladder takes the saturation in a shorter form than the mono one; the two
    // differ by rounding, which must stay below -120 dBFS even with the resonance and the
    // saturation at their ends. Between blocks every control moves; the wet/dry mix holds,
    // so a mono ladder walks the same wet/dry values as each stereo channel.
    constexpr float tolerance = 1.0e-6f;
    const std::array<LadderValues, 4> steps { ladderValues (900.0f, 0.3f, 0.2f, 0.0f, 0.7f),
                                              ladderValues (4000.0f, 1.0f, 0.0f, 1.0f, 0.7f),
                                              ladderValues (150.0f, 1.0f, 0.0f, 0.45f, 0.7f),
                                              ladderValues (12000.0f, 0.6f, 1.0f, 0.8f, 0.7f) };
    mofx::LadderLowPass stereo (48000.0, 2);
    mofx::LadderLowPass left (48000.0, 1);
    mofx::LadderLowPass right (48000.0, 1);
    for (auto* filter : { &stereo, &left, &right })
        filter->activate (true, steps[0].data());

    constexpr int blockFrames = 12000;
    auto input = sig::noise (blockFrames * static_cast<int> (steps.size()), 2, 5);
    // Beyond full scale in places, so the clamps take part.
    for (std::size_t i = 0; i < input.size(); i += 7)
        input[i] *= 3.0f;

    float largest = 0.0f;
    for (std::size_t step = 0; step < steps.size(); ++step)
    {
        // Starts at index 2 so that the wet/dry value is left untouched. The filters are not reset
        // between steps, so differences may build up through all four settings.
        for (auto* filter : { &stereo, &left, &right })
            for (int p = 2; p < mofx::LadderLowPass::numParameters; ++p)
                filter->setParameter (p, steps[step][static_cast<std::size_t> (p)]);

        float* block = input.data() + step * blockFrames * 2;
        std::vector<float> leftBlock (blockFrames), rightBlock (blockFrames);
        // The channels must be split off before the stereo filter runs, because it overwrites the
        // block in place.
        for (int i = 0; i < blockFrames; ++i)
        {
            leftBlock[static_cast<std::size_t> (i)] = block[2 * i];
            rightBlock[static_cast<std::size_t> (i)] = block[2 * i + 1];
        }
        stereo.process (block, blockFrames);
        left.process (leftBlock.data(), blockFrames);
        right.process (rightBlock.data(), blockFrames);
        for (int i = 0; i < blockFrames; ++i)
        {
            largest = std::max (largest, std::abs (block[2 * i] - leftBlock[static_cast<std::size_t> (i)]));
            largest = std::max (largest, std::abs (block[2 * i + 1] - rightBlock[static_cast<std::size_t> (i)]));
        }
    }
    EXPECT_LT (largest, tolerance);
    char text[32];
    std::snprintf (text, sizeof text, "%.3g", static_cast<double> (largest));
    // Puts the measured difference into the test report even when the test passes, which shows how
    // much of the tolerance is used.
    RecordProperty ("largestDifference", text);
}
