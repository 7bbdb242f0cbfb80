#pragma once

#include "control/events/EventQueue.h"
#include "control/modifiers/Modifiers.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiEventModifierDecorator.h"
#include "midi/devices/MidiIn.h"
#include "midi/devices/PlovModule.h"

#include <atomic>

namespace midi
{
/** The first chip of a MIDI controller's input side: it routes itself to one input
    device through the MIDI inputs, stamps each event of that device with the modifier
    condition in force and puts it on "output", which the controller mapping connects to
    its input mapping set. It follows the modifiers and tells whether its device is
    plugged. The device name "PLOV" stands for the remote device, whose module delivers
    the messages instead.

    Pins: inputs "midiInput" (string, ""), "enablingInput" (logic, "on"), "hiResPin"
    (logic, "off"); outputs "plugState" (logic) and "output" (`MidiEventPin`).

    Threads: the pins change on the message thread. Events arrive on the input device's
    thread (or the remote module's) and run the input side at once, on that thread, under
    the circuit lock (`getCircuitLock`, shared by the controller mapping with the input
    set), which learn rewiring and chip timers take too. `modifierChanged` comes on the
    thread that changes a modifier; the decorator keeps its condition in an atomic. The
    message thread never holds the circuit lock while it routes the queue (the routing
    lock comes first on the device thread). */
class MidiEventQueue : public control::EventQueue<MidiEvent>,
                       public MidiInCallback,
                       public mapping::Chip,
                       public control::Modifiable,
                       public plov::ModuleListener
{
public:
    MidiEventQueue();
    ~MidiEventQueue() override;

    static constexpr const char* remoteDeviceName = "PLOV";

    // MidiInCallback
    /** Processes the event at once while "enablingInput" is on; drops it otherwise. */
    bool midiEventReceived (MidiInputDevice* source, const MidiEvent& event) override;

    // plov::ModuleListener
    /** As a device's event, with no 14-bit pairing (the remote module's thread). */
    void midiMessageReceived (const juce::MidiMessage& message) override;

    /** Stamps a copy with the modifier condition and sets it on "output" (propagating). */
    void processEvent (const MidiEvent& event) override;

    // mapping::Chip
    void inputChanged (mapping::ChipPin* pin) override;

    // control::Modifiable
    void modifierChanged (control::Channel<control::Mod> channel, const control::ControlValue& value) override;

    /** The input of the device while it is named, plugged and enabled; else null. Message thread. */
    core::Ref<MidiIn> getOpenedInput() const;
    /** "plugState" off, unless the queue serves the remote device. Message thread. */
    void setUnplugged();
    bool isPlugged() const noexcept { return plugState->getValue(); }

    mapping::StringPin* getDeviceNamePin() const noexcept { return midiInput; }
    mapping::LogicPin* getEnablingInputPin() const noexcept { return enablingInput; }
    mapping::LogicPin* getHiResPin() const noexcept { return hiResPin; }
    mapping::LogicPin* getPlugStatePin() const noexcept { return plugState; }
    MidiEventPin* getEventOutputPin() const noexcept { return output; }
    MidiEventModifierDecorator& getDecorator() noexcept { return decorator; }

private:
    void deviceNameChanged();
    void enablingChanged();
    void followRemoteDevice (bool listen);
    void startOrStopDevice();

    MidiEventModifierDecorator decorator;
    mapping::StringPin* midiInput;
    mapping::LogicPin* enablingInput;
    mapping::LogicPin* hiResPin;
    mapping::LogicPin* plugState;
    MidiEventPin* output;

    juce::String deviceName;
    bool usesRemoteDevice = false;
    bool listeningToRemoteDevice = false;
    // "enablingInput" as the delivering threads read it.
    std::atomic<bool> enabled { true };

    JUCE_DECLARE_NON_COPYABLE (MidiEventQueue)
};
} // namespace midi
