/*
 * Drives a MidiOutMappingSet with XML mappings and compares the MIDI bytes that leave it, as hex
 * strings, with written-out expectations. The fixture connects the set's output to a
 * BufferReceiver: a control state goes in at the input pin, the set renders the entries that match
 * it, and the receiver collects the result until take() pumps the posted deliveries and empties
 * the list. Aliases and control descriptions come from tables that a test can fill between calls,
 * which decides whether a mapping resolves or stays waiting. Two tests send states from a second
 * thread while the main thread re-reads the mappings and pumps messages.
 */
#include "midi/devices/MidiMessageInvoker.h"
#include "midi/devices/MidiOutMappingSet.h"

#include "control/aliases/AliasTranslator.h"
#include "control/modifiers/ModifierCondition.h"
#include "control/centre/tests/CentreTestSupport.h"
#include "midi/devices/tests/StringArrayPrinting.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace midi::outsettest
{
using control::centre_testing::ctl;

// Resolves aliases by exact lookup in a table the test owns. An alias left out of the table, such
// as "Later" in the fixture, makes its mapping wait, and adding it afterwards allows a later
// resolveMappings call to find it.
class TableTranslator final : public control::AliasTranslator
{
public:
    bool textToAddress (const juce::String& text, control::ControlAddress& address) override
    {
        // A miss returns false and leaves the caller's address as it was.
        const auto found = table.find (text);
        if (found == table.end())
            return false;
        address = found->second;
        return true;
    }
    juce::String addressToText (const control::ControlAddress& address) override
    {
        // The map is searched by value in key order, so if two aliases shared an address the
        // alphabetically first would be written. An unlisted address gives an empty string.
        for (const auto& [text, a] : table)
            if (a == address)
                return text;
        return {};
    }

    std::map<juce::String, control::ControlAddress> table;
};

/** Keeps every buffer its input receives. */
struct BufferReceiver : mapping::Chip
{
    // The pin is created by its member initialiser, which runs before this body, so it exists when
    // it is registered here.
    BufferReceiver() { addInputPin ("input", input, ""); }
    void inputChanged (mapping::ChipPin*) override
    {
        // Deliveries can come on a different thread from the one that reads the list, so both
        // sides take this lock.
        const std::lock_guard<std::mutex> hold (receivedLock);
        for (const auto metadata : input->getBuffer())
            received.add (toText (metadata.getMessage()));
    }

    static juce::String toText (const juce::MidiMessage& message)
    {
        // Group size 0 leaves out the spaces between bytes, so note 0x3c on channel 1 with
        // velocity 127 reads "903c7f".
        return juce::String::toHexString (message.getRawData(), message.getRawDataSize(), 0);
    }

    /** What arrived so far, once the posted deliveries have come through; forgets it. */
    juce::StringArray take()
    {
        // Pumping has to come before the lock: a delivery made here runs inputChanged, which takes
        // the same non-recursive mutex and would deadlock.
        quelbrane_testing::flushPostedMessages();
        const std::lock_guard<std::mutex> hold (receivedLock);
        auto copy = received;
        received.clear();
        return copy;
    }

    MidiBufferPin* const input = new MidiBufferPin (this);
    std::mutex receivedLock;
    juce::StringArray received;
};

/** Records the device events the set is asked to send, and describes controls from a table. */
class RecordingOutSet final : public MidiOutMappingSet
{
public:
    void sendDeviceEvent (const juce::String& name, int flush) override
    {
        // The name and the flush argument become one string, such as "Startup 0". The call is then
        // passed on, so the set still sends the event's real messages.
        events.add (name + " " + juce::String (flush));
        MidiOutMappingSet::sendDeviceEvent (name, flush);
    }

    void describe (const control::ControlAddress& address, int32_t type, control::ControlDirection direction = control::InOut)
    {
        descriptions[address] = control::centre_testing::describe (address, "Test", {}, direction, type);
    }

    juce::StringArray events;
    std::map<control::ControlAddress, control::ControlDescription> descriptions;

protected:
    bool describeControl (const control::ControlAddress& address, control::ControlDescription& description) override
    {
        // Returning false stands for a control the centre does not know. Tests change the answer
        // by calling describe() between two steps.
        const auto found = descriptions.find (address);
        if (found == descriptions.end())
            return false;
        description = found->second;
        return true;
    }
};

// "Later" is not in the fixture's table, so that mapping waits after reading. "Stop" has no
// message at all but still counts as a mapped address, and "Play" appears twice yet gives one
// address.
const char* const outputMappings = R"(<output-mappings>
  <device-event name="Startup"><midi type="Note" parameter="0x1" channel="0x1" value="1"/></device-event>
  <mapping><control alias="Play" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>
  <mapping><control alias="Later" value="%"/><midi type="CC" parameter="0x7" channel="0x1" value="%"/></mapping>
  <mapping><control alias="Stop" value="true"/></mapping>
  <mapping><control alias="Play" value="false"/><midi type="Note" parameter="0x3c" channel="0x1" value="0"/></mapping>
</output-mappings>)";

