#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace kelt
{
/** Draws a small image stretched to any size without distorting its edges.

    Along each axis the image is cut at one stretch line (a source column and
    a source row); what lies before and after it is drawn at natural size and
    the line itself is repeated to fill the extra space. The result is rendered
    once into a cached image of the target size and drawn from the cache until
    the image, the size, the stretch lines or the transform change.

        painter.setImage (background, 5, 10, false);
        painter.setSize (getWidth(), getHeight());   // in resized
        painter.paint (g, {});                        // in paint

    Message thread (one owner). */
class SlicedImagePainter
{
public:
    struct Cell
    {
        juce::Rectangle<int> source, destination;
        bool operator== (const Cell&) const = default;
    };

    /** A new image (another pixel-data object) takes its own size as the
        target. The stretch lines are kept only with a valid image. The last
        argument is accepted for callers and has no effect. */
    void setImage (const juce::Image& newImage, int newStretchRow, int newStretchColumn, bool unused);
    void setSize (int width, int height);

    /** Draws the cached rendering at the transform's rounded translation (the
        rest of the transform is ignored). */
    void paint (juce::Graphics& g, const juce::AffineTransform& transform);

    /** The cells the current settings cut, in drawing order. */
    std::vector<Cell> getCells() const;

    int getNumRenders() const noexcept { return renders; }

private:
    void render();

    juce::Image image;
    int targetWidth = 0, targetHeight = 0;
    int stretchColumn = -1, stretchRow = -1;
    juce::Image cache;
    juce::AffineTransform lastTransform;
    bool dirty = false;
    int renders = 0;
};
} // namespace kelt
