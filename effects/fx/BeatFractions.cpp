/*
 * Maps a normalised value to an entry of a beat table and a beat count back to a position, over
 * two constant tables whose values and labels run in parallel.
 */
#include "effects/fx/BeatFractions.h"

#include <cmath>

namespace fx
{
namespace
{
constexpr double fullBeatValues[] = { 1.0 / 32.0, 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 3.0, 1.0 / 2.0, 1.0, 2.0, 3.0, 4.0, 5.0, 6.0, 7.0, 8.0, 16.0 };
constexpr const char* fullBeatLabels[] = { "1/32", "1/16", "1/8", "1/4", "1/3", "1/2", "1", "2", "3", "4", "5", "6", "7", "8", "16" };
constexpr double evenBeatValues[] = { 1.0 / 16.0, 1.0 / 8.0, 1.0 / 4.0, 1.0 / 3.0, 1.0 / 2.0, 1.0, 2.0, 4.0, 8.0, 16.0 };
constexpr const char* evenBeatLabels[] = { "1/16", "1/8", "1/4", "1/3", "1/2", "1", "2", "4", "8", "16" };
} // namespace

int BeatFractionTable::indexOf (double normalised) const noexcept
{
    // Single precision first, then the nearest entry with ties to even, as the stored
    // positions (i / steps) were made.
    const auto v = (double) (float) normalised;
    // In the even table 0.5 x 9 is 4.5, a tie that goes to entry 4, "1/2".
    const double scaled = std::nearbyint (v * steps);
    // Written as a negation so that NaN also gives entry 0 and never reaches the cast to int.
    if (! (scaled > 0.0))
        return 0;
    return scaled >= steps ? steps : (int) scaled;
}

double BeatFractionTable::positionOf (double beats) const noexcept
{
    // The tolerance lets a rounded 0.33 find 1/3, which is position 4 / 14 in the full table.
    for (int i = 0; i <= steps; ++i)
        if (std::abs (values[i] - beats) <= 0.01)
            return (double) i / steps;
    return -1.0;
}

const BeatFractionTable& BeatFractionTable::full() noexcept
{
    static const BeatFractionTable table { fullBeatValues, fullBeatLabels, 14 };
    return table;
}

const BeatFractionTable& BeatFractionTable::even() noexcept
{
    static const BeatFractionTable table { evenBeatValues, evenBeatLabels, 9 };
    return table;
}
} // namespace fx
