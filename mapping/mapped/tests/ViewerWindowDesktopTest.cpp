/*
 * Opens the viewer windows on a real desktop and checks how they open, close, reopen and vanish
 * with their wrapper. Each row of viewerCases describes one viewer and drives the shared
 * ViewerWindow fixture; separate tests cover the device selector, the command log and opening
 * through an engine. A wrapper's getWindow is null until showWindow and again after closing, and
 * since a close arrives through the message loop, the tests pump messages until it is. The
 * selector's content comes from a static maker that a guard installs and clears, and window counts
 * are compared with one taken beforehand.
 */
#include "control/chips/ControlCommandPin.h"
#include "control/controllers/tests/XTestWindows.h"
#include "foundation/platform/WindowEventDrain.h"
#include "mapping/chips/EventViewer.h"
#include "mapping/chips/HistoryComponent.h"
#include "mapping/mapped/Engine.h"
#include "mapping/mapped/Plugin.h"
#include "mapping/mapped/ViewerWrappers.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using quelbrane_testing::pumpUntil;

namespace
{
// A headless machine reports an empty display list; the tests then skip instead of failing.
bool hasDisplay()
{
    return ! juce::Desktop::getInstance().getDisplays().displays.isEmpty();
}

// Keeps the addresses of the windows that announced their closing, in order. A recorded window may
// already be destroyed, so the entries are for comparing, not for dereferencing.
struct ClosingRecorder : mapped::PopupWindowListener
{
    void popupWindowClosing (mapped::PopupWindow* window) override { told.push_back (window); }
    std::vector<mapped::PopupWindow*> told;
};

/** Presses the window's close button as the user does, and waits for the click. */
bool pressCloseButton (mapped::PopupWindow& window, const std::function<bool()>& closed)
{
    auto* button = window.getCloseButton();
    // Returning false lets the caller's ASSERT_TRUE report the missing button.
    if (button == nullptr)
        return false;
    // triggerClick only posts the click, so nothing has closed when it returns; messages are
    // pumped until the caller's condition holds.
    button->triggerClick();
    return pumpUntil (closed);
}

/** What the viewer tests need of each viewer wrapper. */
struct ViewerCase
{
    const char* typeName;
    const char* title;
    int width, height;
    bool resizable;
    std::function<mapped::Chip*()> make;
    // Fetches the open window, or null, from the wrapper that this row's make created.
    std::function<mapped::PopupWindow*(mapped::Chip&)> windowOf;
    // Tells whether the window's content is the component this viewer should show; the chip is
    // passed for viewers that also keep a pointer to that component.
    std::function<bool(juce::Component*, mapping::Chip&)> isItsContent;
};

template <typename Wrapper>
mapped::PopupWindow* windowOf (mapped::Chip& wrapper)
{
    // The cast is unchecked, so Wrapper must be the class that the same row's make creates.
    return static_cast<Wrapper&> (wrapper).getWindow();
}

/** A stand-in for the MIDI settings' device selector: a component holding a chip
    whose two outputs name the chosen input and output. */
struct FakeSelectorChip : mapping::Chip
{
    FakeSelectorChip()
    {
        // The pins already exist here although they are declared further down, because default
        // member initialisers run before the constructor body.
        addOutputPin ("midiIn", midiIn);
        addOutputPin ("midiOut", midiOut);
    }
    void inputChanged (mapping::ChipPin*) override {}

