// The plug-in's "VST MIDI" device in the running program: the plug-in build's session has
// it, the engine start opens its input and hands it to the session's audio processor, and
// a note the host hands over performs the control the "VST MIDI" controller maps it to;
// the standalone program has no such device.

#include "control/controllers/Controller.h"
#include "engine/graph/processors/SessionAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/session/Session.h"
#include "framework/program/tests/ProgramFixtures.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "midi/devices/VirtualMidiOut.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "shell/ProgramMidi.h"
#include "shell/VstMidi.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::VstMidi;

/** A "VST MIDI" controller whose note 60 holds the first pad of the first column. */
const char* const hostController = R"(<?xml version="1.0" encoding="UTF-8"?>
<main><version major="1" minor="0"/>
  <controller kind="midi"><id ID="4242"/>
    <properties Model="Host Pads" Manufacturer="Test" Version="1.0" Publisher="Test" PCDevice="VST MIDI" MacDevice="VST MIDI" HiRes="off"/>
    <icon Data=""/>
    <mappings>
      <input-mappings>
        <mapping>
          <events><midi type="Note" parameter="0x3c" channel="0x1" value="%"/></events>
          <controls><control alias="fam(PadColumn1)[0x1].State"/></controls>
          <preset name="Holder Button"><parameters><parameter object="invert" key="on" value="off"/></parameters></preset>
        </mapping>
      </input-mappings>
      <output-mappings/>
    </mappings>
  </controller>
</main>)";

/** The program with its real MIDI steps (no system devices plugged) and the host's
    controller among the built-in ones. */
class HostMidiProgram final : public shell_testing::TestedProgram
{
public:
    explicit HostMidiProgram (const juce::File& folder) : TestedProgram (folder)
    {
        setSeams (std::make_unique<quelbrane_program::ProgramMidi>());
    }

    void getBuiltInControllerMappings (std::vector<quelbrane_program::BuiltInControllerDocument>& documents) override
    {
        // First: the plug-in build's own "VST MIDI" documents follow the built-in ones.
        documents.push_back ({ hostController, std::strlen (hostController), false });
        TestedProgram::getBuiltInControllerMappings (documents);
    }
};

struct BuildCase
{
    const char* name;
    bool plugin;
};

class VstMidiInProgram : public ::testing::TestWithParam<BuildCase>
{
protected:
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    quelbrane_testing::TempFolder temp;
    HostMidiProgram program { temp.folder };
};

TEST_P (VstMidiInProgram, OnlyThePluginsSessionHasTheDeviceWithItsInputOpenedByTheEngineStart)
{
    const bool plugin = GetParam().plugin;
    program.setFeatureSwitches (plugin ? program::FeatureSwitches::plugin() : program::FeatureSwitches::standalone());
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    auto* device = dynamic_cast<VstMidi*> (session->getVstMidi());
    EXPECT_EQ (device != nullptr, plugin);
    EXPECT_EQ (midi::findVirtualOutput ("VST MIDI"), device);

    if (plugin)
    {
        // The plug-in's audio processor starts the engine at its first prepare-to-play.
        ASSERT_NE (device, nullptr);
        EXPECT_EQ (device->getInput(), nullptr) << "no input before the engine start";
        program.startEngine();
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        auto* input = device->getInput();
        ASSERT_NE (input, nullptr);
        EXPECT_EQ (input, midi::MidiInputs::getInstance().getInput ("VST MIDI").get());
        EXPECT_TRUE (input->isOpen());
    }
    else
    {
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
        EXPECT_EQ (midi::MidiInputs::getInstance().getInput ("VST MIDI"), nullptr);
    }

    EXPECT_EQ (application.stop(), 0);
    EXPECT_EQ (midi::findVirtualOutput ("VST MIDI"), nullptr) << "the session took it down";
}

INSTANTIATE_TEST_SUITE_P (Builds, VstMidiInProgram,
                          ::testing::Values (BuildCase { "Standalone", false }, BuildCase { "Plugin", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (VstMidiInPluginProgram, ANoteFromTheHostHoldsThePadTheVstMidiControllerMapsItTo)
{
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    quelbrane_testing::TempFolder temp;
    HostMidiProgram program (temp.folder);
    program.setFeatureSwitches (program::FeatureSwitches::plugin());
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    program.startEngine();
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    ASSERT_NE (setup, nullptr);
    {
        // Held no longer than needed: a mapping must not outlive the program's centre.
        const auto mapping = setup->findControllerMapping ("VST MIDI");
        ASSERT_NE (mapping, nullptr);
        ASSERT_NE (mapping->getController(), nullptr);
        EXPECT_EQ (mapping->getController()->getDocument().getInfo().getProperty (0), "Host Pads");
    }
    auto* session = quelbrane_engine::Session::getInstance();
    ASSERT_NE (session, nullptr);
    auto* device = dynamic_cast<VstMidi*> (session->getVstMidi());
    ASSERT_NE (device, nullptr);
    auto* pad = session->getPad (0, 0);
    ASSERT_NE (pad, nullptr);
    ASSERT_FALSE (pad->getPressed());

    // As the session's processor hands each block's host MIDI over.
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    device->takeBlockMidi (block);
    EXPECT_TRUE (block.isEmpty()) << "the host's events are consumed";
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return pad->getPressed(); })) << "the note did not reach the pad";
    EXPECT_FALSE (session->getPad (0, 1)->getPressed());

    block.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
    device->takeBlockMidi (block);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! pad->getPressed(); })) << "the pad stayed held after the note";

    EXPECT_EQ (application.stop(), 0);
}
} // namespace
