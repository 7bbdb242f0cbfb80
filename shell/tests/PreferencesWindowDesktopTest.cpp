// The preferences window on the test display: where it opens, what it keeps of its bounds
// and page, how it closes and what it looks like.

#include "shell/PreferencesWindow.h"

#include "framework/localisation/Localisation.h"
#include "framework/settings/SettingsManager.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "shell/SettingsPanel.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
using quelbrane_program::PreferencesWindow;
constexpr int boundsKey = quelbrane_engine::engine_settings::preferencesWindowLastBounds;

/** A page group that says how often it made its component. */
class CountingGroup final : public settings::SettingsGroup
{
public:
    explicit CountingGroup (const juce::String& name) : settings::SettingsGroup (name) {}
    juce::Component* createComponent() override
    {
        ++made;
        // The component carries the group's name, so a test can tell which page the panel shows by
        // asking the component for its name.
        return new juce::Component (getName());
    }
    int made = 0;
};

/** Every value the bounds setting took, in order. */
class BoundsLog final : public settings::SettingsListener
{
public:
    void settingChanged (settings::SettingsManager* manager, int key) override
    {
        // The value is read back inside the callback, so sizes that are overwritten a moment later
        // are logged too.
        if (key == boundsKey)
            values.add (manager->getValue (key).getString());
    }
    juce::StringArray values;
};

/** Hears the window's change message and whether the window still existed then. */
class CloseListener final : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override
    {
        ++messages;
        // The cast succeeds only while the PreferencesWindow part of the object is alive. If the
        // message came from a base class destructor, the source would no longer be a
        // PreferencesWindow and the cast would give null.
        windowExisted = dynamic_cast<PreferencesWindow*> (source) != nullptr;
    }
    int messages = 0;
    bool windowExisted = false;
};

// Writes a rectangle as the setting holds it: x, y, width and height with single spaces, so { 33,
// 44, 700, 710 } becomes "33 44 700 710".
juce::String boundsText (juce::Rectangle<int> r)
{
    return juce::String (r.getX()) + " " + juce::String (r.getY()) + " " + juce::String (r.getWidth()) + " " + juce::String (r.getHeight());
}

// Gives each test a settings manager with four pages, a main window to centre over and no state
// from earlier windows. The localisation and the remembered bounds and page outlive a window, so
// they are cleared both before and after a test.
class PreferencesWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown still runs after a skip, so it has to cope with no preferences window and a
        // main window that never reached the desktop.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        forgetLocalisation();
        PreferencesWindow::remembered() = {};
        manager.addProvider (provider);
        for (const auto* name : { "General", "Audio", "Recording", "Keyboard" })
        {
            auto* group = new CountingGroup (name);
            groups.push_back (group);
            manager.addGroup (group);
        }
        // The first window of the desktop, which a new preferences window centres over.
        mainWindow.setBounds (120, 90, 800, 600);
        // The main window goes on the desktop before any preferences window is made, which makes
        // it the first one there. Its centre is at 120 + 400 = 520 and 90 + 300 = 390.
        mainWindow.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        mainWindow.setVisible (true);
    }

    void TearDown() override
    {
        // The window uses the manager and the save callback of this fixture, so it must go before
        // they do. If a test has already closed it, the pointer is null and nothing is deleted.
        window.deleteAndZero();
        mainWindow.removeFromDesktop();
        PreferencesWindow::remembered() = {};
        forgetLocalisation();
    }

    static void forgetLocalisation()
    {
        // Deleting a null instance does nothing, so this also works when no test has made one. The
        // next getInstance then starts without languages or a chosen one.
        delete pelmora::Localisation::getInstanceWithoutCreating();
        juce::LocalisedStrings::setCurrentMappings (nullptr);
    }

    PreferencesWindow::Environment environment (const program::FeatureSwitches& switches = program::FeatureSwitches::standalone())
    {
        // The save callback only counts. It captures the fixture, so a window made with it must
        // not outlive the test.
        return { manager, "Quelbrane Test", switches, [this] { ++saves; } };
    }

    PreferencesWindow& open (const program::FeatureSwitches& switches = program::FeatureSwitches::standalone())
    {
        // The safe pointer does not own the window: a test that opens a second one has to delete
        // the first itself, or it would stay on the desktop after the test.
        window = new PreferencesWindow (environment (switches));
        return *window;
    }

    // The panel is the window's content component; the tests reach the current page and the page
    // buttons through it.
    quelbrane_engine::SettingsPanel& panelOf (PreferencesWindow& w)
    {
        auto* panel = dynamic_cast<quelbrane_engine::SettingsPanel*> (w.getContentComponent());
        EXPECT_NE (panel, nullptr);
        return *panel;
    }

    // Called before open(), this stands for the bounds that an earlier run has saved.
    void store (const juce::String& text) { manager.setValue (boundsKey, settings::PropertyValue (text)); }
    juce::String stored() const { return manager.getValue (boundsKey).getString(); }

    quelbrane_testing::TempFolder temp;
    settings::SettingsManager manager;
    // Declared after temp, since it takes that folder when it is constructed.
    quelbrane_engine::QuelbraneSettingsProvider provider { 0, program::FeatureSwitches::standalone(), temp.folder };
    std::vector<CountingGroup*> groups;
    juce::Component mainWindow { "main" };
    // Becomes null when the window deletes itself, which is how the closing tests see that it is
    // gone.
    juce::Component::SafePointer<PreferencesWindow> window;
    int saves = 0;
};

