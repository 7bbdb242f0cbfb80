#pragma once

#include "foundation/core/ClampInt64.h"

#include <cstdint>

namespace trelm
{
/** A signed 64-bit position whose -1 is the invalid index (the default).
    Arithmetic is plain two's-complement and wraps; the invalid index is not
    treated apart (invalid + 1 is index 0). */
class Index
{
public:
    constexpr Index() noexcept = default;
    constexpr explicit Index (int64_t v) noexcept : value (v) {}

    static const Index invalid;

    constexpr int64_t getValue() const noexcept { return value; }

    friend constexpr bool operator== (Index a, Index b) noexcept { return a.value == b.value; }
    friend constexpr bool operator< (Index a, Index b) noexcept { return a.value < b.value; }
    friend constexpr bool operator<= (Index a, Index b) noexcept { return a.value <= b.value; }

    constexpr Index& operator++() noexcept { value = wrap (value, 1); return *this; }
    constexpr Index& operator--() noexcept { value = wrap (value, -1); return *this; }

    friend constexpr Index operator+ (Index a, Index b) noexcept { return Index (wrap (a.value, b.value)); }
    friend constexpr Index operator- (Index a, Index b) noexcept { return Index (wrapSub (a.value, b.value)); }
    friend constexpr Index operator- (Index a, int32_t b) noexcept { return Index (wrapSub (a.value, static_cast<int64_t> (b))); }

    constexpr Index& operator+= (Index other) noexcept { value = wrap (value, other.value); return *this; }
    constexpr Index& operator-= (Index other) noexcept { value = wrapSub (value, other.value); return *this; }

    /** Clamps into [begin, end): below begin gives begin, above end - 1 gives end - 1;
        the begin test comes first, so an empty range gives end - 1 for any value
        not below begin. */
    constexpr void clamp (Index begin, Index end) noexcept
    {
        value = core::clampInt64 (begin.value, wrapSub (end.value, 1), value);
    }

    constexpr Index clamped (Index begin, Index end) const noexcept
    {
        auto copy = *this;
        copy.clamp (begin, end);
        return copy;
    }

    constexpr bool isInvalid() const noexcept { return value == -1; }
    constexpr bool isValid() const noexcept { return value != -1; }

private:
    // Two's-complement wrap without signed-overflow undefined behaviour.
    static constexpr int64_t wrap (int64_t a, int64_t b) noexcept
    {
        return static_cast<int64_t> (static_cast<uint64_t> (a) + static_cast<uint64_t> (b));
    }
    static constexpr int64_t wrapSub (int64_t a, int64_t b) noexcept
    {
        return static_cast<int64_t> (static_cast<uint64_t> (a) - static_cast<uint64_t> (b));
    }

    int64_t value = -1;
};

inline constexpr Index Index::invalid {};
} // namespace trelm
