/*
 * Learns a MIDI control through the real learn window and then checks the result live, in the
 * saved file and after a restart. The learn call blocks in a modal loop, so a timer script made
 * beforehand plays the fake device and clicks the window from inside that loop. The fixture plugs
 * the fake input and writes a controller document without mappings. Commands are then looked for
 * in the fixture's engine, which outlives the restart, so each event played uses a value of its
 * own.
 */
#include "control/controllers/Controller.h"
#include "control/controllers/ControllerDocument.h"
#include "foundation/core/TimerSource.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiLiveMappers.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/DesktopWindows.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <thread>

namespace midi_mapping_testing
{
namespace controller_learn_tests
{
using midi::MidiControllerMapping;

/** Steps a test through the learn window's modal loop: each step is tried every 20 ms
    until it says it is done; when the time runs out every modal component is closed. */
class ModalScript : private juce::Timer
{
public:
    using Step = std::function<bool()>;

    // The timer starts here but can fire only once messages are dispatched, so the script must
    // exist before the call that enters the modal loop.
    explicit ModalScript (std::vector<Step> stepsToRun) : steps (std::move (stepsToRun)) { startTimer (20); }
    ~ModalScript() override { stopTimer(); }

    bool finished() const noexcept { return next == steps.size(); }
    bool timedOut() const noexcept { return gaveUp; }

private:
    // Runs at most one step per tick. A step that returns false is tried again at the next tick,
    // so steps must be harmless to repeat until they succeed.
    void timerCallback() override
    {
        if (finished())
            return stopTimer();
        // The count covers the whole script, not one step: 500 ticks of 20 ms give about ten
        // seconds, and tick 501 gives up.
        if (++ticks > 500)
        {
            gaveUp = true;
            stopTimer();
            // Closing the top modal component uncovers the one beneath, so the loop ends when none
            // is left and the blocked learn call can return to the test.
            while (auto* modal = juce::Component::getCurrentlyModalComponent())
                modal->exitModalState (1);
            return;
        }
        if (steps[next]())
            ++next;
    }

    std::vector<Step> steps;
    size_t next = 0;
    int ticks = 0;
    bool gaveUp = false;
};

/** A controller mapping over the fake input "Pads", with a user controller document in a
    file, learning through the program's MIDI live mappers. */
class MidiControllerMappingLearnTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        // The script waits for a window that is showing and clicks in it, which needs a display.
        if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
            GTEST_SKIP() << "no display";
        MidiMappingTest::SetUp();
        // Drops the singleton so that the next getInstance makes one while the fake provider is in
        // place.
        midi::MidiInputs::deleteInstance();
        devices.plugInput ("Pads");
        midi::MidiInputs::getInstance().updateRouting();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        MidiControllerMapping::setLiveMapperFactory (&midi::makeMidiLiveMapper);
        // The input mappings start empty, so the single child counted after learning must be the
        // learned one.
        ASSERT_TRUE (file.replaceWithText (R"(<main><version major="1" minor="0"/><controller kind="midi"><id ID="9"/>)"
                                           R"(<properties Model="Mine"/><icon/><mappings><input-mappings/>)"
                                           R"(<output-mappings/></mappings></controller></main>)"));
    }

    void TearDown() override
    {
        // The factory is static and would otherwise stay set for later tests.
        MidiControllerMapping::setLiveMapperFactory (nullptr);
        mapping = nullptr;
        midi::MidiInputs::deleteInstance();
        MidiMappingTest::TearDown();
    }

    /** A mapping of the controller in the file, as the program makes one at start-up. */
    core::Ref<MidiControllerMapping> start (core::Ref<control::CustomController>& controller)
    {
        core::Ref<MidiControllerMapping> made = new MidiControllerMapping (*centre, aliases);
        // The controller is built from the file, so a second call sees what the first controller
        // saved there.
        controller = new control::CustomController (file, control::ControllerKind::midi, false);
        made->setController (controller);
        made->getDeviceNamePin()->setValue ("Pads");
        return made;
    }

    /** Plays on another thread, as the device's MIDI thread does. */
    bool playOnDevice (const juce::MidiMessage& message)
    {
        bool played = false;
        std::thread device ([&] { played = devices.play ("Pads", message); });
        // Joining before the return makes the result visible here and keeps the captured
        // references valid for the thread's whole life.
        device.join();
        return played;
    }

    /** How many times the fixture's controllable took a SetNormal of that value for the address. */
    int handled (const ControlAddress& address, int value)
    {
        // Commands can be recorded on another thread, so the table is read under its lock.
        const std::lock_guard<std::mutex> lock (engine.tableLock);
        const auto expected = normalCommand (address, value);
        return (int) std::count_if (engine.handled.begin(), engine.handled.end(),
                                    [&] (const control::ControlCommand& command) { return command.toString() == expected; });
    }

