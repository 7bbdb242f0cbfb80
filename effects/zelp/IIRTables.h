#pragma once

#include <cstdint>

namespace zelp::iirtables
{
/** One rate of the ReplayGain analysis filters: the 10th-order Yule-Walker loudness
    filter and the second-order Butterworth high-pass (b0 b1 b2, 1 a1 a2). */
struct EqualLoudnessRow
{
    std::int32_t rate;
    double yuleB[11];
    double yuleA[11];
    double butter[6];
};

/** The row for a rate the tables cover (8000 to 96000 Hz), or null. */
const EqualLoudnessRow* findEqualLoudnessRow (double sampleRate) noexcept;

/** Every row, rising by rate. */
const EqualLoudnessRow* equalLoudnessRows() noexcept;
int numEqualLoudnessRows() noexcept;

/** One rate of the RIAA curves: the playback b0 (g) and the recording b0 (h = 1/g). */
struct RiaaRow
{
    std::int32_t rate;
    double playbackGain;
    double recordingGain;
};

/** The row for a whole rate, or null. 22050 Hz shares the 16000 Hz gains. */
const RiaaRow* findRiaaRow (std::int32_t rate) noexcept;

/** The RIAA curve's fixed polynomials; playback is (1, p1, p2) / (1, q1, q2), recording
    the inverse. */
inline constexpr double riaaZeros[3] { 1.0, -0.36922833452250, -0.52322961991690 };
inline constexpr double riaaPoles[3] { 1.0, -1.73025507122500, 0.73212123052270 };
} // namespace zelp::iirtables
