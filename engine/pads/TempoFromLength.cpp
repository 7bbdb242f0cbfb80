/*
 * Finds a tempo for a media length by doubling the beat count until that many beats outlast it.
 */
#include "engine/pads/TempoFromLength.h"

#include <cmath>

namespace quelbrane_engine
{
bool tempoFromLength (double seconds, double& bpm, int& beats)
{
    using namespace tempo_from_length;
    if (! std::isfinite (seconds) || seconds < shortestSeconds)
        return false;
    const double beatSeconds = 60.0 / referenceBpm;
    for (int count = 1; count <= 64; count *= 2)
    {
        // For 2 s, 2 beats are too short and 4 last 2.82 s, giving 120 BPM.
        if (seconds < count * beatSeconds)
        {
            const double tempo = 60.0 * count / seconds;
            const bool changed = tempo != bpm || count != beats;
            bpm = tempo;
            beats = count;
            return changed;
        }
    }
    return false;
}
} // namespace quelbrane_engine
