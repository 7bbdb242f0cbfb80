/*
 * A self-rescheduling trigger source. A start picks the first interval, and each tick fires the
 * trigger, derives the next interval from the phase and arms the timer again. The interval in
 * force lives in an output pin, which the next tick reads back as its starting point.
 */
#include "mapping/chips/Metronom.h"

namespace mapping
{
Metronom::Metronom()
    : repeatTime (new DoublePin (this)),
      repeatAcceleration (new DoublePin (this)),
      startTime (new DoublePin (this)),
      start (new TriggerPin (this)),
      stop (new TriggerPin (this)),
      trigger (new TriggerPin (this)),
      currentRepeatTime (new DoublePin (this)),
      repeatTimeOut (new DoublePin (this))
{
    addInputPin ("Repeat Time", repeatTime, "0");
    addInputPin ("Repeat Acceleration", repeatAcceleration, "1");
    addInputPin ("Start Time", startTime, "0");
    addInputPin ("Start", start, "");
    addInputPin ("Stop", stop, "");
    addOutputPin ("Trigger", trigger);
    addOutputPin ("Current Repeat Time", currentRepeatTime);
    addOutputPin ("Repeat Time Out", repeatTimeOut);
}

Metronom::~Metronom()
{
    // Done here, while the pins used by a tick still exist.
    stopTimerForGood();
}

void Metronom::inputChanged (ChipPin* pin)
{
    if (pin == start)
    {
        // Returns before touching phase or timer, so a run already under way goes on.
        if (repeatTime->getValue() == 0.0)
            return;
        const auto first = startTime->getValue() != 0.0 ? startTime->getValue() : repeatTime->getValue();
        phase = waitingForFirst;
        schedule (juce::roundToInt (first));
    }
    else if (pin == stop)
    {
        phase = stopped;
        stopTimer();
    }
    else if (pin == repeatTime)
    {
        repeatTimeOut->setValue (repeatTime->getValue());
    }
}

void Metronom::schedule (int intervalMs)
{
    if (intervalMs <= 0)
    {
        phase = stopped;
        stopTimer();
        return;
    }

    // Stores the rounded interval, so rounding carries forward: from 100 with acceleration 0.5
    // come 67 (66.67), then 45 (67 / 1.5 = 44.67).
    currentRepeatTime->setValue (intervalMs);
    startTimer (intervalMs);
}

void Metronom::timerCallback()
{
    // Locked before the check, so no start or stop made under the lock can slip in between check
    // and tick.
    const CircuitLock::ScopedLockType lock (getCircuitLock());
    // A "Start" or "Stop" from the driving thread overtook this call.
    if (! isCallbackCurrent())
        return;

    tick();
}

void Metronom::tick()
{
    trigger->fire();

    // A "Stop" reached the chip while the trigger went through the circuit.
    if (! isTimerRunning())
        return;

    double next = 0.0;
    if (phase == waitingForFirst)
    {
        phase = repeating;
        next = repeatTime->getValue();
    }
    else if (phase == repeating)
    {
        // Without the floor of 1, an interval of 1 halved to 0.5 would round to 0 and end the run.
        next = juce::jmax (1.0, currentRepeatTime->getValue() / (repeatAcceleration->getValue() + 1.0));
    }
    else
    {
        return;
    }

    schedule (juce::roundToInt (next));
}
} // namespace mapping