// Each test gets a fresh set whose output is already connected to the receiver. No invoker is set
// and the enabling input is left alone, so a test that needs either must arrange it itself.
class MidiOutMappingSetTest : public ::testing::Test
{
protected:
    MidiOutMappingSetTest()
    {
        translator.table["Play"] = play;
        translator.table["Stop"] = stop;
        EXPECT_TRUE (set.getOutput()->connect (receiver.input));
    }

    std::set<control::ControlAddress> refreshed() const { return invoker.getRefreshAddresses(); }

    void read (const char* text)
    {
        const auto element = juce::parseXML (text);
        // A failed ASSERT leaves this helper but not the test that called it; the test is marked
        // as failed and runs on.
        ASSERT_NE (nullptr, element);
        ASSERT_TRUE (set.readXml (*element, translator));
    }

    void sendState (const control::ControlAddress& address, const control::ControlValue& value)
    {
        // The set's circuit lock is held while the state goes in, since this helper is also called
        // from the state threads while the main thread edits the same set.
        const mapping::CircuitLock::ScopedLockType hold (set.getCircuitLock());
        set.getInput()->setState (control::ControlState (address, value), true);
    }

    const control::ControlAddress play = ctl (3, 1, 1), stop = ctl (3, 1, 2), later = ctl (3, 1, 3);
    TableTranslator translator;
    // Declared before the set so that it is destroyed after it: the set is handed a pointer to
    // this object by setMessageInvoker.
    MidiMessageInvoker invoker;
    RecordingOutSet set;
    BufferReceiver receiver;
};
} // namespace midi::outsettest

namespace midi::outsettest
{
TEST_F (MidiOutMappingSetTest, OffersTheFourPinsTheControllerMappingWires)
{
    EXPECT_EQ (set.getInput(), set.getInputPin ("input"));
    EXPECT_EQ (set.getEnablingInput(), set.getInputPin ("enablingInput"));
    EXPECT_EQ (set.getOutput(), set.getOutputPin ("output"));
    EXPECT_EQ (set.getEnabledPin(), set.getOutputPin ("enabledPin"));
    // The enabling input starts as true although the output has not started. The set acts when a
    // value is set, which is why the next test can start the output by setting true on a pin that
    // already holds it.
    EXPECT_TRUE (set.getEnablingInput()->getValue());
    EXPECT_FALSE (set.getEnabledPin()->getValue());
    EXPECT_TRUE (set.getOutput()->connect (invoker.getMidiBufferPin()));
}

TEST_F (MidiOutMappingSetTest, TheOutputStartsWithStartupAndStopsWithShutdownBeforeTheEnabledPinFalls)
{
    set.getEnablingInput()->setValue (true);
    EXPECT_TRUE (set.getEnabledPin()->getValue());
    set.getEnablingInput()->setValue (true);
    EXPECT_EQ (juce::StringArray ("Startup 0"), set.events) << "a second on changes nothing";

    set.getEnablingInput()->setValue (false);
    EXPECT_EQ (juce::StringArray ({ "Startup 0", "Shutdown 0" }), set.events);
    EXPECT_TRUE (set.getEnabledPin()->getValue()) << "the stop's messages go out while the output is still enabled";
    // The enabled pin falls from the message loop and not inside setValue, so the loop has to be
    // pumped before the change can be seen.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! set.getEnabledPin()->getValue(); }));

    // A second off adds no event, just as the second on did not.
    set.getEnablingInput()->setValue (false);
    EXPECT_EQ (2, set.events.size());
}

TEST_F (MidiOutMappingSetTest, TheInvokerGetsTheMappedAddressesWheneverTheMappingsChange)
{
    set.setMessageInvoker (&invoker);
    const auto element = juce::parseXML (outputMappings);
    ASSERT_TRUE (set.readXml (*element, translator));
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), refreshed());

    // An alias that translates is not enough to resolve the mapping. describeControl still returns
    // false for this address until the describe() call below, so the first resolveMappings leaves
    // the mapping waiting and the second one adds it.
    translator.table["Later"] = later;
    set.resolveMappings (1, translator);
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), refreshed()) << "a control the centre does not know stays waiting";
    set.describe (later, control::ControlValue::Normal);
    set.resolveMappings (2, translator);
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop, later }), refreshed());

    // Clearing also has to reach the invoker, or it would go on refreshing addresses that no
    // longer have a mapping.
    set.clear();
    EXPECT_TRUE (refreshed().empty());
}

