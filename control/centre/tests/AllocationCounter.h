#pragma once

namespace control::centre_testing
{
/** Counts the heap allocations the calling thread makes through `operator new`
    (every form) while the counter lives. The control tests replace the global
    allocation functions for this; they allocate with malloc as before. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    long count() const;
};
} // namespace control::centre_testing
