/*
 * Holds the default normals of the master parameters and converts normals to and from tempo, gain
 * and roll length. The functions keep no state, and out-of-range input gives a fixed fallback
 * instead of an error.
 */
#include "engine/graph/processors/SessionParameters.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quelbrane_engine
{
const SessionParameters::Row* SessionParameters::getTable() noexcept
{
    // Static, so the returned pointer stays valid; readers stop at the null name.
    static const Row rows[] {
        { "Active Pads Per Column", activePadsPerColumn, 0.0f },
        { "Active Columns", activeColumns, 0.0f },
        { "Volume", volume, 0.7f },
        { "Mute", mute, 0.0f },
        { "Gain", gain, gainNormalOfDb (0.0) },
        { "Solo Active", soloActive, 0.0f },
        { "Solo Column", soloColumn, 0.0f },
        { "Bypass Clock", bypassClock, 1.0f },
        { "Target BPM", targetBpm, static_cast<float> (120.0 / bpmNormal) },
        { "Roll", roll, 0.0f },
        { "Roll Value", rollValue, 0.0f },
        { "Need FFT On Past", needFftOnPast, 0.0f },
        { "Need Past Audio", needPastAudio, 0.0f },
        { nullptr, -1, 0.0f },
    };
    return rows;
}

double SessionParameters::bpmOfNormal (float normal) noexcept
{
    const double bpm = static_cast<double> (normal) * bpmNormal;
    const double onGrid = std::round (bpm * 10000.0) / 10000.0;
    // Half the float's step at this normal, in bpm: what the normal itself cannot tell apart.
    const double resolution = 0.5 * bpmNormal * static_cast<double> (std::nextafter (normal, std::numeric_limits<float>::max()) - normal);
    // At 120 bpm the float's half step is about 0.0000037 bpm and the error about 0.0000032, so
    // the grid value wins.
    return std::abs (onGrid - bpm) <= resolution ? onGrid : bpm;
}

float SessionParameters::gainNormalOfDb (double db) noexcept
{
    // For example, -6 dB gives about 0.25, and anything above roughly 6.02 dB is held at 1.
    return static_cast<float> (std::clamp (0.5 * std::pow (10.0, db / 20.0), 0.0, 1.0));
}

double SessionParameters::dbOfGainNormal (double value) noexcept
{
    // Written as a negated comparison so that NaN also ends here.
    if (! (value > 0.0))
        return -std::numeric_limits<double>::infinity();
    return 20.0 * std::log10 (2.0 * value);
}

double SessionParameters::rollBeatsAt (std::int32_t index) noexcept
{
    if (index < 0 || index >= static_cast<std::int32_t> (rollTable.size()))
        return 0.0;
    return rollTable[static_cast<std::size_t> (index)];
}

std::int32_t SessionParameters::rollIndexOf (float value) noexcept
{
    // Rounding matters: 0.7f times 10 is slightly below 7, and truncation would pick index 6.
    return static_cast<std::int32_t> (std::lround (static_cast<double> (value) * 10.0));
}

float SessionParameters::rollNormalOfBeats (double beats) noexcept
{
    if (! (beats > 0.0))
        return 0.0f;
    // The tolerance lets 0.333 match the third-of-a-beat entry, index 3, giving 0.3.
    for (std::size_t i = 0; i < rollTable.size(); ++i)
        if (std::abs (rollTable[i] - beats) <= 0.001)
            return static_cast<float> (i) / 10.0f;
    // 1.0 becomes index 10, one past the table, which rollBeatsAt answers with 0.
    return 1.0f;
}
} // namespace quelbrane_engine
