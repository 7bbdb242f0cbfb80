/*
 * Checks a chain of one to ten second-order high-pass sections against closed-form maths, and bit
 * for bit where the result has to be exact. Settings go to activate as an array in parameter
 * order; samples then pass through process in place, either directly or through the wrapper that
 * the shared signal helpers call. Taps and past samples are read back through getSection, which
 * lets a failure be placed in the design, the routing or the clearing of state. The last test
 * drives one filter through an impulse, a loud signal and silence, so its steps depend on that
 * order.
 */
#include "effects/dsp/HighPassCascade.h"
#include "effects/dsp/tests/FilterPluginSignals.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <array>
#include <complex>

namespace
{
namespace sig = filterPluginSignals;

using CascadeValues = std::array<float, mofx::HighPassCascade::numParameters>;

// The positions match the indices given to setParameter: 2 is the frequency and 4 the stage count.
// Callers keep the array in a local because activate takes a bare pointer to it.
CascadeValues cascadeValues (float freq, float rez, float stages, float spread, float wet = 1.0f)
{
    return { wet, 0.0f, freq, rez, stages, spread };
}

// The lambda holds a reference, so the filter must outlive it. Successive calls carry on from the
// filter's current state.
sig::BlockProcessor cascadeProcessor (mofx::HighPassCascade& filter)
{
    return [&filter] (float* samples, int frames) { filter.process (samples, frames); };
}

/** The cookbook high-pass is the analogue s^2 / (s^2 + s/Q + 1) mapped by the bilinear
    transform warped at its corner: at w its gain is W^2 / |1 - W^2 + jW/Q| with
    W = tan(w/2) / tan(w0/2). */
double cookbookHighPassGain (double rate, double corner, double q, double frequency)
{
    // At the corner W is 1, the real part below vanishes and the gain is 1 / (1/Q) = Q. Far below
    // the corner the gain falls with W squared; far above it tends to 1.
    const double omega = std::tan (sig::twoPi * frequency / rate / 2.0) / std::tan (sig::twoPi * corner / rate / 2.0);
    return omega * omega / std::abs (std::complex<double> (1.0 - omega * omega, omega / q));
}

/** A section's gain at a frequency, from its own taps. */
double cascadeSectionGain (const mofx::HighPassSection& s, double rate, double frequency)
{
    const auto z1 = std::polar (1.0, -sig::twoPi * frequency / rate);
    const auto z2 = z1 * z1;
    // The sign convention matters: a1 and a2 are added in the denominator, so the matching
    // recursion subtracts them times the past outputs.
    return std::abs ((s.b0 + s.b1 * z1 + s.b2 * z2) / (1.0 + s.a1 * z1 + s.a2 * z2));
}

// The loop indexes expected by section, so it needs at least as many entries as there are stages,
// in section order.
struct CascadeSpreadCase
{
    double frequency;
    int stages;
    double spread;
    std::vector<double> expected;
};

// Rez and stages together set each section's Q: 0.5 with 4 stages gives 0.5 x 12 / 4 = 1.5.
struct CascadeGainCase
{
    double rate;
    float frequency;
    float rez;
    float stages;
    float spread;
};

class CascadeMagnitude : public ::testing::TestWithParam<CascadeGainCase>
{
};
} // namespace

TEST (HighPassCascade, SpreadPlacesTheSectionsAroundTheFrequency)
{
    // The offsets alternate up and down in units of frequency x spread / 100 / stages. With 1000
    // Hz, 4 stages and spread 50 the unit is 125 Hz, and the sections sit at +1, -2, +3 and -4
    // units. An odd count starts on the frequency itself: 3 stages at spread 30 give 0, -1 and +2
    // units of 100 Hz. Results are held to 35 to 8000 Hz, so 9625 becomes 8000 and 25 becomes 35.
    const CascadeSpreadCase cases[] {
        { 1000.0, 4, 0.0, { 1000.0, 1000.0, 1000.0, 1000.0 } },
        { 1000.0, 4, 50.0, { 1125.0, 750.0, 1375.0, 500.0 } },
        { 1000.0, 3, 30.0, { 1000.0, 900.0, 1200.0 } },
        { 1000.0, 1, 50.0, { 1000.0 } },
        { 1000.0, 2, 50.0, { 1250.0, 500.0 } },
        { 7000.0, 4, 50.0, { 7875.0, 5250.0, 8000.0, 3500.0 } },
        { 50.0, 4, 50.0, { 56.25, 37.5, 68.75, 35.0 } },
        { 400.0, 10, 20.0, { 408.0, 384.0, 424.0, 368.0, 440.0, 352.0, 456.0, 336.0, 472.0, 320.0 } },
    };
    for (const auto& c : cases)
        for (int i = 0; i < c.stages; ++i)
            EXPECT_NEAR (mofx::HighPassCascade::sectionFrequency (c.frequency, c.stages, c.spread, i),
                         c.expected[static_cast<std::size_t> (i)], 1.0e-9)
                << c.frequency << " Hz, " << c.stages << " stages, spread " << c.spread << ", section " << i;
}

