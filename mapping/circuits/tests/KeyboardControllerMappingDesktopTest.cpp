#include "control/controllers/ControllerFactory.h"
#include "control/controllers/XmlControllerDocument.h"
#include "control/controllers/tests/XTestWindows.h"
#include "mapping/circuits/KeyboardControllerMapping.h"
#include "mapping/circuits/tests/KeyboardMappingTestSupport.h"
#include "mapping/editors/KeyboardSingleEventMappingWindow.h"
#include "resources/Resources.h"
#include "testing/TempFolder.h"

#include <functional>

namespace keyboard_mapping_testing
{
namespace keyboard_controller_mapping_desktop_tests
{
using namespace control;
using juce::KeyPress;

// X keysyms, for pressing keys through the X server. JUCE has its own codes for the same keys, so
// the steps take both.
constexpr unsigned long keysymF5 = 0xffc2, keysymF6 = 0xffc3;

/** Reads the keyboard the X server drives, in place of the fixture's stand-in. */
struct LiveKeyboard : KeyboardState::Keyboard
{
    bool isKeyDown (int keyCode) const override { return KeyPress::isKeyCurrentlyDown (keyCode); }
    juce::ModifierKeys getModifiers() const override { return juce::ModifierKeys::currentModifiers; }
};

/** Runs steps inside a modal loop, one at a time every 20 ms, each until it says
    it is done; gives up after ten seconds, closing every modal window. */
class ModalSteps : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    // The timer runs from construction on, but its callbacks need a message loop, so nothing
    // happens until the modal loop that follows dispatches them.
    explicit ModalSteps (std::vector<Step> stepsToRun) : steps (std::move (stepsToRun)) { startTimer (20); }
    ~ModalSteps() override { stopTimer(); }

    // True once the last step has returned true. A step that merely sends a click counts as done
    // when the click is sent, not when the window has dealt with it.
    bool finished() const noexcept { return next == steps.size(); }

private:
    void timerCallback() override
    {
        if (finished())
            return stopTimer();
        // 500 ticks of 20 ms make the ten seconds; the 501st tick gives up. The count covers the
        // whole script, not a single step.
        if (++ticks > 500)
        {
            stopTimer();
            // Closing the windows lets the blocked learn call return. The remaining steps stay
            // undone, so finished() is false and the test fails instead of hanging.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (SingleEventMappingWindow::cancelResult);
            return;
        }
        // At most one step runs per tick, so that the loop can deliver the events a step caused
        // before the next one looks for them. A step that returns false is run again at the next
        // tick and must bear repeating.
        if (steps[next]())
            ++next;
    }

    std::vector<Step> steps;
    size_t next = 0;
    int ticks = 0;
};

/** The keyboard controller mapping of a user layout made from the built-in
    QWERTY one, in a folder of the test's own. */
class KeyboardControllerMappingDesktopTest : public KeyboardMappingTest
{
protected:
    void SetUp() override
    {
        // Skipping here ends the set-up early and keeps the test body from running, so a machine
        // without a display or the X test extension reports a skip, not a failure.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        if (! xKeys.isAvailable() || ! xPointer.isAvailable())
            GTEST_SKIP() << "no X test extension";
        auto quietDescription = centre_testing::describe (quiet, "Layout", "Quiet", In, ControlValue::Logic);
        quietDescription.learnLive = false;
        engine.addControl (quietDescription);
        KeyboardMappingTest::SetUp();

        auto& factory = ControllerFactory::getInstance();
        // The root folder has to be set before the controller is created, so that the layout's
        // file lands in the temporary folder.
        ASSERT_TRUE (factory.setRootFolder (temp.folder));
        const auto layout = resources::get ("keyboard/layouts/pc-qwerty.mappings");
        const XmlControllerDocument builtIn (layout.data, layout.size, true);
        controller = factory.createController (ControllerKind::keyboard, builtIn.getInfo(), &builtIn.getMappings());
        ASSERT_NE (controller, nullptr);
        mapping->setController (controller);
        // The number the later counts build on: one learned key makes 86.
        ASSERT_EQ (mapping->getKeyboardMappings().getNumMappings(), 85);
    }

    void releaseSets() override
    {
        // The mapping was given the controller, so it is let go first, then the fixture's own
        // reference, and the factory that made the controller last.
        mapping = nullptr;
        controller = nullptr;
        ControllerFactory::deleteInstance();
    }

    // The cast is unchecked; it holds because SetUp creates the controller from an XML document.
    // Not to be called before that.
    XmlControllerDocument& document() const { return static_cast<XmlControllerDocument&> (controller->getDocument()); }

