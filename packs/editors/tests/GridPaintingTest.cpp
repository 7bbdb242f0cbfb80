/*
 * Renders the grid preview, the grid menu icons and the session rows off screen and reads the
 * pixels back. Cells are counted rather than compared with stored pictures: a straight line
 * through the image meets one run of white per cell, so whiteRuns gives the columns when it goes
 * across and the rows when it goes down. The session row test also needs the database fixture,
 * because a row draws a stored session.
 */
#include "packs/editors/GridPreview.h"
#include "packs/editors/PackDetails.h"
#include "packs/editors/PackDetailsSessionRow.h"
#include "packs/editors/PackEditorLists.h"
#include "packs/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::GridPreview;

// The match is exact, so a blended edge pixel does not count as white.
bool isWhite (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y) == juce::Colours::white;
}

/** Runs of white pixels along one line of the image. */
int whiteRuns (const juce::Image& image, bool across, int line)
{
    int runs = 0;
    bool inRun = false;
    const auto length = across ? image.getWidth() : image.getHeight();
    for (int i = 0; i < length; ++i)
    {
        const auto white = across ? isWhite (image, i, line) : isWhite (image, line, i);
        // A run is counted at its first pixel only: white, white, gap, white gives 2.
        runs += white && ! inRun ? 1 : 0;
        inRun = white;
    }
    return runs;
}

struct PreviewCase
{
    int width, height, columns, rows;
    // Expected cell side and corner of the first cell. With 6 x 4 cells in 310 x 440, a row is 6 *
    // 52 - 3 = 309 pixels wide, so left is 155 - 154 = 1 and top is 220 - 102 = 118.
    int side, left, top;
};

class GridPreviewPaintTest : public ::testing::TestWithParam<PreviewCase>
{
};

TEST_P (GridPreviewPaintTest, DrawsColumnsByRowsCellsCentredOnAThreePixelGap)
{
    const auto& c = GetParam();
    GridPreview preview;
    preview.setBounds (0, 0, c.width, c.height);
    preview.setGridSize (c.columns, c.rows);
    ASSERT_EQ (GridPreview::getCellSide (c.width, c.height, c.columns, c.rows), c.side);
    const auto image = preview.createComponentSnapshot (preview.getLocalBounds(), false);

    // Both lines run through the middle of the first row and the first column, so a missing gap
    // would merge cells and lower the count.
    EXPECT_EQ (whiteRuns (image, true, c.top + c.side / 2), c.columns);
    EXPECT_EQ (whiteRuns (image, false, c.left + c.side / 2), c.rows);
    EXPECT_TRUE (isWhite (image, c.left, c.top));
    EXPECT_FALSE (isWhite (image, c.left - 1, c.top));
    // In the 100 x 60 case top is 0 and this reads y = -1; JUCE returns a transparent colour
    // outside the image, which is not white.
    EXPECT_FALSE (isWhite (image, c.left, c.top - 1));
    EXPECT_TRUE (isWhite (image, c.left + c.side - 1, c.top + c.side - 1));
    EXPECT_FALSE (isWhite (image, c.left + c.side, c.top));
    if (c.columns > 1)
    {
        EXPECT_TRUE (isWhite (image, c.left + c.side + 3, c.top));
    }
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "no background";
}

// 310 x 440 is the plain form's well: m = 310; 6 x 4 gives min (floor (301 / 4), floor (295 / 6)) = 49.
INSTANTIATE_TEST_SUITE_P (Sizes, GridPreviewPaintTest,
                          ::testing::Values (PreviewCase { 310, 440, 6, 4, 49, 155 - (6 * 52 - 3) / 2, 220 - (4 * 52 - 3) / 2 },
                                             PreviewCase { 310, 440, 8, 8, 36, 155 - (8 * 39 - 3) / 2, 220 - (8 * 39 - 3) / 2 },
                                             PreviewCase { 100, 60, 1, 1, 60, 50 - 30, 0 }));

TEST (GridPreviewPaint, NothingIsDrawnWithoutColumns)
{
    GridPreview preview;
    preview.setBounds (0, 0, 50, 50);
    preview.setGridSize (0, 4);
    const auto image = preview.createComponentSnapshot (preview.getLocalBounds(), false);
    for (int y = 0; y < 50; ++y)
        EXPECT_EQ (whiteRuns (image, true, y), 0);
}

struct IconCase
{
    int columns, rows;
};

class GridIconTest : public ::testing::TestWithParam<IconCase>
{
};

TEST_P (GridIconTest, MenuIconsShowTheirSize)
{
    const auto& c = GetParam();
    const auto icon = quelbrane_engine::makeGridIcon (c.columns, c.rows);
    ASSERT_EQ (icon.getWidth(), 30);
    int row = -1, column = -1;
    // Goes through the icon column by column and stops after the first one that holds white. Its
    // topmost white pixel gives a row and a column that both cross cells, whatever margin the icon
    // has.
    for (int i = 0; i < 30 && (row < 0 || column < 0); ++i)
        for (int j = 0; j < 30; ++j)
            if (isWhite (icon, i, j))
            {
                column = column < 0 ? i : column;
                row = row < 0 ? j : row;
            }
    ASSERT_GE (row, 0);
    EXPECT_EQ (whiteRuns (icon, true, row), c.columns);
    EXPECT_EQ (whiteRuns (icon, false, column), c.rows);
}

INSTANTIATE_TEST_SUITE_P (Sizes, GridIconTest,
                          ::testing::Values (IconCase { 6, 4 }, IconCase { 8, 6 }, IconCase { 4, 4 }, IconCase { 10, 1 },
                                             IconCase { 1, 10 }));

class SessionRowPaintTest : public pack_editor_testing::EditorFixture
{
};

TEST_F (SessionRowPaintTest, TheDefaultSessionsRowShowsATick)
{
    const auto packId = addPack ("Urban");
    addSession (packId, 4, 4, true);
    addSession (packId, 8, 8);
    quelbrane_engine::PackDetails editor (false, juce::String (packId));
    auto tickPixels = [&] (int index) {
        quelbrane_engine::PackDetailsSessionRow row (editor);
        row.setSession (packId, index);
        row.setBounds (0, 0, 120, 38);
        const auto image = row.createComponentSnapshot (row.getLocalBounds(), false);
        EXPECT_EQ (image.getPixelAt (60, 2), juce::Colour (0xff323232));
        EXPECT_GT (whiteRuns (image, true, 8), 0) << "the grid icon";
        int white = 0;
        // The square is 19 pixels wide and ends 9 from the right edge: x from 92 to 110, y from 9
        // to 27. Brightness is tested instead of pure white so that smoothed edges count too.
        for (int x = 120 - 9 - 19; x < 120 - 9; ++x)
            for (int y = 9; y < 9 + 19; ++y)
                white += image.getPixelAt (x, y).getBrightness() > 0.5f ? 1 : 0;
        return white;
    };
    EXPECT_GT (tickPixels (0), 10);
    EXPECT_EQ (tickPixels (1), 0);
}
} // namespace
