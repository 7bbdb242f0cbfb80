/*
 * Puts a layout component on the desktop, changes its desktop flags and checks the window that
 * results. The placement code works from process-wide settings (main window, main component and
 * display list), so these are set before the component goes on the desktop and cleared at the end.
 * New bounds are stored between the first placement and the flag change, so bounds that match them
 * afterwards show that placement ran a second time.
 */
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"

#include "framework/program/MainWindowMarker.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

namespace layout_component_desktop_flags_test
{
using layout_component_test::RecordingWidget;
using sorvane::DesktopPlacement;
using sorvane::LayoutComponent;

TEST (LayoutComponentDesktopFlags, NewFlagsRemakeTheWindowAndPlaceItAgainInTheSameMode)
{
    juce::Component mainWindow, root;
    mainWindow.setBounds (100, 100, 400, 300);
    mainWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    mainWindow.setVisible (true);
    root.setBounds (0, 0, 400, 300);
    mainWindow.addAndMakeVisible (root);
    program::MainWindowMarker::setMainWindow (&mainWindow);
    DesktopPlacement::setMainComponent (&root);
    // A fixed list of one 1600 x 1200 display keeps the result independent of the screens of the
    // machine that runs the test.
    DesktopPlacement::setDisplayList ([] { return std::vector<DesktopPlacement::Display> { { { 0, 0, 1600, 1200 }, true } }; });

    auto* component = new LayoutComponent (new RecordingWidget(), nullptr, nullptr, true);
    component->setName ("panel");
    component->setBounds (10, 20, 120, 80);
    root.addAndMakeVisible (component);
    component->setOnDesktop (1, false);
    ASSERT_TRUE (component->isOnDesktop());

    // Placing again in mode 1 takes the window to the saved bounds: proof that it ran.
    component->desktopBounds = "300 200 150 90";
    sorvane::LayoutInt flags;
    flags.setValue (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasTitleBar);
    component->setDesktopFlags (flags);

    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 1) << "the mode stays";
    EXPECT_TRUE (component->describedStyle.desktopFlags.isSet);
    ASSERT_NE (component->getPeer(), nullptr);
    // The mask keeps the low 16 bits, where both requested flags lie; JUCE may add high bits of
    // its own, such as the one for a semi-transparent window.
    EXPECT_EQ (component->getPeer()->getStyleFlags() & 0xffff, flags.getValue());
    EXPECT_EQ (component->getBounds(), juce::Rectangle<int> (300, 200, 150, 90));

    // The component goes while the window and settings still exist. The settings are then cleared
    // because they point to locals of this test, which end with it.
    delete component;
    DesktopPlacement::setDisplayList ({});
    DesktopPlacement::setMainComponent (nullptr);
    program::MainWindowMarker::setMainWindow (nullptr);
    mainWindow.removeFromDesktop();
}
} // namespace layout_component_desktop_flags_test
