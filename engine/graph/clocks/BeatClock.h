#pragma once

#include "audio_engine/clocks/BeatClock.h"

#include <atomic>
#include <cstdint>

namespace quelbrane_engine
{
class ClockSessionHooks;

/** The instrument's beat clock: a tempo, a position over a period of 64 beats in clock
    milliseconds (500 per beat at every tempo), a running state, and change flags that any
    thread raises and the beat device's timer delivers to the listeners.

    Owned by `SessionBeatDevice`. Threads: the audio thread advances, seeks, starts, stops
    and resets it inside the session's block; other threads (message thread, MIDI threads)
    call the same operations only while holding the session processor's callback lock, so the
    operations that change the clock never overlap. Queries are safe from any thread: every
    field is a relaxed atomic, so a reader on another thread sees each value whole, possibly
    from the previous block, as the consumers expect. The change flags are raised and cleared
    by compare-and-swap, so a change is never lost nor delivered twice.

    Running-state changes reach the listeners on the message thread: at once when the clock
    is started or stopped there, otherwise from the device's next timer tick. */
class BeatClock : public clocks::BeatClock
{
public:
    static constexpr double referenceTempo = 120.0;
    static constexpr double beatMs = clocks::clockMsPerBeat;
    static constexpr double periodBeats = 64.0;
    static constexpr double periodMs = periodBeats * beatMs;
    /** Two doubles closer than this count as equal. */
    static constexpr double sameValueTolerance = 2.220446049250313e-16;
    /** A beat position within this many beats of a whole beat counts as on it. */
    static constexpr double beatRoundingTolerance = 0.01;

    BeatClock();
    ~BeatClock() override;

    BeatClock (const BeatClock&) = delete;
    BeatClock& operator= (const BeatClock&) = delete;

    /** The session's hooks; null (the default) tells nobody. Set before the clock is shared. */
    void setSessionHooks (ClockSessionHooks* hooks) { sessionHooks = hooks; }

    void prepare (double sampleRate);

    /** Moves the position by the duration of numSamples at the current tempo, wrapping at
        the period. Only while running; nothing moves while the tempo is 0. Audio thread. */
    void advance (int numSamples);

    /** Starts running (listeners told); when position >= 0 also moves there. */
    void start (double position);
    void stop();
    void reset();

    /** Negative and non-finite tempos count as 0. keepBase leaves the base tempo as it was. */
    void setTempo (double bpm, bool keepBase);

    /** Puts the position at realMs of real time from the start at the current tempo. */
    void seekMs (double realMs);
    void seekBeats (double beats);

    // clocks::BeatClock
    double getPreviousBoundaryDistance (int quantizeIndex, double offsetMs) const override;
    double getNextBoundaryDistance (int quantizeIndex, double offsetMs) const override;
    using clocks::BeatClock::getTempo;
    double getTempo() const override { return tempo.load (std::memory_order_relaxed); }
    double getBaseTempo() const override { return baseTempo.load (std::memory_order_relaxed); }
    bool isRunning() const override { return running.load (std::memory_order_relaxed); }
    /** The tempo ratio: clock milliseconds per real millisecond. */
    double getRateFactor() const override { return tempoRatio.load (std::memory_order_relaxed); }
    bool isSyncSource() const override { return true; }
    bool syncTo (const clocks::BeatClock& source, bool tempoOnly, int grid, bool tempoArgument, bool reportJump) override;

    bool isStopped() const { return stopped.load (std::memory_order_relaxed) && ! isRunning(); }
    bool isFreeRunning() const { return seekFlag.load (std::memory_order_relaxed) == 0; }
    /** Clears the jumped flag and answers whether it was set. */
    bool hasJumped();

    /** Clock milliseconds inside the current period, [0, period) after each advance. */
    double getPosition() const { return position.load (std::memory_order_relaxed); }
    int getBeatInPeriod() const;
    double getBeatPositionInPeriod() const;
    /** Progress 0..1 inside the current unit of the quantise index; 0 above index 10. */
    double getPhase (int quantizeIndex) const;
    double getBeatCount() const { return beatCount.load (std::memory_order_relaxed); }
    std::int64_t getSampleCount() const { return sampleCount.load (std::memory_order_relaxed); }
    /** The latest continuous move in real milliseconds; 0 after a jump. */
    double getLastMoveMs() const;
    double getSampleRate() const { return sampleRate.load (std::memory_order_relaxed); }

    /** Each clears its flag and, when it was set, tells every listener. Message thread. */
    void deliverTempoChange();
    void deliverPositionChange();
    void deliverRunningChange();

    /** While held, a running change made on the message thread waits like one made on
        another thread, and the last release delivers it: a caller that starts or stops the
        clock under the session processor's callback lock holds the delivery around the
        lock, so no listener runs while the audio thread is kept out. Message thread. */
    void holdRunningDelivery() noexcept { ++runningDeliveryHolds; }
    void releaseRunningDelivery();

private:
    double positionModuloPeriod() const;
    int beatAtOrAfter (double m) const;
    // The whole beat of m clock-ms: the nearest one within the rounding tolerance, else the
    // next one up (upwards) or down.
    int wholeBeatOf (double m, bool upwards) const;
    void raise (std::int32_t& flag);
    bool clear (std::int32_t& flag);
    void runningChanged();
    void setPosition (double newPosition);

    template <typename T>
    using Value = std::atomic<T>;

    Value<double> tempo { referenceTempo };
    Value<double> baseTempo { referenceTempo };
    Value<double> sampleRate { 0.0 };
    Value<double> position { 0.0 };
    Value<double> lastMove { 0.0 };
    Value<bool> running { false };
    Value<double> period { periodMs };
    Value<double> beatLength { beatMs };
    Value<double> msPerSample { 0.0 };
    Value<double> tempoRatio { 1.0 };
    Value<bool> stopped { true };
    mutable Value<double> periodProgress { 0.0 };
    Value<std::int64_t> sampleCount { 0 };
    Value<double> beatCount { 0.0 };
    Value<std::int32_t> seekFlag { 0 };

    // Advances count samples from an anchor instead of adding each block's step, so the
    // position carries one rounding, not one per block, and boundaries stay sample-exact
    // over long runs. Audio-side only: the operations that change the clock never overlap.
    double anchorPosition = 0.0;
    std::int64_t anchorSamples = 0;

    // Raised and cleared only by compare-and-swap (core/Atomics.h), from any thread.
    std::int32_t tempoChanged = 0;
    std::int32_t positionChanged = 1;
    std::int32_t jumped = 0;
    std::int32_t runningStateChanged = 0;
    // Message thread only (read by runningChanged only there).
    int runningDeliveryHolds = 0;

    ClockSessionHooks* sessionHooks = nullptr;
};
} // namespace quelbrane_engine
