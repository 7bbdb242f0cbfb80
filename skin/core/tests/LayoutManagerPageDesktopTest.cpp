/*
 * Checks how a page behaves towards real windows and the desktop. Each test hands the layout
 * manager a window, or none, through setUp before it loads a page, because the page is shown in
 * whatever window the manager holds at that time. The tests then compare desktop and component
 * counts, visibility, or key bindings before and after a reload, a clear or a second setUp.
 */
#include "skin/core/tests/RecordingDebugTools.h"
#include "skin/core/tests/LayoutPageTestSupport.h"

namespace sorvane_page_test
{
TEST_F (LayoutPage, DesktopComponentsGoWithThePage)
{
    // The false keeps this window off the desktop, so it plays no part in the counts below.
    juce::ResizableWindow window ("page", false);
    window.setSize (400, 300);
    layout().setUp (&window, nullptr, 0, 0, false, false);
    skin.files["application.xml"] = R"x(<page><head><style>
        <floating isOnDesktop="1" x="10" y="10" width="50" height="40"/></style></head>
        <body><block id="panel" class="floating"><block id="inPanel"/></block></body></page>)x";

    ASSERT_EQ (layout().loadPage (&skin.source(), 0, true, true, true, nullptr), 0);
    ASSERT_NE (find ("panel"), nullptr);
    ASSERT_TRUE (find ("panel")->isOnDesktop());
    // The counts are compared with this baseline, not with fixed numbers, since other components
    // may be alive in the process.
    const int desktopBefore = juce::Desktop::getInstance().getNumComponents();
    const int live = LayoutComponent::getNumLive();

    // Two rounds, so that anything a reload leaves behind adds up and shows.
    for (int i = 0; i < 2; ++i)
        EXPECT_FALSE (layout().reloadSkin (true, true, true, -1, true));
    EXPECT_EQ (LayoutComponent::getNumLive(), live);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore);

    layout().clearPage (true, true, true, false);
    // Exactly one fewer: the panel was on the desktop by itself, while inPanel was only its child.
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), desktopBefore - 1);
    EXPECT_EQ (find ("panel"), nullptr);
}

TEST_F (LayoutPage, AComponentShowsOnceItsWindowIsOnScreen)
{
    juce::ResizableWindow window ("page", false);
    window.setSize (400, 300);
    layout().setUp (&window, nullptr, 0, 0, false, false);
    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);

    // The component has been built, but its window is not on the desktop yet. An id that names
    // nothing gives the same answer.
    EXPECT_FALSE (layout().isComponentShowing ("a"));
    EXPECT_FALSE (layout().isComponentShowing ("nothing"));
    window.addToDesktop();
    window.setVisible (true);
    EXPECT_TRUE (layout().isComponentShowing ("a"));
    // The window is local to the test, so the page is taken out of it first.
    layout().clearPage (true, true, true, false);
}

// Without a window of its own to show the page in, the standalone program makes one.
TEST_F (LayoutPage, DebugModeBindsTheFunctionKeys)
{
    // Installed before setUp, since that is the call that makes the tools.
    RecordingDebugTools::Installed tools;
    layout().setUp (nullptr, nullptr, 0, 0, true, false);
    juce::ApplicationCommandInfo info (0x2001);
    layout().getCommandInfo (0x2001, info);
    ASSERT_EQ (info.defaultKeypresses.size(), 1);
    EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (juce::KeyPress::F5Key));

    juce::ApplicationCommandInfo open (0x2004);
    layout().getCommandInfo (0x2004, open);
    ASSERT_EQ (open.defaultKeypresses.size(), 1);
    EXPECT_EQ (open.defaultKeypresses[0], juce::KeyPress (juce::KeyPress::F5Key, juce::ModifierKeys::ctrlModifier, 0));
    ASSERT_NE (layout().getDebugTools(), nullptr);

    ASSERT_NE (layout().getMainWindow(), nullptr);
    EXPECT_TRUE (layout().getMainWindow()->isOnDesktop());
    ASSERT_NE (layout().getCommandManager(), nullptr);
    // The command manager holds its own key mappings, apart from the defaults that getCommandInfo
    // lists, so both are checked.
    EXPECT_TRUE (layout().getCommandManager()->getKeyMappings()->containsMapping (0x2001, juce::KeyPress (juce::KeyPress::F5Key)));

    ASSERT_EQ (load ("<page><body><block id=\"a\"/></body></page>"), 0);
    EXPECT_EQ (tools.latest->body, layout().getRootComponent());
    EXPECT_EQ (layout().getMainWindow()->getContentComponent(), &tools.latest->proxy);

    // The main window and command manager stay; the tools and the F5 mapping go, and the body
    // becomes the window's direct content.
    layout().setUp (nullptr, nullptr, 0, 0, false, false);
    EXPECT_EQ (layout().getDebugTools(), nullptr);
    EXPECT_FALSE (layout().getCommandManager()->getKeyMappings()->containsMapping (0x2001, juce::KeyPress (juce::KeyPress::F5Key)))
        << "F5 is bound only with the debug window";
    EXPECT_EQ (layout().getMainWindow()->getContentComponent(), layout().getRootComponent());
}
} // namespace sorvane_page_test
