#include "testing/MessagePump.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

// CI runs under Xvfb without a window manager: a real window must still open,
// show and close there, or no window test can run at all.
TEST (DesktopWindow, OpensAndClosesWithoutAWindowManager)
{
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
        GTEST_SKIP() << "no display";

    juce::DocumentWindow window ("Test", juce::Colours::darkgrey, juce::DocumentWindow::allButtons, true);
    window.setSize (320, 200);
    window.setVisible (true);
    quelbrane_testing::pumpFor (100);
    EXPECT_TRUE (window.isOnDesktop());
    ASSERT_NE (nullptr, window.getPeer());
    window.removeFromDesktop();
    EXPECT_FALSE (window.isOnDesktop());
}
