/*
 * Cuts an image into a grid of bands and computes where each piece lands when the image is drawn
 * at another size. On each axis the outer and middle bands keep their source size, shrinking only
 * in the drawable variant when they do not fit, and the two bands between them take the rest.
 * Setting the cuts or the source size derives the source pieces and the fixed sizes, which both
 * destination methods then read. Sources and destinations are stored row by row in the same order,
 * so one index names the same piece in each.
 */
#include "skin/widgets/SliceMap.h"

namespace sorvane
{
namespace
{
std::array<int, SliceMap::gridSize + 1> edgesOf (const LayoutIntArray& cuts, int firstIndex, int size)
{
    std::array<int, SliceMap::gridSize + 1> edges {};
    edges[0] = 0;
    // Each cut is held between 0 and the size: for size 100, cuts 10, 40, 60 and 120 give edges 0,
    // 10, 40, 60, 100, 100, which leaves the last band empty.
    for (int i = 0; i < 4; ++i)
        edges[(size_t) i + 1] = juce::jlimit (0, juce::jmax (0, size), cuts.get (firstIndex + i));
    edges[SliceMap::gridSize] = juce::jmax (0, size);
    return edges;
}

/** The stretching bands' sizes for an area `extent`: band 1 centres band 2 on the middle
    for columns; rows split what remains evenly. */
struct Bands
{
    std::array<int, SliceMap::gridSize> starts {}, sizes {};
};

Bands columnBands (int w, const std::array<int, 3>& f)
{
    // For w = 100 and fixed widths 10, 20, 30, m is 30 and third is 10, so the middle band covers
    // 40 to 60. The remainder goes to third, so the sizes add up to w despite the truncation.
    const int m = static_cast<int> (w * 0.5 - f[0] - f[1] * 0.5);
    const int third = w - f[2] - f[1] - f[0] - m;
    return { { 0, f[0], f[0] + m, f[0] + m + f[1], w - f[2] }, { f[0], m, f[1], third, f[2] } };
}

Bands rowBands (int h, const std::array<int, 3>& f)
{
    // For h = 101 and fixed heights 10, 20, 30, the 41 rows left split into 20 and 21.
    const int a = static_cast<int> ((h - f[0] - f[2] - f[1]) * 0.5);
    const int third = h - f[0] - f[2] - f[1] - a;
    return { { 0, f[0], f[0] + a, f[0] + a + f[1], h - f[2] }, { f[0], a, f[1], third, f[2] } };
}

/** Fixed sizes scaled to fit `extent` when they do not, the last taking what remains. */
std::array<float, 3> fittedFixed (float extent, const std::array<int, 3>& f)
{
    const float total = (float) (f[0] + f[1] + f[2]);
    // The test on total also keeps the division below from a zero divisor. For extent 30 and sizes
    // 10, 20, 30, the scale is 0.5 and the result 5, 10, 15.
    if (extent >= total || total <= 0.0f)
        return { (float) f[0], (float) f[1], (float) f[2] };
    const float scale = juce::jmax (0.0f, extent) / total;
    const float first = (float) f[0] * scale, second = (float) f[1] * scale;
    return { first, second, juce::jmax (0.0f, extent) - first - second };
}

std::array<float, SliceMap::gridSize> floatStarts (float extent, const std::array<float, 3>& f, bool centreMiddle)
{
    // Truncated like the integer casts in columnBands and rowBands, so a whole extent that holds
    // the fixed sizes gives the same starts.
    const float band1 = centreMiddle ? std::trunc (extent * 0.5f - f[0] - f[1] * 0.5f)
                                     : std::trunc ((extent - f[0] - f[2] - f[1]) * 0.5f);
    return { 0.0f, f[0], f[0] + band1, f[0] + band1 + f[1], extent - f[2] };
}
} // namespace

void SliceMap::set (const LayoutIntArray& newCuts, int width, int height)
{
    // Stored first, because setSourceSize reads the cuts from the member.
    cuts = newCuts;
    setSourceSize (width, height);
}

void SliceMap::setSourceSize (int width, int height)
{
    const auto xs = edgesOf (cuts, 0, width);
    const auto ys = edgesOf (cuts, 4, height);
    for (int row = 0; row < gridSize; ++row)
        for (int column = 0; column < gridSize; ++column)
            sources[(size_t) (row * gridSize + column)] = { xs[(size_t) column], ys[(size_t) row],
                                                            xs[(size_t) column + 1] - xs[(size_t) column],
                                                            ys[(size_t) row + 1] - ys[(size_t) row] };
    for (size_t i = 0; i < 3; ++i)
    {
        // Bands 0, 2 and 4 are the fixed ones: widths come from the first row, heights from the
        // first column. A band whose cuts run backwards counts as 0.
        fixedWidths[i] = juce::jmax (0, sources[i * 2].getWidth());
        fixedHeights[i] = juce::jmax (0, sources[i * 2 * gridSize].getHeight());
    }
}

std::array<juce::Rectangle<int>, SliceMap::pieceCount> SliceMap::getBitmapDestinations (int w, int h) const
{
    // The fixed sizes go in unscaled here, whatever w and h are.
    const auto columns = columnBands (w, fixedWidths);
    const auto rows = rowBands (h, fixedHeights);
    std::array<juce::Rectangle<int>, pieceCount> out {};
    for (size_t row = 0; row < gridSize; ++row)
        for (size_t column = 0; column < gridSize; ++column)
            out[row * gridSize + column] = { columns.starts[column], rows.starts[row], columns.sizes[column], rows.sizes[row] };
    return out;
}

std::array<juce::Rectangle<float>, SliceMap::pieceCount> SliceMap::getDrawableDestinations (float w, float h) const
{
    const auto fw = fittedFixed (w, fixedWidths);
    const auto fh = fittedFixed (h, fixedHeights);
    const auto xs = floatStarts (w, fw, true);
    const auto ys = floatStarts (h, fh, false);
    // The stretching bands are measured between neighbouring starts, so they meet the fixed bands
    // without a gap.
    const std::array<float, gridSize> widths { fw[0], xs[2] - xs[1], fw[1], xs[4] - xs[3], fw[2] };
    const std::array<float, gridSize> heights { fh[0], ys[2] - ys[1], fh[1], ys[4] - ys[3], fh[2] };
    std::array<juce::Rectangle<float>, pieceCount> out {};
    for (size_t row = 0; row < gridSize; ++row)
        for (size_t column = 0; column < gridSize; ++column)
            out[row * gridSize + column] = { xs[column], ys[row], widths[column], heights[row] };
    return out;
}
} // namespace sorvane
