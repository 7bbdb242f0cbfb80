#pragma once

#include <cstdint>

namespace vorx::test_noise
{
/** White noise by frame index and channel, its own per channel: no two stretches of it are
    alike, so an output run that equals one of them was copied from exactly there, and a
    swapped, shifted or repeated channel run shows as a mismatch at once. 0 before frame 0. */
inline float noiseAt (std::int64_t frame, int channel)
{
    if (frame < 0)
        return 0.0f;
    auto x = static_cast<std::uint64_t> (frame) * 2 + static_cast<std::uint64_t> (channel) + 1;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    return static_cast<float> (x >> 40) / static_cast<float> (1 << 24) - 0.5f;
}
} // namespace vorx::test_noise
