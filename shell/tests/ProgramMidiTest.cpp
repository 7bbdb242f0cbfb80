/*
 * Checks the program's MIDI start-up and shutdown steps, first called one by one against parts the
 * test owns, then as a running program calls them. The fixture's tests go through startUp and then
 * ask the set-up, the inputs and the controller list what was built or removed. The last test
 * gives a whole TestedProgram a ProgramMidi that logs its shutdown steps. The devices are fakes
 * throughout, and posted messages have to be flushed before the results of a device pass are
 * looked at.
 */
#include "shell/ProgramMidi.h"

#include "control/centre/ControlCenter.h"
#include "control/controlled/tests/EngineDoubles.h"
#include "control/controllers/ControllerFactory.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "foundation/core/TimerSource.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/MidiSetup.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "shell/QuelbraneProgramer.h"
#include "shell/tests/MidiStartTestSupport.h"
#include "shell/tests/ProgramTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_program::BuiltInControllerDocument;
using quelbrane_program::ProgramMidi;

juce::String deckDocument()
{
    // The one output event sends note 0x3c, which is 60, on Shutdown; the shutdown test looks for
    // that number in the last message sent to the device.
    return control::documenttexts::midiDeviceDocument (7, "Deck", "Deck IN", R"(<output-mappings>
      <device-event name="Shutdown"><midi type="Note" parameter="0x3c" channel="0x1" value="0"/></device-event>
    </output-mappings>)");
}

/** The program's MIDI steps against a centre and translator of the test's own, with the
    devices of a fake provider ("Deck IN" and "Deck OUT" plugged), a user controller folder
    of its own and the inputs' poll on a clock the test turns. */
class ProgramMidiTest : public ::testing::Test, protected shell_testing::MidiStartParts
{
protected:
    ProgramMidiTest()
    {
        // The set-up and the inputs are singletons, so leftovers of an earlier test go before the
        // fake devices are plugged.
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        // EXPECT and not ASSERT, because GoogleTest does not allow the fatal kind in a
        // constructor.
        EXPECT_TRUE (control::ControllerFactory::getInstance().setRootFolder (temp.folder));
        devices.plugInput ("Deck IN");
        devices.plugOutput ("Deck OUT");
    }

    ~ProgramMidiTest() override
    {
        // This body runs before the members and base parts are destroyed, so the fake devices and
        // the folder still exist while the singletons go. The limit is put back because it is set
        // on the class and would carry over to later tests.
        midi::MidiSetup::deleteInstance();
        midi::MidiInputs::deleteInstance();
        midi::deleteMidiControllerList();
        midi::MidiSetup::setControllerMappingLimit (8);
        control::ControllerFactory::deleteInstance();
    }

    /** The start-up steps in the program's order. */
    void startUp (bool pluginBuild = false)
    {
        seams.setMidiControllerMappingLimit (8);
        seams.setMidiAndLayoutTranslator (&aliases);
        // The document is passed as a pointer and a byte count into the fixture's own constant
        // string, so the pointer stays valid for the whole test and not just for this call.
        seams.createMidiControllerList ({ BuiltInControllerDocument { document.toRawUTF8(), document.getNumBytesAsUTF8(), false } });
        seams.bindMidiSetup (centre);
        if (pluginBuild)
            seams.addPluginMidiInput();
        seams.setMidiRoutingMode (pluginBuild ? 0 : 1);
        // Delivers what the device pass posted, so a test can look at the mappings at once. A
        // failed ASSERT here ends only this helper, not the calling test.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    quelbrane_testing::TempFolder temp;
    const juce::String document = deckDocument();
    ProgramMidi seams;
};

TEST_F (ProgramMidiTest, StartUpMakesTheListBindsTheSetUpToTheProgramsMappingAndTracksTheDevices)
{
    startUp();

    auto* list = midi::MidiControllerList::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, list);
    EXPECT_EQ (1, list->getCount (true));
    EXPECT_EQ (9, midi::MidiSetup::getControllerMappingLimit());

    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, setup);
    EXPECT_EQ (&centre, setup->getControlCenter());
    EXPECT_NE (nullptr, dynamic_cast<quelbrane_engine::MidiControllerMapping*> (setup->newControllerMapping().get()));

    // The routing mode's first pass has already given the plugged device its mapping.
    ASSERT_EQ (1, setup->getControllerMappingCount());
    const auto mapping = setup->getControllerMapping (0);
    EXPECT_NE (nullptr, dynamic_cast<quelbrane_engine::MidiControllerMapping*> (mapping.get()));
    EXPECT_EQ ("Deck IN", mapping->getDeviceNamePin()->getValue());
    ASSERT_NE (nullptr, mapping->getController());
    EXPECT_EQ (list->getController (0), mapping->getController());
    EXPECT_EQ (1, devices.openInputCount ("Deck IN"));
    EXPECT_TRUE (mapping->hasOpenOutput());

    devices.plugInput ("Keys");
    // One interval on the test's clock makes one poll due without real waiting; the flush then
    // publishes what the poll found.
    clock.advance (midi::MidiInputs::pollIntervalMs);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_NE (nullptr, setup->findControllerMapping ("Keys")) << "the inputs poll from then on";
}

