// The about window on the desktop: what closes it and what does not, the modal About box,
// and the splash the main editor shows at start-up and takes away once the window is up.

#include "shell/AboutWindow.h"
#include "shell/tests/EditorTestSupport.h"

#include "framework/settings/PropertyEditors.h"
#include "resources/Resources.h"
#include "shell/EngineSettingsKeys.h"
#include "shell/QuelbraneSettingsProvider.h"
#include "skin/widgets/WidgetPlugins.h"
#include "ui_kit/windows/Window.h"

// Last: Xlib's macros would change the names above.
#include <X11/Xlib.h>
#undef KeyPress

namespace about_window_desktop_test
{
using quelbrane_program::AboutWindow;
using quelbrane_program::ProgramEditor;
constexpr int anonymousDataKey = quelbrane_engine::engine_settings::sendAnonymousData;
// Only a guard against a loop that never ends: every case ends it long before.
constexpr int modalLoopGuardMs = 20000;

// Parses the SVG anew on each call and hands over ownership, so each window built here gets a
// picture of its own.
std::unique_ptr<juce::Drawable> compiledInPicture()
{
    const auto svg = resources::get ("about/about.svg");
    return juce::Drawable::createFromImageData (svg.data, svg.size);
}

// The manager is passed on as a bare pointer and stays the caller's: the AboutOnDesktop fixture
// gives its own, while the splash fixture gives null.
AboutWindow::Details detailsWith (settings::SettingsManager* manager)
{
    AboutWindow::Details details;
    details.programName = "Quelbrane";
    details.companyName = "Tarnweld";
    details.version = program::Version (2, 0, 3, {});
    details.settings = manager;
    return details;
}

/** A left-button press and release at a point of `target`, sent through its window's peer
    as the display would send them. */
void click (juce::Component& target, juce::Point<int> point)
{
    // ASSERT_NE returns from this helper only; the calling test carries on with the failure
    // already recorded.
    auto* peer = target.getPeer();
    ASSERT_NE (peer, nullptr);
    // A peer takes positions relative to the component it belongs to, so the point is converted
    // from `target` first. When `target` is itself the window, as with (300, 30) on the about
    // window, the point stays the same.
    const auto at = peer->getComponent().getLocalPoint (&target, point).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    // The same position without any button held is the release; its time is 1 ms later so that the
    // two events keep their order.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
}

void pressKey (juce::Component& window, int keyCode)
{
    ASSERT_NE (window.getPeer(), nullptr);
    window.getPeer()->handleKeyPress (juce::KeyPress (keyCode));
}

/** Ends a modal loop that the test's action failed to end, so a broken window fails the
    case instead of hanging the run; it goes with the case, so no timer outlives it. */
class ModalLoopGuard : private juce::Timer
{
public:
    explicit ModalLoopGuard (juce::Component& window) : guarded (&window) { startTimer (modalLoopGuardMs); }
    ~ModalLoopGuard() override { stopTimer(); }

private:
    // Runs on the message thread, from inside the very modal loop it has to break. It fires once,
    // and ends the loop with -1 so that this cannot be mistaken for the 0 that the modal cases
    // expect.
    void timerCallback() override
    {
        stopTimer();
        if (guarded != nullptr && guarded->isCurrentlyModal())
            guarded->exitModalState (-1);
    }

    // Turns null if the window is deleted first, so a late timer never touches a dead component.
    juce::Component::SafePointer<juce::Component> guarded;
};

/** Runs the window's modal loop with `action` posted into it; answers the loop's result
    (-1 when the guard had to end it). */
int runModallyWhile (juce::Component& window, std::function<void()> action)
{
    // The action is only queued here. The loop inside runModalLoop delivers it, by which time the
    // window is modal; called directly, it would act before there was any loop to end.
    juce::MessageManager::callAsync (std::move (action));
    const ModalLoopGuard guard (window);
    return window.runModalLoop();
}

/** The engine settings as the program declares them. */
struct DesktopEngineSettings
{
    // Both members exist by the time the constructor's body runs. The destructor takes the
    // provider out again before either is destroyed, since `provider` is declared last and so dies
    // first, while the manager is still alive.
    DesktopEngineSettings() { manager.addProvider (provider); }
    ~DesktopEngineSettings() { manager.removeProvider (provider); }

    settings::SettingsManager manager;
    quelbrane_engine::QuelbraneSettingsProvider provider { 0, program::FeatureSwitches::standalone(), juce::File ("/home/musician/Music/Tarnweld") };
};

class AboutOnDesktop : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp leaves out the test body, but TearDown still runs; that is why TearDown
        // has to cope with a null `about` and with `other` not being on the desktop.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        about = std::make_unique<AboutWindow> (compiledInPicture(), detailsWith (&engine.manager));
        about->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        about->setVisible (true);
        // A global listener is told of mouse events on the application's other components too,
        // which is how a press on `other` can reach the about window.
        juce::Desktop::getInstance().addGlobalMouseListener (about.get());

