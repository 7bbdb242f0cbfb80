/*
 * Tests that edits made through the property panel's rows reach the widget of the shown component.
 * The fixture builds a red 60 x 30 block, wraps it in a layout component and shows that in the
 * panel. Each test sets values on rows, runs the message loop until the effect appears, and then
 * reads pixels from an off-screen painting or the component's own state.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentPropertyPanel.h"
#include "skin/core/SkinParameterEditors.h"
#include "skin/widgets/StylableGenericComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

// Edits made in the property panel show on a real block widget: what it paints follows.
namespace property_panel_drawing_test
{
using quelbrane_testing::pumpUntil;
using sorvane::ColourPropertyComponent;
using sorvane::ComponentFontSizeProperty;
using sorvane::ComponentTextProperty;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentPropertyPanel;
using sorvane::LayoutComponentStyle;
using sorvane::StylableGenericComponent;

const juce::Colour red (0xffff0000), blue (0xff0000ff), green (0xff00ff00), white (0xffffffff);

class PanelDrawing : public ::testing::Test
{
protected:
    PanelDrawing()
    {
        LayoutComponentStyle style;
        style.backgroundColor.setValue (red);
        style.borderType.setValue (0); // solid, as the skin gives it; the panel has no row for it
        auto* block = new StylableGenericComponent();
        block->initialiseFromElement (style, "", nullptr, nullptr, nullptr);
        component = std::make_unique<LayoutComponent> (block, &style, nullptr, true);
        component->setSize (60, 30);
        component->applyStyleToWidget();
        // Comes after the style has been applied, so the panel opens on a block that is already
        // red.
        panel.showComponent (component.get());
    }

    // Lets go of the component while both it and the panel still exist.
    ~PanelDrawing() override { panel.clear(); }

    juce::Image paint() const
    {
        // The image starts transparent, so a pixel the block does not paint matches none of the
        // test colours.
        juce::Image image (juce::Image::ARGB, component->getWidth(), component->getHeight(), true);
        juce::Graphics g (image);
        component->paintEntireComponent (g, false);
        return image;
    }

    // Only exact matches count; the softened edges of glyphs are left out.
    int pixelsOf (juce::Colour colour) const
    {
        const auto image = paint();
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y) == colour ? 1 : 0;
        return count;
    }

    void setColour (const char* row, juce::Colour colour)
    {
        // The cast to a reference also checks the row's type: a row of another class throws
        // std::bad_cast.
        dynamic_cast<ColourPropertyComponent&> (*panel.findRow ("described style", row)).setColour (colour);
    }
    void setText (const char* section, const char* row, const juce::String& text)
    {
        dynamic_cast<ComponentTextProperty&> (*panel.findRow (section, row)).setText (text);
    }

    std::unique_ptr<LayoutComponent> component;
    LayoutComponentPropertyPanel panel;
};

TEST_F (PanelDrawing, ABackgroundColourEditRepaintsTheBlock)
{
    ASSERT_EQ (paint().getPixelAt (30, 15), red);
    setColour ("background color", blue);
    ASSERT_TRUE (pumpUntil ([&] { return paint().getPixelAt (30, 15) == blue; }));
    EXPECT_EQ (component->describedStyle.backgroundColor.getValue(), blue);
}

TEST_F (PanelDrawing, ABorderEditDrawsTheBorder)
{
    setColour ("border color", green);
    setText ("described style", "border top", "3");
    // A green top row needs both edits, the colour and the width, so this one wait covers them.
    ASSERT_TRUE (pumpUntil ([&] { return paint().getPixelAt (30, 0) == green; }));
    EXPECT_EQ (paint().getPixelAt (30, 15), red) << "inside the border the background still shows";
    // Row 28 would lie inside a bottom border of 3 pixels, which would cover rows 27 to 29.
    EXPECT_EQ (paint().getPixelAt (30, 28), red) << "only the top side has a width";
}

TEST_F (PanelDrawing, TextAndItsColourEditsShowTheText)
{
    setColour ("text color", white);
    dynamic_cast<ComponentFontSizeProperty&> (*panel.findRow ("described style", "font height")).setValue (20.0);
    // Without text there is nothing to see in the painting, so the wait watches the style value
    // instead.
    ASSERT_TRUE (pumpUntil ([&] { return component->describedStyle.fontHeight.getValue() == 20; }));
    EXPECT_EQ (pixelsOf (white), 0) << "no text yet";

    setText ("general", "text", "WW");
    // The exact count depends on the font, so the test asks only for clearly more than a few pure
    // white pixels.
    ASSERT_TRUE (pumpUntil ([&] { return pixelsOf (white) > 20; }));
    EXPECT_EQ (component->getText(), "WW");
}
} // namespace property_panel_drawing_test
