/*
 * Tests a MIDI input against fake devices: how it pairs controllers into 14-bit values, how it
 * opens and closes, what it passes on, and which analytics hits an open sends. A message played on
 * a fake device goes through the MidiIn to a recording callback, whose events and sources the
 * tests then read. The pairing rules are a table run by one parameterised test, while the other
 * tests build their own inputs. For analytics, a local HTTP server takes the tracker's hits, so
 * tracking has to start after the server exists and stop before it goes.
 */
#include "framework/services/Tracker.h"
#include "midi/devices/MidiIn.h"
#include "midi/devices/tests/FakeMidiDevices.h"
#include "midi/devices/tests/RecordingMidiInCallback.h"
#include "testing/LocalHttpServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <variant>

namespace
{
using midi::MidiEvent;

//==============================================================================
// What a played step should give: a controller's pairing, its identifying number and
// its 14-bit value (the rest of a plain message: its bytes unchanged).
struct Seen
{
    // In the table 0 is a plain message, 1 an MSB half and 2 an LSB joined with its MSB.
    int pairing;
    // For a joined LSB this is the number of its MSB: controller 39 paired with 7 is seen as 7.
    // Rows for messages that are not controllers hold an unchecked 0.
    int number;
    // An MSB or a plain controller counts as value * 128, and a joined LSB adds its own value: 100
    // then 5 gives 12800, then 12805. Checked for controllers and the pitch wheel.
    int hiResValue;
};

using Step = std::variant<juce::MidiMessage, std::function<void (midi::MidiIn&)>>;

struct PairingCase
{
    const char* name;
    bool highResolution;
    // Run in order; a step is either a message to play or a call that changes the input between
    // messages.
    std::vector<Step> steps;
    // One entry for each played message; steps that call a function have none.
    std::vector<Seen> seen;
};

juce::MidiMessage cc (int channel, int number, int value) { return juce::MidiMessage::controllerEvent (channel, number, value); }

const std::function<void (midi::MidiIn&)> flagOn = [] (midi::MidiIn& in) { in.setHighResolution (true); };
// The table copies this function and flagOn while it is initialised, so both must stay defined
// above it: globals in one source file are initialised in order of definition.
const std::function<void (midi::MidiIn&)> clearAll = [] (midi::MidiIn& in) { in.clearPairs(); };

std::function<void (midi::MidiIn&)> pair (int channel, int msb, int lsb, bool reverse)
{
    // Captures by value, because the function runs long after the arguments of pair are gone.
    return [=] (midi::MidiIn& in) { in.addPair (channel, msb, lsb, reverse); };
}

// A new input already pairs 7 with 39, so cases that need just their own pairs begin with
// clearAll. With the flag off, an MSB is still stored: 7 at 100 comes out plain, and once the flag
// is on, 39 at 6 gives 12800 + 6 = 12806. With two LSBs for one MSB, 40 finds no partner and
// reports number 127 with its bare 5, while 39 still gives 12800 + 3 = 12803.
const PairingCase pairingCases[] = {
    { "MsbThenLsbGiveAnMsbHalfThenTheWholeValue", true, { cc (1, 7, 100), cc (1, 39, 5) }, { { 1, 7, 12800 }, { 2, 7, 12805 } } },
    { "AnLsbBeforeAnyMsbPairsWithZero", true, { cc (1, 39, 5) }, { { 2, 7, 5 } } },
    { "AnotherChannelKeepsItsOwnValues", true, { cc (1, 7, 100), cc (2, 39, 5) }, { { 1, 7, 12800 }, { 2, 7, 5 } } },
    { "WithTheFlagOffValuesAreStoredForLater", false, { cc (1, 7, 100), cc (1, 39, 5), flagOn, cc (1, 39, 6) },
      { { 0, 7, 12800 }, { 0, 39, 640 }, { 2, 7, 12806 } } },
    { "AfterClearPairsEveryControllerIsPlain", true, { clearAll, cc (1, 7, 100), cc (1, 39, 5) }, { { 0, 7, 12800 }, { 0, 39, 640 } } },
    { "OneMsbWithTwoLsbsPairsOnlyTheFirst", true,
      { clearAll, pair (1, 7, 39, false), pair (1, 7, 40, false), cc (1, 7, 100), cc (1, 40, 5), cc (1, 39, 3) },
      { { 1, 7, 12800 }, { 2, 127, 5 }, { 2, 7, 12803 } } },
    { "AReversePairSendsItsMsbPlainAndItsLsbWithZero", true, { clearAll, pair (1, 7, 39, true), cc (1, 7, 100), cc (1, 39, 5) },
      { { 0, 7, 12800 }, { 2, 7, 5 } } },
    { "AddPairResetsTheStoredValues", true, { cc (1, 7, 100), pair (1, 7, 39, false), cc (1, 39, 5) }, { { 1, 7, 12800 }, { 2, 7, 5 } } },
    { "ANumberThatIsMsbAndLsbCountsAsMsb", true, { clearAll, pair (1, 10, 42, false), pair (1, 42, 50, false), cc (1, 42, 3) },
      { { 1, 42, 384 } } },
    { "PairsOutOfRangeAreIgnored", true, { clearAll, pair (17, 7, 39, false), pair (1, 300, 39, false), pair (0, 7, 39, false), cc (1, 7, 100) },
      { { 0, 7, 12800 } } },
    { "OtherMessagesPassPlain", true,
      { juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), juce::MidiMessage::programChange (1, 5), juce::MidiMessage::pitchWheel (1, 9000),
        juce::MidiMessage::midiClock(), juce::MidiMessage::noteOff (1, 60) },
      { { 0, 0, 0 }, { 0, 0, 0 }, { 0, 0, 9000 }, { 0, 0, 0 }, { 0, 0, 0 } } },
};

