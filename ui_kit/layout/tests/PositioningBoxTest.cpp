/*
 * Checks the box that places children by position strings, the builder calls that fill it, and the
 * layers and placeholders that boxes draw. Positions pair up with children by index, and the
 * layout runs again when a child is added or the box is resized, so the tests compare bounds
 * straight after those steps. The drawing tests render a component with its children into a
 * transparent image and read single pixels. Builder results are raw pointers, which the tests put
 * into a unique_ptr at once because the caller owns them.
 */
#include "ui_kit/layout/ComponentBox.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using juce::Rectangle;

namespace
{
juce::Component* addChild (juce::Component& parent)
{
    auto* child = new juce::Component();
    parent.addAndMakeVisible (child);
    return child;
}

// Paints the component together with its children, unlike a direct call to paint. The size must be
// set beforehand, and pixels nobody draws keep alpha 0.
juce::Image paintOf (juce::Component& c)
{
    juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, true);
    return image;
}

const char* const redSquareSvg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\" viewBox=\"0 0 10 10\">"
                                 "<rect x=\"0\" y=\"0\" width=\"10\" height=\"10\" fill=\"#ff0000\"/></svg>";
} // namespace

// M subtracts from the box's size: 20M of 200 is 180. In 50%c the child's centre is at half the
// width, so x is 100 - 100 / 2 = 50. 10R counts from the right edge: 200 - 10 = 190. 5Cr puts the
// child's far edge 5 past the centre: 50 + 5 - 25 = 30. A size that would be negative, 300M of
// 200, becomes 0.
TEST (PositioningBox, PlacesEachChildAtItsPositionRelativeToTheBox)
{
    // Where the child goes in a box of 200 × 100, and after the box grows to 400 × 300.
    const struct { const char* position; Rectangle<int> small, large; } cases[] = {
        { "10 10 20M 20M", { 10, 10, 180, 80 }, { 10, 10, 380, 280 } }, // a 10-pixel border on every side
        { "50%c 0 100 50%", { 50, 0, 100, 50 }, { 150, 0, 100, 150 } },
        { "10R 5Cr 50% 25%", { 190, 30, 100, 25 }, { 390, 80, 200, 75 } },
        { "0 0 300M 10", { 0, 0, 0, 10 }, { 0, 0, 100, 10 } },
    };
    for (const auto& c : cases)
    {
        trelm::PositioningBox box;
        box.setSize (200, 100);
        box.addPosition (trelm::RelativeBounds (c.position));
        // The position must be there already: adding the child lays the box out, and nothing else
        // does so before the first check.
        auto* child = addChild (box);
        EXPECT_EQ (child->getBounds(), c.small) << c.position;
        box.setSize (400, 300); // and again whenever the box is resized
        EXPECT_EQ (child->getBounds(), c.large) << c.position;
    }
}

TEST (PositioningBox, SkipsPositionsWithoutAChildAndChildrenWithoutAPosition)
{
    trelm::PositioningBox box;
    box.addPosition (trelm::RelativeBounds ("5 5 20 20"));
    box.addPosition (trelm::RelativeBounds ("50 50 20 20"));
    box.setSize (100, 100);
    auto* first = addChild (box);
    EXPECT_EQ (first->getBounds(), Rectangle<int> (5, 5, 20, 20));
    // The maximum follows the number of positions, not the number of children.
    EXPECT_EQ (box.getMaximumChildren(), 2);

    box.clearPositions();
    EXPECT_EQ (box.getMaximumChildren(), 0);
    // Added while there are no positions, so the box leaves it alone, and the bounds set by hand
    // survive the resize below.
    auto* unplaced = addChild (box);
    unplaced->setBounds (1, 2, 3, 4);
    box.setSize (60, 60);
    EXPECT_EQ (first->getBounds(), Rectangle<int> (5, 5, 20, 20)); // keeps its bounds without a position
    EXPECT_EQ (unplaced->getBounds(), Rectangle<int> (1, 2, 3, 4));
}

