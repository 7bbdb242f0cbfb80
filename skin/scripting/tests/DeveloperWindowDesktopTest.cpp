/*
 * Checks how the developer window and the console inside it appear, hide and take focus on a real
 * desktop. The tests write lines through the console or call the window directly, then ask one
 * shared predicate whether the console can be seen. Lines added on the test's own thread take
 * effect at once, while a worker's line and keyboard focus need the message loop pumped first.
 * Window and console are singletons, deleted around each test, so a test may rely on having no
 * window at its start.
 */
#include "skin/scripting/tests/DeveloperConsoleTestSupport.h"

#include "testing/MessagePump.h"

#include <thread>

namespace developer_window_test
{
using sorvane::DeveloperConsole;
using sorvane::DeveloperWindow;
using quelbrane_testing::pumpUntil;

class DeveloperWindowTest : public developer_console_test::ConsoleFixture
{
protected:
    // A skip returns from here before the base set-up runs and the test body is left out.
    // GoogleTest still calls TearDown, which copes because deleting instances that were not made
    // is what each set-up does too.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        ConsoleFixture::SetUp();
    }

    static DeveloperWindow* window() { return DeveloperWindow::getInstanceWithoutCreating(); }

    // Looks the window up without creating it, since getInstance would make the very window whose
    // absence some tests check. The peer and the current tab are tested as well, because a visible
    // window could still show other content.
    static bool showsTheConsole()
    {
        auto* shown = window();
        return shown != nullptr && shown->isVisible() && shown->isOnDesktop() && shown->getPeer() != nullptr
            && shown->getTabs().getCurrentContentComponent() == &view() && view().isShowing();
    }
};

TEST_F (DeveloperWindowTest, StaysOffTheDesktopUntilShown)
{
    auto& made = DeveloperWindow::getInstance();
    EXPECT_FALSE (made.isOnDesktop());
    EXPECT_FALSE (made.isVisible());
    EXPECT_EQ (juce::String ("DeveloperWindow"), made.getName());
    EXPECT_EQ (juce::String ("DeveloperWindow"), made.getComponentID());
    ASSERT_EQ (1, made.getTabs().getNumTabs());
    EXPECT_EQ (juce::String ("Console"), made.getTabs().getTabNames()[0]);
    EXPECT_EQ (0, made.getTabs().getTabBarDepth());

    made.showComponent (true, &view());
    EXPECT_TRUE (showsTheConsole());

    made.showComponent (false, &view());
    EXPECT_FALSE (made.isVisible());
    EXPECT_FALSE (made.isOnDesktop());
}

TEST_F (DeveloperWindowTest, OpensWithTitleBarButtonsResizingAndShadow)
{
    auto& made = DeveloperWindow::getInstance();
    made.showComponent (true, &view());
    ASSERT_NE (nullptr, made.getPeer());
    const int flags = made.getPeer()->getStyleFlags();
    // Each flag is masked and compared on its own, so a failure prints the number of the missing
    // one and extra flags do no harm.
    for (const int wanted : { juce::ComponentPeer::windowAppearsOnTaskbar, juce::ComponentPeer::windowHasTitleBar,
                              juce::ComponentPeer::windowIsResizable, juce::ComponentPeer::windowHasMinimiseButton,
                              juce::ComponentPeer::windowHasMaximiseButton, juce::ComponentPeer::windowHasCloseButton,
                              juce::ComponentPeer::windowHasDropShadow })
        EXPECT_EQ (wanted, flags & wanted) << wanted;
    EXPECT_TRUE (made.isUsingNativeTitleBar());
}

TEST_F (DeveloperWindowTest, ALineShowsTheConsoleWhileAutoShowIsOn)
{
    ASSERT_TRUE (console().isAutoShow());
    EXPECT_EQ (nullptr, window());

    console().addMessage ("hello", DeveloperConsole::scriptOutput);

    EXPECT_TRUE (showsTheConsole());
}

TEST_F (DeveloperWindowTest, LinesAreCollectedWithoutAWindowWhileAutoShowIsOff)
{
    console().setAutoShow (false);
    console().addMessage ("quiet", DeveloperConsole::error);

    EXPECT_EQ (nullptr, window());
    EXPECT_EQ (1, view().getNumLines());
}

TEST_F (DeveloperWindowTest, ALineFromAWorkerShowsTheConsoleOnceTheMessageLoopRuns)
{
    std::thread worker ([] { DeveloperConsole::getInstance().addMessage ("from a worker", DeveloperConsole::warning); });
    // Joining first proves the line was added before the check, so the missing window means that
    // showing it waits for the message loop.
    worker.join();
    EXPECT_EQ (nullptr, window());

    ASSERT_TRUE (pumpUntil ([] { return showsTheConsole(); }));
    EXPECT_EQ (1, view().getNumLines());
}

TEST_F (DeveloperWindowTest, CloseButtonHidesTheWindowAndTheNextLineShowsItAgain)
{
    console().addMessage ("first", DeveloperConsole::scriptOutput);
    ASSERT_TRUE (showsTheConsole());

    window()->userTriedToCloseWindow();
    EXPECT_FALSE (window()->isVisible());
    EXPECT_FALSE (window()->isOnDesktop());

    console().addMessage ("second", DeveloperConsole::scriptOutput);
    EXPECT_TRUE (showsTheConsole());
}

TEST_F (DeveloperWindowTest, ShowInDeveloperWindowHidesWithoutMakingAWindow)
{
    // Auto-show must be off here, otherwise a line could make the window and blur what
    // showInDeveloperWindow does by itself.
    console().setAutoShow (false);
    console().showInDeveloperWindow (false);
    EXPECT_EQ (nullptr, window());

    console().showInDeveloperWindow (true);
    EXPECT_TRUE (showsTheConsole());
    console().showInDeveloperWindow (false);
    EXPECT_FALSE (window()->isOnDesktop());
}

TEST_F (DeveloperWindowTest, AnErrorBringsTheConsoleForwardWithKeyboardFocus)
{
    console().addMessage ("fine", DeveloperConsole::scriptOutput);
    ASSERT_TRUE (showsTheConsole());
    // Plain output shows the window without taking the focus; this makes the later focus
    // attributable to the error line.
    EXPECT_FALSE (view().hasKeyboardFocus (true));

    console().addMessage ("broken", DeveloperConsole::error);

    ASSERT_TRUE (pumpUntil ([] { return view().hasKeyboardFocus (true); }));
}

TEST_F (DeveloperWindowTest, TheConsoleOutlivesTheWindow)
{
    console().addMessage ("kept", DeveloperConsole::scriptOutput);
    ASSERT_TRUE (showsTheConsole());

    DeveloperWindow::deleteInstance();

    // The view belongs to the console, so deleting the window has to detach it and leave its lines
    // in place.
    EXPECT_EQ (nullptr, view().getParentComponent());
    EXPECT_EQ (1, view().getNumLines());
}
} // namespace developer_window_test
