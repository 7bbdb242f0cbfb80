/*
 * Runs the keyboard learn window in its modal loop and types into it with key strokes sent through
 * the X server. A test hands learn() a list of steps, and ModalScript works through them from a
 * timer while the modal loop dispatches messages. Keys travel from the window through the event
 * pool to the live mapper, and the tests then look at what the mapping set holds after OK, after
 * Cancel, or after a key was taken from another control. The fixture skips its tests where there
 * is no display or no X test extension. Teardown undoes the connection before the pool and the set
 * are released.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "control/controllers/KeyboardEventPool.h"
#include "control/controllers/tests/XTestKeyboard.h"
#include "control/learn/LiveMapperRouting.h"
#include "mapping/circuits/KeyboardEventMappingSet.h"
#include "mapping/circuits/KeyboardLiveMapper.h"
#include "mapping/circuits/KeyboardPresets.h"

#include <functional>

namespace keyboard_learn_desktop_tests
{
using namespace control;
using control::centre_testing::ctl;
using control::centre_testing::describe;
using control_testing::XTestKeyboard;

const ControlAddress volume = ctl (3, 1, 1);
const ControlAddress mute = ctl (3, 1, 2);
// X keysyms for Latin letters equal their character codes, so 0x73 is the lower-case s. The key
// event that comes out of it is expected to carry the upper-case code 'S'.
constexpr unsigned long keysymS = 0x73, keysymV = 0x76;

/** One key of a control as the set holds it. */
struct Assignment
{
    int32_t key = 0;
    juce::String preset, name;

    bool operator== (const Assignment& other) const { return key == other.key && preset == other.preset && name == other.name; }
};

// Lets GoogleTest print assignments when a comparison fails. It has to stay in the namespace of
// Assignment to be found by argument-dependent lookup.
std::ostream& operator<< (std::ostream& out, const Assignment& a)
{
    return out << a.key << " " << a.preset << " \"" << a.name << "\"";
}

using Assignments = std::vector<Assignment>;

/** Steps a test through a modal loop: each step is tried every 20 ms until it
    says it is done; when the time runs out the modal window is closed. */
class ModalScript : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    // The steps are tried on the message thread, so nothing happens until a message loop runs. The
    // window must outlive this object.
    ModalScript (std::vector<Step> stepsToRun, juce::Component& windowToClose) : steps (std::move (stepsToRun)), window (windowToClose)
    {
        startTimer (20);
    }

    ~ModalScript() override { stopTimer(); }

    bool finished() const noexcept { return next == steps.size(); }
    bool timedOut() const noexcept { return gaveUp; }

private:
    void timerCallback() override
    {
        if (finished())
            return stopTimer();
        // The limit holds for the whole script and not for a single step: 500 ticks of 20 ms are
        // about 10 seconds. Time spent inside a step is not counted, because the timer is stopped
        // meanwhile.
        if (++ticks > 500)
        {
            gaveUp = true;
            stopTimer();
            // Windows opened on top, such as an alert, have to be closed first, from the topmost
            // down, or their nested loops would keep the learn window's loop from returning.
            for (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal != &window;
                 modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (0);
            window.exitModalState (SingleEventMappingWindow::cancelResult);
            return;
        }
        // A step may run a modal loop of its own; this one then waits for it.
        stopTimer();
        // A step that returns false stays the current one and is tried again at the next tick, so
        // steps that wait for something must be harmless to repeat.
        if (steps[next]())
            ++next;
        // Also started after the last step; the next tick then finds the script finished and stops
        // the timer for good.
        startTimer (20);
    }

    std::vector<Step> steps;
    juce::Component& window;
    size_t next = 0;
    int ticks = 0;
    bool gaveUp = false;
};

/** The keyboard path as the program builds it (key-event pool into the keyboard
    mapping set, one circuit lock) and learning as the keyboard controller mapping
    runs it: the learn window hears the keys through the pool, which feeds the
    live mapper while the window runs modally. Keys come from the X server. */
