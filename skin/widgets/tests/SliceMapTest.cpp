#include "skin/widgets/SliceMap.h"

#include <gtest/gtest.h>

#include <array>
#include <ostream>

namespace slice_map_test
{
using sorvane::LayoutIntArray;
using sorvane::SliceMap;

using Five = std::array<int, 5>;

struct GridCase
{
    const char* name;
    const char* cuts;
    int imageWidth, imageHeight, areaWidth, areaHeight;
    Five sourceXs, sourceWidths, sourceYs, sourceHeights;
    Five xs, widths, ys, heights;
};

std::ostream& operator<< (std::ostream& out, const GridCase& c) { return out << c.name; }

class SliceGrid : public testing::TestWithParam<GridCase>
{
};

// Destination columns: widths W0, m, W2, w - W4 - W2 - W0 - m, W4 with m = int(w/2 - W0 - W2/2);
// rows H0, A, H2, h - H0 - H4 - H2 - A, H4 with A = int((h - H0 - H4 - H2) / 2).
TEST_P (SliceGrid, CutsTheImageAndPlacesThePiecesByTheirFormula)
{
    const auto& c = GetParam();
    LayoutIntArray cuts;
    cuts.setFromText (c.cuts);
    SliceMap map;
    map.set (cuts, c.imageWidth, c.imageHeight);
    const auto destinations = map.getBitmapDestinations (c.areaWidth, c.areaHeight);

    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto& column = map.getSources()[i];
        const auto& row = map.getSources()[i * 5];
        EXPECT_EQ (column.getX(), c.sourceXs[i]);
        EXPECT_EQ (column.getWidth(), c.sourceWidths[i]);
        EXPECT_EQ (row.getY(), c.sourceYs[i]);
        EXPECT_EQ (row.getHeight(), c.sourceHeights[i]);
        EXPECT_EQ (destinations[i].getX(), c.xs[i]);
        EXPECT_EQ (destinations[i].getWidth(), c.widths[i]);
        EXPECT_EQ (destinations[i * 5].getY(), c.ys[i]);
        EXPECT_EQ (destinations[i * 5].getHeight(), c.heights[i]);
    }
    // Every piece takes its column's x and width and its row's y and height.
    for (size_t row = 0; row < 5; ++row)
        for (size_t column = 0; column < 5; ++column)
        {
            const auto& piece = destinations[row * 5 + column];
            EXPECT_EQ (piece.getX(), destinations[column].getX());
            EXPECT_EQ (piece.getY(), destinations[row * 5].getY());
        }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, SliceGrid,
    testing::Values (
        // 40 x 20 in fives of 8 x 4: m = int(50 - 8 - 4) = 38, A = int((50 - 12) / 2) = 19.
        GridCase { "EvenArea", "8 16 24 32 4 8 12 16", 40, 20, 100, 50,
                   { 0, 8, 16, 24, 32 }, { 8, 8, 8, 8, 8 }, { 0, 4, 8, 12, 16 }, { 4, 4, 4, 4, 4 },
                   { 0, 8, 46, 54, 92 }, { 8, 38, 8, 38, 8 }, { 0, 4, 23, 27, 46 }, { 4, 19, 4, 19, 4 } },
        // m = int(50.5 - 12) = 38 and the odd pixel goes to column 3; A = int(39 / 2) = 19, row 3 gets 20.
        GridCase { "OddArea", "8 16 24 32 4 8 12 16", 40, 20, 101, 51,
                   { 0, 8, 16, 24, 32 }, { 8, 8, 8, 8, 8 }, { 0, 4, 8, 12, 16 }, { 4, 4, 4, 4, 4 },
                   { 0, 8, 46, 54, 93 }, { 8, 38, 8, 39, 8 }, { 0, 4, 23, 27, 47 }, { 4, 19, 4, 20, 4 } },
        // Unequal fixed pieces: W0 10, W2 4, W4 6; m = int(30 - 10 - 2) = 18, column 3 60 - 6 - 4 - 10 - 18 = 22.
        GridCase { "UnequalPieces", "10 20 24 34 2 5 6 9", 40, 12, 60, 30,
                   { 0, 10, 20, 24, 34 }, { 10, 10, 4, 10, 6 }, { 0, 2, 5, 6, 9 }, { 2, 3, 1, 3, 3 },
                   { 0, 10, 28, 32, 54 }, { 10, 18, 4, 22, 6 }, { 0, 2, 14, 15, 27 }, { 2, 12, 1, 12, 3 } },
        // Smaller than the fixed pieces: m = int(5 - 12) = -7, column 3 = 10 - 24 + 7 = -7; fixed pieces keep their size.
        GridCase { "AreaSmallerThanFixedPieces", "8 16 24 32 4 8 12 16", 40, 20, 10, 6,
                   { 0, 8, 16, 24, 32 }, { 8, 8, 8, 8, 8 }, { 0, 4, 8, 12, 16 }, { 4, 4, 4, 4, 4 },
                   { 0, 8, 1, 9, 2 }, { 8, -7, 8, -7, 8 }, { 0, 4, 1, 5, 2 }, { 4, -3, 4, -3, 4 } },
        // Two numbers only: the other cuts read 0, so columns 2 and 3 are empty or reversed and column 4 is the whole width.
        GridCase { "FewerThanEightNumbers", "8 16", 40, 20, 100, 50,
                   { 0, 8, 16, 0, 0 }, { 8, 8, -16, 0, 40 }, { 0, 0, 0, 0, 0 }, { 0, 0, 0, 0, 20 },
                   { 0, 8, 50, 50, 60 }, { 8, 42, 0, 10, 40 }, { 0, 0, 15, 15, 30 }, { 0, 15, 0, 15, 20 } },
        // Cuts beyond the image are held at its edge: no piece reaches outside it.
        GridCase { "HugeInsetsHeldInsideTheImage", "5000 6000 7000 8000 900000 900000 900000 900000", 40, 20, 100, 50,
                   { 0, 40, 40, 40, 40 }, { 40, 0, 0, 0, 0 }, { 0, 20, 20, 20, 20 }, { 20, 0, 0, 0, 0 },
                   { 0, 40, 50, 50, 100 }, { 40, 10, 0, 50, 0 }, { 0, 20, 35, 35, 50 }, { 20, 15, 0, 15, 0 } }),
    [] (const testing::TestParamInfo<GridCase>& info) { return std::string (info.param.name); });