    // Declaration order matters: the provider refers to the devices, the file lies in the
    // temporary folder, and the mapping, declared last, is destroyed first.
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    quelbrane_testing::TempFolder temp;
    const juce::File file = temp.file ("9.mappings");
    core::Ref<MidiControllerMapping> mapping;
};

midi::MidiSingleEventMappingWindow* learnWindow()
{
    // Null when nothing is modal or when the top modal component is another kind of window, so
    // steps can use it to wait.
    return dynamic_cast<midi::MidiSingleEventMappingWindow*> (juce::Component::getCurrentlyModalComponent());
}

using quelbrane_testing::clickAt;

TEST_F (MidiControllerMappingLearnTest, ALearnedControlWorksAtOnceAndItsMappingSurvivesARestart)
{
    // Time stands still until the test advances this clock, so the delayed save cannot happen
    // early.
    core::ManualTimerSource clock;
    core::ScopedTimerSource useClock (clock);
    core::Ref<control::CustomController> controller;
    mapping = start (controller);
    ASSERT_TRUE (mapping->isPlugged());

    bool played = false;
    // The steps alternate between acting and waiting for the effect: the event must show in the
    // description before a preset is picked, and the preset must be selected before OK is clicked.
    const ModalScript script ({
        [] { return learnWindow() != nullptr && learnWindow()->isShowing(); },
        [&] { return played = playOnDevice (juce::MidiMessage::controllerEvent (1, 7, 30)); },
        [] { return learnWindow()->getDescription().endsWith ("MIDI event: Channel 1 - Controller 0x7"); },
        [] {
            auto& list = learnWindow()->getPresetSelector().getListBox();
            auto* model = dynamic_cast<mapping::PresetListModel*> (list.getModel());
            // The row is looked up by the preset's id rather than fixed; a negative index makes
            // the step try again.
            const int row = model->indexOfId (midi::MidiPresetRegistry::getInstance().findPresetByName ("Direct Fader/Knob")->getId());
            return row >= 0 && clickAt (list, list.getRowPosition (row, true).getCentre());
        },
        [] {
            auto* model = dynamic_cast<mapping::PresetListModel*> (learnWindow()->getPresetSelector().getListBox().getModel());
            return model->getSelectedPreset() != nullptr && model->getSelectedPreset()->getName() == "Direct Fader/Knob";
        },
        [] { return quelbrane_testing::clickCentre (*learnWindow()->getButtonFor (midi::MidiSingleEventMappingWindow::okResult)); },
    });
    // Returns only when the window has closed, with the script doing all the work meanwhile.
    mapping->learn (faderB, -1, nullptr);
    ASSERT_FALSE (script.timedOut()) << "the learn window was not driven to its end";
    ASSERT_TRUE (played);

    // The value 100 differs from the 30 played while learning, so the count of one belongs to this
    // event alone.
    ASSERT_TRUE (playOnDevice (juce::MidiMessage::controllerEvent (1, 7, 100)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return handled (faderB, 100) == 1; })) << "the control works at once";

    // The controller's document takes the mapping and writes its file.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return controller->getDocument().isSavePending(); }));
    // Advancing by exactly the save delay runs the pending save before the call returns, so the
    // file can be read next.
    clock.advance (control::ControllerDocument::saveDelayMs);
    ASSERT_FALSE (controller->getDocument().hasChangedSinceSaved());
    const auto saved = juce::parseXML (file);
    ASSERT_NE (saved, nullptr);
    const auto* input = saved->getChildByName ("controller")->getChildByName ("mappings")->getChildByName ("input-mappings");
    ASSERT_NE (input, nullptr);
    ASSERT_EQ (input->getNumChildElements(), 1) << input->toString();
    EXPECT_TRUE (input->toString().contains ("Direct Fader/Knob")) << input->toString();

    // A program started anew reads it back, and the control works.
    mapping = nullptr;
    // Both objects are released before the new start, which leaves the file as the source of the
    // mapping.
    controller = nullptr;
    mapping = start (controller);
    control::EventMapping read;
    ASSERT_TRUE (mapping->getMidiInputMappings().getEventMapping (mappingOf (faderB), 0, read));
    juce::String eventText;
    read.getEvent()->getShortText (eventText, false);
    // The same event the window described as Controller 0x7 on channel 1.
    EXPECT_EQ (eventText, "CC7 CH1");
    mapping::PresetInstance preset;
    ASSERT_TRUE (mapping->getMidiInputMappings().getPreset (read, 0, preset));
    ASSERT_NE (preset.getPreset(), nullptr);
    EXPECT_EQ (preset.getPreset()->getName(), "Direct Fader/Knob");
    // A third value, because the engine still holds the commands for the earlier ones.
    ASSERT_TRUE (playOnDevice (juce::MidiMessage::controllerEvent (1, 7, 64)));
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return handled (faderB, 64) == 1; }));
}
} // namespace controller_learn_tests
} // namespace midi_mapping_testing
