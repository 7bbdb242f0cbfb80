/*
 * Checks the layout boxes, the builder that nests them into a tree, and the image layer, using
 * real JUCE components. The layout tests size a box, add plain children and compare their bounds
 * with worked-out rectangles, so they also show that adding a child or changing the state lays the
 * box out again without a separate call. The builder tests follow ownership: a counter raised in a
 * component's destructor shows when something is deleted. The layer tests paint into a blank 32 x
 * 32 image and count the pixels that were set.
 */
#include "ui_kit/layout/ComponentBox.h"

#include <gtest/gtest.h>

using juce::Rectangle;

namespace
{
// Adds one to the caller's integer when destroyed. It keeps a reference, so the integer must
// outlive the component.
struct DeletionCounter : juce::Component
{
    explicit DeletionCounter (int& c) : count (c) {}
    ~DeletionCounter() override { ++count; }
    int& count;
};

// Returns the children in the order they were added, which is the order in which the boxes hand
// out places. The pointers are borrowed: nothing here deletes them.
std::vector<juce::Component*> addChildren (juce::Component& box, int n)
{
    std::vector<juce::Component*> children;
    for (int i = 0; i < n; ++i)
    {
        children.push_back (new juce::Component());
        box.addAndMakeVisible (children.back());
    }
    return children;
}
} // namespace

TEST (LayoutBoxes, AVerticalFlatBoxMakesEqualRowsInsideItsMargin)
{
    trelm::FlatBox box (0.1f);
    box.setState (1);
    box.setSize (300, 100);
    const auto children = addChildren (box, 3);
    // A margin of 0.1 on the 100-pixel height gives 10. Four margins (above, between and below the
    // rows) leave 100 - 40 = 60, so the three rows are 20 high and start 30 apart, at 10, 40 and
    // 70. The width loses two margins: 300 - 20 = 280.
    EXPECT_EQ (box.getMargin(), 10);
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (10, 10, 280, 20));
    EXPECT_EQ (children[1]->getBounds(), Rectangle<int> (10, 40, 280, 20));
    EXPECT_EQ (children[2]->getBounds(), Rectangle<int> (10, 70, 280, 20));
}

TEST (LayoutBoxes, AnEmptySizedBoxDoesNotLayOutUntilResized)
{
    trelm::StackBox box;
    const auto children = addChildren (box, 1);
    // With no area to share out, the child keeps the empty bounds it was made with; the first real
    // size then triggers the layout.
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int>());
    box.setSize (40, 30);
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (0, 0, 40, 30));
}

TEST (LayoutBoxes, DualBoxRatiosAreSharesOrMinusPixels)
{
    // A negative ratio is a fixed pixel size for the first child, so -62 gives 62 at both widths.
    // A positive one is a share of the width: 0.25 of 400 is 100, and 0.5 of 101 becomes 50, with
    // the odd pixel going to the second child (51).
    const struct { float ratio; int width; int first; } cases[] = {
        { -62.0f, 300, 62 }, { -62.0f, 1000, 62 }, { 0.25f, 400, 100 }, { 0.5f, 101, 50 },
    };
    for (const auto& c : cases)
    {
        trelm::DualBox box (0.0f, c.ratio);
        box.setSize (c.width, 50);
        const auto children = addChildren (box, 2);
        EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (0, 0, c.first, 50)) << c.ratio;
        EXPECT_EQ (children[1]->getBounds(), Rectangle<int> (c.first, 0, c.width - c.first, 50)) << c.ratio;
    }
}

TEST (LayoutBoxes, AButterflyFillsInReverseWhenVerticalAndLeavesMissingPlacesEmpty)
{
    trelm::ButterflyBox box (0.0f, 0.5f);
    box.setSize (100, 200);
    box.setState (1);
    const auto children = addChildren (box, 2);
    // Places top to bottom: side 50, centre 100, side 50; child 2 would take the first.
    EXPECT_EQ (children[1]->getBounds(), Rectangle<int> (0, 50, 100, 100));
    // Places are handed out from the bottom up, so the first child sits at 150 and the second in
    // the centre.
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (0, 150, 100, 50));

    // Horizontally the order runs from the left: sides of (100 - 50) / 2 = 25 and a centre of 50.
    // The place from 75 on stays empty for want of a third child.
    box.setState (0);
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (0, 0, 25, 200));
    EXPECT_EQ (children[1]->getBounds(), Rectangle<int> (25, 0, 50, 200));
}

TEST (LayoutBoxes, AConstrainingBoxLimitsAndCentresItsChild)
{
    trelm::ConstrainingBox box;
    box.getConstrainer().setSizeLimits (10, 10, 100, 40);
    box.setCentring (true, false);
    box.setSize (300, 200);
    const auto children = addChildren (box, 1);
    // The upper limits cut 300 x 200 to 100 x 40. Centring is on across and off down, so x is (300
    // - 100) / 2 = 100 while y stays 0.
    EXPECT_EQ (children[0]->getBounds(), Rectangle<int> (100, 0, 100, 40));
}

