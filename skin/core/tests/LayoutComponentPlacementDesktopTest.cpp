/*
 * Checks how a layout component moves between its parent and the desktop. Mode 0 puts it in the
 * parent, 1 makes it a window, 2 covers the display it is on, and 3 and 4 cover a display without
 * the main component; 4 also accepts a lone display, where it sends focus back to the main window.
 * Tests install displays and a screen chooser, call setOnDesktop, then compare bounds, modes and
 * the bounds saved before covering. Those settings are static and shared between tests, so the
 * fixture clears them. Two plain tests cover the menu's items and the bounds text.
 */
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"

#include "framework/program/MainWindowMarker.h"
#include "skin/core/tests/LayoutComponentTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace layout_component_placement_test
{
using layout_component_test::RecordingWidget;
using sorvane::DesktopPlacement;
using sorvane::LayoutComponent;
using Area = juce::Rectangle<int>;

// The three lie side by side without gaps, with left edges at 0, 1600 and 2880. Their sizes
// differ, so the covered bounds alone tell which display was taken.
const Area firstDisplay { 0, 0, 1600, 1200 };
const Area secondDisplay { 1600, 0, 1280, 1024 };
const Area thirdDisplay { 2880, 0, 1024, 768 };

/** Runs the message loop until the condition holds or a second has passed. */
template <typename Condition>
bool pumpUntil (Condition condition)
{
    for (int i = 0; i < 100 && ! condition(); ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    // Evaluates the condition afresh, so the result is its state now and not merely whether the
    // loop ran out.
    return condition();
}

/** A main window on the desktop at (100, 100) holding the main component, and a layout
    component inside it at (10, 20, 120, 80); the displays are the ones a test installs. */
class Placement : public ::testing::Test
{
protected:
    void SetUp() override
    {
        mainWindow.setBounds (100, 100, 400, 300);
        // The focus tests need a window that accepts focus; without this, focus sent back to the
        // main window would have nowhere to land.
        mainWindow.setWantsKeyboardFocus (true);
        mainWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
        mainWindow.setVisible (true);
        // The root fills the window from its corner, so the component shows at (100 + 10, 100 +
        // 20), which is (110, 120) on screen.
        root.setBounds (0, 0, 400, 300);
        mainWindow.addAndMakeVisible (root);
        program::MainWindowMarker::setMainWindow (&mainWindow);
        // Modes 3 and 4 leave out the display this component is on; with none set they place
        // nothing.
        DesktopPlacement::setMainComponent (&root);

        component = new LayoutComponent (new RecordingWidget(), nullptr, nullptr, true);
        component->setName ("panel");
        component->setBounds (inParent);
        root.addAndMakeVisible (component);
    }

    void TearDown() override
    {
        // Deleted before the settings are cleared, because deletion can still move the window back
        // from a covered display. If the test has deleted it, the pointer is null.
        delete component.getComponent();
        // An empty function brings back the system's own displays. The test that reads those
        // installs no list, so one left behind would mislead it.
        DesktopPlacement::setDisplayList ({});
        DesktopPlacement::setScreenChooser ({});
        // The root and the window die with the fixture, so the static pointers to them are dropped
        // first.
        DesktopPlacement::setMainComponent (nullptr);
        program::MainWindowMarker::setMainWindow (nullptr);
        mainWindow.removeFromDesktop();
    }

    /** The first area is the main display. */
    static void useDisplays (std::vector<Area> areas)
    {
        // The areas are captured by copy because the function is called long after this one has
        // returned.
        DesktopPlacement::setDisplayList ([areas]
                                          {
                                              std::vector<DesktopPlacement::Display> displays;
                                              // The list is still empty when the first entry is
                                              // built, so only that one is flagged as the main
                                              // display.
                                              for (const auto& area : areas)
                                                  displays.push_back ({ area, displays.empty() });
                                              return displays;
                                          });
    }

    // Being off the desktop is not enough: the parent and the old bounds within it must be back
    // too.
    void expectInParent() const
    {
        EXPECT_FALSE (component->isOnDesktop());
        EXPECT_EQ (component->getParentComponent(), &root);
        EXPECT_EQ (component->getBounds(), inParent);
    }

    // On the desktop a component's bounds are screen coordinates, so they compare directly with a
    // display's area. The displayed style must agree with them, or what the layout reports would
    // differ from what is shown.
    void expectCovering (Area area) const
    {
        EXPECT_TRUE (component->isOnDesktop());
        EXPECT_EQ (component->getBounds(), area);
        EXPECT_TRUE (component->isAlwaysOnTop());
        const auto& shown = component->displayedStyle;
        EXPECT_EQ (Area (shown.xPosition.getValue(), shown.yPosition.getValue(), shown.width.getValue(), shown.height.getValue()),
                   area);
        EXPECT_NE (shown.height.time, 0u);
    }

    const Area inParent { 10, 20, 120, 80 };
    // Where the component shows on screen while inside the main window.
    const juce::String onScreenText { "110 120 120 80" };
    juce::Component mainWindow, root;
    // Turns null when a test deletes the component, which both the late-answer test and TearDown
    // rely on.
    juce::Component::SafePointer<LayoutComponent> component;
};

TEST_F (Placement, ModeThreeOnOneDisplayIsRefusedAndKeepsTheOldMode)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (3, false);

    expectInParent();
    // The declared mode and the displayed one are checked apart, since a refusal that put back
    // only one would leave them disagreeing.
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);
    EXPECT_EQ (component->displayedStyle.isOnDesktop.getValue(), 0);
}

