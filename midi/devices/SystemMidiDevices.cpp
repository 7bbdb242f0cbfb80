/*
 * Joins JUCE's and JACK's device providers into one by passing both to the combining base class.
 */
#include "midi/devices/SystemMidiDevices.h"

#include "midi/devices/JackMidiDevices.h"
#include "midi/devices/JuceMidiDevices.h"

namespace midi
{
namespace
{
std::vector<std::unique_ptr<MidiDeviceProvider>> systemProviders()
{
    // Filled by push_back because an initializer list would copy its elements, which unique_ptr
    // forbids.
    std::vector<std::unique_ptr<MidiDeviceProvider>> providers;
    providers.push_back (std::make_unique<JuceMidiDevices>());
    providers.push_back (std::make_unique<JackMidiDevices>());
    return providers;
}
} // namespace

SystemMidiDevices::SystemMidiDevices() : CombinedMidiDevices (systemProviders()) {}
} // namespace midi
