/*
 * Tests the debug proxy and its overlay without a desktop window, by calling the overlay's mouse
 * handlers with hand-made events. The first part checks the search for the deepest visible
 * component, on which the highlight tests then build. The middle part covers how the proxy holds,
 * resizes and lets go of a body that it does not own, whichever of the two dies first. The last
 * part uses real layout components and a debug window to check which component a click selects and
 * when that selection is dropped.
 */
#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComponentStyle.h"
#include "skin/core/LayoutManager.h"
#include "skin/core/LookAndFeelCache.h"
#include "skin/scripting/DebugBodyProxyComponent.h"
#include "skin/scripting/LayoutDebugWindow.h"
#include "skin/widgets/WidgetPlugins.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace debug_body_proxy_test
{
using sorvane::DebugBodyProxyComponent;
using sorvane::DebugOverlayComponent;
using sorvane::LayoutComponent;

// Builds an event whose position is relative to the given component, which is both the event's and
// the original component. The same time and position serve for the press, so it reads as a single
// click without a drag.
juce::MouseEvent mouseAt (juce::Component& component, juce::Point<int> position)
{
    const auto at = position.toFloat();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), at, {}, juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation, juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX, juce::MouseInputSource::defaultTiltY, &component,
                             &component, now, at, now, 1, false);
}

/** A body of 400 x 300 holding a block at (100, 50) with a nested widget at (10, 10) and a
    hidden panel over the block's right part, each a plain component. */
struct Page
{
    Page()
    {
        body.setVisible (true);
        body.setBounds (0, 0, 400, 300);
        body.addAndMakeVisible (block);
        block.setBounds (100, 50, 200, 150);
        block.addAndMakeVisible (nested);
        nested.setBounds (10, 10, 40, 30);
        // Added without being shown. It covers x 200 to 299 of the body and would win over the
        // block there if hidden children counted.
        block.addChildComponent (hiddenPanel);
        hiddenPanel.setBounds (100, 0, 100, 150);
    }

    juce::Component body, block, nested, hiddenPanel;
};

//==============================================================================
struct DeepestCase
{
    const char* name;
    juce::Point<int> at;
    const char* expected; // "body", "block", "nested", or "" for none
};

// The instantiated suite is named Points/DeepestComponent, so the plain tests further down can use
// the bare name without clashing with this fixture.
class DeepestComponent : public ::testing::TestWithParam<DeepestCase>
{
};

TEST_P (DeepestComponent, IsTheFrontmostVisibleOneUnderThePoint)
{
    Page page;
    const std::map<std::string, juce::Component*> byName { { "body", &page.body }, { "block", &page.block }, { "nested", &page.nested } };
    auto* found = sorvane::findDeepestVisibleComponentAt (page.body, GetParam().at);
    const std::string expected = GetParam().expected;
    // An unknown name makes at() throw, so a typing error in the table fails the test instead of
    // passing as "none".
    EXPECT_EQ (found, expected.empty() ? nullptr : byName.at (expected));
}

