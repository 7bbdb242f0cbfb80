/*
 * Drives a KioskModeController against real document windows and checks what it changes on entry
 * and puts back on exit. The tests share one path: set up a window and show it, switch kiosk mode
 * on, inspect the window, switch it off and compare with the setup. The saved window-state text
 * links the two halves, as leaving reads the bounds from it, even when it was replaced in between.
 * A desktop is needed, so the tests skip when there is no display.
 */
#include "ui_kit/windows/KioskModeController.h"

#include "testing/MessagePump.h"
#include "ui_kit/tests/KitTestSupport.h"

#include <gtest/gtest.h>

using kit_testing::hasDisplay;

namespace
{
// isResizable() is true for a corner and for a border resizer alike, so the tests tell them apart
// by looking for the corner component among the window's direct children.
bool hasCornerResizer (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return true;
    return false;
}

// The display area under the window's centre, grown by one pixel on every side.
juce::Rectangle<int> kioskAreaFor (juce::Component& window)
{
    // Needs at least one display, which callers establish through hasDisplay(). A 1920x1080
    // display at the origin gives (-1, -1, 1922, 1082).
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (window.getScreenBounds().getCentre());
    return display->totalArea.expanded (1);
}
} // namespace

TEST (KioskModeOnDesktop, CoversTheDisplayAndPutsBoundsTitleBarAndCornerResizerBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::DocumentWindow window ("kiosk", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setUsingNativeTitleBar (false);
    window.setTitleBarHeight (30);
    window.setResizable (true, true);
    window.setBounds (50, 60, 300, 200);
    window.setVisible (true);
    // Taken before entry, while the centre still comes from the ordinary bounds: (50, 60, 300,
    // 200) has its centre at (200, 160), and that point picks the display.
    const auto expectedKioskArea = kioskAreaFor (window);

    kelt::KioskModeController kiosk (&window);
    EXPECT_FALSE (kiosk.isInKioskMode());
    EXPECT_TRUE (kiosk.setKioskMode (true));
    EXPECT_TRUE (kiosk.isInKioskMode());
    // The controller does not go through JUCE's own kiosk mode, so the desktop knows of no kiosk
    // component.
    EXPECT_EQ (juce::Desktop::getInstance().getKioskModeComponent(), nullptr);
    EXPECT_EQ (window.getBounds(), expectedKioskArea);
    EXPECT_EQ (window.getTitleBarHeight(), 0);
    EXPECT_FALSE (window.isResizable());
    EXPECT_FALSE (hasCornerResizer (window));
    // JUCE may append the frame size to its window-state text.
    const auto saved = kiosk.getSavedWindowState();
    EXPECT_TRUE (saved.startsWith ("50 60 300 200")) << saved;

    // Moves the window while kiosk mode is on. If the second call saved the state again, the text
    // would begin with "0 0 10 10" and leaving would restore that instead of the original bounds.
    window.setBounds (0, 0, 10, 10);
    EXPECT_TRUE (kiosk.setKioskMode (true)); // already on: nothing is taken again
    EXPECT_EQ (kiosk.getSavedWindowState(), saved);

    // The true result does not stand for the new mode, which is off after this toggle.
    EXPECT_TRUE (kiosk.toggleKioskMode());
    EXPECT_FALSE (kiosk.isInKioskMode());
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (50, 60, 300, 200));
    EXPECT_EQ (window.getTitleBarHeight(), 30);
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_TRUE (hasCornerResizer (window));
    EXPECT_FALSE (window.isFullScreen());

    EXPECT_TRUE (kiosk.setKioskMode (false)); // already off: nothing changes
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (50, 60, 300, 200));
    window.removeFromDesktop();
}

TEST (KioskModeOnDesktop, ANativeTitleBarAndABorderResizerComeBack)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::DocumentWindow window ("kiosk", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setUsingNativeTitleBar (true);
    // The second argument, false, asks for a border resizer. After leaving, a resizable window
    // without a corner component therefore means that the border came back.
    window.setResizable (true, false);
    window.setBounds (70, 80, 320, 240);
    window.setVisible (true);

    kelt::KioskModeController kiosk (&window);
    kiosk.setKioskMode (true);
    EXPECT_FALSE (window.isUsingNativeTitleBar());
    EXPECT_FALSE (window.isResizable());
    // Computing the area after entry works too: growing a display's area by one pixel on every
    // side keeps its centre, so the same display is found.
    EXPECT_EQ (window.getBounds(), kioskAreaFor (window));

    kiosk.setKioskMode (false);
    EXPECT_TRUE (window.isUsingNativeTitleBar());
    EXPECT_TRUE (window.isResizable());
    EXPECT_FALSE (hasCornerResizer (window));
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (70, 80, 320, 240));
    window.removeFromDesktop();
}

TEST (KioskModeOnDesktop, AWindowStateSavedDuringKioskModeIsTheOneLeavingRestores)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::DocumentWindow window ("kiosk", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setUsingNativeTitleBar (false);
    window.setResizable (true, false);
    window.setBounds (50, 60, 300, 200);
    window.setVisible (true);

    kelt::KioskModeController kiosk (&window);
    kiosk.setKioskMode (true);
    // Replaces the text taken on entry, so leaving must yield these bounds and not the (50, 60,
    // 300, 200) set above.
    kiosk.setSavedWindowState ("120 130 400 250");
    EXPECT_EQ (kiosk.getSavedWindowState(), "120 130 400 250");
    kiosk.setKioskMode (false);
    EXPECT_EQ (window.getBounds(), juce::Rectangle<int> (120, 130, 400, 250));
    // The replacement text holds bounds only, so resizability has to be remembered apart from it.
    EXPECT_TRUE (window.isResizable());
    window.removeFromDesktop();
}

TEST (KioskModeOnDesktop, AFullScreenWindowIsFullScreenAgainAfterwards)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    juce::DocumentWindow window ("kiosk", juce::Colours::black, juce::DocumentWindow::allButtons, true);
    window.setUsingNativeTitleBar (false);
    window.setBounds (50, 60, 300, 200);
    window.setVisible (true);
    window.setFullScreen (true);
    // Without a full-screen start, the checks after leaving would prove nothing.
    ASSERT_TRUE (window.isFullScreen());

    kelt::KioskModeController kiosk (&window);
    kiosk.setKioskMode (true);
    EXPECT_FALSE (window.isFullScreen());
    // JUCE puts "fs " in front of the state text of a full-screen window. The saved text lacks it,
    // so the return to full screen cannot come from the text alone.
    EXPECT_FALSE (kiosk.getSavedWindowState().startsWith ("fs "));
    EXPECT_EQ (window.getBounds(), kioskAreaFor (window));

    kiosk.setKioskMode (false);
    EXPECT_TRUE (window.isFullScreen());
    window.removeFromDesktop();
}
