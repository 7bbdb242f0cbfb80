#pragma once

#include "midi/devices/MidiDeviceProvider.h"

#include <memory>
#include <mutex>

namespace midi
{
/** The MIDI ports of a running JACK server as devices, through a JACK client of the
    program's own named "Quelbrane MIDI".

    While a server runs, the inputs are the system's JACK MIDI output ports and the
    outputs its JACK MIDI input ports (other than this client's own), each named by the
    port's full name ("client:port"), identifier "jack:" + that name, or "jack-client:"
    + the client's name for a client with one MIDI port that way (so the set-up pairs a
    controller client's one input with its one output); the lists follow
    the ports as they come and go. Without a server the lists are empty and nothing
    opens; each list or open asks again (never starting a server), so a server started
    later is found, and one that stops empties the lists.

    An input registers a port of ours connected to its port. The JACK process thread
    only copies the events of each cycle into the device's lock-free FIFO and wakes the
    device's delivery thread ("JACK MIDI in"), which calls the callback: delivery never
    runs on the JACK thread, and a full FIFO drops events rather than wait. An output
    registers a port of ours connected to its port; `sendMessageNow` queues the message
    lock-free and the next process cycle writes it; `sendBlockOfMessages` goes through a
    sending thread of the device's own (`MidiSendingThread`).

    Message thread, except where the device interfaces say. */
class JackMidiDevices final : public MidiDeviceProvider
{
public:
    static constexpr const char* clientName = "Quelbrane MIDI";

    JackMidiDevices();
    ~JackMidiDevices() override;

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputDevice> openInput (const juce::String& name, MidiInputDeviceCallback& callback) override;
    std::unique_ptr<MidiOutputDevice> openOutput (const juce::String& name) override;

    class Client;

private:
    /** The running client, opening one when there is none or the last one's server went. */
    std::shared_ptr<Client> connect();

    std::mutex lock;
    std::shared_ptr<Client> client;

    JUCE_DECLARE_NON_COPYABLE (JackMidiDevices)
};
} // namespace midi
