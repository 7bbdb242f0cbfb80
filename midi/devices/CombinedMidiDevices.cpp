#include "midi/devices/CombinedMidiDevices.h"

namespace midi
{
namespace
{
bool listsName (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& name)
{
    for (const auto& device : devices)
        if (device.name == name)
            return true;
    return false;
}
} // namespace

CombinedMidiDevices::CombinedMidiDevices (std::vector<std::unique_ptr<MidiDeviceProvider>> providersInOrder)
    : providers (std::move (providersInOrder))
{
}

juce::Array<juce::MidiDeviceInfo> CombinedMidiDevices::getInputDevices()
{
    juce::Array<juce::MidiDeviceInfo> all;
    for (const auto& provider : providers)
        all.addArray (provider->getInputDevices());
    return all;
}

juce::Array<juce::MidiDeviceInfo> CombinedMidiDevices::getOutputDevices()
{
    juce::Array<juce::MidiDeviceInfo> all;
    for (const auto& provider : providers)
        all.addArray (provider->getOutputDevices());
    return all;
}

// A provider that lists the name but refuses it ends the search: the device of that
// name that the combined list shows first is the one asked for.
std::unique_ptr<MidiInputDevice> CombinedMidiDevices::openInput (const juce::String& name, MidiInputDeviceCallback& callback)
{
    for (const auto& provider : providers)
        if (listsName (provider->getInputDevices(), name))
            return provider->openInput (name, callback);
    return nullptr;
}

std::unique_ptr<MidiOutputDevice> CombinedMidiDevices::openOutput (const juce::String& name)
{
    for (const auto& provider : providers)
        if (listsName (provider->getOutputDevices(), name))
            return provider->openOutput (name);
    return nullptr;
}
} // namespace midi
