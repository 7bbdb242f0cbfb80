/*
 * Feeds small hand-worked arrays to the sample buffer functions and compares the results. The
 * functions take no mode argument and follow the one held by the shared Backend instance, so the
 * mode has to be set before they are called. Tests on BothModes pin what modes 0 and 1 have in
 * common; those on OptimisedMode and GenericMode pin where they part, such as saturating against
 * wrapping addition. Fixtures that may select mode 0 call initialise afterwards, so later tests
 * start from the default choice.
 */
#include "effects/zelp/Backend.h"
#include "effects/zelp/Primitives.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

namespace
{
class BothModes : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam())); }
    void TearDown() override { zelp::Backend::initialise(); }
};

// Has no TearDown because mode 1 is also what initialise selects, as the first test below
// confirms.
class OptimisedMode : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (1)); }
};

class GenericMode : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (0)); }
    void TearDown() override { zelp::Backend::initialise(); }
};
} // namespace

TEST (ZelpBackend, InitialisePicksTheOptimisedModeAndRejectsUnknownModes)
{
    ASSERT_TRUE (zelp::Backend::initialise());
    EXPECT_EQ (zelp::Backend::instance()->getMode(), 1);
    // A refused mode must leave the current one in force, which the next line checks.
    EXPECT_FALSE (zelp::Backend::instance()->setMode (2));
    EXPECT_EQ (zelp::Backend::instance()->getMode(), 1);
}

TEST_P (BothModes, AllocationsAre32ByteAlignedAndFreeable)
{
    // The odd small counts show that alignment comes from the allocator and not from a
    // conveniently round size.
    for (int n : { 1, 3, 1000 })
    {
        float* f = zelp::allocFloats (n, 32);
        std::int16_t* s = zelp::allocInt16 (n, 32);
        void* b = zelp::allocBytes (n, 32);
        ASSERT_NE (f, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (f) % 32, 0u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (s) % 32, 0u);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (b) % 32, 0u);
        zelp::free (f);
        zelp::free (s);
        zelp::free (b);
    }
    zelp::free (nullptr);
}

TEST_P (BothModes, CopyMoveSetZeroKeepTheirContracts)
{
    std::vector<float> a { 1, 2, 3, 4, 5, 6 };
    // Source and destination overlap by four floats. A plain forward copy would read values it had
    // just overwritten and fill the whole array with 1.
    zelp::moveFloats (a.data() + 1, a.data(), 5);
    EXPECT_EQ (a, (std::vector<float> { 1, 1, 2, 3, 4, 5 }));
    std::vector<float> b (6, 9.0f);
    zelp::copyFloats (b.data(), a.data(), 0);
    EXPECT_EQ (b, std::vector<float> (6, 9.0f));
    zelp::copyFloats (b.data(), a.data(), 6);
    EXPECT_EQ (b, a);
    zelp::setFloats (b.data(), 0.25f, 3);
    zelp::zeroFloats (b.data() + 3, 3);
    EXPECT_EQ (b, (std::vector<float> { 0.25f, 0.25f, 0.25f, 0, 0, 0 }));
    std::vector<std::int32_t> w { 7, 7, 7 };
    // Only two of three elements are cleared; the last 7 guards against writing past the count.
    zelp::zero32 (w.data(), 2);
    EXPECT_EQ (w, (std::vector<std::int32_t> { 0, 0, 7 }));
}

TEST_P (BothModes, ByteSwapsReverseEachElement)
{
    std::uint32_t word = 0x44332211u;
    zelp::swapBytes32 (&word, 1);
    EXPECT_EQ (word, 0x11223344u);
    std::uint8_t triple[] { 0x01, 0x02, 0x03 };
    // The count is in three-byte samples, not bytes: the outer bytes swap and the middle one
    // stays.
    zelp::swapBytes24 (triple, 1);
    EXPECT_EQ (triple[0], 0x03);
    EXPECT_EQ (triple[2], 0x01);
    std::uint16_t half = 0xAABB;
    zelp::swapBytes16 (&half, 1);
    EXPECT_EQ (half, 0xBBAA);
}

