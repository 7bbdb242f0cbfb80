#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace midi
{
/** A MIDI output that lives inside the program (the plug-in build's "VST MIDI", which
    hands buffers to the host). It registers itself when it is made and unregisters
    itself before it goes; once `unregisterVirtualOutput` has returned, no send to it is
    running or will start.

    `send` is called on the thread that drives a controller's output side (the control
    centre's state thread, or the message thread), under the registry's lock: it hands the
    buffer on and returns, and must not wait for a thread that registers or unregisters
    outputs. */
class VirtualMidiOut
{
public:
    virtual ~VirtualMidiOut() = default;
    virtual juce::String getName() const = 0;
    virtual void send (const juce::MidiBuffer& buffer) = 0;
};

/** The process-wide registry of virtual outputs, in registration order. Any thread: one
    lock guards the list and every send through it. */

/** Appends the output unless it is null or registered already. */
void registerVirtualOutput (VirtualMidiOut* output);
/** Removes the output wherever it stands; nothing for null or an output not registered.
    Returns once a send to it that is under way has ended. */
void unregisterVirtualOutput (VirtualMidiOut* output);
/** The first registered output whose name equals the name exactly; null when none. */
VirtualMidiOut* findVirtualOutput (const juce::String& name);
bool isVirtualOutputRegistered (const VirtualMidiOut* output);
/** Sends the buffer through the output when it is still registered, under the registry's
    lock so that it cannot unregister and go meanwhile; false when it is not registered. */
bool sendToVirtualOutput (VirtualMidiOut* output, const juce::MidiBuffer& buffer);
} // namespace midi
