#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace quelbrane_engine
{
/** The new-pack editor's drawing of the chosen grid size: white square cells on a
    3-pixel pitch gap, as large as fit, centred; no background. Message thread. */
class GridPreview : public juce::Component
{
public:
    GridPreview() = default;

    void setGridSize (std::int32_t newColumns, std::int32_t newRows);
    void setColumns (std::int32_t newColumns) { setGridSize (newColumns, rows); }
    void setRows (std::int32_t newRows) { setGridSize (columns, newRows); }
    std::int32_t getColumns() const { return columns; }
    std::int32_t getRows() const { return rows; }

    /** The cell side for a size and a component size; below 1 when nothing fits. */
    static int getCellSide (int width, int height, int columns, int rows);

    void paint (juce::Graphics& g) override;

private:
    std::int32_t columns = 0;
    std::int32_t rows = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GridPreview)
};
} // namespace quelbrane_engine
