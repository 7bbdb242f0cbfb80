/*
 * Estimates how many beats a clip holds and at what tempo, from its length and an optional tempo
 * hint. estimateBeats doubles a beat count until it fits the length, then adjustBpmToHint halves
 * or doubles the result towards the hint; long clips are counted straight from a tempo. A missing
 * tempo falls back to the registered session's pack tempo, which a mutex guards, then to a
 * default.
 */
#include "engine/pads/BeatEstimate.h"

#include "engine/pads/PadSession.h"

#include <cmath>
#include <limits>
#include <mutex>

namespace quelbrane_engine
{
namespace
{
// Held while the session is asked and while it is cleared, so an import thread never
// calls a session whose destructor has already passed its clear.
std::mutex packTempoLock;
PadSession* packTempoSession = nullptr;

double packTempo()
{
    // The lock stays held during getPackBpm, so that call must not set or clear the session: the
    // mutex is not recursive.
    const std::lock_guard<std::mutex> lock (packTempoLock);
    return packTempoSession != nullptr ? packTempoSession->getPackBpm() : 0.0;
}

/** Whole part of value as an int; out-of-range and NaN values stay defined. */
int truncateToInt (double value) noexcept
{
    if (! (value == value))
        return 0;
    if (value >= static_cast<double> (std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= static_cast<double> (std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int> (value);
}
} // namespace

void setPackTempoSession (PadSession* session) noexcept
{
    const std::lock_guard<std::mutex> lock (packTempoLock);
    packTempoSession = session;
}

// Clears only if this session is still the registered one, so a late clear by an old session
// leaves its successor in place.
void clearPackTempoSession (PadSession* session) noexcept
{
    const std::lock_guard<std::mutex> lock (packTempoLock);
    if (packTempoSession == session)
        packTempoSession = nullptr;
}

// 2.5 gives 2 * round(1.25) = 2, and 3.5 gives 2 * round(1.75) = 4.
int roundHalfToEven (double value) noexcept
{
    double rounded = std::round (value);
    // std::round takes halves away from zero; the even neighbour wins instead.
    if (std::abs (value - std::trunc (value)) == 0.5)
        rounded = 2.0 * std::round (value / 2.0);
    return truncateToInt (rounded);
}

double validBpmOrZero (double bpm) noexcept
{
    return bpm > 50.0 && bpm < 300.0 ? bpm : 0.0;
}

int beatsAtTempo (double tempo, double seconds)
{
    if (tempo <= 0.0)
    {
        tempo = packTempo();
        if (tempo <= 0.0)
            tempo = beat_estimate::defaultBpm;
    }
    return truncateToInt (seconds / 60.0 * tempo);
}

// For bpm 160, 8 beats and hint 85, 320 is out of range and 80 lies nearer than 160, so the result
// is 80 and 4 beats. On a tie the earlier factor wins; with no candidate in range nothing changes.
void adjustBpmToHint (double hint, double& bpm, int& beats)
{
    constexpr double factors[] { 1.0, 0.5, 2.0 };
    double chosen = 0.0;
    double nearest = 0.0;
    for (const double factor : factors)
    {
        const double candidate = bpm * factor;
        if (candidate < 50.0 || candidate > 300.0)
            continue;
        const double distance = std::abs (candidate - hint);
        if (chosen == 0.0 || distance < nearest)
        {
            chosen = factor;
            nearest = distance;
        }
    }
    if (chosen == 0.5 || chosen == 2.0)
    {
        bpm *= chosen;
        beats = roundHalfToEven (beats * chosen);
    }
}

bool estimateBeats (double seconds, double& bpm, int& beats)
{
    using namespace beat_estimate;
    const double hint = bpm;
    const int beatsBefore = beats;

    int count = 1;
    double estimate = 0.0;
    if (seconds >= shortestSeconds)
    {
        bool fits = false;
        for (int n = 1; n <= 64 && ! fits; n *= 2)
        {
            // The first power of two whose beats at referenceBpm outlast the clip wins, so the
            // estimate always lies above referenceBpm.
            if (n * 60.0 / referenceBpm > seconds)
            {
                count = n;
                estimate = 60.0 * n / seconds;
                fits = true;
            }
        }
        if (! fits)
        {
            count = 1;
            estimate = 0.0;
        }
    }

    if (seconds > longestSeconds)
    {
        // The estimate stays equal to the hint, so bpm is left alone and only the beats change.
        count = beatsAtTempo (hint, seconds);
        estimate = hint;
    }
    else if (hint != 0.0)
    {
        adjustBpmToHint (hint, estimate, count);
    }

    // One beat halved is 0.5, which rounds to 0; the count then comes from the hint's tempo.
    if (count == 0)
        count = beatsAtTempo (hint, seconds);

    if (std::abs (estimate - hint) > std::numeric_limits<double>::epsilon())
        bpm = estimate;
    beats = count;
    return bpm != hint || beats != beatsBefore;
}
} // namespace quelbrane_engine
