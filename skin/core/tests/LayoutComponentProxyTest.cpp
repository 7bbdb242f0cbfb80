/*
 * Checks how the component inside a scrolling list's viewport sizes itself around its rows, and
 * how a wheel notch moves it. The sizing tests build a List, add rows through addRow and read back
 * the proxy's bounds or its children's extent, so the resizing under test happens while rows are
 * added or the list is resized. The flag given to List decides whether full-width rows must leave
 * room for a 12-pixel bar. The wheel tests start from a scrolled position and compare the offset
 * afterwards.
 */
#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

namespace layout_component_proxy_test
{
using layout_component_test::styleWith;
using sorvane::LayoutComponent;
using sorvane::LayoutComponentProxy;

/** A 100 x 100 scrolling list whose rows are placed as the layout pass places them: the
    displayed rectangle first, then the bounds. */
struct List
{
    explicit List (bool scrollBars)
        : style (styleWith ({ { "overflow", "true" }, { "overflow-visible", scrollBars ? "true" : "false" } }))
    {
        list = std::make_unique<LayoutComponent> (nullptr, &style, nullptr, false);
        list->getViewport()->setScrollBarThickness (12);
        list->setBounds (0, 0, 100, 100);
    }

    ~List()
    {
        // Destroys the list while the style it was given by address still exists.
        list.reset();
    }

    // The declared width and the pixel width are independent here: "100%" marks a row as full
    // width, whatever size it is shown at, so a test can pair it with 8 pixels.
    LayoutComponent& addRow (int x, int y, int width, int height, const char* declaredWidth = nullptr)
    {
        auto rowStyle = declaredWidth != nullptr ? styleWith ({ { "width", declaredWidth } }) : sorvane::LayoutComponentStyle();
        auto* row = new LayoutComponent (nullptr, &rowStyle, nullptr, false);
        list->addAndMakeVisible (row);
        row->displayedStyle.xPosition.setValue (x);
        row->displayedStyle.yPosition.setValue (y);
        row->displayedStyle.width.setValue (width);
        row->displayedStyle.height.setValue (height);
        row->setBounds (x, y, width, height);
        return *row;
    }

    LayoutComponentProxy& proxy() { return *list->getProxy(); }
    juce::Component& visibleArea() { return *proxy().getParentComponent(); }

