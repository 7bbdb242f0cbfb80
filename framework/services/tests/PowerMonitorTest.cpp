/*
 * Follows power event codes from the registry's deliver() to the callbacks of win_PowerMonitor.
 * Callbacks registered before a receiver is designated are queued and hear only what is delivered
 * afterwards. The registry is one object for the whole process, so the fixture resets it before
 * and after each test.
 */
#include "framework/services/PowerEvents.h"

#include <gtest/gtest.h>

namespace
{
struct Calls
{
    int suspends = 0;
    int resumes = 0;
};

// The context must be the Calls object given at registration, as the cast cannot check it.
void countSuspend (void* context) { ++static_cast<Calls*> (context)->suspends; }
void countResume (void* context) { ++static_cast<Calls*> (context)->resumes; }

class PowerMonitorTest : public ::testing::Test
{
protected:
    void SetUp() override { registry().reset(); }
    void TearDown() override { registry().reset(); }
    static power::PowerEventRegistry& registry() { return power::PowerEventRegistry::getInstance(); }

    // The monitor keeps the address of the counters, so the tests declare the counters first and
    // they outlive it.
    static void watch (win_PowerMonitor& monitor, Calls& calls)
    {
        monitor.setSuspendCallback (&countSuspend, &calls);
        monitor.setResumeCallback (&countResume, &calls);
    }
};

TEST_F (PowerMonitorTest, MonitorCreatedBeforeAReceiverHearsEventsOnceOneIsDesignated)
{
    Calls calls;
    win_PowerMonitor monitor;
    watch (monitor, calls);

    registry().deliver (power::querySuspend);
    EXPECT_EQ (calls.suspends, 0);

    registry().designateReceiver();
    registry().deliver (power::querySuspend);
    registry().deliver (power::resumeSuspend);
    // The event sent before there was a receiver is dropped, not kept for later; otherwise this
    // would be 2.
    EXPECT_EQ (calls.suspends, 1);
    EXPECT_EQ (calls.resumes, 1);
}

TEST_F (PowerMonitorTest, OnlySuspendQueryAndResumeReachTheCallbacks)
{
    registry().designateReceiver();
    Calls calls;
    win_PowerMonitor monitor;
    watch (monitor, calls);

    struct Case
    {
        int code;
        int suspends;
        int resumes;
    };
    // One code per row with the calls it should cause. Unlike resumeSuspend, resumeAutomatic
    // causes none.
    const Case cases[] = {
        { power::querySuspend, 1, 0 },
        { power::resumeSuspend, 0, 1 },
        { power::resumeAutomatic, 0, 0 },
        { 4, 0, 0 }, // suspend under way
        { 10, 0, 0 }, // power status change
    };
    for (auto& c : cases)
    {
        // The monitor is shared by all rows, so the counts start again from zero for each.
        calls = {};
        registry().deliver (c.code);
        EXPECT_EQ (calls.suspends, c.suspends) << "code " << c.code;
        EXPECT_EQ (calls.resumes, c.resumes) << "code " << c.code;
    }
}

TEST_F (PowerMonitorTest, MissingCallbackIsSkipped)
{
    registry().designateReceiver();
    Calls calls;
    win_PowerMonitor monitor;
    monitor.setResumeCallback (&countResume, &calls);

    // No suspend callback is set, so this must pass without calling anything.
    registry().deliver (power::querySuspend);
    registry().deliver (power::resumeSuspend);
    EXPECT_EQ (calls.resumes, 1);
}

TEST_F (PowerMonitorTest, MonitorRemovedWhileQueuedIsNeverCalled)
{
    Calls kept, removed;
    win_PowerMonitor keptMonitor;
    watch (keptMonitor, kept);
    {
        // Destroyed while its registration is still queued, so designating the receiver must not
        // bring it back.
        auto doomed = std::make_unique<win_PowerMonitor>();
        watch (*doomed, removed);
    }

    registry().designateReceiver();
    registry().deliver (power::querySuspend);
    EXPECT_EQ (removed.suspends, 0);
    EXPECT_EQ (kept.suspends, 1);
}

TEST_F (PowerMonitorTest, MonitorRemovedAfterRegistrationIsNeverCalled)
{
    registry().designateReceiver();
    Calls removed;
    {
        win_PowerMonitor doomed;
        watch (doomed, removed);
    }
    registry().deliver (power::resumeSuspend);
    EXPECT_EQ (removed.resumes, 0);
}

TEST_F (PowerMonitorTest, CallbacksAreCalledInRegistrationOrder)
{
    std::vector<int> order;
    struct Context
    {
        std::vector<int>* order;
        int number;
    };
    Context first { &order, 1 }, second { &order, 2 };
    auto record = [] (int, void* context) {
        auto* c = static_cast<Context*> (context);
        c->order->push_back (c->number);
    };
    // The first callback goes through the queue and the second is registered directly; the order
    // must hold across both ways.
    registry().registerCallback (record, &first);
    registry().designateReceiver();
    registry().registerCallback (record, &second);
    registry().deliver (power::querySuspend);
    EXPECT_EQ (order, (std::vector<int> { 1, 2 }));
}

TEST_F (PowerMonitorTest, SystemSourceDesignatesTheReceiver)
{
    auto source = power::startSystemPowerEvents(); // null where no system bus runs
    // Holds even when the source is null, so monitors do not depend on a system bus.
    EXPECT_TRUE (registry().hasReceiver());
}
} // namespace