TEST (BoxBuilder, MakesEveryKindOfBoxAndNothingForOtherKinds)
{
    // A positioning box (kind 4) starts with a maximum of 0, because its limit grows with the
    // positions added to it. An unknown kind gives a null pointer, which callers have to check.
    const struct { int kind; bool made; int maximum; } cases[] = {
        { 0, true, std::numeric_limits<int>::max() }, { 1, true, std::numeric_limits<int>::max() },
        { 2, true, 2 }, { 3, true, 3 }, { 4, true, 0 }, { 5, true, 1 }, { 6, false, 0 }, { -1, false, 0 },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<trelm::ComponentBox> box (trelm::BoxBuilder::makeBox (c.kind, 0.5f, "b"));
        EXPECT_EQ (box != nullptr, c.made) << c.kind;
        if (box != nullptr)
        {
            EXPECT_EQ (box->getMaximumChildren(), c.maximum) << c.kind;
            EXPECT_EQ (box->getName(), "b");
        }
    }
    std::unique_ptr<trelm::ComponentBox> positioning (trelm::BoxBuilder::makeBox (4, 0.0f, {}));
    EXPECT_NE (dynamic_cast<trelm::PositioningBox*> (positioning.get()), nullptr);
    EXPECT_TRUE (positioning->getName().isEmpty());
}

// What a call does depends on the box on top. While the constraining box is open, the positioned
// calls are ignored, and the ignored beginPositionedBox opens nothing either. The single end
// therefore closes "right", and the last call reaches the root, where the unknown kind must not
// leave a position without a child.
TEST (BoxBuilder, PositionedBoxesAndSlotsGoOnlyIntoAPositioningBox)
{
    trelm::BoxBuilder builder;
    builder.pushRoot (4, 0.0f, "root");
    builder.addPositionedSlot ("0 0 50% 100%", "left");
    builder.beginPositionedBox ("50% 0 50% 100%", 5, 0.0f, "right");
    builder.constrain (10, 10, 40, 40, true, true);
    builder.addSlot ("inner");
    // Not a positioning box on top: these change nothing.
    builder.addPositionedSlot ("0 0 10 10", "stray");
    builder.beginPositionedBox ("0 0 10 10", 0, 0.0f, "strayBox");
    builder.end();
    builder.beginPositionedBox ("0 0 10 10", 12, 0.0f, "unknownKind"); // no box: no position either
    std::unique_ptr<juce::Component> root (builder.finish());
    ASSERT_NE (root, nullptr);
    auto& positioning = dynamic_cast<trelm::PositioningBox&> (*root);
    // A stray position would shift the pairing of later children, so positions and children are
    // counted separately.
    EXPECT_EQ (positioning.getPositions().size(), 2u);
    EXPECT_EQ (root->getNumChildComponents(), 2);
    EXPECT_EQ (trelm::getSlotNames (*root), juce::StringArray ({ "left", "inner" }));
    EXPECT_EQ (trelm::findSlot (*root, "stray"), nullptr);

    root->setSize (200, 100);
    // Half of the width of 200 and the full height of 100.
    EXPECT_EQ (trelm::findSlot (*root, "left")->getBounds(), Rectangle<int> (0, 0, 100, 100));
    // The second child, since the slot "left" was added first and the ignored calls added nothing.
    auto* right = root->getChildComponent (1);
    EXPECT_EQ (right->getName(), "right");
    EXPECT_EQ (right->getBounds(), Rectangle<int> (100, 0, 100, 100));
    // The constraining box limits its slot to 40 × 40 and centres it.
    EXPECT_EQ (trelm::findSlot (*root, "inner")->getBounds(), Rectangle<int> (30, 30, 40, 40));
}

