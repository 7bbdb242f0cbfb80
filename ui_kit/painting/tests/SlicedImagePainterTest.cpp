/*
 * Checks which source pixels end up where when a small image is cut and stretched. Images whose
 * pixels are colour-coded by position are painted into software images, so a colour read back
 * identifies the source pixel. The cell geometry is also compared directly through getCells, and
 * the render counter shows when the cached rendering was reused.
 */
#include "ui_kit/painting/SlicedImagePainter.h"

#include <gtest/gtest.h>

using Cell = kelt::SlicedImagePainter::Cell;
using juce::Rectangle;

namespace
{
// Each pixel gets its own colour, so a drawn pixel tells which source pixel it came from.
juce::Image makeCodedImage (int w, int h)
{
    // Red steps by 8 and green by 12, which stays within a byte for the 30 x 20 images used here
    // (at most 232 and 228), so no two pixels share a colour.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 8), (juce::uint8) (y * 12), (juce::uint8) 200));
    return image;
}

juce::Image paintInto (kelt::SlicedImagePainter& painter, int w, int h)
{
    // Cleared on creation, so a pixel the painter leaves alone reads back as transparent.
    juce::Image target (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (target);
    painter.paint (g, {});
    return target;
}
} // namespace

TEST (SlicedImagePainter, StretchLinesCutNineCells)
{
    kelt::SlicedImagePainter painter;
    painter.setImage (makeCodedImage (30, 20), 5, 10, false);
    painter.setSize (100, 60);
    // The row is passed before the column: row 5, column 10. Across, 100 - 30 leaves 70 extra
    // pixels, giving widths 10, 70 and 20; down, 60 - 20 leaves 40, giving heights 5, 40 and 15.
    // The stretch line belongs to the trailing part too, so that part's source starts at 10 or 5
    // again.
    const std::vector<Cell> expected {
        { { 0, 0, 10, 5 }, { 0, 0, 10, 5 } },     { { 10, 0, 1, 5 }, { 10, 0, 70, 5 } },     { { 10, 0, 20, 5 }, { 80, 0, 20, 5 } },
        { { 0, 5, 10, 1 }, { 0, 5, 10, 40 } },    { { 10, 5, 1, 1 }, { 10, 5, 70, 40 } },    { { 10, 5, 20, 1 }, { 80, 5, 20, 40 } },
        { { 0, 5, 10, 15 }, { 0, 45, 10, 15 } },  { { 10, 5, 1, 15 }, { 10, 45, 70, 15 } },  { { 10, 5, 20, 15 }, { 80, 45, 20, 15 } },
    };
    EXPECT_EQ (painter.getCells(), expected);
}

TEST (SlicedImagePainter, StretchingRepeatsTheLinePixels)
{
    const auto source = makeCodedImage (30, 20);
    kelt::SlicedImagePainter painter;
    painter.setImage (source, 5, 10, false);
    painter.setSize (100, 60);
    const auto out = paintInto (painter, 100, 60);

    // Each probe pairs a target pixel with its expected source. For (95, 58) the last cell starts
    // at (80, 45) and its source at (10, 5), which gives (10 + 15, 5 + 13) = (25, 18).
    const struct { int x, y, sx, sy; } probes[] = {
        { 3, 2, 3, 2 },     // top-left corner at natural size
        { 50, 2, 10, 2 },   // stretched top edge: the stretch column
        { 50, 30, 10, 5 },  // centre: the single stretch pixel
        { 95, 58, 25, 18 }, // bottom-right at natural size
        { 85, 45, 15, 5 },  // the trailing rows start with the stretch row
    };
    for (const auto& p : probes)
        EXPECT_EQ (out.getPixelAt (p.x, p.y), source.getPixelAt (p.sx, p.sy)) << p.x << "," << p.y;
}

TEST (SlicedImagePainter, AtItsOwnSizeFourCellsReproduceTheImage)
{
    const auto source = makeCodedImage (30, 20);
    kelt::SlicedImagePainter painter;
    // Without setSize the target stays at the image's own 30 x 20, so there is nothing to fill and
    // the middle column and row of cells drop out.
    painter.setImage (source, 5, 10, false);
    EXPECT_EQ (painter.getCells().size(), 4u);
    const auto out = paintInto (painter, 30, 20);
    for (int y = 0; y < 20; y += 3)
        for (int x = 0; x < 30; x += 3)
            ASSERT_EQ (out.getPixelAt (x, y), source.getPixelAt (x, y)) << x << "," << y;
}

TEST (SlicedImagePainter, WithoutStretchLinesTheImageIsTiledOrScaled)
{
    const auto source = makeCodedImage (30, 20);
    kelt::SlicedImagePainter painter;
    painter.setImage (source, -1, -1, false);
    painter.setSize (90, 20);
    auto out = paintInto (painter, 90, 20);
    for (int tile = 0; tile < 3; ++tile)
        EXPECT_EQ (out.getPixelAt (tile * 30 + 7, 4), source.getPixelAt (7, 4)) << tile;

    painter.setSize (90, 60);
    ASSERT_EQ (painter.getCells().size(), 1u);
    out = paintInto (painter, 90, 60);
    // Blue is 200 in every source pixel, so blending while scaling cannot change it, whereas red
    // and green may differ from any single source pixel.
    EXPECT_EQ (out.getPixelAt (88, 58).getBlue(), 200); // scaled to the far corner
    EXPECT_NE (out.getPixelAt (88, 58), juce::Colour());

    painter.setSize (20, 10); // smaller both ways, one segment per axis: nothing drawn
    out = paintInto (painter, 20, 10);
    EXPECT_EQ (out.getPixelAt (5, 5).getAlpha(), 0);
}

TEST (SlicedImagePainter, UnchangedSettingsDoNotRenderAgain)
{
    const auto source = makeCodedImage (30, 20);
    kelt::SlicedImagePainter painter;
    painter.setImage (source, 5, 10, false);
    painter.setSize (60, 40);
    paintInto (painter, 60, 40);
    EXPECT_EQ (painter.getNumRenders(), 1);

    // Passing the same image again must neither reset the target to 30 x 20 nor discard the cache.
    painter.setSize (60, 40);
    painter.setImage (source, 5, 10, false);
    paintInto (painter, 60, 40);
    EXPECT_EQ (painter.getNumRenders(), 1);

    // Moving the stretch row alone is enough to need a second rendering.
    painter.setImage (source, 6, 10, false);
    paintInto (painter, 60, 40);
    EXPECT_EQ (painter.getNumRenders(), 2);

    painter.setImage ({}, 6, 10, false);
    EXPECT_TRUE (painter.getCells().empty());
}
