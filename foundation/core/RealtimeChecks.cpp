/*
 * Counts the blocking locks reported by threads whose own depth of nested marks is above zero, in
 * one process-wide total.
 */
#include "foundation/core/RealtimeChecks.h"

#include <atomic>

namespace core
{
namespace
{
    // A depth rather than a flag: when an inner mark ends, 2 falls to 1 and the thread stays
    // marked.
    thread_local int realtimeDepth = 0;
    std::atomic<std::int64_t> blockingLocks { 0 };
} // namespace

ScopedRealtimeThread::ScopedRealtimeThread() noexcept { ++realtimeDepth; }
ScopedRealtimeThread::~ScopedRealtimeThread() { --realtimeDepth; }

bool isRealtimeThread() noexcept { return realtimeDepth > 0; }

std::int64_t getBlockingLocksOnRealtimeThreads() noexcept { return blockingLocks.load (std::memory_order_relaxed); }

void noteBlockingLockAcquisition() noexcept
{
    if (realtimeDepth > 0)
        blockingLocks.fetch_add (1, std::memory_order_relaxed);
}
} // namespace core
