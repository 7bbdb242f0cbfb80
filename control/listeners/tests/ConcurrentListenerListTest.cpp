/*
 * Exercises adding and removing listeners while the list is calling them. The listeners make their
 * changes from a callback that runs inside the list's call, so removal takes its path for a thread
 * that is already inside the listener. The first test stays on one thread and checks call counts.
 * The other two put two threads inside one listener and use a latch or a condition variable to fix
 * the order in which they meet.
 */
#include "control/listeners/ConcurrentListenerList.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <mutex>
#include <thread>

namespace control
{
namespace
{
struct Listener
{
    std::function<void (Listener&)> onCall;
    std::atomic<int> calls { 0 };

    void called()
    {
        ++calls;
        if (onCall)
            onCall (*this);
    }
};

using List = ConcurrentListenerList<Listener>;

void callAll (List& list)
{
    list.call ([] (Listener& l) { l.called(); });
}

struct ChangeDuringCall
{
    const char* name;
    bool otherListensFromTheStart;
    // What the first listener does to the list in its first call.
    std::function<void (List&, Listener& self, Listener& other)> change;
    int otherCallsInFirstCall, otherCallsAfterSecondCall, selfCallsAfterSecondCall;
};
} // namespace

TEST (ConcurrentListenerList, ChangesMadeDuringACallTakeEffectAsTheListStandsWhenEachTurnComes)
{
    // In the first case the snapshot holds just the first listener, so the added one has 0 calls
    // after the first pass and 1 after the second. In the last case the first listener is gone by
    // the second pass, so it stays at 1 while the other reaches 2.
    const ChangeDuringCall cases[] = {
        { "adds a listener: called from the next call on", false, [] (List& list, Listener&, Listener& other) { list.add (&other); }, 0, 1, 2 },
        { "removes a later listener: skipped at once", true, [] (List& list, Listener&, Listener& other) { list.remove (&other); }, 0, 0, 2 },
        { "removes itself: no wait, never called again", true, [] (List& list, Listener& self, Listener&) { list.remove (&self); }, 1, 2, 1 },
    };
    for (const auto& c : cases)
    {
        List list;
        Listener first, other;
        bool changed = false;
        first.onCall = [&] (Listener& self) {
            // The flag is set before the change runs, so the second pass leaves the list alone.
            if (! std::exchange (changed, true))
                c.change (list, self, other);
        };
        list.add (&first);
        if (c.otherListensFromTheStart)
            list.add (&other);

        callAll (list);
        EXPECT_EQ (other.calls.load(), c.otherCallsInFirstCall) << c.name;
        callAll (list);
        EXPECT_EQ (other.calls.load(), c.otherCallsAfterSecondCall) << c.name;
        EXPECT_EQ (first.calls.load(), c.selfCallsAfterSecondCall) << c.name;
    }
}

TEST (ConcurrentListenerList, AListenerRemovingItselfOnTwoThreadsAtOnceDoesNotWaitForItself)
{
    List list;
    Listener listener;
    std::latch bothInside (2);
    listener.onCall = [&] (Listener& self) {
        // Neither thread may remove the listener before both are inside it. Otherwise the slower
        // thread could find it gone from the list, skip it and leave the latch waiting.
        bothInside.arrive_and_wait();
        list.remove (&self);
    };
    list.add (&listener);

    std::thread a ([&] { callAll (list); });
    std::thread b ([&] { callAll (list); });
    a.join();
    b.join();
    EXPECT_EQ (listener.calls.load(), 2);
    EXPECT_EQ (list.size(), 0);
}

TEST (ConcurrentListenerList, AListenerRemovingItselfWaitsForItsCallOnAnotherThread)
{
    List list;
    Listener listener;
    std::mutex stateLock;
    std::condition_variable stateChanged;
    bool otherInside = false, removeReturned = false;
    std::atomic<bool> ranAfterRemoveReturned { false };
    // Each thread has its own copy, which tells the shared callback whether it runs on the
    // removing thread.
    thread_local bool removing = false;

    listener.onCall = [&] (Listener& self) {
        std::unique_lock<std::mutex> lock (stateLock);
        if (removing)
        {
            // Removes itself once the other thread is inside it.
            EXPECT_TRUE (stateChanged.wait_for (lock, std::chrono::seconds (20), [&] { return otherInside; }));
            // The other thread needs this lock to come out of its timed wait and end its call, and
            // the removal waits for that call. Holding the lock here would block both.
            lock.unlock();
            list.remove (&self);
            lock.lock();
            removeReturned = true;
            stateChanged.notify_all();
            return;
        }
        otherInside = true;
        stateChanged.notify_all();
        // Gives a remove that does not wait the time to return while this call is still
        // going; a waiting remove returns only after it.
        stateChanged.wait_for (lock, std::chrono::milliseconds (500), [&] { return removeReturned; });
        // Read under the lock; false when the wait ran its full 500 ms because the removal was
        // still waiting.
        ranAfterRemoveReturned = removeReturned;
    };
    list.add (&listener);

    std::thread other ([&] { callAll (list); });
    std::thread remover ([&] {
        removing = true;
        callAll (list);
    });
    remover.join();
    other.join();
    EXPECT_FALSE (ranAfterRemoveReturned.load()) << "the listener ran on after remove had returned";
    EXPECT_EQ (listener.calls.load(), 2);
    EXPECT_EQ (list.size(), 0);
}
} // namespace control
