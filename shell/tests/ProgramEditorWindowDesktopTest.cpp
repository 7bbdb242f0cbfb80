// The main editor on a real window: the built-in skin is the window's content, and what
// it draws is the skin's own page.

#include "shell/tests/EditorTestSupport.h"

#include "engine/session/Session.h"
#include "packs/Collection.h"
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"
#include "packs/store/Store.h"
#include "packs/storeui/StoreComponent.h"
#include "skin/core/DesktopPlacement.h"
#include "skin/core/LayoutComponent.h"
#include "skin/widgets/WidgetPlugins.h"
#include "testing/CapturedLog.h"
#include "ui_kit/windows/Window.h"

namespace
{
using editor_testing::EditorRig;
using quelbrane_program::ProgramEditor;

/** A control of the pad at 0-based (column, row). */
control::ControlAddress padAddress (int column, int row, int number)
{
    // The family byte counts columns from 6 and the instance byte counts rows from 1, so pad (0,
    // 0) with number 0x1b becomes family 6, instance 1, sub-index 0, number 0x1b. The casts narrow
    // to eight bits without a range check.
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) (column + 6)), control::ControlInstance ((std::uint8_t) (row + 1)),
                                    control::ControlSubIndex (0), control::ControlNumber ((std::uint8_t) number));
}

// The control number that the first test resolves through the device mapper to the description
// named "State".
constexpr int padStateControl = 0x1b;

/** A preferences window that broadcasts as it deletes itself. */
class SelfDeletingPreferences final : public juce::DocumentWindow, public juce::ChangeBroadcaster
{
public:
    // The last argument keeps the window off the desktop at construction, so a later isOnDesktop()
    // shows that the editor put it there.
    SelfDeletingPreferences() : juce::DocumentWindow ("Preferences", juce::Colours::grey, juce::DocumentWindow::closeButton, false)
    {
        setSize (300, 200);
    }

    // Must be called on a heap object, and a listener that owns the window has to give up its
    // ownership during the broadcast, or it would be deleted twice. Every pointer to the window
    // dangles after the call.
    void goAway()
    {
        // Synchronous, so listeners run while the window is still whole. An asynchronous message
        // would be lost with the deleted broadcaster.
        sendSynchronousChangeMessage();
        delete this;
    }
};

// Stands in for the program's preferences and records what the editor asks of it: how many windows
// were made and which pages were shown, in order.
class PreferencesDouble final : public quelbrane_program::PreferencesWindows
{
public:
    std::unique_ptr<juce::TopLevelWindow> create() override
    {
        ++created;
        auto window = std::make_unique<SelfDeletingPreferences>();
        // A plain pointer taken before ownership goes to the caller. It stays valid only while
        // that window lives, and the next create() overwrites it.
        last = window.get();
        return window;
    }
    void showPage (juce::TopLevelWindow&, const juce::String& pageName) override { pages.add (pageName); }
    juce::ChangeBroadcaster* getBroadcaster (juce::TopLevelWindow& window) override
    {
        // The window is its own broadcaster, so the broadcaster dies with it. A window of another
        // type gives null.
        return dynamic_cast<SelfDeletingPreferences*> (&window);
    }

    int created = 0;
    juce::StringArray pages;
    SelfDeletingPreferences* last = nullptr;
};

class EditorWindow : public ::testing::Test
{
protected:
    // A skip here leaves out the test body, but TearDown still runs, with no editor made and the
    // window not on the desktop. That is why TearDown checks both.
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        // Drops any layout manager an earlier test left behind, so that no old page can answer a
        // lookup by name.
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        editor_testing::showOnDesktop (window, { 60, 60, 800, 600 });
    }

    void TearDown() override
    {
        // The editor is null when the test was skipped or has already reset it. Otherwise it is
        // closed and destroyed while its window is still on the desktop.
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    // Declared before the window, so it is destroyed after it. The editor must therefore be reset
    // in TearDown, not left to the rig's destructor, or it would outlive the window it was made
    // with.
    EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
};

