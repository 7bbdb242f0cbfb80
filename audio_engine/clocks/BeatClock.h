#pragma once

#include <array>

namespace clocks
{
/** Quantise index of "no quantisation": actions on this grid never wait for a boundary. */
inline constexpr int quantizeNone = 11;

/** Length in beats of the grid of a quantise index: 0 = 1/16 beat doubling up to 10 = 64
    beats; 0 for index 11 (none) and for any index outside 0..11. */
constexpr double getQuantizeBeats (int quantizeIndex) noexcept
{
    constexpr std::array<double, 11> beats { 0.0625, 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0, 32.0, 64.0 };
    return quantizeIndex >= 0 && quantizeIndex < static_cast<int> (beats.size()) ? beats[static_cast<std::size_t> (quantizeIndex)] : 0.0;
}

/** The tempo and position source that quantised actions and the column mini-effect ask
    for the distance to the boundaries of a beat grid.

    The clock advances once per audio block and never looks inside a block: callers read
    the distances at the start of a block and place their action inside it themselves.
    Distances are in real milliseconds, that is the clock's own distance divided by its
    rate factor (1.0 unless the clock runs at another rate than real time). An offset
    moves every boundary of the grid earlier by that many milliseconds.

    The clock's owner advances it on the audio thread before the consumers of the block
    run; the queries below are made from the audio thread and must not block. */
class BeatClock
{
public:
    virtual ~BeatClock() = default;

    /** Milliseconds, zero or negative, from the clock's position back to the most recent
        boundary of the grid of quantizeIndex shifted by offsetMs; 0 while stopped. */
    virtual double getPreviousBoundaryDistance (int quantizeIndex, double offsetMs) const = 0;

    /** Milliseconds, zero or positive, from the clock's position to the next boundary of
        the same grid; 0 while stopped. A position on a boundary is 0 both ways. */
    virtual double getNextBoundaryDistance (int quantizeIndex, double offsetMs) const = 0;

    /** Beats per minute. */
    virtual double getTempo() const = 0;

    virtual bool isRunning() const = 0;

    /** The factor by which the distances above are scaled to real time; 1.0 at construction. */
    virtual double getRateFactor() const = 0;
};
} // namespace clocks
