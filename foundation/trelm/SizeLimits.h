#pragma once

#include <cstdint>

namespace juce
{
class String;
class TableHeaderComponent;
} // namespace juce

namespace trelm
{
/** The sizes a laid-out item accepts along one axis: a smallest and a largest
    size, either of which may be absent (negative), and the size it would like.

    A plain value; the layout code and the value surfaces of the UI kit compute
    and merge these to place items. Any thread, one owner at a time.

    @code
    auto limits = trelm::SizeLimits::between (10, 21);   // preferred 15
    limits.setMaximum (12);                               // preferred follows to 12
    @endcode */
class SizeLimits
{
public:
    /** No minimum, no maximum, preferred 0. */
    constexpr SizeLimits() noexcept = default;
    constexpr SizeLimits (int32_t minimumSize, int32_t preferredSize, int32_t maximumSize) noexcept
        : minimum (minimumSize), maximum (maximumSize), preferred (preferredSize) {}

    static constexpr SizeLimits zero() noexcept { return { 0, 0, 0 }; }
    static constexpr SizeLimits fixed (int32_t size) noexcept { return { size, size, size }; }
    /** Preferred is low + (high - low) / 2, the division rounding toward zero. */
    static SizeLimits between (int32_t low, int32_t high) noexcept;

    void set (int32_t minimumSize, int32_t preferredSize, int32_t maximumSize) noexcept;
    void reset() noexcept { *this = SizeLimits(); }

    constexpr bool hasMinimum() const noexcept { return minimum >= 0; }
    constexpr bool hasMaximum() const noexcept { return maximum >= 0; }
    constexpr bool hasPreferred() const noexcept { return preferred > 0; }
    constexpr int32_t getMinimum() const noexcept { return minimum; }
    constexpr int32_t getMaximum() const noexcept { return maximum; }
    constexpr int32_t getPreferred() const noexcept { return preferred; }

    /** False only when a present bound excludes the size. */
    bool allows (int32_t size) const noexcept;
    /** The size brought within the present bounds; with only a maximum the lower
        bound is 0. */
    int32_t clamp (int32_t size) const noexcept;
    /** Widens the present bounds so that they allow the size; absent bounds stay absent. */
    void include (int32_t size) noexcept;

    /** Sets the minimum; a positive maximum below it is raised to it, and the
        preferred size is brought back within the limits. */
    void setMinimum (int32_t size) noexcept;
    /** Sets the maximum; a positive minimum above it is lowered to it, and the
        preferred size is brought back within the limits. */
    void setMaximum (int32_t size) noexcept;
    void setLimits (int32_t minimumSize, int32_t maximumSize) noexcept;
    /** Widens the bounds to allow the size, then prefers it. */
    void setPreferred (int32_t size) noexcept;

    /** Each of minimum, preferred and maximum becomes the greater of the two. */
    void merge (const SizeLimits& other) noexcept;

    /** The number of allowed sizes in 32-bit arithmetic, 0 when nothing is
        preferred. With only a minimum the count runs to 2^31 and wraps for a
        minimum of 0, which callers read as "not resizable". */
    int32_t count() const noexcept;

    /** Adds a column at the end of the header sized by these limits (absent bounds
        as -1); a column with no positive count loses the resizable flag. Message thread. */
    void addTableColumn (juce::TableHeaderComponent& header, const juce::String& name,
                         int columnId, int propertyFlags) const;

    friend constexpr bool operator== (const SizeLimits&, const SizeLimits&) noexcept = default;

private:
    void bringPreferredIntoLimits() noexcept;

    int32_t minimum = -1;
    int32_t maximum = -1;
    int32_t preferred = 0;
};
} // namespace trelm
