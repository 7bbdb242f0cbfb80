// The image button on a page in a real window: a press opens its option menu, which a key
// choice or Escape closes; a row's delete button asks in an alert window before the row
// goes; a press opens the popover beside the button, and a script's "showPopover" only
// while the left button is held. Presses go in through the window's peer.

#include "StagePageTestSupport.h"

#include "foundation/core/TimerSource.h"
#include "skin/core/DataSource.h"
#include "skin/widgets/StylableCalloutBox.h"
#include "skin/widgets/StylableImageButtonComponent.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>

namespace stylable_image_button_component_desktop_test
{
using quelbrane_testing::flushPostedMessages;
using quelbrane_testing::pumpUntil;
using sorvane::StylableImageButtonComponent;
using stage_page_test::PageHarness;
using stage_page_test::SkinOnTheFly;

/** The top-level windows on the desktop named so (JUCE names its menu windows "menu"). */
juce::Array<juce::Component*> desktopWindowsNamed (const juce::String& name)
{
    // Hidden windows are left out, so a menu that still exists but is no longer visible does not
    // count as open.
    juce::Array<juce::Component*> found;
    auto& desktop = juce::Desktop::getInstance();
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent (i); c != nullptr && c->getName() == name && c->isVisible())
            found.add (c);
    return found;
}

juce::AlertWindow* findAlertWindow()
{
    auto& desktop = juce::Desktop::getInstance();
    // Returns the first alert in desktop order, whether visible or not, and null when there is
    // none; the tests poll it to learn when the alert appears and when it is gone.
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* alert = dynamic_cast<juce::AlertWindow*> (desktop.getComponent (i)))
            return alert;
    return nullptr;
}

// Searches depth first and starts with the root itself, so a parent is found before its children
// and an earlier child's subtree before a later sibling. Returns null when nothing matches.
template <typename Wanted>
Wanted* findDescendant (juce::Component& root)
{
    if (auto* wanted = dynamic_cast<Wanted*> (&root))
        return wanted;
    for (auto* child : root.getChildren())
        if (auto* wanted = findDescendant<Wanted> (*child))
            return wanted;
    return nullptr;
}

// Counts value notifications, so a test can tell one notification from none or from several.
struct Heard final : StylableImageButtonComponent::Listener
{
    void buttonValueChanged (StylableImageButtonComponent&) override { ++values; }
    int values = 0;
};