TEST_F (MidiOutMappingSetTest, AnInvokerSetAfterReadingGetsTheAddressesAtOnce)
{
    const auto element = juce::parseXML (outputMappings);
    ASSERT_TRUE (set.readXml (*element, translator));
    // Reading without an invoker reports to nobody, so the addresses must be handed over when the
    // invoker is set.
    EXPECT_TRUE (refreshed().empty());
    set.setMessageInvoker (&invoker);
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), refreshed());
}

// Each entry covers one way that writing could lose something: event names that differ in case
// alone, the same control with and without a modifier, a percent span, a waiting mapping with a
// child element the set does not know, and a display mapping.
const char* const fullDocument = R"(<output-mappings>
  <device-event name="Shutdown"><midi type="Note" parameter="0x3c" channel="0x1" value="0"/></device-event>
  <device-event name="Startup"><midi type="Note" parameter="0x3c" channel="0x1" value="1"/></device-event>
  <device-event name="startup"><midi type="Note" parameter="0x3d" channel="0x1" value="1"/></device-event>
  <mapping><control alias="Play" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>
  <mapping><control alias="Play" modifiers="ML1" value="true"/><midi type="Note" parameter="0x3e" channel="0x1" value="127"/></mapping>
  <mapping><control alias="Gain" value="%100"/><midi type="CC" parameter="0x7" channel="0x2" value="%"/></mapping>
  <mapping><control alias="Later" value="%"/><midi type="CC" parameter="0x8" channel="0x1" value="%"/><unknown keep="yes"/></mapping>
  <mapping><control alias="Stop" value="miditext"/><miditext kind="DENONHC4500_1" channel="1"/></mapping>
</output-mappings>)";

/** Layout channel 1 as an on/off modifier for the test, and back afterwards. */
struct LogicModifierOne
{
    // The modifier type is set through a free function and outlives the test, so the old value is
    // saved in the initialiser list before the body overwrites it. Without the restore, later
    // tests would run with a changed layout.
    LogicModifierOne() : previous (control::getModifierChannelType (1)) { control::setModifierChannelType (1, control::ModifierChannelType::Logic); }
    ~LogicModifierOne() { control::setModifierChannelType (1, previous); }
    const control::ModifierChannelType previous;
};

// Returns the first mapping in document order whose alias and value both match, or null. Modifiers
// are not compared, so the plain and the ML1 entry of "Play" look alike here. The pointer belongs
// to the document and is valid while that lives.
const juce::XmlElement* findMapping (const juce::XmlElement& document, const juce::String& alias, const juce::String& value)
{
    for (auto* mapping : document.getChildWithTagNameIterator ("mapping"))
        if (auto* c = mapping->getChildByName ("control"))
            if (c->getStringAttribute ("alias") == alias && c->getStringAttribute ("value") == value)
                return mapping;
    return nullptr;
}