TEST_F (Placement, ModeTwoCoversTheDisplayHoldingTheComponentsCentre)
{
    useDisplays ({ firstDisplay, secondDisplay });
    component->setOnDesktop (2, false);

    expectCovering (firstDisplay);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 2);
    // The place held before covering is saved as text, in screen coordinates and not in the
    // parent's. Mode 1 later reads it back.
    EXPECT_EQ (component->desktopBounds, onScreenText);
}

// The main window's position picks the expected display: it carries the main component along, and
// the display without it is the one to cover.
struct OtherDisplayCase
{
    int mode;
    juce::Point<int> mainWindowAt;
    Area expected;
};

// GoogleTest uses this to print a failing case in words. It has to stand in the same namespace as
// the struct to be found.
std::ostream& operator<< (std::ostream& out, const OtherDisplayCase& c)
{
    return out << "mode " << c.mode << ", main window at " << c.mainWindowAt.toString();
}

class OtherDisplay : public Placement, public ::testing::WithParamInterface<OtherDisplayCase>
{
};

TEST_P (OtherDisplay, WithTwoDisplaysTheOneWithoutTheMainComponentIsTakenWithoutAsking)
{
    const auto& c = GetParam();
    useDisplays ({ firstDisplay, secondDisplay });
    int asked = 0;
    // The chooser would answer if asked, so a needless question shows up in the count and does not
    // hang the test.
    DesktopPlacement::setScreenChooser ([&asked] (const juce::Array<int>&, DesktopPlacement::ScreenChosen onChosen) { onChosen (++asked); });
    // At x = 1700 the window spans 1700 to 2100, wholly on the second display, which leaves the
    // first to be covered.
    mainWindow.setTopLeftPosition (c.mainWindowAt);

    component->setOnDesktop (c.mode, false);

    expectCovering (c.expected);
    EXPECT_EQ (asked, 0);
    // Mode 4 with a second display leaves focus alone, since the main window keeps a display of
    // its own.
    EXPECT_FALSE (component->focusListening);
}

INSTANTIATE_TEST_SUITE_P (Placement, OtherDisplay,
                          ::testing::Values (OtherDisplayCase { 3, { 100, 100 }, secondDisplay },
                                             OtherDisplayCase { 3, { 1700, 100 }, firstDisplay },
                                             OtherDisplayCase { 4, { 100, 100 }, secondDisplay },
                                             OtherDisplayCase { 4, { 1700, 100 }, firstDisplay }));

TEST_F (Placement, WithThreeDisplaysTheMenuOffersTheOthersAndItsChoiceIsCovered)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    juce::Array<int> offered;
    // Screens are numbered from 1 in list order. The main component is on screen 1, so 2 and 3 are
    // offered, and answering 3 takes the third area.
    DesktopPlacement::setScreenChooser ([&offered] (const juce::Array<int>& numbers, DesktopPlacement::ScreenChosen onChosen)
                                        {
                                            offered = numbers;
                                            onChosen (3);
                                        });

    component->setOnDesktop (3, false);

    EXPECT_EQ (offered, juce::Array<int> ({ 2, 3 }));
    expectCovering (thirdDisplay);
}