// Loads a small skin into a window on the desktop and hands the tests its two buttons. Tests act
// through click() or direct calls, then pump messages before they look at the result, because
// menus, alerts and popovers finish their work in posted messages.
class ButtonOnTheDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
            GTEST_SKIP() << "no display";
        // A modal state that an earlier test closed ends with a posted message.
        flushPostedMessages();

        harness.window.setTopLeftPosition (100, 100);
        // The window goes on the desktop before the skin is loaded; the isShowing() check below
        // can hold only if every parent up to a desktop window is visible.
        harness.window.addToDesktop();
        harness.window.setVisible (true);
        source = PageHarness::openSkin (skin.folder.folder);
        ASSERT_EQ (harness.load (*source), 0);
        combo = widget ("combo");
        popoverButton = widget ("pop");
        ASSERT_NE (combo, nullptr);
        ASSERT_NE (popoverButton, nullptr);
        ASSERT_TRUE (combo->isShowing());
        ASSERT_NE (popoverButton->getPopoverContent(), nullptr);
    }

    void TearDown() override
    {
        // Menus and alerts are closed first, and the messages this posts are run while the harness
        // window and its widgets still exist. The modifier state is global, so it is reset to keep
        // a held button from reaching the next test.
        juce::PopupMenu::dismissAllActiveMenus();
        if (auto* alert = findAlertWindow())
            alert->exitModalState (0);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        flushPostedMessages();
        // TearDown also runs when SetUp skipped, and then the window was never put on the desktop.
        if (harness.window.isOnDesktop())
            harness.window.removeFromDesktop();
    }

    // Returns null both when the id is unknown and when the component's content is of another
    // type.
    StylableImageButtonComponent* widget (const juce::String& id)
    {
        auto* component = harness.find (id);
        return component != nullptr ? dynamic_cast<StylableImageButtonComponent*> (component->getContent()) : nullptr;
    }

    /** A left press and release at the button's centre, as the windowing system sends them. */
    void click (juce::Component& target)
    {
        const auto screenPoint = target.getScreenBounds().getCentre();
        juce::Desktop::setMousePosition (screenPoint);
        // The pointer may reach its new place only after the windowing system has handled the
        // move, so the press waits until the desktop reports the position.
        ASSERT_TRUE (pumpUntil ([screenPoint] { return juce::Desktop::getMousePosition() == screenPoint; }));
        auto* peer = harness.window.getPeer();
        ASSERT_NE (peer, nullptr);
        // The peer expects window coordinates, so the target's centre is converted from screen
        // coordinates.
        const auto local = peer->globalToLocal (screenPoint.toFloat());
        const auto type = juce::MouseInputSource::InputSourceType::mouse;
        auto now = juce::Time::currentTimeMillis();
        const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
        // The button state is set globally as well as passed with the event, so code that reads
        // currentModifiers agrees with the event. It is cleared again before the release is sent.
        juce::ModifierKeys::currentModifiers = left;
        // The time is raised before each event, so the release is stamped one millisecond after
        // the press.
        peer->handleMouseEvent (type, local, left, juce::MouseInputSource::defaultPressure, 0.0f, ++now);
        juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
        peer->handleMouseEvent (type, local, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f, ++now);
    }

    juce::Component* openMenu()
    {
        // Waits for exactly one visible menu window and gives null if that does not happen before
        // the wait ends.
        if (! pumpUntil ([] { return desktopWindowsNamed ("menu").size() == 1; }))
            return nullptr;
        return desktopWindowsNamed ("menu").getFirst();
    }

    // The clock and its scope are declared before the harness, so they are in place when it is
    // built and outlast it on destruction. Time from this clock moves on only when a test advances
    // it.
    core::ManualTimerSource clock;
    core::ScopedTimerSource timerSource { clock };
    PageHarness harness;
    // The page holds two buttons: "combo" with options 1 to 3 and no popover, and "pop" with a
    // popover around the block "inner". SetUp looks both up by these ids.
    SkinOnTheFly skin { { { "application.xml",
                            R"(<application><head><style><box width="400" height="300"/><combo x="20" y="20" width="120" height="20"/>)"
                            R"(<pop x="200" y="20" width="80" height="24"/><inner width="80" height="30"/></style></head>)"
                            R"(<body class="box"><button id="combo" class="combo">Pick<option id="1">one</option>)"
                            R"(<option id="2">two</option><option id="3">three</option></button>)"
                            R"(<button id="pop" class="pop">More<popover><block id="inner" class="inner"/></popover></button>)"
                            R"(</body></application>)" } } };
    std::unique_ptr<sorvane::SkinSourceFile> source;
    StylableImageButtonComponent* combo = nullptr;
    StylableImageButtonComponent* popoverButton = nullptr;
};

TEST_F (ButtonOnTheDesktop, PressOpensTheMenuOnceAndAKeyChoiceSelectsWithNotification)
{
    Heard heard;
    combo->addButtonListener (&heard);

    click (*combo);
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    EXPECT_TRUE (combo->isMenuShown());
    combo->showOptionList();
    flushPostedMessages();
    EXPECT_EQ (desktopWindowsNamed ("menu").size(), 1) << "a second request while it is open does nothing";

    // The first down key highlights "one" and the second "two", so return picks the option with id
    // 2.
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::downKey));
    menu->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The choice reaches the button through the message loop after the key press returns, so the
    // test pumps until the id changes.
    EXPECT_TRUE (pumpUntil ([this] { return combo->getFirstSelectedId() == 2; }));
    EXPECT_FALSE (combo->isMenuShown());
    EXPECT_EQ (combo->getText(), "two");
    EXPECT_EQ (heard.values, 1);
    combo->removeButtonListener (&heard);
}

TEST_F (ButtonOnTheDesktop, EscapeClosesTheMenuWithoutAChoice)
{
    // A selection is made beforehand, so the check at the end shows that Escape keeps the old
    // choice and does not clear it.
    combo->setSelectedId (3, true);
    combo->showOptionList();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);

    menu->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));

    EXPECT_TRUE (pumpUntil ([this] { return ! combo->isMenuShown(); }));
    flushPostedMessages();
    EXPECT_EQ (combo->getFirstSelectedId(), 3);
    EXPECT_TRUE (desktopWindowsNamed ("menu").isEmpty());
}

