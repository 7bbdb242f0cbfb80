/*
 * Keeps the touch, motion and pitch-bend state shared by the jog chips built on it and publishes
 * it through output pins. A subclass offers a changed pin to `handleTouchInput` first. For a MIDI
 * event it then reads the value and `timeDelta`, sets "Position" and "Velocity", and ends with
 * `commitMotion`. "Commit" fires after the other pins are set, so a circuit reacting to it finds
 * one complete state.
 */
#include "midi/devices/JogHandler.h"

namespace midi
{
namespace
{
constexpr int pitchBendHoldMs = 20;
}

JogHandler::JogHandler()
    : midi (new MidiEventPin (this)),
      midi2 (new MidiEventPin (this)),
      midiForward (new MidiEventPin (this)),
      midiBackward (new MidiEventPin (this)),
      touchOnTimeStamp (new mapping::DoublePin (this)),
      touchOff (new mapping::TriggerPin (this)),
      stop (new mapping::TriggerPin (this)),
      sensitivity (new mapping::DoublePin (this)),
      moveTillStop (new mapping::LogicPin (this)),
      nullValue (new mapping::UnsignedShortPin (this)),
      hasNullValue (new mapping::LogicPin (this)),
      shouldUsePosition (new mapping::LogicPin (this)),
      pitchBendWhenNoTouch (new mapping::LogicPin (this)),
      velocity (new mapping::DoublePin (this)),
      position (new mapping::DoublePin (this)),
      usePosition (new mapping::LogicPin (this)),
      touch (new mapping::LogicPin (this)),
      move (new mapping::LogicPin (this)),
      timeStamp (new mapping::DoublePin (this)),
      commit (new mapping::TriggerPin (this)),
      shouldPitchBend (new mapping::LogicPin (this))
{
    addInputPin ("Midi", midi, "");
    addInputPin ("Midi 2", midi2, "");
    addInputPin ("Midi Forward", midiForward, "");
    addInputPin ("Midi Backward", midiBackward, "");
    addInputPin ("Touch On TimeStamp", touchOnTimeStamp, "0");
    addInputPin ("Touch Off", touchOff, "");
    addInputPin ("Stop", stop, "");
    addInputPin ("Sensitivity", sensitivity, "1");
    addInputPin ("Move till Stop", moveTillStop, "off");
    addInputPin ("Null Value", nullValue, "64");
    addInputPin ("Has Null Value", hasNullValue, "off");
    addInputPin ("Should Use Position", shouldUsePosition, "on");
    addInputPin ("Pitch Bend when No Touch", pitchBendWhenNoTouch, "off");

    addOutputPin ("Velocity", velocity);
    addOutputPin ("Position", position);
    addOutputPin ("Use Position", usePosition);
    addOutputPin ("Touch", touch);
    addOutputPin ("Move", move);
    addOutputPin ("TimeStamp", timeStamp);
    addOutputPin ("Commit", commit);
    addOutputPin ("Should PitchBend", shouldPitchBend);
}

JogHandler::~JogHandler()
{
    // The timer has to end here, while `timerCallback` and the pins it writes still exist.
    stopTimerForGood();
}

bool JogHandler::handleTouchInput (mapping::ChipPin* pin)
{
    if (pin == touchOnTimeStamp)
    {
        const auto time = touchOnTimeStamp->getValue();
        // A second touch-on during a touch changes nothing, so "Position" is not reset halfway
        // through a scratch.
        if (touched || time <= 0.0)
            return true;

        // The touch counts as the last event, so the first turn is timed from it: touched at 1000
        // ms and turned at 1012 ms gives a delta of 12, not the default period.
        lastEventTime = time;
        if (! move->getValue())
        {
            position->setValue (0.0);
            velocity->setValue (0.0);
        }
        touched = true;
        touch->setValue (true);
        timeStamp->setValue (time);
        commit->fire();
        return true;
    }

    if (pin == touchOff)
    {
        if (! touched)
            return true;

        touched = false;
        touch->setValue (false);
        if (! moveTillStop->getValue())
            move->setValue (false);
        timeStamp->setValue (getMillisecondCounterHiRes());
        commit->fire();
        return true;
    }

    if (pin == stop)
    {
        if (moveTillStop->getValue())
        {
            move->setValue (false);
            timeStamp->setValue (getMillisecondCounterHiRes());
            commit->fire();
        }
        return true;
    }

    return false;
}

bool JogHandler::decidePitchBend (const MidiEvent& event)
{
    bool pitchBend = false;
    // Once an event has come in touched, later ones belong to that movement even after release, so
    // a wheel running out does not bend. The event that finds the wheel neither touched nor moving
    // just clears the flag; bending can start with the one after it.
    if (touchSeenInMotion)
    {
        if (! touched && ! move->getValue())
            touchSeenInMotion = false;
    }
    else if (touched)
    {
        touchSeenInMotion = true;
    }
    else
    {
        pitchBend = true;
    }

    shouldPitchBend->setValue (pitchBend);
    if (pitchBend)
        startTimer (pitchBendHoldMs);

    // When this event is the one that raises "Touch", its own time is stored, so that `timeDelta`
    // sees equal times and answers the default period. With the last event at 1000 ms and a bend
    // starting at 6000 ms the delta is 10, not 5000, which would make the velocity almost nothing.
    if (! touch->getValue() && (pitchBend || touched))
        lastEventTime = eventTime (event);

    return pitchBend || touched;
}

int JogHandler::eventValue (const MidiEvent& event)
{
    const auto& message = event.getMessage();
    if (message.isNoteOnOrOff())
        return message.getVelocity();
    if (message.isController())
        return event.isHiRes() ? event.getHiResValue() : message.getControllerValue();
    return 0;
}

double JogHandler::timeDelta (double time)
{
    auto delta = defaultPeriod;
    // Equal times would give a delta of 0, by which subclasses divide. From a fresh chip, events
    // at 500, 512 and 512 ms give 10, 12 and 10.
    if (lastEventTime >= 0.0 && time != lastEventTime)
        delta = time - lastEventTime;
    lastEventTime = time;
    return delta;
}

double JogHandler::sensitivityFactor() const
{
    return sensitivity->getValue() > 0.0 ? sensitivity->getValue() : 1.0;
}

bool JogHandler::isInNullZone (int value) const
{
    // The value is compared unscaled, so a 14-bit controller needs a null value on its own scale,
    // such as 8192 where a 7-bit one has 64.
    return hasNullValue->getValue() && value == (int) nullValue->getValue();
}

bool JogHandler::isInValueRange (const mapping::UnsignedShort2Pin& range, int value)
{
    const int a = range.getValue (0), b = range.getValue (1);
    return value >= juce::jmin (a, b) && value <= juce::jmax (a, b);
}

void JogHandler::commitMotion (bool usesPosition, double time)
{
    usePosition->setValue (usesPosition);
    timeStamp->setValue (time);
    move->setValue (true);
    commit->fire();
}

bool JogHandler::isMidiInput (const mapping::ChipPin* pin) const
{
    return pin == midi || pin == midi2 || pin == midiForward || pin == midiBackward;
}

void JogHandler::timerCallback()
{
    // The lock is taken before the check, so an event handled under it cannot restart the hold
    // between the check and `stopTimer`, which would cancel the new hold.
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    // An event on the driving thread restarted the hold while this call was on its way.
    if (! isCallbackCurrent())
        return;

    // Only a pitch-bend step restarts the timer, so until then there is nothing to drop.
    stopTimer();
    if (shouldPitchBend->getValue())
    {
        shouldPitchBend->setValue (false);
        touch->setValue (touched);
        commit->fire();
    }
}
} // namespace midi
