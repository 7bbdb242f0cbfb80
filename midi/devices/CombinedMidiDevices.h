#pragma once

#include "midi/devices/MidiDeviceProvider.h"

#include <memory>
#include <vector>

namespace midi
{
/** Several providers seen as one: the lists are theirs one after the other, in the
    order given, and opening by name takes the first provider that lists the name (so
    the first device of that name in the combined list). Owns its providers. Threads:
    those of its providers. */
class CombinedMidiDevices : public MidiDeviceProvider
{
public:
    explicit CombinedMidiDevices (std::vector<std::unique_ptr<MidiDeviceProvider>> providersInOrder);

    juce::Array<juce::MidiDeviceInfo> getInputDevices() override;
    juce::Array<juce::MidiDeviceInfo> getOutputDevices() override;
    std::unique_ptr<MidiInputDevice> openInput (const juce::String& name, MidiInputDeviceCallback& callback) override;
    std::unique_ptr<MidiOutputDevice> openOutput (const juce::String& name) override;

private:
    const std::vector<std::unique_ptr<MidiDeviceProvider>> providers;

    JUCE_DECLARE_NON_COPYABLE (CombinedMidiDevices)
};
} // namespace midi
