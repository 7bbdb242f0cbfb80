#pragma once

#include "midi/devices/MidiBufferPin.h"
#include "midi/devices/MidiEvent.h"
#include "ui_kit/refresh/Blinker.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <vector>

namespace midi
{
/** The unit of MIDI feedback: an ordered list of MIDI messages put into an output
    pin when a control state or a device event asks for it.

    Modes: plain (every message at once), loop (one message per step, each shown for
    its own duration: a step of 300 or 500 ms follows the fast or slow blinker, so all
    such LEDs blink together, any other duration the sequence's own timer), and the
    map modes, which pick messages by a filled value: `map` lights one of n positions,
    `fillingMap` positions 0 to the value's, `simpleMap` sends one message of the list.
    In `map` and `fillingMap` the first half holds the on-messages of the n positions,
    the second half their off-messages in the same order.

    Only looping messages carry a duration; a message whose duration does not suit the
    mode in force is dropped when added.

    XML: "midi" children, a mode element first (<midi loop="1"/>, "map", "fillingMap",
    "simpleMap"), then the messages in the MIDI event's form with an optional
    "duration". As a controller event the sequence writes itself as "MidiSequence";
    its key is its id, from a process-wide counter.

    Threads: the owner drives a sequence under the owner's lock (`setOwnerLock`);
    blinks and own-timer steps run on the message thread and take that lock too. A
    blink comes under the blinkers' lock, which a step takes inside the owner's lock
    when it joins or leaves a blinker, so a blink that finds the owner's lock busy
    does not wait: it plays its step a moment later from the sequence's timer. */
class MidiSequence : public kelt::BlinkingElement,
                     private juce::Timer,
                     public control::Event
{
public:
    enum class Mode
    {
        plain,
        loop,
        map,
        fillingMap,
        simpleMap
    };

    /** The pin is not owned; null plays into nothing. */
    explicit MidiSequence (MidiBufferPin* outputPin);
    /** Copies messages, mode, positions, flags, span, pin, id and owner lock; the copy's
        timer is not running and no blinker holds it. */
    MidiSequence (const MidiSequence& other);
    ~MidiSequence() override;
    MidiSequence& operator= (const MidiSequence&) = delete;

    /** The lock blinks and timer steps take; not owned, null for none. Set before the
        sequence is played. */
    void setOwnerLock (juce::CriticalSection* lock) noexcept { ownerLock = lock; }

    /** Copies the message in, unless its duration does not suit the mode. */
    void addEvent (const MidiEvent& event, int durationMs);
    /** Deletes all messages; the mode stays. */
    void clear();
    int size() const noexcept { return (int) events.size(); }
    const MidiEvent& getEvent (int index) const { return events[(size_t) index].event; }
    int getDuration (int index) const { return events[(size_t) index].durationMs; }

    Mode getMode() const noexcept { return mode; }
    bool isMapMode() const noexcept { return mode == Mode::map || mode == Mode::fillingMap || mode == Mode::simpleMap; }
    /** Set by a message with a variable value, and always in a map mode. */
    bool hasVariableValues() const noexcept { return variableValues; }
    int getPosition() const noexcept { return position; }
    int getMapPosition() const noexcept { return mapPosition; }
    bool isBlinking() const noexcept { return blinking; }

    /** The span of a Real value (a fill takes the value modulo the span, divided by it); 0 uses values as they are. */
    void setValueSpan (int span) noexcept { valueSpan = span; }
    int getValueSpan() const noexcept { return valueSpan; }

    /** Plays from the first step (map modes: from the filled position). */
    void start (bool flush);
    /** Back to step 0, timer stopped, off the blinker. */
    void stop();
    /** Stores a control value: positions in the map modes, variable message values
        otherwise. The value (after the span) is bounded to 0 to 1. */
    void fill (double value);
    /** Sends one step; -1 is the current position. With flush the last message goes out
        at once on this thread. */
    void play (int step, bool flush);

    /** Reads the "midi" children of an element; false for a message the MIDI event
        refuses and for a map or filling map of an odd number of messages. */
    bool readXml (const juce::XmlElement& element);
    /** Writes the mode and the messages into the element. */
    void createXml (juce::XmlElement& element) const;

    // As a controller event
    MidiSequence* clone() const override { return new MidiSequence (*this); }
    int32_t getKey() const override { return id; }
    void getShortText (juce::String& text, bool localised) const override;
    void getText (juce::String& text, bool localised) const override;
    /** An element "MidiSequence" holding the mode and the messages. */
    std::unique_ptr<juce::XmlElement> createXml() const override;
    bool readXml (const juce::XmlElement* element) override;

    void blink (bool on) override;

private:
    struct Step
    {
        MidiEvent event;
        int durationMs = 0;
    };

    void timerCallback() override;
    /** Whether a message of that duration belongs in the current mode (a looping step
        has a duration, any other none). */
    bool suitsMode (int durationMs) const noexcept;
    void blinkStep (bool on);
    void send (int index, bool atOnce);
    void timeStep (int step);
    /** True when a blink waited for the timer. */
    bool leaveBlinker();

    std::vector<Step> events;
    Mode mode = Mode::plain;
    int position = 0;
    bool blinking = false;
    int mapPosition = 0;
    int32_t id;
    MidiBufferPin* outputPin;
    bool variableValues = false;
    int valueSpan = 0;
    juce::CriticalSection* ownerLock = nullptr;
    /** A blink that found the owner's lock busy, played by the timer. */
    std::atomic<bool> blinkPending { false }, pendingPhase { false };

    JUCE_LEAK_DETECTOR (MidiSequence)
};
} // namespace midi
