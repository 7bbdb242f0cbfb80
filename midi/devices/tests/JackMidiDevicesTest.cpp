#include "midi/devices/JackMidiDevices.h"
#include "testing/JackDummyServer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <jack/jack.h>
#include <jack/midiport.h>

#include <atomic>
#include <mutex>

namespace
{
using Bytes = std::vector<juce::uint8>;

/** A JACK client of the test's own with a MIDI output port "out" (what it plays) and a
    MIDI input port "in" (what it receives), as a hardware bridge or a synth offers. */
class JackMidiPeer
{
public:
    JackMidiPeer() = default;
    // After the server went, libjack crashes in jack_client_close: the handle is left.
    ~JackMidiPeer()
    {
        if (client != nullptr && ! serverGone.load())
            jack_client_close (client);
    }

    bool open()
    {
        client = jack_client_open ("midi peer", JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        out = jack_port_register (client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (client, "in", JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &JackMidiPeer::process, this);
        jack_on_shutdown (client, [] (void* peer) { static_cast<JackMidiPeer*> (peer)->serverGone.store (true); }, this);
        return out != nullptr && in != nullptr && jack_activate (client) == 0;
    }

    void play (const Bytes& message)
    {
        const std::lock_guard<std::mutex> hold (lock);
        toPlay.push_back (message);
    }
    /** Waits until every message queued so far went out, and a few cycles more. */
    bool waitUntilPlayed()
    {
        if (! quelbrane_testing::waitUntil ([&] {
                const std::lock_guard<std::mutex> hold (lock);
                return toPlay.empty();
            }))
            return false;
        const int seen = cycles.load();
        return quelbrane_testing::waitUntil ([&] { return cycles.load() >= seen + 3; });
    }

    std::vector<Bytes> getReceived() const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return received;
    }

    /** Waits until a connection to the port is in the graph that the cycles run: events
        written before that are lost, as they are between hardware and a port not yet
        connected. */
    bool waitForConnection (bool toOutput)
    {
        auto* port = toOutput ? out : in;
        if (! quelbrane_testing::waitUntil ([&] { return jack_port_connected (port) > 0; }))
            return false;
        const int seen = cycles.load();
        return quelbrane_testing::waitUntil ([&] { return cycles.load() >= seen + 3; });
    }

    jack_port_t* addOutputPort (const char* name) { return jack_port_register (client, name, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0); }
    void removePort (jack_port_t* port) { jack_port_unregister (client, port); }

private:
    // Test code: a short lock against the test's thread is good enough here.
    static int process (jack_nframes_t frames, void* argument)
    {
        auto& peer = *static_cast<JackMidiPeer*> (argument);
        peer.cycles.fetch_add (1);
        const std::lock_guard<std::mutex> hold (peer.lock);
        void* outBuffer = jack_port_get_buffer (peer.out, frames);
        jack_midi_clear_buffer (outBuffer);
        // One message a cycle, as a player's hands give them: the dummy server runs its
        // clients asynchronously, and a reader slowed down (by the sanitizer) can still be
        // reading a cycle's buffer when this client clears it for the next.
        if (! peer.toPlay.empty())
        {
            jack_midi_event_write (outBuffer, 0, peer.toPlay.front().data(), peer.toPlay.front().size());
            peer.toPlay.erase (peer.toPlay.begin());
        }
        void* inBuffer = jack_port_get_buffer (peer.in, frames);
        for (jack_nframes_t i = 0, n = jack_midi_get_event_count (inBuffer); i < n; ++i)
        {
            jack_midi_event_t event;
            if (jack_midi_event_get (&event, inBuffer, i) == 0)
                peer.received.emplace_back (event.buffer, event.buffer + event.size);
        }
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<bool> serverGone { false };
    std::atomic<int> cycles { 0 };
    mutable std::mutex lock;
    std::vector<Bytes> toPlay, received;
};

/** Keeps what an input delivers, with the name of the thread it came on. */
struct Receiver final : midi::MidiInputDeviceCallback
{
    void handleIncomingMidiMessage (midi::MidiInputDevice* source, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> hold (lock);
        const auto* data = message.getRawData();
        messages.emplace_back (data, data + message.getRawDataSize());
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

    mutable std::mutex lock;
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

class JackMidiDevicesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (! device_test::JackDummyServer::isInstalled())
            GTEST_SKIP() << "jackd is not installed (Debian's jackd2, listed in scripts/setup): the JACK MIDI test needs a JACK server with its dummy driver";
        server = std::make_unique<device_test::JackDummyServer> (48000, 256);
        ASSERT_TRUE (server->start()) << server->getError().toStdString();
        ASSERT_TRUE (peer.open());
    }

    std::unique_ptr<device_test::JackDummyServer> server;
    JackMidiPeer peer;
    midi::JackMidiDevices devices;
};

TEST_F (JackMidiDevicesTest, ListsOtherClientsMidiPortsByTheirFullNamesButNotItsOwn)
{
    const auto inputs = devices.getInputDevices();
    const auto outputs = devices.getOutputDevices();
    EXPECT_TRUE (lists (inputs, "midi peer:out"));
    EXPECT_FALSE (lists (inputs, "midi peer:in"));
    EXPECT_TRUE (lists (outputs, "midi peer:in"));
    for (const auto& device : inputs)
    {
        if (device.name == "midi peer:out")
        {
            EXPECT_EQ (device.identifier, "jack:midi peer:out");
        }
    }

    Receiver receiver;
    auto input = devices.openInput ("midi peer:out", receiver);
    ASSERT_NE (input, nullptr);
    for (const auto& device : devices.getOutputDevices())
        EXPECT_FALSE (device.name.startsWith (midi::JackMidiDevices::clientName)) << device.name;
    EXPECT_EQ (devices.openInput ("midi peer:nothing", receiver), nullptr);
    EXPECT_EQ (devices.openOutput ("midi peer:out"), nullptr);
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
    const size_t before = receiver.count();
    ASSERT_GT (before, 0u);

    // A note cut short carries no running status in JACK: it is dropped, not delivered.
    peer.play ({ 0x90 });
    peer.play ({ 0x90, 60, 100 });
    peer.play ({ 0xb3, 7, 99 });
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return receiver.count() >= before + 2; }));

