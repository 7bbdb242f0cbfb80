/*
 * Checks the registry of controller mappings that MidiSetup keeps: one per input device name,
 * found again when the device returns. The fixture puts fake devices behind the MIDI inputs;
 * plugging one shows no effect until a poll runs the routing pass and then the posted messages,
 * which is when the set-up reacts and fires its change trigger. Mappings come from a factory that
 * adds a record of the control states they receive. Set-up and inputs are shared instances, so the
 * fixture deletes them before and after a test. Further tests cover output name pairing, echoes, a
 * concurrent state thread and shutdown.
 */
#include "midi/devices/MidiSetup.h"

#include "control/centre/LastControllerCommands.h"
#include "control/controllers/XmlControllerDocument.h"
#include "control/controllers/tests/DocumentTexts.h"
#include "midi/devices/MidiControllerList.h"
#include "midi/devices/MidiInputs.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/MidiMappingTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

namespace midi::setuptest
{
using control::ControlAddress;
using control::ControlValue;
using midi_mapping_testing::MidiMappingTest;

/** An address no controllable publishes: only what a test hands over arrives there. */
const ControlAddress probe = control::centre_testing::ctl (3, 1, 7);

/** A MIDI controller document for one device, with a note sent at shutdown. */
juce::String deviceDocument (uint32_t id, const juce::String& model, const juce::String& pcDevice)
{
    // 0x3c is note 60 and the velocity is 0; the last test looks for exactly this note when the
    // set-up goes.
    return control::documenttexts::midiDeviceDocument (id, model, pcDevice, R"(<output-mappings>
      <device-event name="Shutdown"><midi type="Note" parameter="0x3c" channel="0x1" value="0"/></device-event>
    </output-mappings>)");
}

/** A controller mapping that keeps the states handed to it at the probe address. */
class ProbedMapping final : public MidiControllerMapping
{
public:
    using MidiControllerMapping::MidiControllerMapping;

    // Keeps the value and then passes the state on, so the mapping still acts as it would without
    // the probe. States for other addresses are only passed on.
    void controlStateChanged (const control::ControlState& state) override
    {
        if (state.getAddress() == probe)
        {
            // The guard ends with this block, so the base class runs without the lock and cannot
            // hold up takeValues.
            const std::lock_guard<std::mutex> hold (lock);
            values.push_back (state.getValue());
        }
        MidiControllerMapping::controlStateChanged (state);
    }
    // Empties the list as it hands it over, so a second call returns only what arrived since.
    std::vector<ControlValue> takeValues()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::exchange (values, {});
    }

private:
    // Guards values, which a state thread may fill while the test thread takes them.
    std::mutex lock;
    std::vector<ControlValue> values;
};

// Ignores which pin changed and only counts, so a test learns how often the trigger fired from the
// difference between two readings.
struct TriggerCounter final : mapping::ChipPinListener
{
    void pinChanged (mapping::ChipPin*) override { ++count; }
    int count = 0;
};

/** The set-up bound to the fixture's centre, making probed mappings, behind a fake device
    provider whose devices the MIDI inputs track when the test polls. The MIDI controller
    list knows "Deck" for the device "Deck IN". */
class MidiSetupTest : public MidiMappingTest
{
protected:
    void SetUp() override
    {
        MidiMappingTest::SetUp();
        // Both instances start anew once the fake provider is in place, so no devices or mappings
        // carry over from an earlier test.
        MidiSetup::deleteInstance();
        MidiInputs::deleteInstance();
        document = deviceDocument (7, "Deck", "Deck IN");
        // The list is given a raw pointer to the text and its byte count, so the text lives in a
        // member that outlasts the list.
        createMidiControllerList ({ { document.toRawUTF8(), document.getNumBytesAsUTF8(), false } }, false);
        setup().setAliasTranslator (&aliases);
        setup().setControlCenter (centre.get());
        // The factory has to be set before the first device is polled, or the cast in probed would
        // find no ProbedMapping.
        setup().setFactory ([] (control::ControlCenter& c, control::AliasTranslator& t) -> core::Ref<MidiControllerMapping> {
            return new ProbedMapping (c, t);
        });
        setup().getChangeTrigger()->addListener (&triggers);
    }

