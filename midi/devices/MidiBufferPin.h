#pragma once

#include "mapping/core/Chip.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>

namespace midi
{
/** A pin carrying a buffer of MIDI messages: output sequences and display texts add
    messages to the output set's pin, and the pin hands them, as one buffer, to the pins
    connected to it (the controller's message invoker).

    Messages gather until they are delivered: at once on the adding thread when
    `setDeliverAtOnce` is on, else through an asynchronous update on the message thread.
    Delivery takes out what has gathered under the pin's lock and propagates that copy,
    so a message added while the copy travels waits for the next delivery instead of
    being cleared with it. A destination pin takes a copy of the delivered buffer.

    Threads: messages may be added on any thread; the buffer is guarded by the pin's
    lock. A delivery holds the owner chip's circuit lock while it propagates (taken
    again, re-entrantly, by a thread that drives the circuit already; taken by the
    message thread's update, which may meet the state thread there). No text form. */
class MidiBufferPin : public mapping::ChipPin, private juce::AsyncUpdater
{
public:
    explicit MidiBufferPin (mapping::Chip* owner);
    ~MidiBufferPin() override;

    /** A copy of the buffer being delivered (empty between deliveries). */
    juce::MidiBuffer getBuffer() const;

    /** Set or cleared by the caller before each `addMessage`. */
    void setDeliverAtOnce (bool atOnce) noexcept { deliverAtOnce = atOnce; }
    bool isDeliveringAtOnce() const noexcept { return deliverAtOnce; }

    /** Adds the message at sample position 0, then delivers at once or asks for the
        asynchronous delivery. */
    void addMessage (const juce::MidiMessage& message);

    bool canConnect (const mapping::ChipPin& other) const override;
    /** Takes a copy of the source's buffer and propagates it. */
    bool copyFrom (const mapping::ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    void handleAsyncUpdate() override;
    void deliver();

    juce::CriticalSection lock;
    juce::MidiBuffer gathering;
    juce::MidiBuffer delivered;
    std::atomic<bool> deliverAtOnce { false };
};
} // namespace midi
