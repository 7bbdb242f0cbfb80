/*
 * Checks an updater that can be triggered from a realtime thread and runs its callback later on
 * the message thread. Triggering only raises a pending state; the callback runs when the test
 * pumps messages, or directly through handleUpdateNowIfNeeded. Repeated triggers before delivery
 * merge into one call. To show that something does not happen, the tests keep pumping for three
 * relay intervals and then look at the count.
 */
#include "foundation/core/RealtimeAsyncUpdater.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace
{
// Counts callbacks, and separately those that ran off the message thread. The counters are atomic
// so that a call on the wrong thread is still counted correctly.
struct RealtimeUpdateCount
{
    std::atomic<int> calls { 0 };
    std::atomic<int> offMessageThread { 0 };

    void called()
    {
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }
};
} // namespace

TEST (RealtimeAsyncUpdater, TriggersFromARealtimeThreadAllocateNothingAndCoalesceIntoOneCallOnTheMessageThread)
{
    RealtimeUpdateCount count;
    core::RealtimeAsyncUpdater update ([&count] { count.called(); });
    // Both results start at -1, so the checks for 0 pass only if the thread has really written
    // them.
    long allocations = -1;
    std::int64_t locks = -1;
    std::thread audio ([&] {
        const core::ScopedRealtimeThread realtime;
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        // Created just before the loop and read just after it, so the count covers the 100
        // triggers and not the thread's own setup.
        quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < 100; ++i)
            update.triggerAsyncUpdate();
        allocations = counter.count();
        locks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_TRUE (update.isUpdatePending());
    EXPECT_EQ (count.calls.load(), 0) << "nothing runs on the triggering thread";

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return count.calls.load() > 0; }));
    // One call has arrived; pumping on would reveal a second one if the triggers had not been
    // merged.
    quelbrane_testing::pumpFor (3 * core::RealtimeAsyncUpdater::relayIntervalMs);
    EXPECT_EQ (count.calls.load(), 1);
    EXPECT_EQ (count.offMessageThread.load(), 0);
    EXPECT_FALSE (update.isUpdatePending());
}

TEST (RealtimeAsyncUpdater, ACancelledUpdateIsNotDeliveredAndHandleNowDeliversAtOnce)
{
    RealtimeUpdateCount count;
    core::RealtimeAsyncUpdater update ([&count] { count.called(); });
    update.triggerAsyncUpdate();
    update.cancelPendingUpdate();
    quelbrane_testing::pumpFor (3 * core::RealtimeAsyncUpdater::relayIntervalMs);
    EXPECT_EQ (count.calls.load(), 0);

    update.triggerAsyncUpdate();
    // Handling the update also uses up the pending state, so the second call below finds nothing
    // to do.
    update.handleUpdateNowIfNeeded();
    EXPECT_EQ (count.calls.load(), 1);
    update.handleUpdateNowIfNeeded();
    EXPECT_EQ (count.calls.load(), 1) << "one trigger, one call";
}

TEST (RealtimeAsyncUpdater, AnUpdaterDeletedInsideAnotherOnesDeliveryIsNeverCalled)
{
    RealtimeUpdateCount count;
    std::unique_ptr<core::RealtimeAsyncUpdater> second;
    // Made first, so the relay delivers it first in a round that finds both raised.
    core::RealtimeAsyncUpdater first ([&] { second.reset(); });
    second = std::make_unique<core::RealtimeAsyncUpdater> ([&count] { count.called(); });
    // Both are raised before any pumping, so the round that delivers the first also has the second
    // due. Its callback deletes the second at that point, and the relay must not go on to call it.
    second->triggerAsyncUpdate();
    first.triggerAsyncUpdate();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return second == nullptr; }));
    quelbrane_testing::pumpFor (3 * core::RealtimeAsyncUpdater::relayIntervalMs);
    EXPECT_EQ (count.calls.load(), 0);

    // Updaters made afterwards are still delivered.
    core::RealtimeAsyncUpdater third ([&count] { count.called(); });
    const int before = count.calls.load();
    third.triggerAsyncUpdate();
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return count.calls.load() == before + 1; }));
}