    mapping::StringPin* const midiIn = new mapping::StringPin (this);
    mapping::StringPin* const midiOut = new mapping::StringPin (this);
};

struct FakeSelector : juce::Component
{
    core::Ref<FakeSelectorChip> chip { new FakeSelectorChip() };
    // The component made last. It is not owned here and dangles once its window has gone, so tests
    // read it again after each opening.
    inline static FakeSelector* latest = nullptr;
    // Counts maker calls over the whole process and is never reset; a test compares it with a
    // value saved at its start.
    inline static int made = 0;
};

mapped::MidiIOSelector::Selector makeFakeSelector()
{
    auto component = std::make_unique<FakeSelector>();
    FakeSelector::latest = component.get();
    ++FakeSelector::made;
    // Fetched before the component is moved away: the braces below are evaluated left to right, so
    // reading it there would come after the move.
    auto* chip = component->chip.get();
    return { std::move (component), chip };
}

/** Installs the fake selector for one test. */
struct FakeSelectorInstalled
{
    FakeSelectorInstalled() { mapped::MidiIOSelector::setSelectorMaker (&makeFakeSelector); }
    // Puts back an empty maker, so that a later test meets the state with no selector installed.
    ~FakeSelectorInstalled() { mapped::MidiIOSelector::setSelectorMaker ({}); }
};

std::vector<ViewerCase> viewerCases()
{
    return {
        { "CommandViewer", "Command Viewer", 400, 400, false, [] { return new mapped::CommandViewer(); }, &windowOf<mapped::CommandViewer>,
          [] (juce::Component* content, mapping::Chip& chip)
          {
              auto* viewer = dynamic_cast<mapped::EventViewer*> (content);
              // The chip must know this very component as its editor, not just any EventViewer.
              return viewer != nullptr && static_cast<mapped::CommandViewerChip&> (chip).getEditor() == viewer;
          } },
        { "NormalHistory", "Oscilloscope", 400, 400, false, [] { return new mapped::NormalHistory(); }, &windowOf<mapped::NormalHistory>,
          [] (juce::Component* content, mapping::Chip&) { return dynamic_cast<mapped::HistoryComponent*> (content) != nullptr; } },
        { "MidiIOSelector", "MidiIOSelector", 400, 80, true, [] { return new mapped::MidiIOSelector(); }, &windowOf<mapped::MidiIOSelector>,
          [] (juce::Component* content, mapping::Chip&) { return content == FakeSelector::latest; } },
    };
}

class ViewerWindow : public ::testing::TestWithParam<ViewerCase>
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running. The wrapper already exists by
        // then, as it is a member of the fixture.
        if (! hasDisplay())
            GTEST_SKIP() << "no display";
        windowsBefore = juce::TopLevelWindow::getNumTopLevelWindows();
    }

    // Dereferences the wrapper, so it must not be called once a test has released it.
    mapped::PopupWindow* window() { return GetParam().windowOf (*wrapper); }

    // Declared before the wrapper, so the maker is in place before the wrapper is built and is
    // cleared only after the wrapper has been destroyed.
    FakeSelectorInstalled selector;
    core::Ref<mapped::Chip> wrapper { GetParam().make() };
    int windowsBefore = 0;
};
} // namespace

TEST_P (ViewerWindow, OpensOneWindowWhateverTheNumberOfRequests)
{
    const auto& c = GetParam();
    EXPECT_EQ (wrapper->typeName(), c.typeName);
    EXPECT_EQ (window(), nullptr);

    wrapper->showWindow();
    auto* opened = window();
    ASSERT_NE (opened, nullptr);
    // A second request has to keep the same window: the address is unchanged and the count has
    // risen by one, not two.
    wrapper->showWindow();
    EXPECT_EQ (window(), opened);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1);

    EXPECT_EQ (opened->getName(), c.title);
    EXPECT_EQ (opened->getWidth(), c.width);
    EXPECT_EQ (opened->getHeight(), c.height);
    EXPECT_TRUE (opened->isOnDesktop());
    EXPECT_TRUE (opened->isVisible());
    EXPECT_TRUE (opened->isAlwaysOnTop());
    EXPECT_EQ (opened->isResizable(), c.resizable);
    EXPECT_EQ (opened->getBackgroundColour(), juce::Colour (211, 211, 211));
    EXPECT_NE (opened->getCloseButton(), nullptr);
    EXPECT_EQ (opened->getMinimiseButton(), nullptr);
    EXPECT_EQ (opened->getMaximiseButton(), nullptr);
    EXPECT_TRUE (c.isItsContent (opened->getContentComponent(), *wrapper->getChip()));
}

TEST_P (ViewerWindow, TheCloseButtonTellsTheListenersAndALaterRequestOpensANewWindow)
{
    const auto& c = GetParam();
    wrapper->showWindow();
    auto* first = window();
    ASSERT_NE (first, nullptr);
    ClosingRecorder recorder;
    first->addListener (&recorder);

    ASSERT_TRUE (pressCloseButton (*first, [&] { return window() == nullptr; }));
    // The closed window is used only as an address from here on. Exactly one entry means that its
    // listener was told once.
    EXPECT_EQ (recorder.told, std::vector<mapped::PopupWindow*> { first });
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);

    wrapper->showWindow();
    ASSERT_NE (window(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore + 1);
    EXPECT_TRUE (c.isItsContent (window()->getContentComponent(), *wrapper->getChip()));
    // Still one entry: the recorder was added to the first window only, and opening a second one
    // does not tell it anything.
    EXPECT_EQ (recorder.told.size(), 1u);
}