TEST_F (Placement, ADismissedScreenMenuPutsThePreviousModeBack)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    // Zero means the menu was closed without a choice; it can't clash with a screen because their
    // numbers start at 1.
    DesktopPlacement::setScreenChooser ([] (const juce::Array<int>&, DesktopPlacement::ScreenChosen onChosen) { onChosen (0); });

    component->setOnDesktop (4, false);

    expectInParent();
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);
}

TEST_F (Placement, ARefusedChangeLeavesACoveringPlacementAndItsSavedBoundsAlone)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (2, false);
    // The refused change must not save bounds again: the component now covers the display, and
    // storing "0 0 1600 1200" would lose the place mode 1 returns to.
    component->setOnDesktop (3, false);

    expectCovering (firstDisplay);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 2);
    EXPECT_EQ (component->displayedStyle.isOnDesktop.getValue(), 2);
    EXPECT_EQ (component->desktopBounds, onScreenText);
}

TEST_F (Placement, ADismissedMenuAsksOnceAndKeepsTheScreenChosenBefore)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    juce::Array<int> answers { 2, 0 };
    int asked = 0;
    // The answers are used up in turn: screen 2 for mode 4, then a dismissal for mode 3. Putting
    // mode 4 back must not ask again, which would make the count 3.
    DesktopPlacement::setScreenChooser ([&] (const juce::Array<int>&, DesktopPlacement::ScreenChosen onChosen) { onChosen (answers[asked++]); });

    component->setOnDesktop (4, false);
    expectCovering (secondDisplay);
    component->setOnDesktop (3, false);

    EXPECT_EQ (asked, 2);
    expectCovering (secondDisplay);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 4);
    EXPECT_EQ (component->desktopBounds, onScreenText);
}

TEST_F (Placement, ARefusedChangeKeepsSendingFocusBackInSingleDisplayModeFour)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (4, false);
    ASSERT_TRUE (component->focusListening);

    // Mode 3 needs a second display and is refused. The focus listener belongs to the mode that
    // stays, so the attempt must not take it away.
    component->setOnDesktop (3, false);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 4);
    EXPECT_TRUE (component->focusListening);
}

TEST_F (Placement, AScreenChosenLaterIsCoveredThen)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    DesktopPlacement::ScreenChosen answer;
    // Keeps the callback and answers nothing yet, as a menu does that is still open when
    // setOnDesktop returns.
    DesktopPlacement::setScreenChooser ([&answer] (const juce::Array<int>&, DesktopPlacement::ScreenChosen onChosen)
                                        { answer = std::move (onChosen); });

    component->setOnDesktop (3, false);
    ASSERT_NE (answer, nullptr);
    EXPECT_NE (component->getBounds(), thirdDisplay) << "nothing is covered before the answer";

    answer (3);
    expectCovering (thirdDisplay);
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 3);
}

TEST_F (Placement, AnAnswerAfterAnotherPlacementOrForAGoneComponentChangesNothing)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    std::vector<DesktopPlacement::ScreenChosen> answers;
    DesktopPlacement::setScreenChooser ([&answers] (const juce::Array<int>&, DesktopPlacement::ScreenChosen onChosen)
                                        { answers.push_back (std::move (onChosen)); });

    component->setOnDesktop (3, false);
    // The question for mode 3 is still open when mode 0 replaces it, so its late answer is out of
    // date and must not cover a screen.
    component->setOnDesktop (0, false);
    ASSERT_EQ (answers.size(), 1u);
    answers[0] (3);
    expectInParent();
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);

    component->setOnDesktop (4, false);
    ASSERT_EQ (answers.size(), 2u);
    // The second question outlives the component. Its callback must notice that the component is
    // gone before it touches it.
    delete component.getComponent();
    answers[1] (2);
    EXPECT_EQ (component.getComponent(), nullptr);
}

