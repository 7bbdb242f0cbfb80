#pragma once

#include "foundation/core/TimerSource.h"
#include "mapping/core/Pins.h"

namespace mapping
{
/** A one-shot countdown: "Start" (re)starts it from "TimeOut" milliseconds, and
    when that time has run out "Trigger" fires once. With "TimeOut" 0, "Start"
    does nothing (a countdown under way goes on); a change of "TimeOut" alone
    acts only at the next "Start".

    Threads: "Start" comes from the thread that drives the circuit; "Trigger"
    fires from the timer's thread (the message thread) while holding the
    circuit lock, so the circuit still runs on one thread at a time. Release the
    chip without holding its circuit lock: its destructor waits for a timer call
    under way, which takes that lock. */
class Countdown : public Chip, private core::PumpedTimer
{
public:
    Countdown();
    ~Countdown() override;

    void inputChanged (ChipPin* pin) override;

private:
    void timerCallback() override;

    TriggerPin* const start;
    IntPin* const timeOut;
    TriggerPin* const trigger;
};
} // namespace mapping
