#pragma once

namespace quelbrane_engine
{
/** The import's length-to-tempo rule, also used when a pad measures its loop region.

    A length of L seconds is taken as 1, 2, 4, 8, 16, 32 or 64 beats: the first of these
    counts n whose length at 85 BPM is longer than L, which puts the tempo 60 n / L in
    (85, 170]. Lengths under half a beat at 85 BPM (0.3529411764705882 s) give no tempo,
    and lengths from 64 beats at 85 BPM (45.1764705882353 s) on keep the tempo given; in
    both cases bpm and beats are left as they are.

    Answers whether bpm or beats changed. Any thread. */
bool tempoFromLength (double seconds, double& bpm, int& beats);

namespace tempo_from_length
{
constexpr double referenceBpm = 85.0;
/** Half a beat at 85 BPM: shorter lengths give no tempo. */
constexpr double shortestSeconds = 0.3529411764705882;
/** 64 beats at 85 BPM: longer media keep their tempo. */
constexpr double longestSeconds = 45.1764705882353;
} // namespace tempo_from_length
} // namespace quelbrane_engine