//==============================================================================
struct PlacementCase
{
    const char* name;
    const char* storedBounds;
    /** The bounds it opens at; empty: centred over the main window. */
    juce::Rectangle<int> expected;
};

// GoogleTest calls this to name the case in a failure message; without it, it would print the
// bytes of the struct.
void PrintTo (const PlacementCase& c, std::ostream* out) { *out << c.name << " \"" << c.storedBounds << "\""; }

// Each case is a test of its own with a fresh SetUp, so the bounds one case leaves behind cannot
// become the fallback of the next.
class PreferencesWindowPlacement : public PreferencesWindowTest, public ::testing::WithParamInterface<PlacementCase>
{
};

TEST_P (PreferencesWindowPlacement, OpensAtUsableStoredBoundsElseCentredOverTheFirstWindow)
{
    // The setting has to be in place before the window is made, because the opening bounds are
    // settled during construction.
    store (GetParam().storedBounds);
    auto& w = open();

    if (GetParam().expected.isEmpty())
    {
        const auto centre = w.getBounds().getCentre();
        // One pixel of difference is allowed because a centre is found by halving whole numbers,
        // and an odd size or an odd gap rounds.
        EXPECT_LE (std::abs (centre.x - mainWindow.getBounds().getCentreX()), 1) << w.getBounds().toString();
        EXPECT_LE (std::abs (centre.y - mainWindow.getBounds().getCentreY()), 1) << w.getBounds().toString();
        // The content may open larger than these sizes but not smaller.
        EXPECT_GE (w.getContentComponent()->getWidth(), PreferencesWindow::contentWidth);
        EXPECT_GE (w.getContentComponent()->getHeight(), PreferencesWindow::contentHeight);
    }
    else
        EXPECT_EQ (w.getBounds(), GetParam().expected);
}

// Usable bounds need four numbers, a positive size and a centre on a display; what separates the
// numbers does not matter. "5000 5000 700 700" has its centre at 5350, 5350, and "100 -900 700
// 700" at 450, -550, above a display whose top is at 0. Anything unusable falls back to centring
// and is not repaired in part: three good numbers out of four count for nothing.
const PlacementCase placementCases[] = {
    { "FirstRun", "", {} },
    { "Stored", "10 20 700 700", { 10, 20, 700, 700 } },
    { "StoredWithOtherSeparators", "30,40;720\t710", { 30, 40, 720, 710 } },
    { "Garbage", "left top wide high", {} },
    { "PartlyNumbers", "10 20 700", {} },
    { "ZeroWidth", "10 20 0 700", {} },
    { "NegativeHeight", "10 20 700 -5", {} },
    { "CentreOffEveryDisplay", "5000 5000 700 700", {} },
    { "CentreAboveTheDisplay", "100 -900 700 700", {} },
    { "NumbersPastTheIntRange", "99999999999 99999999999 99999999999 99999999999", {} },
};