    sorvane::LayoutComponentStyle style;
    std::unique_ptr<LayoutComponent> list;
};

TEST (LayoutComponentProxySizing, ChildrenWithinTheVisibleAreaLeaveTheProxyAtItsSize)
{
    List l (true);
    l.addRow (0, 0, 50, 20);
    l.addRow (10, 30, 40, 20);
    // The list's own first child is the viewport, although the rows were added to the list itself.
    ASSERT_EQ (l.list->getChildComponent (0), l.list->getViewport()) << "the rows live in the proxy";
    EXPECT_EQ (l.proxy().getBounds(), l.visibleArea().getLocalBounds());
}

TEST (LayoutComponentProxySizing, TallContentMakesTheProxyTallAndFullWidthRowsLeaveRoomForTheBar)
{
    List l (true);
    l.addRow (0, 0, 100, 25, "100%");
    l.addRow (0, 25, 100, 300, "100%");
    l.list->setBounds (0, 0, 100, 100); // the bar appears once the content is taller
    // Has the proxy measure its rows again now that the bar takes room. The rows end at 25 + 300 =
    // 325.
    l.proxy().childBoundsChanged (nullptr);
    EXPECT_EQ (l.proxy().getHeight(), 325);
    EXPECT_EQ (l.proxy().getChildrenExtent (true).getWidth(), 88) << "100 less the 12-pixel bar";
    EXPECT_EQ (l.proxy().getWidth(), juce::jmax (88, l.visibleArea().getWidth())) << "no sideways scrolling";
}

TEST (LayoutComponentProxySizing, OnlyRowsSizedFullWidthAreNarrowedAndNeverBelowZero)
{
    List l (true);
    // 8 less the 12 of the bar would be -4, so the width stops at zero and the row has no area
    // left. Without narrowing it counts, and the extent starts at its top, 0, instead of at 25.
    l.addRow (0, 0, 8, 25, "100%");
    l.addRow (0, 25, 150, 300);
    l.addRow (0, 0, 0, 50); // no area: not counted
    EXPECT_EQ (l.proxy().getChildrenExtent (true), juce::Rectangle<int> (0, 25, 150, 300))
        << "the full-width row narrowed to nothing drops out; the fixed-width one stays";
    EXPECT_EQ (l.proxy().getChildrenExtent (false), juce::Rectangle<int> (0, 0, 150, 325));
    EXPECT_EQ (l.proxy().getWidth(), 150);
    EXPECT_EQ (l.proxy().getHeight(), 325);
}

TEST (LayoutComponentProxySizing, WithoutScrollBarsFullWidthRowsKeepTheirWidth)
{
    List l (false);
    l.addRow (0, 0, 120, 25, "100%");
    l.addRow (0, 25, 120, 300, "100%");
    EXPECT_EQ (l.proxy().getWidth(), 120);
    EXPECT_EQ (l.proxy().getHeight(), 325);
}

TEST (LayoutComponentProxySizing, AWiderVisibleAreaWidensTheProxyAndKeepsItsHeight)
{
    List l (false);
    l.addRow (0, 0, 80, 400);
    ASSERT_EQ (l.proxy().getHeight(), 400);
    // The row is only 80 wide, so the 250 comes from the visible area, while the height of 400
    // still comes from the row.
    l.list->setBounds (0, 0, 250, 100);
    EXPECT_EQ (l.proxy().getWidth(), 250);
    EXPECT_EQ (l.proxy().getHeight(), 400);
    EXPECT_EQ (l.proxy().getPosition(), juce::Point<int> (0, 0));
}

TEST (LayoutComponentProxySizing, AResizedProxyKeepsTheSameShareOfItInView)
{
    List l (false);
    l.addRow (0, 0, 80, 400);
    // At a height of 400 this share means offset 100. Because the share is kept and not the
    // offset, it becomes 0.25 x 800 = 200 once the second row is in.
    l.list->relativeScrollY = 0.25f;
    l.addRow (0, 400, 80, 400); // the proxy grows to 800
    ASSERT_EQ (l.proxy().getHeight(), 800);
    EXPECT_EQ (l.list->getViewportY(), 200);
}

struct WheelCase
{
    float deltaY;
    int shownAfter;
};

class LayoutComponentProxyWheel : public ::testing::TestWithParam<WheelCase>
{
};

TEST_P (LayoutComponentProxyWheel, ANotchOfAnySizeScrollsByOneFirstRowHeight)
{
    List l (false);
    for (int row = 0; row < 10; ++row)
        l.addRow (0, row * 30, 100, 30);
    // Ten rows of 30 make 300 pixels in a view of 100, so offset 90 leaves room for a 30-pixel
    // step either way without meeting an end.
    l.list->setViewportY (90, 0, {});

    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent event (source, {}, {}, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, &l.proxy(), &l.proxy(), juce::Time(), {},
                                  juce::Time(), 0, false);
    // Zero-initialised, so deltaY is the only movement in the event.
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = GetParam().deltaY;
    l.proxy().mouseWheelMove (event, wheel);
    EXPECT_EQ (l.list->getViewportY(), GetParam().shownAfter);
}

// Only the sign of the delta counts: negative gives 90 + 30 = 120 and positive 90 - 30 = 60, for
// tiny and large notches alike, and zero stays at 90.
INSTANTIATE_TEST_SUITE_P (Notches, LayoutComponentProxyWheel,
                          ::testing::Values (WheelCase { -0.01f, 120 }, WheelCase { -3.0f, 120 }, WheelCase { 0.05f, 60 },
                                             WheelCase { 1.0f, 60 }, WheelCase { 0.0f, 90 }));

} // namespace layout_component_proxy_test
