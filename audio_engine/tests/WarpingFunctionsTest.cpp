/*
 * Checks how a playback speed is divided into a time-stretching factor and a resampling factor
 * whose product is that speed. A table of cases runs through the three functions returned by
 * getWarpingFunction, and the hybrid one is also probed at the corners where its formulas change.
 * The remaining tests cover signed speeds, which map by magnitude with a reversed flag, then the
 * mode selector that forwards to one of the three functions, and the default factors.
 */
#include "audio_engine/warping/WarpingFunctions.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorx;

namespace
{
// One table row: the index passed to getWarpingFunction, the speed to map and the two factors
// expected back.
struct WarpCase
{
    int function;
    float speed;
    float stretch;
    float resample;
};

// Builds the test name from the function and the speed in thousandths, so Stretch at 0.05 becomes
// "StretchAt50". GoogleTest needs unique names without punctuation, hence no decimal point; two
// speeds of one function that round to the same thousandth would clash. The index must stay within
// the names array.
std::string describeWarp (const ::testing::TestParamInfo<WarpCase>& info)
{
    static const char* names[] = { "Resample", "Stretch", "Hybrid" };
    return std::string (names[info.param.function]) + "At" + std::to_string (static_cast<int> (std::lround (info.param.speed * 1000.0f)));
}

class WarpingFunctionTable : public ::testing::TestWithParam<WarpCase>
{
};
} // namespace

TEST_P (WarpingFunctionTable, SplitsTheSpeedBetweenStretchAndResampling)
{
    const auto& c = GetParam();
    const auto f = getWarpingFunction (c.function).map (c.speed);
    EXPECT_FALSE (f.reversed);
    EXPECT_NEAR (f.stretch, c.stretch, 1e-6f);
    EXPECT_NEAR (f.resample, c.resample, 1e-6f);
    EXPECT_EQ (f.pitch, 1.0f);
    EXPECT_EQ (f.speed, c.speed);
    // Whatever the split, stretching times resampling plays at the requested speed.
    EXPECT_NEAR (f.stretch * f.resample, c.speed, 1e-5f * std::max (1.0f, c.speed));
}

INSTANTIATE_TEST_SUITE_P (ProcessWide, WarpingFunctionTable,
                          ::testing::Values (WarpCase { 0, 0.5f, 1.0f, 0.5f }, WarpCase { 0, 1.0f, 1.0f, 1.0f }, WarpCase { 0, 3.0f, 1.0f, 3.0f },
                                             WarpCase { 0, 0.0f, 1.0f, 0.0f },
                                             // Stretching within 0.1..2, the rest resampled.
                                             WarpCase { 1, 3.0f, 2.0f, 1.5f }, WarpCase { 1, 0.05f, 0.1f, 0.5f }, WarpCase { 1, 0.1f, 0.1f, 1.0f },
                                             WarpCase { 1, 0.75f, 0.75f, 1.0f }, WarpCase { 1, 2.0f, 2.0f, 1.0f },
                                             // Hybrid with corners 1/3, 2/3, 4/3, 5/3.
                                             WarpCase { 2, 0.25f, 1.0f, 0.25f }, WarpCase { 2, 0.5f, 0.75f, 2.0f / 3.0f },
                                             WarpCase { 2, 1.0f, 1.0f, 1.0f }, WarpCase { 2, 1.5f, 1.125f, 4.0f / 3.0f },
                                             WarpCase { 2, 2.0f, 1.0f, 2.0f }, WarpCase { 2, 0.9f, 0.9f, 1.0f }, WarpCase { 2, 1.25f, 1.25f, 1.0f }),
                          describeWarp);