class KeyboardLearnDesktopTest : public centre_testing::CentreTest
{
protected:
    void SetUp() override
    {
        // GTEST_SKIP returns from SetUp, but TearDown still runs, with pool and set still null.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        if (! keyboard.isAvailable())
            GTEST_SKIP() << "no X test extension";

        uint64_t nextId = 300;
        // The id generator refers to a local variable, so it may be called only until SetUp
        // returns. Ids count up from 300.
        registerKeyboardPresets (KeyboardPresetRegistry::getInstance(), [&nextId] { return trelm::Id (nextId++); });
        auto muteDescription = describe (mute, "Channel", "Mute", control::In, ControlValue::Logic);
        // Makes Mute the control that must not move while a key is being learned for it; Volume
        // keeps the setting it was described with. The first test relies on the difference.
        muteDescription.learnLive = false;
        engine.addControl (describe (volume, "Channel", "Volume", control::In, ControlValue::Normal));
        engine.addControl (muteDescription);
        registerAll ({ &engine });
        centre->setRootControllable (&engine);

        set = new KeyboardEventMappingSet (*centre);
        pool = new KeyboardEventPool();
        // The pool takes over the set's lock, so both ends of the connection made next work under
        // the same one.
        pool->setCircuitLock (set->getCircuitLockRef());
        ASSERT_TRUE (pool->getOutputPin()->connect (set->getInputPin()));
    }

    void TearDown() override
    {
        // The pool is null when SetUp skipped. Otherwise the pins are separated while both of
        // their owners still exist.
        if (pool != nullptr)
            pool->getOutputPin()->disconnect (set->getInputPin());
        pool = nullptr;
        set = nullptr;
        KeyboardPresetRegistry::deleteInstance();
        CentreTest::TearDown();
    }

    /** Learns for the address as the keyboard controller mapping does, running
        the steps inside the window's modal loop; returns the window's result. */
    int learn (const ControlAddress& address, int32_t position, std::function<std::vector<ModalScript::Step> (KeyboardLiveMapper&)> script)
    {
        const auto target = set->getMappingFor (address);
        core::Ref<KeyboardLiveMapper> mapper (new KeyboardLiveMapper (*set, target, position));
        // With dialogs left null the questions appear as real alert windows, which a script then
        // has to answer.
        mapper->getEngine().setDialogs (dialogs != nullptr ? *dialogs : LearnDialogs::getAlerts());
        auto* window = mapper->createWindow (nullptr);
        window->addKeyListener (pool.get());
        int result = -1;
        {
            // The routing lasts as long as this block and sends the pool's keys to the mapper
            // instead of straight to the set. Once it ends, the direct connection has to be back,
            // which the first test checks.
            const LiveMapperRouting routing (*pool->getOutputPin(), *set->getInputPin(), *mapper, target.getTargetFlag (*centre),
                                             set->getCircuitLock());
            window->setVisible (true);
            window->enterModalState (true);
            // Created after the window has become modal and before the loop starts. It is declared
            // after the routing, so the script's timer is gone before the routing is undone.
            const ModalScript steps (script (*mapper), *window);
            result = window->runModalLoop();
            EXPECT_FALSE (steps.timedOut()) << "the script did not finish";
        }
        window->removeKeyListener (pool.get());
        mapper->closeWindow();
        return result;
    }

    /** Steps: the window takes the keyboard focus, then the key goes down and up
        and the window shows it. */
    std::vector<ModalScript::Step> pressKey (KeyboardLiveMapper& mapper, unsigned long keysym, int keyCode, const juce::String& shown)
    {
        auto* window = mapper.getWindow();
        // Five steps: take the focus, press, wait for the engine, release, wait for the window's
        // text. The lambdas keep a reference to the mapper, which learn() holds until after the
        // script has ended.
        return {
            [window] {
                // Focus may arrive only after the request, so this step repeats until the window
                // or one of its children has it. Keys sent earlier would go to some other window.
                if (! window->hasKeyboardFocus (true))
                    window->grabKeyboardFocus();
                return window->hasKeyboardFocus (true);
            },
            [this, keysym] {
                keyboard.press (keysym);
                return true;
            },
            [&mapper, keyCode] {
                // The press passes through the X server and the message loop before it gets here,
                // so the key is let go only once the engine reports having captured it.
                auto event = mapper.getEngine().getCapturedEvent();
                return event != nullptr && event->getKey() == keyCode;
            },
            [this, keysym] {
                keyboard.release (keysym);
                return true;
            },
            [window, shown] { return window->getDescription().endsWith ("Keyboard event: " + shown); },
        };
    }

