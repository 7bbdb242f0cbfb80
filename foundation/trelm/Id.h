#pragma once

#include <cstdint>

namespace trelm
{
/** An unsigned 64-bit identifier whose zero is the null id. A plain value, used as
    a map key (with `Id::less`) and counter; arithmetic wraps. */
class Id
{
public:
    constexpr Id() noexcept = default;
    constexpr explicit Id (uint64_t v) noexcept : value (v) {}

    static const Id null;

    constexpr uint64_t getValue() const noexcept { return value; }

    constexpr Id& operator++() noexcept { ++value; return *this; }
    constexpr Id& operator+= (Id other) noexcept { value += other.value; return *this; }
    constexpr Id& operator-= (Id other) noexcept { value -= other.value; return *this; }

    constexpr bool isNull() const noexcept { return value == 0; }
    constexpr bool isValid() const noexcept { return value != 0; }

    static constexpr bool less (Id a, Id b) noexcept { return a.value < b.value; }

    friend constexpr bool operator== (Id a, Id b) noexcept { return a.value == b.value; }
    friend constexpr bool operator< (Id a, Id b) noexcept { return less (a, b); }

    /** Comparator for ordered maps keyed by ids. */
    struct Less
    {
        constexpr bool operator() (Id a, Id b) const noexcept { return less (a, b); }
    };

private:
    uint64_t value = 0;
};

inline constexpr Id Id::null {};
} // namespace trelm
