/*
 * Draws an image at a target size by stretching it along a chosen row and column, so that the
 * parts around them can keep their natural size. setImage and setSize only record values and mark
 * the result dirty; paint then brings a cached picture up to date and draws that. getCells cuts
 * the image and the target into matching rectangles, and render draws each pair into the cache. A
 * new image resets the target to its own size, so setSize has to come after setImage.
 */
#include "ui_kit/painting/SlicedImagePainter.h"

namespace kelt
{
namespace
{
// One piece of an axis: how much is read and written, and how far each side moves on afterwards.
// Size and advance differ for the stretch line, whose source pixel is read again by the piece
// after it.
struct Segment
{
    int sourceSize, destinationSize, sourceAdvance, destinationAdvance;
    bool counts() const { return sourceSize > 0 || destinationSize > 0; }
};

std::vector<Segment> segmentsAlong (int stretchLine, int imageExtent, int targetExtent)
{
    if (stretchLine < 0)
        return { { imageExtent, targetExtent, imageExtent, targetExtent } };

    const int extra = targetExtent - imageExtent;
    const int tail = imageExtent - stretchLine;
    return { { stretchLine, stretchLine, stretchLine, stretchLine },
             // The stretch line is repeated from the source, which does not advance.
             { extra > 0 ? 1 : 0, extra, 0, extra },
             { tail, tail, tail, tail } };
}

void drawCell (juce::Graphics& g, const juce::Image& image, const juce::Rectangle<int>& src, juce::Rectangle<int> dst)
{
    const bool wider = dst.getWidth() > src.getWidth(), taller = dst.getHeight() > src.getHeight();
    // The loops below step by the source size, so with an empty source they would never end.
    if (src.getWidth() <= 0 || src.getHeight() <= 0)
        return;

    if (dst.getWidth() == src.getWidth() && dst.getHeight() == src.getHeight())
    {
        g.drawImage (image, dst.getX(), dst.getY(), dst.getWidth(), dst.getHeight(),
                     src.getX(), src.getY(), src.getWidth(), src.getHeight());
    }
    else if (wider && taller)
    {
        g.drawImage (image, dst.getX(), dst.getY(), dst.getWidth(), dst.getHeight(),
                     src.getX(), src.getY(), src.getWidth(), src.getHeight());
    }
    else if (wider)
    {
        // A source 4 wide over a destination 10 wide gives tiles at 0, 4 and 8. The last one is
        // cut to 2 on both sides, so it is cropped and not squeezed.
        for (int x = 0; x < dst.getWidth(); x += src.getWidth())
        {
            const int w = juce::jmin (src.getWidth(), dst.getWidth() - x);
            g.drawImage (image, dst.getX() + x, dst.getY(), w, dst.getHeight(),
                         src.getX(), src.getY(), w, src.getHeight());
        }
    }
    else if (taller)
    {
        for (int y = 0; y < dst.getHeight(); y += src.getHeight())
        {
            const int h = juce::jmin (src.getHeight(), dst.getHeight() - y);
            g.drawImage (image, dst.getX(), dst.getY() + y, dst.getWidth(), h,
                         src.getX(), src.getY(), src.getWidth(), h);
        }
    }
}
} // namespace

void SlicedImagePainter::setImage (const juce::Image& newImage, int newStretchRow, int newStretchColumn, bool)
{
    // Compares the shared pixel data and not its contents: passing the same image again keeps the
    // target size, and pixels edited in place are not noticed.
    if (newImage.getPixelData() != image.getPixelData())
    {
        image = newImage;
        targetWidth = image.getWidth();
        targetHeight = image.getHeight();
        dirty = true;
    }

    const int row = image.isValid() ? newStretchRow : -1;
    const int column = image.isValid() ? newStretchColumn : -1;
    if (row != stretchRow || column != stretchColumn)
    {
        stretchRow = row;
        stretchColumn = column;
        dirty = true;
    }
}

void SlicedImagePainter::setSize (int width, int height)
{
    if (width == targetWidth && height == targetHeight)
        return;
    targetWidth = width;
    targetHeight = height;
    dirty = true;
}

std::vector<SlicedImagePainter::Cell> SlicedImagePainter::getCells() const
{
    std::vector<Cell> cells;
    const auto columns = segmentsAlong (stretchColumn, image.getWidth(), targetWidth);
    const auto rows = segmentsAlong (stretchRow, image.getHeight(), targetHeight);

    int sourceY = 0, destinationY = 0;
    for (const auto& row : rows)
    {
        // Skipping leaves both positions where they are, so the next row joins directly onto the
        // one before.
        if (! row.counts())
            continue;
        int sourceX = 0, destinationX = 0;
        for (const auto& column : columns)
        {
            if (! column.counts())
                continue;
            cells.push_back ({ { sourceX, sourceY, column.sourceSize, row.sourceSize },
                               { destinationX, destinationY, column.destinationSize, row.destinationSize } });
            sourceX += column.sourceAdvance;
            destinationX += column.destinationAdvance;
        }
        sourceY += row.sourceAdvance;
        destinationY += row.destinationAdvance;
    }
    return cells;
}

void SlicedImagePainter::render()
{
    ++renders;
    juce::Graphics g (cache);
    g.setOpacity (1.0f);
    // Only the translation of the transform is used, rounded to whole pixels. Whatever it moves
    // past the edges of the cache is cut off.
    for (const auto& cell : getCells())
        drawCell (g, image, cell.source, cell.destination.translated (juce::roundToInt (lastTransform.getTranslationX()),
                                                                      juce::roundToInt (lastTransform.getTranslationY())));
}

void SlicedImagePainter::paint (juce::Graphics& g, const juce::AffineTransform& transform)
{
    if (! image.isValid())
        return;

    if (transform != lastTransform)
        dirty = true;
    lastTransform = transform;

    // A cache of the wrong size is dropped and made anew below. One of the right size is reused
    // but has to be emptied first, as the cells are blended over what is already there.
    if (cache.isValid() && (cache.getWidth() != targetWidth || cache.getHeight() != targetHeight))
        cache = {};
    else if (cache.isValid() && dirty)
        cache.clear (cache.getBounds());

    if (! cache.isValid())
    {
        // Leaves dirty as it is, so a pending change is still rendered once the target has an area
        // again.
        if (targetWidth <= 0 || targetHeight <= 0)
            return;
        cache = juce::Image (juce::Image::ARGB, targetWidth, targetHeight, true, juce::NativeImageType());
        dirty = true;
    }

    if (dirty)
        render();

    g.drawImageAt (cache, 0, 0);
    dirty = false;
}
} // namespace kelt
