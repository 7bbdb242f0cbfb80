/*
 * Measures one text at three font heights, rounding each width up to whole pixels.
 */
#include "foundation/text/FontHelpers.h"

#include <juce_graphics/juce_graphics.h>

#include <cmath>

namespace kelt
{
namespace
{
// Rounding to the nearest pixel could cut the text off: a width of 41.2 must become 42, not 41.
int wholePixelWidth (const juce::String& text, const juce::Font& font)
{
    return static_cast<int> (std::ceil (font.getStringWidthFloat (text)));
}
} // namespace

void measureTextWidths (const juce::String& text, const juce::Font& font,
                        float scaleA, float scaleB,
                        int& widthAtA, int& width, int& widthAtB)
{
    width = wholePixelWidth (text, font);
    // `withHeight` returns a changed copy, so both scales apply to the original height.
    widthAtA = wholePixelWidth (text, font.withHeight (font.getHeight() * scaleA));
    widthAtB = wholePixelWidth (text, font.withHeight (font.getHeight() * scaleB));
}
} // namespace kelt