TEST_F (EditorWindow, TheBuiltInSkinIsTheWindowsContentAndDrawsItsPage)
{
    // Has to exist before the editor is made, because the skin's loading is logged during that
    // call.
    quelbrane_testing::CapturedLog log;
    auto& editor = rig.make (&window);
    EXPECT_TRUE (log.lines.contains ("Loading builtInSkinSource skin file"));

    auto* content = editor.getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (sorvane::DesktopPlacement::getMainComponent(), content);
    EXPECT_EQ (content->getTopLevelComponent(), &window);
    // Wait for a shown content with a real width: the pixel checks below compute their positions
    // from component sizes.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return content->isShowing() && content->getWidth() > 0; }));

    auto& layout = sorvane::LayoutManager::getInstance();
    auto* pad = layout.getComponent ("pad-1-1", false);
    auto* logo = layout.getComponent ("logo", false);
    auto* grid = layout.getComponent ("grid", false);
    ASSERT_NE (pad, nullptr);
    ASSERT_NE (logo, nullptr);
    ASSERT_NE (grid, nullptr);
    EXPECT_TRUE (grid->isParentOf (pad));
    // Both rectangles are converted to the content's coordinates, so this checks where the pad
    // really lies, beyond its place in the component tree.
    EXPECT_TRUE (content->getLocalArea (grid, grid->getLocalBounds()).contains (content->getLocalArea (pad, pad->getLocalBounds())));

    const auto picture = [&] { return content->createComponentSnapshot (content->getLocalBounds()); };
    // Takes a point in the component's own coordinates and reads the image in the content's. For a
    // component whose corner is at (100, 50) in the content, the point (30, 10) reads pixel (130,
    // 60).
    const auto at = [&] (const juce::Image& image, juce::Component& c, int x, int y) {
        const auto p = content->getLocalPoint (&c, juce::Point<int> (x, y));
        return image.getPixelAt (p.x, p.y);
    };
    // Takes a new snapshot on each call, unlike shot below. The point lies three quarters across
    // and one fifth down: (60, 16) on a pad of 80 by 80.
    const auto face = [&] { return at (picture(), *pad, pad->getWidth() * 3 / 4, pad->getHeight() / 5); };
    const auto shot = picture();
    EXPECT_EQ (shot.getPixelAt (content->getWidth() - 5, content->getHeight() - 5), juce::Colour (0xff10141c)) << "the page's ground";
    EXPECT_EQ (at (shot, *logo, logo->getWidth() / 2, logo->getHeight() / 5), juce::Colour (0xfff2a93b)) << "the logo's mark";

    // The session's pad is empty, and no state has lit it: the pad is a dark tile.
    EXPECT_EQ (face(), juce::Colour (0xff222a38)) << face().toDisplayString (true);

    // The pad holds the session's first pad as its key does: press and release both go to
    // that pad's "State".
    auto* padLayout = dynamic_cast<sorvane::LayoutComponent*> (pad);
    ASSERT_NE (padLayout, nullptr);
    // Bindings hold addresses as text, so each is parsed before it is compared. Press and release
    // must both parse to the same address.
    for (const auto* text : { &padLayout->getControlBindings().leftButtonDownAddress, &padLayout->getControlBindings().leftButtonUpAddress })
    {
        control::ControlAddress address;
        ASSERT_TRUE (address.fromString (*text));
        EXPECT_EQ (address, padAddress (0, 0, padStateControl));
        control::ControlDescription description;
        // Looking the address up in the session's mapper shows that it names a real control, not
        // merely that the numbers agree.
        ASSERT_TRUE (quelbrane_engine::Session::getInstance()->getDeviceMapper().findControlDescription (address, description));
        EXPECT_EQ (description.name, "State");
    }
}

