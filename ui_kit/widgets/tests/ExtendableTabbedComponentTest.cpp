/*
 * Checks a tabbed component that can grow and shrink: tab naming, ownership of the content,
 * notifications and the placement of its add and remove buttons. A test subclass supplies new
 * pages and records the hooks the component calls, while each page counts its own destruction.
 * Together they show who deletes a page and whether a removal was announced. Button clicks are
 * posted, so those tests flush the message queue before they look at the result.
 */
#include "ui_kit/widgets/ExtendableTabbedComponent.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace kelt
{
namespace extendable_tabs_tests
{
/** Counts its deletions. */
struct Page : juce::Component
{
    explicit Page (int& deletions) : deleted (deletions) {}
    ~Page() override { ++deleted; }
    int& deleted;
};

/** Records the operations the tabs call; the add button makes pages. */
struct Pages : ExtendableTabbedComponent<Page>
{
    explicit Pages (juce::TabbedButtonBar::Orientation o = juce::TabbedButtonBar::TabsAtTop) : ExtendableTabbedComponent (o) {}

    // Sets the flag along with the new page, which hands the page over to the tabs: they delete it
    // when its tab goes.
    void createTabContent (TabInfo& info) override
    {
        info.content = new Page (deletions);
        info.deleteAtTabRemoval = true;
    }
    void tabAdded (Page* page) override { added.push_back (page); }
    void tabRemoved (Page* page) override { removed.push_back (page); }
    // Joins index and name with a space, so a change to the second tab is logged as "1 Tab 2".
    void currentTabChanged (int index, const juce::String& name) override { changes.add (juce::String (index) + " " + name); }

    int deletions = 0;
    std::vector<Page*> added, removed;
    juce::StringArray changes;
};

TEST (ExtendableTabbedComponent, TabsAreNamedByTheirPlaceAndOnlyFlaggedContentIsDeletedOnRemoval)
{
    Pages tabs;
    EXPECT_EQ (tabs.getAddButton().getButtonText(), "+");
    EXPECT_EQ (tabs.getRemoveButton().getButtonText(), "-");
    EXPECT_FALSE (tabs.getAddButton().isVisible() || tabs.getRemoveButton().isVisible());

    const Pages::TabInfo defaults;
    EXPECT_EQ (defaults.backgroundColour, juce::Colour (255, 255, 255));
    EXPECT_EQ (defaults.content, nullptr);
    EXPECT_FALSE (defaults.deleteAtTabRemoval);
    EXPECT_EQ (defaults.insertIndex, -1);

    // This page lives on the stack, so it is added without the deletion flag; the tabs must not
    // delete it.
    Page kept (tabs.deletions);
    // The last argument turns the notification off, so only the page from addNewTab ends up in
    // added.
    tabs.addTab ({ juce::Colours::red, &kept, false, -1 }, false);
    tabs.addNewTab();
    EXPECT_EQ (tabs.getTabbedComponent().getTabNames(), juce::StringArray ("Tab 1", "Tab 2"));
    EXPECT_EQ (tabs.getTabbedComponent().getTabBackgroundColour (0), juce::Colours::red);
    EXPECT_EQ (tabs.getTabbedComponent().getCurrentTabIndex(), 1) << "the new tab is current";
    ASSERT_EQ (tabs.added.size(), 1u) << "only the notified addition";
    EXPECT_EQ (tabs.getTabContent (1), tabs.added[0]);
    EXPECT_EQ (tabs.getTabContent (0), &kept);
    // The ownership flag travels with the content as a component property.
    EXPECT_FALSE ((bool) kept.getProperties()["deleteAtTabRemoval"]);
    EXPECT_TRUE ((bool) tabs.added[0]->getProperties()["deleteAtTabRemoval"]);
    for (const int outside : { -1, 2, 100 })
        EXPECT_EQ (tabs.getTabContent (outside), nullptr) << outside;

    // removeCurrentTab acts on the current tab, which is the new one at this point, so the first
    // tab is selected beforehand.
    tabs.getTabbedComponent().setCurrentTabIndex (0);
    tabs.removeCurrentTab (true);
    EXPECT_EQ (tabs.removed, std::vector<Page*> { &kept });
    EXPECT_EQ (tabs.deletions, 0) << "not flagged";
    // Names follow the position: the former "Tab 2" moves to the first place and becomes "Tab 1".
    EXPECT_EQ (tabs.getTabbedComponent().getTabNames(), juce::StringArray ("Tab 1")) << "renamed";

    tabs.removeAllTabs (false);
    EXPECT_EQ (tabs.getNumTabs(), 0);
    // This is the flagged page; the kept one was not counted when its tab was removed.
    EXPECT_EQ (tabs.deletions, 1);
    EXPECT_EQ (tabs.removed.size(), 1u) << "without notification";
    tabs.removeCurrentTab (true);
    EXPECT_EQ (tabs.removed.size(), 1u) << "nothing to remove";
}

TEST (ExtendableTabbedComponent, TheButtonsAddAndRemoveAndTheTabBarAnnouncesTheCurrentTab)
{
    Pages tabs;
    // The buttons start hidden, and triggerClick works all the same. Both clicks wait in the queue
    // until the flush.
    tabs.getAddButton().triggerClick();
    tabs.getAddButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_EQ (tabs.getNumTabs(), 2);
    EXPECT_EQ (tabs.changes[tabs.changes.size() - 1], "1 Tab 2");

    tabs.getRemoveButton().triggerClick();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (tabs.getNumTabs(), 1);
    EXPECT_EQ (tabs.deletions, 1);
    // One tab is left but none is current: the index is -1 and the name is empty, which leaves the
    // trailing space.
    EXPECT_EQ (tabs.changes[tabs.changes.size() - 1], "-1 ") << "the tab bar leaves no tab current after the current one";
}

TEST (ExtendableTabbedComponent, DestroyingItDeletesTheFlaggedContentWithoutNotification)
{
    // The counter lives outside the block so that it can be read after the tabs are gone.
    int deletions = 0;
    {
        Pages tabs;
        tabs.addTab ({ juce::Colours::white, new Page (deletions), true, -1 }, true);
        tabs.addTab ({ juce::Colours::white, new Page (deletions), true, -1 }, true);
    }
    EXPECT_EQ (deletions, 2);
}

// The points are the top left corners of the two buttons, which are 20 by 20 in each case.
struct PlacementCase
{
    juce::TabbedButtonBar::Orientation orientation;
    juce::Point<int> add, remove;
};

TEST (ExtendableTabbedComponent, TheButtonsSitInTheCornerOfTheTabBar)
{
    // In a 400 by 300 component with a gap of 5, the remove button sits at 400 - 20 - 5 = 375 or
    // 300 - 20 - 5 = 275, and the add button comes 25 before it. They stand side by side on a
    // horizontal bar and one above the other on a vertical one.
    const PlacementCase cases[] = { { juce::TabbedButtonBar::TabsAtTop, { 350, 5 }, { 375, 5 } },
                                    { juce::TabbedButtonBar::TabsAtBottom, { 350, 275 }, { 375, 275 } },
                                    { juce::TabbedButtonBar::TabsAtLeft, { 5, 250 }, { 5, 275 } },
                                    { juce::TabbedButtonBar::TabsAtRight, { 375, 250 }, { 375, 275 } } };
    for (const auto& c : cases)
    {
        Pages tabs (c.orientation);
        tabs.setSize (400, 300);
        EXPECT_EQ (tabs.getTabbedComponent().getBounds(), juce::Rectangle<int> (0, 0, 400, 300));
        EXPECT_EQ (tabs.getAddButton().getBounds(), juce::Rectangle<int> (c.add.x, c.add.y, 20, 20)) << (int) c.orientation;
        EXPECT_EQ (tabs.getRemoveButton().getBounds(), juce::Rectangle<int> (c.remove.x, c.remove.y, 20, 20)) << (int) c.orientation;
    }
}
} // namespace extendable_tabs_tests
} // namespace kelt