TEST (HybridWarpingFunction, DerivesItsSlopesAndMeetsTheNeighbouringRegionsAtTheCorners)
{
    // The cast is unchecked, so hybridIndex has to keep yielding a HybridWarpingFunction.
    const auto& hybrid = static_cast<const HybridWarpingFunction&> (getWarpingFunction (MultiWarpingFunction::hybridIndex));
    // The corners are compared exactly: the last digit of d matters, as 5.0 / 3.0 rounds to a
    // neighbouring double.
    EXPECT_EQ (hybrid.a, 0.3333333333333333);
    EXPECT_EQ (hybrid.b, 0.6666666666666666);
    EXPECT_EQ (hybrid.c, 1.3333333333333333);
    EXPECT_EQ (hybrid.d, 1.6666666666666665);
    // Between a and b the resampling speed is a line from a up to 1: slope (1 - 1/3) / (2/3 - 1/3)
    // = 2, offset 1 - 2 * 2/3 = -1/3. Speed 0.5 thus resamples at 2/3 and stretches by 0.5 / (2/3)
    // = 0.75. The upper line runs from 1 at c to d at d.
    EXPECT_DOUBLE_EQ (hybrid.lowSlope, 2.0);
    EXPECT_DOUBLE_EQ (hybrid.lowOffset, -1.0 / 3.0);
    EXPECT_DOUBLE_EQ (hybrid.highSlope, 2.0);
    EXPECT_DOUBLE_EQ (hybrid.highOffset, -5.0 / 3.0);

    struct Corner
    {
        double x;
        float resample;
    };
    for (const auto corner : { Corner { hybrid.a, static_cast<float> (hybrid.a) }, Corner { hybrid.b, 1.0f }, Corner { hybrid.c, 1.0f },
                               Corner { hybrid.d, static_cast<float> (hybrid.d) } })
    {
        // Approached from both sides, the resampling speed and the stretch agree.
        const auto below = hybrid.map (std::nextafter (static_cast<float> (corner.x), 0.0f));
        const auto at = hybrid.map (static_cast<float> (corner.x));
        const auto above = hybrid.map (std::nextafter (static_cast<float> (corner.x), 10.0f));
        EXPECT_NEAR (at.resample, corner.resample, 1e-6f) << corner.x;
        // One float step here is at most about 1.2e-7, so even a slope of 2 stays far below the
        // tolerance; only a jump between formulas would exceed it.
        EXPECT_NEAR (below.resample, at.resample, 1e-5f) << corner.x;
        EXPECT_NEAR (above.resample, at.resample, 1e-5f) << corner.x;
        EXPECT_NEAR (below.stretch, at.stretch, 1e-5f) << corner.x;
        EXPECT_NEAR (above.stretch, at.stretch, 1e-5f) << corner.x;
    }
}

TEST (WarpingFunction, NegativeSpeedsAndNegativeZeroMapTheMagnitudeReversed)
{
    for (int index = 0; index < 3; ++index)
    {
        const auto& function = getWarpingFunction (index);
        auto expected = function.map (1.5f);
        expected.reversed = true;
        EXPECT_EQ (function.mapSigned (-1.5f), expected) << index;
        EXPECT_EQ (function.mapSigned (1.5f), function.map (1.5f)) << index;

        // Negative zero compares equal to zero, so the direction has to come from the sign bit,
        // not from a test for less than zero.
        const auto zero = function.mapSigned (-0.0f);
        EXPECT_TRUE (zero.reversed) << index;
        EXPECT_EQ (zero.speed, 0.0f) << index;
        EXPECT_FALSE (function.mapSigned (0.0f).reversed) << index;

        const auto reversed = function.mapSigned (-3.0f);
        // Each signed getter applies the direction by itself. Multiplying signed stretch by signed
        // resample would cancel it and give +3, so only one of them may carry the sign.
        EXPECT_EQ (reversed.getSignedSpeed(), -3.0f);
        EXPECT_EQ (reversed.getSignedResample(), -reversed.resample);
        EXPECT_EQ (reversed.getSignedStretch(), -reversed.stretch);
    }
}

TEST (MultiWarpingFunction, SelectsByModeWithEveryOtherValueGivingTheHybrid)
{
    struct ModeCase
    {
        int mode;
        int selected;
    };
    MultiWarpingFunction multi;
    EXPECT_EQ (multi.getMode(), MultiWarpingFunction::hybridIndex);
    // An out-of-range mode is normalised when set: 3, -1 and 99 read back as 2.
    for (const auto c : { ModeCase { 0, 0 }, ModeCase { 1, 1 }, ModeCase { 2, 2 }, ModeCase { 3, 2 }, ModeCase { -1, 2 }, ModeCase { 99, 2 } })
    {
        multi.setMode (c.mode);
        EXPECT_EQ (multi.getMode(), c.selected) << c.mode;
        for (const float speed : { 0.05f, 0.5f, 1.5f, -1.5f, 3.0f })
            EXPECT_EQ (multi.map (speed), getWarpingFunction (c.selected).mapSigned (speed)) << c.mode << " " << speed;
    }
    // The loop ends on the hybrid, which would leave the stretch at 1 for this speed; a stretch of
    // 2 shows that mode 1 was used.
    multi.setMode (1);
    const auto reversed = multi.mapSigned (-3.0f);
    EXPECT_TRUE (reversed.reversed);
    EXPECT_EQ (reversed.stretch, 2.0f);
}

TEST (WarpingFactors, StartAtUnityForward)
{
    const WarpingFactors f;
    // The inner parentheses keep the macro from splitting its argument at the commas within the
    // braces.
    EXPECT_EQ (f, (WarpingFactors { false, 1.0f, 1.0f, 1.0f, 1.0f }));
}