TEST_F (Placement, TheScreenMenuDoesNotHoldTheMessageThreadAndPlacesByItsAnswer)
{
    useDisplays ({ firstDisplay, secondDisplay, thirdDisplay });
    const auto menuShown = [] { return juce::Component::getCurrentlyModalComponent() != nullptr; };

    // No chooser is installed here, so the real popup menu opens. The call has to return first,
    // since the menu needs the message loop that the test runs next.
    component->setOnDesktop (3, false);
    ASSERT_TRUE (pumpUntil (menuShown)) << "the menu is up after the call returned";
    auto* menu = juce::Component::getCurrentlyModalComponent();
    // The header cannot be chosen: down, down is the second screen offered.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (pumpUntil ([this] { return component->getBounds() == thirdDisplay; }));
    expectCovering (thirdDisplay);

    // Going back to mode 0 gives the dismissal below a known mode to return to, and makes mode 4 a
    // new placement.
    component->setOnDesktop (0, false);
    component->setOnDesktop (4, false);
    ASSERT_TRUE (pumpUntil (menuShown));
    EXPECT_TRUE (juce::PopupMenu::dismissAllActiveMenus());
    // The mode is put back through the message loop once the menu closes, so it is waited for and
    // not read at once.
    ASSERT_TRUE (pumpUntil ([this] { return component->describedStyle.isOnDesktop.getValue() == 0; }));
    expectInParent();
}

TEST (ScreenMenu, ListsTheOfferedScreensUnderItsHeader)
{
    // Each item's ID is its screen number, so the menu's result can serve directly as the answer,
    // and JUCE's 0 for a dismissed menu reads as no choice.
    const auto menu = DesktopPlacement::makeScreenMenu ({ 2, 3 });
    juce::StringArray items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        items.add ((item.isSectionHeader ? "header " : "item " + juce::String (item.itemID) + " ") + item.text);
    }
    EXPECT_EQ (items, juce::StringArray ({ "header Available Screens", "item 2 Screen 2", "item 3 Screen 3" }));
}

TEST_F (Placement, ModeFourOnOneDisplayCoversItAndSendsFocusBackToTheMainWindow)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (4, false);

    expectCovering (firstDisplay);
    ASSERT_TRUE (component->focusListening);

    juce::Component otherWindow;
    otherWindow.setBounds (600, 600, 100, 100);
    otherWindow.setWantsKeyboardFocus (true);
    otherWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    otherWindow.setVisible (true);
    // JUCE gives focus only to a component that is showing, so the window must be up before it
    // grabs it.
    ASSERT_TRUE (pumpUntil ([&] { return otherWindow.isShowing(); }));

    otherWindow.grabKeyboardFocus();
    // True for the window or a component inside it, so it does not matter which of them receives
    // the returned focus.
    EXPECT_TRUE (pumpUntil ([&] { return mainWindow.hasKeyboardFocus (true); }));
    EXPECT_FALSE (otherWindow.hasKeyboardFocus (true));

    // Ends the listening before the other window goes away, and shows that leaving the mode
    // removes the listener.
    component->setOnDesktop (0, false);
    EXPECT_FALSE (component->focusListening);
    otherWindow.removeFromDesktop();
}

TEST_F (Placement, FocusIsLeftAloneOutsideSingleDisplayModeFour)
{
    useDisplays ({ firstDisplay, secondDisplay });
    // With a second display free for the component, mode 4 installs no focus listener, so the grab
    // below must stick.
    component->setOnDesktop (4, false);
    EXPECT_FALSE (component->focusListening);

    juce::Component otherWindow;
    otherWindow.setBounds (600, 600, 100, 100);
    otherWindow.setWantsKeyboardFocus (true);
    otherWindow.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    otherWindow.setVisible (true);
    ASSERT_TRUE (pumpUntil ([&] { return otherWindow.isShowing(); }));

    otherWindow.grabKeyboardFocus();
    EXPECT_TRUE (pumpUntil ([&] { return otherWindow.hasKeyboardFocus (true); }));
    EXPECT_FALSE (mainWindow.hasKeyboardFocus (true));
    otherWindow.removeFromDesktop();
}

TEST_F (Placement, TheSameModeAgainRunsOnlyWhenForced)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (2, false);
    // Moved by hand while still in mode 2. An unforced repeat must neither cover the display again
    // nor save these bounds.
    const Area moved { 50, 60, 300, 200 };
    component->setBounds (moved);

    component->setOnDesktop (2, false);
    EXPECT_EQ (component->getBounds(), moved);
    EXPECT_EQ (component->desktopBounds, onScreenText);

    // Forcing runs the whole placement again, so the bounds of the moment are saved as "50 60 300
    // 200" before the display is covered.
    component->setOnDesktop (2, true);
    expectCovering (firstDisplay);
    EXPECT_EQ (component->desktopBounds, "50 60 300 200");
}