    // The set-up goes first, while the inputs, the controller list and the centre it was given
    // still exist. The mapping limit is static and outlives the instance, so it is put back to 8,
    // or the small limit of one case would reach the next test.
    void TearDown() override
    {
        MidiSetup::deleteInstance();
        MidiInputs::deleteInstance();
        deleteMidiControllerList();
        MidiSetup::setControllerMappingLimit (8);
        MidiMappingTest::TearDown();
    }

    static MidiSetup& setup() { return MidiSetup::getInstance(); }

    /** One pass of the inputs' device tracking and what it posted, then what the set-up posted. */
    void poll()
    {
        MidiInputs::getInstance().updateRouting();
        // Pumping is part of the pass: the device change reaches the set-up through posted
        // messages, so a check made before this would see the old state.
        ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    }

    /** Polls and counts the triggers of that pass alone. */
    int triggersOfPoll()
    {
        // Messages left from earlier steps are delivered before the count is read, so their
        // triggers are not charged to this pass.
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        const int before = triggers.count;
        poll();
        return triggers.count - before;
    }

    // Gives null for an empty reference and for a mapping that is not a ProbedMapping.
    static ProbedMapping* probed (const core::Ref<MidiControllerMapping>& mapping) { return dynamic_cast<ProbedMapping*> (mapping.get()); }

    testing::FakeMidiDevices fake;
    // Declared after the fake it refers to, so it is taken out before the fake is destroyed.
    MidiDeviceProvider::ScopedProvider provider { fake };
    juce::String document;
    TriggerCounter triggers;
};

//==============================================================================
TEST_F (MidiSetupTest, APluggedDeviceGetsOneMappingWithItsControllerBothWaysOnAndOneTriggerAfterThePass)
{
    fake.plugInput ("Deck IN");
    fake.plugOutput ("Deck OUT");
    EXPECT_EQ (1, triggersOfPoll());

    ASSERT_EQ (1, setup().getControllerMappingCount());
    const auto mapping = setup().getControllerMapping (0);
    ASSERT_NE (nullptr, probed (mapping)) << "made by the factory";
    EXPECT_EQ (mapping, setup().findControllerMapping ("Deck IN"));
    ASSERT_NE (nullptr, mapping->getController());
    EXPECT_EQ ("Deck", mapping->getController()->getDocument().getInfo().getProperty (control::ControllerInfo::model));
    EXPECT_EQ ("Deck IN", mapping->getDeviceNamePin()->getValue());
    EXPECT_EQ ("Deck OUT", mapping->getOutputDeviceNamePin()->getValue());
    EXPECT_TRUE (mapping->getEnablingInputPin()->getValue());
    EXPECT_TRUE (mapping->getOutputEnablingPin()->getValue());
    EXPECT_FALSE (mapping->getHiResPin()->getValue());
    EXPECT_TRUE (mapping->isPlugged());
    // A count of one shows that the mapping did not open the device twice.
    EXPECT_EQ (1, fake.openInputCount ("Deck IN"));
    EXPECT_EQ (std::make_pair (true, true), setup().getDeviceStatus ("Deck IN"));
    // A name no device or mapping has gives false for both instead of failing.
    EXPECT_EQ (std::make_pair (false, false), setup().getDeviceStatus ("Pads"));
}

TEST_F (MidiSetupTest, ADeviceNoControllerKnowsGetsAMappingWithoutController)
{
    fake.plugInput ("Pads");
    poll();
    ASSERT_NE (nullptr, setup().findControllerMapping ("Pads"));
    EXPECT_EQ (nullptr, setup().findControllerMapping ("Pads")->getController());
    // With no output plugged and no IN or INPUT at the end of the name, the output takes the
    // input's own name.
    EXPECT_EQ ("Pads", setup().findControllerMapping ("Pads")->getOutputDeviceNamePin()->getValue());
}

