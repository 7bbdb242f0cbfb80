#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace midi
{
class MidiEvent;
class MidiInputDevice;

/** Receives the MIDI events of an input (`MidiIn`), on the thread that delivers them:
    a device's input thread, or the thread that feeds a virtual input.

    The source is the device the message came from, or null for a virtual input. The
    event is valid only during the call. */
class MidiInCallback
{
public:
    virtual ~MidiInCallback() = default;

    /** The answer is not read by any caller. */
    virtual bool midiEventReceived (MidiInputDevice* source, const MidiEvent& event) = 0;

    /** The bytes so far of an unfinished SysEx message. */
    virtual void handlePartialSysexMessage (MidiInputDevice* source, const juce::uint8* data, int numBytes, double timestamp)
    {
        juce::ignoreUnused (source, data, numBytes, timestamp);
    }

    /** A callback that answers true is not given messages whose status byte is 0xF0 or
        above (`MidiInputs::Routing` skips it for them). */
    virtual bool ignoresSystemMessages() const { return true; }
};
} // namespace midi