TEST_F (EditorWindow, ClosingClearsThePageAndTheMainComponent)
{
    auto& editor = rig.make (&window);
    ASSERT_NE (editor.getContentComponent(), nullptr);
    // Closing alone must clear the page: the editor object still exists for the next checks and is
    // destroyed only further down.
    editor.prepareToClose();
    EXPECT_EQ (editor.getContentComponent(), nullptr);
    EXPECT_EQ (sorvane::DesktopPlacement::getMainComponent(), nullptr);
    EXPECT_EQ (sorvane::LayoutManager::getInstance().getComponent ("pad-1-1", false), nullptr) << "the page is forgotten";
    EXPECT_TRUE (editor.confirmQuit (false));
    rig.editor.reset();
    // Comparing the whole list fixes the count as well as the value: a second entry or a false one
    // would fail.
    EXPECT_EQ (*rig.storeDeletions, std::vector<bool> { true }) << "downloads end before the session and the library they import into";
    EXPECT_EQ (sorvane::LayoutComponent::getNumLive(), 0);
    // Asked without creating, since a plain getInstance() could make a new manager and hide that
    // the old one had gone.
    EXPECT_EQ (sorvane::LayoutManager::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (quelbrane_engine::Session::getInstance(), nullptr);
    EXPECT_EQ (samples::Collection::getInstanceWithoutCreating(), nullptr);
}
TEST_F (EditorWindow, PreferencesToggleAndRememberWhetherTheyAreOpen)
{
    // Filled in by the lambda while the editor is being made. The services own the object, so this
    // pointer is for looking only.
    PreferencesDouble* preferences = nullptr;
    auto& editor = rig.make (&window, [&preferences] (ProgramEditor::Services& s) {
        auto own = std::make_unique<PreferencesDouble>();
        preferences = own.get();
        s.preferences = std::move (own);
    });
    // Reads the stored setting anew on each call, so it follows every change the commands make.
    const auto opened = [this] { return rig.stored (editor_testing::Keys::preferencesAreOpened).getBool(); };

    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::preferencesCommand, false));
    EXPECT_EQ (preferences->created, 1);
    EXPECT_TRUE (editor.isPreferencesVisible());
    EXPECT_TRUE (preferences->last->isOnDesktop());
    EXPECT_TRUE (opened());
    // Opening has changed the setting but saved nothing yet; the count moves to 1 with the close
    // below.
    EXPECT_EQ (rig.saves, 0);

    editor.invokeDirectly (ProgramEditor::preferencesCommand, false);
    EXPECT_FALSE (editor.isPreferencesVisible());
    EXPECT_FALSE (opened());
    EXPECT_EQ (rig.saves, 1) << "closing saves at once";

    editor.invokeDirectly (ProgramEditor::videoPreferencesCommand, false);
    EXPECT_TRUE (editor.isPreferencesVisible());
    EXPECT_EQ (preferences->pages, juce::StringArray ("Video"));
    EXPECT_EQ (preferences->created, 1) << "the hidden window is shown again";

    editor.togglePreferences (true);
    EXPECT_TRUE (editor.isPreferencesVisible()) << "asking for what is already so only brings it to front";

    // The window goes away by itself: the editor forgets it and makes a new one next time.
    preferences->last->goAway();
    // No pumping is needed, as the broadcast was synchronous. The double's last pointer dangles
    // from here until the next command creates window number two.
    EXPECT_FALSE (editor.isPreferencesVisible());
    editor.invokeDirectly (ProgramEditor::recordingPreferencesCommand, false);
    EXPECT_EQ (preferences->created, 2);
    EXPECT_EQ (preferences->pages, juce::StringArray ({ "Video", "Recording" }));
    EXPECT_TRUE (editor.isPreferencesVisible());
}

