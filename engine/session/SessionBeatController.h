#pragma once

namespace control
{
class Controlled;
}

namespace quelbrane_engine
{
/** What the session asks of its beat clock controller (the controllable of family 28 bound
    to the session's beat device): clock runs and rewinds, tempo, the progress step of the
    device's timer, and the live tempo detection switch. Made by the session's parts
    factory and owned by the session.

    Threads: message thread, except `isAudioInputBpm`, which the audio thread reads
    (lock-free). */
class SessionBeatController
{
public:
    virtual ~SessionBeatController() = default;

    /** The controller as a controllable (it is added to the device mapper and the control
        centre as one). */
    virtual control::Controlled& getControlled() = 0;

    /** Starts (true) or stops (false) the beat clock. */
    virtual void runClock (bool run) = 0;
    /** Puts the clock back to beat 0 and posts its position. */
    virtual void resetClock() = 0;
    /** Sets the clock's tempo in bpm as given (the performer's tempo controls are limited to
        20..999, this one is not: the session's tempo parameter and the tempo analysis use it). */
    virtual void setTempo (double bpm) = 0;
    /** The progress step the beat device's timer runs. */
    virtual void updateProgress() = 0;
    /** Whether the tempo follows the audio input's detected tempo. Any thread. */
    virtual bool isAudioInputBpm() const = 0;
    virtual void setAudioInputBpm (bool on) = 0;
};
} // namespace quelbrane_engine