TEST (BoxBuilder, BuildsATreeWhoseSlotsAreFilledByName)
{
    trelm::BoxBuilder builder;
    builder.pushRoot (0, 0.0f, "root");
    builder.beginBox (2, -30.0f, "split");
    builder.addSlot ("left");
    builder.addSlot ("right");
    builder.end();
    builder.beginBox (9, 0.0f, "nothing"); // an unknown kind makes no box
    // The unknown kind opened nothing, so this slot lands in the root and needs no matching end
    // call.
    builder.addSlot ("below");
    std::unique_ptr<juce::Component> root (builder.finish());
    ASSERT_NE (root, nullptr);
    EXPECT_EQ (root->getName(), "root");

    EXPECT_EQ (trelm::getSlotNames (*root), juce::StringArray ({ "left", "right", "below" }));

    int deleted = 0;
    auto* a = new DeletionCounter (deleted);
    EXPECT_TRUE (trelm::setSlotContent (*root, a, "left"));
    // Setting the content a slot already holds must not delete it as if it were being replaced.
    EXPECT_TRUE (trelm::setSlotContent (*root, a, "left"));
    EXPECT_EQ (deleted, 0);
    EXPECT_EQ (trelm::getSlotContent (*root, "left"), a);

    // A failed call still takes ownership: the content is deleted, so the caller must not use or
    // delete it afterwards.
    EXPECT_FALSE (trelm::setSlotContent (*root, new DeletionCounter (deleted), "missing"));
    EXPECT_EQ (deleted, 1);

    // Swapping moves contents without deleting them, and one of the two slots may be empty.
    trelm::swapSlotContents (*root, "left", "right");
    EXPECT_EQ (trelm::getSlotContent (*root, "right"), a);
    EXPECT_EQ (trelm::getSlotContent (*root, "left"), nullptr);

    EXPECT_TRUE (trelm::setSlotContent (*root, new DeletionCounter (deleted), "right"));
    EXPECT_EQ (deleted, 2); // the old content went
    // The root is declared before the counter and would otherwise be destroyed after it, so it has
    // to go here, while the integer still exists.
    root.reset();
    EXPECT_EQ (deleted, 3); // and the boxes own what they hold
}

TEST (BoxBuilder, FinishWithBoxesStillOpenHandsOverTheWholeTreeAndKeepsNothing)
{
    for (int open = 0; open <= 2; ++open)
    {
        SCOPED_TRACE (juce::String (open) + " boxes left open");
        int deleted = 0;
        auto builder = std::make_unique<trelm::BoxBuilder>();
        builder->pushRoot (0, 0.0f, "root");
        for (int i = 0; i < open; ++i)
            builder->beginBox (1, 0.0f, "open" + juce::String (i));
        // Goes into the innermost open box, so finding it from the root later shows that the whole
        // chain of open boxes came along.
        builder->addSlot ("deepest");

        auto* finished = builder->finish();
        ASSERT_NE (finished, nullptr);
        // A box inside the tree would still belong to its parent, and the builder
        // would delete that parent with it.
        ASSERT_EQ (finished->getParentComponent(), nullptr);
        std::unique_ptr<juce::Component> root (finished);
        EXPECT_EQ (root->getName(), "root");
        EXPECT_EQ (builder->current(), nullptr);
        EXPECT_TRUE (trelm::setSlotContent (*root, new DeletionCounter (deleted), "deepest"));

        // The builder goes first: if it still held the tree, the content would be deleted here,
        // before the root's own turn.
        builder.reset();
        EXPECT_EQ (deleted, 0);
        root.reset();
        EXPECT_EQ (deleted, 1);
    }
}

TEST (BoxBuilder, UnfinishedRootsAreDeletedWithTheBuilder)
{
    int deleted = 0;
    {
        trelm::BoxBuilder builder;
        builder.pushRoot (1, 0.0f, "first");
        builder.current()->addAndMakeVisible (new DeletionCounter (deleted));
        // A second root started before the first is finished does not replace it; the builder
        // holds both until it is destroyed.
        builder.pushRoot (0, 0.0f, "second");
        builder.beginBox (1, 0.0f, "inner");
        builder.current()->addAndMakeVisible (new DeletionCounter (deleted));
    }
    EXPECT_EQ (deleted, 2);
}

namespace
{
/** How many pixels a layer of the data sets when it paints a 32 x 32 image. */
int paintedPixels (const std::string& data)
{
    trelm::ScaledImageLayer layer (data.data(), data.size());
    layer.setBounds (0, 0, 32, 32);
    // Starts fully transparent, so a non-zero alpha marks a pixel the layer painted.
    juce::Image image (juce::Image::ARGB, 32, 32, true);
    {
        juce::Graphics g (image);
        layer.paint (g);
    }
    int painted = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x)
            painted += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return painted;
}

// The extra markup comes before a red rectangle covering the picture. An accepted document
// therefore paints 32 x 32 = 1024 pixels, and 0 means it was refused as a whole.
std::string svgRect (const std::string& insideSvg = {})
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">" + insideSvg
           + "<rect x=\"0\" y=\"0\" width=\"32\" height=\"32\" fill=\"#ff0000\"/></svg>";
}
} // namespace

TEST (ScaledImageLayer, DrawsAnSvgDocument)
{
    EXPECT_EQ (32 * 32, paintedPixels (svgRect()));
}

// Image data may come from a skin: SVG text that would crash or mislead the
// XML parser draws nothing instead.
TEST (ScaledImageLayer, HostileSvgTextDrawsNothing)
{
    // The tags balance, but lie 400000 levels deep: a parser that calls itself for each level
    // could exhaust the stack.
    std::string nesting;
    for (int i = 0; i < 400000; ++i)
        nesting += "<g>";
    for (int i = 0; i < 400000; ++i)
        nesting += "</g>";
    EXPECT_EQ (0, paintedPixels (svgRect (nesting)));

    // The rectangle exists only as the entity's value, so painted pixels would mean that the
    // entity had been expanded.
    const std::string injected = "<!DOCTYPE svg [<!ENTITY r '<rect width=\"32\" height=\"32\"/>'>]>"
                                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\">&r;</svg>";
    EXPECT_EQ (0, paintedPixels (injected));
}
