/*
 * Runs the JACK device provider against a dummy-driver server and a second JACK client, the peer,
 * whose ports stand for foreign hardware. What the peer plays crosses the server to an opened
 * input and reaches the receiver on the device's thread; what an output sends is read back from
 * the peer. Connections, port changes and messages take effect asynchronously, so the tests wait
 * for a condition before they check. The fixture needs the server up before the peer opens, and
 * the last test does without a server.
 */
#include "midi/devices/JackMidiDevices.h"

#include "midi/devices/MidiSetup.h"
#include "midi/devices/tests/JackMidiPeer.h"
#include "testing/JackDummyServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

namespace
{
using midi::testing::Bytes;
using midi::testing::JackMidiPeer;

/** Keeps what an input delivers, with the name of the thread it came on. */
struct Receiver final : midi::MidiInputDeviceCallback
{
    void handleIncomingMidiMessage (midi::MidiInputDevice* source, const juce::MidiMessage& message) override
    {
        // The device's thread writes here while the test's thread polls `count`.
        const std::lock_guard<std::mutex> hold (lock);
        const auto* data = message.getRawData();
        messages.emplace_back (data, data + message.getRawDataSize());
        // Null on a thread that is not a juce::Thread; "?" then keeps the names in step with the
        // messages.
        auto* thread = juce::Thread::getCurrentThread();
        threadNames.add (thread != nullptr ? thread->getThreadName() : juce::String ("?"));
        sources.push_back (source);
    }
    void handlePartialSysexMessage (midi::MidiInputDevice*, const juce::uint8*, int, double) override {}

    size_t count() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return messages.size();
    }

    // Guards the three lists below; a test that reads them directly has to hold it too.
    mutable std::mutex lock;
    // The lists grow together, so one index means the same message in each.
    std::vector<Bytes> messages;
    juce::StringArray threadNames;
    std::vector<midi::MidiInputDevice*> sources;
};

bool lists (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return true;
    return false;
}

// Members are destroyed in reverse order: the provider, then the peer, then the server, so both
// clients close while the server still stands.
class JackMidiDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip in SetUp also keeps the test body from running, so no test meets the null
        // `server`.
        if (! device_test::JackDummyServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the JACK MIDI test needs a JACK server with its dummy driver";
        server = std::make_unique<device_test::JackDummyServer> (48000, 256);
        ASSERT_TRUE (server->start()) << server->getError().toStdString();
        // The peer opens without starting a server itself, so this fails unless the one above is
        // running.
        ASSERT_TRUE (peer.open());
    }

    std::unique_ptr<device_test::JackDummyServer> server;
    JackMidiPeer peer;
    midi::JackMidiDevices devices;
};

TEST_F (JackMidiDevicesTest, ListsOtherClientsMidiPortsByTheirFullNamesButNotItsOwn)
{
    // Directions swap between the clients: the peer's output port is an input device here, and its
    // input port an output device.
    const auto inputs = devices.getInputDevices();
    const auto outputs = devices.getOutputDevices();
    EXPECT_TRUE (lists (inputs, "midi peer:out"));
    EXPECT_FALSE (lists (inputs, "midi peer:in"));
    EXPECT_TRUE (lists (outputs, "midi peer:in"));

    Receiver receiver;
    auto input = devices.openInput ("midi peer:out", receiver);
    ASSERT_NE (input, nullptr);
    // Checked while an input is held open, when the provider is in use as a client itself.
    for (const auto& device : devices.getOutputDevices())
        EXPECT_FALSE (device.name.startsWith (midi::JackMidiDevices::clientName)) << device.name;
    // An unknown name and a port of the wrong direction both give null instead of a device.
    EXPECT_EQ (devices.openInput ("midi peer:nothing", receiver), nullptr);
    EXPECT_EQ (devices.openOutput ("midi peer:out"), nullptr);
}

juce::String identifierOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return device.identifier;
    // Differs from an empty identifier, so a failure tells a missing port from one listed without
    // an identifier.
    return "(not listed)";
}

TEST_F (JackMidiDevicesTest, AClientsOnlyPortsEachWayPairAndSeveralPortsStayApart)
{
    // `pairedOutputName` is given no provider, so this one has to be installed for it to see the
    // peer's ports.
    const midi::MidiDeviceProvider::ScopedProvider provider (devices);
    // With one port each way both identifiers are built from the client's name alone, and being
    // equal they make the pair.
    EXPECT_EQ (identifierOf (devices.getInputDevices(), "midi peer:out"), "jack-client:midi peer");
    EXPECT_EQ (identifierOf (devices.getOutputDevices(), "midi peer:in"), "jack-client:midi peer");
    EXPECT_EQ (midi::MidiSetup::pairedOutputName ("midi peer:out"), "midi peer:in") << "the controller's in finds its out";

    // A second output makes the pairing ambiguous, so the identifiers change to full port names
    // and no longer match the input's.
    auto* second = peer.addOutputPort ("out 2");
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (identifierOf (devices.getInputDevices(), "midi peer:out"), "jack:midi peer:out");
    EXPECT_EQ (identifierOf (devices.getInputDevices(), "midi peer:out 2"), "jack:midi peer:out 2");
    EXPECT_EQ (midi::MidiSetup::pairedOutputName ("midi peer:out"), "midi peer:out")
        << "which of two ports goes with the one input is not known: the name rule decides";
    // The pair comes back once the port is gone: identifiers follow the ports present at the time
    // of listing.
    peer.removePort (second);
    EXPECT_EQ (midi::MidiSetup::pairedOutputName ("midi peer:out"), "midi peer:in");
}

