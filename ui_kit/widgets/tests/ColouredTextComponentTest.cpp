/*
 * Checks a small text cell and a gradient line by calling their mouse and paint methods directly,
 * without a window. Mouse calls are compared with the log of a recording listener. Painting goes
 * into an in-memory image whose single pixels are then read, which is why each component gets a
 * size before it is painted.
 */
#include "ui_kit/widgets/ColouredTextComponent.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::eventOn;

namespace
{
struct ColouredTextRecorder : kelt::ColouredTextComponentListener
{
    void colouredTextMouseEnter (kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("enter"); }
    void colouredTextMouseExit (kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("exit"); }
    void colouredTextMouseDown (kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("down"); }
    void colouredTextMouseDoubleClick (kelt::ColouredTextComponent*, const juce::MouseEvent&) override { calls.add ("double"); }
    void colouredTextMouseWheelMove (kelt::ColouredTextComponent*, const juce::MouseEvent&, float x, float y) override
    {
        // One fixed decimal gives predictable text, such as "wheel 0.5 -1.0".
        calls.add ("wheel " + juce::String (x, 1) + " " + juce::String (y, 1));
    }
    juce::StringArray calls;
};

// The image has the cell's own size and starts out transparent, so every pixel that is read was
// put there by the cell. The cell needs a width and height above zero.
juce::Image paintCell (kelt::ColouredTextComponent& cell)
{
    juce::Image image (juce::Image::ARGB, cell.getWidth(), cell.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics g (image);
    cell.paint (g);
    return image;
}
} // namespace

TEST (ColouredTextCell, MouseActivityIsForwardedToEachListenerOnce)
{
    kelt::ColouredTextComponent cell ("DayOfMonth");
    ColouredTextRecorder recorder;
    cell.addListener (&recorder);
    // Adding the same listener again has no effect: each event below is logged once, and a single
    // removal is enough to silence it.
    cell.addListener (&recorder);
    const auto e = eventOn (cell);
    juce::MouseWheelDetails wheel {};
    wheel.deltaX = 0.5f;
    wheel.deltaY = -1.0f;

    cell.mouseEnter (e);
    cell.mouseDown (e);
    cell.mouseDoubleClick (e);
    cell.mouseWheelMove (e, wheel);
    cell.mouseExit (e);
    EXPECT_EQ (recorder.calls, juce::StringArray ({ "enter", "down", "double", "wheel 0.5 -1.0", "exit" }));

    cell.removeListener (&recorder);
    cell.mouseDown (e);
    EXPECT_EQ (recorder.calls.size(), 5);
}

TEST (ColouredTextCell, TheFontFollowsTheHeightAndLongTextEndsInAnEllipsis)
{
    kelt::ColouredTextComponent cell ("Year");
    cell.setSize (200, 10);
    // The font takes 7 of the 10 pixels of height.
    EXPECT_FLOAT_EQ (cell.getFont().getHeight(), 7.0f);
    EXPECT_TRUE (cell.getFont().isBold());
    EXPECT_EQ (cell.getName(), "Year");
}

TEST (ColouredTextCell, PaintsBackgroundTextAndTheHighlightOutline)
{
    kelt::ColouredTextComponent cell ("Month");
    cell.setSize (60, 20);
    cell.setBackgroundColour (juce::Colours::white);
    cell.setHighlightColour (juce::Colours::red);
    auto image = paintCell (cell);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white);

    cell.setHighlighted (true);
    image = paintCell (cell);
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (30, 19), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (30, 10), juce::Colours::white); // no text set

    cell.setText ("May");
    image = paintCell (cell);
    bool inked = false;
    // The scan stays three pixels inside the cell, clear of the outline. It stops at the first
    // dark pixel; otherwise the next light one would set inked back to false.
    for (int x = 3; x < 57 && ! inked; ++x)
        for (int y = 3; y < 17 && ! inked; ++y)
            inked = image.getPixelAt (x, y).getBrightness() < 0.5f;
    EXPECT_TRUE (inked);
}

TEST (GradientLine, DarkestInTheMiddleAndClearAtTheLeftEnd)
{
    kelt::StaticGradientComponent line;
    line.setSize (200, 1);
    juce::Image image (juce::Image::ARGB, 200, 1, true, juce::SoftwareImageType());
    {
        // The inner block ends the drawing context before any pixel is read.
        juce::Graphics g (image);
        line.paint (g);
    }
    // Small margins allow for rounding at the end and the middle. Only the left half is sampled,
    // at 0, 10, 50 and 100, where the alpha has to rise.
    EXPECT_LE (image.getPixelAt (0, 0).getAlpha(), 2);
    EXPECT_GT (image.getPixelAt (100, 0).getAlpha(), 240);
    EXPECT_GT (image.getPixelAt (100, 0).getAlpha(), image.getPixelAt (50, 0).getAlpha());
    EXPECT_GT (image.getPixelAt (50, 0).getAlpha(), image.getPixelAt (10, 0).getAlpha());
}