// (115, 65) is (15, 15) in the block, inside the nested widget's 10 to 49 by 10 to 39. (149, 89)
// becomes (49, 39), the last pixel, as right and bottom edges are exclusive. For the same reason x
// = 400 is already outside a body 400 wide.
INSTANTIATE_TEST_SUITE_P (
    Points, DeepestComponent,
    ::testing::Values (DeepestCase { "NoChildThereGivesTheBody", { 5, 5 }, "body" },
                       DeepestCase { "InsideTheBlockOnly", { 180, 120 }, "block" },
                       DeepestCase { "InsideTheNestedWidget", { 115, 65 }, "nested" },
                       DeepestCase { "NestedWidgetsLastPixel", { 149, 89 }, "nested" },
                       DeepestCase { "HiddenChildIsSkippedForItsParent", { 250, 100 }, "block" },
                       DeepestCase { "OutsideTheBodyGivesNone", { 400, 10 }, "" },
                       DeepestCase { "NegativeGivesNone", { -1, 10 }, "" }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (DeepestComponent, AHiddenStartGivesNone)
{
    Page page;
    // The children keep their own visible flags, but a hidden start ends the search before they
    // are looked at.
    page.body.setVisible (false);
    EXPECT_EQ (sorvane::findDeepestVisibleComponentAt (page.body, { 5, 5 }), nullptr);
}

TEST (DeepestComponent, AChildsTransformIsTakenOff)
{
    Page page;
    // Twice the size: the nested widget covers (120, 70) to (200, 130) in the body.
    page.block.setTransform (juce::AffineTransform::scale (2.0f).translated (-100.0f, -50.0f));
    // The transform applies after the block's position, so block point p lands at 2p + (100, 50).
    // (190, 120) goes back to (45, 35), inside the nested widget, while (115, 65) goes back to
    // (7.5, 7.5), short of its corner at (10, 10).
    EXPECT_EQ (sorvane::findDeepestVisibleComponentAt (page.body, { 190, 120 }), &page.nested);
    EXPECT_EQ (sorvane::findDeepestVisibleComponentAt (page.body, { 115, 65 }), &page.block)
        << "untransformed, this would be the nested widget";
}

//==============================================================================
TEST (DebugBodyProxy, HoldsTheBodyUnderAHiddenOverlayAndLaysBothOverItsArea)
{
    Page page;
    DebugBodyProxyComponent proxy (nullptr);
    proxy.setBounds (0, 0, 400, 300);
    EXPECT_FALSE (proxy.getOverlay().isVisible());
    EXPECT_EQ (proxy.getOverlay().getParentComponent(), &proxy);

    proxy.setBody (&page.body);
    EXPECT_EQ (page.body.getParentComponent(), &proxy);
    EXPECT_TRUE (page.body.isVisible());
    EXPECT_EQ (proxy.getOverlay().getTarget(), &page.body);
    // JUCE keeps the frontmost child last, so the overlay must hold the highest index even though
    // the body was added after it.
    EXPECT_EQ (proxy.getChildComponent (proxy.getNumChildComponents() - 1), &proxy.getOverlay()) << "the overlay stays in front";
    EXPECT_TRUE (proxy.getOverlay().isAlwaysOnTop());

    // Resizing the proxy alone must carry both children along; the overlay's coordinates match the
    // body's only while the two areas are equal.
    proxy.setBounds (0, 0, 500, 350);
    EXPECT_EQ (page.body.getBounds(), juce::Rectangle<int> (0, 0, 500, 350));
    EXPECT_EQ (proxy.getOverlay().getBounds(), juce::Rectangle<int> (0, 0, 500, 350));

    proxy.setBody (nullptr);
    EXPECT_EQ (page.body.getParentComponent(), nullptr) << "taken out, not deleted";
    EXPECT_EQ (proxy.getOverlay().getTarget(), nullptr);
}

TEST (DebugBodyProxy, TrackingShowsAndHidesTheOverlay)
{
    Page page;
    DebugBodyProxyComponent proxy (nullptr);
    proxy.setBody (&page.body);
    proxy.setBounds (0, 0, 400, 300);
    // getComponentAt finds nothing inside a hidden component, so the proxy has to be visible even
    // though it is not on the desktop.
    proxy.setVisible (true);
    // The second true checks that tracking can be switched on again after it was off.
    for (bool tracking : { true, false, true })
    {
        proxy.setDebugTracking (tracking);
        EXPECT_EQ (proxy.isDebugTracking(), tracking);
        EXPECT_EQ (proxy.getOverlay().isVisible(), tracking);
        // The mouse finds the overlay while tracking, else the page.
        auto* underMouse = proxy.getComponentAt (juce::Point<int> (115, 65));
        EXPECT_EQ (underMouse, tracking ? static_cast<juce::Component*> (&proxy.getOverlay()) : &page.nested);
    }
}

TEST (DebugBodyProxy, ABodyDeletedElsewhereIsForgottenAndTheProxyOutlivesIt)
{
    DebugBodyProxyComponent proxy (nullptr);
    auto body = std::make_unique<juce::Component>();
    proxy.setBody (body.get());
    // The body dies while it is still the proxy's child and the overlay's target, so both have to
    // notice by themselves.
    body.reset();
    EXPECT_EQ (proxy.getBody(), nullptr);
    EXPECT_EQ (proxy.getOverlay().getTarget(), nullptr);
    // A move after the target has gone must cope with having nothing to search and leave the
    // highlight empty.
    proxy.getOverlay().mouseMove (mouseAt (proxy.getOverlay(), { 5, 5 }));
    EXPECT_TRUE (proxy.getOverlay().getHighlight().isEmpty());
}

TEST (DebugBodyProxy, ABodyOutlivingTheProxyIsLeftParentless)
{
    Page page;
    {
        // The inner scope ends the proxy first. The page is a local object, so a proxy that
        // deleted its body would destroy it twice.
        DebugBodyProxyComponent proxy (nullptr);
        proxy.setBody (&page.body);
    }
    EXPECT_EQ (page.body.getParentComponent(), nullptr);
}

//==============================================================================
TEST (DebugOverlay, TheHighlightFollowsTheDeepestComponentInBodyCoordinates)
{
    Page page;
    DebugBodyProxyComponent proxy (nullptr);
    proxy.setBounds (0, 0, 400, 300);
    proxy.setBody (&page.body);
    proxy.setDebugTracking (true);
    auto& overlay = proxy.getOverlay();

    overlay.mouseMove (mouseAt (overlay, { 115, 65 }));
    EXPECT_EQ (overlay.getHighlight(), juce::Rectangle<int> (110, 60, 40, 30));
    overlay.mouseMove (mouseAt (overlay, { 250, 100 }));
    EXPECT_EQ (overlay.getHighlight(), juce::Rectangle<int> (100, 50, 200, 150)) << "the hidden panel's parent";
    overlay.mouseMove (mouseAt (overlay, { 5, 5 }));
    EXPECT_EQ (overlay.getHighlight(), juce::Rectangle<int> (0, 0, 400, 300));

    // With the body hidden the search finds nothing. The highlight was at (0, 0) before, so this
    // round alone cannot tell a kept position from a reset one.
    page.body.setVisible (false);
    overlay.mouseMove (mouseAt (overlay, { 115, 65 }));
    EXPECT_EQ (overlay.getHighlight(), juce::Rectangle<int> (0, 0, 0, 0)) << "nothing found keeps the position, size 0";
    // The second round starts from the widget's highlight at (110, 60), which proves that the
    // position is kept and just the size becomes 0.
    page.body.setVisible (true);
    overlay.mouseMove (mouseAt (overlay, { 115, 65 }));
    page.body.setVisible (false);
    overlay.mouseMove (mouseAt (overlay, { 5, 5 }));
    EXPECT_EQ (overlay.getHighlight(), juce::Rectangle<int> (110, 60, 0, 0));
}

TEST (DebugOverlay, PaintsTheHighlightHalfTransparentGreenAndNothingElse)
{
    Page page;
    DebugBodyProxyComponent proxy (nullptr);
    proxy.setBounds (0, 0, 400, 300);
    proxy.setBody (&page.body);
    proxy.setDebugTracking (true);
    auto& overlay = proxy.getOverlay();
    overlay.mouseMove (mouseAt (overlay, { 115, 65 }));

    // Starts fully transparent, so alpha left in the image comes from the overlay and not from the
    // page.
    juce::Image image (juce::Image::ARGB, 400, 300, true);
    {
        juce::Graphics g (image);
        overlay.paintEntireComponent (g, false);
    }
    const auto inside = image.getPixelAt (120, 70);
    // The image stores colours multiplied by alpha, so reading one back at half alpha can be off
    // by a few steps.
    EXPECT_NEAR (inside.getGreen(), 255, 3);
    EXPECT_EQ (inside.getRed(), 0);
    EXPECT_NEAR (inside.getFloatAlpha(), 0.5f, 0.01f);
    // The highlight covers x 110 to 149, so 109 and 150 are the first columns outside it on either
    // side.
    EXPECT_EQ (image.getPixelAt (109, 70).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (150, 70).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);
}

//==============================================================================
/** A page of layout components: a body wrapper holding a block wrapper with a widget, and
    a plain component straight in the body wrapper. */
class OverlayClicks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sorvane::installWidgetPlugins();
        // Drops a manager left by an earlier test, so that the window gets a fresh one.
        sorvane::LayoutManager::deleteInstance();
        window = std::make_unique<sorvane::LayoutDebugWindow> (sorvane::LayoutManager::getInstance(), nullptr);
        sorvane::LayoutComponentStyle style;
        body = std::make_unique<LayoutComponent> (nullptr, &style, nullptr, false);
        body->setBounds (0, 0, 400, 300);
        block = new LayoutComponent (widget = new juce::Component(), &style, nullptr, true);
        body->addAndMakeVisible (block);
        block->setBounds (100, 50, 200, 150);
        widget->setBounds (0, 0, 200, 150);
        body->addAndMakeVisible (loose);
        loose.addAndMakeVisible (looseChild);
        // Puts the pair in the body's lower left corner, clear of the block, with the child
        // covering its parent completely.
        loose.setBounds (0, 250, 50, 50);
        looseChild.setBounds (0, 0, 50, 50);
        proxy = std::make_unique<DebugBodyProxyComponent> (window.get());
        proxy->setBounds (0, 0, 400, 300);
        proxy->setBody (body.get());
        proxy->setDebugTracking (true);
    }

    void TearDown() override
    {
        // The proxy goes first, as it was given plain pointers to both the window and the body.
        proxy.reset();
        // The loose component is a member of the fixture, so it is taken out before the body that
        // holds it is destroyed.
        body->removeChildComponent (&loose);
        body.reset();
        window.reset();
        sorvane::LayoutManager::deleteInstance();
        sorvane::LookAndFeelCache::deleteInstance();
    }

    void clickAt (juce::Point<int> at) { proxy->getOverlay().mouseDown (mouseAt (proxy->getOverlay(), at)); }

    std::unique_ptr<sorvane::LayoutDebugWindow> window;
    std::unique_ptr<LayoutComponent> body;
    // Plain pointers that the teardown does not delete itself; one test deletes the block through
    // this one.
    LayoutComponent* block = nullptr;
    juce::Component* widget = nullptr;
    juce::Component loose, looseChild;
    std::unique_ptr<DebugBodyProxyComponent> proxy;
};