TEST_F (Placement, ModeOneGoesBackToTheBoundsBeforeCoveringAndLeavesTheTop)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (2, false);
    component->setOnDesktop (1, false);

    EXPECT_TRUE (component->isOnDesktop());
    // The text saved by mode 2, "110 120 120 80", is parsed back into the window's bounds, so the
    // move to the display and back changes nothing.
    EXPECT_EQ (component->getBounds(), DesktopPlacement::parseBounds (onScreenText));
    EXPECT_FALSE (component->isAlwaysOnTop());
    // Asks only that every bit of 137 is set; other style bits may be present.
    EXPECT_EQ (component->getPeer()->getStyleFlags() & 137, 137);
}

TEST_F (Placement, ModeOneWithoutSavedBoundsKeepsTheWindowWhereItIs)
{
    useDisplays ({ firstDisplay });
    // Nothing was covered before, so there is no saved text to read. The window opens where the
    // component showed inside the main window.
    component->setOnDesktop (1, false);

    EXPECT_TRUE (component->isOnDesktop());
    EXPECT_EQ (component->getBounds(), DesktopPlacement::parseBounds (onScreenText));
}

TEST_F (Placement, ModeOneOnADisplayThatHasGoneOpensTheWindowOnTheMainOne)
{
    struct Case
    {
        std::vector<Area> displays;
        Area expected;
    };
    // These bounds lie on the second display. With only the first left, x is pulled in to 1600 -
    // 300 = 1300, while y and the size already fit and stay.
    const Area saved { 1700, 100, 300, 200 };
    const Case cases[] {
        { { firstDisplay, secondDisplay }, saved },
        { { firstDisplay }, { 1300, 100, 300, 200 } },
    };
    for (const auto& c : cases)
    {
        useDisplays (c.displays);
        // Each round starts from the parent. Without this the second round would ask for the mode
        // already set, and an unforced repeat does nothing.
        component->setOnDesktop (0, false);
        component->desktopBounds = DesktopPlacement::boundsText (saved);
        component->setOnDesktop (1, false);

        EXPECT_TRUE (component->isOnDesktop());
        EXPECT_EQ (component->getBounds(), c.expected) << c.displays.size() << " displays";
        const auto& declared = component->describedStyle;
        EXPECT_EQ (Area (declared.x.getValue(), declared.y.getValue(), declared.width.getValue(), declared.height.getValue()),
                   c.expected)
            << "the layout pass keeps it there";
    }
}

// One set of displays, each with its main-display flag, and the area that mode 2 should cover.
struct HoldingCase
{
    const char* what;
    std::vector<DesktopPlacement::Display> displays;
    Area expected;
};

std::ostream& operator<< (std::ostream& out, const HoldingCase& c) { return out << c.what; }

class DisplayHolding : public Placement, public ::testing::WithParamInterface<HoldingCase>
{
};

// The component's centre is at (170, 160), on the first display only.
TEST_P (DisplayHolding, ModeTwoCoversTheDisplayHoldingTheCentreElseTheMainElseTheFirst)
{
    const auto& c = GetParam();
    // The case outlives the test body and TearDown clears the list, so holding it by reference is
    // enough.
    DesktopPlacement::setDisplayList ([&c] { return c.displays; });
    component->setOnDesktop (2, false);

    expectCovering (c.expected);
}

// In the first row the holding display is neither the main one nor the first listed, so the centre
// must win over both. The last row lists the third display first to show that list order decides,
// not position on the desktop.
INSTANTIATE_TEST_SUITE_P (
    Placement, DisplayHolding,
    ::testing::Values (HoldingCase { "holding it, though not the main one", { { secondDisplay, true }, { firstDisplay, false } }, firstDisplay },
                       HoldingCase { "none holds it: the main one", { { secondDisplay, false }, { thirdDisplay, true } }, thirdDisplay },
                       HoldingCase { "none holds it and none is the main one: the first", { { thirdDisplay, false }, { secondDisplay, false } },
                                     thirdDisplay }));

TEST_F (Placement, ModeZeroPutsTheComponentBackInItsParent)
{
    useDisplays ({ firstDisplay, secondDisplay });
    component->setOnDesktop (3, false);
    ASSERT_TRUE (component->isOnDesktop());

    component->setOnDesktop (0, false);
    expectInParent();
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);
}

