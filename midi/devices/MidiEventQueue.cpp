/*
 * Passes the events of one MIDI device, or of the remote module, to the "output" pin. Each event
 * is dropped while the queue is disabled, and otherwise stamped with the modifier condition and
 * set on the pin under the circuit lock. Changes of the input pins choose the source and start or
 * stop it.
 */
#include "midi/devices/MidiEventQueue.h"

#include "midi/devices/MidiInputs.h"

namespace midi
{
MidiEventQueue::MidiEventQueue()
    : midiInput (new mapping::StringPin (this)),
      enablingInput (new mapping::LogicPin (this)),
      hiResPin (new mapping::LogicPin (this)),
      plugState (new mapping::LogicPin (this)),
      output (new MidiEventPin (this))
{
    addInputPin ("midiInput", midiInput, "");
    addInputPin ("enablingInput", enablingInput, "on");
    addInputPin ("hiResPin", hiResPin, "off");
    addOutputPin ("plugState", plugState);
    addOutputPin ("output", output);
}

MidiEventQueue::~MidiEventQueue()
{
    // Leaving the routes waits for an event being delivered to this queue: none runs
    // once this returns.
    if (deviceName.isNotEmpty())
        if (auto* inputs = MidiInputs::getInstanceWithoutCreating())
            inputs->removeCallback (deviceName, this);
    if (listeningToRemoteDevice)
        plov::Module::get().removeListener (this);
    discardPending();
}

bool MidiEventQueue::midiEventReceived (MidiInputDevice*, const MidiEvent& event)
{
    // `enabled` is an atomic copy of the enabling pin, so the delivering thread need not read the
    // pin itself.
    if (enabled.load (std::memory_order_acquire))
        processEvent (event);
    return true;
}

void MidiEventQueue::midiMessageReceived (const juce::MidiMessage& message)
{
    if (enabled.load (std::memory_order_acquire))
        processEvent (MidiEvent (message, MidiEvent::plain));
}

void MidiEventQueue::processEvent (const MidiEvent& event)
{
    // The caller's event is const, so the condition is stamped on a copy, before the lock is
    // taken.
    MidiEvent stamped (event);
    decorator.decorate (stamped);
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    output->setEvent (stamped);
}

void MidiEventQueue::inputChanged (mapping::ChipPin* pin)
{
    if (pin == midiInput)
        deviceNameChanged();
    else if (pin == enablingInput || pin == hiResPin)
        enablingChanged();
}

void MidiEventQueue::deviceNameChanged()
{
    auto& inputs = MidiInputs::getInstance();
    // Must run before `deviceName` is overwritten, as the callback is registered under the old
    // name.
    if (deviceName.isNotEmpty())
        inputs.removeCallback (deviceName, this);
    deviceName = midiInput->getValue();

    if (deviceName == remoteDeviceName)
    {
        // Emptied because no callback is added for the remote device: the destructor and the next
        // name change then have none to remove, and `getOpenedInput` returns nothing.
        deviceName = {};
        usesRemoteDevice = true;
        followRemoteDevice (enablingInput->getValue());
        plugState->setValue (true);
        return;
    }

    if (listeningToRemoteDevice)
        followRemoteDevice (false);
    usesRemoteDevice = false;
    const bool opened = inputs.addCallback (deviceName, this);
    plugState->setValue (opened);
    if (opened)
        startOrStopDevice();
}

void MidiEventQueue::enablingChanged()
{
    // Stored before the device is started, so its first events already pass; on disabling, events
    // are dropped even before the input closes.
    enabled.store (enablingInput->getValue(), std::memory_order_release);
    if (usesRemoteDevice)
    {
        followRemoteDevice (enablingInput->getValue());
        return;
    }
    startOrStopDevice();
}

void MidiEventQueue::followRemoteDevice (bool listen)
{
    // Keeps adding and removing the listener in pairs when the same state is asked for twice.
    if (listen == listeningToRemoteDevice)
        return;
    if (listen)
        plov::Module::get().addListener (this);
    else
        plov::Module::get().removeListener (this);
    listeningToRemoteDevice = listen;
}

void MidiEventQueue::startOrStopDevice()
{
    // A device the inputs do not know is neither started nor stopped.
    auto& inputs = MidiInputs::getInstance();
    if (enablingInput->getValue())
        inputs.openInput (deviceName, hiResPin->getValue());
    else
        inputs.closeInput (deviceName);
}

void MidiEventQueue::modifierChanged (control::Channel<control::Mod> channel, const control::ControlValue& value)
{
    decorator.modifierChanged (channel, value);
}

core::Ref<MidiIn> MidiEventQueue::getOpenedInput() const
{
    if (deviceName.isEmpty() || ! plugState->getValue() || ! enablingInput->getValue())
        return {};
    return MidiInputs::getInstance().getInput (deviceName);
}

void MidiEventQueue::setUnplugged()
{
    // The remote device does not depend on a plugged input, so its state stays true.
    plugState->setValue (usesRemoteDevice);
}
} // namespace midi
