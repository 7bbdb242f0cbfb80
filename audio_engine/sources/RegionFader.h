#pragma once

#include <compare>
#include <cstdint>

namespace vorx
{
/** A count of samples; distinct from a position so the two cannot be mixed up. */
struct SampleCount
{
    std::int64_t value = 0;
    constexpr explicit SampleCount (std::int64_t v = 0) : value (v) {}
    auto operator<=> (const SampleCount&) const = default;
};

/** A sample position. Before and after follow the play direction: reversed, "before"
    means a higher position. */
struct SamplePosition
{
    std::int64_t value = 0;
    constexpr explicit SamplePosition (std::int64_t v = 0) : value (v) {}
    auto operator<=> (const SamplePosition&) const = default;

    constexpr SamplePosition operator+ (SampleCount c) const { return SamplePosition (value + c.value); }
    constexpr SamplePosition operator- (SampleCount c) const { return SamplePosition (value - c.value); }
    constexpr SampleCount operator- (SamplePosition p) const { return SampleCount (value - p.value); }

    constexpr bool isBefore (SamplePosition other, bool inclusive, bool reversed) const
    {
        if (reversed)
            return inclusive ? value >= other.value : value > other.value;
        return inclusive ? value <= other.value : value < other.value;
    }
    constexpr bool isAfter (SamplePosition other, bool inclusive, bool reversed) const { return isBefore (other, inclusive, ! reversed); }
};

/** Applies linear fades at both ends of a region, in either play direction, to any block
    whose position in the region it is told; the looping and smoothing stages use it to keep
    hard edges from clicking. Works in place on the caller's rows, allocation-free. */
class RegionFader
{
public:
    explicit RegionFader (SampleCount maxFadeLength) : maxFadeLength (maxFadeLength) {}

    void setRegionStart (SamplePosition p) noexcept { regionStart = p; }
    void setRegionEnd (SamplePosition p) noexcept { regionEnd = p; }
    void setReversed (bool r) noexcept { reversed = r; }
    void skipNextFadeIn() noexcept { skipFadeIn = true; }
    SampleCount getFadeLength() const noexcept { return fadeLength; }

    /** channels: null-terminated rows already at the block's first sample. position: where
        the block starts (reversed: one above its first sample, samples running down). */
    void process (float* const* channels, SampleCount length, SamplePosition position);

private:
    SamplePosition regionStart, regionEnd;
    bool reversed = false;
    SampleCount fadeLength;
    SampleCount maxFadeLength;
    bool skipFadeIn = false;
};
} // namespace vorx