    static KeyboardSingleEventMappingWindow* learnWindow()
    {
        // Null while no window is modal, and also while the topmost modal component is of another
        // type.
        return dynamic_cast<KeyboardSingleEventMappingWindow*> (juce::Component::getCurrentlyModalComponent());
    }

    /** Learns for the address, running the steps in the learn window's modal
        loop; keys are read from the X server's keyboard meanwhile. */
    void learn (const ControlAddress& address, int eventIndex, std::vector<ModalSteps::Step> script)
    {
        const KeyboardState::ScopedKeyboard live (liveKeyboard);
        // Has to exist before the next line, which blocks until a step or the time limit closes
        // the window.
        const ModalSteps steps (std::move (script));
        mapping->learn (address, eventIndex, nullptr);
        EXPECT_TRUE (steps.finished()) << "the script did not finish";
    }

    /** Steps: the learn window takes the keyboard focus, then the key goes down
        through the X server, the window shows it, and the key goes up again. */
    std::vector<ModalSteps::Step> pressInLearnWindow (unsigned long keysym, int keyCode, const juce::String& shown)
    {
        // The first step repeats until the window is there and has the focus; a key sent earlier
        // would go to some other window. The pressing and releasing steps return true at once and
        // so run a single time, while the steps after them wait for the effect.
        return {
            [] {
                auto* window = learnWindow();
                return window != nullptr && control_testing::tryToFocus (*window);
            },
            [this, keysym] {
                xKeys.press (keysym);
                return true;
            },
            [shown] { return learnWindow()->getDescription().endsWith ("Keyboard event: " + shown); },
            [this, keysym] {
                // Sent after the description has shown the key. The step that follows waits until
                // JUCE sees the key up too, so that no later step starts with it held.
                xKeys.release (keysym);
                return true;
            },
            [keyCode] { return ! KeyPress::isKeyCurrentlyDown (keyCode); },
        };
    }

    /** Step: a click of the real pointer on the learn window's button. */
    ModalSteps::Step clickInLearnWindow (int result)
    {
        return [this, result] {
            control_testing::clickOn (xPointer, *learnWindow()->getButtonFor (result));
            return true;
        };
    }

