#pragma once

#include <array>

namespace vorx
{
/** The windowed-sinc tables the scratch resampler interpolates with: one wing of a sinc of
    five zero crossings under a Kaiser window (beta 8), 640 entries per zero crossing, and
    the difference to the next entry for linear interpolation between entries.

    Built once, on first use (the scratch method's constructor touches it so the audio
    thread never builds it); read-only and shared by every thread afterwards. */
struct ScratchFilter
{
    static constexpr int zeroCrossings = 5;
    static constexpr int entriesPerCrossing = 640;
    static constexpr int length = zeroCrossings * entriesPerCrossing; // 3,200; entry 3,200 is 0

    std::array<float, length + 1> coefficient {};
    std::array<float, length + 1> difference {};

    /** The windowed sinc at a fractional table position in [0, length]. */
    float at (double position) const noexcept
    {
        const auto k = static_cast<int> (position);
        return coefficient[static_cast<std::size_t> (k)] + static_cast<float> (position - k) * difference[static_cast<std::size_t> (k)];
    }

    static const ScratchFilter& get();

    /** The exact function: sinc times the Kaiser window at table position i. */
    static double exactCoefficient (double i);
};
} // namespace vorx
