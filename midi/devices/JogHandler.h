#pragma once

#include "foundation/core/TimerSource.h"
#include "midi/devices/MidiEvent.h"
#include "mapping/core/Pins.h"

namespace midi
{
/** The common part of the chips that turn a jog wheel's MIDI events into motion:
    an accumulating "Position", a "Velocity" per millisecond, "Touch" and "Move"
    states, a "TimeStamp" in milliseconds and a "Commit" trigger after each
    change, which the rest of a jog preset's circuit turns into scratch and jog
    controls. The subclasses read the events; this base holds the pins, the touch
    inputs, the pitch-bend mode and its 20 ms timer.

    Touch inputs: "Touch On TimeStamp" (a time above 0) starts a touch, resetting
    "Position" and "Velocity" unless the wheel still moves; "Touch Off" ends it
    and, unless "Move till Stop" is on, the motion too; with "Move till Stop" on
    the motion ends at "Stop".

    Pitch-bend mode ("Pitch Bend when No Touch"): a wheel turned while untouched
    sets "Should PitchBend" and "Touch"; 20 ms after the last such event they fall
    back ("Touch" to the touched state) and "Commit" fires. A movement that began
    touched keeps counting as touched until the wheel has stopped.

    Threads: the events and touch inputs come from the thread that drives the
    circuit (the MIDI input thread); the 20 ms timer fires on the timer's thread
    (the message thread) while holding the circuit lock, which guards the touch
    and timing state too. Release the chip without holding its circuit lock: its
    destructor waits for a timer call under way, which takes that lock. */
class JogHandler : public mapping::Chip, private core::PumpedTimer
{
public:
    ~JogHandler() override;

protected:
    JogHandler();

    /** Handles the three touch inputs; false for any other pin. */
    bool handleTouchInput (mapping::ChipPin* pin);
    /** The pitch-bend decision for an event: sets "Should PitchBend", restarts the
        20 ms timer when bending, and answers the value "Touch" takes. */
    bool decidePitchBend (const MidiEvent& event);

    /** Velocity for notes, the 14-bit value for a 14-bit controller, the value for
        another controller, 0 for anything else. */
    static int eventValue (const MidiEvent& event);
    /** The event's time stamp in milliseconds. */
    static double eventTime (const MidiEvent& event) { return event.getTimeStamp() * 1000.0; }
    /** Milliseconds since the last event (the default period for the first event
        and for one at the very same time); the last event time becomes `time`. */
    double timeDelta (double time);
    double sensitivityFactor() const;
    bool isInNullZone (int value) const;
    /** Whether the value lies between the pair's two values, in either order. */
    static bool isInValueRange (const mapping::UnsignedShort2Pin& range, int value);
    /** Ends an event's motion, once "Position" and "Velocity" are set: "Use
        Position", "TimeStamp" and "Move" on, then "Commit" fires. */
    void commitMotion (bool usesPosition, double time);

    bool isMidiInput (const mapping::ChipPin* pin) const;

    MidiEventPin* const midi;
    MidiEventPin* const midi2;
    MidiEventPin* const midiForward;
    MidiEventPin* const midiBackward;
    mapping::DoublePin* const touchOnTimeStamp;
    mapping::TriggerPin* const touchOff;
    mapping::TriggerPin* const stop;
    mapping::DoublePin* const sensitivity;
    mapping::LogicPin* const moveTillStop;
    mapping::UnsignedShortPin* const nullValue;
    mapping::LogicPin* const hasNullValue;
    mapping::LogicPin* const shouldUsePosition;
    mapping::LogicPin* const pitchBendWhenNoTouch;

    mapping::DoublePin* const velocity;
    mapping::DoublePin* const position;
    mapping::LogicPin* const usePosition;
    mapping::LogicPin* const touch;
    mapping::LogicPin* const move;
    mapping::DoublePin* const timeStamp;
    mapping::TriggerPin* const commit;
    mapping::LogicPin* const shouldPitchBend;

    double defaultPeriod = 10.0;
    double lastEventTime = -1.0;
    bool touched = false;
    bool touchSeenInMotion = false;

private:
    void timerCallback() override;
};
} // namespace midi
