/*
 * Checks that a main window takes its title, background colour and title-bar buttons from its
 * constructor arguments, and that its close handler, called with no application object running,
 * leaves the window showing.
 */
#include "skin/core/ApplicationMainWindow.h"

#include <gtest/gtest.h>

namespace sorvane_application_main_window_test
{
TEST (ApplicationMainWindow, HasTheTitleBackgroundAndButtonsAskedFor)
{
    sorvane::ApplicationMainWindow window ("Main", juce::Colour (0xFF000000), juce::DocumentWindow::allButtons);
    EXPECT_EQ (window.getName(), "Main");
    EXPECT_EQ (window.getBackgroundColour(), juce::Colour (0xFF000000));
    EXPECT_NE (window.getCloseButton(), nullptr);
    EXPECT_NE (window.getMinimiseButton(), nullptr);
    EXPECT_NE (window.getMaximiseButton(), nullptr);

    // Only the close flag is passed here, so the minimise getter returns null.
    sorvane::ApplicationMainWindow closeOnly ("", juce::Colours::red, juce::DocumentWindow::closeButton);
    EXPECT_NE (closeOnly.getCloseButton(), nullptr);
    EXPECT_EQ (closeOnly.getMinimiseButton(), nullptr);
}

TEST (ApplicationMainWindow, ClosingWithoutAnApplicationLeavesTheWindowAlone)
{
    sorvane::ApplicationMainWindow window ("Main", juce::Colours::black, juce::DocumentWindow::allButtons);
    // Shown first, so that a handler that hides the window would be noticed.
    window.setVisible (true);
    window.closeButtonPressed();
    EXPECT_TRUE (window.isVisible());
}
} // namespace sorvane_application_main_window_test
