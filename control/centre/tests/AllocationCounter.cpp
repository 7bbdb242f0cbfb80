/*
 * Replaces the global allocation operators so that a test can count what its own thread allocates.
 * The forms of `new` pass their block through one counting function, which consults a flag and a
 * total kept per thread. Constructing a counter zeroes the total and raises the flag, and
 * destroying it lowers the flag. Because both belong to the thread and not to the object, only one
 * counter at a time may live on a thread.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
// Constant initialisers mean no constructor has to run on first use, so `operator new` can read
// both variables even during early start-up.
thread_local bool counting = false;
thread_local long allocations = 0;

// Counts requests, not successes: a null block adds one as well.
void* counted (void* block) noexcept
{
    if (counting)
        ++allocations;
    return block;
}

void* alignedBlock (std::size_t size, std::align_val_t alignment) noexcept
{
    // aligned_alloc wants a size that is a non-zero multiple of the alignment.
    const auto align = static_cast<std::size_t> (alignment);
    // Size 20 with alignment 16 becomes 35 / 16 * 16 = 32, and size 0 becomes 16.
    return std::aligned_alloc (align, size == 0 ? align : (size + align - 1) / align * align);
}

void* allocate (std::size_t size)
{
    // `malloc` may return null for size 0, which would be mistaken for exhausted memory, so one
    // byte is requested.
    if (auto* p = counted (std::malloc (size == 0 ? 1 : size)))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (auto* p = counted (alignedBlock (size, alignment)))
        return p;
    throw std::bad_alloc();
}
} // namespace

// Every form is replaced, deletes included, so allocation and release always
// pair malloc with free (the sanitizers check the pairing).
void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
void* operator new[] (std::size_t size, std::align_val_t alignment) { return allocateAligned (size, alignment); }
// The nothrow forms hand a null block back to the caller where the others throw.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return counted (std::malloc (size == 0 ? 1 : size)); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return counted (std::malloc (size == 0 ? 1 : size)); }
void* operator new (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return counted (alignedBlock (size, alignment)); }
void* operator new[] (std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept { return counted (alignedBlock (size, alignment)); }
// `free` accepts null, as `delete` must, and also releases blocks from `aligned_alloc`, so one
// body serves every form.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free (p); }

namespace control::centre_testing
{
AllocationCounter::AllocationCounter()
{
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::count() const
{
    // Reads the total of the calling thread, so ask on the thread that created the counter.
    return allocations;
}
} // namespace control::centre_testing
