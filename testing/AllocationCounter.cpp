/*
 * Counts heap allocations per thread while a counter lives. Plain builds define the C allocation
 * functions here and forward them to glibc; sanitizer builds register a hook instead. Both routes
 * end in noteAllocation, which adds to a thread-local total only while the constructor's flag is
 * set. The state belongs to the thread, not the object, so a second counter on the same thread
 * restarts the total.
 */
#include "testing/AllocationCounter.h"

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    #define QUELBRANE_SANITIZED_ALLOCATOR 1
    #if __has_include(<sanitizer/allocator_interface.h>)
        #include <sanitizer/allocator_interface.h>
    #else
// GCC ships no header for it; its libasan and libtsan export the hook all the same.
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*) (const volatile void*, std::size_t), void (*) (const volatile void*));
    #endif
#endif

namespace
{
// Constant-initialised, so reading it inside malloc runs no initialiser.
thread_local bool counting = false;
thread_local long allocations = 0;

inline void noteAllocation() noexcept
{
    if (counting)
        ++allocations;
}

#if QUELBRANE_SANITIZED_ALLOCATOR
void onMalloc (const volatile void*, std::size_t) { noteAllocation(); }
void onFree (const volatile void*) {}

void installHooksOnce()
{
    // A static local, so the hooks are registered once per process however many counters are made.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (onMalloc, onFree) != 0;
    (void) installed;
}
#else
void installHooksOnce() {}
#endif
} // namespace

#if ! QUELBRANE_SANITIZED_ALLOCATOR
// Every heap allocation of the process goes through these, operator new included.
extern "C"
{
// Calling malloc from the replacements below would recurse forever; these glibc entry points avoid
// that.
void* __libc_malloc (std::size_t);
void* __libc_calloc (std::size_t, std::size_t);
void* __libc_realloc (void*, std::size_t);
void* __libc_memalign (std::size_t, std::size_t);

void* malloc (std::size_t size) noexcept
{
    noteAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t n, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_calloc (n, size);
}

// Counts one per call, even if the block shrinks or stays in place.
void* realloc (void* p, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_realloc (p, size);
}

int posix_memalign (void** p, std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    *p = __libc_memalign (alignment, size);
    return *p != nullptr ? 0 : 12;
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    noteAllocation();
    return __libc_memalign (alignment, size);
}
}
#endif

namespace quelbrane_testing
{
AllocationCounter::AllocationCounter()
{
    // Comes before counting starts, so that anything registration allocates stays out of the
    // total.
    installHooksOnce();
    allocations = 0;
    counting = true;
}

AllocationCounter::~AllocationCounter()
{
    counting = false;
}

long AllocationCounter::count() const
{
    return allocations;
}
} // namespace quelbrane_testing