    /** A control that does not react while a key is learned for it. */
    const ControlAddress quiet { ControlFamily (0x72), ControlInstance (1), ControlNumber (1) };
    quelbrane_testing::TempFolder temp;
    // Dereferences the centre while members are initialised, so the base class must have made it
    // in its constructor; SetUp would be too late.
    core::Ref<KeyboardControllerMapping> mapping { new KeyboardControllerMapping (*centre, aliases) };
    core::Ref<Controller> controller;
    control_testing::XTestKeyboard xKeys;
    control_testing::XTestPointer xPointer;
    LiveKeyboard liveKeyboard;
};

TEST_F (KeyboardControllerMappingDesktopTest, ALearnedKeyIsWrittenIntoTheDocumentWhichReadsAndWritesBackTheSame)
{
    const auto gridView = addressOf ("fam(Session)[0x1].GridViewIndex");
    auto& keys = mapping->getKeyboardMappings();
    ASSERT_EQ (keys.getNumEventsFor (gridView), 1);

    auto script = pressInLearnWindow (keysymF5, KeyPress::F5Key, "F5");
    script.push_back ([] {
        // This text must come back below as the name of event 1.
        learnWindow()->getNameEditor().setText ("next view", false);
        return true;
    });
    script.push_back (clickInLearnWindow (SingleEventMappingWindow::okResult));
    // Index -1 adds an event instead of replacing one: the control goes from one event to two, and
    // the new one has index 1.
    learn (gridView, -1, std::move (script));

    ASSERT_EQ (keys.getNumEventsFor (gridView), 2);
    EventMapping learned;
    ASSERT_TRUE (keys.getEventMappingFor (gridView, 1, learned));
    EXPECT_EQ (learned.getEvent()->getKey(), KeyboardEvent (KeyPress (KeyPress::F5Key)).getKey());
    EXPECT_EQ (keys.getEventName (keys.getMappingFor (gridView), 1), "next view");
    EXPECT_TRUE (mapping->getKeyEventPool().getOutputPin()->isConnectedTo (keys.getInputPin())) << "keys reach the set again";

    // The change goes into the document from the message loop, and the document
    // saves itself a second later.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([this] { return document().getInputMappings()->toString().contains ("F5"); }));
    EXPECT_TRUE (document().isSavePending());
    // Moves the manual clock past the save delay, so the pending save takes place without a real
    // wait.
    clock.advance (ControllerDocument::saveDelayMs);
    ASSERT_FALSE (document().hasChangedSinceSaved());
    const auto file = document().getFile();
    const auto written = keys.createXml (aliases);
    ASSERT_NE (written, nullptr);
    // With false the order of attributes counts as well, so the document has to hold the same XML
    // the set writes.
    EXPECT_TRUE (document().getInputMappings()->isEquivalentTo (written.get(), false));

    // Read back from the file: the same mappings, and the same bytes when saved again.
    XmlControllerDocument reread (file, ControllerKind::keyboard, false);
    // A fresh set, so that its 86 mappings can come from the file alone.
    core::Ref<KeyboardEventMappingSet> again (new KeyboardEventMappingSet (*centre));
    ASSERT_TRUE (again->readXml (*reread.getInputMappings(), aliases));
    EXPECT_EQ (again->getNumMappings(), 86);
    EXPECT_TRUE (again->createXml (aliases)->isEquivalentTo (written.get(), false));
    const auto copy = temp.file ("copy.mappings");
    ASSERT_TRUE (reread.saveDocument (copy).wasOk());
    EXPECT_EQ (copy.loadFileAsString(), file.loadFileAsString());

    // The learned key acts on its control.
    forgetHandledCommands();
    keyboard.hold (KeyPress::F5Key);
    mapping->getKeyEventPool().keyPressed (KeyPress (KeyPress::F5Key), nullptr);
    keyboard.let (KeyPress::F5Key);
    mapping->getKeyEventPool().keyStateChanged (false, nullptr);
    ASSERT_EQ (handledCommands().size(), 1);
    EXPECT_TRUE (handledCommands()[0].startsWith (gridView.toString() + " .= "));
}
TEST_F (KeyboardControllerMappingDesktopTest, TheWindowSystemsCloseRequestCancelsTheLearnedKey)
{
    const auto gridView = addressOf ("fam(Session)[0x1].GridViewIndex");
    auto& keys = mapping->getKeyboardMappings();
    const auto before = keys.createXml (aliases);
    ASSERT_NE (before, nullptr);

    auto script = pressInLearnWindow (keysymF5, KeyPress::F5Key, "F5");
    // Capturing locals by reference works because the script runs inside learn(), while this
    // function is still on the stack.
    script.push_back ([&] {
        EXPECT_EQ (keys.getNumEventsFor (gridView), 2) << "the key is tried at once";
        return control_testing::askToClose (xPointer, *learnWindow());
    });
    learn (gridView, -1, std::move (script));

    EXPECT_EQ (keys.getNumEventsFor (gridView), 1);
    EXPECT_TRUE (keys.createXml (aliases)->isEquivalentTo (before.get(), false));
    EXPECT_TRUE (mapping->getKeyEventPool().getOutputPin()->isConnectedTo (keys.getInputPin())) << "keys reach the set again";
    // The document follows changes of the set from the message loop. Without this flush the
    // comparison could pass before a wrong update had arrived.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (document().getInputMappings()->isEquivalentTo (before.get(), false)) << "the document holds the keys as they were";
}

TEST_F (KeyboardControllerMappingDesktopTest, KeysInTheLearnWindowOfAQuietControlActOnNothingAndReachTheSetAgainAfterCancel)
{
    auto& keys = mapping->getKeyboardMappings();
    keys.addMappingFor (quiet, KeyboardEvent (KeyPress (KeyPress::F6Key)), instanceOf ("Holder Button"), -1);
    forgetHandledCommands();

    auto script = pressInLearnWindow (keysymF6, KeyPress::F6Key, "F6");
    script.push_back (clickInLearnWindow (SingleEventMappingWindow::cancelResult));
    // Index 0 opens the window for the existing F6 event, so the count is still one after the
    // cancel.
    learn (quiet, 0, std::move (script));
    EXPECT_TRUE (handledCommands().isEmpty()) << "the learn engine alone heard the key";

    ASSERT_EQ (keys.getNumEventsFor (quiet), 1);
    keyboard.hold (KeyPress::F6Key);
    mapping->getKeyEventPool().keyPressed (KeyPress (KeyPress::F6Key), nullptr);
    keyboard.let (KeyPress::F6Key);
    mapping->getKeyEventPool().keyStateChanged (false, nullptr);
    // The holder preset sends true on the press and false on the release. Getting both shows that
    // cancelling left the mapping and its way from the pool intact.
    const juce::StringArray expected { ControlCommand (quiet, ControlAction (ControlAction::SetLogic, ControlValue::logic (true))).toString(),
                                       ControlCommand (quiet, ControlAction (ControlAction::SetLogic, ControlValue::logic (false))).toString() };
    EXPECT_EQ (handledCommands(), expected);
}
} // namespace keyboard_controller_mapping_desktop_tests
} // namespace keyboard_mapping_testing
