#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>

namespace vorx
{
/** The time left until the boundary of a quantised action, counted down block by block so
    that the owner of the action can fire it inside the very block that contains its
    boundary, on the boundary's sample:

        countdown.setSampleRate (rate);                      // at prepare
        double offsetMs = numSamples * 1000.0 / rate;        // each block, audio thread
        if (countdown.consumeMs (offsetMs))
            action.fire();                                   // takes effect from sample
                                                             // countdown.toSampleOffset (offsetMs)

    A boundary belongs to the block that holds the first sample at or after it, so the
    offset a countdown reports always lies inside the block it was consumed with.

    With a sample rate set, the countdown counts whole samples: a wait given in
    milliseconds is turned into the number of samples before its boundary's sample once,
    when it is loaded, and every block then takes away its own whole number of samples, so
    a wait of any length (an hour at 192 kHz) ends on exactly its sample; nothing is
    summed in floating point. Only without a rate (no samples to count) does the wait
    shrink in milliseconds.

    Threads: the audio thread loads (QuantizedAction::process) and consumes the countdown;
    a control thread resets it when it re-arms the action. The count is one atomic 64-bit
    value and consuming writes back with a compare-and-swap, so a reset made during a
    consume is never overwritten. The boundary's place within its sample is written with
    the load and read with the fire, both on the audio thread. The sample rate is set at
    prepare, before rendering. */
class QuantizeCountdown
{
public:
    QuantizeCountdown() = default;
    QuantizeCountdown (const QuantizeCountdown&) = delete;
    QuantizeCountdown& operator= (const QuantizeCountdown&) = delete;

    /** Clears both remainders; the tolerance becomes one sample (0 for a rate of 0). */
    void setSampleRate (double rate) noexcept;
    double getSampleRate() const noexcept { return sampleRate; }
    double getToleranceMs() const noexcept { return toleranceMs; }

    /** The least time a countdown holds: a boundary on the first sample of the next block
        it consumes (a countdown of 0 is idle). */
    static constexpr double boundaryAtBlockStartMs = std::numeric_limits<double>::min();

    /** Loads the wait to the boundary; with a sample rate it is counted from here on in
        samples (see the class comment). 0 or less leaves the countdown idle. */
    void setRemainingMs (double ms) noexcept;
    /** The wait left: whole samples before the boundary's sample, in milliseconds
        (boundaryAtBlockStartMs for a boundary on the next block's first sample). */
    double getRemainingMs() const noexcept;

    /** Counting from a number of samples instead: the samples before the boundary's sample,
        0 for a boundary on the next block's first sample; a negative count leaves the
        countdown idle. */
    void setRemainingSamples (std::int32_t samples) noexcept;
    std::int32_t getRemainingSamples() const noexcept;
    bool isSamplesMode() const noexcept { return samplesMode.load(); }

    bool isActive() const noexcept { return countedSamples.load() > 0 || remainingMs.load() > 0.0; }
    void reset() noexcept;

    /** Consumes one block of blockMs milliseconds (a whole number of samples at the rate).
        Returns true when the boundary lies in this block, with blockMs set to its offset in
        the block (< the block's length) and the countdown ended; otherwise the remaining
        time shrinks by the block. */
    bool consumeMs (double& blockMs) noexcept;

    /** The same in samples: true when the boundary's sample lies within the next n
        samples, with n set to its offset (0 to n - 1); a boundary on the first sample after
        them stays loaded and fires with the next block, at offset 0. */
    bool consumeSamples (std::int32_t& n) noexcept;

    /** The sample of a block at which an offset reported by consumeMs takes effect: the
        first sample at or after it. */
    int toSampleOffset (double offsetMs) const noexcept;

private:
    /** Takes n samples from the count; answers the boundary's offset in them, or -1. */
    std::int64_t consumeCounted (std::int64_t n) noexcept;
    bool consumeUncounted (double& blockMs) noexcept;
    void loadCount (std::int64_t samplesBefore, double fraction) noexcept;

    // Samples before the boundary's sample plus one, so that a boundary on the next
    // block's first sample stays loaded; 0 is idle. Used while a sample rate is set.
    std::atomic<std::int64_t> countedSamples { 0 };
    // How far the boundary lies before its sample, in samples (from just under 0 to just
    // under 1): the offset reported in milliseconds is the boundary's own time.
    std::atomic<double> boundaryFraction { 0.0 };
    // The wait in milliseconds while no sample rate is set; 0 is idle.
    std::atomic<double> remainingMs { 0.0 };
    double sampleRate = 0.0;
    std::atomic<bool> samplesMode { false };
    double toleranceMs = 0.0;

    static_assert (std::atomic<std::int64_t>::is_always_lock_free, "the countdown is read on the audio thread");
    static_assert (std::atomic<double>::is_always_lock_free, "the countdown is read on the audio thread");
};
} // namespace vorx
