#pragma once

#include <array>
#include <vector>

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

/** Clock milliseconds per beat at every tempo (real milliseconds at 120 bpm). */
inline constexpr double clockMsPerBeat = 500.0;

/** Tempos at or above this (and 0) have no quantise lengths. */
inline constexpr double quantizeTempoLimit = 1000.0;

class BeatClock;

/** Hears a beat clock's changes. Position and tempo changes arrive on the message thread
    from the clock owner's timer, at most one of each per tick; running-state changes arrive
    on the message thread too (at once when the clock was started or stopped there, else at
    the owner's next tick). Every operation has an empty default body. */
class BeatClockListener
{
public:
    virtual ~BeatClockListener() = default;

    /** The position changed; value is always 0. */
    virtual void beatClockChanged (BeatClock& clock, int value);

    /** The tempo changed; value is always 0. */
    virtual void beatClockTempoChanged (BeatClock& clock, int value);

    virtual void beatClockRunningChanged (BeatClock& clock);
};

/** The tempo and position source that quantised actions and the column mini-effect ask
    for the distance to the boundaries of a beat grid, with the list of its listeners.

    The clock advances once per audio block and never looks inside a block: callers read
    the distances at the start of a block and place their action inside it themselves.
    Distances are in real milliseconds, that is the clock's own distance divided by its
    rate factor (1.0 unless the clock runs at another rate than real time). An offset
    moves every boundary of the grid earlier by that many milliseconds.

    The clock's owner advances it on the audio thread before the consumers of the block
    run; the queries below are made from the audio thread and must not block. The listener
    list is changed and notified on the message thread only. */
class BeatClock
{
public:
    virtual ~BeatClock() = default;

    /** Milliseconds, zero or negative, from the clock's position back to the most recent
        boundary of the grid of quantizeIndex shifted by offsetMs; 0 while stopped. */
    virtual double getPreviousBoundaryDistance (int quantizeIndex, double offsetMs) const = 0;

    /** Milliseconds, zero or positive, from the clock's position to the next boundary of
        the same grid; 0 while stopped. A position on a whole-beat boundary is 0 both ways;
        the engine clock answers the next or previous line for a position on a line inside a
        beat (grids finer than a beat). */
    virtual double getNextBoundaryDistance (int quantizeIndex, double offsetMs) const = 0;

    /** The nearer of the two distances above; on a tie the next one; 0 while stopped. */
    virtual double getNearestBoundaryDistance (int quantizeIndex, double offsetMs) const;

    /** Beats per minute. */
    virtual double getTempo() const = 0;

    /** The tempo the clock returns to after following another source; the tempo itself
        unless the clock keeps a base of its own. */
    virtual double getBaseTempo() const { return getTempo(); }

    /** The tempo, or with base true the base tempo. */
    double getTempo (bool base) const { return base ? getBaseTempo() : getTempo(); }

    virtual bool isRunning() const = 0;

    /** The factor by which the distances above are scaled to real time; 1.0 at construction. */
    virtual double getRateFactor() const = 0;

    /** Whether other clocks may follow this one with syncTo. */
    virtual bool isSyncSource() const { return false; }

    /** Follows another clock's tempo and, unless tempoOnly, its position on a grid; answers
        whether a reported jump happened. This interface follows nothing. */
    virtual bool syncTo (const BeatClock& source, bool tempoOnly, int grid, bool tempoArgument, bool reportJump);

    /** Real milliseconds of one step of the grid of quantizeIndex at the current tempo (a
        beat for indices above 10); 0 unless 0 < tempo < 1000. */
    virtual double getQuantizeLengthMs (int quantizeIndex) const;

    /** Whether the clock runs backwards; quantised actions then take the previous boundary
        as the one ahead. */
    virtual bool isReversed() const { return false; }

    /** Appends a listener unless it is already listed. Message thread. */
    void addListener (BeatClockListener* listener);

    /** Removes the first occurrence of the listener when listed. Message thread. */
    void removeListener (BeatClockListener* listener);

protected:
    /** Each calls every listener in list order. Message thread. */
    void notifyPositionChanged();
    void notifyTempoChanged();
    void notifyRunningChanged();

private:
    std::vector<BeatClockListener*> listeners;
};
} // namespace clocks
