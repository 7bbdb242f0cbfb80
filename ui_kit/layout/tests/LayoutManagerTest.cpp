/*
 * Checks how the row, column and centred layout managers share out an area, and what they delete.
 * A test adds components with a fixed size or as stretching items, calls layOut with a rectangle
 * and compares the resulting bounds. Nothing is placed before that call. Managers can be nested,
 * which is how grids are made; a nested manager belongs to the one it was added to, while
 * components stay with the test.
 */
#include "ui_kit/layout/LayoutManager.h"

#include <gtest/gtest.h>

using juce::Rectangle;

namespace
{
// One row to lay out. The three vectors run in parallel, one entry for each item, and a size of -1
// marks an item that stretches.
struct RowCase
{
    const char* name;
    std::vector<int> sizes;
    int gap;
    int width;
    std::vector<int> expectedX;
    std::vector<int> expectedWidths;
};

// A manager that counts its own deletion, to see what clear and the
// destructor delete.
struct CountingManager : kelt::VerticalLayoutManager
{
    explicit CountingManager (int& d) : deletions (d) {}
    ~CountingManager() override { ++deletions; }
    int& deletions;
};
} // namespace

TEST (RowLayout, StretchingItemsShareTheRestWithExtraPixelsFirst)
{
    // Gaps and fixed sizes come off first, then the rest is divided. In the second case 101 - 2 x
    // 2 = 97 gives 32 each with 1 left over, so the first item gets 33 and the next ones start at
    // 33 + 2 = 35 and 35 + 32 + 2 = 69.
    const RowCase cases[] = {
        { "fixed then two stretch", { 30, -1, -1 }, 0, 100, { 0, 30, 65 }, { 30, 35, 35 } },
        { "three stretch with gap", { -1, -1, -1 }, 2, 101, { 0, 35, 69 }, { 33, 32, 32 } },
        { "only fixed leaves the rest empty", { 10, 20 }, 5, 100, { 0, 15 }, { 10, 20 } },
        { "one item has no gap term", { -1 }, 7, 50, { 0 }, { 50 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        kelt::HorizontalLayoutManager row;
        row.setSpacing (c.gap, 0);
        // The test owns the components; the row is given plain pointers.
        std::vector<std::unique_ptr<juce::Component>> components;
        for (int size : c.sizes)
        {
            components.push_back (std::make_unique<juce::Component>());
            row.addComponent (components.back().get(), size);
        }
        row.layOut ({ 0, 0, c.width, 20 });
        for (size_t i = 0; i < components.size(); ++i)
        {
            EXPECT_EQ (components[i]->getX(), c.expectedX[i]) << "item " << i;
            EXPECT_EQ (components[i]->getWidth(), c.expectedWidths[i]) << "item " << i;
            EXPECT_EQ (components[i]->getHeight(), 20);
        }
    }
}

TEST (RowLayout, MarginsInsetEveryItemAndTheEnds)
{
    kelt::HorizontalLayoutManager row;
    row.setMargins (5, 3);
    row.setSpacing (4, 0);
    juce::Component a, b;
    row.addComponent (&a, 20);
    row.addStretchingComponent (&b);
    row.layOut ({ 10, 100, 100, 30 });
    // The area's own origin counts: x is 10 + 5 and y is 100 + 3, and the height loses both
    // margins, 30 - 6 = 24. The second item follows at 15 + 20 + 4 = 39.
    EXPECT_EQ (a.getBounds(), Rectangle<int> (15, 103, 20, 24));
    // 100 - (10 + 20 + 4) = 66 for the stretching item.
    EXPECT_EQ (b.getBounds(), Rectangle<int> (39, 103, 66, 24));
    EXPECT_EQ (row.getItem (1).bounds, b.getBounds());
}

TEST (ColumnLayout, ATooShortAreaGivesStretchingComponentsZeroHeight)
{
    kelt::VerticalLayoutManager column;
    juce::Component a, b;
    column.addComponent (&a, 50);
    column.addStretchingComponent (&b);
    column.layOut ({ 0, 0, 40, 40 });
    EXPECT_EQ (a.getBounds(), Rectangle<int> (0, 0, 40, 50));
    // The item keeps the raw remainder, 40 - 50 = -10, while the component ends up with height 0.
    // Code that reads item bounds must expect negative sizes.
    EXPECT_EQ (column.getItem (1).bounds.getHeight(), -10);
    EXPECT_EQ (b.getHeight(), 0);
    EXPECT_EQ (b.getY(), 50);
}

TEST (ColumnLayout, NestedRowsFormAGridAndSpacersTakeRoom)
{
    kelt::VerticalLayoutManager column;
    column.setSpacing (0, 10);
    juce::Component a, b, c;
    auto* row = new kelt::HorizontalLayoutManager();
    row->addComponent (&a, 30);
    row->addStretchingComponent (&b);
    // In a column only the spacer's height of 15 counts; its bounds take the full width, not 7.
    // With gaps of 10 the row starts at 15 + 10 = 25 and the last item at 25 + 20 + 10 = 55,
    // leaving 45.
    column.addSpacer (7, 15);
    column.addManager (row, 20);
    column.addStretchingComponent (&c);
    column.layOut ({ 0, 0, 100, 100 });

    EXPECT_EQ (column.getItem (0).bounds, Rectangle<int> (0, 0, 100, 15));
    EXPECT_EQ (a.getBounds(), Rectangle<int> (0, 25, 30, 20));
    EXPECT_EQ (b.getBounds(), Rectangle<int> (30, 25, 70, 20));
    EXPECT_EQ (c.getBounds(), Rectangle<int> (0, 55, 100, 45));
}

TEST (CentredLayout, FixedItemsAreCentredInTheWidth)
{
    kelt::HorizontallyCentredLayoutManager row;
    row.setMargins (5, 0);
    row.setSpacing (10, 0);
    juce::Component a, b;
    row.addComponent (&a, 40);
    row.addComponent (&b, 40);
    row.layOut ({ 0, 0, 200, 30 });
    // The items and their gap take 40 + 10 + 40 = 90, so the row starts at (200 - 90) / 2 = 55 and
    // the second item at 55 + 50 = 105.
    EXPECT_EQ (a.getX(), 55);
    EXPECT_EQ (b.getX(), 105);
    EXPECT_EQ (b.getWidth(), 40);
}

TEST (CentredLayout, ARowWiderThanTheAreaHalvesTowardMinusInfinity)
{
    kelt::HorizontallyCentredLayoutManager row;
    juce::Component a;
    row.addComponent (&a, 31);
    row.layOut ({ 0, 0, 20, 10 });
    // Division would round -11 / 2 toward zero and give -5; the shift gives -6.
    EXPECT_EQ (a.getX(), -6); // (20 - 31) >> 1
}

TEST (LayoutManagerLifetime, NestedManagersAreDeletedWithTheRootButComponentsSurvive)
{
    int deletions = 0;
    // Lives on the stack, so a manager that deleted its components would break here.
    juce::Component a;
    {
        kelt::HorizontalLayoutManager root;
        auto* nested = new CountingManager (deletions);
        nested->addComponent (&a, 10);
        root.addManager (nested, -1);
        root.layOut ({ 0, 0, 50, 50 });
        // The nested column is stretched to the full width of 50, and inside it the component has
        // its fixed height of 10.
        EXPECT_EQ (a.getBounds(), Rectangle<int> (0, 0, 50, 10));
    }
    EXPECT_EQ (deletions, 1);
    EXPECT_EQ (a.getWidth(), 50);

    kelt::HorizontalLayoutManager root;
    root.addManager (new CountingManager (deletions), 10);
    root.addComponent (&a, 10);
    // Clearing deletes nested managers at once, without waiting for the root's destructor.
    root.clear();
    EXPECT_EQ (deletions, 2);
    EXPECT_EQ (root.getNumItems(), 0);
}
