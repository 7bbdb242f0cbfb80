/*
 * Checks that the desaturating effect turns a coloured image grey and draws it at the opacity
 * passed in.
 */
#include "skin/core/LayoutComponent.h"

#include <gtest/gtest.h>

namespace desaturate_effect_test
{
TEST (DesaturateEffect, DrawsTheComponentGreyAtTheGivenOpacity)
{
    juce::Image source (juce::Image::ARGB, 4, 4, false);
    source.clear (source.getBounds(), juce::Colour (0xff2080e0));
    juce::Image target (juce::Image::ARGB, 4, 4, true);
    {
        juce::Graphics g (target);
        sorvane::DesaturateEffect effect;
        effect.applyEffect (source, g, 1.0f, 0.5f);
    }
    const auto pixel = target.getPixelAt (1, 1);
    // Half of 255 is 127.5, so the tolerance leaves room for rounding either way.
    EXPECT_NEAR (pixel.getAlpha(), 128, 2);
    EXPECT_EQ (pixel.getRed(), pixel.getGreen());
    EXPECT_EQ (pixel.getGreen(), pixel.getBlue());
}
} // namespace desaturate_effect_test
