/*
 * Implements the arithmetic on a minimum, a preferred and a maximum size, where a negative bound
 * means absent. The setters for a single bound adjust the opposite bound first and then pull the
 * preferred size inside through bringPreferredIntoLimits. setPreferred works the other way round
 * and widens the bounds instead. addTableColumn hands the result to a table header, using count to
 * decide on resizing.
 */
#include "foundation/trelm/SizeLimits.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>

namespace trelm
{
SizeLimits SizeLimits::between (int32_t low, int32_t high) noexcept
{
    // The span is taken in 64 bits so that far-apart bounds cannot overflow;
    // the middle always fits back into 32 bits.
    const auto span = static_cast<int64_t> (high) - static_cast<int64_t> (low);
    // Reversed bounds also work: between (10, 5) has span -5, half of it is -2, and the preferred
    // size is 8.
    return { low, static_cast<int32_t> (low + span / 2), high };
}

void SizeLimits::set (int32_t minimumSize, int32_t preferredSize, int32_t maximumSize) noexcept
{
    // Stores the three values as given, without reconciling them.
    minimum = minimumSize;
    maximum = maximumSize;
    preferred = preferredSize;
}

bool SizeLimits::allows (int32_t size) const noexcept
{
    return ! (hasMinimum() && minimum > size) && ! (hasMaximum() && maximum < size);
}

int32_t SizeLimits::clamp (int32_t size) const noexcept
{
    if (hasMaximum())
    {
        // With only a maximum of 50, -5 becomes 0 and 70 becomes 50.
        const auto lower = hasMinimum() ? minimum : 0;
        return size < lower ? lower : std::min (size, maximum);
    }
    return hasMinimum() ? std::max (size, minimum) : size;
}

void SizeLimits::include (int32_t size) noexcept
{
    if (hasMinimum() && size < minimum)
        minimum = size;
    if (hasMaximum() && size > maximum)
        maximum = size;
}

void SizeLimits::setMinimum (int32_t size) noexcept
{
    minimum = size;
    if (maximum > 0 && maximum < size)
        maximum = size;
    bringPreferredIntoLimits();
}

void SizeLimits::setMaximum (int32_t size) noexcept
{
    maximum = size;
    if (minimum > 0 && minimum > size)
        minimum = size;
    bringPreferredIntoLimits();
}

void SizeLimits::setLimits (int32_t minimumSize, int32_t maximumSize) noexcept
{
    // Minimum and maximum are not compared with each other here; only the preferred size is
    // adjusted.
    minimum = minimumSize;
    maximum = maximumSize;
    bringPreferredIntoLimits();
}

void SizeLimits::setPreferred (int32_t size) noexcept
{
    // Widening comes first, so the new preferred size is already allowed when it is stored.
    include (size);
    preferred = size;
}

void SizeLimits::merge (const SizeLimits& other) noexcept
{
    // Absent bounds are negative, so a present bound wins over an absent one: maxima of -1 and 50
    // merge to 50.
    minimum = std::max (minimum, other.minimum);
    preferred = std::max (preferred, other.preferred);
    maximum = std::max (maximum, other.maximum);
}

int32_t SizeLimits::count() const noexcept
{
    if (preferred <= 0)
        return 0;

    // Unsigned arithmetic gives the 32-bit wrap that callers rely on without
    // signed-overflow undefined behaviour.
    const auto min = static_cast<uint32_t> (minimum);
    const auto max = static_cast<uint32_t> (maximum);
    // Both ends count: 10 to 20 gives 11 sizes, and a fixed size gives 1.
    if (hasMinimum() && hasMaximum())
        return static_cast<int32_t> (max - min + 1u);
    // A minimum of 10 gives 2147483638; a minimum of 0 wraps to the most negative value.
    if (hasMinimum())
        return static_cast<int32_t> (0x80000000u - min);
    if (hasMaximum())
        return maximum;
    return 1;
}

void SizeLimits::addTableColumn (juce::TableHeaderComponent& header, const juce::String& name,
                                 int columnId, int propertyFlags) const
{
    // A minimum of 0 without a maximum has a negative count, so its column loses the flag.
    const auto flags = count() > 0 ? propertyFlags
                                   : propertyFlags & ~juce::TableHeaderComponent::resizable;
    header.addColumn (name, columnId, preferred,
                      hasMinimum() ? minimum : -1,
                      hasMaximum() ? maximum : -1,
                      flags, -1);
}

void SizeLimits::bringPreferredIntoLimits() noexcept
{
    if (allows (preferred))
        return;
    // The minimum is tested first, which decides crossed limits: with minimum 10 and maximum 5, a
    // preferred 7 becomes 10.
    if (hasMinimum() && preferred < minimum)
        preferred = minimum;
    else if (hasMaximum() && preferred > maximum)
        preferred = maximum;
}
} // namespace trelm