TEST_P (BothModes, ShiftsClampTheirWidth)
{
    std::int32_t values[] { -5, 5 };
    // C++ leaves a shift by the full width or more undefined, so 40 has to be limited. Shifting by
    // 31 leaves just the sign: -1 for -5 and 0 for 5.
    zelp::shiftRightInt32 (values, 40, 2);
    EXPECT_EQ (values[0], -1);
    EXPECT_EQ (values[1], 0);
    std::int16_t s[] { -32768, 1 };
    zelp::shiftRightInt16 (s, 20, 2);
    EXPECT_EQ (s[0], -1);
    EXPECT_EQ (s[1], 0);
    std::uint16_t u[] { 0xffff };
    zelp::shiftLeftUInt16 (u, 16, 1);
    EXPECT_EQ (u[0], 0);
    std::int32_t keep[] { 12 };
    // A negative width counts as no shift at all.
    zelp::shiftLeftInt32 (keep, -3, 1);
    EXPECT_EQ (keep[0], 12);
}

TEST_P (BothModes, ReverseTurnsTheOrderAround)
{
    float f[] { 1, 2, 3, 4, 5 };
    zelp::reverse32 (f, 5);
    EXPECT_EQ (f[0], 5);
    EXPECT_EQ (f[4], 1);
    EXPECT_EQ (f[2], 3);
}

TEST_P (BothModes, TwentyFourBitConversionsRoundTrip)
{
    // Covers an exact half, full scale, both overflows and the smallest step. 0.5 * 8388608 =
    // 4194304, while 2.0 is clamped to 8388607 because positive full scale has no 24-bit value.
    const float in[] { 0.5f, -1.0f, 2.0f, -3.0f, 1.0f / 8388608.0f };
    std::uint8_t packed[15];
    zelp::floatToInt24 (packed, in, 5);
    std::int32_t ints[5];
    zelp::int24ToInt32 (ints, packed, 5);
    EXPECT_EQ (ints[0], 4194304);
    EXPECT_EQ (ints[1], -8388608);
    EXPECT_EQ (ints[2], 8388607);
    EXPECT_EQ (ints[3], -8388608);
    EXPECT_EQ (ints[4], 1);
    float back[5];
    zelp::int24ToFloat (back, packed, 5);
    EXPECT_FLOAT_EQ (back[0], 0.5f);
    EXPECT_FLOAT_EQ (back[1], -1.0f);
}

TEST_P (BothModes, Int32ToInt16RoundsTiesToEvenAndSaturates)
{
    // The result is the input divided by 65536. 3.5 goes to 4 and 2.5 to 2, both to the even
    // neighbour, and the largest input would round up to 32768, so it is held at 32767.
    const std::int32_t in[] { 65536 * 3 + 32768, 65536 * 2 + 32768, 0x7fffffff, -0x7fffffff - 1 };
    std::int16_t out[4];
    zelp::int32ToInt16 (out, in, 4);
    EXPECT_EQ (out[0], 4);
    EXPECT_EQ (out[1], 2);
    EXPECT_EQ (out[2], 32767);
    EXPECT_EQ (out[3], -32768);
}

TEST_P (BothModes, InterleaveAndDeinterleaveAreInverse)
{
    float l[] { 1, 2, 3 }, r[] { -1, -2, -3 };
    const float* rows[] { l, r };
    float inter[6];
    // Samples are laid out frame by frame, so the last of the six is the right channel of the
    // third frame, -3.
    zelp::interleave (inter, rows, 2, 3);
    EXPECT_EQ (inter[0], 1);
    EXPECT_EQ (inter[1], -1);
    EXPECT_EQ (inter[5], -3);
    float l2[3], r2[3];
    float* outRows[] { l2, r2 };
    zelp::deinterleave (outRows, inter, 2, 3);
    EXPECT_EQ (l2[2], 3);
    EXPECT_EQ (r2[1], -2);
}