TEST_F (ButtonOnTheDesktop, ButtonDeletedWhileItsMenuIsOpenLeavesNoMenu)
{
    // Held on the heap so that the test can destroy the button while its menu is still open.
    auto button = std::make_unique<StylableImageButtonComponent>();
    const auto element = juce::parseXML (R"(<button><option id="1">a</option><option id="2">b</option></button>)");
    button->initialiseFromElement ({}, "x", nullptr, nullptr, element.get());
    button->setBounds (20, 60, 80, 20);
    // Adds the button to the window's content component if there is one, otherwise to the window
    // itself; its bounds are relative to whichever is used.
    harness.window.getContentComponent() != nullptr ? harness.window.getContentComponent()->addAndMakeVisible (*button)
                                                   : harness.window.addAndMakeVisible (*button);
    button->showOptionList();
    ASSERT_NE (openMenu(), nullptr);

    button.reset();

    EXPECT_TRUE (pumpUntil ([] { return desktopWindowsNamed ("menu").isEmpty(); }));
    // Runs what the closing menu has posted, now that the button no longer exists.
    flushPostedMessages();
}

// The answer is the text of the alert button to press, rowsLeft is the number of rows out of two
// that must remain, and the name becomes the test's suffix.
struct RemovalCase
{
    const char* name;
    const char* answer;
    int rowsLeft;
};

class ButtonRowRemovalOnTheDesktop : public ButtonOnTheDesktop, public ::testing::WithParamInterface<RemovalCase>
{
};

TEST_P (ButtonRowRemovalOnTheDesktop, DeleteButtonAsksInAnAlertWindowFirst)
{
    sorvane::DataSource rows ("test://kits", sorvane::DataSource::singleSelection, 0);
    for (const auto* text : { "Factory", "Mine" })
    {
        juce::NamedValueSet entry;
        entry.set ("default", text);
        // Only "Mine" carries this entry, so the two rows differ in whether they are marked as
        // user-editable.
        if (juce::String (text) == "Mine")
            entry.set ("userEditableEntryType", "1");
        rows.addEntry (entry);
    }
    rows.addListener (*combo, true);
    // The skin gave this button three options; a count of two shows that the rows have replaced
    // them.
    ASSERT_EQ (combo->getNumOptions(), 2);

    combo->showOptionList();
    auto* menu = openMenu();
    ASSERT_NE (menu, nullptr);
    // The item component may not be in the menu window as soon as that appears, so the test waits
    // for it before using it.
    ASSERT_TRUE (pumpUntil ([menu] { return findDescendant<sorvane::DeletableItemComponent> (*menu) != nullptr; }));
    auto* item = findDescendant<sorvane::DeletableItemComponent> (*menu);
    // triggerClick() posts the click and does not perform it at once, hence the wait for the alert
    // below.
    item->getDeleteButton().triggerClick();

    ASSERT_TRUE (pumpUntil ([] { return findAlertWindow() != nullptr; }));
    auto* alert = findAlertWindow();
    EXPECT_EQ (alert->getName(), "Remove");
    EXPECT_EQ (alert->getNumButtons(), 2);
    // By the time the question is on screen the menu has closed, yet both rows are still there.
    EXPECT_FALSE (combo->isMenuShown());
    EXPECT_EQ (rows.getNumEntries(), 2) << "nothing goes before the answer";

    alert->triggerButtonClick (GetParam().answer);

    EXPECT_TRUE (pumpUntil ([] { return findAlertWindow() == nullptr; }));
    flushPostedMessages();
    EXPECT_EQ (rows.getNumEntries(), GetParam().rowsLeft);
    // The combo belongs to the fixture and outlives this local data source, so it is unregistered
    // before the source is destroyed.
    rows.removeListener (*combo);
}

