#pragma once

#include "control/controllers/Controller.h"
#include "midi/devices/MidiControllerStatus.h"
#include "midi/devices/MidiControllerTakeOverTriggers.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

namespace midi_mapping_testing
{
/** The status and take-over rows wired to a controller mapping as its editor wires them:
    the pins connected both ways, the 14-bit state fed back from the queue's "hiResPin",
    the rows given the mapping's states and locked for a built-in controller. */
class EditorWiring final : private mapping::ChipPinListener
{
public:
    explicit EditorWiring (midi::MidiControllerMapping& m) : mapping (m)
    {
        for (const auto& [source, destination] : links)
            source->connect (destination);
        mapping.getHiResPin()->addListener (this);

        status->getPluggedPin()->setValue (mapping.isPlugged());
        status->setDeviceName (mapping.getDeviceNamePin()->getValue());
        const bool builtIn = mapping.getController() != nullptr && mapping.getController()->isBuiltin();
        status->setStates (mapping.getEnablingInputPin()->getValue(), mapping.getOutputEnablingPin()->getValue(),
                           mapping.getHiResPin()->getValue(), builtIn);
        triggers->setLocked (builtIn);
    }

    ~EditorWiring() override
    {
        mapping.getHiResPin()->removeListener (this);
        for (const auto& [source, destination] : links)
            source->disconnect (destination);
    }

    midi::MidiControllerMapping& mapping;
    core::Ref<midi::MidiControllerStatus> status { new midi::MidiControllerStatus() };
    core::Ref<midi::MidiControllerTakeOverTriggers> triggers { new midi::MidiControllerTakeOverTriggers() };

private:
    using Link = std::pair<mapping::ChipPin*, mapping::ChipPin*>;
    const Link links[6] = { { mapping.getPlugStatePin(), status->getPluggedPin() },
                            { status->getEnableMidiInPin(), mapping.getEnablingInputPin() },
                            { status->getEnableMidiOutPin(), mapping.getOutputEnablingPin() },
                            { status->getEnableHiResMidiPin(), mapping.getHiResPin() },
                            { triggers->getAllTakeOverPin(), mapping.getAllTakeOverPin() },
                            { triggers->getNoTakeOverPin(), mapping.getNoTakeOverPin() } };

    void pinChanged (mapping::ChipPin*) override { status->getHiResFeedbackPin()->setValue (mapping.getHiResPin()->getValue()); }
};

/** The MIDI set-up on the fixture's centre behind fake devices: "Deck IN" with its output
    "Deck OUT", and "Keys IN", which has no output; each got its mapping from the set-up,
    enabled both ways, as a plugged device does. */
class ControllerRowsTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        MidiMappingTest::SetUp();
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        setup().setAliasTranslator (&aliases);
        setup().setControlCenter (centre.get());
        devices.plugInput ("Deck IN");
        devices.plugOutput ("Deck OUT");
        devices.plugInput ("Keys IN");
        poll();
        deck = setup().findControllerMapping ("Deck IN");
        keys = setup().findControllerMapping ("Keys IN");
        ASSERT_NE (deck, nullptr);
        ASSERT_NE (keys, nullptr);
        deck->getMidiInputMappings().getCommandPin()->addListener (this);
    }

    void TearDown() override
    {
        if (deck != nullptr)
            deck->getMidiInputMappings().getCommandPin()->removeListener (this);
        deck = nullptr;
        keys = nullptr;
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        MidiMappingTest::TearDown();
    }

    static midi::MidiSetup& setup() { return midi::MidiSetup::getInstance(); }

    /** One pass of the inputs' device tracking and what it posted. */
    static void poll()
    {
        midi::MidiInputs::getInstance().updateRouting();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** A built-in MIDI controller document with the given "HiRes" text. */
    static core::Ref<control::Controller> builtInController (const juce::String& hiRes)
    {
        const auto text = R"(<main><version major="1" minor="0"/><controller kind="midi"><id ID="7"/><properties HiRes=")" + hiRes
                          + R"("/><icon/><mappings><input-mappings/><output-mappings/></mappings></controller></main>)";
        return core::Ref<control::Controller> (new control::BuiltinController (text.toRawUTF8(), text.getNumBytesAsUTF8()));
    }

    static juce::MidiMessage cc (int number, int value) { return juce::MidiMessage::controllerEvent (1, number, value); }

    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    core::Ref<midi::MidiControllerMapping> deck, keys;
};
} // namespace midi_mapping_testing