class MidiInPairing : public ::testing::TestWithParam<PairingCase>
{
protected:
    MidiInPairing() { devices.plugInput ("Pads"); }

    midi::testing::FakeMidiDevices devices;
    // Declared after the devices it refers to, so it is destroyed before them; keep this order.
    midi::MidiDeviceProvider::ScopedProvider scope { devices };
    midi::testing::RecordingMidiInCallback received;
};

TEST_P (MidiInPairing, GivesTheEventsOfTheTable)
{
    const auto& c = GetParam();
    auto* in = new midi::MidiIn ("Pads", received, c.highResolution);
    // Holds the input for the whole test; the raw pointer beside it serves the calls and the
    // function steps.
    const core::Ref<midi::MidiIn> keep (in);
    ASSERT_TRUE (in->open());

    // Collects the messages alone, so that index i means the same message here, in the events and
    // in the expected entries.
    std::vector<juce::MidiMessage> played;
    for (const auto& step : c.steps)
    {
        if (const auto* message = std::get_if<juce::MidiMessage> (&step))
        {
            ASSERT_TRUE (devices.play ("Pads", *message));
            played.push_back (*message);
        }
        else
        {
            std::get<std::function<void (midi::MidiIn&)>> (step) (*in);
        }
    }

    const auto events = received.getEvents();
    // Each message must give exactly one event. The assert also guards the indexing below.
    ASSERT_EQ (events.size(), c.seen.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        SCOPED_TRACE (i);
        const auto& event = events[i];
        EXPECT_EQ (event.getPairing(), c.seen[i].pairing);
        // The original message stays as it was played, also for a joined LSB; the pairing shows in
        // the event's own getters.
        EXPECT_EQ (event.getMessage().getDescription(), played[i].getDescription());
        EXPECT_TRUE (event.getModifierCondition().isEmpty());
        if (played[i].isController())
        {
            EXPECT_EQ (event.getControllerNumber(), c.seen[i].number);
        }
        if (played[i].isController() || played[i].isPitchWheel())
        {
            EXPECT_EQ (event.getHiResValue(), c.seen[i].hiResValue);
        }
        // An LSB that arrives before its MSB still expects pairing 2, so it must carry a paired
        // event as well.
        EXPECT_EQ (event.getPairedEvent() != nullptr, c.seen[i].pairing == MidiEvent::pairedLsb);
        if (const auto* msb = event.getPairedEvent())
        {
            EXPECT_EQ (msb->getPairing(), MidiEvent::hiResMsb);
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Table, MidiInPairing, ::testing::ValuesIn (pairingCases),
                          [] (const ::testing::TestParamInfo<PairingCase>& info) { return std::string (info.param.name); });

//==============================================================================
class MidiInTest : public ::testing::Test
{
protected:
    // No device is plugged in beforehand, so each test sets up the ones it needs.
    midi::testing::FakeMidiDevices devices;
    midi::MidiDeviceProvider::ScopedProvider scope { devices };
    midi::testing::RecordingMidiInCallback received;
};

TEST_F (MidiInTest, AWholeTableGoesInAtOnce)
{
    devices.plugInput ("Pads");
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("Pads", received, true));
    ASSERT_TRUE (in->open());

    midi::MidiInputPairing table;
    table.clear();
    table.addPair (3, 10, 42, false);
    // Hands over a table whose one pair is 10 with 42 on channel 3.
    in->setPairs (table);

    devices.play ("Pads", cc (3, 10, 1));
    devices.play ("Pads", cc (3, 42, 2));
    // Controller 7 is not in that table, so it must come out plain although high resolution is on.
    devices.play ("Pads", cc (3, 7, 1));
    const auto events = received.getEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].getPairing(), MidiEvent::hiResMsb);
    // 1 * 128 + 2, from the MSB and LSB values played above.
    EXPECT_EQ (events[1].getHiResValue(), 130);
    EXPECT_EQ (events[2].getPairing(), MidiEvent::plain);
}