TEST (HighPassCascade, EachSectionIsTheCookbookHighPassAtItsSpreadFrequency)
{
    // At its corner a cookbook high-pass has the gain Q; here Q = Rez x 12 / stages.
    for (double rate : { 32000.0, 44100.0, 192000.0 })
    {
        mofx::HighPassCascade filter (rate, 2);
        const auto values = cascadeValues (1000.0f, 0.5f, 4.0f, 50.0f);
        filter.activate (true, values.data());
        // The same corners as the second row of the spread table, so a change to the spread rule
        // has to be made in both places.
        const double corners[] { 1125.0, 750.0, 1375.0, 500.0 };
        for (int i = 0; i < 4; ++i)
        {
            const auto& s = filter.getSection (i);
            EXPECT_NEAR (cascadeSectionGain (s, rate, corners[i]), 1.5, 1.0e-9) << rate << " Hz, section " << i;
            EXPECT_NEAR (cascadeSectionGain (s, rate, rate / 2.0 - 1.0e-6), 1.0, 1.0e-6) << "unit gain at Nyquist";
            EXPECT_NEAR (cascadeSectionGain (s, rate, 0.0), 0.0, 1.0e-12) << "no DC";
            // With b2 = b0 and b1 = -2 b0 the taps sum to zero, which is what removes DC.
            EXPECT_EQ (s.b0, s.b2);
            EXPECT_DOUBLE_EQ (s.b1, -2.0 * s.b0);
        }
    }
}

TEST_P (CascadeMagnitude, RenderedGainIsTheProductOfTheSections)
{
    const auto [rate, frequency, rez, stages, spread] = GetParam();
    const int n = static_cast<int> (stages);
    const double q = rez * 12.0 / n;
    for (double ratio : { 0.5, 1.0, 2.0, 8.0 })
    {
        const double probe = frequency * ratio;
        // Probes close to Nyquist are left out: 8 x 8000 = 64000 Hz is beyond 0.45 x 96000 = 43200
        // Hz.
        if (probe >= rate * 0.45)
            continue;
        // A new filter for each probe keeps the ringing of one tone out of the next measurement.
        mofx::HighPassCascade filter (rate, 2);
        const auto values = cascadeValues (frequency, rez, stages, spread);
        filter.activate (true, values.data());
        double expected = 1.0;
        // Gains in series multiply. Four sections with Q 1.5 and no spread give 1.5^4 = 5.06 at
        // the corner, but only about 0.30^4 = 0.0086 an octave below it.
        for (int i = 0; i < n; ++i)
            expected *= cookbookHighPassGain (rate, mofx::HighPassCascade::sectionFrequency (frequency, n, spread, i), q, probe);
        const double measured = sig::measuredGain (cascadeProcessor (filter), rate, probe, 2, 0.1, 1.0);
        // The 1 % term governs ordinary gains; the absolute term takes over where the product is
        // so small that a relative limit would be too strict.
        EXPECT_NEAR (measured, expected, 0.01 * expected + 1.0e-5)
            << rate << " Hz, " << frequency << " Hz, " << n << " stages, spread " << spread << ", probe " << probe;
    }
}

INSTANTIATE_TEST_SUITE_P (RatesAndSettings, CascadeMagnitude,
                          ::testing::Values (CascadeGainCase { 32000.0, 65.0f, 0.5f, 4.0f, 0.0f },
                                             CascadeGainCase { 44100.0, 500.0f, 0.5f, 3.0f, 0.0f },
                                             CascadeGainCase { 48000.0, 1000.0f, 0.3f, 10.0f, 50.0f },
                                             CascadeGainCase { 96000.0, 8000.0f, 1.0f, 2.0f, 25.0f },
                                             CascadeGainCase { 192000.0, 200.0f, 0.1f, 1.0f, 0.0f },
                                             CascadeGainCase { 88200.0, 2000.0f, 0.7f, 5.0f, 40.0f }));

