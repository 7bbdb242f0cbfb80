// A MIDI controller on a JACK server of the test's own, end to end: a client of the test's
// plays a note into the program's input port; the MIDI set-up gives the device a mapping,
// whose event queue, input set and "Holder Button" preset hold a session pad's Play control
// while the note is down; the pad's playing state comes back out of the program's output
// port as the light its output mappings name. The client's ports going and coming back
// unplug the mapping and open it again, without a restart.

#include "engine/session/tests/SessionServicesTestSupport.h"
#include "midi/devices/JackMidiDevices.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiPresetRegistry.h"
#include "midi/devices/MidiSetup.h"
#include "midi/devices/tests/JackMidiPeer.h"
#include "midi/devices/tests/MidiGraphPresets.h"
#include "shell/AliasRegistry.h"
#include "testing/JackDummyServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>

namespace midi_through_jack_test
{
using midi::testing::Bytes;
using quelbrane_engine::Pad;

constexpr int padColumn = 2;
constexpr int padRow = 3;

const Bytes noteDown { 0x90, 60, 100 };
const Bytes noteUp { 0x80, 60, 0 };
const Bytes playingLight { 0x90, 60, 127 };
const Bytes loadedLight { 0x90, 60, 0 };

control::ControlAddress padControl (int number)
{
    return control::ControlAddress (control::ControlFamily ((std::uint8_t) (padColumn + Pad::firstPadFamily)),
                                    control::ControlInstance ((std::uint8_t) (padRow + 1)), control::ControlSubIndex (0),
                                    control::ControlNumber ((std::uint16_t) number));
}

class MidiThroughJack : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! device_test::JackDummyServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the end-to-end MIDI test needs a JACK server with its dummy driver";
        server = std::make_unique<device_test::JackDummyServer> (48000, 256);
        ASSERT_TRUE (server->start()) << server->getError().toStdString();
        ASSERT_TRUE (controller.open());
        jackDevices.emplace();
        provided.emplace (*jackDevices);
        // Made before the rig, whose manual timer source would otherwise run the inputs'
        // device poll: it runs on the message loop, as in the program.
        midi::MidiInputs::getInstance();

