#pragma once

#include <cmath>
#include <cstdint>

namespace core
{
/** A start and a length; the end is start + length. Value type, not synchronised. */
template <typename T>
struct Interval
{
    T start {};
    T length {};

    constexpr Interval() noexcept = default;
    constexpr Interval (T s, T l) noexcept : start (s), length (l) {}

    /** Picks the second start and length when `useSecond` is set, else the first ones. */
    constexpr Interval (T start1, T start2, T length1, T length2, bool useSecond) noexcept
        : start (useSecond ? start2 : start1), length (useSecond ? length2 : length1) {}

    constexpr T getEnd() const noexcept { return start + length; }

    friend constexpr bool operator== (const Interval&, const Interval&) noexcept = default;

    /** This interval is the target: maps a position in the 32-bit source onto it. */
    double map (const Interval<int32_t>& source, int32_t position) const noexcept
        requires std::is_same_v<T, double>
    {
        const double t = ratio (position - source.start, source.getEnd() - source.start);
        return t * ((start + length) - start) + start;
    }

    /** This interval is the source; the nearest integer of the scaled offset, ties to even. */
    int32_t mapToInt (double x, const Interval<int32_t>& target) const noexcept
        requires std::is_same_v<T, double>
    {
        const double t = ratio (x - start, length);
        return target.start + static_cast<int32_t> (std::nearbyint (t * target.length));
    }

    /** This interval is the source; rounds half up by truncating t·len + start + 0.5. */
    int64_t mapToInt64 (double x, const Interval<int64_t>& target) const noexcept
        requires std::is_same_v<T, double>
    {
        const double t = ratio (x - start, length);
        const auto targetStart = static_cast<double> (target.start);
        const auto targetEnd = static_cast<double> (target.getEnd());
        return static_cast<int64_t> (t * (targetEnd - targetStart) + targetStart + 0.5);
    }

    float mapToFloat (double x, const Interval<float>& target) const noexcept
        requires std::is_same_v<T, double>
    {
        const double t = ratio (x - start, length);
        const double targetStart = target.start;
        return static_cast<float> (t * ((targetStart + target.length) - targetStart) + targetStart);
    }

private:
    // The ratio is worked in single precision, as the stored playback ranges expect.
    template <typename A, typename B>
    static double ratio (A offset, B span) noexcept
    {
        return static_cast<double> (static_cast<float> (offset) / static_cast<float> (span));
    }
};

/** A source interval's start and length, then a target interval's start and length. */
struct RangeMapping
{
    int32_t sourceStart = 0, sourceLength = 0, targetStart = 0, targetLength = 0;

    constexpr RangeMapping() noexcept = default;
    constexpr RangeMapping (int32_t ss, int32_t sl, int32_t ts, int32_t tl) noexcept
        : sourceStart (ss), sourceLength (sl), targetStart (ts), targetLength (tl) {}

    friend constexpr bool operator== (const RangeMapping&, const RangeMapping&) noexcept = default;
};

inline constexpr Interval<double> emptyDoubleInterval {};
inline constexpr Interval<int32_t> emptyIntInterval {};
inline constexpr RangeMapping emptyRangeMapping {};
} // namespace core
