#include "audio_engine/tests/MutexLockCounter.h"

#include <dlfcn.h>
#include <pthread.h>

#if defined(__SANITIZE_THREAD__)
    #define QUELBRANE_COUNTS_MUTEX_LOCKS 0
#elif defined(__has_feature)
    #if __has_feature(thread_sanitizer)
        #define QUELBRANE_COUNTS_MUTEX_LOCKS 0
    #endif
#endif
#ifndef QUELBRANE_COUNTS_MUTEX_LOCKS
    #define QUELBRANE_COUNTS_MUTEX_LOCKS 1
#endif

namespace
{
thread_local bool countingMutexLocks = false;
thread_local long mutexLocksCounted = 0;
} // namespace

#if QUELBRANE_COUNTS_MUTEX_LOCKS
namespace
{
using MutexLock = int (*) (pthread_mutex_t*);

MutexLock findSystemMutexLock() noexcept { return reinterpret_cast<MutexLock> (::dlsym (RTLD_NEXT, "pthread_mutex_lock")); }

// Looked up while the binary starts, before any thread of a test runs; a lock taken by a
// static initialiser that runs before this one looks it up on the spot.
const MutexLock systemMutexLock = findSystemMutexLock();
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
{
    if (countingMutexLocks)
        ++mutexLocksCounted;
    const auto lock = systemMutexLock != nullptr ? systemMutexLock : findSystemMutexLock();
    return lock (mutex);
}
#endif

namespace vorx::fixtures
{
MutexLockCounter::MutexLockCounter()
{
    mutexLocksCounted = 0;
    countingMutexLocks = true;
}

MutexLockCounter::~MutexLockCounter() { countingMutexLocks = false; }

long MutexLockCounter::count() const { return mutexLocksCounted; }

bool MutexLockCounter::isCounting() { return QUELBRANE_COUNTS_MUTEX_LOCKS != 0; }
} // namespace vorx::fixtures
