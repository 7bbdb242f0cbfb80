/*
 * Keeps a musical position that moves with the audio blocks and measures how far the surrounding
 * grid lines lie from it. The position is in milliseconds scaled by tempo, so a beat and the
 * repeating period have the same length at every tempo above zero, and the rate factor converts to
 * and from real milliseconds. Block advances count samples from an anchor, which seeks, starts,
 * resets, syncs and tempo changes set anew. Changes raise flags that the deliver methods later
 * clear and turn into listener calls; only a running change can reach listeners at once. Nothing
 * advances until the clock runs with a valid sample rate and a tempo above zero.
 */
#include "engine/graph/clocks/BeatClock.h"

#include "engine/graph/clocks/ClockSessionHooks.h"
#include "foundation/core/Atomics.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cmath>

namespace quelbrane_engine
{
namespace beatclockdetail
{
// Tempos above this are taken as this: far beyond any musical use, and low enough that
// sample counts times the tempo stay finite, so no position ever becomes infinite or NaN.
constexpr double maximumTempo = 1.0e6;

// Grid multiples in beats of the indices 5..9 (2 to 32 beats).
int wholeBeatMultiple (int quantizeIndex)
{
    // Index 5 gives 1 << 1 = 2 beats and index 9 gives 1 << 5 = 32. Callers check the range first,
    // because an index below 4 would shift by a negative amount.
    return 1 << (quantizeIndex - 4);
}

// Parts of a beat of the indices 0..2 (1/16, 1/8, 1/4).
int beatDivisions (int quantizeIndex)
{
    return 16 >> quantizeIndex;
}

// Lines inside a beat count from strictly after the position; a position this close to a
// line (far below a sample at any rate) counts as on it, so rounding in the position
// cannot turn "on the line" into "just before it".
constexpr double onLineTolerance = 1.0e-9;

// The value itself when finite, else 0: host and controller input never turns into NaN.
double finiteOrZero (double value)
{
    // Infinity becomes 0 as well, so an infinite tempo request ends as tempo 0 and not as the
    // maximum.
    return std::isfinite (value) ? value : 0.0;
}
} // namespace beatclockdetail

BeatClock::BeatClock() = default;
BeatClock::~BeatClock() = default;

void BeatClock::prepare (double newSampleRate)
{
    // An unusable rate is stored as 0, which advance takes as a reason not to move and which
    // avoids a division by zero here.
    const double rate = std::isfinite (newSampleRate) && newSampleRate > 0.0 ? newSampleRate : 0.0;
    sampleRate.store (rate, std::memory_order_relaxed);
    msPerSample.store (rate > 0.0 ? 1000.0 / rate : 0.0, std::memory_order_relaxed);
}

void BeatClock::advance (int numSamples)
{
    const double rate = getSampleRate();
    const double currentPeriod = period.load (std::memory_order_relaxed);
    // At tempo 0 the period is 0: the position stands still instead of becoming NaN.
    if (! isRunning() || numSamples <= 0 || rate <= 0.0 || currentPeriod <= 0.0)
        return;

    const double old = getPosition();
    const double ratio = getRateFactor();
    const std::int64_t samples = getSampleCount() + numSamples;
    sampleCount.store (samples, std::memory_order_relaxed);
    beatCount.store (static_cast<double> (samples) * 1000.0 / rate * ratio / beatMs, std::memory_order_relaxed);

    anchorSamples += numSamples;
    // 25 / 3 is 1000 / 120: at 120 bpm a sample moves the position by its real duration, at 60 bpm
    // by half of it. Multiplying the samples since the anchor, instead of adding a step per block,
    // keeps rounding errors from piling up.
    const double unwrapped = anchorPosition + static_cast<double> (anchorSamples) * getTempo() * 25.0 / (3.0 * rate);
    double moved = std::fmod (unwrapped, currentPeriod);
    if (moved < 0.0)
        moved += currentPeriod;
    // Re-anchoring at each wrap keeps the sample count small. Between wraps the anchor has to stay
    // where it is, so this method stores the position directly and not through setPosition.
    if (unwrapped >= currentPeriod || unwrapped < 0.0)
    {
        anchorPosition = moved;
        anchorSamples = 0;
    }

    lastMove.store (0.0, std::memory_order_relaxed);
    if (std::abs (moved - old) <= sameValueTolerance)
        return;

    position.store (moved, std::memory_order_relaxed);
    raise (positionChanged);

    // The first block after a seek consumes the flag and leaves the last move at 0, so the seek is
    // not reported as playing time.
    if (seekFlag.load (std::memory_order_relaxed) == 1)
    {
        seekFlag.store (0, std::memory_order_relaxed);
        return;
    }
    // A position that went down has wrapped, so the old one is shifted back a period. With a
    // period of 1000, going from 990 to 10 counts from -10 and gives a move of 20.
    const double from = old > moved ? old - currentPeriod : old;
    lastMove.store (moved - from, std::memory_order_relaxed);
}

// A negative or NaN position means "go on from where the clock is": it fails the comparison below,
// and then neither the position nor the tempo flag is touched.
void BeatClock::start (double newPosition)
{
    stopped.store (false, std::memory_order_relaxed);
    if (! isRunning())
    {
        running.store (true, std::memory_order_relaxed);
        runningChanged();
    }
    if (newPosition >= 0.0)
    {
        if (std::abs (newPosition - getPosition()) > sameValueTolerance)
        {
            setPosition (newPosition);
            raise (positionChanged);
            raise (jumped);
        }
        raise (tempoChanged);
    }
}

void BeatClock::stop()
{
    if (isRunning())
    {
        running.store (false, std::memory_order_relaxed);
        runningChanged();
    }
    // Set even when the clock was not running, since syncTo only starts a clock that is marked
    // stopped.
    stopped.store (true, std::memory_order_relaxed);
}

void BeatClock::reset()
{
    if (getPosition() != 0.0)
    {
        raise (positionChanged);
        raise (jumped);
    }
    // Done even at position 0, because the anchor may still have samples counted on it.
    setPosition (0.0);
    raise (tempoChanged);
    seekFlag.store (0, std::memory_order_relaxed);
    if (! isRunning())
    {
        stopped.store (true, std::memory_order_relaxed);
        // A running clock recomputes this in getPhase; a halted one would go on showing its old
        // phase.
        periodProgress.store (0.0, std::memory_order_relaxed);
    }
}

// With keepBase the base tempo stays behind, and while the two differ syncTo no longer takes over
// the source's tempo.
void BeatClock::setTempo (double bpm, bool keepBase)
{
    const double t = std::min (std::max (beatclockdetail::finiteOrZero (bpm), 0.0), beatclockdetail::maximumTempo);
    if (std::abs (t - getTempo()) <= sameValueTolerance)
        return;

    tempo.store (t, std::memory_order_relaxed);
    raise (tempoChanged);
    if (! keepBase)
        baseTempo.store (t, std::memory_order_relaxed);

    if (t == 0.0)
    {
        beatLength.store (0.0, std::memory_order_relaxed);
        period.store (0.0, std::memory_order_relaxed);
    }
    else
    {
        const double oldPeriod = period.load (std::memory_order_relaxed);
        // Keeps the place within the period. Coming from tempo 0 there is no old period, so the
        // position returns to 0.
        const double fraction = oldPeriod > 0.0 ? getPosition() / oldPeriod : 0.0;
        tempoRatio.store (t / referenceTempo, std::memory_order_relaxed);
        beatLength.store (beatMs, std::memory_order_relaxed);
        period.store (periodMs, std::memory_order_relaxed);
        const double kept = fraction * periodMs;
        const double old = getPosition();
        if (kept != old)
        {
            raise (positionChanged);
            // Scaling there and back can change the last digits of the position; only a difference
            // of more than one sample counts as a jump.
            if (std::abs (kept - old) > msPerSample.load (std::memory_order_relaxed))
                raise (jumped);
        }
        // The ratio changed: later advances count from here.
        setPosition (kept);
    }

    // Called last, so that the hook finds tempo, period and position already settled. An unchanged
    // tempo returns early and never gets here.
    if (sessionHooks != nullptr)
        sessionHooks->beatClockTempoChanged (*this);
}

void BeatClock::seekMs (double realMs)
{
    lastMove.store (0.0, std::memory_order_relaxed);
    const double ratio = getRateFactor();
    // Real time becomes position time: at a ratio of 0.5, seeking to 1000 ms sets the position to
    // 500. The sample count below reverses this, 500 / 0.5 * 48000 / 1000 = 48000 samples at 48
    // kHz.
    const double target = beatclockdetail::finiteOrZero (realMs) * ratio;
    const double old = getPosition();
    if (std::abs (target - old) > sameValueTolerance)
    {
        setPosition (target);
        raise (positionChanged);
        // The first seek since the last moving block only sets the flag; a further one before that
        // block records its distance as the last move.
        if (seekFlag.load (std::memory_order_relaxed) == 0)
            seekFlag.store (1, std::memory_order_relaxed);
        else
            lastMove.store (target - old, std::memory_order_relaxed);
    }
    if (ratio != 0.0)
    {
        const double now = getPosition();
        sampleCount.store (static_cast<std::int64_t> (now / ratio * getSampleRate() / 1000.0), std::memory_order_relaxed);
        beatCount.store (now / beatMs, std::memory_order_relaxed);
    }
}

void BeatClock::seekBeats (double beats)
{
    // The division cancels the ratio that seekMs multiplies by. At tempo 0 the beat length is 0,
    // so the target becomes position 0.
    seekMs (beatLength.load (std::memory_order_relaxed) * beats / getRateFactor());
}

double BeatClock::positionModuloPeriod() const
{
    const double p = period.load (std::memory_order_relaxed);
    if (p <= 0.0)
        return 0.0;
    // A seek may leave the position outside the period, and fmod keeps the sign, so a negative
    // remainder is lifted by one period.
    const double m = std::fmod (getPosition(), p);
    return m < 0.0 ? m + p : m;
}

int BeatClock::wholeBeatOf (double m, bool upwards) const
{
    const double beat = beatLength.load (std::memory_order_relaxed);
    if (std::abs (m) <= beatRoundingTolerance || beat <= 0.0)
        return 0;
    const double b = m / beat;
    const double nearest = std::round (b);
    // A position within the tolerance of a beat counts as on it, whichever way it would round.
    if (std::abs (b - nearest) <= beatRoundingTolerance)
        return static_cast<int> (nearest);
    // 2.3 beats give 3 upwards and 2 downwards. Upwards, the result can be the beat that ends the
    // period, one past the last beat inside it.
    return static_cast<int> (upwards ? std::ceil (b) : std::floor (b));
}

int BeatClock::beatAtOrAfter (double m) const
{
    return wholeBeatOf (m, true);
}

int BeatClock::getBeatInPeriod() const
{
    return wholeBeatOf (positionModuloPeriod(), false);
}

double BeatClock::getBeatPositionInPeriod() const
{
    const double m = positionModuloPeriod();
    const double beat = beatLength.load (std::memory_order_relaxed);
    return std::abs (m) <= beatRoundingTolerance || beat <= 0.0 ? 0.0 : m / beat;
}

// Returns real milliseconds, never negative, and 0 when the clock has no running grid. It finds
// the next whole beat, narrows or widens that to the grid, then applies the offset, which moves
// the lines earlier when positive.
double BeatClock::getNextBoundaryDistance (int quantizeIndex, double offsetMs) const
{
    const double p = period.load (std::memory_order_relaxed);
    const double ratio = getRateFactor();
    if (! isRunning() || getTempo() == 0.0 || p <= 0.0 || ratio <= 0.0)
        return 0.0;

    const double m = positionModuloPeriod();
    const double beat = beatLength.load (std::memory_order_relaxed);
    double target = 0.0;
    double step = beat;
    if (quantizeIndex == 10)
    {
        target = p;
        step = periodBeats * beat;
    }
    else
    {
        int n = beatAtOrAfter (m);
        if (quantizeIndex >= 5 && quantizeIndex <= 9)
        {
            const int multiple = beatclockdetail::wholeBeatMultiple (quantizeIndex);
            // Rounds up to the next multiple: beat 5 on the 4-beat grid gives (5 + 3) / 4 * 4 = 8.
            n = (n + multiple - 1) / multiple * multiple;
            step = multiple * beat;
        }
        target = n * beat;
        if (quantizeIndex == 3)
        {
            step = beat / 2.0;
            if (target - m > step + beatclockdetail::onLineTolerance)
                target -= step;
        }
        else if (quantizeIndex >= 0 && quantizeIndex <= 2)
        {
            const int parts = beatclockdetail::beatDivisions (quantizeIndex);
            step = beat / parts;
            const double ahead = target - m;
            // Steps back from the beat by as many parts as still leave the line ahead. With a beat
            // of 500, index 1 and m = 1100, the target is 1500 and the part 62.5; six parts (375)
            // fit into the 400 ahead, so the line is 1125.
            for (int k = parts - 1; k >= 1; --k)
                if (ahead > k * step + beatclockdetail::onLineTolerance)
                {
                    target -= k * step;
                    break;
                }
        }
    }

    constexpr double tolerance = beatclockdetail::onLineTolerance;
    double x = target - beatclockdetail::finiteOrZero (offsetMs);
    // One step is corrected at most, which covers offsets of up to one step either way. With whole
    // beats of 500, m = 1100 and an offset of 450, the line at 1500 moves to 1050, already passed,
    // so 1550 is taken.
    if (m > x + tolerance)
        x += step;
    // The start of the period is a boundary of the 64-beat grid too: a position on it is 0
    // away from it, as every other grid answers on its own boundaries.
    else if (x - m > step + tolerance || (quantizeIndex == 10 && x - m >= step - tolerance))
    {
        x -= step;
        if (x < 0.0)
            x += p * std::ceil (-x / p);
    }
    // The tolerance can accept a line slightly behind the position, hence the floor at 0.
    return std::max (0.0, (x - m) / ratio);
}

// The mirror of getNextBoundaryDistance: the result is zero or negative, and callers negate it to
// get the time since the line.
double BeatClock::getPreviousBoundaryDistance (int quantizeIndex, double offsetMs) const
{
    const double p = period.load (std::memory_order_relaxed);
    const double ratio = getRateFactor();
    if (! isRunning() || getTempo() == 0.0 || p <= 0.0 || ratio <= 0.0)
        return 0.0;

    const double m = positionModuloPeriod();
    const double beat = beatLength.load (std::memory_order_relaxed);
    double target = 0.0;
    double step = beat;
    if (quantizeIndex == 10)
    {
        step = periodBeats * beat;
    }
    else
    {
        int n = getBeatInPeriod();
        if (quantizeIndex >= 5 && quantizeIndex <= 9)
        {
            const int multiple = beatclockdetail::wholeBeatMultiple (quantizeIndex);
            n = n / multiple * multiple;
            step = multiple * beat;
        }
        target = n * beat;
        if (quantizeIndex == 3)
        {
            step = beat / 2.0;
            if (m - target > step + beatclockdetail::onLineTolerance)
                target += step;
        }
        else if (quantizeIndex >= 0 && quantizeIndex <= 2)
        {
            const int parts = beatclockdetail::beatDivisions (quantizeIndex);
            step = beat / parts;
            const double behind = m - target;
            for (int k = parts - 1; k >= 1; --k)
                if (behind > k * step + beatclockdetail::onLineTolerance)
                {
                    target += k * step;
                    break;
                }
        }
    }

    constexpr double tolerance = beatclockdetail::onLineTolerance;
    double x = target - beatclockdetail::finiteOrZero (offsetMs);
    // The offset pushed the line past the position, so the one before it counts. With beats of
    // 500, m = 1100 and an offset of -200, the line at 1000 moves to 1200 and 700 is used. Near
    // the start of the period this may be negative, which fmod preserves.
    if (x > m + tolerance)
        return std::min (0.0, (std::fmod (x - step, p) - m) / ratio);
    if (m - x > step + tolerance)
        return std::min (0.0, (std::fmod (x + step, p) - m) / ratio);
    return std::min (0.0, (x - m) / ratio);
}

// Although const, this refreshes the stored progress while the clock runs, even for an index out
// of range. Once the clock halts, the stored value keeps the phase frozen.
double BeatClock::getPhase (int quantizeIndex) const
{
    if (isRunning())
    {
        const double length = getQuantizeLengthMs (10);
        // Without a valid tempo there is no period to be inside of.
        periodProgress.store (length > 0.0 ? -getPreviousBoundaryDistance (10, 0.0) / length : 0.0, std::memory_order_relaxed);
    }
    if (quantizeIndex < 0 || quantizeIndex > 10)
        return 0.0;
    const double progress = periodProgress.load (std::memory_order_relaxed);
    // Progress through the period times the grid lengths it holds, keeping the fraction: in 64
    // beats, a 4-beat grid at progress 0.3 gives 16 * 0.3 = 4.8, so phase 0.8.
    return std::fmod (periodBeats / clocks::getQuantizeBeats (quantizeIndex) * progress, 1.0);
}

double BeatClock::getLastMoveMs() const
{
    const double ratio = getRateFactor();
    return ratio == 0.0 ? 0.0 : lastMove.load (std::memory_order_relaxed) / ratio;
}

bool BeatClock::hasJumped()
{
    // Reading clears the flag, so several jumps between two calls are reported once, and to the
    // first caller only.
    return core::atomicCompareExchange32 (jumped, 1, 0) == 1;
}

bool BeatClock::syncTo (const clocks::BeatClock& source, bool tempoOnly, int grid, bool tempoArgument, bool reportJump)
{
    if (! source.isSyncSource())
        return false;
    // The tempo comes first because the beat length read further down depends on it.
    if (std::abs (getTempo() - getBaseTempo()) <= sameValueTolerance)
        setTempo (source.getTempo (tempoArgument), false);
    if (tempoOnly)
        return false;
    if (isStopped() && source.isRunning())
        start (0.0);
    if (isRunning() != source.isRunning())
        return false;

    const double beat = beatLength.load (std::memory_order_relaxed);
    const double now = getPosition();
    double e = now;
    // Keeps this clock's group inside the period and takes the source's place in the group.
    const auto inGroup = [&] (double groupBeats, double groupsPerPeriod, int index) {
        const double group = groupBeats * beat;
        // With beats of 500 and 4-beat groups, a clock at 5300 is in group 2, which starts at
        // 4000; a source 700 into its own group gives 4700.
        return std::fmod (std::floor (now / group), groupsPerPeriod) * group - source.getPreviousBoundaryDistance (index, 0.0);
    };
    if (beat > 0.0)
    {
        // Grid 8 takes the source's place alone, without a group of this clock. A grid not listed
        // here leaves e at the current position, so nothing moves.
        if (grid == 8)
            e = -source.getPreviousBoundaryDistance (8, 0.0);
        else if (grid == 7)
            e = inGroup (8.0, 8.0, 7);
        else if (grid == 6)
            e = inGroup (4.0, 4.0, 6);
        else if (grid == 4)
            e = inGroup (1.0, 16.0, 4);
    }

    if (std::abs (e - now) <= sameValueTolerance)
        return false;
    setPosition (e);
    raise (positionChanged);
    if (! reportJump)
        return false;
    raise (jumped);
    return true;
}

void BeatClock::deliverTempoChange()
{
    // The flag is cleared before the listeners are called, so a change they cause is kept for the
    // next delivery.
    if (clear (tempoChanged))
        notifyTempoChanged();
}

void BeatClock::deliverPositionChange()
{
    if (clear (positionChanged))
        notifyPositionChanged();
}

void BeatClock::deliverRunningChange()
{
    if (clear (runningStateChanged))
        notifyRunningChanged();
}

void BeatClock::releaseRunningDelivery()
{
    // Only the release of the last hold delivers what was raised meanwhile; a release without a
    // hold does nothing.
    if (runningDeliveryHolds > 0 && --runningDeliveryHolds == 0)
        deliverRunningChange();
}

void BeatClock::raise (std::int32_t& flag)
{
    // Raising a flag that is already up changes nothing, so any number of changes before a
    // delivery become one notification.
    core::atomicCompareExchange32 (flag, 0, 1);
}

bool BeatClock::clear (std::int32_t& flag)
{
    return core::atomicCompareExchange32 (flag, 1, 0) == 1;
}

void BeatClock::runningChanged()
{
    // The listener list belongs to the message thread: from there listeners hear it at once;
    // from the audio or a MIDI thread the flag waits for the device's timer.
    if (juce::MessageManager::existsAndIsCurrentThread() && runningDeliveryHolds == 0)
        notifyRunningChanged();
    else
        raise (runningStateChanged);
}

// Position and anchor have to change together, or the next advance would continue from the old
// anchor and undo the move. Flags are left to the caller.
void BeatClock::setPosition (double newPosition)
{
    position.store (newPosition, std::memory_order_relaxed);
    anchorPosition = newPosition;
    anchorSamples = 0;
}
} // namespace quelbrane_engine