TEST_F (MidiSetupTest, WithoutAControllerListTheMappingKeepsNoController)
{
    // Deleted before the device appears, so the mapping is made with no list to search for a
    // controller.
    deleteMidiControllerList();
    fake.plugInput ("Deck IN");
    poll();
    ASSERT_EQ (1, setup().getControllerMappingCount());
    EXPECT_EQ (nullptr, setup().getControllerMapping (0)->getController());
}

TEST_F (MidiSetupTest, AnUnpluggedDeviceLeavesItsMappingUnpluggedAndFiresTheTrigger)
{
    fake.plugInput ("Deck IN");
    poll();
    // Held across the unplugging, so the comparison below shows that the set-up kept this very
    // mapping and did not make a second one.
    const auto mapping = setup().findControllerMapping ("Deck IN");
    ASSERT_NE (nullptr, mapping);

    fake.unplugInput ("Deck IN");
    EXPECT_EQ (1, triggersOfPoll());
    EXPECT_FALSE (mapping->getPlugStatePin()->getValue());
    EXPECT_EQ (1, setup().getControllerMappingCount());
    EXPECT_EQ (mapping, setup().findControllerMapping ("Deck IN"));
    EXPECT_EQ (std::make_pair (false, false), setup().getDeviceStatus ("Deck IN"));
}

TEST_F (MidiSetupTest, APluggedAgainDeviceGetsItsNamesAndBothEnablingsBackEvenAfterTheUserSwitchedThemOff)
{
    fake.plugInput ("Deck IN");
    fake.plugOutput ("Deck OUT");
    poll();
    const auto mapping = setup().findControllerMapping ("Deck IN");
    ASSERT_NE (nullptr, mapping);
    fake.unplugInput ("Deck IN");
    poll();

    // These changes are made while the device is away, and its return has to overwrite them:
    // "Elsewhere" becomes "Deck OUT" again and both switches go back on.
    mapping->getEnablingInputPin()->setValue (false);
    mapping->getOutputEnablingPin()->setValue (false);
    mapping->getOutputDeviceNamePin()->setValue ("Elsewhere");
    fake.plugInput ("Deck IN");
    EXPECT_EQ (1, triggersOfPoll());

    EXPECT_EQ (1, setup().getControllerMappingCount());
    EXPECT_EQ (mapping, setup().findControllerMapping ("Deck IN")) << "the same mapping, attached again";
    EXPECT_EQ ("Deck IN", mapping->getDeviceNamePin()->getValue());
    EXPECT_EQ ("Deck OUT", mapping->getOutputDeviceNamePin()->getValue());
    EXPECT_TRUE (mapping->getEnablingInputPin()->getValue());
    EXPECT_TRUE (mapping->getOutputEnablingPin()->getValue());
    EXPECT_TRUE (mapping->isPlugged());
    EXPECT_EQ (1, fake.openInputCount ("Deck IN"));
    EXPECT_EQ (std::make_pair (true, true), setup().getDeviceStatus ("Deck IN"));
}

//==============================================================================
struct LimitCase
{
    const char* name;
    int setTo; // -1: the limit is left as it starts
    // Has to exceed mappings, because the test reads the first name left out at index mappings.
    int devices;
    // One more than the limit: 8 gives 9 and 2 gives 3.
    int mappings;
};

// GoogleTest finds this overload through the namespace of its argument and prints the case name in
// a failure; without it the output would be the raw bytes of the struct.
void PrintTo (const LimitCase& limit, std::ostream* os)
{
    *os << limit.name;
}

// MidiSetupTest already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class MidiSetupLimitTest : public MidiSetupTest, public ::testing::WithParamInterface<LimitCase>
{
};

