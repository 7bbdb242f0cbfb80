/*
 * Drives DesktopSessionWindows in two ways: directly through its own methods, then through the
 * controls of a session built on the test rig. The store's content is a stub that writes the item
 * numbers it receives into a vector owned by the test, so what reached the store can be checked
 * from outside. Alerts are found by scanning the JUCE desktop's component list, before and after
 * the action that raises one.
 */
#include "engine/session/DesktopSessionWindows.h"
#include "engine/session/tests/PackTestSupport.h"

#include <gtest/gtest.h>

namespace
{
/** A store's content that records the items it was asked to show. */
class SessionWindowsStoreView final : public juce::Component, public quelbrane_engine::StoreItemView
{
public:
    explicit SessionWindowsStoreView (std::vector<int>& shownItems) : shown (shownItems) { setSize (640, 480); }
    void showItem (int item) override { shown.push_back (item); }
    // Refers to the test's own vector, which must outlive this component; both tests declare it
    // ahead of the windows object, so it is destroyed later.
    std::vector<int>& shown;
};

int sessionWindowsAlertCount()
{
    int alerts = 0;
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)) != nullptr)
            ++alerts;
    return alerts;
}

void closeSessionWindowsAlerts()
{
    // Counting down keeps the indexes still to be visited valid if an alert leaves the desktop
    // during the loop.
    for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Desktop::getInstance().getComponent (i)))
            alert->exitModalState (0);
    // Ending a modal state is completed by a later message, so the queue is run before returning.
    quelbrane_testing::flushPostedMessages();
}
} // namespace

TEST (SessionWindowsDesktop, TheStoreIsADialogWindowTheSessionOpensShowsItemsInAndCloses)
{
    std::vector<int> shown;
    std::vector<bool> preferences;
    quelbrane_engine::DesktopSessionWindows::Hooks hooks;
    hooks.makeStoreComponent = [&shown] { return std::make_unique<SessionWindowsStoreView> (shown); };
    hooks.showPreferences = [&preferences] (bool show) { preferences.push_back (show); };
    quelbrane_engine::DesktopSessionWindows windows (hooks);

    windows.openStore();
    auto* window = windows.getStoreWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Store");
    EXPECT_EQ (window->getBackgroundColour(), juce::Colour (0xff1f1f1fu));
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (windows.isStoreVisible());
    windows.showStoreItem (4);
    EXPECT_EQ (shown, std::vector<int> { 4 });

    // Its close button hides it; opening again shows the same window.
    window->closeButtonPressed();
    EXPECT_FALSE (windows.isStoreVisible());
    windows.openStore();
    EXPECT_EQ (windows.getStoreWindow(), window);
    EXPECT_TRUE (windows.isStoreVisible());

    // Unlike the close button, this gives the window up: the getter answers null afterwards, and
    // `window` must not be used past this point.
    windows.closeStore();
    EXPECT_EQ (windows.getStoreWindow(), nullptr);
    EXPECT_FALSE (windows.isStoreVisible());

    windows.showPreferences (true);
    EXPECT_TRUE (windows.isPreferencesShown());
    windows.showPreferences (false);
    // Both calls must reach the hook, in order and once each.
    EXPECT_EQ (preferences, (std::vector<bool> { true, false }));
    EXPECT_FALSE (windows.isPreferencesShown());
}

TEST (SessionWindowsDesktop, TheSessionsControlsOpenTheStoreAndWarnOnTheDesktop)
{
    std::vector<int> shown;
    quelbrane_engine::DesktopSessionWindows::Hooks hooks;
    hooks.makeStoreComponent = [&shown] { return std::make_unique<SessionWindowsStoreView> (shown); };
    quelbrane_engine::DesktopSessionWindows windows (hooks);
    session_rig::SessionTestRig::Options options;
    // The rig receives a plain pointer, so `windows` is declared before it and outlives it.
    options.windows = &windows;
    session_rig::SessionTestRig rig (session_rig::videoEdition (true), options);
    auto& centre = *rig.centre;
    using quelbrane_engine::Session;

    ASSERT_TRUE (pack_testing::performSessionControl (centre, Session::showStoreControl,
                                                      control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (true))));
    ASSERT_NE (windows.getStoreWindow(), nullptr);
    EXPECT_TRUE (windows.getStoreWindow()->isVisible());
    // The control reads back the store's state, so it must turn true here and false after the
    // closing action below.
    EXPECT_TRUE (pack_testing::readSessionControl (centre, Session::showStoreControl).getLogic());
    rig.session->showStoreItem (2);
    EXPECT_EQ (shown, std::vector<int> { 2 });
    ASSERT_TRUE (pack_testing::performSessionControl (centre, Session::showStoreControl,
                                                      control::ControlAction (control::ControlAction::SetLogic, control::ControlValue::logic (false))));
    EXPECT_EQ (windows.getStoreWindow(), nullptr);
    EXPECT_FALSE (pack_testing::readSessionControl (centre, Session::showStoreControl).getLogic());

    // The video edition's warning is an alert on the desktop, shown without waiting.
    const int before = sessionWindowsAlertCount();
    ASSERT_TRUE (pack_testing::performSessionControl (centre, Session::exclusiveModeControl,
                                                      control::ControlAction (control::ControlAction::SetInteger, control::ControlValue::integer (3))));
    // The alert may need messages to run before it appears, so they are pumped until the count is
    // one above `before`. Comparing with the earlier count tolerates alerts that were already
    // open: 2 must become 3.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return sessionWindowsAlertCount() == before + 1; }));
    closeSessionWindowsAlerts();
}
