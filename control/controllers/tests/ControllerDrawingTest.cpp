/*
 * Checks where controllers draw their icon and overlay by painting into a transparent canvas and
 * measuring the visible pixels. `drawInto` supplies the canvas, `paintedArea` turns the result
 * into a rectangle, and solid icons make that rectangle the exact place and size of the drawn
 * icon. The user's and the built-in controllers are both tested with areas larger and smaller than
 * the icon.
 */
#include "control/controllers/Controller.h"
#include "control/controllers/ControllerKind.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace control
{
namespace
{
using namespace documenttexts;

/** A 64 x 64 icon filled with one opaque colour. */
juce::Image solidIcon (juce::Colour colour)
{
    // The pixels start uninitialised (`false`), so the fill on the next line has to cover the
    // whole image.
    juce::Image icon (juce::Image::ARGB, 64, 64, false);
    icon.clear (icon.getBounds(), colour);
    return icon;
}

/** The bounds of the pixels the drawing made visible in a transparent canvas. */
juce::Rectangle<int> paintedArea (const juce::Image& canvas)
{
    // Pixels with an alpha of 128 or less are ignored, so faint smoothed edges do not widen the
    // area. A canvas without visible pixels gives an empty rectangle.
    juce::Rectangle<int> area;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt (x, y).getAlpha() > 128)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

template <typename Draw>
juce::Image drawInto (int width, int height, Draw&& draw)
{
    // Cleared to transparent (`true`), which `paintedArea` depends on. A `juce::Image` is a shared
    // handle, so the returned canvas holds what was drawn through `g`.
    juce::Image canvas (juce::Image::ARGB, width, height, true);
    juce::Graphics g (canvas);
    draw (g);
    return canvas;
}

core::Ref<BuiltinController> builtinWithIcon (juce::Colour colour)
{
    DocumentParts parts;
    const auto text = parts.text();
    core::Ref<BuiltinController> controller (new BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    auto info = controller->getDocument().getInfo();
    info.setIcon (solidIcon (colour));
    controller->getDocument().setInfo (info);
    return controller;
}

TEST (ControllerDrawingTest, AUserControllersIconIsCentredAndNeverEnlarged)
{
    quelbrane_testing::TempFolder temp;
    core::Ref<CustomController> controller (new CustomController (temp.file ("1.mappings"), ControllerKind::keyboard, false));
    auto info = controller->getDocument().getInfo();
    info.setIcon (solidIcon (juce::Colours::green));
    controller->getDocument().setInfo (info);
    controller->getDocument().forgetFile();

    const auto large = drawInto (120, 100, [&] (juce::Graphics& g) { controller->drawIcon (g, { 0, 0, 120, 100 }); });
    // Centred at its own size: (120 - 64) / 2 = 28 and (100 - 64) / 2 = 18.
    EXPECT_EQ (juce::Rectangle<int> (28, 18, 64, 64), paintedArea (large));

    const auto small = drawInto (40, 40, [&] (juce::Graphics& g) { controller->drawIcon (g, { 4, 4, 32, 32 }); });
    // An area smaller than the icon shrinks it to fit, here from 64 to 32 pixels, starting at the
    // area's own corner.
    EXPECT_EQ (juce::Rectangle<int> (4, 4, 32, 32), paintedArea (small));

    const auto overlay = drawInto (40, 40, [&] (juce::Graphics& g) { controller->drawOverlay (g, { 0, 0, 40, 40 }); });
    EXPECT_TRUE (paintedArea (overlay).isEmpty());
}

TEST (ControllerDrawingTest, ABuiltinControllersIconIsScaledToTheAreasWidth)
{
    const auto controller = builtinWithIcon (juce::Colours::blue);

    const auto half = drawInto (48, 48, [&] (juce::Graphics& g) { controller->drawIcon (g, { 8, 8, 32, 32 }); });
    EXPECT_EQ (juce::Rectangle<int> (8, 8, 32, 32), paintedArea (half));

    // Never enlarged: a 128-wide area shows the 64 x 64 icon in its middle.
    const auto large = drawInto (128, 128, [&] (juce::Graphics& g) { controller->drawIcon (g, { 0, 0, 128, 128 }); });
    // (128 - 64) / 2 = 32 pixels stay free on each side.
    EXPECT_EQ (juce::Rectangle<int> (32, 32, 64, 64), paintedArea (large));
}

TEST (ControllerDrawingTest, ABuiltinControllersOverlayMarksTheTopRightCorner)
{
    const auto controller = builtinWithIcon (juce::Colours::blue);

    const auto overlay = drawInto (64, 64, [&] (juce::Graphics& g) { controller->drawOverlay (g, { 0, 0, 64, 64 }); });

    const auto marked = paintedArea (overlay);
    ASSERT_FALSE (marked.isEmpty());
    // The mark touches the right and top edges, while a pixel near the bottom left stays fully
    // transparent.
    EXPECT_EQ (64, marked.getRight());
    EXPECT_EQ (0, marked.getY());
    EXPECT_EQ (0, overlay.getPixelAt (10, 50).getAlpha());

    // It fills the area it is given.
    const auto twice = drawInto (128, 128, [&] (juce::Graphics& g) { controller->drawOverlay (g, { 0, 0, 128, 128 }); });
    // Twice the area gives twice the width; the 2 pixels of tolerance allow for edge pixels that
    // fall on either side of the alpha limit.
    EXPECT_NEAR (marked.getWidth() * 2, paintedArea (twice).getWidth(), 2);
}
} // namespace
} // namespace control