// The case name becomes part of the test's name, so it must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P (StoredBounds, PreferencesWindowPlacement, ::testing::ValuesIn (placementCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (PreferencesWindowTest, AHugeStoredSizeIsKeptWithinTheResizeLimits)
{
    // The centre comes out at -1000000000 + 2000000000 / 2 = 0 on both axes, so a check of the
    // centre alone need not reject these bounds. The size has to be limited as well, and the
    // limited window must still touch a display.
    store ("-1000000000 -1000000000 2000000000 2000000000");
    auto& w = open();
    auto* limits = w.getConstrainer();
    ASSERT_NE (limits, nullptr);
    EXPECT_LE (w.getWidth(), limits->getMaximumWidth());
    EXPECT_LE (w.getHeight(), limits->getMaximumHeight());
    EXPECT_TRUE (juce::Desktop::getInstance().getDisplays().getTotalBounds (true).intersects (w.getBounds()));
}

TEST_F (PreferencesWindowTest, StoredBoundsUnderAnAlwaysOnTopWindowAreNotReused)
{
    juce::Component onTop ("on top");
    onTop.setAlwaysOnTop (true);
    // Covers 300 to 700 on both axes, and so the centre of the bounds stored below.
    onTop.setBounds (300, 300, 400, 400);
    onTop.addToDesktop (0);
    store ("100 100 700 700"); // centre 450, 450

    auto& w = open();
    EXPECT_NE (w.getBounds(), juce::Rectangle<int> (100, 100, 700, 700));
    EXPECT_LE (std::abs (w.getBounds().getCentreX() - mainWindow.getBounds().getCentreX()), 1);
    // The pointer is about to be given another window, so this one has to be deleted first.
    window.deleteAndZero();

    // Now it covers 900 to 1000 only and no longer hides the point 450, 450, so the same stored
    // bounds become usable.
    onTop.setBounds (900, 900, 100, 100);
    store ("100 100 700 700"); // the centred window stored its own bounds
    // The first window has also left its centred bounds in remembered(), so this shows that usable
    // stored bounds win over the remembered ones.
    EXPECT_EQ (open().getBounds(), juce::Rectangle<int> (100, 100, 700, 700));
}

TEST_F (PreferencesWindowTest, ResizeLimitsGoFromTheOpeningSizeToFiveThirdsWideAndFourThirdsHigh)
{
    auto& w = open();
    auto* limits = w.getConstrainer();
    ASSERT_NE (limits, nullptr);
    // With a minimum no smaller than the opening size, the window can be made larger but not
    // smaller than it opened.
    EXPECT_GE (limits->getMinimumWidth(), w.getWidth());
    EXPECT_GE (limits->getMinimumHeight(), w.getHeight());
    // The multiplication comes first, since 5 / 3 in whole numbers is 1. A width of 700 gives 3500
    // / 3 = 1166, and a height of 700 gives 2800 / 3 = 933, both rounded down.
    EXPECT_EQ (limits->getMaximumWidth(), w.getWidth() * 5 / 3);
    EXPECT_EQ (limits->getMaximumHeight(), w.getHeight() * 4 / 3);
    EXPECT_TRUE (w.isResizable());
    for (auto* child : w.getChildren())
        EXPECT_EQ (dynamic_cast<juce::ResizableCornerComponent*> (child), nullptr) << "no corner resizer";
}

//==============================================================================
TEST_F (PreferencesWindowTest, MovingAndResizingStoreTheBoundsAtOnce)
{
    auto& w = open();
    w.setTopLeftPosition (33, 44);
    // No messages are pumped between the move and this check, so the bounds have to be stored
    // within the call that moves the window.
    EXPECT_EQ (stored(), boundsText ({ 33, 44, w.getWidth(), w.getHeight() }));
    w.setSize (w.getWidth() + 20, w.getHeight() + 10);
    EXPECT_EQ (stored(), boundsText (w.getBounds()));
    // The bounds go to two places: the setting, for a later run, and remembered(), for the next
    // window of this run.
    EXPECT_EQ (PreferencesWindow::remembered().lastBounds, w.getBounds());
}