TEST_F (MidiOutMappingSetTest, TheElementWrittenReadsBackTheSameAndWaitingMappingsStayAsRead)
{
    // Created before reading, so that "ML1" is read with channel 1 already set as an on/off
    // modifier.
    const LogicModifierOne layout;
    const auto gain = ctl (3, 1, 4);
    translator.table["Gain"] = gain;
    set.describe (gain, control::ControlValue::Real);
    const auto original = juce::parseXML (fullDocument);
    ASSERT_TRUE (set.readXml (*original, translator));
    // Just "Later" waits: its alias is missing from the table, while "Gain" was added above.
    EXPECT_EQ (1, set.getNumPendingMappings());

    const auto written = set.createXml (translator);
    ASSERT_NE (nullptr, written);
    auto* later = findMapping (*written, "Later", "%");
    ASSERT_NE (nullptr, later);
    EXPECT_TRUE (later->isEquivalentTo (findMapping (*original, "Later", "%"), true)) << "a waiting mapping is written as it was read";
    auto* display = findMapping (*written, "Stop", "miditext");
    ASSERT_NE (nullptr, display);
    EXPECT_TRUE (display->isEquivalentTo (findMapping (*original, "Stop", "miditext"), true));
    EXPECT_NE (nullptr, findMapping (*written, "Gain", "%100")) << "the span of a Real value is kept";
    auto* shifted = findMapping (*written, "Play", "true");
    ASSERT_NE (nullptr, shifted);
    // The shifted entry is counted separately because findMapping cannot tell it from the plain
    // one. A count of 2 or 0 would mean that the modifier had spread or been lost.
    int withModifiers = 0;
    for (auto* mapping : written->getChildWithTagNameIterator ("mapping"))
        withModifiers += mapping->getChildByName ("control")->getStringAttribute ("modifiers") == "ML1" ? 1 : 0;
    EXPECT_EQ (1, withModifiers);

    int deviceEvents = 0;
    for (auto* event : written->getChildWithTagNameIterator ("device-event"))
    {
        ++deviceEvents;
        EXPECT_NE ("startup", event->getStringAttribute ("name")) << "names are matched in their own letter case";
    }
    EXPECT_EQ (2, deviceEvents);

    // The second round is compared with the first written element and not with the original, which
    // also holds the dropped "startup" event. The comparison ignores the order of attributes, but
    // the order of child elements counts.
    ASSERT_TRUE (set.readXml (*written, translator));
    const auto again = set.createXml (translator);
    EXPECT_TRUE (again->isEquivalentTo (written.get(), true)) << again->toString() << "\n" << written->toString();

    set.clear();
    const auto empty = set.createXml (translator);
    EXPECT_EQ ("output-mappings", empty->getTagName());
    EXPECT_EQ (0, empty->getNumChildElements()) << "clearing drops the waiting mappings too";
}

