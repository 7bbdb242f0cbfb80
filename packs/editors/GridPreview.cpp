/*
 * Paints a centred grid of equal white squares, working out the cell side from the component's
 * current size at each paint.
 */
#include "packs/editors/GridPreview.h"

#include <cmath>

namespace quelbrane_engine
{
void GridPreview::setGridSize (std::int32_t newColumns, std::int32_t newRows)
{
    columns = newColumns;
    rows = newRows;
    repaint();
}

int GridPreview::getCellSide (int width, int height, int columnCount, int rowCount)
{
    if (columnCount <= 0 || rowCount <= 0)
        return 0;
    const auto m = (double) juce::jmin (width, height);
    // Along a side of m pixels, n cells and n - 1 gaps of 3 must fit. For 8 cells in 200 pixels,
    // (200 - 24 + 3) / 8 = 22.375, so the side is 22.
    return (int) juce::jmin (std::floor ((m - 3.0 * rowCount + 3.0) / rowCount),
                             std::floor ((m - 3.0 * columnCount + 3.0) / columnCount));
}

void GridPreview::paint (juce::Graphics& g)
{
    if (columns <= 0 || rows <= 0)
        return;
    const auto side = getCellSide (getWidth(), getHeight(), columns, rows);
    if (side <= 0)
        return;
    const auto pitch = side + 3;
    // The last column has no gap after it, hence the - 3.
    const auto left = getWidth() / 2 - (columns * pitch - 3) / 2;
    const auto top = getHeight() / 2 - (rows * pitch - 3) / 2;
    g.setColour (juce::Colours::white);
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            g.fillRect (left + c * pitch, top + r * pitch, side, side);
}
} // namespace quelbrane_engine
