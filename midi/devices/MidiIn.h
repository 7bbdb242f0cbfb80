#pragma once

#include "foundation/core/RefCounted.h"
#include "midi/devices/MidiDeviceProvider.h"
#include "midi/devices/MidiInCallback.h"
#include "midi/devices/MidiInputPairing.h"

#include <atomic>
#include <memory>
#include <mutex>

namespace midi
{
/** One MIDI input, known by the name under which the system lists its device. It opens
    the device through `MidiDeviceProvider::get` (the first device of that name), turns
    every message into a `MidiEvent`, joining the two halves of 14-bit controllers while
    its high-resolution flag is set (`MidiInputPairing`), and hands the event at once, on
    the delivering thread, to its one listener. A virtual input has no device: the
    program feeds it by calling `handleIncomingMidiMessage` with a null source.

    Made, opened and closed by `MidiInputs`; shared through counted references.

    Threads: open, close, the flag setters and the pair-table changes on the message
    thread; the message handlers on the device's thread (or the feeding thread of a
    virtual input). The pair tables are changed and read under a lock of their own that
    is held only to look up and store values, never while the listener runs or while
    anything allocates; a whole new table goes in at once with `setPairs`, so no message
    meets a half-applied table. The device pointer that `isSourceOf` compares with is
    atomic, and a device is deleted only after it was unpublished. */
class MidiIn : public core::RefCounted, public MidiInputDeviceCallback
{
public:
    MidiIn (const juce::String& name, MidiInCallback& listener, bool highResolution);
    /** Closes the device. Not on the device's own delivery thread. */
    ~MidiIn() override;

    /** Opens the device if needed and starts it (again, when it was open), then reports
        the start to usage analytics. False, reporting nothing, when the provider does not
        list the name or refuses it. */
    bool open();
    /** Deletes the device, which stops it and waits for a delivery under way. */
    bool close();

    const juce::String& getName() const noexcept { return name; }
    void setHighResolution (bool flag) noexcept { highResolution.store (flag); }
    void setVirtual (bool flag) noexcept { isVirtual.store (flag); }

    /** The device is open, or the input is virtual. Any thread. */
    bool isOpen() const noexcept;
    /** For a device: whether it is this input's open device; for null: the virtual flag.
        Any thread. */
    bool isSourceOf (const MidiInputDevice* source) const noexcept;

    /** Empties the pairs of all channels. */
    void clearPairs();
    /** See `MidiInputPairing::addPair`. */
    void addPair (int channel, int msb, int lsb, bool reverseOrder);
    /** Puts a table built apart in place of the current one, in one step. */
    void setPairs (const MidiInputPairing& table);

    // MidiInputDeviceCallback
    void handleIncomingMidiMessage (MidiInputDevice* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (MidiInputDevice* source, const juce::uint8* data, int numBytes, double timestamp) override;

private:
    void reportStart() const;

    const juce::String name;
    MidiInCallback& listener;
    std::unique_ptr<MidiInputDevice> device;     // message thread
    std::atomic<MidiInputDevice*> openDevice { nullptr }; // what the delivering thread compares with
    std::atomic<bool> highResolution;
    std::atomic<bool> isVirtual { false };

    std::mutex pairLock;
    MidiInputPairing pairs;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiIn)
};
} // namespace midi
