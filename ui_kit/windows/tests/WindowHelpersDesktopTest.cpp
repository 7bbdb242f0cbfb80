/*
 * Exercises two helpers that depend on the state of the desktop: passing keyboard focus up to an
 * ancestor, and centring a window over the first one on the desktop. The focus tests share a small
 * component tree and first give focus to a sibling branch, so that a move, or its absence, can be
 * seen. The centring tests rely on desktop order and so insist on an empty desktop before they
 * begin.
 */
#include "ui_kit/windows/KioskModeController.h"
#include "ui_kit/windows/Window.h"

#include "testing/MessagePump.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::Focusable;
using kit_testing::focusWhenMapped;
using kit_testing::hasDisplay;

namespace
{
// outer (wants focus) > disabled (wants focus, disabled) > bystander (does not want it) > leaf
struct FocusWindow
{
    FocusWindow()
    {
        window.setUsingNativeTitleBar (true);
        window.setContentNonOwned (&outer, false);
        outer.setSize (200, 200);
        outer.addAndMakeVisible (disabled);
        disabled.setBounds (0, 0, 200, 100);
        disabled.setEnabled (false);
        disabled.addAndMakeVisible (bystander);
        bystander.setBounds (0, 0, 200, 100);
        bystander.addAndMakeVisible (leaf);
        leaf.setBounds (0, 0, 50, 20);
        outer.addAndMakeVisible (other);
        other.setBounds (0, 120, 50, 20);
        window.setTopLeftPosition (40, 40);
        window.setVisible (true);
    }
    // Runs before the members are destroyed, so the window leaves the desktop while its content
    // still exists.
    ~FocusWindow() { window.removeFromDesktop(); }

    juce::DocumentWindow window { "focus", juce::Colours::black, 0, true };
    // Declared after the window and so destroyed before it; the window does not own its content.
    Focusable outer, disabled, bystander { false }, leaf, other;
};
} // namespace

TEST (PassFocusToAncestor, SkipsDisabledAndUnwillingAncestorsForTheNearestWillingOne)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    FocusWindow w;
    ASSERT_TRUE (focusWhenMapped (w.other));
    kelt::passFocusToAncestor (&w.leaf);
    // The focus change may only show after messages have been handled, so the loop is pumped until
    // it does. From leaf, the walk passes bystander and disabled and ends at outer.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return w.outer.hasKeyboardFocus (false); }));
    EXPECT_FALSE (w.other.hasKeyboardFocus (false));
}

TEST (PassFocusToAncestor, WithoutAWillingAncestorTheFocusStaysWhereItIs)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    FocusWindow w;
    w.outer.setWantsKeyboardFocus (false);
    // The window is an ancestor of leaf as well, so it must be made unwilling along with outer.
    w.window.setWantsKeyboardFocus (false);
    ASSERT_TRUE (focusWhenMapped (w.other));
    kelt::passFocusToAncestor (&w.leaf);
    // A null pointer and a component without a parent must both leave the focus alone.
    kelt::passFocusToAncestor (nullptr);
    Focusable orphan;
    kelt::passFocusToAncestor (&orphan);
    EXPECT_TRUE (w.other.hasKeyboardFocus (false));
}

TEST (CentreAroundFirstDesktopWindow, CentresAnotherWindowOverTheFirstAtItsOwnSize)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    auto& desktop = juce::Desktop::getInstance();
    // The helper takes its reference from the desktop's first component, so a leftover window
    // would be used in place of the one made here.
    ASSERT_EQ (desktop.getNumComponents(), 0) << "a window of another test is still open";
    const auto area = desktop.getDisplays().getPrimaryDisplay()->userArea;

    juce::DocumentWindow first ("first", juce::Colours::black, 0, true);
    // Shifted off the display's centre, so that centring on the display instead of on this window
    // would fail the check.
    first.setBounds (juce::Rectangle<int> (400, 300).withCentre (area.getCentre()).translated (-50, -40));
    first.setVisible (true);
    kelt::Window second ("second", juce::Colours::black, 0, true);
    second.setBounds (area.getX() + 20, area.getY() + 20, 200, 100);
    second.setVisible (true);
    ASSERT_EQ (desktop.getComponent (0), &first);

    EXPECT_TRUE (kelt::centreAroundFirstDesktopWindow (second));
    // With the first window's corner at (x, y) and its size 400x300, the 200x100 window lands at
    // (x + 100, y + 100).
    EXPECT_EQ (second.getScreenBounds(), juce::Rectangle<int> (200, 100).withCentre (first.getScreenBounds().getCentre()));

    const auto firstBounds = first.getBounds();
    // The first window has no other to be centred over, so the call reports false and leaves it in
    // place.
    EXPECT_FALSE (kelt::centreAroundFirstDesktopWindow (first));
    EXPECT_EQ (first.getBounds(), firstBounds);

    second.removeFromDesktop();
    first.removeFromDesktop();
}

TEST (CentreAroundFirstDesktopWindow, WithNothingOnTheDesktopTheWindowStays)
{
    ASSERT_EQ (juce::Desktop::getInstance().getNumComponents(), 0) << "a window of another test is still open";
    // The last argument keeps the window off the desktop, so the desktop stays empty and no
    // display check is needed.
    kelt::Window window ("alone", juce::Colours::black, 0, false);
    window.setBounds (10, 20, 200, 100);
    EXPECT_FALSE (kelt::centreAroundFirstDesktopWindow (window));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (10, 20, 200, 100));
}