TEST_F (MidiInTest, OpensTheFirstListedDeviceOfItsNameAndStartsItAgainWhenOpenAgain)
{
    devices.plugInput ("Pads", "first");
    devices.plugInput ("Pads", "second");
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("Pads", received, false));
    EXPECT_FALSE (in->isOpen());

    ASSERT_TRUE (in->open());
    // Opening again succeeds without a second device: one stays open, but it has been started
    // twice.
    ASSERT_TRUE (in->open());
    EXPECT_EQ (devices.openInputCount ("Pads"), 1);
    EXPECT_EQ (devices.startCount ("Pads"), 2);
    EXPECT_TRUE (in->isOpen());

    ASSERT_TRUE (devices.play ("Pads", cc (1, 1, 1)));
    const auto sources = received.getSources();
    ASSERT_EQ (sources.size(), 1u);
    ASSERT_NE (sources[0], nullptr);
    EXPECT_EQ (sources[0]->getDeviceInfo().identifier, "first");
    EXPECT_TRUE (in->isSourceOf (sources[0]));
    // A null source belongs to virtual inputs; one with a real device must reject it.
    EXPECT_FALSE (in->isSourceOf (nullptr));

    EXPECT_TRUE (in->close());
    EXPECT_FALSE (in->isOpen());
    // The same pointer was accepted before the close, so closing has to drop the device as the
    // source.
    EXPECT_FALSE (in->isSourceOf (sources[0]));
    EXPECT_EQ (devices.openInputCount ("Pads"), 0);
}

TEST_F (MidiInTest, FailsToOpenANameNotListedOrRefusedAndMayOpenLater)
{
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("Pads", received, false));
    EXPECT_FALSE (in->open());
    devices.plugInput ("Pads");
    devices.setRefusing ("Pads", true);
    // Now the name is listed but the device refuses, a different failure from the unlisted name
    // above. Neither may keep the same object from opening later.
    EXPECT_FALSE (in->open());
    EXPECT_FALSE (in->isOpen());
    devices.setRefusing ("Pads", false);
    EXPECT_TRUE (in->open());
}

TEST_F (MidiInTest, AVirtualInputCountsAsOpenAndIsTheSourceOfNull)
{
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("VST MIDI", received, false));
    in->setVirtual (true);
    // Nothing is plugged in and open is not called: the virtual flag alone makes the input count
    // as open.
    EXPECT_TRUE (in->isOpen());
    EXPECT_TRUE (in->isSourceOf (nullptr));
    in->handleIncomingMidiMessage (nullptr, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    ASSERT_EQ (received.getCount(), 1);
    EXPECT_EQ (received.getSources()[0], nullptr);
}

TEST_F (MidiInTest, PassesPartialSysexOnUnchanged)
{
    struct Partial final : midi::MidiInCallback
    {
        bool midiEventReceived (midi::MidiInputDevice*, const MidiEvent&) override { return true; }
        void handlePartialSysexMessage (midi::MidiInputDevice* s, const juce::uint8* d, int n, double t) override
        {
            source = s;
            // Copies the bytes, since the pointer is the caller's and need not outlive the call.
            bytes.assign (d, d + n);
            time = t;
        }
        midi::MidiInputDevice* source = nullptr;
        std::vector<juce::uint8> bytes;
        double time = 0;
    } partial;
    devices.plugInput ("Pads");
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("Pads", partial, false));
    ASSERT_TRUE (in->open());
    const juce::uint8 data[] = { 0xf0, 0x7e, 0x01 };
    // A separate device object, not the one the input opened, so its address proves that the
    // source is passed through as given.
    midi::testing::FakeMidiDevices::Input device (devices, { "Pads", "in:Pads" }, *in);
    in->handlePartialSysexMessage (&device, data, 3, 12.5);
    EXPECT_EQ (partial.source, &device);
    EXPECT_EQ (partial.bytes, std::vector<juce::uint8> (data, data + 3));
    EXPECT_EQ (partial.time, 12.5);
}