TEST_P (ViewerWindow, AClickAKeyOrTheWindowSystemFromTheXServerClosesTheWindowAndTellsTheListeners)
{
    control_testing::XTestKeyboard keyboard;
    control_testing::XTestPointer pointer;
    if (! keyboard.isAvailable() || ! pointer.isAvailable())
        GTEST_SKIP() << "no X test extension";
    // As in the program: a lone event (the close request) may wait in the X
    // library's queue otherwise.
    const core::WindowEventDrain windowEvents;
    constexpr unsigned long keysymAltL = 0xffe9, keysymF4 = 0xffc1;

    // Each entry pairs one way of closing with a text that names it in failure messages. Alt is
    // held down while F4 is pressed and released, as a shortcut needs.
    const struct
    {
        const char* how;
        std::function<void (mapped::PopupWindow&)> close;
    } ways[] = {
        { "a click on the close button", [&] (mapped::PopupWindow& w) { control_testing::clickOn (pointer, *w.getCloseButton()); } },
        { "alt+F4, the close button's shortcut", [&] (mapped::PopupWindow&)
          {
              keyboard.press (keysymAltL);
              keyboard.press (keysymF4);
              keyboard.release (keysymF4);
              keyboard.release (keysymAltL);
          } },
        { "the window manager's close request", [&] (mapped::PopupWindow& w) { ASSERT_TRUE (control_testing::askToClose (pointer, w)); } },
    };
    // Each round opens a new window and uses a new recorder, so the previous round's closing
    // cannot satisfy this one's checks.
    for (const auto& way : ways)
    {
        wrapper->showWindow();
        auto* opened = window();
        ASSERT_NE (opened, nullptr) << way.how;
        ClosingRecorder recorder;
        opened->addListener (&recorder);
        // Focused means mapped: the window is on the screen to be clicked or typed at.
        ASSERT_TRUE (pumpUntil ([&] { return control_testing::tryToFocus (*opened); })) << way.how;

        // An ASSERT that fails inside one of these functions leaves only that function, so the
        // wait below still runs and ends the test if the window stays open.
        way.close (*opened);
        ASSERT_TRUE (pumpUntil ([&] { return window() == nullptr; })) << way.how;
        EXPECT_EQ (recorder.told, std::vector<mapped::PopupWindow*> { opened }) << way.how;
        EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore) << way.how;
    }
}

TEST_P (ViewerWindow, DestroyingTheWrapperClosesItsWindowWithoutTellingTheListeners)
{
    wrapper->showWindow();
    // A SafePointer turns null when its component is deleted, which lets the test see the deletion
    // without touching a dead window.
    juce::Component::SafePointer<mapped::PopupWindow> opened (window());
    ASSERT_NE (opened, nullptr);
    ClosingRecorder recorder;
    opened->addListener (&recorder);
    // This extra reference keeps the chip alive beyond its wrapper, so that it can be examined
    // afterwards.
    core::Ref<mapping::Chip> chip (wrapper->getChip());

    // Releases the fixture's reference. No messages are pumped before the checks, so the window
    // has to go during this statement.
    wrapper = nullptr;

    EXPECT_EQ (opened, nullptr);
    EXPECT_TRUE (recorder.told.empty());
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), windowsBefore);
    // The cast succeeds for the command viewer alone. Its chip outlives the window here and must
    // have dropped its pointer to the destroyed editor.
    if (auto* viewer = dynamic_cast<mapped::CommandViewerChip*> (chip.get()))
    {
        EXPECT_EQ (viewer->getEditor(), nullptr);
    }
}

INSTANTIATE_TEST_SUITE_P (Viewers, ViewerWindow, ::testing::ValuesIn (viewerCases()),
                          [] (const auto& info) { return std::string (info.param.typeName); });

TEST (MidiIOSelectorWindow, OpensNothingWhileNoSelectorIsInstalled)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    const auto before = juce::TopLevelWindow::getNumTopLevelWindows();
    mapped::MidiIOSelector wrapper;
    // Relies on no maker being set, which holds because each FakeSelectorInstalled clears it on
    // destruction.
    wrapper.showWindow();
    EXPECT_EQ (wrapper.getWindow(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before);
}