TEST_P (BothModes, MonoSourceFillsEveryDestinationRow)
{
    const std::int16_t mono[] { 16384, -16384, 32767 };
    float a[3], b[3];
    // No row count is passed to the conversion; the null pointer ends the list of destination
    // rows.
    float* rows[] { a, b, nullptr };
    zelp::int16ToFloatChannels (rows, mono, 1, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (a[i], b[i]);
    // The tolerance admits either scale: 16384 / 32768 is 0.5 and 16384 / 32767 is about 0.500015.
    EXPECT_NEAR (a[0], 0.5f, 1.0e-4f);
    EXPECT_FLOAT_EQ (a[1], -0.5f);
}

TEST_P (BothModes, StereoSourceFoldsIntoOneRowAsTheMean)
{
    // Two frames of two channels. The first averages 0.5 and 0 to 0.25, the second averages two
    // equal values to -0.5.
    const std::int16_t stereo[] { 16384, 0, -16384, -16384 };
    float a[2];
    float* rows[] { a, nullptr };
    zelp::int16ToFloatChannels (rows, stereo, 2, 2);
    EXPECT_NEAR (a[0], 0.25f, 1.0e-4f);
    EXPECT_FLOAT_EQ (a[1], -0.5f);
}

TEST_P (BothModes, FloatToIntegerConversionsSaturate)
{
    const float in[] { 1.5f, -7.0f, 0.0f };
    std::int16_t s[3];
    zelp::floatToInt16 (s, in, 3);
    EXPECT_EQ (s[0], 32767);
    EXPECT_EQ (s[1], -32768);
    EXPECT_EQ (s[2], 0);
    std::int32_t w[3];
    // Float inputs beyond full scale must be clamped before the cast, since converting an
    // out-of-range float to an integer is undefined.
    zelp::floatToInt32 (w, in, 3);
    EXPECT_EQ (w[0], 2147483647);
    EXPECT_EQ (w[1], -2147483647 - 1);
}

TEST_P (BothModes, SumsMeansAndExtremes)
{
    const float f[] { 1, -4, 2.5f, 8 };
    EXPECT_FLOAT_EQ (zelp::sumFloats (f, 4), 7.5f);
    EXPECT_FLOAT_EQ (zelp::meanFloatsFast (f, 4), 1.875f);
    EXPECT_EQ (zelp::maxFloats (f, 4), 8.0f);
    EXPECT_EQ (zelp::minFloats (f, 4), -4.0f);
    float lo = 0, hi = 0;
    zelp::minMaxFloats (f, 4, &lo, &hi);
    EXPECT_EQ (lo, -4.0f);
    EXPECT_EQ (hi, 8.0f);
    // 40000 read as a signed 16-bit value would be -25536 and lose to 1, so this catches a signed
    // comparison.
    const std::uint16_t u[] { 1, 40000 };
    EXPECT_EQ (zelp::maxUInt16 (u, 2), 40000);
    float absOut[4];
    zelp::absFloats (absOut, f, 4);
    EXPECT_EQ (absOut[1], 4.0f);
}

// The last argument turns the mode number into a readable suffix for the test names.
INSTANTIATE_TEST_SUITE_P (Zelp, BothModes, ::testing::Values (0, 1), [] (const auto& info) { return info.param == 0 ? std::string ("Generic") : std::string ("Optimised"); });

// One row of the conversion table: the mode to select, the input sample and the integer expected
// from it.
struct ModeCase
{
    int mode;
    float in;
    std::int16_t floatToInt16;
};

// The mode is part of the parameter, so the test body selects it and only the reset is left to the
// fixture.
class FloatToInt16ByMode : public ::testing::TestWithParam<ModeCase>
{
protected:
    void TearDown() override { zelp::Backend::initialise(); }
};

TEST_P (FloatToInt16ByMode, RoundsAndScalesAsTheModeDefines)
{
    const auto& c = GetParam();
    ASSERT_TRUE (zelp::Backend::instance()->setMode (c.mode));
    std::int16_t out = 0;
    zelp::floatToInt16 (&out, &c.in, 1);
    EXPECT_EQ (out, c.floatToInt16);
}

INSTANTIATE_TEST_SUITE_P (Zelp, FloatToInt16ByMode,
                          ::testing::Values (ModeCase { 1, 1.0f, 32767 }, ModeCase { 1, -1.0f, -32768 }, ModeCase { 1, 0.5f, 16384 },
                                             ModeCase { 1, 0.25f / 32768.0f * 2.0f, 1 }, ModeCase { 0, 1.0f, 32767 }, ModeCase { 0, -1.0f, -32767 },
                                             ModeCase { 0, 0.5f, 16383 }, ModeCase { 0, 1.5f, 32767 }));

TEST_F (OptimisedMode, AddInt16Saturates)
{
    std::int16_t d[] { 30000, -30000 };
    const std::int16_t s[] { 30000, -30000 };
    zelp::addInt16 (d, s, 2);
    EXPECT_EQ (d[0], 32767);
    EXPECT_EQ (d[1], -32768);
}

TEST_F (GenericMode, AddInt16Wraps)
{
    std::int16_t d[] { 30000 };
    const std::int16_t s[] { 30000 };
    zelp::addInt16 (d, s, 1);
    // 30000 + 30000 = 60000, which wraps to 60000 - 65536 = -5536.
    EXPECT_EQ (d[0], -5536);
}

TEST_F (OptimisedMode, MultiplyByZeroClearsEvenNaN)
{
    float p[] { std::numeric_limits<float>::quiet_NaN(), 3.0f };
    // NaN times zero is NaN, so a factor of zero has to be handled as a clear and not as a
    // multiplication.
    zelp::multiplyByScalar (p, 0.0f, 2);
    EXPECT_EQ (p[0], 0.0f);
    EXPECT_EQ (p[1], 0.0f);
}

TEST_F (GenericMode, MultiplyByZeroKeepsNaN)
{
    float p[] { std::numeric_limits<float>::quiet_NaN() };
    zelp::multiplyByScalar (p, 0.0f, 1);
    EXPECT_TRUE (std::isnan (p[0]));
}

TEST_F (OptimisedMode, GuardDenormalsLiftsTinySamplesToTheThreshold)
{
    float p[] { 0.0f, -1.0e-9f, 0.5f, -0.0f };
    // Two channels of two frames make four samples. A tiny negative value keeps its sign, while
    // -0.0 counts as zero and becomes the positive threshold.
    zelp::guardDenormals (p, 2, 2);
    EXPECT_EQ (p[0], 1.0e-6f);
    EXPECT_EQ (p[1], -1.0e-6f);
    EXPECT_EQ (p[2], 0.5f);
    EXPECT_EQ (p[3], 1.0e-6f);
}

TEST_F (OptimisedMode, GuardDenormalsLiftsEveryTinySampleWhereverItSitsInTheBlock)
{
    // Each value visits every position of a four-sample group and the odd tail, with
    // denormals kept and flushed (where a denormal reads as zero and is lifted as +0 is).
    const float below = std::nextafter (1.0e-6f, 0.0f), above = std::nextafter (1.0e-6f, 1.0f);
    // The threshold and its nearest float neighbours pin the comparison as strict: 1.0e-6 stays as
    // it is and only smaller magnitudes are lifted.
    const float values[] { 0.0f, -0.0f, 1.0e-9f, -1.0e-9f, 1.0e-40f, -1.0e-40f, 1.0e-6f, -1.0e-6f, below, -below,
                           above, -above, 0.5f, -0.5f, std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    constexpr int numValues = static_cast<int> (std::size (values));
    for (const auto mode : { quelbrane_testing::DenormalModeScope::denormalsKept, quelbrane_testing::DenormalModeScope::denormalsFlushed })
    {
        // Stays alive for the whole pass, so the expected values are worked out under the same
        // denormal handling as the call.
        const quelbrane_testing::DenormalModeScope denormals (mode);
        const bool flushed = mode == quelbrane_testing::DenormalModeScope::denormalsFlushed;
        for (int offset = 0; offset < 4; ++offset)
        {
            // 17 values give 17 groups of four plus a tail of three, 71 samples. The 0.25 filler
            // is above the threshold and must come back unchanged.
            std::vector<float> block (static_cast<std::size_t> (4 * numValues + 3), 0.25f);
            for (int v = 0; v < numValues; ++v)
                block[static_cast<std::size_t> (v * 4 + offset)] = values[v];
            // Puts 1.0e-9, -1.0e-9, 1.0e-40 and -1.0e-40 in turn at the very end of the tail.
            block.back() = values[offset + 2];
            const auto input = block;
            zelp::guardDenormals (block.data(), 1, static_cast<int> (block.size()));
            for (std::size_t i = 0; i < block.size(); ++i)
            {
                const float x = input[i];
                const bool readsAsZero = x == 0.0f || (flushed && std::fpclassify (x) == FP_SUBNORMAL);
                // With denormals kept, -1.0e-40 is expected as -1.0e-6; flushed, it reads as zero
                // and is expected as +1.0e-6. NaN fails both conditions and passes through.
                const float expected = std::fabs (x) < 1.0e-6f || readsAsZero ? (std::signbit (x) && ! readsAsZero ? -1.0e-6f : 1.0e-6f) : x;
                // NaN never equals itself, so it is tested by class. The rest is compared by bits,
                // because float equality would treat flushed denormals as zero.
                if (std::isnan (x))
                    EXPECT_TRUE (std::isnan (block[i])) << i;
                else
                    EXPECT_EQ (std::bit_cast<std::uint32_t> (block[i]), std::bit_cast<std::uint32_t> (expected)) << "sample " << i << " was " << x << (flushed ? " (flushed)" : "");
            }
        }
    }
}

TEST_F (GenericMode, GuardDenormalsAddsAnAlternatingOffsetPerFrame)
{
    float mono[] { 0, 0, 0 };
    zelp::guardDenormals (mono, 1, 3);
    EXPECT_EQ (mono[0], 1.0e-20f);
    EXPECT_EQ (mono[1], -1.0e-20f);
    EXPECT_EQ (mono[2], 1.0e-20f);
    float stereo[] { 0, 0, 0, 0 };
    // Both channels of a frame get the same sign. The sign starts positive again although the mono
    // call ended on a positive frame, so it is not carried between calls.
    zelp::guardDenormals (stereo, 2, 2);
    EXPECT_EQ (stereo[0], 1.0e-20f);
    EXPECT_EQ (stereo[1], 1.0e-20f);
    EXPECT_EQ (stereo[2], -1.0e-20f);
    EXPECT_EQ (stereo[3], -1.0e-20f);
}

TEST_F (GenericMode, SixteenBitScalingMapsBothFullScaleEndsToOne)
{
    const std::int16_t in[] { 32767, -32768 };
    float a[2], b[2];
    float* rows[] { a, b, nullptr };
    zelp::int16ToFloatChannels (rows, in, 1, 2);
    // Each sign has its own scale in mode 0: 32767 / 32767 = 1 and -32768 / 32768 = -1.
    EXPECT_EQ (a[0], 1.0f);
    EXPECT_EQ (a[1], -1.0f);
}

TEST_F (OptimisedMode, FloatChannelsToInt16InterleavesWithTiesToEven)
{
    // The last sample scales to exactly 1.5 and goes to the even 2; 2.0 is beyond full scale and
    // is held at 32767.
    float l[] { 0.5f, 2.0f }, r[] { -1.0f, 1.5f / 32768.0f };
    const float* rows[] { l, r, nullptr };
    std::int16_t out[4];
    zelp::floatChannelsToInt16 (out, rows, 2, 2);
    EXPECT_EQ (out[0], 16384);
    EXPECT_EQ (out[1], -32768);
    EXPECT_EQ (out[2], 32767);
    EXPECT_EQ (out[3], 2);
}

TEST_F (OptimisedMode, EmptyCountsAllocateNothing)
{
    // Empty and negative counts give a null pointer, which free accepts, so callers need no
    // special case when releasing.
    EXPECT_EQ (zelp::allocFloats (0, 32), nullptr);
    EXPECT_EQ (zelp::allocBytes (-1, 32), nullptr);
}
