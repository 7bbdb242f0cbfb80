/*
 * Steps mofx::Smoother one sample at a time and checks the values, the remaining count and the
 * length it reports. The parameterised test walks whole ramps; the plain tests cover the defaults,
 * the lower limit of the length and what does or does not disturb a running ramp. Values along a
 * ramp are compared with a tolerance, while its end must equal the target exactly.
 */
#include "effects/dsp/Smoother.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct SmootherRampCase
{
    float from;
    float to;
    int length;
};

class SmootherRamp : public ::testing::TestWithParam<SmootherRampCase>
{
};
} // namespace

TEST_P (SmootherRamp, WalksAStraightLineAndLandsExactlyOnTheTarget)
{
    const auto [from, to, length] = GetParam();
    mofx::Smoother s (from);
    s.setLengthSamples (length);
    s.setTarget (to);
    EXPECT_EQ (s.getRemaining(), length);

    // Stops one step short, because the last step is checked for exact equality below; with length
    // 1 the loop does not run at all. The tolerance grows with the distance: 5000 to 50 allows
    // 0.99.
    for (int i = 1; i < length; ++i)
        EXPECT_NEAR (s.next(), from + (to - from) * static_cast<float> (i) / static_cast<float> (length),
                     2.0e-4f * std::max (1.0f, std::abs (to - from)))
            << "step " << i;
    EXPECT_EQ (s.next(), to);
    EXPECT_EQ (s.getRemaining(), 0);
    EXPECT_EQ (s.next(), to);
    EXPECT_FALSE (s.isRamping());
}

INSTANTIATE_TEST_SUITE_P (Ramps, SmootherRamp,
                          ::testing::Values (SmootherRampCase { 0.0f, 1.0f, 1 }, SmootherRampCase { 0.0f, 1.0f, 3 },
                                             SmootherRampCase { 5000.0f, 50.0f, 441 },
                                             SmootherRampCase { 0.1f, 0.7f, 480 },
                                             SmootherRampCase { 1.0f, -1.0f, 1225 }));

TEST (Smoother, StartsAtItsValueWithLengthOneAndSampleRateOne)
{
    mofx::Smoother s (0.25f);
    EXPECT_EQ (s.getCurrent(), 0.25f);
    EXPECT_EQ (s.getTarget(), 0.25f);
    EXPECT_EQ (s.getLength(), 1);
    EXPECT_EQ (s.next(), 0.25f);
    // Sample rate 1: ten milliseconds are no whole sample, so the length stays at one.
    s.setLengthMs (10.0f);
    EXPECT_EQ (s.getLength(), 1);
}

TEST (Smoother, LengthInMillisecondsFollowsTheSampleRateAndIsAtLeastOneSample)
{
    struct Case
    {
        float rate;
        float ms;
        int samples;
    };
    // The fraction of a sample is dropped: 44100 Hz x 35 ms is 1543.5 and gives 1543. Zero and
    // negative times end at one sample.
    for (const auto& c : { Case { 48000.0f, 10.0f, 480 }, Case { 44100.0f, 25.0f, 1102 }, Case { 44100.0f, 35.0f, 1543 },
                           Case { 192000.0f, 10.0f, 1920 }, Case { 44100.0f, 0.0f, 1 }, Case { 44100.0f, -5.0f, 1 } })
    {
        mofx::Smoother s;
        s.setSampleRate (c.rate);
        s.setLengthMs (c.ms);
        EXPECT_EQ (s.getLength(), c.samples) << c.rate << " Hz, " << c.ms << " ms";
    }
    mofx::Smoother s;
    s.setLengthSamples (0);
    EXPECT_EQ (s.getLength(), 1);
    s.setLengthSamples (-3);
    EXPECT_EQ (s.getLength(), 1);
}

TEST (Smoother, TheSameTargetAgainDoesNotRestartTheRamp)
{
    mofx::Smoother s (0.0f);
    s.setLengthSamples (10);
    s.setTarget (1.0f);
    for (int i = 0; i < 4; ++i)
        s.next();
    // A new length must leave the running ramp alone: 4 of 10 steps are done, so 6 remain, not 96
    // or 100.
    s.setLengthSamples (100);
    s.setTarget (1.0f);
    EXPECT_EQ (s.getRemaining(), 6);
    for (int i = 0; i < 5; ++i)
        s.next();
    EXPECT_EQ (s.next(), 1.0f);
}

TEST (Smoother, ANewTargetMidRampStartsAFullRampFromTheCurrentValue)
{
    mofx::Smoother s (0.0f);
    s.setLengthSamples (4);
    s.setTarget (4.0f);
    EXPECT_FLOAT_EQ (s.next(), 1.0f);
    EXPECT_FLOAT_EQ (s.next(), 2.0f);
    // The value is 2.0 here, and the new ramp takes all four steps again, so each one moves by
    // -0.5.
    s.setTarget (0.0f);
    EXPECT_FLOAT_EQ (s.next(), 1.5f);
    EXPECT_FLOAT_EQ (s.next(), 1.0f);
    EXPECT_FLOAT_EQ (s.next(), 0.5f);
    EXPECT_EQ (s.next(), 0.0f);
}

TEST (Smoother, JumpToEndsARampAtOnce)
{
    mofx::Smoother s (0.0f);
    s.setLengthSamples (100);
    s.setTarget (1.0f);
    s.next();
    s.jumpTo (0.3f);
    EXPECT_EQ (s.getRemaining(), 0);
    EXPECT_EQ (s.next(), 0.3f);
    EXPECT_EQ (s.getTarget(), 0.3f);
}
