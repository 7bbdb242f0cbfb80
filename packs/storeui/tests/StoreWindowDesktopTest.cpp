/*
 * Opens the store window on a real desktop and checks how long the window and its panel live, and
 * that Escape leaves it open. A hook builds a StoreComponent on the fixture's store whenever the
 * window needs content, and counts each one, which tells a reused panel from a new one. The panel
 * refers to the store, so the windows are destroyed before it.
 */
#include "packs/storeui/StoreComponent.h"
#include "packs/storeui/tests/StoreUiTestSupport.h"

#include "engine/session/DesktopSessionWindows.h"

namespace
{
/** The session's store window with the catalogue panel as its content. */
class StoreWindowDesktop : public storeui_testing::StoreUiFixture
{
protected:
    void SetUp() override
    {
        // Without a display the rest of SetUp is skipped, which leaves both the store and windows
        // null.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        StoreUiFixture::SetUp();
        quelbrane_engine::DesktopSessionWindows::Hooks hooks;
        hooks.makeStoreComponent = [this] {
            ++panelsMade;
            return std::make_unique<quelbrane_engine::StoreComponent> (*store, nullptr);
        };
        windows = std::make_unique<quelbrane_engine::DesktopSessionWindows> (hooks);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp. The base would then dereference a store that
        // was never made, so this returns early.
        if (windows == nullptr)
            return;
        // The window's panel refers to the store. It goes first, and the messages it posted are
        // delivered while the store still exists.
        windows.reset();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        StoreUiFixture::TearDown();
    }

    quelbrane_engine::StoreComponent* panel() const
    {
        auto* window = windows->getStoreWindow();
        return window != nullptr ? dynamic_cast<quelbrane_engine::StoreComponent*> (window->getContentComponent()) : nullptr;
    }

    int panelsMade = 0;
    std::unique_ptr<quelbrane_engine::DesktopSessionWindows> windows;
};

TEST_F (StoreWindowDesktop, OpeningTwiceKeepsOneWindowAndReopeningBuildsANewPanel)
{
    windows->openStore();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return windows->getStoreWindow()->isShowing(); }));
    auto* window = windows->getStoreWindow();
    ASSERT_NE (panel(), nullptr);
    EXPECT_EQ (window->getName(), "Store");
    EXPECT_EQ (panel()->getWidth(), 600);
    EXPECT_EQ (panel()->getHeight(), 640);
    EXPECT_EQ (panel()->getPackList().getBounds(), panel()->getLocalBounds());

    windows->openStore();
    EXPECT_EQ (windows->getStoreWindow(), window);
    EXPECT_EQ (panelsMade, 1);
    // Moves the panel off its first page, so that page 0 after reopening proves a new panel.
    windows->showStoreItem (2);
    EXPECT_EQ (panel()->getPage(), 2);

    // The catalogue reaches the panel's list in the window.
    ASSERT_TRUE (loadCatalogue (storeui_testing::threePacks));
    EXPECT_EQ (panel()->getPackList().getListBox().getModel()->getNumRows(), 3);
    // The row's component is made by the list box once messages run, so the row count alone does
    // not show that it is there.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return panel()->getPackList().getListBox().getComponentForRowNumber (0) != nullptr; }));

    windows->closeStore();
    EXPECT_EQ (windows->getStoreWindow(), nullptr);
    windows->openStore();
    EXPECT_EQ (panelsMade, 2);
    EXPECT_EQ (panel()->getPage(), 0);
}

TEST_F (StoreWindowDesktop, EscapeDoesNotCloseTheStoreWindow)
{
    windows->openStore();
    auto* window = windows->getStoreWindow();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return window->isShowing(); }));
    window->grabKeyboardFocus();
    // Focus arrives asynchronously from the window system. The key is then given to the peer, so
    // it takes the path of a real key press.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return window->getPeer() != nullptr && window->getPeer()->isFocused(); }));
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::escapeKey));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (windows->isStoreVisible());
}
} // namespace
