#pragma once

namespace vorx::fixtures
{
/** Counts the blocking POSIX mutex acquisitions (pthread_mutex_lock) the calling thread
    makes while the counter lives: JUCE's critical sections, its message queue's among
    them, and std::mutex, which the checked locks of the code base do not see. Try-locks
    are not counted.

    Plain builds replace pthread_mutex_lock in the test binary; ThreadSanitizer owns that
    function, so its builds count nothing (isCounting says so). */
class MutexLockCounter
{
public:
    MutexLockCounter();
    ~MutexLockCounter();
    MutexLockCounter (const MutexLockCounter&) = delete;
    MutexLockCounter& operator= (const MutexLockCounter&) = delete;

    long count() const;
    static bool isCounting();
};
} // namespace vorx::fixtures