TEST_F (JackMidiDevicesTest, ANotePlayedInArrivesWithItsBytesOnTheDevicesOwnThread)
{
    Receiver receiver;
    auto input = devices.openInput ("midi peer:out", receiver);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getDeviceInfo().name, "midi peer:out");
    input->start();
    ASSERT_TRUE (peer.waitForConnection (true));

    // The server runs its clients asynchronously: a cycle of ours that comes late (the
    // first ones under the sanitizer do) reads the peer's buffer of a later cycle. One
    // message is played until one arrives, before the messages that count.
    for (int attempt = 0; attempt < 20 && receiver.count() == 0; ++attempt)
    {
        peer.play ({ 0xb0, 1, 1 });
        ASSERT_TRUE (peer.waitUntilPlayed());
    }
    // The warm-up may have delivered more than one message, so the messages that count are indexed
    // from here.
    const size_t before = receiver.count();
    ASSERT_GT (before, 0u);

    // A note cut short carries no running status in JACK: it is dropped, not delivered.
    peer.play ({ 0x90 });
    peer.play ({ 0x90, 60, 100 });
    peer.play ({ 0xb3, 7, 99 });
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return receiver.count() >= before + 2; }));

    const std::lock_guard<std::mutex> hold (receiver.lock);
    // The exact size also proves that the one-byte note was not delivered.
    ASSERT_EQ (receiver.messages.size(), before + 2);
    EXPECT_EQ (receiver.messages[before], (Bytes { 0x90, 60, 100 }));
    EXPECT_EQ (receiver.messages[before + 1], (Bytes { 0xb3, 7, 99 }));
    // Index 0 is a warm-up message.
    EXPECT_EQ (receiver.threadNames[0], "JACK MIDI in");
    EXPECT_EQ (receiver.sources[0], input.get());
}

TEST_F (JackMidiDevicesTest, MessagesSentOutArriveAtTheConnectedPortInOrder)
{
    auto output = devices.openOutput ("midi peer:in");
    ASSERT_NE (output, nullptr);
    // False picks the peer's receiving port. A message sent before the connection is in the graph
    // would be lost.
    ASSERT_TRUE (peer.waitForConnection (false));
    output->sendMessageNow (juce::MidiMessage::controllerEvent (2, 7, 64));
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return peer.getReceived().size() >= 1; }));
    // Channel 2 gives the status byte 0xb0 + (2 - 1) = 0xb1.
    EXPECT_EQ (peer.getReceived()[0], (Bytes { 0xb1, 7, 64 }));

    // The message above went out with no background thread; only the block below is sent with one
    // running.
    EXPECT_FALSE (output->isBackgroundThreadRunning());
    output->startBackgroundThread();
    EXPECT_TRUE (output->isBackgroundThreadRunning());
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    // Sample 480 at 48000 per second is 10 ms after the note-on, so the order comes from the
    // block's times.
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
    // Due a little ahead: messages later than the sending thread's limit are dropped, as
    // juce::MidiOutput drops them, and a loaded machine may hold this thread a while.
    output->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes() + 500.0, 48000.0);
    // Three, because the controller message from before is still in the peer's list.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return peer.getReceived().size() >= 3; }));
    const auto received = peer.getReceived();
    EXPECT_EQ (received[1], (Bytes { 0x90, 60, 1 }));
    EXPECT_EQ (received[2], (Bytes { 0x80, 60, 0 }));
    output->stopBackgroundThread();
    EXPECT_FALSE (output->isBackgroundThreadRunning());
}

TEST_F (JackMidiDevicesTest, PortsAreListedWhileTheyExist)
{
    auto* extra = peer.addOutputPort ("extra");
    ASSERT_NE (extra, nullptr);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return lists (devices.getInputDevices(), "midi peer:extra"); }));
    peer.removePort (extra);
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return ! lists (devices.getInputDevices(), "midi peer:extra"); }));
    EXPECT_TRUE (lists (devices.getInputDevices(), "midi peer:out"));
}

TEST_F (JackMidiDevicesTest, WhenTheServerStopsTheListsEmptyAndOpenDevicesStillClose)
{
    Receiver receiver;
    auto input = devices.openInput ("midi peer:out", receiver);
    auto output = devices.openOutput ("midi peer:in");
    ASSERT_NE (input, nullptr);
    ASSERT_NE (output, nullptr);
    input->start();

    server->stop();
    // The provider learns of the stop asynchronously, so the first list is polled; by then the
    // second must be empty as well.
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return devices.getInputDevices().isEmpty(); }));
    EXPECT_TRUE (devices.getOutputDevices().isEmpty());
    // With the server gone, this send and the two closings only have to return without crashing.
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    input.reset();
    output.reset();
}

// A plain TEST without the fixture: no server is started for it, and it runs where jackd is not
// installed.
TEST (JackMidiDevicesWithoutServer, ListNothingAndOpenNothing)
{
    midi::JackMidiDevices devices;
    Receiver receiver;
    EXPECT_TRUE (devices.getInputDevices().isEmpty());
    EXPECT_TRUE (devices.getOutputDevices().isEmpty());
    EXPECT_EQ (devices.openInput ("system:midi_capture_1", receiver), nullptr);
    EXPECT_EQ (devices.openOutput ("system:midi_playback_1"), nullptr);
}
} // namespace