    static ModalScript::Step click (KeyboardLiveMapper& mapper, int result)
    {
        // triggerClick posts the click and returns at once. Were it handled within the step, an
        // alert opened by OK would hold the step up, and the following step that answers the alert
        // could never run.
        return [&mapper, result] {
            mapper.getWindow()->getButtonFor (result)->triggerClick();
            return true;
        };
    }

    std::vector<Assignment> assignmentsOf (const ControlAddress& address)
    {
        // Entries come in the order of their positions in the mapping, and a control without keys
        // gives an empty vector.
        std::vector<Assignment> found;
        const auto mapping = set->getMappingFor (address);
        for (int i = 0; i < set->getNumEvents (mapping); ++i)
        {
            EventMapping one;
            mapping::PresetInstance preset;
            set->getEventMapping (mapping, i, one);
            set->getPreset (mapping, i, preset);
            found.push_back ({ one.getEvent()->getKey(), preset.getPresetName(), set->getEventName (mapping, i) });
        }
        return found;
    }

    static mapping::PresetInstance presetNamed (const juce::String& name)
    {
        mapping::PresetInstance instance;
        instance.setPreset (KeyboardPresetRegistry::getInstance().getPresetByName (name));
        return instance;
    }

    XTestKeyboard keyboard;
    centre_testing::FakeControllable engine;
    core::Ref<KeyboardEventMappingSet> set;
    core::Ref<KeyboardEventPool> pool;
    LearnDialogs* dialogs = nullptr;
};

TEST_F (KeyboardLearnDesktopTest, APressedKeyIsLearnedAndOkKeepsItInTheSet)
{
    const struct
    {
        ControlAddress target;
        const char* preset;
        bool reactsWhileLearned;
    } cases[] = {
        { volume, "Inc. Button", true },
        { mute, "Holder Button", false },
    };
    for (const auto& c : cases)
    {
        {
            // The inner block releases the lock before learn() starts. Clearing the list makes the
            // check further down see only the commands of this case.
            const std::lock_guard<std::mutex> lock (engine.tableLock);
            engine.handled.clear();
        }
        const int result = learn (c.target, -1, [this] (KeyboardLiveMapper& mapper) {
            auto steps = pressKey (mapper, keysymS, 'S', "S");
            steps.push_back ([&mapper] {
                mapper.getWindow()->getNameEditor().setText ("my key", false);
                return true;
            });
            steps.push_back (click (mapper, SingleEventMappingWindow::okResult));
            return steps;
        });

        EXPECT_EQ (result, SingleEventMappingWindow::okResult);
        EXPECT_EQ (assignmentsOf (c.target), (Assignments { { 'S', c.preset, "my key" } })) << c.preset;
        EXPECT_TRUE (pool->getOutputPin()->isConnectedTo (set->getInputPin())) << "keys reach the set again";
        // Exactly one connection: the routing must neither leave the mapper attached nor connect
        // the set twice.
        EXPECT_EQ (pool->getOutputPin()->getConnections().size(), 1u);
        {
            const std::lock_guard<std::mutex> lock (engine.tableLock);
            EXPECT_EQ (! engine.handled.empty(), c.reactsWhileLearned) << c.preset << ": the learned key acts only on a control that keeps reacting";
            for (const auto& command : engine.handled)
                EXPECT_EQ (command.getAddress(), c.target);
        }
        for (int i = 0; i < KeyboardPresetRegistry::getInstance().getNumPresets(); ++i)
            EXPECT_EQ (KeyboardPresetRegistry::getInstance().getPreset (i)->getOptionEditorSlotCount(), 0) << "the editors went with the mapper";
        // The next case learns the same key. Were S still assigned to Volume, OK would raise the
        // re-assign alert, which this script does not answer.
        set->removeAllOf (KeyboardEvent (juce::KeyPress ('S')));
    }
}

