#pragma once

#include "midi/devices/MidiDeviceProvider.h"

namespace midi
{
/** JUCE's MIDI devices (ALSA's sequencer ports on Linux) as a device provider: the
    lists are `juce::MidiInput::getAvailableDevices` and `juce::MidiOutput`'s, a name is
    opened through the identifier of its first entry, an input delivers on JUCE's MIDI
    input thread and an output sends through `juce::MidiOutput`'s own thread. On a
    machine without ALSA devices the lists are empty. Message thread. */
class JuceMidiDevices final : public MidiDeviceProvider
{
public:
    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputDevice> openInput (const juce::String& name, MidiInputDeviceCallback& callback) override;
    std::unique_ptr<MidiOutputDevice> openOutput (const juce::String& name) override;
};
} // namespace midi
