#include "midi/devices/MidiMessageInvoker.h"

#include "control/centre/ControlCenter.h"
#include "midi/devices/PlovModule.h"
#include "midi/devices/VirtualMidiOut.h"

#include <algorithm>

namespace midi
{
MidiMessageInvoker::MidiMessageInvoker()
    : midiBufferPin (new MidiBufferPin (this)),
      outputNamePin (new mapping::StringPin (this)),
      enablingPin (new mapping::LogicPin (this))
{
    addInputPin ("midiBuffer", midiBufferPin, "");
    addInputPin ("midiOutput", outputNamePin, "");
    addInputPin ("enablingPin", enablingPin, "off");
}

MidiMessageInvoker::~MidiMessageInvoker()
{
    stopTimer();
    close (takeOutput());
}

void MidiMessageInvoker::inputChanged (mapping::ChipPin* pin)
{
    if (pin == outputNamePin || pin == enablingPin)
        reopenOutput();
    else if (pin == midiBufferPin)
        send (midiBufferPin->getBuffer());
}

bool MidiMessageInvoker::hasOpenOutput() const
{
    const std::lock_guard<std::mutex> hold (outputLock);
    return output != nullptr || virtualOutput != nullptr;
}

void MidiMessageInvoker::setRefreshAddresses (const std::set<control::ControlAddress>& addresses)
{
    auto copy = addresses;
    const std::lock_guard<std::mutex> hold (refreshLock);
    refreshAddresses.swap (copy);
}

std::set<control::ControlAddress> MidiMessageInvoker::getRefreshAddresses() const
{
    const std::lock_guard<std::mutex> hold (refreshLock);
    return refreshAddresses;
}

std::unique_ptr<MidiOutputDevice> MidiMessageInvoker::takeOutput()
{
    const std::lock_guard<std::mutex> hold (outputLock);
    return std::move (output);
}

void MidiMessageInvoker::close (std::unique_ptr<MidiOutputDevice> device)
{
    // What is still queued was meant for the device being replaced; dropping it lets the
    // sending thread stop at once instead of the message thread waiting for it.
    if (device == nullptr)
        return;
    device->clearAllPendingMessages();
    device->stopBackgroundThread();
}

void MidiMessageInvoker::reopenOutput()
{
    close (takeOutput());

    if (! enablingPin->getValue())
    {
        // The virtual output link stays: a virtual output has nothing to close.
        const std::lock_guard<std::mutex> hold (outputLock);
        usesRemoteDevice = false;
        return;
    }

    const auto name = outputNamePin->getValue();
    if (name == remoteDeviceName)
    {
        const std::lock_guard<std::mutex> hold (outputLock);
        usesRemoteDevice = true;
        return;
    }

    {
        const std::lock_guard<std::mutex> hold (outputLock);
        usesRemoteDevice = false;
    }

    auto& provider = MidiDeviceProvider::get();
    const auto devices = provider.getOutputDevices();
    const bool listed = std::any_of (devices.begin(), devices.end(), [&name] (const juce::MidiDeviceInfo& d) { return d.name == name; });
    if (! listed)
    {
        auto* found = findVirtualOutput (name);
        const std::lock_guard<std::mutex> hold (outputLock);
        virtualOutput = found;
        return;
    }

    // Opened outside the lock, which sends hold: opening a system device may take a while.
    auto device = provider.openOutput (name);
    if (device != nullptr)
        device->startBackgroundThread();
    {
        const std::lock_guard<std::mutex> hold (outputLock);
        output = std::move (device);
    }
    startTimer (firstRefreshMs);
}

void MidiMessageInvoker::send (const juce::MidiBuffer& buffer)
{
    const std::lock_guard<std::mutex> hold (outputLock);
    if (usesRemoteDevice)
    {
        plov::Module::get().sendMidiBuffer (buffer);
        return;
    }

    if (virtualOutput != nullptr && ! sendToVirtualOutput (virtualOutput, buffer))
        virtualOutput = nullptr;

    // Due now and no sample rate: every message at once, in order. A start time in the
    // past would make them late, and devices drop what is later than their limit.
    if (output != nullptr)
        output->sendBlockOfMessages (buffer, juce::Time::getMillisecondCounterHiRes(), 0.0);
}

void MidiMessageInvoker::timerCallback()
{
    startTimer (refreshIntervalMs);

    auto* centre = control::ControlCenter::getInstanceWithoutCreating();
    if (centre == nullptr)
        return;

    // Queried on a copy: the centre walks controllables, and the state thread must not
    // wait for that to hand over new addresses.
    for (const auto& address : getRefreshAddresses())
    {
        control::ControlValue value;
        if (! centre->getControlValue (address, value))
            continue;
        control::ControlState state (address, value);
        state.setSource (refreshSourceId);
        centre->postControlState (state);
    }
}
} // namespace midi