TEST_F (MidiOutMappingSetTest, StatesAreRenderedToTheMessagesOfTheirEntry)
{
    // "Name" gets an alias below but no mapping, so its case shows that a known control without an
    // entry sends nothing.
    const auto gain = ctl (3, 1, 4), name = ctl (3, 1, 5), meter = ctl (3, 1, 6);
    translator.table["Gain"] = gain;
    translator.table["Name"] = name;
    translator.table["Meter"] = meter;
    set.describe (gain, control::ControlValue::Real);
    read (R"(<output-mappings>
      <mapping><control alias="Play" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>
      <mapping><control alias="Play" value="false"/><midi type="Note" parameter="0x3c" channel="0x1" value="0"/></mapping>
      <mapping><control alias="Play" value="%"/><midi type="CC" parameter="0x10" channel="0x1" value="%"/></mapping>
      <mapping><control alias="Play" value="0.75"/><midi type="CC" parameter="0x11" channel="0x1" value="1"/></mapping>
      <mapping><control alias="Stop" value="3"/><midi type="Note" parameter="0x40" channel="0x2" value="10"/><midi type="Note" parameter="0x41" channel="0x2" value="11"/></mapping>
      <mapping><control alias="Gain" value="%100"/><midi type="PW" channel="0x1" value="%"/></mapping>
      <mapping><control alias="Meter" value="%"/><midi fillingMap="1"/>
        <midi type="Note" parameter="0x1" channel="0x1" value="127"/><midi type="Note" parameter="0x2" channel="0x1" value="127"/>
        <midi type="Note" parameter="0x1" channel="0x1" value="0"/><midi type="Note" parameter="0x2" channel="0x1" value="0"/></mapping>
    </output-mappings>)");
    // Drops whatever reading may have sent, so the first case starts from an empty list.
    receiver.take();

    struct Case
    {
        control::ControlAddress address;
        control::ControlValue value;
        juce::StringArray expected;
    };
    // Percent values are scaled to the message's range and truncated: 0.5 * 127 = 63.5 gives 0x3f,
    // and 0.75 * 127 = 95.25 gives 0x5f. A span of 100 wraps: 150 leaves 50, so 0.5 * 16383 gives
    // 8191, sent low byte first as 7f 3f; -30 becomes 70, so 0.7 * 16383 gives 11468, sent as 4c
    // 59. The filling map sends both off messages at 0 and both on messages at 1.
    const std::vector<Case> cases {
        { play, control::ControlValue::logic (true), { "903c7f" } },
        { play, control::ControlValue::logic (false), { "903c00" } },
        { play, control::ControlValue::normal (0.5), { "b0103f" } },
        { play, control::ControlValue::normal (0.75), { "b0105f" } }, // a Normal state takes the percent entry only
        { stop, control::ControlValue::integer (3), { "91400a", "91410b" } },
        { stop, control::ControlValue::integer (4), {} },
        { gain, control::ControlValue::real (150.0), { "e07f3f" } },
        { gain, control::ControlValue::real (-30.0), { "e04c59" } },
        { meter, control::ControlValue::normal (0.0), { "900100", "900200" } },
        { meter, control::ControlValue::normal (1.0), { "90017f", "90027f" } },
        { meter, control::ControlValue::normal (2.5), { "90017f", "90027f" } }, // past 1 it stays at the last position
        { name, control::ControlValue::string ("x"), {} },
        { later, control::ControlValue::logic (true), {} },
    };
    for (const auto& c : cases)
    {
        // Taking the messages after each state ties them to that case. The cases share one set, so
        // their order decides which state is the last one kept for an address, checked after the
        // loop.
        sendState (c.address, c.value);
        EXPECT_EQ (c.expected, receiver.take()) << c.value.toString();
    }
    ASSERT_TRUE (set.getLastState (play).has_value());
    EXPECT_EQ (control::ControlValue::normal (0.75), set.getLastState (play)->getValue());
    EXPECT_FALSE (set.getLastState (later).has_value()) << "only mapped addresses are kept";

    // States were rendered above although the enabled pin was never raised: it is the value of the
    // enabling input that holds them back.
    set.getEnablingInput()->setValue (false);
    receiver.take();
    sendState (play, control::ControlValue::logic (true));
    EXPECT_TRUE (receiver.take().isEmpty()) << "nothing while the output may not be used";
}

TEST_F (MidiOutMappingSetTest, AMissingStartupAndShutdownSendTheResetMessagesAndAreWrittenOut)
{
    read (R"(<output-mappings>
      <mapping><control alias="Play" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/>
        <midi type="CC" parameter="0x7" channel="0x1" value="100"/></mapping>
      <mapping><control alias="Stop" value="true"/><midi type="PW" channel="0x2" value="9000"/><midi type="Note" parameter="0x3c" channel="0x1" value="5"/></mapping>
    </output-mappings>)");
    // The four messages hold three different events, as note 0x3c on channel 1 occurs in both
    // mappings. Each is reset once with value 0: the note, controller 7, and the pitch wheel on
    // channel 2, whose 9000 becomes 00 00.
    const juce::StringArray resets { "903c00", "b00700", "e10000" };

    set.sendDeviceEvent ("Startup", 0);
    EXPECT_EQ (resets, receiver.take());

    set.sendDeviceEvent ("Shutdown", 1);
    {
        // The list is read directly because take() would pump posted messages first and so hide
        // whether the flushed event had already arrived.
        const std::lock_guard<std::mutex> hold (receiver.receivedLock);
        EXPECT_EQ (resets, receiver.received) << "a flushed Shutdown is delivered at once, on the calling thread";
    }
    receiver.take();

    const auto written = set.createXml (translator);
    juce::StringArray names;
    for (auto* event : written->getChildWithTagNameIterator ("device-event"))
    {
        names.add (event->getStringAttribute ("name"));
        // The generated events are written with the same three reset messages, so the document
        // states explicitly what the set sends.
        EXPECT_EQ (3, event->getNumChildElements());
    }
    EXPECT_EQ (juce::StringArray ({ "Shutdown", "Startup" }), names);

    set.getEnablingInput()->setValue (false);
    set.getEnablingInput()->setValue (true);
    // One set of resets is expected for the off and the on together.
    EXPECT_EQ (resets, receiver.take()) << "the output starts again with the reset messages";
}

