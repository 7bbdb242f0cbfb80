/*
 * Turns a direction value into a step along one of two positions, or into the line that separates
 * neighbouring items.
 */
#include "foundation/trelm/Direction.h"

#include <juce_graphics/juce_graphics.h>

namespace trelm
{
int32_t Direction::advance (int32_t& firstPosition, int32_t firstStep,
                            int32_t& secondPosition, int32_t secondStep) const noexcept
{
    // The answer is the step as passed in, not the signed movement: value 3 with position 100 and
    // step 20 leaves 80 and returns 20.
    switch (value)
    {
        case 0: secondPosition += secondStep; return secondStep;
        case 1: secondPosition -= secondStep; return secondStep;
        case 2: firstPosition += firstStep; return firstStep;
        case 3: firstPosition -= firstStep; return firstStep;
        default: return 0;
    }
}

void Direction::drawSeparator (juce::Graphics& g, int width, int height, int position) const
{
    if (is0or1())
        g.drawVerticalLine (position, 0.0f, static_cast<float> (height));
    else if (is2or3())
        g.drawHorizontalLine (position, 0.0f, static_cast<float> (width));
}
} // namespace trelm
