/*
 * Every tap appends a time, trims the history and works the tempo out afresh from the newest
 * steady run. tapAt holds the lock throughout, and countConsistentTaps relies on that lock instead
 * of taking its own. Older taps are erased only once a run is found, so a failed tap can still
 * become part of a later one.
 */
#include "engine/graph/tap/TempoTapper.h"

#include "foundation/core/TimerSource.h"

#include <algorithm>

namespace quelbrane_engine
{
TempoTapper::TempoTapper() : TempoTapper (core::TimerSource::getCurrent()) {}

TempoTapper::TempoTapper (core::TimerSource& source) : timeSource (source)
{
    // One above the limit because tapAt appends before it trims, so 17 times fit without a
    // reallocation.
    tapTimes.reserve (maximumTaps + 1);
}

TempoTapper::~TempoTapper() = default;

bool TempoTapper::tap()
{
    return tapAt (timeSource.getMillisecondCounterHiRes());
}

bool TempoTapper::tapAt (double milliseconds)
{
    const std::lock_guard<std::mutex> guard (lock);
    tapTimes.push_back (milliseconds);
    if (tapTimes.size() > maximumTaps)
        tapTimes.erase (tapTimes.begin(), tapTimes.end() - static_cast<std::ptrdiff_t> (maximumTaps));

    const std::size_t consistent = countConsistentTaps();
    if (consistent < 4)
    {
        tempo = 0.0;
        return false;
    }
    tapTimes.erase (tapTimes.begin(), tapTimes.end() - static_cast<std::ptrdiff_t> (consistent));

    // The intervals add up to last minus first: taps at 700, 1200, 1700 and 2200 give 1500 / 3 =
    // 500 ms, so 120 bpm.
    const double meanInterval = (tapTimes.back() - tapTimes.front()) / static_cast<double> (consistent - 1);
    tempo = meanInterval > 0.0 ? std::clamp (60000.0 / meanInterval, lowestTempo, highestTempo) : 0.0;
    return tempo >= lowestTempo && tempo <= highestTempo;
}

double TempoTapper::getTempo() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return tempo;
}

std::size_t TempoTapper::countConsistentTaps() const
{
    const std::size_t n = tapTimes.size();
    if (n < 4)
        return 0;
    std::size_t first = n;
    // Starts at the newest four taps and grows the run backwards: with n = 5, i is 1, then 0.
    for (std::size_t i = n - 3; i-- > 0;)
    {
        double shortest = tapTimes[i + 1] - tapTimes[i];
        double longest = shortest;
        for (std::size_t j = i + 1; j + 1 < n; ++j)
        {
            const double interval = tapTimes[j + 1] - tapTimes[j];
            shortest = std::min (shortest, interval);
            longest = std::max (longest, interval);
        }
        // Taps at the same instant (or out of order) make no rhythm.
        if (shortest <= 0.0)
            break;
        const double fast = 60000.0 / shortest;
        const double slow = 60000.0 / longest;
        // Intervals of 400 and 500 ms are 150 and 120 bpm: 135 * 0.1 = 13.5 does not exceed 30, so
        // the run ends.
        if (! ((fast + slow) * 0.5 * consistencyBand > fast - slow))
            break;
        first = i;
    }
    return first == n ? 0 : n - first;
}
} // namespace quelbrane_engine
