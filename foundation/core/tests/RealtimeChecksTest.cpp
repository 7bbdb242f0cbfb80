/*
 * Checks the thread mark that makes blocking locks countable, and the two lock types that report
 * to it. The counter is read before and after rather than compared with zero, because it keeps its
 * value between tests.
 */
#include "foundation/core/RealtimeChecks.h"

#include <gtest/gtest.h>

#include <thread>

TEST (RealtimeChecks, BlockingLocksCountOnlyOnMarkedThreads)
{
    core::CheckedCriticalSection section;
    core::CheckedMutex mutex;
    const auto before = core::getBlockingLocksOnRealtimeThreads();
    {
        // No thread mark exists yet, so these blocking locks must leave the counter alone.
        const core::CheckedCriticalSection::ScopedLockType unmarked (section);
        const std::lock_guard<core::CheckedMutex> alsoUnmarked (mutex);
    }
    EXPECT_EQ (before, core::getBlockingLocksOnRealtimeThreads());

    {
        const core::ScopedRealtimeThread realtime;
        EXPECT_TRUE (core::isRealtimeThread());
        {
            // Try-locks cannot block and are not counted, even on a marked thread. The inner scope
            // releases both before the blocking locks below take the same objects.
            const core::CheckedCriticalSection::ScopedTryLockType tryLock (section);
            EXPECT_TRUE (tryLock.isLocked());
            std::unique_lock<core::CheckedMutex> tried (mutex, std::try_to_lock);
            EXPECT_TRUE (tried.owns_lock());
        }
        EXPECT_EQ (before, core::getBlockingLocksOnRealtimeThreads());

        const core::CheckedCriticalSection::ScopedLockType blocking (section);
        const std::lock_guard<core::CheckedMutex> alsoBlocking (mutex);
        // One for the critical section and one for the mutex.
        EXPECT_EQ (before + 2, core::getBlockingLocksOnRealtimeThreads());
    }
    EXPECT_FALSE (core::isRealtimeThread());
}

TEST (RealtimeChecks, TheMarkBelongsToOneThreadAndNests)
{
    const core::ScopedRealtimeThread outer;
    {
        // The end of the inner mark must not remove the outer one.
        const core::ScopedRealtimeThread inner;
    }
    EXPECT_TRUE (core::isRealtimeThread());

    // Starts as true, so the check fails unless the other thread reports itself unmarked.
    bool otherThreadMarked = true;
    std::thread ([&] { otherThreadMarked = core::isRealtimeThread(); }).join();
    EXPECT_FALSE (otherThreadMarked);
}
