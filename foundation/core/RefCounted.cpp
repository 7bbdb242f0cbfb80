/*
 * Counts references atomically and tells the owner, if one is set, when a release leaves one.
 */
#include "foundation/core/RefCounted.h"

#include <cstdio>

namespace core
{
RefCounted::~RefCounted()
{
    if (count.load() != 0)
        std::fputs ("~RefCounted: count != 0 !!!", stdout);
}

void RefCounted::incReferenceCount() noexcept
{
    count.fetch_add (1, std::memory_order_relaxed);
}

bool RefCounted::decReferenceCount() noexcept
{
    // The value before the subtraction decides, so of several threads releasing together one sees
    // 1.
    const auto previous = count.fetch_sub (1, std::memory_order_acq_rel);
    if (previous == 1)
        return true;

    if (previous == 2)
        if (auto* o = owner.load())
            o->lastReferenceRemains (*this);

    return false;
}
} // namespace core