TEST_P (MidiSetupLimitTest, DevicesBeyondTheLimitGetNoneUntilTheCountDrops)
{
    const auto& limit = GetParam();
    if (limit.setTo >= 0)
        MidiSetup::setControllerMappingLimit (limit.setTo);
    juce::StringArray names;
    for (int i = 1; i <= limit.devices; ++i)
    {
        names.add ("Box " + juce::String (i));
        fake.plugInput (names[i - 1]);
    }
    poll();
    ASSERT_EQ (limit.mappings, setup().getControllerMappingCount());
    // Places go in the order of plugging. With three places for five devices, Box 1 to Box 3 have
    // a mapping while Box 4 and Box 5 have none.
    for (int i = 0; i < limit.devices; ++i)
        EXPECT_EQ (i < limit.mappings, setup().findControllerMapping (names[i]) != nullptr) << names[i];

    // The first device goes with its mapping: at the next change the first one left out
    // gets the free place.
    const auto last = names[limit.mappings];
    // Unplugging alone would keep the mapping and its place, so the mapping is removed as well. In
    // the case with three places, Box 1 leaves and Box 4, at index 3, gets a mapping in the next
    // poll.
    fake.unplugInput (names[0]);
    setup().removeControllerMapping (setup().findControllerMapping (names[0]).get());
    poll();
    EXPECT_EQ (limit.mappings, setup().getControllerMappingCount());
    EXPECT_NE (nullptr, setup().findControllerMapping (last));
}

