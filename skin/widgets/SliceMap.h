#pragma once

#include "skin/core/LayoutProperties.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace sorvane
{
/** The 5 x 5 grid that a slice map cuts from an image, and where its pieces go in an area
    of another size.

    A slice map holds eight cut positions in source pixels, x1 x2 x3 x4 y1 y2 y3 y4; a
    missing position reads as 0, and every position is held inside the image (a cut past
    the edge cuts at the edge), so no piece ever reaches outside its source. Columns are
    [0,x1) [x1,x2) [x2,x3) [x3,x4) [x4,W) and rows likewise; pieces are stored row by row.

    Columns and rows 0, 2 and 4 keep their source size; 1 and 3 stretch, column 2 sitting
    on the middle of the area. A piece whose source or destination has a side <= 0 is not
    drawn.

    A value type; used on the message thread with its painter. */
class SliceMap
{
public:
    static constexpr int gridSize = 5;
    static constexpr int pieceCount = gridSize * gridSize;

    /** Recomputes the source pieces for an image of `width` x `height`. */
    void set (const LayoutIntArray& cuts, int width, int height);
    /** Recomputes the pieces for the same cuts and another source size. */
    void setSourceSize (int width, int height);

    const LayoutIntArray& getCuts() const noexcept                           { return cuts; }
    const std::array<juce::Rectangle<int>, pieceCount>& getSources() const noexcept { return sources; }

    /** Where each piece goes for a bitmap drawn into (0, 0, w, h): fixed pieces keep their
        size even when the area is smaller (the stretching pieces then get sides <= 0). */
    std::array<juce::Rectangle<int>, pieceCount> getBitmapDestinations (int w, int h) const;

    /** Where each piece goes for a drawable drawn into (0, 0, w, h): as for a bitmap, but
        while the area is smaller than the fixed columns (rows), those are scaled down in
        proportion and the last fixed one takes what remains. */
    std::array<juce::Rectangle<float>, pieceCount> getDrawableDestinations (float w, float h) const;

private:
    LayoutIntArray cuts;
    std::array<juce::Rectangle<int>, pieceCount> sources {};
    std::array<int, 3> fixedWidths {};  // columns 0, 2, 4
    std::array<int, 3> fixedHeights {}; // rows 0, 2, 4
};
} // namespace sorvane