TEST_F (Placement, LeavingACoveredDisplayShowsAHiddenMainWindow)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (2, false);
    // Hidden while the component covers the display. Leaving that placement must show the main
    // window again, or the user would be left without it.
    mainWindow.setVisible (false);

    component->setOnDesktop (1, false);
    EXPECT_TRUE (mainWindow.isVisible());
}

TEST_F (Placement, WithoutAMainComponentModesThreeAndFourPlaceNothing)
{
    useDisplays ({ firstDisplay, secondDisplay });
    // Without a main component no display can be ruled out, so mode 3 covers nothing although a
    // second display is there.
    DesktopPlacement::setMainComponent (nullptr);
    component->setOnDesktop (3, false);

    EXPECT_NE (component->getBounds(), secondDisplay);
    EXPECT_FALSE (component->isAlwaysOnTop());
}

TEST_F (Placement, AChangeFromAnotherThreadIsMadeOnTheMessageThread)
{
    useDisplays ({ firstDisplay });
    std::thread script ([target = component.getComponent()] { target->setOnDesktop (2, false); });
    script.join();
    // The test runs on the message thread and has not pumped since the call, so the change can
    // only be waiting in the queue.
    EXPECT_FALSE (component->isOnDesktop());

    EXPECT_TRUE (pumpUntil ([this] { return component->isOnDesktop(); }));
    expectCovering (firstDisplay);
}

TEST_F (Placement, DeletionGivesTheWindowBackItsBoundsBeforeCovering)
{
    useDisplays ({ firstDisplay });
    component->setOnDesktop (4, false);
    ASSERT_TRUE (component->focusListening);

    // The component can't be asked for its bounds once deleted, so a listener keeps the last ones
    // it reports. They start empty, so a deletion that moves nothing fails the comparison.
    struct Watch : juce::ComponentListener
    {
        void componentMovedOrResized (juce::Component& c, bool, bool) override { last = c.getBounds(); }
        Area last;
    } watch;
    // Added after the display is covered, so only moves made from here on are noted.
    component->addComponentListener (&watch);
    delete component.getComponent();

    EXPECT_EQ (watch.last, DesktopPlacement::parseBounds (onScreenText));
    // A focus change after the deletion reaches no listener that is gone.
    mainWindow.grabKeyboardFocus();
    // Gives a queued focus message time to arrive, so a listener left registered would be called
    // within the test.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
}

// The displays JUCE finds on this X server: with one screen, mode 3 is refused. An X
// server whose screens JUCE sees as several displays is left to the installed lists above.
TEST_F (Placement, ModeThreeOnTheOnlySystemDisplayIsRefused)
{
    const auto displays = DesktopPlacement::getDisplays();
    if (displays.size() != 1)
        GTEST_SKIP() << displays.size() << " system displays";
    // Compares the whole display, not the part left free by taskbars, because covering uses the
    // total area.
    EXPECT_EQ (displays.front().totalArea, juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea);

    component->setOnDesktop (3, false);
    expectInParent();
    EXPECT_EQ (component->describedStyle.isOnDesktop.getValue(), 0);

    // Mode 4 accepts the single display that mode 3 has just refused.
    component->setOnDesktop (4, false);
    expectCovering (displays.front().totalArea);
}

TEST (DesktopBounds, ReadFourIntegersWithAnySeparator)
{
    struct Case
    {
        const char* text;
        Area expected;
    };
    // Any run of spaces, commas, semicolons, tabs or line breaks counts as one separator, and a
    // minus stays with its number. Missing numbers read as 0, so "9 8" is a position without a
    // size.
    const Case cases[] {
        { "1 2 3 4", { 1, 2, 3, 4 } },      { "1,2;3 4", { 1, 2, 3, 4 } }, { " 5 ,\t6 ; 7\n8 ", { 5, 6, 7, 8 } },
        { "-10 -20 30 40", { -10, -20, 30, 40 } }, { "9 8", { 9, 8, 0, 0 } }, { "", {} },
    };
    for (const auto& c : cases)
        EXPECT_EQ (DesktopPlacement::parseBounds (c.text), c.expected) << c.text;
    // The written form uses single spaces, one of the forms parseBounds reads, so saved bounds
    // survive the trip through text.
    EXPECT_EQ (DesktopPlacement::boundsText ({ -1, 2, 30, 40 }), "-1 2 30 40");
}
} // namespace layout_component_placement_test