struct DrawableCase
{
    const char* name;
    float areaWidth;
    std::array<float, 5> xs, widths;
};

std::ostream& operator<< (std::ostream& out, const DrawableCase& c) { return out << c.name; }

class DrawableSliceGrid : public testing::TestWithParam<DrawableCase>
{
};

TEST_P (DrawableSliceGrid, ScalesFixedPiecesDownOnlyWhenTheyDoNotFit)
{
    const auto& c = GetParam();
    LayoutIntArray cuts;
    cuts.setFromText ("8 16 24 32 4 8 12 16");
    SliceMap map;
    map.set (cuts, 40, 20);
    const auto destinations = map.getDrawableDestinations (c.areaWidth, 50.0f);
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FLOAT_EQ (destinations[i].getX(), c.xs[i]);
        EXPECT_FLOAT_EQ (destinations[i].getWidth(), c.widths[i]);
    }
}

INSTANTIATE_TEST_SUITE_P (
    Cases, DrawableSliceGrid,
    testing::Values (
        DrawableCase { "RoomyAreaAsBitmap", 100.0f, { 0, 8, 46, 54, 92 }, { 8, 38, 8, 38, 8 } },
        // 12 of the 24 fixed pixels: each fixed column halves, the last takes what remains.
        DrawableCase { "HalfTheFixedWidth", 12.0f, { 0, 4, 4, 8, 8 }, { 4, 0, 4, 0, 4 } },
        DrawableCase { "ExactlyTheFixedWidth", 24.0f, { 0, 8, 8, 16, 16 }, { 8, 0, 8, 0, 8 } }),
    [] (const testing::TestParamInfo<DrawableCase>& info) { return std::string (info.param.name); });
} // namespace slice_map_test
