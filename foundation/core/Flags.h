#pragma once

#include <bit>
#include <cstdint>

namespace core
{
/** A small bit set over one 32-bit value. Not synchronised. */
class Flags
{
public:
    constexpr Flags() noexcept = default;
    constexpr explicit Flags (int32_t initial) noexcept : bits (initial) {}

    constexpr int32_t getValue() const noexcept { return bits; }
    constexpr void setValue (int32_t value) noexcept { bits = value; }

    /** True when any bit of the mask is set. */
    constexpr bool test (int32_t mask) const noexcept { return (bits & mask) != 0; }
    constexpr bool testAll (int32_t mask) const noexcept { return (bits & mask) == mask; }
    constexpr void set (int32_t mask) noexcept { bits |= mask; }

    /** Clears the mask's bits; true when all of them were set before. */
    constexpr bool clearAndTest (int32_t mask) noexcept
    {
        const bool allWereSet = testAll (mask);
        bits &= ~mask;
        return allWereSet;
    }

    constexpr int countBits() const noexcept { return std::popcount (static_cast<uint32_t> (bits)); }

    friend constexpr bool operator== (Flags a, Flags b) noexcept { return a.bits == b.bits; }
    friend constexpr bool operator== (Flags a, int32_t b) noexcept { return a.bits == b; }

private:
    int32_t bits = 0;
};
} // namespace core