    const std::lock_guard<std::mutex> hold (receiver.lock);
    ASSERT_EQ (receiver.messages.size(), before + 2);
    EXPECT_EQ (receiver.messages[before], (Bytes { 0x90, 60, 100 }));
    EXPECT_EQ (receiver.messages[before + 1], (Bytes { 0xb3, 7, 99 }));
    EXPECT_EQ (receiver.threadNames[0], "JACK MIDI in");
    EXPECT_EQ (receiver.sources[0], input.get());
}

TEST_F (JackMidiDevicesTest, MessagesSentOutArriveAtTheConnectedPortInOrder)
{
    auto output = devices.openOutput ("midi peer:in");
    ASSERT_NE (output, nullptr);
    ASSERT_TRUE (peer.waitForConnection (false));
    output->sendMessageNow (juce::MidiMessage::controllerEvent (2, 7, 64));
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return peer.getReceived().size() >= 1; }));
    EXPECT_EQ (peer.getReceived()[0], (Bytes { 0xb1, 7, 64 }));

    EXPECT_FALSE (output->isBackgroundThreadRunning());
    output->startBackgroundThread();
    EXPECT_TRUE (output->isBackgroundThreadRunning());
    juce::MidiBuffer block;
    block.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1), 0);
    block.addEvent (juce::MidiMessage::noteOff (1, 60), 480);
    // Due a little ahead: messages later than the sending thread's limit are dropped, as
    // juce::MidiOutput drops them, and a loaded machine may hold this thread a while.
    output->sendBlockOfMessages (block, juce::Time::getMillisecondCounterHiRes() + 100.0, 48000.0);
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
    EXPECT_TRUE (quelbrane_testing::waitUntil ([&] { return devices.getInputDevices().isEmpty(); }));
    EXPECT_TRUE (devices.getOutputDevices().isEmpty());
    output->sendMessageNow (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
    input.reset();
    output.reset();
}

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
