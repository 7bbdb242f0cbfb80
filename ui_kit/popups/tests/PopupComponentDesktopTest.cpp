/*
 * Exercises the pop-up as a real desktop window, so each test is skipped where there is no
 * display. A small window with an anchor inside gives known screen positions, and the expected
 * bounds follow from those plus placement and size mode. The tests cover showing, following, timed
 * hiding and losing the anchor.
 */
#include "ui_kit/popups/PopupComponent.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::hasDisplay;

namespace
{
// A desktop window holding the anchor at (30, 40), 80 × 20.
struct AnchorWindow
{
    // Puts the anchor at (130, 140) on screen: the window's (100, 100) plus (30, 40).
    AnchorWindow()
    {
        window.setSize (300, 200);
        window.setTopLeftPosition (100, 100);
        window.addAndMakeVisible (anchor);
        anchor.setBounds (30, 40, 80, 20);
        window.addToDesktop (0);
        window.setVisible (true);
    }
    ~AnchorWindow() { window.removeFromDesktop(); }

    juce::Component window, anchor;
};
} // namespace

TEST (PopupComponent, ShowsBelowTheAnchorAtItsWidthAndHoldsTheContentInsideTheOutline)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    AnchorWindow w;
    juce::Component content;
    kelt::PopupComponent popup;
    popup.setSize (0, 50);
    popup.setContent (&content);
    popup.setAnchor (3, &w.anchor, 1);
    EXPECT_FALSE (popup.isOnDesktop());

    popup.show();
    EXPECT_TRUE (popup.isPopupShowing());
    EXPECT_TRUE (popup.isOnDesktop());
    EXPECT_TRUE (popup.isVisible());
    EXPECT_TRUE (popup.isAlwaysOnTop());
    // Below the anchor means y = 140 + 20 = 160. The width of 80 replaces the initial 0, while the
    // height of 50 is the pop-up's own.
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (130, 160, 80, 50));
    EXPECT_EQ (content.getBounds(), juce::Rectangle<int> (1, 1, 78, 48));
    EXPECT_EQ (content.getParentComponent(), &popup);
    EXPECT_FALSE (popup.isTimerRunning()); // no hide delay, no automatic hiding

    popup.hide();
    EXPECT_FALSE (popup.isPopupShowing());
    EXPECT_FALSE (popup.isOnDesktop());
}

TEST (PopupComponent, FollowsItsAnchorAndTheAnchorsWindow)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    AnchorWindow w;
    kelt::PopupComponent popup;
    popup.setSize (60, 30);
    popup.setAnchor (5, &w.anchor, 2);
    popup.show();
    // Right of the anchor is x = 130 + 80 = 210; size mode 2 replaces the height of 30 with 20.
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (210, 140, 60, 20));

    // The anchor doesn't move within its window here, so only the listener on the top-level window
    // can bring the pop-up along.
    w.window.setTopLeftPosition (150, 120);
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (260, 160, 60, 20));

    w.anchor.setBounds (10, 10, 40, 35);
    // The anchor is now at (160, 130) on screen and 40 wide, so its right edge is at 200.
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (200, 130, 60, 35));

    popup.setAnchor (2, &w.anchor, 0); // a new placement repositions at once while showing
    EXPECT_EQ (popup.getScreenBounds(), juce::Rectangle<int> (160, 95, 60, 35));
    popup.hide();
}

TEST (PopupComponent, AHideDelayArmsTheTimerWhichHidesThePopup)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    AnchorWindow w;
    kelt::PopupComponent popup;
    popup.setSize (50, 50);
    popup.setAnchor (3, &w.anchor, 0);
    popup.setHideDelay (500);
    popup.show();
    EXPECT_TRUE (popup.isTimerRunning());
    // Called directly, so the test needn't wait out the 500 ms.
    popup.timerCallback();
    EXPECT_FALSE (popup.isPopupShowing());
    EXPECT_FALSE (popup.isOnDesktop());
    EXPECT_FALSE (popup.isTimerRunning());
}

TEST (PopupComponent, AnAnchorDeletedFirstLeavesThePopupWhereItIs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    AnchorWindow w;
    kelt::PopupComponent popup;
    popup.setSize (50, 50);
    {
        // This inner scope destroys the anchor while the pop-up is still showing and its window
        // lives on.
        juce::Component anchor;
        w.window.addAndMakeVisible (anchor);
        anchor.setBounds (0, 0, 10, 10);
        popup.setAnchor (3, &anchor, 0);
        popup.show();
    }
    const auto where = popup.getScreenBounds();
    // Neither moving the former anchor's window nor an explicit reposition may shift the pop-up
    // now.
    w.window.setTopLeftPosition (200, 200);
    popup.reposition();
    EXPECT_EQ (popup.getScreenBounds(), where);
    popup.hide();
}