TEST_F (ProgramMidiTest, ThePluginsRoutingModeScansNoSystemDevicesButRoutesTheHostsMidi)
{
    startUp (true);
    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, setup);
    // Deck IN is plugged here too, so its absence comes from the plug-in's routing and not from a
    // missing device.
    EXPECT_EQ (nullptr, setup->findControllerMapping ("Deck IN"));
    EXPECT_NE (nullptr, setup->findControllerMapping ("VST MIDI"));
    EXPECT_EQ (0, devices.openInputCount ("Deck IN"));
}

TEST_F (ProgramMidiTest, ShutdownTakesTheSetUpTheInputsAndTheListDownWithAMappingRegisteredAndADeviceOpen)
{
    startUp();
    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, setup);
    ASSERT_EQ (1, setup->getControllerMappingCount());
    ASSERT_TRUE (setup->getControllerMapping (0)->hasOpenOutput());
    // Start-up may already have sent messages to the device, so the count is taken here and the
    // shutdown is expected to add exactly one.
    const auto sentBefore = devices.sentTo ("Deck OUT").size();

    // In the program's order.
    seams.deleteMidiSetupAndInputs();
    seams.deleteMidiControllerList();

    EXPECT_EQ (nullptr, midi::MidiSetup::getInstanceWithoutCreating());
    EXPECT_EQ (nullptr, midi::MidiInputs::getInstanceWithoutCreating());
    EXPECT_EQ (nullptr, midi::MidiControllerList::getInstanceWithoutCreating());
    EXPECT_EQ (0, devices.openInputCount ("Deck IN"));
    EXPECT_EQ (0, devices.openOutputCount ("Deck OUT"));
    const auto sent = devices.sentTo ("Deck OUT");
    ASSERT_EQ (sentBefore + 1, sent.size());
    EXPECT_EQ (60, sent.back().getNoteNumber()) << "the controller's Shutdown";
}

//==============================================================================
/** The program's own MIDI steps, each shutdown step written into the log with what
    still exists when it runs. */
class ObservedProgramMidi final : public ProgramMidi
{
public:
    explicit ObservedProgramMidi (shell_testing::StepLog& stepLog) : log (stepLog) {}

    void deleteMidiControllerList() override
    {
        // Logged before the base class deletes anything, so the entry shows what existed when the
        // step began.
        log.push_back ("deleteMidiControllerList" + existing());
        ProgramMidi::deleteMidiControllerList();
    }
    void deleteMidiSetupAndInputs() override
    {
        log.push_back ("deleteMidiSetupAndInputs" + existing());
        ProgramMidi::deleteMidiSetupAndInputs();
    }

private:
    static std::string existing()
    {
        // Each name brings its own leading space and the order is fixed, so the result goes
        // straight after a step's name, as in "deleteMidiControllerList list", and compares as
        // plain text.
        std::string found;
        if (midi::MidiSetup::getInstanceWithoutCreating() != nullptr)
            found += " setUp";
        if (midi::MidiInputs::getInstanceWithoutCreating() != nullptr)
            found += " inputs";
        if (midi::MidiControllerList::getInstanceWithoutCreating() != nullptr)
            found += " list";
        return found;
    }

    shell_testing::StepLog& log;
};

TEST (ProgramMidiInProgram, TheProgramGivesADeviceItsMappingAndDeletesTheSetUpAndInputsBeforeTheList)
{
    midi::testing::FakeMidiDevices devices;
    // Declared before the program, so the fake provider is in place when the program starts and is
    // destroyed after it.
    midi::MidiDeviceProvider::ScopedProvider provider { devices };
    devices.plugInput ("Deck IN");
    quelbrane_testing::TempFolder temp;
    shell_testing::TestedProgram program (temp.folder);
    program.setSeams (std::make_unique<ObservedProgramMidi> (program.steps));
    program_testing::InProcessApplication application (program);
    ASSERT_TRUE (application.start());
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages()) << "the inputs publish their first pass later";

    auto* setup = midi::MidiSetup::getInstanceWithoutCreating();
    ASSERT_NE (nullptr, setup);
    ASSERT_NE (nullptr, setup->findControllerMapping ("Deck IN"));
    EXPECT_NE (nullptr, dynamic_cast<quelbrane_engine::MidiControllerMapping*> (setup->findControllerMapping ("Deck IN").get()));
    EXPECT_EQ (1, devices.openInputCount ("Deck IN"));
    EXPECT_NE (nullptr, midi::MidiControllerList::getInstanceWithoutCreating());

    program.steps.clear();
    EXPECT_EQ (application.stop(), 0);
    const auto first = std::find_if (program.steps.begin(), program.steps.end(),
                                     [] (const std::string& step) { return step.rfind ("deleteMidi", 0) == 0; });
    // Checked before first + 1 is formed, which would be invalid from the end of the log. The two
    // entries have to be neighbours: set-up, inputs and list exist at the first, the list alone at
    // the second.
    ASSERT_NE (program.steps.end(), first);
    ASSERT_NE (program.steps.end(), first + 1);
    EXPECT_EQ ("deleteMidiSetupAndInputs setUp inputs list", *first);
    EXPECT_EQ ("deleteMidiControllerList list", *(first + 1));
    EXPECT_EQ (nullptr, midi::MidiSetup::getInstanceWithoutCreating());
    EXPECT_EQ (nullptr, midi::MidiInputs::getInstanceWithoutCreating());
    EXPECT_EQ (nullptr, midi::MidiControllerList::getInstanceWithoutCreating());
    EXPECT_EQ (0, devices.openInputCount ("Deck IN"));
}
} // namespace