//==============================================================================
class MidiInAnalytics : public MidiInTest
{
protected:
    MidiInAnalytics()
    {
        google_analytics::TrackerSettings settings;
        settings.trackingId = "UA-1-1";
        settings.dispatchIntervalMs = 0;
        // The server is a member, so it is already constructed when this body asks for its
        // address.
        settings.endpoint = server.getAddress();
        google_analytics::startTracking (settings);
    }
    // Runs before the members are destroyed, so tracking ends while the server still exists.
    ~MidiInAnalytics() override { google_analytics::stopTracking(); }

    /** The hits sent so far, once `count` have arrived. */
    std::vector<juce::StringPairArray> hits (size_t count)
    {
        // Has to come before the wait, which is for the requests that this sends.
        google_analytics::getTracker()->dispatch();
        std::vector<juce::StringPairArray> forms;
        for (const auto& request : server.waitForRequests (count))
            forms.push_back (request.form());
        return forms;
    }

    // A start is three hits in a fixed order: event, screen view, page view. The assert leaves
    // just this helper, not the calling test, so callers check the total themselves.
    static void expectStartOf (const std::vector<juce::StringPairArray>& forms, size_t first, const juce::String& name)
    {
        ASSERT_GE (forms.size(), first + 3);
        EXPECT_EQ (forms[first]["t"], "event");
        EXPECT_EQ (forms[first]["ec"], "MIDI");
        EXPECT_EQ (forms[first]["ea"], "Start device");
        EXPECT_EQ (forms[first]["el"], name);
        // Looks for the key itself, because reading a missing key gives an empty string, the same
        // as an empty value.
        EXPECT_FALSE (forms[first].containsKey ("ev"));
        EXPECT_FALSE (forms[first].containsKey ("ni"));
        EXPECT_EQ (forms[first + 1]["t"], "screenview");
        EXPECT_EQ (forms[first + 1]["cd"], "MIDI://" + name);
        EXPECT_FALSE (forms[first + 1].containsKey ("an"));
        EXPECT_FALSE (forms[first + 1].containsKey ("av"));
        EXPECT_EQ (forms[first + 2]["t"], "pageview");
        EXPECT_EQ (forms[first + 2]["dh"], "MIDI");
        EXPECT_EQ (forms[first + 2]["dp"], name);
        EXPECT_EQ (forms[first + 2]["dt"], "");
    }

    quelbrane_testing::LocalHttpServer server;
};

// The failed open comes first: a hit it sent would be the first one to arrive.
TEST_F (MidiInAnalytics, EverySuccessfulOpenIsReportedAndAFailedOneIsNot)
{
    const core::Ref<midi::MidiIn> missing (new midi::MidiIn ("Missing", received, false));
    EXPECT_FALSE (missing->open());
    devices.plugInput ("Pads");
    const core::Ref<midi::MidiIn> in (new midi::MidiIn ("Pads", received, false));
    ASSERT_TRUE (in->open());
    // Opening an input that is already open is reported again, so two opens make 2 * 3 = 6 hits,
    // the second start at index 3.
    ASSERT_TRUE (in->open());

    const auto forms = hits (6);
    ASSERT_EQ (forms.size(), 6u);
    expectStartOf (forms, 0, "Pads");
    expectStartOf (forms, 3, "Pads");
}

TEST_F (MidiInAnalytics, NothingIsReportedWhileTheUserOptedOut)
{
    devices.plugInput ("Pads");
    devices.plugInput ("Keys");
    const core::Ref<midi::MidiIn> pads (new midi::MidiIn ("Pads", received, false));
    const core::Ref<midi::MidiIn> keys (new midi::MidiIn ("Keys", received, false));
    // Pads opens between opting out and opting in, Keys after both.
    google_analytics::getTracker()->optOut();
    ASSERT_TRUE (pads->open());
    google_analytics::getTracker()->optIn();
    ASSERT_TRUE (keys->open());

    // Opting in announces itself first.
    const auto forms = hits (4);
    // One opt-out hit and three for Keys; a hit for Pads would move Keys away from index 1.
    ASSERT_EQ (forms.size(), 4u);
    EXPECT_EQ (forms[0]["ea"], "Opt-out");
    expectStartOf (forms, 1, "Keys");
}
} // namespace
