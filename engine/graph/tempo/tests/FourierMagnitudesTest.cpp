/*
 * Checks the magnitude transform, its square root table and the peak picker against signals whose
 * answers can be worked out by hand. The transform takes either a table route or a library route
 * to its magnitudes, and the two must agree within the table's resolution. The picker is fed one
 * value at a time and reports a peak some pushes after it happened.
 */
#include "engine/graph/tempo/OnsetDetector.h"
#include "engine/graph/tempo/FourierMagnitudes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quelbrane_engine
{
namespace
{
TEST (SpectrumTransformRoutes, TableAndLibraryGiveTheSameMagnitudesOfAnUnscaledTransform)
{
    // The levels are small so that the squares stay inside the table: bin 0 reaches 0.002 x 2048 =
    // 4.096, whose square of about 16.8 is entry 67,109, below the 199,999 checked further down.
    std::vector<float> signal (2048);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (0.001 * std::cos (2.0 * M_PI * 37.0 * static_cast<double> (i) / 2048.0) + 0.002);

    SpectrumTransform table (11, SpectrumTransform::MagnitudeRoute::table);
    SpectrumTransform library (11, SpectrumTransform::MagnitudeRoute::library);
    EXPECT_TRUE (table.usesTableRoute());
    EXPECT_FALSE (library.usesTableRoute());
    std::vector<float> a (1024), b (1024);
    table.magnitudes (signal.data(), a.data(), false);
    library.magnitudes (signal.data(), b.data(), false);

    // No scaling: a cosine of amplitude A gives A x N / 2 in its bin, the offset A x N in bin 0.
    EXPECT_NEAR (b[37], 0.001f * 1024.0f, 1e-3f);
    EXPECT_NEAR (b[0], 0.002f * 2048.0f, 1e-3f);
    // The fixed part of the tolerance covers the smallest bins: one table step is a square of
    // 0.00025, whose root is about 0.016, so a tiny magnitude can be off by that much.
    for (size_t k = 0; k < 1024; ++k)
        EXPECT_NEAR (a[k], b[k], 0.02f + 0.01f * b[k]) << k; // the table's step is 1/4000 of a square
}

TEST (SpectrumTransformRoutes, NormalisedMagnitudesSpanZeroToOne)
{
    std::vector<float> signal (256);
    for (size_t i = 0; i < signal.size(); ++i)
        signal[i] = static_cast<float> (std::sin (2.0 * M_PI * 10.0 * static_cast<double> (i) / 256.0));
    SpectrumTransform transform (8);
    EXPECT_EQ (transform.getSize(), 256);
    std::vector<float> out (128);
    transform.magnitudes (signal.data(), out.data(), true);
    EXPECT_FLOAT_EQ (*std::max_element (out.begin(), out.end()), 1.0f);
    EXPECT_FLOAT_EQ (*std::min_element (out.begin(), out.end()), 0.0f);
    EXPECT_FLOAT_EQ (out[10], 1.0f);

    // With silence the largest and smallest magnitudes are equal, so there is no span to divide
    // by; the result must be zeros, not NaN.
    std::vector<float> flat (256, 0.0f), flatOut (128, -1.0f);
    transform.magnitudes (flat.data(), flatOut.data(), true);
    EXPECT_TRUE (std::all_of (flatOut.begin(), flatOut.end(), [] (float v) { return v == 0.0f; }));
}

TEST (SpectrumTransformRoutes, TheSquareRootTableIsMadeOnceAndHoldsRootsOfQuarterThousandths)
{
    SquareRootTable::createTable();
    const auto* table = SquareRootTable::get();
    ASSERT_NE (table, nullptr);
    SquareRootTable::createTable();
    EXPECT_EQ (SquareRootTable::get(), table);
    EXPECT_FLOAT_EQ (table[0], 0.0f);
    EXPECT_FLOAT_EQ (table[4000], 1.0f);
    EXPECT_FLOAT_EQ (table[199999], std::sqrt (199999.0f / 4000.0f));
}
TEST (TempoPeakPicker, ASpikeIsFoundWithinTheWindowAfterItAndSilenceNever)
{
    // A spike of height 1 must be found even at threshold 10, so the threshold is not a plain
    // level that the input has to exceed.
    for (const auto threshold : { 0.2f, 0.0f, 10.0f })
    {
        PeakPicker picker (threshold);
        int firstPeak = -1;
        float value = 0.0f, firstValue = 0.0f;
        // The push stands first in the condition so that the picker receives all 40 values, also
        // after the first peak was noted.
        for (int i = 0; i < 40; ++i)
            if (picker.push (i == 20 ? 1.0f : 0.0f, value) && firstPeak < 0)
            {
                firstPeak = i;
                firstValue = value;
            }
        EXPECT_GE (firstPeak, 20) << threshold;
        EXPECT_LE (firstPeak, 27) << threshold;
        EXPECT_GT (firstValue, 0.0f) << threshold;

        PeakPicker quiet (threshold);
        int quietPeaks = 0;
        for (int i = 0; i < 40; ++i)
            quietPeaks += quiet.push (0.0f, value) ? 1 : 0;
        EXPECT_EQ (quietPeaks, 0) << threshold;
    }
}
} // namespace
} // namespace quelbrane_engine