INSTANTIATE_TEST_SUITE_P (Answers, ButtonRowRemovalOnTheDesktop,
                          ::testing::Values (RemovalCase { "OkRemovesTheRow", "OK", 1 }, RemovalCase { "CancelKeepsIt", "Cancel", 2 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (ButtonOnTheDesktop, PressOpensTheModalPopoverAndClicksOnce)
{
    int clicks = 0;
    popoverButton->onClick = [&clicks] { ++clicks; };

    click (*popoverButton);
    flushPostedMessages();

    auto* box = popoverButton->getPopover();
    ASSERT_NE (box, nullptr);
    EXPECT_TRUE (box->isShowing());
    // Passing false asks whether the box is modal at all, not whether it is the foremost modal
    // component.
    EXPECT_TRUE (box->isCurrentlyModal (false));
    EXPECT_EQ (box->getTarget(), popoverButton);
    EXPECT_TRUE (popoverButton->getPopoverContent()->isShowing());
    EXPECT_EQ (clicks, 1);
}

TEST_F (ButtonOnTheDesktop, ScriptShowPopoverNeedsTheLeftButtonHeld)
{
    popoverButton->setParameter ("showPopover", {});
    flushPostedMessages();
    EXPECT_FALSE (popoverButton->getPopover()->isShowing()) << "no mouse button is down";

    int clicks = 0;
    popoverButton->onClick = [&clicks] { ++clicks; };
    // Only the global modifier state is changed and no mouse event is sent, so a click count of 0
    // is possible here. It is put back before the posted messages run, so the popover must open
    // without the button still being held by then.
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    popoverButton->setParameter ("showPopover", {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    flushPostedMessages();

    EXPECT_TRUE (popoverButton->getPopover()->isShowing());
    EXPECT_EQ (clicks, 0) << "the script's popover does not click";
}

TEST_F (ButtonOnTheDesktop, PopoverNotTriggeredByTheMouseOpensOnlyFromAScript)
{
    // The same kind of button as "pop", but with its popoverTriggeredByMouse parameter set to
    // false.
    const auto element = juce::parseXML (R"(<button><param name="popoverTriggeredByMouse" value="false"/>)"
                                         R"(<popover><block id="own" class="inner"/></popover></button>)");
    StylableImageButtonComponent button;
    button.initialiseFromElement ({}, "x", nullptr, nullptr, element.get());
    button.setBounds (20, 60, 80, 24);
    // The parent is the one that holds the combo's layout component, so the button shares its
    // coordinates; at y = 60 it lies below the combo, which ends at 20 + 20 = 40.
    harness.find ("combo")->getParentComponent()->addAndMakeVisible (button);
    ASSERT_NE (button.getPopoverContent(), nullptr);

    click (button);
    flushPostedMessages();
    EXPECT_FALSE (button.getPopover()->isShowing()) << "the press does not open it";

    juce::ModifierKeys::currentModifiers = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
    button.setParameter ("showPopover", {});
    juce::ModifierKeys::currentModifiers = juce::ModifierKeys();
    flushPostedMessages();
    EXPECT_TRUE (button.getPopover()->isShowing());
    EXPECT_EQ (button.getPopover()->getTarget(), &button);

    // The popover's target is a local object, so the modal state is ended and its posted message
    // handled while the button still exists.
    button.getPopover()->exitModalState (0);
    flushPostedMessages();
}

// The parameter picks what is hidden: true for the button itself, false for the layout component
// around it.
class ButtonHidden : public ButtonOnTheDesktop, public ::testing::WithParamInterface<bool>
{
};

TEST_P (ButtonHidden, ClosesItsOpenPopover)
{
    click (*popoverButton);
    flushPostedMessages();
    auto* box = popoverButton->getPopover();
    ASSERT_TRUE (box->isCurrentlyModal (false));
    // The manual clock has stood still since the click, so it is moved 50 past the guard time;
    // otherwise the box would still be within that time when the button is hidden.
    clock.advance (sorvane::StylableCalloutBox::clickGuardMs + 50.0);

    // In the second case the button's own visible flag stays true and only a parent is hidden, so
    // the popover has to react to the button no longer showing.
    if (GetParam())
        popoverButton->setVisible (false);
    else
        harness.find ("pop")->setVisible (false);
    flushPostedMessages();

    EXPECT_FALSE (box->isCurrentlyModal (false));
    EXPECT_FALSE (popoverButton->getPopoverContent()->isShowing());
}

// The generated names end up in the test names, so they may contain only letters and digits.
INSTANTIATE_TEST_SUITE_P (Cases, ButtonHidden, ::testing::Values (true, false),
                          [] (const auto& info) { return std::string (info.param ? "ButtonItself" : "ItsLayoutComponent"); });
} // namespace stylable_image_button_component_desktop_test
