#pragma once

namespace quelbrane_testing
{
/** Counts the heap allocations the calling thread makes while the counter lives: every
    form (operator new, malloc, calloc, realloc, aligned allocations), so a render path
    that allocates through JUCE's HeapBlock or an aligned block cannot hide.

    Plain builds replace the C allocation functions of the test binary; builds with a
    sanitizer count through the sanitizer's allocation hooks instead, since the sanitizer
    owns malloc there. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    long count() const;
};
} // namespace quelbrane_testing