TEST_F (EditorWindow, WithoutAPreferencesWindowTheCommandShowsNothing)
{
    auto& editor = rig.make (&window);
    // The command still counts as handled and returns true, though no window appears and the
    // stored setting stays false.
    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::preferencesCommand, false));
    EXPECT_FALSE (editor.isPreferencesVisible());
    EXPECT_FALSE (rig.stored (editor_testing::Keys::preferencesAreOpened).getBool());
}
TEST_F (EditorWindow, TheSplashIsATemporaryWindowOnlyWhenTheProgramHasAnAboutWindow)
{
    // Turns null when the component is deleted, which lets the last check see the deletion without
    // touching freed memory.
    juce::Component::SafePointer<juce::Component> splash;
    // Set before the editor is made, because the splash is already expected right after that call.
    // The component is handed over as a plain pointer, and the editor becomes its owner.
    rig.program.makeAbout = [&splash] {
        auto* about = new juce::Component ("about");
        about->setSize (200, 120);
        splash = about;
        return about;
    };
    rig.make (&window);
    ASSERT_NE (splash.getComponent(), nullptr);
    // Fatal on failure, because a component off the desktop may have no peer and the next line
    // dereferences it.
    ASSERT_TRUE (splash->isOnDesktop());
    EXPECT_NE (splash->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0);
    rig.editor.reset();
    EXPECT_EQ (splash.getComponent(), nullptr) << "the editor deletes its splash";
}

TEST_F (EditorWindow, WithoutAnAboutWindowThereIsNoSplashAndAboutDoesNothing)
{
    // Counted after SetUp has shown the main window, so that window is in the number and only an
    // extra one would change it.
    const auto windowsBefore = juce::Desktop::getInstance().getNumComponents();
    auto& editor = rig.make (&window);
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::aboutCommand, false));
    EXPECT_EQ (juce::Desktop::getInstance().getNumComponents(), windowsBefore);
}
} // namespace

namespace
{
/** The program's top-level window of that title, or null. */
juce::TopLevelWindow* windowTitled (const juce::String& title)
{
    // The first window with an equal name wins. The list is searched afresh on each call, so a
    // deleted window is not found again.
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* w = juce::TopLevelWindow::getTopLevelWindow (i); w != nullptr && w->getName() == title)
            return w;
    return nullptr;
}

template <typename Content>
Content* contentOf (juce::TopLevelWindow* window)
{
    // Null passes through both casts, so a missing window, one that is not a dialog and a dialog
    // with other content all give null.
    auto* dialog = dynamic_cast<juce::DialogWindow*> (window);
    return dialog != nullptr ? dynamic_cast<Content*> (dialog->getContentComponent()) : nullptr;
}

TEST_F (EditorWindow, TheStoreAndThePackEditorsOpenWithTheirOwnContent)
{
    rig.make (&window);
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);

    session->showStore (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowTitled ("Store") != nullptr; }));
    EXPECT_NE (contentOf<quelbrane_engine::StoreComponent> (windowTitled ("Store")), nullptr) << "the catalogue's list, not an empty window";
    session->showStore (false);
    // Either outcome counts as closed: the window may be deleted or only hidden.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowTitled ("Store") == nullptr || ! windowTitled ("Store")->isVisible(); }));

    auto* collection = dynamic_cast<quelbrane_engine::Collection*> (session->getCollection());
    ASSERT_NE (collection, nullptr);
    collection->showNewPackDialog();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowTitled ("New Pack") != nullptr; }));
    EXPECT_NE (contentOf<quelbrane_engine::NewPackDetails> (windowTitled ("New Pack")), nullptr);
    collection->showPackDetails ("1");
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowTitled ("Pack") != nullptr; }));
    EXPECT_NE (contentOf<quelbrane_engine::PackDetails> (windowTitled ("Pack")), nullptr);
    // Deleting the dialogs takes them off the desktop, so only the store window is left open for
    // the closing check below.
    delete windowTitled ("New Pack");
    delete windowTitled ("Pack");

    // The store window is open when the program goes: it closes before the store does.
    session->showStore (true);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([] { return windowTitled ("Store") != nullptr; }));
    rig.editor->prepareToClose();
    rig.editor.reset();
    EXPECT_EQ (windowTitled ("Store"), nullptr);
    // Ends the store singleton inside this test, so a later one cannot meet the same instance.
    quelbrane_engine::Store::deleteInstance();
}
} // namespace
