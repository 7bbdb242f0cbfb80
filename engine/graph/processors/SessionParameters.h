#pragma once

#include <array>
#include <cstdint>

namespace quelbrane_engine
{
/** The session's master parameters (the thirteen rows the session audio processor builds
    its parameters from) and the conversions between their normals and musical values:
    gain in decibels, tempo in bpm and roll lengths in beats.

    Plain constants and pure functions; any thread. */
struct SessionParameters
{
    enum Id : std::int32_t
    {
        activePadsPerColumn = 0,
        activeColumns,
        volume,
        mute,
        gain,
        soloActive,
        soloColumn,
        bypassClock,
        targetBpm,
        roll,
        rollValue,
        needFftOnPast,
        needPastAudio,
        numParameters
    };

    struct Row
    {
        const char* name;
        std::int32_t id;
        float defaultValue;
    };

    /** The table, ended by a row with no name. */
    static const Row* getTable() noexcept;

    /** Tempo normals are bpm / this. */
    static constexpr double bpmNormal = 999.99;
    /** The tempo a normal stands for. A float keeps about seven digits, so a tempo given
        with up to four decimals comes back a few millionths off (120 as 119.9999968); it is
        put back on its 0.0001 grid, so that a loop at the clock's own tempo plays at exactly
        speed 1 instead of being resampled for ever. A tempo between grid points stays as
        the float gives it. */
    static double bpmOfNormal (float normal) noexcept;
    /** The master gain's range in decibels. */
    static constexpr double maxGainDb = 12.0;

    /** clamp(0.5 x 10^(dB/20), 0, 1): 0.5 is 0 dB. */
    static float gainNormalOfDb (double db) noexcept;
    /** 20 x log10(2 x value); minus infinity for values not above 0. */
    static double dbOfGainNormal (double value) noexcept;

    static constexpr std::array<double, 10> rollTable { 0.0625, 0.125, 0.25, 0.3333333333333333, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };
    /** Beats of a roll index; 0 outside the table. */
    static double rollBeatsAt (std::int32_t index) noexcept;
    /** The roll index of a "Roll Value": the nearest integer to value x 10. */
    static std::int32_t rollIndexOf (float value) noexcept;
    /** index / 10 of the first table entry within 0.001 of beats; 0 for beats not above 0,
        1.0 when no entry matches. */
    static float rollNormalOfBeats (double beats) noexcept;
};
} // namespace quelbrane_engine