TEST (HighPassCascade, ThreeStagesRunInSeriesAndMonoStepsTheOtherSectionsWithTheOutput)
{
    for (int channels : { 1, 2 })
    {
        mofx::HighPassCascade filter (44100.0, channels);
        const auto values = cascadeValues (300.0f, 0.5f, 3.0f, 0.0f);
        filter.activate (true, values.data());
        auto block = sig::noise (64, channels, 9, 0.5);
        filter.process (block.data(), 64);

        const float lastOut = block[static_cast<std::size_t> (63 * channels)];
        // Fully wet, the output is the last output of the third section, which shows that the
        // chain ends at index 2.
        EXPECT_NEAR (filter.getSection (2).y1[0], lastOut, 1.0e-6);
        for (int i = 3; i < mofx::HighPassCascade::maxSections; ++i)
        {
            if (channels == 1)
            {
                // Not chained: each one took the cascade's output as its input.
                EXPECT_NEAR (filter.getSection (i).x1[0], lastOut, 1.0e-6) << "section " << i;
            }
            else
            {
                // In stereo the sections past the stage count are not stepped at all, so their
                // past inputs keep the zeros from activation.
                EXPECT_EQ (filter.getSection (i).x1[0], 0.0) << "section " << i;
                EXPECT_EQ (filter.getSection (i).x1[1], 0.0) << "section " << i;
            }
        }
    }
}

TEST (HighPassCascade, ANewFrequencyGlidesOverOneBlock)
{
    // Two block lengths show that the glide stretches to fit the block instead of lasting a fixed
    // number of samples.
    for (int frames : { 64, 512 })
    {
        mofx::HighPassCascade moved (48000.0, 2), direct (48000.0, 2);
        const auto from = cascadeValues (65.0f, 0.5f, 4.0f, 0.0f);
        const auto to = cascadeValues (2000.0f, 0.5f, 4.0f, 0.0f);
        moved.activate (true, from.data());
        direct.activate (true, to.data());
        // The change comes after activation; a frequency passed to activate is in force from the
        // first sample, as in the second filter.
        moved.setParameter (2, 2000.0f);

        auto a = sig::noise (frames, 2, 4);
        auto b = a;
        moved.process (a.data(), frames);
        direct.process (b.data(), frames);
        // The first sample is filtered one glide step above 65 Hz, far from 2000 Hz.
        EXPECT_GT (std::abs (a[0] - b[0]), 1.0e-3f) << frames;
        EXPECT_NE (a, b);
        // Compared exactly: rounding gathered over the glide steps must not leave the design
        // beside its target.
        EXPECT_EQ (moved.getDesignFrequency(), 2000.0) << "the glide ends with the block";

        // The glide's first step, seen from a one-frame block: the whole way at once.
        mofx::HighPassCascade single (48000.0, 2);
        single.activate (true, from.data());
        single.setParameter (2, 2000.0f);
        float frame[2] { 0.1f, 0.1f };
        single.process (frame, 1);
        EXPECT_EQ (single.getDesignFrequency(), 2000.0);
    }

}

TEST (HighPassCascade, WetDryZeroPassesTheInputUnchangedAndAnInactiveFilterDoesNothing)
{
    mofx::HighPassCascade filter (44100.0, 2);
    const auto input = sig::noise (1024, 2, 8);
    auto output = input;
    // Before activation process returns 0 and must leave the buffer alone.
    EXPECT_EQ (filter.process (output.data(), 1024), 0);
    EXPECT_EQ (output, input);

    const auto values = cascadeValues (2000.0f, 1.0f, 10.0f, 50.0f, 0.0f);
    filter.activate (true, values.data());
    // With wet at 0 the comparison is exact, so not even a rounding error from the mix may reach
    // the output.
    sig::renderInBlocks (cascadeProcessor (filter), output, 2);
    EXPECT_EQ (output, input);

    filter.activate (false, values.data());
    EXPECT_FALSE (filter.isActive());
    // Deactivation clears the taps as well as the past samples, so a later activation starts from
    // silence.
    EXPECT_EQ (filter.getSection (0).b0, 0.0);
    EXPECT_EQ (filter.getSection (0).x1[0], 0.0);
}