TEST_F (MidiOutMappingSetTest, ModifierChangesResendTheLastStatesOnlyWhileTheOutputIsEnabled)
{
    const LogicModifierOne layout;
    // The empty device events keep the set from making up reset messages, which would otherwise be
    // mixed with the messages checked here.
    read (R"(<output-mappings>
      <mapping><control alias="Play" value="true"/><midi type="Note" parameter="0x3c" channel="0x1" value="127"/></mapping>
      <mapping><control alias="Play" modifiers="ML1" value="true"/><midi type="Note" parameter="0x3e" channel="0x1" value="127"/></mapping>
      <device-event name="Startup"/><device-event name="Shutdown"/>
    </output-mappings>)");
    set.getEnablingInput()->setValue (true);
    ASSERT_TRUE (set.getEnabledPin()->getValue());

    sendState (play, control::ControlValue::logic (true));
    EXPECT_EQ (juce::StringArray ("903c7f"), receiver.take());

    // No new state is sent here. The set looks up the last state of "Play" again under the changed
    // modifiers and renders the ML1 entry instead of the plain one.
    set.modifierChanged (control::Channel<control::Mod> (1), control::ControlValue::logic (true));
    EXPECT_NE (0u, set.getCurrentModifiers());
    EXPECT_EQ (juce::StringArray ("903e7f"), receiver.take()) << "the shifted entry shows the last state";
    set.modifierChanged (control::Channel<control::Mod> (1), control::ControlValue::logic (true));
    EXPECT_TRUE (receiver.take().isEmpty()) << "an unchanged modifier sends nothing";

    set.getEnablingInput()->setValue (false);
    // The output counts as enabled until the pin has fallen, so the modifier may change only after
    // this wait for the check below to mean anything.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! set.getEnabledPin()->getValue(); }));
    receiver.take();
    set.modifierChanged (control::Channel<control::Mod> (1), control::ControlValue::logic (false));
    // The modifier is still tracked while the output is off; just the resending stops.
    EXPECT_EQ (0u, set.getCurrentModifiers());
    EXPECT_TRUE (receiver.take().isEmpty()) << "after Shutdown the controller gets nothing";
}

TEST_F (MidiOutMappingSetTest, NoteMirrorsGiveAnOffAndAnOnEntryAndLeaveWithTheirFlag)
{
    set.describe (play, control::ControlValue::Logic);
    // Channel 3 gives the status bytes 92 and b2 in the expectations. The note's own velocity of
    // 90 is not used: the entries made from it send 0 for off and 127 for on.
    const MidiEvent note (juce::MidiMessage::noteOn (3, 0x30, (juce::uint8) 90));
    const MidiEvent controller (juce::MidiMessage::controllerEvent (3, 0x20, 9));
    set.setMessageInvoker (&invoker);

    MirrorList mirrors;
    // The list is keyed by the event's key, and the last value is the automatic flag that decides
    // whether the mirror takes part.
    mirrors[note.getKey()] = { play, note, true };
    mirrors[controller.getKey()] = { play, controller, true };
    set.updateMirrors (mirrors);
    EXPECT_TRUE (set.hasMirror (play, note));
    EXPECT_FALSE (set.hasMirror (play, controller)) << "a controller mirror is never found";
    EXPECT_EQ ((std::set<control::ControlAddress> { play }), refreshed());

    // The logic states reach the note entries alone and the normal state the controller entry
    // alone, where 0.5 * 127 truncates to 0x3f.
    const std::vector<std::pair<control::ControlValue, juce::StringArray>> cases {
        { control::ControlValue::logic (false), { "923000" } },
        { control::ControlValue::logic (true), { "92307f" } },
        { control::ControlValue::normal (0.5), { "b2203f" } },
    };
    for (const auto& [value, expected] : cases)
    {
        sendState (play, value);
        EXPECT_EQ (expected, receiver.take()) << value.toString();
    }

    // The note stays in the list with its flag off, and updateMirrors must still take out both of
    // its entries. The controller's flag is untouched, so its entry survives the same update.
    mirrors[note.getKey()].automatic = false;
    set.updateMirrors (mirrors);
    EXPECT_FALSE (set.hasMirror (play, note));
    sendState (play, control::ControlValue::logic (true));
    EXPECT_TRUE (receiver.take().isEmpty());
    sendState (play, control::ControlValue::normal (1.0));
    EXPECT_EQ (juce::StringArray ("b2207f"), receiver.take()) << "the controller mirror stays";
}

