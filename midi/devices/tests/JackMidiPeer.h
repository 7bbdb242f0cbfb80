#pragma once

#include "testing/MessagePump.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <juce_core/juce_core.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace midi::testing
{
using Bytes = std::vector<juce::uint8>;

/** A JACK client of the test's own with a MIDI output port (what it plays, "out" unless
    named) and a MIDI input port (what it receives, "in"), as a hardware bridge or a synth
    offers. `close` takes the client and its ports off the server, as a bridge does when
    its device is pulled; `open` brings them back under the same names. */
class JackMidiPeer
{
public:
    explicit JackMidiPeer (std::string client = "midi peer", std::string outPort = "out", std::string inPort = "in")
        : clientName (std::move (client)), outName (std::move (outPort)), inName (std::move (inPort))
    {
    }
    ~JackMidiPeer() { close(); }

    JackMidiPeer (const JackMidiPeer&) = delete;
    JackMidiPeer& operator= (const JackMidiPeer&) = delete;

    bool open()
    {
        if (client != nullptr)
            return false;
        serverGone = false;
        client = jack_client_open (clientName.c_str(), JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        out = jack_port_register (client, outName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        in = jack_port_register (client, inName.c_str(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
        jack_set_process_callback (client, &JackMidiPeer::process, this);
        jack_on_shutdown (client, [] (void* peer) { static_cast<JackMidiPeer*> (peer)->serverGone.store (true); }, this);
        return out != nullptr && in != nullptr && jack_activate (client) == 0;
    }

    /** What was queued and not played yet is dropped; what was received is kept. */
    void close()
    {
        // After the server went, libjack crashes in jack_client_close: the handle is left.
        if (client != nullptr && ! serverGone.load())
            jack_client_close (client);
        client = nullptr;
        out = in = nullptr;
        const std::lock_guard<std::mutex> hold (lock);
        toPlay.clear();
    }

    /** "client:port" of the port it plays from and of the port it receives on. */
    juce::String getOutputName() const { return juce::String (clientName + ":" + outName); }
    juce::String getInputName() const { return juce::String (clientName + ":" + inName); }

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
    bool hasReceived (const Bytes& message) const
    {
        const std::lock_guard<std::mutex> hold (lock);
        return std::find (received.begin(), received.end(), message) != received.end();
    }
    void clearReceived()
    {
        const std::lock_guard<std::mutex> hold (lock);
        received.clear();
    }

    /** Whether a port of another client is connected to the port it plays from (toOutput)
        or receives on. */
    bool isConnected (bool toOutput) const
    {
        auto* port = toOutput ? out : in;
        return port != nullptr && jack_port_connected (port) > 0;
    }

    /** Waits until a connection to the port is in the graph that the cycles run: events
        written before that are lost, as they are between hardware and a port not yet
        connected. */
    bool waitForConnection (bool toOutput)
    {
        if (! quelbrane_testing::waitUntil ([&] { return isConnected (toOutput); }))
            return false;
        return waitForCycles (3);
    }

    bool waitForCycles (int count)
    {
        const int seen = cycles.load();
        return quelbrane_testing::waitUntil ([&] { return cycles.load() >= seen + count; });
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

    const std::string clientName, outName, inName;
    jack_client_t* client = nullptr;
    jack_port_t* out = nullptr;
    jack_port_t* in = nullptr;
    std::atomic<bool> serverGone { false };
    std::atomic<int> cycles { 0 };
    mutable std::mutex lock;
    std::vector<Bytes> toPlay, received;
};
} // namespace midi::testing