        other.setBounds (20, 20, 200, 150);
        other.addToDesktop (0);
        other.setVisible (true);
    }

    void TearDown() override
    {
        // The desktop keeps a plain pointer to its listener, so it must be removed before the
        // window is deleted on the next step.
        if (about != nullptr)
            juce::Desktop::getInstance().removeGlobalMouseListener (about.get());
        about.reset();
        if (other.isOnDesktop())
            other.removeFromDesktop();
    }

    // The centre of `c` in the about window's coordinates, ready to be passed to click() with the
    // about window as target.
    juce::Point<int> centreOf (juce::Component& c) const { return about->getLocalPoint (&c, c.getLocalBounds().getCentre()); }

    // Declared before `about` so that it is destroyed after it: the about window was given a
    // pointer to this manager.
    DesktopEngineSettings engine;
    std::unique_ptr<AboutWindow> about;
    juce::Component other { "another window" };
};

TEST_F (AboutOnDesktop, IsATemporaryWindowCentredOnTheScreenWithThePicturesSize)
{
    ASSERT_NE (about->getPeer(), nullptr);
    EXPECT_NE (about->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0);
    EXPECT_EQ (about->getPeer()->getStyleFlags() & juce::ComponentPeer::windowAppearsOnTaskbar, 0);
    EXPECT_EQ (about->getWidth(), 600);
    EXPECT_EQ (about->getHeight(), 400);
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    // One pixel of slack, because halving an odd width or height in whole numbers can shift a
    // centre by one.
    EXPECT_LE (std::abs (about->getScreenBounds().getCentreX() - screen.getCentreX()), 1);
    EXPECT_LE (std::abs (about->getScreenBounds().getCentreY() - screen.getCentreY()), 1);
}

/** Where a press lands and whether the window stays open after it. */
struct PressCase
{
    const char* where;
    bool staysOpen;
};

// GoogleTest finds this by argument-dependent lookup and names the case by its text in the output,
// instead of dumping the struct's bytes.
void PrintTo (const PressCase& pressCase, std::ostream* out) { *out << pressCase.where; }

class AboutPress : public AboutOnDesktop, public ::testing::WithParamInterface<PressCase>
{
protected:
    // A name that matches none of the first three falls through to the press on the other window,
    // so a misspelt one would go unnoticed. The point (100, 75) is the middle of that 200 x 150
    // window.
    void pressOn (const juce::String& where)
    {
        auto& content = about->getAboutComponent();
        if (where == "toggle")
            click (*about, centreOf (*content.getOptionEditor()));
        else if (where == "text")
            click (*about, centreOf (content.getTextEditor()));
        else if (where == "picture")
            click (*about, { 300, 30 });
        else
            click (other, { 100, 75 });
    }
};

const PressCase pressCases[] = { { "toggle", true }, { "text", true }, { "picture", false }, { "another window", false } };

TEST_P (AboutPress, ClosesTheWindowUnlessItLandsOnItsToggleOrText)
{
    // pressOn dereferences the option editor in the toggle case, so its presence is checked first.
    ASSERT_NE (about->getAboutComponent().getOptionEditor(), nullptr);
    pressOn (GetParam().where);
    EXPECT_EQ (about->isVisible(), GetParam().staysOpen);
    EXPECT_TRUE (about->isOnDesktop()) << "closing only hides it";
    // The fixture builds new settings for each case. The setting has to be false after the other
    // three presses, so the toggle's single click is what turns it to true.
    EXPECT_EQ (engine.manager.getValue (anonymousDataKey).getBool(), juce::String (GetParam().where) == "toggle")
        << "only the toggle changes the setting";
}

TEST_P (AboutPress, WhileHiddenChangesNothing)
{
    // The press on the other window still goes out while the about window is hidden, and must
    // neither show it nor leave anything behind. For the picture row: hidden, press elsewhere,
    // still hidden, shown, press at (300, 30), closed.
    about->setVisible (false);
    pressOn ("another window");
    EXPECT_FALSE (about->isVisible());
    about->setVisible (true);
    pressOn (GetParam().where);
    EXPECT_EQ (about->isVisible(), GetParam().staysOpen) << "shown again, it closes as before";
}

INSTANTIATE_TEST_SUITE_P (AboutWindow, AboutPress, ::testing::ValuesIn (pressCases));

