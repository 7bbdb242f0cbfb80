/*
 * Merges triggers from several threads into one posted message through an atomic flag, which a
 * trigger moves from 0 to 1 and a delivery or cancel moves back to 0.
 */
#include "foundation/task/ThreadSafeAsyncUpdater.h"

#include "foundation/core/Atomics.h"

namespace task
{
ThreadSafeAsyncUpdater::ThreadSafeAsyncUpdater() : receiver (std::make_unique<ThreadSafeAsyncUpdaterInternal> (*this)) {}

ThreadSafeAsyncUpdater::~ThreadSafeAsyncUpdater() = default;

void ThreadSafeAsyncUpdater::triggerAsyncUpdate()
{
    // Only the trigger that finds 0 posts; three triggers in a row post one message.
    if (core::atomicCompareExchange32 (pending, 0, 1) == 0)
        receiver->postMessage (new juce::Message());
}

void ThreadSafeAsyncUpdater::cancelPendingUpdate() noexcept
{
    // The posted message stays in the queue; if the flag is still 0 when it arrives, it does
    // nothing.
    core::atomicCompareExchange32 (pending, 1, 0);
}

bool ThreadSafeAsyncUpdater::isUpdatePending() const noexcept
{
    // Exchanging 1 for 1 leaves the flag as it is, so this is an atomic read.
    return core::atomicCompareExchange32 (const_cast<int32_t&> (pending), 1, 1) == 1;
}

void ThreadSafeAsyncUpdater::handleUpdateNowIfNeeded()
{
    // The flag is cleared before the call, so a trigger from inside `handleAsyncUpdate` posts a
    // new message.
    if (core::atomicCompareExchange32 (pending, 1, 0) == 1)
        handleAsyncUpdate();
}
} // namespace task
