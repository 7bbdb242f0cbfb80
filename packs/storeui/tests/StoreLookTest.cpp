/*
 * Checks the look of the store's labels and buttons by their pixels. Components are drawn into an
 * offscreen image without a window, and the tests read chosen points or scan areas of it for
 * colour and alpha. Scans use tolerances because text and strokes are antialiased, so their exact
 * pixels depend on the font and the renderer. The button checks run once per row of a table of
 * enablement and mouse state.
 */
#include "packs/storeui/MultiLineLabelLookAndFeel.h"
#include "packs/storeui/StoreGenericButton.h"

#include <gtest/gtest.h>

namespace
{
juce::Image snapshot (juce::Component& component)
{
    // The image starts out fully transparent, so alpha found later comes from the component's own
    // drawing.
    juce::Image image (juce::Image::ARGB, component.getWidth(), component.getHeight(), true);
    juce::Graphics g (image);
    component.paintEntireComponent (g, true);
    return image;
}

/** Rows of the image that hold a pixel of about the given colour. */
juce::Array<int> rowsWith (const juce::Image& image, juce::Colour colour, juce::Rectangle<int> area)
{
    juce::Array<int> rows;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Channels may differ by up to 39, which admits antialiased glyph edges; faint pixels
            // are dropped by the alpha limit.
            if (std::abs (p.getRed() - colour.getRed()) < 40 && std::abs (p.getGreen() - colour.getGreen()) < 40
                && std::abs (p.getBlue() - colour.getBlue()) < 40 && p.getAlpha() > 200)
            {
                rows.add (y);
                // Leaves the x loop, so a row is listed once however many pixels match.
                break;
            }
        }
    return rows;
}

class MultiLineLabelLook : public ::testing::Test
{
protected:
    void SetUp() override
    {
        label.setLookAndFeel (&look);
        label.setBounds (0, 0, 120, 60);
        label.setFont (juce::Font (14.0f));
        label.setColour (juce::Label::backgroundColourId, juce::Colours::black);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setColour (juce::Label::outlineColourId, juce::Colours::red);
    }
    void TearDown() override { label.setLookAndFeel (nullptr); }

    // Declared before the label and so destroyed after it, since the label holds a plain pointer
    // to it.
    quelbrane_engine::MultiLineLabelLookAndFeel look;
    juce::Label label;
};

TEST_F (MultiLineLabelLook, TheTextWrapsAtTheLabelsWidthFromItsTopLeftInsideAFrame)
{
    label.setText ("one two three four five six seven eight", juce::dontSendNotification);
    const auto image = snapshot (label);
    // The frame in the outline colour on all four sides.
    EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (119, 59), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (60, 0), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (0, 30), juce::Colours::red);
    // The background inside it.
    EXPECT_EQ (image.getPixelAt (118, 58), juce::Colours::black);
    // White text on more than one line, the first starting at the left edge (no inset).
    const auto rows = rowsWith (image, juce::Colours::white, { 1, 1, 118, 58 });
    // Has to stop the test here: getFirst() on an empty array gives 0, which would pass the next
    // check.
    ASSERT_FALSE (rows.isEmpty());
    EXPECT_LT (rows.getFirst(), 5);
    // With a 14 high font and a first line starting above row 5, text below row 20 belongs to a
    // later line.
    EXPECT_GT (rows.getLast(), 20);
    bool nearLeft = false;
    for (int y = 1; y < 16 && ! nearLeft; ++y)
        for (int x = 1; x < 4; ++x)
            nearLeft = nearLeft || image.getPixelAt (x, y).getBrightness() > 0.5f;
    EXPECT_TRUE (nearLeft);
}

TEST_F (MultiLineLabelLook, ADisabledLabelDrawsAtHalfAlpha)
{
    // Without a background, the alpha of a text pixel is that of the text alone. Half of 255 is
    // about 128, and 130 leaves room for rounding.
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label.setText ("IIIIIIII", juce::dontSendNotification);
    label.setEnabled (false);
    const auto image = snapshot (label);
    EXPECT_NEAR (image.getPixelAt (0, 0).getAlpha(), 128, 2);
    int strongest = 0;
    for (int y = 1; y < 20; ++y)
        for (int x = 1; x < 60; ++x)
            strongest = juce::jmax (strongest, (int) image.getPixelAt (x, y).getAlpha());
    EXPECT_GT (strongest, 0);
    EXPECT_LE (strongest, 130);
}

//==============================================================================
struct ButtonCase
{
    const char* name;
    bool enabled;
    juce::Button::ButtonState state;
    bool lit;
};

class StoreGenericButtonLook : public ::testing::TestWithParam<ButtonCase>
{
};

TEST_P (StoreGenericButtonLook, APlateWithAnOutlineLitOnlyWhileEnabledAndHeldOrHovered)
{
    quelbrane_engine::StoreGenericButton button ("Retry");
    button.setBounds (0, 0, 100, 40);
    button.setEnabled (GetParam().enabled);
    // Set after the enablement, because a change of enablement makes a JUCE button work out its
    // state anew and would undo the forced one.
    button.setState (GetParam().state);
    const auto image = snapshot (button);
    // A point between the outline and the text, so it shows the bare plate. Equal red and blue
    // stand for a neutral grey.
    const auto plate = image.getPixelAt (8, 20);
    EXPECT_NEAR (plate.getRed(), 0x55, 2);
    EXPECT_EQ (plate.getRed(), plate.getBlue());
    // The outline's pixel column, partly covered by the 1.5 wide stroke: nearly white when lit.
    const auto outline = image.getPixelAt (1, 20);
    if (GetParam().lit)
        EXPECT_GT (outline.getRed(), 0xc0);
    else
        EXPECT_NEAR (outline.getRed(), 0x55, 2);
    // The text in white, at 60 % while disabled (over the plate: about 0xbb).
    int brightest = 0;
    // The brightest pixel stands for the text colour, as glyph edges are darker. Disabled: 0.6 *
    // 255 + 0.4 * 85 = 187, which is 0xbb.
    for (int y = 5; y < 35; ++y)
        for (int x = 20; x < 80; ++x)
            brightest = juce::jmax (brightest, (int) image.getPixelAt (x, y).getRed());
    if (GetParam().enabled)
        EXPECT_GT (brightest, 0xf0);
    else
        EXPECT_NEAR (brightest, 0xbb, 8);
}

// The disabledOver case shows that hovering does not light a disabled button. The names become
// part of the test names, so they must be unique and hold just letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P (StoreGenericButton, StoreGenericButtonLook,
                          ::testing::Values (ButtonCase { "normal", true, juce::Button::buttonNormal, false },
                                             ButtonCase { "over", true, juce::Button::buttonOver, true },
                                             ButtonCase { "down", true, juce::Button::buttonDown, true },
                                             ButtonCase { "disabledOver", false, juce::Button::buttonOver, false }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace
