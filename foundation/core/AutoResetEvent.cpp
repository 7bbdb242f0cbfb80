/*
 * Keeps one flag under a mutex: a signal sent before a wait is remembered, but several collapse
 * into one.
 */
#include "foundation/core/AutoResetEvent.h"

#include <chrono>

namespace core
{
bool AutoResetEvent::signal()
{
    {
        std::lock_guard guard (lock);
        signalled = true;
    }
    condition.notify_one();
    return true;
}

bool AutoResetEvent::reset()
{
    std::lock_guard guard (lock);
    signalled = false;
    return true;
}

bool AutoResetEvent::wait (int timeoutMs)
{
    std::unique_lock guard (lock);
    // The predicate absorbs spurious wake-ups and lets an already signalled event return at once.
    const auto isSignalled = [this] { return signalled; };

    if (timeoutMs < 0)
        condition.wait (guard, isSignalled);
    else if (! condition.wait_for (guard, std::chrono::milliseconds (timeoutMs), isSignalled))
        return false;

    // Cleared under the same lock, so no second waiter sees this signal.
    signalled = false;
    return true;
}
} // namespace core
