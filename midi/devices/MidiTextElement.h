#pragma once

#include "midi/devices/MidiEvent.h"

#include <vector>

namespace midi
{
class MidiSequence;

/** One character display of a controller, as the protocol that writes it: how a text
    becomes the MIDI messages that show it, how wide the display is and the kind name
    that "miditext" mappings give it.

    Elements are process-wide single instances shared by every display text; after
    construction they hold no changing state, so any thread may render with them. */
class MidiTextElement
{
public:
    virtual ~MidiTextElement() = default;

    /** Adds the messages that show the text on the display, on a MIDI channel (1 to 16). */
    virtual void render (const juce::String& text, MidiSequence& sequence, int channel) const = 0;
    /** Appends the messages that blank the display. */
    virtual void addBlankEvents (std::vector<MidiEvent>& events, int channel) const = 0;
    /** Number of character positions; -1 for no limit. */
    virtual int getWidth() const { return -1; }
    /** The kind name used in mapping files; empty for an element files cannot name. */
    virtual juce::String getKind() const { return {}; }

    /** The built-in element of that kind name (exact case), or null. */
    static const MidiTextElement* findKind (const juce::String& kind);
};
} // namespace midi
