#pragma once

#include <cstdint>

namespace juce
{
class Graphics;
} // namespace juce

namespace trelm
{
/** One of four directions, 0 to 3, in two pairs: 0 and 1 lay items out along
    one axis, 2 and 3 along the other; within a pair the two step opposite
    ways. Which pair is horizontal on screen is the surfaces' business.

    A plain value, 1 when made. Any thread, one owner at a time. */
class Direction
{
public:
    constexpr Direction() noexcept = default;
    constexpr explicit Direction (int32_t d) noexcept : value (d) {}

    constexpr int32_t get() const noexcept { return value; }
    constexpr void set (int32_t d) noexcept { value = d; }
    constexpr void reset() noexcept { value = 1; }

    constexpr bool differs (Direction other) const noexcept { return value != other.value; }
    /** Takes the other's value when it differs; answers whether it did. */
    constexpr bool assignIfDifferent (Direction other) noexcept
    {
        if (! differs (other))
            return false;
        value = other.value;
        return true;
    }

    constexpr bool is0() const noexcept { return value == 0; }
    constexpr bool is1() const noexcept { return value == 1; }
    constexpr bool is2() const noexcept { return value == 2; }
    constexpr bool is3() const noexcept { return value == 3; }
    constexpr bool is0or1() const noexcept { return value == 0 || value == 1; }
    constexpr bool is2or3() const noexcept { return value == 2 || value == 3; }
    constexpr bool is1or2() const noexcept { return value == 1 || value == 2; }
    constexpr bool is0or3() const noexcept { return value == 0 || value == 3; }

    /** Moves one of two positions by its step: 0 and 1 move the second position
        forward and back, 2 and 3 the first. Answers the step used (0 for a value
        outside 0 to 3, which moves nothing). */
    int32_t advance (int32_t& firstPosition, int32_t firstStep,
                     int32_t& secondPosition, int32_t secondStep) const noexcept;

    /** Draws a one-pixel line between two items laid out in this direction: a
        vertical line at x = position for the first pair, a horizontal one at
        y = position for the second. Message thread (it paints). */
    void drawSeparator (juce::Graphics& g, int width, int height, int position) const;

    /** 0 → 1 → 2 → 3 → 0. */
    constexpr void rotate() noexcept { value = (value + 1) & 3; }

    friend constexpr bool operator== (Direction, Direction) noexcept = default;

private:
    int32_t value = 1;
};
} // namespace trelm