/** How the About box is ended while it runs modally. */
struct EndCase
{
    const char* how;
    // The second window is handed over as an argument because it is a protected member of the
    // fixture, which these free-standing lambdas cannot reach.
    std::function<void (AboutOnDesktop&, AboutWindow&, juce::Component& other)> end;
};

void PrintTo (const EndCase& endCase, std::ostream* out) { *out << endCase.how; }

class AboutModal : public AboutOnDesktop, public ::testing::WithParamInterface<EndCase>
{
};

const EndCase endCases[] = {
    { "Return", [] (AboutOnDesktop&, AboutWindow& w, juce::Component&) { pressKey (w, juce::KeyPress::returnKey); } },
    { "Escape", [] (AboutOnDesktop&, AboutWindow& w, juce::Component&) { pressKey (w, juce::KeyPress::escapeKey); } },
    { "Return after the toggle was clicked",
      [] (AboutOnDesktop&, AboutWindow& w, juce::Component&) {
          // A click on the toggle leaves the window open, as the press cases show, so it is the
          // Return after it that must end the loop.
          auto& toggle = *w.getAboutComponent().getOptionEditor();
          click (w, w.getLocalPoint (&toggle, toggle.getLocalBounds().getCentre()));
          pressKey (w, juce::KeyPress::returnKey);
      } },
    { "a press on the picture", [] (AboutOnDesktop&, AboutWindow& w, juce::Component&) { click (w, { 300, 30 }); } },
    { "a press on another window", [] (AboutOnDesktop&, AboutWindow&, juce::Component& other) { click (other, { 100, 75 }); } },
};

TEST_P (AboutModal, EndsTheLoopWithZeroAndHidesTheWindow)
{
    const int live = AboutWindow::getNumLive();
    // Zero means that the action itself closed the window; had it failed to, the guard would have
    // ended the loop with -1.
    const int result = runModallyWhile (*about, [this] { GetParam().end (*this, *about, other); });
    EXPECT_EQ (result, 0);
    EXPECT_FALSE (about->isVisible());
    EXPECT_FALSE (about->isCurrentlyModal());
    EXPECT_EQ (AboutWindow::getNumLive(), live) << "closing never deletes it";
}

INSTANTIATE_TEST_SUITE_P (AboutWindow, AboutModal, ::testing::ValuesIn (endCases));

TEST_F (AboutOnDesktop, OtherKeysLeaveItOpen)
{
    pressKey (*about, 'a');
    pressKey (*about, juce::KeyPress::spaceKey);
    EXPECT_TRUE (about->isVisible());
    // Escape closing the window proves that keys sent this way do arrive, so the two ignored keys
    // before it were really ignored and not lost.
    pressKey (*about, juce::KeyPress::escapeKey);
    EXPECT_FALSE (about->isVisible());
}

//==============================================================================
/** Where the display stacks the native windows of components, asked on a connection of
    its own. */
struct StackingProbe
{
    StackingProbe() : display (XOpenDisplay (nullptr)) {}
    ~StackingProbe()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The position of the component's window among the screen's windows, from the bottom;
        -1 when it has none. A window manager's frame counts for the window it holds. */
    int heightOf (juce::Component& component) const
    {
        auto* peer = component.getPeer();
        if (display == nullptr || peer == nullptr)
            return -1;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        auto window = (Window) (juce::pointer_sized_uint) peer->getNativeHandle();
        // Climbs from the component's window to the ancestor that is a direct child of the root,
        // since only those are stacked against each other. With a window W inside a frame F, the
        // first pass finds parent F and moves up; the second finds the root and stops with
        // `window` at F.
        for (;;)
        {
            if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
                return -1;
            // Xlib allocates the child list on each query and the caller must free it, even here,
            // where only the parent is of interest.
            if (children != nullptr)
                XFree (children);
            if (parent == root)
                break;
            window = parent;
        }
        // XQueryTree lists children from the bottom of the stack to the top, so the index serves
        // as the height: in the list A, F, B the frame F has height 1, and B, at 2, lies over it.
        XQueryTree (display, root, &root, &parent, &children, &count);
        int height = -1;
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == window)
                height = (int) i;
        if (children != nullptr)
            XFree (children);
        return height;
    }

    Display* display;
};