TEST_F (PreferencesWindowTest, BuildingTheWindowStoresNoBoundsOnTheWay)
{
    store ("10 20 700 700");
    BoundsLog log;
    // Added after the test's own store, so the log holds only what the window writes.
    manager.addListener (&log);
    auto& w = open();
    // Gives a store that was put off to a posted message the chance to show up in the log.
    quelbrane_testing::flushPostedMessages();
    // The log is local while the manager belongs to the fixture, so it must be removed before it
    // goes out of scope.
    manager.removeListener (&log);

    // An empty log passes as well: the window need not store anything while it opens, but whatever
    // it stores must be its final bounds.
    for (const auto& value : log.values)
        EXPECT_EQ (value, boundsText (w.getBounds())) << "a size of the window being built was stored";
    EXPECT_EQ (stored(), "10 20 700 700");
}

TEST_F (PreferencesWindowTest, AWindowOpenedAgainInTheSameRunKeepsPageAndBoundsWithoutTheSettings)
{
    auto& first = open();
    first.showPage ("Keyboard");
    first.setTopLeftPosition (40, 50);
    // Copied, because first refers to a window that the next line deletes.
    const auto bounds = first.getBounds();
    window.deleteAndZero();
    // With the setting empty, only remembered() can supply the bounds.
    store (""); // as if the settings had never been saved

    auto& second = open();
    EXPECT_EQ (second.getBounds(), bounds);
    EXPECT_EQ (panelOf (second).getCurrentPageName(), "Keyboard");
    EXPECT_EQ (PreferencesWindow::remembered().lastPage, "Keyboard");
}

TEST_F (PreferencesWindowTest, AFirstWindowOpensOnGeneral)
{
    // SetUp has cleared the remembered page, so the window has no last page to return to.
    EXPECT_EQ (panelOf (open()).getCurrentPageName(), "General");
}

TEST_F (PreferencesWindowTest, ShowPageShowsThatPageOfThePanel)
{
    auto& w = open();
    w.showPage ("Recording");
    EXPECT_EQ (panelOf (w).getCurrentPageName(), "Recording");
    // The button state alone would not prove the page was built, so the component is checked too,
    // by the name its group gave it.
    ASSERT_NE (panelOf (w).getCurrentPageComponent(), nullptr);
    EXPECT_EQ (panelOf (w).getCurrentPageComponent()->getName(), "Recording");
}