// The case names become part of the test names, so they have to be plain identifiers without
// spaces. A setTo of -1 tests the starting limit, which allows nine mappings just as a set limit
// of 8 does.
INSTANTIATE_TEST_SUITE_P (Limits, MidiSetupLimitTest,
                          ::testing::Values (LimitCase { "NineAtStart", -1, 10, 9 }, LimitCase { "EightGivesNine", 8, 10, 9 },
                                             LimitCase { "TwoGivesThree", 2, 5, 3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

//==============================================================================
struct OutputDevice
{
    const char* name;
    // Empty for an output the system lists without an identifier. It must not be null, since the
    // test reads its first character.
    const char* identifier;
};

struct PairingCase
{
    const char* input;
    /** Null: the system does not list the input. */
    const char* inputIdentifier;
    // The order counts: when two outputs share the input's identifier, the first one is taken.
    std::vector<OutputDevice> outputs;
    const char* output;
};

void PrintTo (const PairingCase& pairing, std::ostream* os)
{
    *os << '"' << pairing.input << '"';
}

// Sets up only the device provider: pairedOutputName is static, so the test needs no set-up
// instance.
class PairedOutputNameTest : public ::testing::TestWithParam<PairingCase>
{
protected:
    testing::FakeMidiDevices fake;
    MidiDeviceProvider::ScopedProvider provider { fake };
};

TEST_P (PairedOutputNameTest, TheSameIdentifierFirstThenTheNamesOwnEnding)
{
    const auto& pairing = GetParam();
    // The null check comes first because the second half reads the string. Null leaves the input
    // unplugged, an empty string lists it without an identifier, and other text lists it with one.
    if (pairing.inputIdentifier != nullptr && *pairing.inputIdentifier == 0)
        fake.plugUnidentifiedInput (pairing.input);
    else if (pairing.inputIdentifier != nullptr)
        fake.plugInput (pairing.input, pairing.inputIdentifier);
    for (const auto& output : pairing.outputs)
        if (*output.identifier == 0)
            fake.plugUnidentifiedOutput (output.name);
        else
            fake.plugOutput (output.name, output.identifier);
    EXPECT_EQ (pairing.output, MidiSetup::pairedOutputName (pairing.input));
}

// An equal identifier wins over the name: "Deck IN" goes to "Deck Port" although "Deck OUT" is
// there as well. Otherwise a last word of IN or INPUT is swapped for OUT or OUTPUT in upper, lower
// or capitalised form. Mixed spelling such as iN, a missing space before the word or text after it
// leaves the name as it is. The result may name an output that is not plugged.
INSTANTIATE_TEST_SUITE_P (
    Names, PairedOutputNameTest,
    ::testing::Values (PairingCase { "Deck", "usb-1", { { "Other", "usb-2" }, { "Deck Port 2", "usb-1" } }, "Deck Port 2" },
                       PairingCase { "Deck IN", "usb-1", { { "Deck Port", "usb-1" }, { "Deck OUT", "usb-3" } }, "Deck Port" },
                       PairingCase { "Deck IN", "usb-1", { { "Deck A", "usb-1" }, { "Deck B", "usb-1" } }, "Deck A" },
                       // A device the system lists without identifiers pairs by name, never with
                       // another device that has none either.
                       PairingCase { "Deck IN", "", { { "Keys", "" } }, "Deck OUT" },
                       PairingCase { "Deck", "", { { "Keys", "" } }, "Deck" },
                       PairingCase { "Deck IN", nullptr, {}, "Deck OUT" },
                       PairingCase { "Deck in", nullptr, {}, "Deck out" },
                       PairingCase { "Deck In", nullptr, {}, "Deck Out" },
                       PairingCase { "Deck iN", nullptr, {}, "Deck iN" },
                       PairingCase { "Deck INPUT", nullptr, {}, "Deck OUTPUT" },
                       PairingCase { "Deck input", nullptr, {}, "Deck output" },
                       PairingCase { "Deck Input", nullptr, {}, "Deck Output" },
                       PairingCase { "Deck InPut", nullptr, {}, "Deck InPut" },
                       PairingCase { "DeckIN", nullptr, {}, "DeckIN" },
                       PairingCase { "Deck IN 2", nullptr, {}, "Deck IN 2" },
                       PairingCase { " IN", nullptr, {}, " OUT" },
                       PairingCase { "", nullptr, {}, "" }));

//==============================================================================
TEST_F (MidiSetupTest, RemovingAMappingFiresTheTriggerBeforeItReturnsAndByNameFiresNothing)
{
    fake.plugInput ("Pads");
    fake.plugInput ("Keys");
    poll();
    ASSERT_EQ (2, setup().getControllerMappingCount());

    // The count is compared without pumping messages, which shows that the removal fires inside
    // the call.
    const int before = triggers.count;
    setup().removeControllerMapping (setup().findControllerMapping ("Pads").get());
    EXPECT_EQ (before + 1, triggers.count);
    EXPECT_EQ (nullptr, setup().findControllerMapping ("Pads"));

    // A mapping of its own under the same device name takes the registered one out.
    const auto other = setup().newControllerMapping();
    // This mapping is not in the registry yet; only its device name matters, and that selects the
    // registered one for removal.
    other->getDeviceNamePin()->setValue ("Keys");
    setup().removeControllerMappingByName (other.get());
    // Posted messages are delivered before counting, so a trigger that was merely postponed would
    // show up too.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (before + 1, triggers.count);
    EXPECT_EQ (0, setup().getControllerMappingCount());

    // The removal by name has freed "Keys", so this mapping can now take its place.
    setup().addControllerMapping (other);
    EXPECT_EQ (other, setup().findControllerMapping ("Keys"));
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (before + 2, triggers.count) << "an addition fires later, on the message thread";
}

TEST_F (MidiSetupTest, ANameAlreadyRegisteredKeepsItsMappingAndNamesOfOneHashAreTwoDevices)
{
    // "Aa" and "BB" give JUCE's string hash one value.
    ASSERT_EQ (juce::String ("Box Aa").hashCode(), juce::String ("Box BB").hashCode());
    // The hash multiplies by 31 and adds the next character: 65 * 31 + 97 and 66 * 31 + 66 both
    // make 2112. A registry that compared hashes alone would take these two names for one device
    // and return the first mapping for both.
    const auto first = setup().createControllerMapping ("Box Aa", "Box Aa");
    const auto second = setup().createControllerMapping ("Box BB", "Box BB");
    ASSERT_EQ (2, setup().getControllerMappingCount());
    EXPECT_EQ (first, setup().findControllerMapping ("Box Aa"));
    EXPECT_EQ (second, setup().findControllerMapping ("Box BB"));

    const auto again = setup().newControllerMapping();
    again->getDeviceNamePin()->setValue ("Box Aa");
    // A second mapping for a name already taken is turned away without an error, and the registry
    // keeps no reference to it.
    setup().addControllerMapping (again);
    EXPECT_EQ (2, setup().getControllerMappingCount());
    EXPECT_EQ (first, setup().findControllerMapping ("Box Aa"));
    EXPECT_EQ (1, again->getReferenceCount()) << "the caller's reference stays the only one";
    // An index just past the end or below zero gives an empty reference, so a caller whose count
    // is out of date gets null.
    EXPECT_EQ (nullptr, setup().getControllerMapping (2));
    EXPECT_EQ (nullptr, setup().getControllerMapping (-1));
}

//==============================================================================
struct EchoCase
{
    const char* name;
    // When this is false, the two recorded fields below are not read.
    bool recorded;
    int32_t recordedKind;
    double recordedValue;
    double stateValue;
    bool forwarded;
};

void PrintTo (const EchoCase& echo, std::ostream* os)
{
    *os << echo.name;
}

class MidiSetupEchoTest : public MidiSetupTest, public ::testing::WithParamInterface<EchoCase>
{
};

// Whether a state goes back to the controllers is the last-controller-commands record's
// call: a state that only echoes what a controller has just sent goes to none.
TEST_P (MidiSetupEchoTest, AStateGoesToEveryMappingUnlessItEchoesWhatAControllerJustSent)
{
    const auto& echo = GetParam();
    // Two mappings, so the loop below can tell a state sent to all of them from one sent to the
    // first alone.
    setup().createControllerMapping ("Pads", "Pads");
    setup().createControllerMapping ("Keys", "Keys");
    if (echo.recorded)
    {
        // The command is entered in the shared record directly, which stands for a controller
        // having just sent it. The record has to be made before the state arrives.
        control::ControlCommand command (probe);
        command.setAction (control::ControlAction (echo.recordedKind, ControlValue::normal (echo.recordedValue)));
        control::LastControllerCommands::getInstance().record (command);
    }

    setup().controlStateChanged (control::ControlState (probe, ControlValue::normal (echo.stateValue)));
    for (int i = 0; i < setup().getControllerMappingCount(); ++i)
    {
        const auto values = probed (setup().getControllerMapping (i))->takeValues();
        // Compares the whole list, so a state delivered twice fails just as a missing one does.
        EXPECT_EQ (echo.forwarded ? std::vector<ControlValue> { ControlValue::normal (echo.stateValue) } : std::vector<ControlValue> {},
                   values)
            << i;
    }
}

// SetNormal with 0.5 names the resulting value, so it holds back a state of 0.5 but not one of
// 0.75. AddNormal with 0.5 names only a change, so a state of 0.5 is no echo of it and goes out.
INSTANTIATE_TEST_SUITE_P (
    States, MidiSetupEchoTest,
    ::testing::Values (EchoCase { "NothingSent", false, 0, 0.0, 0.5, true },
                       EchoCase { "TheValueJustSent", true, control::ControlAction::SetNormal, 0.5, 0.5, false },
                       EchoCase { "AnotherValue", true, control::ControlAction::SetNormal, 0.5, 0.75, true },
                       EchoCase { "ARelativeCommand", true, control::ControlAction::AddNormal, 0.5, 0.5, true }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MidiSetupTest, AnEchoIsHeldBackOnceAndTheNextStateOfThatValueGoesOut)
{
    const auto mapping = setup().createControllerMapping ("Pads", "Pads");
    control::ControlCommand command (probe);
    command.setAction (control::ControlAction (control::ControlAction::SetNormal, ControlValue::normal (0.5)));
    control::LastControllerCommands::getInstance().record (command);

    setup().controlStateChanged (control::ControlState (probe, ControlValue::normal (0.5)));
    // 0.25 differs from the recorded 0.5 and goes out. The second 0.5 goes out as well, because
    // its echo has already been held back once; otherwise the controllers would stay at 0.25 after
    // a real return to 0.5.
    setup().controlStateChanged (control::ControlState (probe, ControlValue::normal (0.25)));
    setup().controlStateChanged (control::ControlState (probe, ControlValue::normal (0.5)));
    EXPECT_EQ ((std::vector<ControlValue> { ControlValue::normal (0.25), ControlValue::normal (0.5) }), probed (mapping)->takeValues());
}

//==============================================================================
TEST_F (MidiSetupTest, TheStateThreadWalksTheRegistryWhileTheMessageThreadAddsAndRemovesMappings)
{
    // Stays registered throughout, so each walk has at least one mapping to reach.
    const auto kept = setup().createControllerMapping ("Pads", "Pads");
    // Fetched before the thread starts, so the thread uses this reference and does not call
    // getInstance itself.
    auto& walked = setup();
    std::atomic<bool> stop { false };
    std::atomic<int> walks { 0 };
    std::thread stateThread ([&] {
        for (int i = 0; ! stop.load(); ++i)
        {
            walked.controlStateChanged (control::ControlState (probe, ControlValue::normal ((i % 100) / 100.0)));
            walks.fetch_add (1);
        }
    });

    // Runs at least 100 rounds and goes on until the other thread has made 100 walks, so a late
    // start of that thread cannot leave the changes without overlap. Each round removes what it
    // adds, so no more than two mappings are registered at once and the limit never comes into
    // play.
    for (int round = 0; round < 100 || walks.load() < 100; ++round)
    {
        // The user switching a controller's output off and on meanwhile.
        kept->getOutputEnablingPin()->setValue (round % 2 != 0);
        const auto name = "Box " + juce::String (round);
        setup().createControllerMapping (name, name);
        // Even rounds remove by pointer and odd ones by the name of an unregistered mapping, so
        // both ways run against the walk.
        if (round % 2 == 0)
            setup().removeControllerMapping (setup().findControllerMapping (name).get());
        else
        {
            const auto same = setup().newControllerMapping();
            same->getDeviceNamePin()->setValue (name);
            setup().removeControllerMappingByName (same.get());
        }
    }
    stop = true;
    // Joined before the checks, so no walk is under way when the registry and the kept values are
    // read.
    stateThread.join();

    EXPECT_EQ (1, setup().getControllerMappingCount());
    EXPECT_FALSE (probed (kept)->takeValues().empty());
}

//==============================================================================
TEST_F (MidiSetupTest, GoingEveryMappingSendsItsShutdownAndTheInputsNoLongerFeedTheSetUp)
{
    fake.plugInput ("Deck IN");
    fake.plugOutput ("Deck OUT");
    poll();
    const auto mapping = setup().findControllerMapping ("Deck IN");
    ASSERT_NE (nullptr, mapping);
    // Without an open output the shutdown note would have nowhere to go, and the count below would
    // fail for another reason.
    ASSERT_TRUE (mapping->hasOpenOutput());
    // Plugging may already have sent messages, so the shutdown is measured against this count and
    // not against an empty list.
    const auto sentBefore = fake.sentTo ("Deck OUT").size();
    // The pin belongs to the inputs, which stay alive when the set-up is deleted, so it can still
    // be asked for its connections afterwards.
    auto* published = MidiInputs::getInstance().getOutputPin ("midiInputs");
    ASSERT_TRUE (published->isConnectedTo (setup().getMidiInputsPin()));

    MidiSetup::deleteInstance();
    const auto sent = fake.sentTo ("Deck OUT");
    ASSERT_EQ (sentBefore + 1, sent.size()) << "Shutdown goes out before the set-up has gone";
    // JUCE treats a note-on with velocity 0 as a note-off, so this check accepts either kind and
    // the velocity is tested on its own.
    EXPECT_TRUE (sent.back().isNoteOnOrOff());
    EXPECT_EQ (60, sent.back().getNoteNumber());
    EXPECT_EQ (0, sent.back().getVelocity());
    EXPECT_TRUE (published->getConnections().empty());
    // The one reference left is the local variable above, which keeps the mapping alive until the
    // test ends.
    EXPECT_EQ (1, mapping->getReferenceCount()) << "the registry let the mapping go";

    // A device arriving now must not bring the set-up back. The check below avoids getInstance,
    // which could create the very instance that is expected to be absent.
    fake.plugInput ("Pads");
    poll();
    EXPECT_EQ (nullptr, MidiSetup::getInstanceWithoutCreating());
}
} // namespace midi::setuptest
