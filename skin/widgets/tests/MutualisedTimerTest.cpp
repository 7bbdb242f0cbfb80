/*
 * Drives the shared timer with a hand-advanced time source, so ticks come on the test's own thread
 * exactly when a test calls advance(). The fixture drops the shared instance before and after its
 * tests, so no registration carries over. Clients forward their callbacks to tick(), which counts
 * them, notes their order and can run a one-shot action in mid-tick. Tests therefore set actions
 * first, advance, then compare the records. The last test leaves the fixture aside and pumps real
 * messages on the real clock.
 */
#include "skin/widgets/MutualisedTimer.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace sorvane_mutualised_timer_test
{
using quelbrane_testing::waitUntil;
using sorvane::MutualisedTimer;

/** A widget's timer: never started itself, ticked by the shared timer. */
struct Client : juce::Timer
{
    explicit Client (std::function<void()> tick) : onTick (std::move (tick)) {}
    // Also runs for clients that a test has already unregistered, so unregistering twice must do
    // no harm.
    ~Client() override { MutualisedTimer::unregisterTimer (*this); }
    void timerCallback() override { onTick(); }
    std::function<void()> onTick;
};

class MutualisedTimerTest : public ::testing::Test
{
protected:
    // Runs after the members are built, so the manual source is already in place when the next
    // instance is made.
    MutualisedTimerTest() { MutualisedTimer::deleteInstance(); }
    ~MutualisedTimerTest() override
    {
        // Destroying a client unregisters it, so the clients go while the instance they registered
        // with still exists. The source and its scope outlive both, as members are destroyed after
        // this body.
        clients.clear();
        MutualisedTimer::deleteInstance();
    }

    /** Makes `n` registered clients, indexed in address order (the order of every tick). */
    void makeClients (int n)
    {
        calls.assign ((size_t) n, 0);
        std::vector<std::unique_ptr<Client>> made;
        for (int i = 0; i < n; ++i)
            made.push_back (std::make_unique<Client> (nullptr));
        // Sorting before indices are handed out makes index i the i-th to be ticked, wherever the
        // allocator put the clients.
        std::sort (made.begin(), made.end(), [] (const auto& a, const auto& b) { return a.get() < b.get(); });
        for (int i = 0; i < n; ++i)
        {
            // Set before registration, because the client was made with an empty function, which
            // throws when called.
            made[(size_t) i]->onTick = [this, i] { tick (i); };
            MutualisedTimer::registerTimer (*made[(size_t) i]);
        }
        // Moving the vector leaves the clients at their addresses, so the registered references
        // stay valid.
        clients = std::move (made);
    }

    // Gets the index by value and uses only fixture state, so it does not depend on the client
    // living through the action.
    void tick (int index)
    {
        ++calls[(size_t) index];
        order.push_back (index);
        if (! juce::MessageManager::existsAndIsCurrentThread())
            offMessageThread = true;
        if (const auto found = actions.find (index); found != actions.end())
        {
            // Taken out of the map before it runs, so an action fires once. The call stays last
            // because it may destroy the client whose callback is still on the stack.
            const auto action = std::move (found->second);
            actions.erase (found);
            action();
        }
    }

    juce::Timer& client (int index) { return *clients[(size_t) index]; }

    core::ManualTimerSource source;
    // Declared after the source it is built from, so it is destroyed first.
    core::ScopedTimerSource scope { source };
    std::vector<std::unique_ptr<Client>> clients;
    // calls is indexed by client; order holds the indices in the sequence the callbacks came.
    std::vector<int> calls, order;
    std::map<int, std::function<void()>> actions;
    std::atomic<bool> offMessageThread { false };
};

TEST_F (MutualisedTimerTest, RegisteredTimersAreTickedEveryIntervalInAddressOrder)
{
    makeClients (3);
    const std::vector<int> everyOnce { 0, 1, 2 };

    // One unit short of the interval must tick nothing; the single unit that follows completes it.
    source.advance (MutualisedTimer::interval - 1);
    EXPECT_TRUE (order.empty());
    source.advance (1);
    EXPECT_EQ (order, everyOnce);

    const int more = 3;
    // One long advance has to give three separate ticks, not a merged one: 1 + 3 = 4 calls for
    // each client.
    source.advance (MutualisedTimer::interval * more);
    EXPECT_EQ (calls, std::vector<int> (3, 1 + more));
    EXPECT_FALSE (offMessageThread);
}

TEST_F (MutualisedTimerTest, AnUnregisteredTimerIsNotTickedAndTheOthersGoOn)
{
    makeClients (2);
    source.advance (MutualisedTimer::interval);

    MutualisedTimer::unregisterTimer (client (0));
    source.advance (MutualisedTimer::interval);

    EXPECT_EQ (calls, (std::vector<int> { 1, 2 }));
    EXPECT_FALSE (MutualisedTimer::getInstance().isRegistered (client (0)));
    EXPECT_EQ (MutualisedTimer::getInstance().getNumTimers(), 1);
}

// One change made in mid-tick: the callback of client `actor` takes out client `target`, which may
// be itself.
struct TickChange
{
    const char* name;
    int actor;
    bool deletes; // else unregisters
    int target;
};

class MutualisedTimerTickChanges : public MutualisedTimerTest, public ::testing::WithParamInterface<TickChange>
{
};

TEST_P (MutualisedTimerTickChanges, ATimerTakenOutDuringATickIsNotCalledFromThereOn)
{
    const auto& c = GetParam();
    const int n = 3;
    makeClients (n);
    actions[c.actor] = [this, c] {
        if (c.deletes)
            clients[(size_t) c.target].reset();
        else
            MutualisedTimer::unregisterTimer (client (c.target));
    };

    // The action fires in the first interval; the second shows who is still registered.
    source.advance (MutualisedTimer::interval);
    source.advance (MutualisedTimer::interval);

    for (int i = 0; i < n; ++i)
    {
        // Callbacks run in index order, so a target at or before the actor has had its call. Actor
        // 0 removing 2 leaves client 2 with 0 calls, actor 2 removing 0 leaves client 0 with 1,
        // and the clients that stay get 2.
        const bool calledInTheActingTick = i != c.target || c.target <= c.actor;
        const int expected = (calledInTheActingTick ? 1 : 0) + (i != c.target ? 1 : 0);
        EXPECT_EQ (calls[(size_t) i], expected) << "timer " << i;
    }
    EXPECT_EQ (MutualisedTimer::getInstance().getNumTimers(), n - 1);
}

INSTANTIATE_TEST_SUITE_P (Changes,
                          MutualisedTimerTickChanges,
                          ::testing::Values (TickChange { "UnregistersItself", 1, false, 1 },
                                             TickChange { "DeletesItself", 1, true, 1 },
                                             TickChange { "UnregistersALaterOne", 0, false, 2 },
                                             TickChange { "DeletesALaterOne", 0, true, 2 },
                                             TickChange { "UnregistersAnEarlierOne", 2, false, 0 },
                                             TickChange { "DeletesAnEarlierOne", 2, true, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (MutualisedTimerTest, TimersRegisteredFromWorkersAreTickedOnTheTickingThread)
{
    const int n = 4;
    calls.assign ((size_t) n, 0);
    // Not sorted by address, since this test compares counts and not order.
    for (int i = 0; i < n; ++i)
        clients.push_back (std::make_unique<Client> ([this, i] { tick (i); }));

    // Starts one thread per client and joins them all before returning, so registrations overlap
    // each other but not the advance that follows.
    auto onWorkers = [&] (auto job) {
        std::vector<std::thread> workers;
        for (int i = 0; i < n; ++i)
            workers.emplace_back ([&, i] { job (client (i)); });
        for (auto& w : workers)
            w.join();
    };

    onWorkers ([] (juce::Timer& t) { MutualisedTimer::registerTimer (t); });
    source.advance (MutualisedTimer::interval);
    onWorkers ([] (juce::Timer& t) { MutualisedTimer::unregisterTimer (t); });
    source.advance (MutualisedTimer::interval);

    // One tick fell between registering and unregistering, and the second advance added none.
    EXPECT_EQ (calls, std::vector<int> ((size_t) n, 1));
    EXPECT_FALSE (offMessageThread);
}

// The callback and the owner thread meet through two flags: the callback signals that it is
// running, then holds until the owner is about to unregister. Only the waiting inside
// unregisterTimer keeps the owner's write to payload behind the callback's second read.
TEST_F (MutualisedTimerTest, UnregisteringFromAnotherThreadWaitsForTheCallUnderWay)
{
    makeClients (1);
    std::atomic<bool> inCall { false }, aboutToUnregister { false };
    int payload = 0; // what the timer's owner tears down once it is unregistered
    int seenFirst = -1, seenAfter = -1;
    actions[0] = [&] {
        seenFirst = payload;
        inCall = true;
        ASSERT_TRUE (waitUntil ([&] { return aboutToUnregister.load(); }));
        seenAfter = payload;
    };

    std::thread owner ([&] {
        ASSERT_TRUE (waitUntil ([&] { return inCall.load(); }));
        aboutToUnregister = true;
        MutualisedTimer::unregisterTimer (client (0));
        payload = 1;
    });
    // Runs the callback on this thread and returns only after it has seen the owner's flag.
    source.advance (MutualisedTimer::interval);
    owner.join();
    source.advance (MutualisedTimer::interval);

    EXPECT_EQ (seenFirst, 0);
    EXPECT_EQ (seenAfter, 0) << "the owner went on before the call had returned";
    EXPECT_EQ (calls[0], 1);
}
// Without the manual source, ticks need a running message loop, which pumpUntil supplies. The old
// instance is deleted first so that the worker's registration is what makes the new one. Waiting
// for two calls shows that the timer repeats.
TEST (MutualisedTimerOnTheRealClock, AnInstanceMadeByAWorkerTicksOnTheMessageThread)
{
    MutualisedTimer::deleteInstance();
    std::atomic<int> calls { 0 };
    std::atomic<bool> offMessageThread { false };
    Client client ([&] {
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            offMessageThread = true;
    });

    std::thread worker ([&] { MutualisedTimer::registerTimer (client); });
    worker.join();

    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return calls.load() >= 2; }));
    EXPECT_FALSE (offMessageThread);
    MutualisedTimer::unregisterTimer (client);
    MutualisedTimer::deleteInstance();
}
} // namespace sorvane_mutualised_timer_test