/** The main editor with the real about window as its splash, on a main window. */
class SplashOfTheEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        sorvane::LayoutManager::deleteInstance();
        sorvane::installWidgetPlugins();
        editor_testing::showOnDesktop (window, { 60, 60, 800, 600 });
        // Has to be set before rig.make(), which the cases rely on to have filled `made`. The
        // fixture only watches the window through that pointer and never deletes it.
        rig.program.makeAbout = [this] {
            made = new AboutWindow (compiledInPicture(), detailsWith (nullptr));
            return made;
        };
    }

    void TearDown() override
    {
        // The editor was made with a pointer to `window`, so it is closed and destroyed while that
        // window is still there. Left to the members' own order, `window` would go first, being
        // declared after `rig`.
        if (rig.editor != nullptr)
            rig.editor->prepareToClose();
        rig.editor.reset();
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    editor_testing::EditorRig rig;
    kelt::Window window { "Quelbrane", juce::Colours::black, juce::DocumentWindow::allButtons, false };
    AboutWindow* made = nullptr;
};

TEST_F (SplashOfTheEditor, ShowsOnceTheEditorIsBuiltAndGoesAfterTheStartUpDelay)
{
    auto& editor = rig.make (&window);
    ASSERT_NE (made, nullptr);
    ASSERT_EQ (editor.getSplash(), made);
    EXPECT_TRUE (made->isOnDesktop());
    EXPECT_TRUE (made->isVisible());
    EXPECT_TRUE (made->isShowing());

    editor.mainWindowShown();
    EXPECT_TRUE (made->isVisible()) << "it stays a moment once the main window is up";
    // Returns as soon as the splash is hidden; the 10 seconds on top of the delay are only leeway
    // for a slow machine.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return ! made->isVisible(); }, ProgramEditor::splashHideDelayMs + 10000));
    EXPECT_EQ (editor.getSplash(), made) << "hidden, not deleted: it is the About box later";
    EXPECT_FALSE (made->isOnDesktop()) << "hidden, it keeps no native window ticking";
}

TEST_F (SplashOfTheEditor, ComesOverAMainWindowThatWasMappedAfterIt)
{
    auto& editor = rig.make (&window);
    ASSERT_NE (made, nullptr);
    // As the program's start-up does: the main window gets its native window after the editor.
    window.removeFromDesktop();
    // This creates a new native window, which X places above its existing siblings, and so above
    // the splash.
    window.addToDesktop();
    window.setVisible (true);
    StackingProbe probe;
    ASSERT_NE (probe.display, nullptr);
    // Waits for the splash to be covered first; otherwise the check after mainWindowShown() could
    // pass without anything having been raised.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return probe.heightOf (window) > probe.heightOf (*made); }))
        << "the main window lies over the splash";

    editor.mainWindowShown();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return probe.heightOf (*made) > probe.heightOf (window); }));
    EXPECT_TRUE (made->isOnDesktop());
    EXPECT_NE (made->getPeer()->getStyleFlags() & juce::ComponentPeer::windowIsTemporary, 0) << "still a temporary window";
}

TEST_F (SplashOfTheEditor, GoesAtTheFirstPressOnTheMainWindow)
{
    rig.make (&window);
    ASSERT_NE (made, nullptr);
    ASSERT_TRUE (made->isVisible());
    // mainWindowShown() is not called in this case and nothing is pumped afterwards, so the press
    // alone must hide the splash, and at once.
    click (window, { 40, 300 });
    EXPECT_FALSE (made->isVisible());
}

TEST_F (SplashOfTheEditor, TheAboutCommandRunsItModallyOverTheSkinUntilReturn)
{
    auto& editor = rig.make (&window);
    ASSERT_NE (made, nullptr);
    ASSERT_NE (editor.getContentComponent(), nullptr);
    // Puts the start-up splash away first, so the command has to bring a hidden window back.
    click (window, { 40, 300 });
    ASSERT_FALSE (made->isVisible());

    juce::Rectangle<int> shownAt;
    bool wasModal = false;
    // Queued beforehand because invokeDirectly() does not return until the modal loop ends. The
    // bounds and the modal state are noted inside the loop, as the window is hidden again by the
    // time the checks below run.
    juce::MessageManager::callAsync ([this, &shownAt, &wasModal] {
        shownAt = made->getScreenBounds();
        wasModal = made->isCurrentlyModal();
        pressKey (*made, juce::KeyPress::returnKey);
    });
    // The loop is started by the editor here, not by runModallyWhile(), so the case needs a guard
    // of its own.
    const ModalLoopGuard guard (*made);
    EXPECT_TRUE (editor.invokeDirectly (ProgramEditor::aboutCommand, false));
    EXPECT_TRUE (wasModal);
    // As the About box it is centred over the editor's content, not on the screen.
    EXPECT_EQ (shownAt.getCentre(), editor.getContentComponent()->getScreenBounds().getCentre());
    EXPECT_EQ (shownAt.getWidth(), 600);
    EXPECT_FALSE (made->isVisible());
    EXPECT_FALSE (made->isOnDesktop());
    EXPECT_EQ (editor.getSplash(), made);
}
} // namespace about_window_desktop_test
