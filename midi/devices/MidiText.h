#pragma once

#include "midi/devices/MidiBufferPin.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiTextElement.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <vector>

namespace midi
{
class MidiSequence;

/** Shows a String control state on a controller's character displays ("miditext"
    mappings): every display it drives gets two controller messages per character
    position, and a text longer than a display scrolls left one character every 250 ms,
    running out into spaces and starting again. Each show is sent at once (flushed).

    The output mapping set owns one per display mapping and drives it under the set's
    lock (`setOwnerLock`); the scroll steps run on the message thread and take the
    circuit lock of the output pin's owner, then the set's lock, in the order the state
    thread takes them, since a flushed delivery takes the circuit lock.

    XML: "miditext" children of the mapping element, with "kind" (a built-in display's
    kind name) and "channel" (1 to 16; "0x" for hexadecimal). */
class MidiText : public juce::Timer
{
public:
    static constexpr int scrollPeriodMs = 250;

    /** The pin is not owned; null shows into nothing. */
    explicit MidiText (MidiBufferPin* outputPin);
    ~MidiText() override;

    /** The lock scroll steps take; not owned, null for none. Set before showing. */
    void setOwnerLock (juce::CriticalSection* lock) noexcept { ownerLock = lock; }

    /** Reads the "miditext" children of a "mapping" element, replacing the displays; an
        unknown kind or a channel outside 1 to 16 is skipped. Never fails. */
    void readXml (const juce::XmlElement& mapping);
    /** Writes one "miditext" child per display into a "mapping" element. */
    void createXml (juce::XmlElement& mapping) const;

    /** Shows a text on every display; the same text again sends nothing. */
    void setText (const juce::String& text);
    /** Stops scrolling, forgets the scroll positions and empties its messages; the text
        stays, so showing it again does not start scrolling again. */
    void stop();
    /** One scroll step (the timer's call). */
    void timerCallback() override;

    /** The messages that blank every display, in display order. */
    std::vector<MidiEvent> getBlankEvents() const;

    int getNumDisplays() const noexcept { return (int) displays.size(); }
    bool isScrolling() const noexcept { return ! scrolls.empty(); }

private:
    struct Display
    {
        const MidiTextElement* element;
        int channel;
    };
    struct Scroll
    {
        /** An index into `displays`, which a re-read replaces. */
        size_t display;
        int position;
    };

    void scrollStep();

    juce::String text;
    std::unique_ptr<MidiSequence> sequence;
    std::vector<Display> displays;
    std::vector<Scroll> scrolls;
    MidiBufferPin* const outputPin;
    juce::CriticalSection* ownerLock = nullptr;

    JUCE_DECLARE_NON_COPYABLE (MidiText)
};
} // namespace midi
