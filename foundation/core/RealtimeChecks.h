#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <mutex>

namespace core
{
/** Marks the calling thread as a real-time (render) thread while the object lives. The
    audio callback and every test that renders hold one; the checked locks below then
    count each blocking acquisition made on that thread, which the real-time rules forbid
    (try-locks are allowed). Marks nest. */
class ScopedRealtimeThread
{
public:
    ScopedRealtimeThread() noexcept;
    ~ScopedRealtimeThread();
    ScopedRealtimeThread (const ScopedRealtimeThread&) = delete;
    ScopedRealtimeThread& operator= (const ScopedRealtimeThread&) = delete;
};

bool isRealtimeThread() noexcept;

/** Blocking lock acquisitions made on marked threads since the process started (any
    thread may read it). */
std::int64_t getBlockingLocksOnRealtimeThreads() noexcept;

/** Called by the checked locks; counts when the calling thread is marked. */
void noteBlockingLockAcquisition() noexcept;

/** A `juce::CriticalSection` whose blocking `enter` is counted on real-time threads.
    Works with `juce::GenericScopedLock`, `GenericScopedTryLock` and `GenericScopedUnlock`
    through its own ScopedLockType names. */
class CheckedCriticalSection
{
public:
    void enter() const noexcept
    {
        noteBlockingLockAcquisition();
        section.enter();
    }
    bool tryEnter() const noexcept { return section.tryEnter(); }
    void exit() const noexcept { section.exit(); }

    using ScopedLockType = juce::GenericScopedLock<CheckedCriticalSection>;
    using ScopedTryLockType = juce::GenericScopedTryLock<CheckedCriticalSection>;
    using ScopedUnlockType = juce::GenericScopedUnlock<CheckedCriticalSection>;

private:
    juce::CriticalSection section;
};

/** A `std::mutex` whose blocking `lock` is counted on real-time threads; a BasicLockable
    and Lockable for `std::lock_guard`, `std::unique_lock` and `std::try_to_lock`. */
class CheckedMutex
{
public:
    void lock()
    {
        noteBlockingLockAcquisition();
        mutex.lock();
    }
    bool try_lock() { return mutex.try_lock(); }
    void unlock() { mutex.unlock(); }

private:
    std::mutex mutex;
};
} // namespace core
