#include "midi/devices/MidiIn.h"

#include "framework/services/Tracker.h"
#include "midi/devices/MidiEvent.h"

namespace midi
{
MidiIn::MidiIn (const juce::String& inputName, MidiInCallback& callback, bool highResolutionFlag)
    : name (inputName), listener (callback), highResolution (highResolutionFlag)
{
}

MidiIn::~MidiIn() { close(); }

bool MidiIn::open()
{
    if (device == nullptr)
    {
        device = MidiDeviceProvider::get().openInput (name, *this);
        if (device == nullptr)
            return false;
        // Published before the start, so the first message already finds its input.
        openDevice.store (device.get());
    }
    device->start();
    reportStart();
    return true;
}

bool MidiIn::close()
{
    // Unpublished first: a message the device delivers meanwhile no longer counts as
    // this input's; the deletion then waits for that delivery to end.
    openDevice.store (nullptr);
    device.reset();
    return true;
}

bool MidiIn::isOpen() const noexcept { return openDevice.load() != nullptr || isVirtual.load(); }

bool MidiIn::isSourceOf (const MidiInputDevice* source) const noexcept
{
    if (source == nullptr)
        return isVirtual.load();
    return source == openDevice.load();
}

void MidiIn::clearPairs()
{
    const std::lock_guard<std::mutex> hold (pairLock);
    pairs.clear();
}

void MidiIn::addPair (int channel, int msb, int lsb, bool reverseOrder)
{
    const std::lock_guard<std::mutex> hold (pairLock);
    pairs.addPair (channel, msb, lsb, reverseOrder);
}

void MidiIn::setPairs (const MidiInputPairing& table)
{
    const std::lock_guard<std::mutex> hold (pairLock);
    pairs = table;
}

void MidiIn::handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message)
{
    if (! message.isController())
    {
        listener.midiEventReceived (source, MidiEvent (message));
        return;
    }

    MidiInputPairing::Received received;
    {
        const std::lock_guard<std::mutex> hold (pairLock);
        received = pairs.receive (message.getChannel() - 1, message.getControllerNumber(), message.getControllerValue(), highResolution.load());
    }
    switch (received.kind)
    {
        case MidiInputPairing::Received::msbHalf:
            listener.midiEventReceived (source, MidiEvent (message, MidiEvent::hiResMsb));
            break;
        case MidiInputPairing::Received::paired:
        {
            // controllerEvent keeps the low seven bits: an LSB without a pair (MSB 255)
            // carries controller 127.
            const MidiEvent msb (juce::MidiMessage::controllerEvent (message.getChannel(), received.msbNumber, received.msbValue), MidiEvent::hiResMsb);
            listener.midiEventReceived (source, MidiEvent (message, msb));
            break;
        }
        case MidiInputPairing::Received::plain:
            listener.midiEventReceived (source, MidiEvent (message));
            break;
    }
}

void MidiIn::handlePartialSysexMessage (MidiInputDevice* source, const juce::uint8* data, int numBytes, double timestamp)
{
    listener.handlePartialSysexMessage (source, data, numBytes, timestamp);
}

// The tracker drops hits itself while the user has opted out.
void MidiIn::reportStart() const
{
    if (auto* tracker = google_analytics::getTracker())
    {
        tracker->sendEvent ("MIDI", "Start device", name, 0, true);
        tracker->sendScreenview ("MIDI://" + name, {}, {});
        tracker->sendPageview ("MIDI", name, {});
    }
}
} // namespace midi