TEST (MidiIOSelectorWindow, ADeviceChosenInTheWindowReachesTheGraphAgainAfterReopening)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    FakeSelectorInstalled installed;
    core::Ref<mapped::MidiIOSelector> wrapper (new mapped::MidiIOSelector());
    auto& chip = *wrapper->getChip();
    const auto madeBefore = FakeSelector::made;

    wrapper->showWindow();
    ASSERT_NE (wrapper->getWindow(), nullptr);
    auto* selector = FakeSelector::latest;
    // Addresses are compared: both chips must report one and the same lock object.
    EXPECT_EQ (&selector->chip->getCircuitLock(), &chip.getCircuitLock());
    selector->chip->midiIn->setValue ("Port A");
    selector->chip->midiOut->setValue ("Port B");
    // Read without pumping messages, so a value set in the selector has to reach the wrapper's own
    // output pin at once.
    EXPECT_EQ (mapping::pinText (*chip.getOutputPin ("midiIn")), "Port A");
    EXPECT_EQ (mapping::pinText (*chip.getOutputPin ("midiOut")), "Port B");

    ASSERT_TRUE (pressCloseButton (*wrapper->getWindow(), [&] { return wrapper->getWindow() == nullptr; }));
    wrapper->showWindow();
    ASSERT_NE (wrapper->getWindow(), nullptr);
    // One maker call for each opening. The first selector went with its window, so Port C is set
    // through the refreshed latest pointer.
    EXPECT_EQ (FakeSelector::made, madeBefore + 2);
    FakeSelector::latest->chip->midiIn->setValue ("Port C");
    EXPECT_EQ (mapping::pinText (*chip.getOutputPin ("midiIn")), "Port C");
}

TEST (CommandViewerWindow, ShowsTheCommandsReceivedWhileOpenAndStartsEmptyWhenReopened)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    core::Ref<mapped::CommandViewer> wrapper (new mapped::CommandViewer());
    // A pin without an owning chip plays the rest of the graph. It is turned into an output before
    // being connected to the viewer's input.
    core::Ref<control::ControlCommandPin> source (new control::ControlCommandPin (nullptr));
    source->setOutput();
    ASSERT_TRUE (source->connect (wrapper->getChip()->getInputPin ("input")));

    wrapper->showWindow();
    // Looks the content up on each call, because reopening replaces it. It may be called only
    // while the window is open, as getWindow is dereferenced.
    auto viewer = [&] { return dynamic_cast<mapped::EventViewer*> (wrapper->getWindow()->getContentComponent()); };
    source->setCommand (control::ControlCommand(), true);
    ASSERT_TRUE (pumpUntil ([&] { return viewer()->getText().contains ("command code: "); }));

    ASSERT_TRUE (pressCloseButton (*wrapper->getWindow(), [&] { return wrapper->getWindow() == nullptr; }));
    source->setCommand (control::ControlCommand(), true); // nobody looks: not logged
    wrapper->showWindow();
    ASSERT_NE (wrapper->getWindow(), nullptr);
    // Delivers whatever is still queued before the text is checked. Otherwise the log could look
    // empty merely because the entry had not arrived yet.
    quelbrane_testing::flushPostedMessages();
    EXPECT_TRUE (viewer()->getText().isEmpty());
}

TEST (MappedEngineWindows, ShowObjectWindowOpensTheViewerOfTheObject)
{
    if (! hasDisplay())
        GTEST_SKIP() << "no display";
    mapped::Plugin plugin;
    auto* engine = static_cast<mapped::Engine*> (plugin.createEngine());
    ASSERT_TRUE (engine->createObject ("NormalHistory", trelm::Id (4)));
    // Counted after the object was created, so the one extra window below comes from
    // showObjectWindow alone.
    const auto before = juce::TopLevelWindow::getNumTopLevelWindows();

    engine->showObjectWindow (trelm::Id (4));
    auto* wrapper = dynamic_cast<mapped::NormalHistory*> (engine->findObject (trelm::Id (4)));
    ASSERT_NE (wrapper, nullptr);
    EXPECT_NE (wrapper->getWindow(), nullptr);
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before + 1);

    plugin.deleteEngine (engine); // the engine's objects close their windows
    // The count is back without pumping messages, so the window closes within deleteEngine.
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), before);
}
