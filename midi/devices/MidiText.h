#pragma once

#include "midi/devices/MidiEvent.h"

#include <vector>

namespace midi
{
/** A controller display that an output mapping writes text on ("miditext" mappings):
    the point where the display protocols join the set. The set owns one per display
    mapping and drives it under its lock, like a sequence. */
class MidiText
{
public:
    virtual ~MidiText() = default;

    /** Reads the "miditext" children of a "mapping" element; never fails. */
    virtual void readXml (const juce::XmlElement& mapping) = 0;
    /** Writes its "miditext" children into a "mapping" element. */
    virtual void createXml (juce::XmlElement& mapping) const = 0;
    /** Shows a text (sent at once on the calling thread). */
    virtual void setText (const juce::String& text) = 0;
    /** Stops scrolling, forgets the scroll positions and empties its messages. */
    virtual void stop() = 0;
    /** The messages that blank the display; they join the reset messages. */
    virtual std::vector<MidiEvent> getBlankEvents() const = 0;
};
} // namespace midi
