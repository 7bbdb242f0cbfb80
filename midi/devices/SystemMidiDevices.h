#pragma once

#include "foundation/core/Singleton.h"
#include "midi/devices/CombinedMidiDevices.h"

namespace midi
{
/** The system's MIDI devices: JUCE's (ALSA) first, then the JACK MIDI ports of a
    running JACK server (`JackMidiDevices`). What `MidiDeviceProvider::get` answers
    while no test installed a provider of its own; made on first use and deleted at
    JUCE's shutdown, after the devices opened through it. Message thread. */
class SystemMidiDevices final : public CombinedMidiDevices, public core::Singleton<SystemMidiDevices>
{
public:
    SystemMidiDevices();
};
} // namespace midi
