#pragma once

// Helpers of the online widgets' tests: pictures drawn headless and read back.

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace online_ui_testing
{
/** Whether two colours agree within `tolerance` on every channel (drawing rounds). */
inline ::testing::AssertionResult near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    const auto close = [tolerance] (int a, int b) { return std::abs (a - b) <= tolerance; };
    if (close (actual.getAlpha(), expected.getAlpha()) && close (actual.getRed(), expected.getRed())
        && close (actual.getGreen(), expected.getGreen()) && close (actual.getBlue(), expected.getBlue()))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true);
}

/** A transparent picture to draw into. */
inline juce::Image blank (int width, int height)
{
    return juce::Image (juce::Image::ARGB, width, height, true);
}

/** Colours that have a transparent background are read back from premultiplied pixels:
    only compare them when opaque, or with a wider tolerance. */
inline juce::Colour over (juce::Colour background, juce::Colour top)
{
    return background.overlaidWith (top);
}
} // namespace online_ui_testing