// How the two threads interleave differs from run to run, so no exact messages are expected. The
// test checks that both sides get through, that something arrived and that the mapped addresses
// are right after the last read.
TEST_F (MidiOutMappingSetTest, StatesOnTheStateThreadMeetEditsBlinksAndTimersOnTheMessageThread)
{
    const LogicModifierOne layout;
    const char* const document = R"(<output-mappings>
      <mapping><control alias="Play" value="true"/><midi loop="1"/>
        <midi type="Note" parameter="1" channel="1" value="127" duration="15"/><midi type="Note" parameter="1" channel="1" value="0" duration="15"/></mapping>
      <mapping><control alias="Play" value="false"/><midi loop="1"/>
        <midi type="Note" parameter="2" channel="1" value="127" duration="300"/><midi type="Note" parameter="2" channel="1" value="0" duration="300"/></mapping>
      <mapping><control alias="Play" modifiers="ML1" value="true"/><midi loop="1"/>
        <midi type="Note" parameter="3" channel="1" value="127" duration="500"/><midi type="Note" parameter="3" channel="1" value="0" duration="500"/></mapping>
      <mapping><control alias="Stop" value="%"/><midi fillingMap="1"/>
        <midi type="Note" parameter="4" channel="1" value="127"/><midi type="Note" parameter="5" channel="1" value="127"/>
        <midi type="Note" parameter="4" channel="1" value="0"/><midi type="Note" parameter="5" channel="1" value="0"/></mapping>
    </output-mappings>)";
    read (document);
    set.setMessageInvoker (&invoker);
    set.getEnablingInput()->setValue (true);

    std::atomic<bool> done { false };
    std::atomic<int> sent { 0 };
    // From here until join() the test must not return early, because destroying a joinable
    // std::thread ends the program. That is why the checks in the loop below are EXPECT and not
    // ASSERT.
    std::thread stateThread ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            // Play now and then only, so its loops step on their own timer and blinker in between.
            if (i % 40 == 0)
                sendState (play, control::ControlValue::logic (i % 120 != 0));
            // Runs through 0.0, 0.1 and so on up to 1.0 and starts again, so the filling map is
            // rendered at both ends and in between.
            sendState (stop, control::ControlValue::normal ((i % 11) / 10.0));
            ++sent;
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // Each round replaces the mappings while their loops may be running, flips the modifier and
    // sends Shutdown, posted in even rounds and flushed in odd ones, so both ways of delivery meet
    // the state thread.
    for (int round = 0; round < 12; ++round)
    {
        read (document);
        EXPECT_NE (nullptr, set.createXml (translator));
        set.modifierChanged (control::Channel<control::Mod> (1), control::ControlValue::logic (round % 2 == 0));
        set.sendDeviceEvent ("Shutdown", round % 2);
        quelbrane_testing::pumpFor (60);
    }
    // The flag must be set before joining, as the thread's loop has no other end.
    done = true;
    stateThread.join();

    EXPECT_GT (sent.load(), 0);
    EXPECT_FALSE (receiver.take().isEmpty());
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), set.getMappedAddresses());
}

// One display here can be read: the second of "Play", with its channel in hex. The others have an
// unknown kind, a channel that is not a number, or no attributes. The upper-case "MIDITEXT" is
// accepted and written back in lower case.
const char* const displayMappings = R"(<output-mappings>
  <mapping><control alias="Play" value="MIDITEXT"/><miditext kind="NOSUCH" channel="1"/><miditext kind="DENONHC4500_1" channel="0x3"/></mapping>
  <mapping><control alias="Stop" value="miditext"/><miditext kind="DENONS3700_2" channel="banana"/><miditext/></mapping>
</output-mappings>)";