TEST (HighPassCascade, StageCountsOutsideOneToTenAreHeldInside)
{
    struct Case
    {
        float stages;
        int held;
    };
    // Fractions are cut off, not rounded: 6.7 gives 6 and 10.9 gives 10. The range is 1 to 10, so
    // 0.5 ends at 1.
    for (const auto& c : { Case { 0.0f, 1 }, Case { 0.5f, 1 }, Case { 10.9f, 10 }, Case { 11.0f, 10 }, Case { 250.0f, 10 },
                           Case { -3.0f, 1 }, Case { 6.7f, 6 } })
    {
        mofx::HighPassCascade filter (44100.0, 2);
        const auto values = cascadeValues (500.0f, 0.5f, 4.0f, 0.0f);
        filter.activate (true, values.data());
        filter.setParameter (4, c.stages);
        auto block = sig::noise (256, 2, 2);
        // The stage count is read only after a block, by which time the new value must have been
        // taken up.
        filter.process (block.data(), 256);
        EXPECT_EQ (filter.getStageCount(), c.held) << c.stages;
        EXPECT_TRUE (sig::allFinite (block)) << c.stages;
    }
}

TEST (HighPassCascade, StaysStableAndBoundedAtEveryRateAndDecaysToExactZero)
{
    // Held for the whole test: if the processor flushed subnormals itself, the check on the
    // section states could pass without the filter doing anything.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : sig::allRates)
        for (const auto& values : { cascadeValues (35.0f, 1.0f, 1.0f, 0.0f), cascadeValues (8000.0f, 1.0f, 10.0f, 50.0f),
                                    cascadeValues (65.0f, 0.5f, 4.0f, 0.0f), cascadeValues (1000.0f, 0.1f, 10.0f, 0.0f) })
        {
            mofx::HighPassCascade filter (rate, 2);
            filter.activate (true, values.data());

            // For a time-invariant filter |y| <= sum |h| max |x|; the impulse response must
            // also die away, or the filter is unstable.
            std::vector<float> impulse (static_cast<std::size_t> (2 * rate), 0.0f);
            impulse[0] = 1.0f;
            impulse[1] = 1.0f;
            sig::renderInBlocks (cascadeProcessor (filter), impulse, 2);
            double l1 = 0.0;
            // The step of 2 picks the left channel out of the interleaved frames; the sum is the
            // largest gain in peak that the filter can reach.
            for (std::size_t i = 0; i < impulse.size(); i += 2)
                l1 += std::abs (impulse[i]);
            // The buffer holds one second of stereo, so rate / 5 samples are its last 0.1 s.
            const std::vector<float> tail (impulse.end() - static_cast<std::ptrdiff_t> (rate / 5), impulse.end());
            EXPECT_LT (sig::peak (tail), 1.0e-4f * sig::peak (impulse)) << rate << " Hz, " << values[2] << " Hz";

            auto loud = sig::noise (static_cast<int> (rate), 2, 12);
            auto tone = sig::sine (rate, values[2], 1.0, static_cast<int> (rate / 2), 2);
            loud.insert (loud.end(), tone.begin(), tone.end());
            sig::renderInBlocks (cascadeProcessor (filter), loud, 2);
            EXPECT_TRUE (sig::allFinite (loud)) << rate << " Hz, " << values[2] << " Hz";
            // The filter still carries what is left of the impulse, so the margin covers that
            // remainder as well as rounding.
            EXPECT_LE (sig::peak (loud), l1 + 1.0e-3) << rate << " Hz, " << values[2] << " Hz";

            // Silence afterwards: the tails end in exact zeros without passing through the
            // subnormal range.
            bool subnormal = false;
            std::vector<float> silence (static_cast<std::size_t> (512 * 2));
            // The 35 Hz section with Q 12 rings longest.
            const double silentSeconds = values[2] < 50.0f ? 8.0 : 4.0;
            for (int block = 0; block < static_cast<int> (silentSeconds * rate / 512); ++block)
            {
                // The block is cleared each time because process writes its output into it, and
                // that output must not become the next input.
                std::fill (silence.begin(), silence.end(), 0.0f);
                filter.process (silence.data(), 512);
                for (int i = 0; i < mofx::HighPassCascade::maxSections; ++i)
                    for (int c = 0; c < 2; ++c)
                        subnormal = subnormal || sig::isSubnormal (filter.getSection (i).y1[c])
                                    || sig::isSubnormal (filter.getSection (i).y2[c]);
            }
            EXPECT_FALSE (subnormal) << rate << " Hz, " << values[2] << " Hz";
            for (int i = 0; i < mofx::HighPassCascade::maxSections; ++i)
                EXPECT_EQ (filter.getSection (i).y1[0], 0.0) << rate << " Hz, " << values[2] << " Hz, section " << i;
        }
}
