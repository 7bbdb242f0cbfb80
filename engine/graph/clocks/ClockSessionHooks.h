#pragma once

namespace quelbrane_engine
{
class BeatClock;

/** What the beat clock and its device tell the session: the session implements it; tests
    give a recording double. The owner of the clock sets it before the clock is shared and
    keeps it alive as long as the clock. */
class ClockSessionHooks
{
public:
    virtual ~ClockSessionHooks() = default;

    /** After every tempo change, also a change to 0, on the thread that changed the tempo
        (the audio thread when the host or Link leads): the session passes the tempo on to
        an enabled Link session. Must not block. */
    virtual void beatClockTempoChanged (BeatClock& clock) = 0;

    /** On the message thread, from the beat device's timer, when the clock's progress inside
        the current group of 4 beats changed. */
    virtual void beatClockProgressChanged (BeatClock& clock) = 0;
};
} // namespace quelbrane_engine