TEST_F (OverlayClicks, AClickOnAWidgetSelectsItsLayoutComponent)
{
    // (150, 100) is (50, 50) in the block. The widget fills the block and is the deepest hit, so
    // the selection has to go from it to the layout component around it.
    clickAt ({ 150, 100 });
    EXPECT_EQ (window->getShownComponent(), block);
}

TEST_F (OverlayClicks, AClickWhoseDeepestComponentHasNoLayoutParentSelectsNothing)
{
    // The deepest hit is the loose child, whose parent is a plain component. The body further up
    // is a layout component, yet it must not be selected in their place.
    clickAt ({ 10, 260 });
    EXPECT_EQ (window->getShownComponent(), nullptr);
}

TEST_F (OverlayClicks, TheSelectionIsForgottenWhenTheComponentGoesOrAPageLoads)
{
    clickAt ({ 150, 100 });
    ASSERT_EQ (window->getShownComponent(), block);
    window->pageLoaded();
    EXPECT_EQ (window->getShownComponent(), nullptr);

    // Loading a page cleared the selection, so the block is selected again before its deletion is
    // tested.
    clickAt ({ 150, 100 });
    ASSERT_EQ (window->getShownComponent(), block);
    // The window must notice the deletion itself; a kept pointer would dangle and differ from
    // null.
    delete block;
    EXPECT_EQ (window->getShownComponent(), nullptr);
}
} // namespace debug_body_proxy_test
