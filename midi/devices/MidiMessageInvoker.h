#pragma once

#include "control/addresses/ControlAddress.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiBufferPin.h"
#include "midi/devices/MidiDeviceProvider.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <mutex>
#include <set>

namespace midi
{
class VirtualMidiOut;

/** The chip at the end of a MIDI controller's output side: it sends the buffers that the
    output mapping set renders to the output named on "midiOutput" while "enablingPin" is
    on. The name selects a system device (through MidiDeviceProvider, first device of that
    name), else a registered virtual output of that name, or, for "PLOV", the remote
    device (plov::Module). Once a device was chosen it also re-sends, every 5000 ms
    (the first time after 1000 ms), the current state of every address that the output
    set asks it to refresh, through the control centre's state bus.

    Pins: "midiBuffer" (MidiBufferPin input), "midiOutput" (StringPin input, ""),
    "enablingPin" (LogicPin input, "off").

    Threads: buffers arrive on the thread that drives the output set (the control
    centre's state thread, or the message thread); the output is chosen and the refresh
    timer runs on the message thread. The output, the virtual output and the remote flag
    are swapped under the invoker's lock, which every send holds, and a replaced device
    is closed after the lock is released: a send never meets a closed device, and a
    reopen never waits for one longer than a send takes. The refresh addresses have a
    lock of their own. The controller mapping owns the invoker and deletes it on the
    message thread. */
class MidiMessageInvoker : public mapping::Chip, private juce::Timer
{
public:
    static constexpr int firstRefreshMs = 1000;
    static constexpr int refreshIntervalMs = 5000;
    /** Refreshed states carry this source id. */
    static constexpr int32_t refreshSourceId = 1;
    static constexpr const char* remoteDeviceName = "PLOV";

    MidiMessageInvoker();
    ~MidiMessageInvoker() override;

    void inputChanged (mapping::ChipPin* pin) override;

    /** True while a device output or a virtual output is set. Any thread. */
    bool hasOpenOutput() const;
    /** Replaces the refresh addresses with a copy. Any thread. */
    void setRefreshAddresses (const std::set<control::ControlAddress>& addresses);
    std::set<control::ControlAddress> getRefreshAddresses() const;
    /** Whether the refresh runs (from the first choice of a device output on). */
    bool isRefreshRunning() const { return isTimerRunning(); }

    mapping::LogicPin* getEnablingPin() const noexcept { return enablingPin; }
    MidiBufferPin* getMidiBufferPin() const noexcept { return midiBufferPin; }
    mapping::StringPin* getOutputNamePin() const noexcept { return outputNamePin; }

private:
    void reopenOutput();
    void send (const juce::MidiBuffer& buffer);
    /** Takes the device out under the lock; the caller closes it outside. */
    std::unique_ptr<MidiOutputDevice> takeOutput();
    static void close (std::unique_ptr<MidiOutputDevice> device);
    void timerCallback() override;

    MidiBufferPin* const midiBufferPin;
    mapping::StringPin* const outputNamePin;
    mapping::LogicPin* const enablingPin;

    mutable std::mutex outputLock;
    std::unique_ptr<MidiOutputDevice> output;
    VirtualMidiOut* virtualOutput = nullptr;
    bool usesRemoteDevice = false;

    mutable std::mutex refreshLock;
    std::set<control::ControlAddress> refreshAddresses;

    JUCE_DECLARE_NON_COPYABLE (MidiMessageInvoker)
};
} // namespace midi
