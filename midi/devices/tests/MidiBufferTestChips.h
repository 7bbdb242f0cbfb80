#pragma once

#include "midi/devices/MidiBufferPin.h"
#include "testing/MessagePump.h"

namespace midi::testing
{
/** The chip whose output pin sequences and display texts play into. */
struct BufferSource : mapping::Chip
{
    BufferSource() { addOutputPin ("output", output); }
    void inputChanged (mapping::ChipPin*) override {}
    MidiBufferPin* const output = new MidiBufferPin (this);
};

/** Keeps the messages its input receives, as hex texts ("b00104"). */
struct HexBufferReceiver : mapping::Chip
{
    HexBufferReceiver() { addInputPin ("input", input, ""); }
    void inputChanged (mapping::ChipPin*) override
    {
        for (const auto metadata : input->getBuffer())
            received.add (toHex (metadata.getMessage()));
    }

    static juce::String toHex (const juce::MidiMessage& m) { return juce::String::toHexString (m.getRawData(), m.getRawDataSize(), 0); }

    /** What arrived so far, without running the message loop (flushed sends arrive on
        the sending thread); forgets it. */
    juce::StringArray takeDelivered()
    {
        auto copy = received;
        received.clear();
        return copy;
    }
    /** The same once the posted deliveries have come through. */
    juce::StringArray take()
    {
        quelbrane_testing::flushPostedMessages();
        return takeDelivered();
    }

    MidiBufferPin* const input = new MidiBufferPin (this);
    juce::StringArray received;
};
} // namespace midi::testing