//==============================================================================
TEST_F (PreferencesWindowTest, TheCloseButtonSavesThenBroadcastsThenDeletesTheWindow)
{
    auto& w = open();
    CloseListener listener;
    w.addChangeListener (&listener);
    // This call deletes the window, so w must not be used after it; the checks go through the
    // listener and the safe pointer.
    w.closeButtonPressed();
    EXPECT_EQ (saves, 1);
    // Nothing is pumped here, so the message has to be sent synchronously. A posted one could not
    // arrive once its broadcaster had been deleted.
    EXPECT_EQ (listener.messages, 1);
    EXPECT_TRUE (listener.windowExisted) << "the change message must come before the deletion";
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (PreferencesWindowTest, ClosingWhileAModalComponentBlocksTheWindowSavesAndKeepsIt)
{
    auto& w = open();
    w.setVisible (true);
    CloseListener listener;
    w.addChangeListener (&listener);

    juce::Component dialog ("modal");
    dialog.setBounds (200, 200, 100, 100);
    dialog.addToDesktop (juce::ComponentPeer::windowHasTitleBar);
    dialog.setVisible (true);
    // The dialog is not a child of the preferences window, so its modal state blocks that window's
    // input. The false leaves the keyboard focus where it is.
    dialog.enterModalState (false);
    w.closeButtonPressed();
    // The save comes even when the close is refused; only the change message and the deletion are
    // held back.
    EXPECT_EQ (saves, 1);
    EXPECT_EQ (listener.messages, 0);
    ASSERT_NE (window.getComponent(), nullptr);

    dialog.exitModalState (0);
    // Lets the end of the modal state be handled before the second attempt, which then saves again
    // and closes.
    quelbrane_testing::flushPostedMessages();
    window->closeButtonPressed();
    EXPECT_EQ (saves, 2);
    EXPECT_EQ (listener.messages, 1);
    EXPECT_EQ (window.getComponent(), nullptr);
}

TEST_F (PreferencesWindowTest, TheEscapeKeyDoesNotCloseTheWindow)
{
    auto& w = open();
    w.setVisible (true);
    CloseListener listener;
    w.addChangeListener (&listener);
    // The call through the base class still reaches the window's own override, as keyPressed is
    // virtual.
    static_cast<juce::Component&> (w).keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    // A close that was only posted would happen here, before the checks.
    quelbrane_testing::flushPostedMessages();
    ASSERT_NE (window.getComponent(), nullptr);
    // Hiding the window would count as closing it too, so it must still be visible and not merely
    // exist.
    EXPECT_TRUE (window->isVisible());
    EXPECT_EQ (listener.messages, 0);
}

//==============================================================================
TEST_F (PreferencesWindowTest, TheTitleIsTheTranslatedTextWithTheNameReplacedNotFormatted)
{
    // The literal is split after \xa9 because a hex escape takes in every hex digit that follows,
    // and the f of the word is one. The two parts are joined again when compiled.
    static const char frenchTable[] = "language: French\n\n\"%s Preferences\" = \"Pr\xc3\xa9" "f\xc3\xa9rences de %s\"\n"
                                      "\"Keyboard\" = \"Clavier\"\n";
    auto* localisation = pelmora::Localisation::getInstance();
    localisation->addLanguage (pelmora::english);
    // The length leaves out the terminating zero of the array.
    localisation->addLanguage (pelmora::french, frenchTable, (int) sizeof (frenchTable) - 1);

    // The name contains percent signs on purpose. If it were used as a format, or searched again
    // for placeholders after the replacement, its own %s and %d would be changed.
    window = new PreferencesWindow ({ manager, "100% Loops %s %d", program::FeatureSwitches::standalone(), {} });
    EXPECT_EQ (window->getName(), "100% Loops %s %d Preferences");

    // The language changes while the window is open, so the title and the page buttons have to
    // follow without the window being built again.
    localisation->setLanguage (pelmora::french);
    EXPECT_EQ (window->getName(), juce::String (juce::CharPointer_UTF8 ("Pr\xc3\xa9" "f\xc3\xa9rences de 100% Loops %s %d")));
    // The button is looked up by the untranslated page name; only its text is translated.
    ASSERT_NE (panelOf (*window).getPageButton ("Keyboard"), nullptr);
    EXPECT_EQ (panelOf (*window).getPageButton ("Keyboard")->getButtonText(), "Clavier");
}

TEST_F (PreferencesWindowTest, TheWindowTakesTheNativeTitleBarAndKeepsNoDropShadow)
{
    auto& w = open();
    EXPECT_TRUE (w.isUsingNativeTitleBar());
    EXPECT_FALSE (w.isDropShadowEnabled());
    EXPECT_EQ (w.getBackgroundColour(), juce::Colour (0xffededed));
    EXPECT_TRUE (w.isOnDesktop());

    // These are the flags the window asks for, checked bit by bit. The check of the peer below
    // shows that they also reached the real window.
    const int flags = w.getDesktopWindowStyleFlags();
    for (int wanted : { juce::ComponentPeer::windowHasTitleBar, juce::ComponentPeer::windowIsResizable, juce::ComponentPeer::windowHasCloseButton })
        EXPECT_NE (flags & wanted, 0) << wanted;
    // A temporary window would be override-redirect on X11: no title bar, no window manager.
    EXPECT_EQ (flags & juce::ComponentPeer::windowIsTemporary, 0);
    ASSERT_NE (w.getPeer(), nullptr);
    // Only the requested bits are compared, so the peer may have further flags of its own.
    EXPECT_EQ (w.getPeer()->getStyleFlags() & flags, flags);
}

TEST_F (PreferencesWindowTest, ThePluginWindowIsOnTheDesktopWithItsOwnStyle)
{
    auto& w = open (program::FeatureSwitches::plugin());
    ASSERT_TRUE (w.isOnDesktop());
    ASSERT_NE (w.getPeer(), nullptr);
    // Which flags a plugin window asks for is left open here; the peer must have each of them,
    // whatever they are.
    EXPECT_EQ (w.getPeer()->getStyleFlags() & w.getDesktopWindowStyleFlags(), w.getDesktopWindowStyleFlags());
    EXPECT_TRUE (w.isUsingNativeTitleBar());
}

//==============================================================================
struct ColourCase
{
    int id;
    juce::uint32 argb;
};

TEST_F (PreferencesWindowTest, TheLookAndFeelHasThePreferencesColours)
{
    // The values are alpha, red, green and blue, so 0x00000000 is fully transparent and 0x4cd3d3d3
    // is a light grey at 76 / 255, about 30 percent opacity.
    const ColourCase colours[] = {
        { juce::PopupMenu::backgroundColourId, 0xffd3d3d3 },
        { juce::PopupMenu::textColourId, 0xff000000 },
        { juce::PopupMenu::highlightedTextColourId, 0xffffffff },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff555555 },
        { juce::PopupMenu::headerTextColourId, 0xff000000 },
        { juce::ComboBox::buttonColourId, 0xff393939 },
        { juce::ComboBox::outlineColourId, 0xff515151 },
        { juce::ComboBox::backgroundColourId, 0xffffffff },
        { juce::ComboBox::textColourId, 0xff000000 },
        { juce::ComboBox::arrowColourId, 0xff515151 },
        { juce::Slider::backgroundColourId, 0x00000000 },
        { juce::Slider::thumbColourId, 0xff515151 },
        { juce::Slider::textBoxOutlineColourId, 0xff000000 },
        { juce::Slider::textBoxTextColourId, 0xff000000 },
        { juce::Slider::trackColourId, 0xff000000 },
        { juce::Slider::rotarySliderFillColourId, 0xff515151 },
        { juce::TextButton::buttonColourId, 0x00000000 },
        { juce::TextButton::buttonOnColourId, 0xff515151 },
        { juce::TextButton::textColourOnId, 0xffffffff },
        { juce::TextButton::textColourOffId, 0xff000000 },
        { juce::ToggleButton::textColourId, 0xff515151 },
        { juce::AlertWindow::backgroundColourId, 0xffededed },
        { juce::AlertWindow::textColourId, 0xffd3d3d3 },
        { juce::AlertWindow::outlineColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xffffffff },
        { juce::TextEditor::textColourId, 0xff000000 },
        { juce::TextEditor::highlightColourId, 0xff515151 },
        { juce::TextEditor::highlightedTextColourId, 0xffffffff },
        { juce::TextEditor::outlineColourId, 0xff000000 },
        { juce::TextEditor::focusedOutlineColourId, 0x4cd3d3d3 },
        { juce::ListBox::backgroundColourId, 0xffededed },
        { juce::ListBox::textColourId, 0xff000000 },
        { juce::Label::textColourId, 0xff000000 },
        { juce::Toolbar::backgroundColourId, 0xff2b2b2b },
        { juce::Toolbar::separatorColourId, 0xff515151 },
    };
    auto& w = open();
    auto& lookAndFeel = w.getLookAndFeel();
    // Checks the type first, so that the colours below are known to come from the preferences' own
    // look-and-feel and not from a default that happens to agree.
    ASSERT_NE (dynamic_cast<quelbrane_program::PreferencesLookAndFeel*> (&lookAndFeel), nullptr);
    // Each colour is an expectation and not an assertion, so one run reports every wrong entry
    // with its id in hex.
    for (const auto& c : colours)
        EXPECT_EQ (lookAndFeel.findColour (c.id).getARGB(), c.argb) << "colour id 0x" << juce::String::toHexString (c.id);
    // The page components below the panel see the same colours.
    EXPECT_EQ (&panelOf (w).getLookAndFeel(), &lookAndFeel);
}
} // namespace