        rig = std::make_unique<session_services_test::ServicesRig> (session_rig::withoutDrumming(), 8.0);
        // Held while the note is down, stopped when it is let go.
        rig->load (pad(), Pad::gateMode, Pad::quantizeNone);
        rig->centre->finishRegistration();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig->centre->isRegistrationThreadRunning(); }));
        aliases.registerControllable (*rig->centre);

        midi::MidiPresetRegistry::getInstance().registerPreset (midi_mapping_testing::buttonPreset ("Holder Button", 41));
        auto& setup = midi::MidiSetup::getInstance();
        setup.setAliasTranslator (&aliases);
        setup.setControlCenter (rig->centre.get());
        midi::MidiInputs::getInstance().setRoutingMode (true);
    }

    void TearDown() override
    {
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        midi::MidiPresetRegistry::deleteInstance();
        aliases.clear();
        rig.reset();
        provided.reset();
        // The program's JACK client closes while the server still runs: once it went,
        // libjack can no longer close it and join its thread.
        jackDevices.reset();
        controller.close();
        server.reset();
    }

    Pad& pad() { return rig->loop (padColumn, padRow); }

    /** Renders the session's blocks and runs its timers and the message loop until the
        condition holds; false if it does not within a few thousand blocks. */
    bool renderUntil (const std::function<bool()>& condition)
    {
        for (int i = 0; i < 4000; ++i)
        {
            if (condition())
                return true;
            rig->render();
            rig->advanceTimers (12.0);
            quelbrane_testing::pumpFor (1);
        }
        return condition();
    }

    /** The mapping the set-up gave the controller's input, with a note of its own on the
        pad's Play control through "Holder Button" and the pad's state as a light. */
    core::Ref<midi::MidiControllerMapping> mapController()
    {
        if (! quelbrane_testing::pumpUntil ([&] { return midi::MidiSetup::getInstance().findControllerMapping (controller.getOutputName()) != nullptr; }))
            return {};
        auto mapping = midi::MidiSetup::getInstance().findControllerMapping (controller.getOutputName());

        control::EventMapping note;
        note.addCommand (control::ControlCommand (padControl (Pad::playControl)));
        note.addEvent (std::make_unique<midi::MidiEvent> (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
        mapping::PresetInstance holder;
        holder.setPreset (midi::MidiPresetRegistry::getInstance().getPresetByName ("Holder Button"));
        mapping->getMidiInputMappings().addMapping (note, holder, -1);

        const auto state = aliases.addressToText (padControl (Pad::padStateControl));
        const auto lights = juce::parseXML ("<output-mappings>"
                                            "<mapping><control alias=\"" + state + "\" value=\"3\"/><midi type=\"Note\" parameter=\"0x3c\" channel=\"0x1\" value=\"127\"/></mapping>"
                                            "<mapping><control alias=\"" + state + "\" value=\"1\"/><midi type=\"Note\" parameter=\"0x3c\" channel=\"0x1\" value=\"0\"/></mapping>"
                                            "</output-mappings>");
        if (state.isEmpty() || lights == nullptr || ! mapping->getMidiOutputMappings().readXml (*lights, aliases))
            return {};
        return mapping;
    }

    /** The mapping's input and output are open and the controller's ports are connected to
        the program's in the cycles the server runs. */
    bool isConnected (midi::MidiControllerMapping& mapping)
    {
        return quelbrane_testing::pumpUntil ([&] { return mapping.isPlugged() && mapping.hasOpenOutput(); })
               && quelbrane_testing::pumpUntil ([&] { return controller.isConnected (true) && controller.isConnected (false); })
               && controller.waitForCycles (3);
    }

    /** Down: the pad plays and its light goes on; up: the pad stops and the light goes to 0. */
    void pressAndLetGo()
    {
        controller.clearReceived();
        controller.play (noteDown);
        EXPECT_TRUE (renderUntil ([&] { return controller.hasReceived (playingLight); })) << "no light for the playing pad";
        EXPECT_EQ (pad().getPadState(), 3) << "the pad is not playing";

        controller.play (noteUp);
        EXPECT_TRUE (renderUntil ([&] {
            const auto received = controller.getReceived();
            return pad().getPadState() == 1 && ! received.empty() && received.back() == loadedLight;
        })) << "the pad let go of did not stop, or its light did not go out";
        EXPECT_EQ (pad().getPadState(), 1) << "the pad let go of is not back to loaded";
    }

    std::unique_ptr<device_test::JackDummyServer> server;
    // Its output port is the program's input device "Pads:Pads In", paired by its name with
    // the output device of its input port, "Pads:Pads Out".
    midi::testing::JackMidiPeer controller { "Pads", "Pads In", "Pads Out" };
    std::optional<midi::JackMidiDevices> jackDevices;
    std::optional<midi::MidiDeviceProvider::ScopedProvider> provided;
    std::unique_ptr<session_services_test::ServicesRig> rig;
    quelbrane_program::AliasRegistry aliases;
};

TEST_F (MidiThroughJack, ANoteHeldOnTheControllerPlaysTheSessionPadAndItsStateLightsTheController)
{
    const auto mapping = mapController();
    ASSERT_NE (mapping, nullptr) << "the set-up gave the controller's port no mapping";
    EXPECT_EQ (mapping->getOutputDeviceNamePin()->getValue(), controller.getInputName());
    ASSERT_TRUE (isConnected (*mapping));

    pressAndLetGo();
}

TEST_F (MidiThroughJack, TheControllerUnpluggedAndPluggedAgainPlaysThePadThroughTheSameMapping)
{
    const auto mapping = mapController();
    ASSERT_NE (mapping, nullptr);
    ASSERT_TRUE (isConnected (*mapping));

    controller.close();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! mapping->isPlugged(); })) << "the mapping of a client that went stays plugged";

    ASSERT_TRUE (controller.open());
    ASSERT_TRUE (isConnected (*mapping)) << "the mapping of the client that came back did not open again";
    EXPECT_EQ (midi::MidiSetup::getInstance().getControllerMappingCount(), 1);
    EXPECT_EQ (midi::MidiSetup::getInstance().findControllerMapping (controller.getOutputName()), mapping);

    pressAndLetGo();
}
} // namespace midi_through_jack_test