TEST_F (MidiOutMappingSetTest, AStringStateShowsOnTheDisplaysItsMappingNamesAndTheirBlanksJoinTheResets)
{
    read (displayMappings);
    // "Stop" has no readable display but still counts as mapped.
    EXPECT_EQ ((std::set<control::ControlAddress> { play, stop }), set.getMappedAddresses());
    const auto resets = set.getResetEvents();
    ASSERT_EQ (24u, resets.size()) << "the blank messages of the one display read";
    EXPECT_EQ ("b20102", BufferReceiver::toText (resets[0].getMessage()));

    sendState (play, control::ControlValue::string ("HELLO"));
    const auto shown = receiver.take();
    ASSERT_EQ (24, shown.size());
    // A character takes two controller messages, first its high and then its low four bits: 'H' is
    // 0x48, sent as 04 and 08, and 'E' is 0x45, sent as 04 and 05. The blank 02 in the resets is
    // the high half of a space, 0x20. Status b2 is channel 3, as in the mapping.
    EXPECT_EQ (juce::StringArray ({ "b20104", "b22108", "b20204", "b22205" }), juce::StringArray (shown.begin(), 4));
    EXPECT_EQ ("b22d00", shown[23]);

    sendState (play, control::ControlValue::string ("HELLO"));
    EXPECT_TRUE (receiver.take().isEmpty()) << "the same text again sends nothing";
    sendState (play, control::ControlValue::logic (true));
    sendState (stop, control::ControlValue::string ("no display"));
    sendState (play, control::ControlValue::normal (0.5));
    EXPECT_TRUE (receiver.take().isEmpty()) << "only a String state shows, and only on a display that was read";

    const auto written = set.createXml (translator);
    auto* mapping = findMapping (*written, "Play", "miditext");
    ASSERT_NE (nullptr, mapping);
    const auto expected = juce::parseXML (R"(<mapping><control alias="Play" value="miditext"/><miditext kind="DENONHC4500_1" channel="3"/></mapping>)");
    EXPECT_TRUE (mapping->isEquivalentTo (expected.get(), true)) << mapping->toString();
    auto* empty = findMapping (*written, "Stop", "miditext");
    ASSERT_NE (nullptr, empty);
    // The one child left is the control element, so the mapping itself is kept.
    EXPECT_EQ (1, empty->getNumChildElements()) << "the malformed displays are not written";
}

TEST_F (MidiOutMappingSetTest, DisplayTextsScrollWhileStatesArriveOnTheStateThread)
{
    const char* const document = R"(<output-mappings>
      <mapping><control alias="Play" value="miditext"/><miditext kind="DENONHC4500_1" channel="1"/><miditext kind="DENONS3700_2" channel="2"/></mapping>
      <mapping><control alias="Stop" value="%"/><midi type="CC" parameter="0x40" channel="0x1" value="%"/></mapping>
    </output-mappings>)";
    read (document);
    set.getEnablingInput()->setValue (true);
    // Removes what starting the output sent, so the last check counts messages that came
    // afterwards.
    receiver.take();

    std::atomic<bool> done { false };
    std::atomic<int> sent { 0 };
    std::thread stateThread ([&]
    {
        for (int i = 0; ! done; ++i)
        {
            // A state for the display's address stops its scrolling: a new text only now and then.
            if (i % 400 == 0)
                sendState (play, control::ControlValue::string ("A text of more than sixteen characters " + juce::String ((i / 400) % 3)));
            // These states go to another address than the text, so they keep the set busy without
            // stopping the scrolling. The number at the end of the text changes each time, since
            // the same text again would send nothing.
            sendState (stop, control::ControlValue::normal ((i % 11) / 10.0));
            ++sent;
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });

    // Scroll steps on the message thread meet the states, re-reads and device events.
    for (int round = 0; round < 6; ++round)
    {
        quelbrane_testing::pumpFor (400);
        // Re-reading in rounds 2 and 5 replaces the displays while a text may still be scrolling
        // on them.
        if (round % 3 == 2)
            read (document);
        set.sendDeviceEvent ("Shutdown", round % 2);
    }
    done = true;
    stateThread.join();

    EXPECT_GT (sent.load(), 0);
    EXPECT_FALSE (receiver.take().isEmpty());
}
} // namespace midi::outsettest
