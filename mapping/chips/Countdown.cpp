/*
 * Turns a "Start" event into one delayed "Trigger": inputChanged arms the timer, and timerCallback
 * disarms it and fires under the circuit lock.
 */
#include "mapping/chips/Countdown.h"

namespace mapping
{
Countdown::Countdown() : start (new TriggerPin (this)), timeOut (new IntPin (this)), trigger (new TriggerPin (this))
{
    addInputPin ("Start", start, "");
    addInputPin ("TimeOut", timeOut, "2000");
    addOutputPin ("Trigger", trigger);
}

Countdown::~Countdown()
{
    stopTimerForGood();
}

void Countdown::inputChanged (ChipPin* pin)
{
    if (pin == start && timeOut->getValue() != 0)
        startTimer (timeOut->getValue());
}

void Countdown::timerCallback()
{
    const CircuitLock::ScopedLockType lock (getCircuitLock());
    if (! isCallbackCurrent())
        return;

    // Stopped before firing, so a circuit that leads "Trigger" back to "Start" can arm the timer
    // again.
    stopTimer();
    trigger->fire();
}
} // namespace mapping
