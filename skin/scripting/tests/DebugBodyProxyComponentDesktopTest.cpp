/*
 * Puts a debug body proxy in a real desktop window and checks where mouse input ends up and what
 * gets drawn. The tests feed positions and button states into the window's peer, so JUCE's own hit
 * testing decides whether the overlay or the page receives them. Press counters on the page
 * blocks, the overlay's highlight and image snapshots then show the effect of switching tracking
 * on and off.
 */
#include "skin/scripting/DebugBodyProxyComponent.h"

#include <gtest/gtest.h>

namespace debug_body_proxy_desktop_test
{
using sorvane::DebugBodyProxyComponent;

/** A flat-coloured page component that counts the presses it gets. */
struct Block : juce::Component
{
    explicit Block (juce::Colour colourToFill) : colour (colourToFill) { setOpaque (true); }
    void paint (juce::Graphics& g) override { g.fillAll (colour); }
    void mouseDown (const juce::MouseEvent&) override { ++presses; }

    juce::Colour colour;
    int presses = 0;
};

/** The proxy on the desktop holding a 400 x 300 body with a block at (100, 50) and a
    widget at (10, 10) in it; mouse events come through the window's peer, as a user's do. */
class ProxyOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        body.setBounds (0, 0, 400, 300);
        body.setVisible (true);
        body.addAndMakeVisible (block);
        block.setBounds (100, 50, 200, 150);
        block.addAndMakeVisible (widget);
        widget.setBounds (10, 10, 40, 30);
        proxy.setBounds (0, 0, 400, 300);
        proxy.setBody (&body);
        proxy.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        proxy.setVisible (true);
    }

    void TearDown() override
    {
        // (500, 500) lies outside the 400 x 300 proxy, so the mouse source, which outlives the
        // test, is no longer over its components when the window goes.
        moveTo (500.0f, 500.0f);
        proxy.removeFromDesktop();
    }

    void send (juce::Point<float> at, juce::ModifierKeys buttons)
    {
        auto* peer = proxy.getPeer();
        // A fatal assertion leaves only this helper; the calling test goes on.
        ASSERT_NE (peer, nullptr);
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                time += 100);
    }
    void moveTo (float x, float y) { send ({ x, y }, {}); }
    void clickAt (float x, float y)
    {
        // The release carries no buttons. Without it the next move would count as a drag.
        send ({ x, y }, juce::ModifierKeys::leftButtonModifier);
        send ({ x, y }, {});
    }

    juce::int64 time = juce::Time::currentTimeMillis();
    Block body { juce::Colours::darkgrey }, block { juce::Colours::blue }, widget { juce::Colours::yellow };
    // Declared after the blocks, so it is destroyed while the body it holds still exists.
    DebugBodyProxyComponent proxy { nullptr };
};

TEST_F (ProxyOnTheDesktop, WhileTrackingTheMouseMovesTheHighlightAndPressesStayOffThePage)
{
    proxy.setDebugTracking (true);
    moveTo (115.0f, 65.0f);
    // The widget's (10, 10) plus the block's (100, 50) gives (110, 60) in the body.
    EXPECT_EQ (proxy.getOverlay().getHighlight(), juce::Rectangle<int> (110, 60, 40, 30));
    moveTo (200.0f, 150.0f);
    EXPECT_EQ (proxy.getOverlay().getHighlight(), juce::Rectangle<int> (100, 50, 200, 150));

    clickAt (115.0f, 65.0f);
    EXPECT_EQ (widget.presses + block.presses + body.presses, 0);
}

TEST_F (ProxyOnTheDesktop, WithTrackingOffClicksReachThePage)
{
    clickAt (115.0f, 65.0f);
    EXPECT_EQ (widget.presses, 1);
    proxy.setDebugTracking (true);
    proxy.setDebugTracking (false);
    clickAt (200.0f, 150.0f);
    EXPECT_EQ (block.presses, 1);
}

TEST_F (ProxyOnTheDesktop, TheOverlayDrawsOverThePageOnlyWhileTracking)
{
    const auto snapshot = [this] { return proxy.createComponentSnapshot (proxy.getLocalBounds(), true, 1.0f); };
    const auto pageAlone = body.createComponentSnapshot (body.getLocalBounds(), true, 1.0f);
    // Gives the bounding box of the pixels that differ from the bare page, empty when the images
    // match.
    const auto differing = [&pageAlone] (const juce::Image& image)
    {
        juce::Rectangle<int> area;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y) != pageAlone.getPixelAt (x, y))
                    area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
        return area;
    };

    moveTo (115.0f, 65.0f);
    EXPECT_TRUE (differing (snapshot()).isEmpty()) << "not tracking: the page as it is";

    proxy.setDebugTracking (true);
    // One pixel further on but still in the widget, so the overlay, now in front, gets a move of
    // its own.
    moveTo (116.0f, 66.0f);
    const auto tracked = snapshot();
    EXPECT_EQ (differing (tracked), juce::Rectangle<int> (110, 60, 40, 30)) << "green over the widget, nothing else";
    // The yellow widget has green 255, so the bound is 127 + 100 = 227. Half-transparent green
    // over it stays near 255.
    EXPECT_GT (tracked.getPixelAt (120, 70).getGreen(), pageAlone.getPixelAt (120, 70).getGreen() / 2 + 100);

    proxy.setDebugTracking (false);
    EXPECT_TRUE (differing (snapshot()).isEmpty());
}
} // namespace debug_body_proxy_desktop_test