TEST (Layers, AScaledImageIsStretchedOverTheWholeLayer)
{
    trelm::ScaledImageLayer layer (redSquareSvg, std::strlen (redSquareSvg));
    ASSERT_TRUE (layer.hasDrawable());
    // The drawing is square and the layer is not. Scaling that kept the proportions would cover
    // only 20 x 20 pixels and leave at least one of the outer probes blank.
    layer.setSize (60, 20);
    const auto image = paintOf (layer);
    for (auto [x, y] : { std::pair { 1, 1 }, { 58, 18 }, { 30, 10 } })
        EXPECT_EQ (image.getPixelAt (x, y), juce::Colours::red) << x << "," << y;
    // Both start as the opposite of what is expected, so a call that wrote nothing would fail the
    // checks. Clicks pass through the layer itself but still reach its children.
    bool self = true, children = false;
    layer.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_TRUE (children);

    const char garbage[] = "not an image";
    // Data that cannot be read as an image still gives a usable layer, which paints nothing.
    trelm::ScaledImageLayer empty (garbage, sizeof (garbage));
    EXPECT_FALSE (empty.hasDrawable());
    empty.setSize (10, 10);
    EXPECT_EQ (paintOf (empty).getPixelAt (5, 5).getAlpha(), 0);
}

TEST (Layers, TheBuilderAddsLayersToTheCurrentBox)
{
    trelm::BoxBuilder builder;
    builder.pushRoot (1, 0.0f, "stack");
    builder.addColour (juce::Colours::blue);
    builder.addScaledImage (redSquareSvg, std::strlen (redSquareSvg));
    builder.addCheckerBoard (juce::Colours::white, juce::Colours::black);
    std::unique_ptr<juce::Component> root (builder.finish());
    ASSERT_EQ (root->getNumChildComponents(), 3);
    // Layers become children in the order of the calls, and later children are painted over
    // earlier ones. This is why the checkerboard hides the blue and the red.
    EXPECT_NE (dynamic_cast<trelm::ColorLayer*> (root->getChildComponent (0)), nullptr);
    EXPECT_NE (dynamic_cast<trelm::ScaledImageLayer*> (root->getChildComponent (1)), nullptr);
    EXPECT_NE (dynamic_cast<trelm::CheckerBoardLayer*> (root->getChildComponent (2)), nullptr);

    root->setSize (32, 16);
    const auto image = paintOf (*root);
    // Cells of 8: the checkerboard is on top.
    EXPECT_EQ (image.getPixelAt (2, 2), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (10, 2), juce::Colours::black);
}

TEST (Layers, TheEffectBoxShadowsItsFirstChildOverItsWholeArea)
{
    trelm::EffectBox box;
    // The effect is the box's own shadow object, so changes made through getShadow act on what is
    // drawn.
    EXPECT_EQ (box.getComponentEffect(), &box.getShadow());
    auto* child = addChild (box);
    box.setSize (50, 40);
    EXPECT_EQ (child->getBounds(), Rectangle<int> (0, 0, 50, 40));
    // Deleted while the box is alive: a JUCE component takes itself out of its parent when
    // destroyed, so the box keeps no dangling pointer.
    delete child;
}