TEST_F (KeyboardLearnDesktopTest, CancelRestoresTheKeysOfEveryControl)
{
    const KeyboardEvent keyS (juce::KeyPress ('S')), keyV (juce::KeyPress ('V'));
    set->addMappingFor (mute, keyS, presetNamed ("Toggler Button"), -1);
    set->setEventName (set->getMappingFor (mute), 0, "mute it");
    set->addMappingFor (volume, keyV, presetNamed ("Direct Button"), -1);
    set->setEventName (set->getMappingFor (volume), 0, "full");
    const auto muteBefore = assignmentsOf (mute);
    const auto volumeBefore = assignmentsOf (volume);

    // Position 0 stands for Volume's existing V, so learning replaces that key and does not add a
    // second one.
    const int result = learn (volume, 0, [this] (KeyboardLiveMapper& mapper) {
        auto steps = pressKey (mapper, keysymS, 'S', "S");
        // Looks at the set while the window is still open: the captured key is already moved over
        // before OK or Cancel, which is why Cancel has something to restore.
        steps.push_back ([this] {
            EXPECT_TRUE (assignmentsOf (mute).empty()) << "the key left Mute at once";
            EXPECT_EQ (assignmentsOf (volume).size(), 1u);
            EXPECT_EQ (assignmentsOf (volume).at (0).key, 'S');
            return true;
        });
        steps.push_back (click (mapper, SingleEventMappingWindow::cancelResult));
        return steps;
    });

    EXPECT_EQ (result, SingleEventMappingWindow::cancelResult);
    EXPECT_EQ (assignmentsOf (mute), muteBefore);
    EXPECT_EQ (assignmentsOf (volume), volumeBefore);
    // Checks the snapshot itself, because two equally wrong or empty snapshots would satisfy the
    // comparisons above.
    EXPECT_EQ (volumeBefore, (Assignments { { 'V', "Direct Button", "full" } }));
}

TEST_F (KeyboardLearnDesktopTest, TheAlertAsksBeforeAKeyIsTakenFromAnotherControl)
{
    const KeyboardEvent keyS (juce::KeyPress ('S'));
    set->addMappingFor (mute, keyS, presetNamed ("Toggler Button"), -1);

    juce::String alertTitle, alertText;
    // These captures refer to locals of the test, which is fine because learn() does not return
    // before the script has ended.
    const int result = learn (volume, -1, [&] (KeyboardLiveMapper& mapper) {
        auto steps = pressKey (mapper, keysymS, 'S', "S");
        steps.push_back (click (mapper, SingleEventMappingWindow::okResult));
        steps.push_back ([&] {
            auto* alert = dynamic_cast<juce::AlertWindow*> (juce::Component::getCurrentlyModalComponent());
            // Until the posted OK click has been handled, the modal component is still the learn
            // window, so the step reports false and is tried again.
            if (alert == nullptr || alert == mapper.getWindow())
                return false;
            alertTitle = alert->getName();
            alertText = alert->getDescription();
            EXPECT_EQ (alert->getNumButtons(), 2);
            // Presses the button by its text; this ends the alert and lets the learn window finish
            // with OK.
            alert->triggerButtonClick ("Assign");
            return true;
        });
        return steps;
    });

    EXPECT_EQ (result, SingleEventMappingWindow::okResult);
    EXPECT_EQ (alertTitle, "Change event mapping");
    EXPECT_EQ (alertText, "Change event mapping. This event is already assigned to \"Mute\"\n\nDo you still want to re-assign it to this command?");
    EXPECT_EQ (assignmentsOf (volume).size(), 1u);
    EXPECT_TRUE (assignmentsOf (mute).empty());
}
} // namespace keyboard_learn_desktop_tests
