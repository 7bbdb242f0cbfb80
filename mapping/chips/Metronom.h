#pragma once

#include "foundation/core/TimerSource.h"
#include "mapping/core/Pins.h"

#include <cstdint>

namespace mapping
{
/** Repeats "Trigger" while it runs: "Start" waits "Start Time" (or, when that is
    0, "Repeat Time") milliseconds for the first trigger, then "Repeat Time" for
    the second; every later interval is the one before divided by one plus
    "Repeat Acceleration", down to 1 ms. With the default acceleration 1 the
    intervals after 400 are 400, 200, 100, ... 2, 1, 1. "Stop" ends the run, as
    does an interval that rounds to 0 or less; "Repeat Time" 0 makes "Start" do
    nothing. "Current Repeat Time" shows the interval in force, "Repeat Time
    Out" follows "Repeat Time".

    A start while running begins the sequence again. Intervals are rounded to
    whole milliseconds, halves to even, and count from the tick before: the
    timer never calls before its time, so a platform timer that wakes early adds
    no tick and needs no correction here.

    Threads: "Start" and "Stop" come from the thread that drives the circuit;
    the ticks fire from the timer's thread (the message thread) while holding the
    circuit lock, which guards the phase too. Release the chip
    without holding its circuit lock: its destructor waits for a timer call under
    way, which takes that lock. */
class Metronom : public Chip, private core::PumpedTimer
{
public:
    Metronom();
    ~Metronom() override;

    void inputChanged (ChipPin* pin) override;

private:
    enum Phase : uint8_t
    {
        stopped = 0,
        waitingForFirst = 1,
        repeating = 2
    };

    void timerCallback() override;
    void tick();
    void schedule (int intervalMs);

    DoublePin* const repeatTime;
    DoublePin* const repeatAcceleration;
    DoublePin* const startTime;
    TriggerPin* const start;
    TriggerPin* const stop;
    TriggerPin* const trigger;
    DoublePin* const currentRepeatTime;
    DoublePin* const repeatTimeOut;

    uint8_t phase = stopped;
};
} // namespace mapping
