#pragma once

#include "foundation/core/TimerSource.h"

#include <vector>

namespace quelbrane_engine
{
class Pad;

/** Brings the pads' audio-thread and control-thread events to the message thread: every
    10 ms it asks each registered pad to deliver what other threads left for the message
    thread (its deferred notifications, listener calls, focus requests, progress-timer
    starts and stops). Other threads only raise a pad's atomic flags, so they never lock,
    allocate or wake anything.

    Owned by the session; pads register themselves at construction and leave at
    destruction. Message thread only. */
class PadEventRelay : private core::PumpedTimer
{
public:
    static constexpr int intervalMs = 10;

    PadEventRelay();
    ~PadEventRelay() override;

    PadEventRelay (const PadEventRelay&) = delete;
    PadEventRelay& operator= (const PadEventRelay&) = delete;

    void add (Pad& pad);
    void remove (Pad& pad);
    int getNumPads() const noexcept { return static_cast<int> (pads.size()); }

    /** One round over every pad (the timer's work). */
    void deliverAll();

private:
    void timerCallback() override { deliverAll(); }

    std::vector<Pad*> pads;
};
} // namespace quelbrane_engine
