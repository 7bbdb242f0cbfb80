#pragma once

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
/** What the session asks of a pad line (family 4, instance row + 1): the controllable that
    launches or stops every loop pad of one grid row together. The pad line implements it;
    the session owns one per row through its parts factory.

    Threads: as each operation says. */
class SessionPadLine
{
public:
    virtual ~SessionPadLine() = default;

    /** The line as a controllable (added to the device mapper and the centre). */
    virtual control::Controlled& getControlled() = 0;

    /** Launches (on) or stops the row's pads; answers whether the line was on before.
        Control threads (message, MIDI input, remote). */
    virtual bool setLineState (bool on) = 0;

    /** Whether every pad of the row that counts plays or is about to. Any thread. */
    virtual bool isLineOn() const = 0;
};
} // namespace quelbrane_engine
