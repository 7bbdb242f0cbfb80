#pragma once

#include <mutex>
#include <vector>

namespace core
{
class TimerSource;
}

namespace quelbrane_engine
{
/** Turns the performer's taps into a tempo: the latest run of at least four taps whose
    intervals stay within a 10 % band gives the mean tempo, limited to the range the beat
    clock accepts for quantised actions.

    Owned by the session's beat-clock controller. `tap` may come from the message thread or
    a MIDI input thread; a short lock keeps two threads' taps from mixing. Tap times come
    from the timer source current at construction (tests move a `core::ManualTimerSource`). */
class TempoTapper
{
public:
    static constexpr std::size_t maximumTaps = 16;
    static constexpr double lowestTempo = 20.0;
    /** Just below the tempo at which the beat clock stops giving quantise lengths. */
    static constexpr double highestTempo = 999.99;
    /** Intervals whose tempi spread by this fraction of their mean or more break the run. */
    static constexpr double consistencyBand = 0.1;

    TempoTapper();
    explicit TempoTapper (core::TimerSource& timeSource);
    virtual ~TempoTapper();

    /** Records a tap now and answers whether a tempo was found. */
    bool tap();

    /** Records a tap at a time in milliseconds on a monotonic clock. */
    bool tapAt (double milliseconds);

    /** The tempo found by the last tap; 0 when none. */
    double getTempo() const;

private:
    std::size_t countConsistentTaps() const;

    core::TimerSource& timeSource;
    mutable std::mutex lock;
    std::vector<double> tapTimes;
    double tempo = 0.0;
};
} // namespace quelbrane_engine