TEST (LayoutBoxes, PlaceholdersShowWhichBoxIsEmpty)
{
    // Holds functions instead of boxes, so a box is made only when its case runs and the loop can
    // own it.
    const struct { const char* name; std::function<trelm::ComponentBox*()> make; juce::Colour fill; } cases[] = {
        { "flat", [] { return new trelm::FlatBox (0.0f); }, juce::Colours::red.withAlpha (0.2f) },
        { "dual", [] { return new trelm::DualBox (0.0f, 0.5f); }, juce::Colour (0, 128, 0).withAlpha (0.2f) },
        { "butterfly", [] { return new trelm::ButterflyBox (0.0f, 0.5f); }, juce::Colours::blue.withAlpha (0.2f) },
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<trelm::ComponentBox> box (c.make());
        box->setSize (20, 10);
        juce::Image image (juce::Image::ARGB, 20, 10, true);
        {
            juce::Graphics g (image);
            box->paintEntireComponent (g, true);
        }
        // The boxes do not paint their placeholders themselves.
        EXPECT_EQ (image.getPixelAt (10, 5).getAlpha(), 0) << c.name;
        {
            // Drawn on the same image, which the check above has just shown to be blank here, so
            // the colour comes from the placeholder alone.
            juce::Graphics g (image);
            box->paintPlaceholder (g);
        }
        // Unpremultiplying a faint pixel rounds its channels a little.
        const auto pixel = image.getPixelAt (10, 5);
        EXPECT_NEAR (pixel.getAlpha(), c.fill.getAlpha(), 1) << c.name;
        // An alpha of 0.2 is 51 of 255, so one step of a stored channel is worth 255 / 51 = 5
        // after conversion. Green 128 is stored as about 26 and reads back as 130, which a
        // tolerance of 6 allows.
        EXPECT_NEAR (pixel.getRed(), c.fill.getRed(), 6) << c.name;
        EXPECT_NEAR (pixel.getGreen(), c.fill.getGreen(), 6) << c.name;
        EXPECT_NEAR (pixel.getBlue(), c.fill.getBlue(), 6) << c.name;
    }

    // An empty slot outlines itself in light grey; a filled one leaves it to its content.
    trelm::ComponentSlot slot ("s");
    slot.setSize (20, 10);
    const auto empty = paintOf (slot);
    EXPECT_EQ (empty.getPixelAt (0, 0), juce::Colour (211, 211, 211));
    // The opposite corner of the 20 x 10 slot, so the outline reaches the last column and row.
    EXPECT_EQ (empty.getPixelAt (19, 9), juce::Colour (211, 211, 211));
    EXPECT_EQ (empty.getPixelAt (10, 5).getAlpha(), 0);
    // A slot is found among the children of the component searched, never as that component itself.
    EXPECT_FALSE (trelm::setSlotContent (slot, new juce::Component(), "s"));
    // A child added directly counts as content too. A plain component paints nothing, so alpha 0
    // means that the outline is gone.
    slot.addAndMakeVisible (new juce::Component());
    EXPECT_EQ (paintOf (slot).getPixelAt (0, 0).getAlpha(), 0);
}

TEST (Layers, AnOpaqueSlicedImageLayerFillsRedUnderItsImage)
{
    // Fully transparent, so any colour seen later comes from the layer and not from its image. It
    // is encoded as PNG because the builder takes encoded bytes.
    juce::Image transparent (juce::Image::ARGB, 4, 4, true);
    juce::MemoryOutputStream png;
    juce::PNGImageFormat().writeImageToStream (transparent, png);

    trelm::BoxBuilder builder;
    builder.pushRoot (1, 0.0f, {});
    builder.addSlicedImage (png.getData(), png.getDataSize(), 1, 1);
    builder.addOpaqueSlicedImage (png.getData(), png.getDataSize(), 1, 1);
    std::unique_ptr<juce::Component> root (builder.finish());
    ASSERT_EQ (root->getNumChildComponents(), 2);
    root->setSize (8, 8);
    // The layers are painted one at a time, as the opaque one lies on top and would hide the
    // other.
    EXPECT_FALSE (root->getChildComponent (0)->isOpaque());
    EXPECT_EQ (paintOf (*root->getChildComponent (0)).getPixelAt (4, 4).getAlpha(), 0);
    // JUCE may skip painting what lies behind an opaque component, so the layer has to fill its
    // whole area itself; the red shows where the image leaves it uncovered.
    EXPECT_TRUE (root->getChildComponent (1)->isOpaque());
    EXPECT_EQ (paintOf (*root->getChildComponent (1)).getPixelAt (4, 4), juce::Colours::red);
}
