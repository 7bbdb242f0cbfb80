/*
 * Checks when refreshes and blink phases are delivered, mostly by setting a clock by hand and
 * calling tick instead of waiting for a timer. The first tick only fixes the origin for later tick
 * times, so most manual tests spend it at 1000 before they expect a delivery. Recording subclasses
 * keep what each refresh or blink was given, and their hooks let a test delete, stop or request
 * from inside a delivery. Several tests bring in other threads, and one pumps messages so that the
 * manager's own timer can run.
 */
#include "ui_kit/refresh/Blinker.h"

#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

namespace
{
// A manager whose clock and ticks the test drives.
struct ManualManager
{
    // Declared before the manager, whose clock reads it, so it is initialised however early the
    // clock is called.
    double now = 1000.0;
    // The clock captures this, so the struct has to stay where it was made; false leaves the ticks
    // to tickAt.
    kelt::RefreshManager manager { [this] { return now; }, false };
    void tickAt (double t) { now = t; manager.tick(); }
};

// Records tick times instead of repainting, since it does not call the base refresh. It registers
// on construction, so the manager has to be declared before it and die after it.
struct Counting : kelt::Refreshable
{
    explicit Counting (kelt::RefreshManager& m) : kelt::Refreshable ("counting", m) {}
    void refresh (double t) override
    {
        // Recorded before the hook runs, so a hook sees its own refresh already counted.
        times.push_back (t);
        if (onRefresh)
            onRefresh();
    }
    std::vector<double> times;
    std::function<void()> onRefresh;
};

struct Element : kelt::BlinkingElement
{
    void blink (bool on) override
    {
        phases.push_back (on);
        if (onBlink)
            onBlink();
    }
    std::vector<bool> phases;
    std::function<void()> onBlink;
};
} // namespace

// A request made before the first tick is kept, not lost: the tick at 1000 leaves the flag up and
// the one at 1025 serves it.
TEST (RefreshManager, TheFirstTickRefreshesNothingAndTheSecondDoes)
{
    ManualManager m;
    Counting r (m.manager);
    r.requestRefresh();
    m.tickAt (1000.0);
    EXPECT_TRUE (r.times.empty());
    EXPECT_TRUE (r.isDirty());
    m.tickAt (1025.0);
    // Refreshes get the time since the first tick: 1025 - 1000 = 25.
    EXPECT_EQ (r.times, std::vector<double> { 25.0 });
    EXPECT_FALSE (r.isDirty());
    m.tickAt (1050.0);
    EXPECT_EQ (r.times.size(), 1u); // not asked again
}

TEST (RefreshManager, ARequestFromAnotherThreadOnlyFlagsTheNextTick)
{
    ManualManager m;
    Counting r (m.manager);
    m.tickAt (1000.0);
    std::thread other ([&] { r.requestRefresh(); });
    // Joined before the check, so the request has fully returned and an immediate refresh would
    // already show in times.
    other.join();
    EXPECT_TRUE (r.times.empty());
    m.tickAt (1025.0);
    EXPECT_EQ (r.times.size(), 1u);
}

TEST (RefreshManager, RequestsFromAnotherThreadWhileTicksRunAreServedOnTheTickingThread)
{
    ManualManager m;
    Counting r (m.manager);
    const auto ticking = std::this_thread::get_id();
    bool allOnTheTickingThread = true;
    r.onRefresh = [&] { allOnTheTickingThread = allOnTheTickingThread && std::this_thread::get_id() == ticking; };
    m.tickAt (1000.0);

    std::atomic<bool> stop { false };
    std::atomic<int> asked { 0 };
    std::thread other ([&] {
        while (! stop.load())
        {
            r.requestRefresh();
            ++asked;
        }
    });
    double now = 1000.0;
    // Runs at least 2000 ticks and goes on until the other thread has asked once, so a slow thread
    // start cannot leave the test without a request.
    for (int i = 0; i < 2000 || asked.load() == 0; ++i)
        m.tickAt (now += 25.0);
    stop = true;
    other.join();
    m.tickAt (now += 25.0); // serves the last request the other thread made

    const auto served = r.times.size();
    EXPECT_GT (served, 0u);
    // With the other thread gone and its last request served, one more request must add exactly
    // one refresh.
    r.requestRefresh();
    m.tickAt (now += 25.0);
    EXPECT_EQ (r.times.size(), served + 1);
    EXPECT_TRUE (allOnTheTickingThread);
}

// Uses the default clock and the manager's own timer, whose callbacks arrive through the message
// loop; hence the pumping.
TEST (RefreshManager, ItsOwnTicksRunOnlyWhileARefreshableWaits)
{
    kelt::RefreshManager manager;
    Counting r (manager);
    EXPECT_FALSE (manager.isTicking()) << "nothing asked: an idle program does not wake for it";

    // The second round shows that the timer starts again after it has stopped for lack of
    // requests.
    for (std::size_t round = 1; round <= 2; ++round)
    {
        std::thread ([&] { r.requestRefresh(); }).join();
        EXPECT_TRUE (manager.isTicking());
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return r.times.size() == round; })) << round;
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! manager.isTicking(); })) << round;
    }
    EXPECT_LT (r.times[0], r.times[1]) << "tick times go on from the first tick";
}

TEST (RefreshManager, ARequestInsideATickRefreshesAtOnce)
{
    ManualManager m;
    Counting first (m.manager), second (m.manager);
    // The manager keeps its refreshables sorted by address, so the order of declaration does not
    // tell which one comes first.
    auto& earlier = &first < &second ? first : second;
    auto& later = &first < &second ? second : first;
    m.tickAt (1000.0);
    earlier.requestRefresh();
    earlier.onRefresh = [&] { later.requestRefresh(); };
    m.tickAt (1040.0);
    EXPECT_EQ (later.times, std::vector<double> { 40.0 });
    EXPECT_FALSE (later.isDirty());
}

TEST (RefreshManager, OneDeletedDuringATickIsNotTouchedAndOneCreatedJoinsAfterIt)
{
    ManualManager m;
    auto a = std::make_unique<Counting> (m.manager);
    auto b = std::make_unique<Counting> (m.manager);
    // Pointers to the owners, not to the objects, because the hook has to reset the victim's
    // unique_ptr.
    auto* victim = a.get() < b.get() ? &b : &a;  // refreshed after the killer
    auto* killer = a.get() < b.get() ? &a : &b;
    std::unique_ptr<Counting> newcomer;
    m.tickAt (1000.0);

    (*killer)->requestRefresh();
    (*victim)->requestRefresh();
    (*killer)->onRefresh = [&] {
        // The victim is still flagged as dirty here, so a tick that went on to it would use a
        // deleted object.
        victim->reset();
        newcomer = std::make_unique<Counting> (m.manager);
        newcomer->requestRefresh();
    };
    m.tickAt (1025.0);
    // The killer and the newcomer; the victim's registration is gone.
    EXPECT_EQ (m.manager.getNumRegistered(), 2);
    EXPECT_TRUE (newcomer->times.empty());
    (*killer)->onRefresh = nullptr;
    m.tickAt (1050.0);
    EXPECT_EQ (newcomer->times, std::vector<double> { 50.0 });
}

TEST (Blinker, ElementsSeeOnAtTheNextTickThenThePhaseFlipsEachPeriod)
{
    ManualManager m;
    kelt::Blinker blinker (500, m.manager);
    Element e1, e2;
    m.tickAt (1000.0);

    blinker.addElement (&e1);
    blinker.addElement (&e2);
    blinker.addElement (&e1); // once only
    EXPECT_EQ (blinker.getNumElements(), 2);
    EXPECT_TRUE (blinker.isTimerRunning());
    EXPECT_TRUE (e1.phases.empty());

    m.tickAt (1025.0);
    EXPECT_EQ (e1.phases, std::vector<bool> { true });
    EXPECT_EQ (e2.phases, std::vector<bool> { true });

    // Called directly, so the test need not wait 500 ms for the real timer.
    blinker.timerCallback(); // the period has passed
    m.tickAt (1050.0);
    // The extra parentheses keep the comma between the braces from splitting the macro's argument.
    EXPECT_EQ (e1.phases, (std::vector<bool> { true, false }));
    m.tickAt (1075.0); // nothing flipped, nothing delivered
    EXPECT_EQ (e1.phases.size(), 2u);
    blinker.removeElement (&e1);
    blinker.removeElement (&e2);
}

TEST (Blinker, TheTimerRunsExactlyWhileThereAreElementsAndRestartsOn)
{
    ManualManager m;
    kelt::Blinker blinker (300, m.manager);
    Element e;
    blinker.removeElement (&e); // not registered: only clears its pointer
    EXPECT_EQ (e.getBlinker(), nullptr);
    EXPECT_FALSE (blinker.isTimerRunning());

    blinker.addElement (&e);
    EXPECT_EQ (e.getBlinker(), &blinker);
    blinker.timerCallback(); // phase now off
    EXPECT_FALSE (blinker.getPhase());
    blinker.removeElement (&e);
    EXPECT_FALSE (blinker.isTimerRunning());
    // The phase was off when the last element left; adding one again has to start from on.
    blinker.addElement (&e);
    EXPECT_TRUE (blinker.getPhase());
    EXPECT_TRUE (blinker.isTimerRunning());
    e.stopBlinking();
    EXPECT_FALSE (blinker.isTimerRunning());
}

TEST (Blinker, AnElementMayLeaveFromInsideBlinkAndOutliveItsBlinker)
{
    ManualManager m;
    // Declared outside the block, so the elements are still alive when the blinker goes.
    Element a, b, c;
    {
        kelt::Blinker blinker (500, m.manager);
        m.tickAt (1000.0);
        blinker.addElement (&a);
        blinker.addElement (&b);
        blinker.addElement (&c);
        a.onBlink = [&] { a.stopBlinking(); };
        b.onBlink = [&] { b.stopBlinking(); };
        m.tickAt (1025.0);
        // One delivery each: two elements leaving during the round neither skip nor repeat a
        // neighbour.
        EXPECT_EQ (a.phases.size() + b.phases.size() + c.phases.size(), 3u);
        EXPECT_EQ (blinker.getNumElements(), 1);
    }
    EXPECT_EQ (c.getBlinker(), nullptr);
}

namespace
{
// Says when its deletion starts, before the blinker part lets go of anything.
struct AnnouncedBlinker : kelt::Blinker
{
    AnnouncedBlinker (kelt::RefreshManager& m, std::atomic<bool>& flag) : kelt::Blinker (500, m), dying (flag) {}
    // A derived destructor's body runs before the base destructor, which is what lets the flag go
    // up first.
    ~AnnouncedBlinker() override { dying = true; }
    std::atomic<bool>& dying;
};

// Gives up after ten seconds, so a flag that stays down ends the thread instead of hanging the
// join.
bool waitFor (const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    while (! flag.load())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}
} // namespace

TEST (Blinker, ElementsMayStopBlinkingOnOtherThreadsWhileTheirBlinkerIsDeleted)
{
    // Many elements keep the deleting blinker busy for a while, and the stoppers'
    // elements have the lowest addresses, which it lets go of last.
    constexpr int rounds = 40, stoppers = 4, crowd = 4000;
    ManualManager m;
    for (int round = 0; round < rounds; ++round)
    {
        // One array, so addresses rise with the index and elements 0 to 3, which the stoppers use,
        // are the lowest.
        auto elements = std::make_unique<Element[]> (crowd);
        // Declared before the blinker, which holds a reference to it and writes to it while being
        // deleted.
        std::atomic<bool> dying { false };
        auto blinker = std::make_unique<AnnouncedBlinker> (m.manager, dying);
        for (int i = 0; i < crowd; ++i)
            blinker->addElement (&elements[i]);

        std::atomic<int> ready { 0 };
        std::vector<std::thread> threads;
        // The index is captured by value, because the loop changes t while the threads are
        // running.
        for (int t = 0; t < stoppers; ++t)
            threads.emplace_back ([&, t] {
                ++ready;
                if (waitFor (dying))
                    elements[t].stopBlinking();
            });
        // Deletion waits until each stopper has started, so their calls can overlap with it.
        while (ready.load() < stoppers)
            std::this_thread::yield();
        blinker.reset();
        for (auto& thread : threads)
            thread.join();

        // Whichever side got to an element first, its pointer must be cleared in the end.
        for (int i = 0; i < crowd; ++i)
            ASSERT_EQ (elements[i].getBlinker(), nullptr) << "round " << round << ", element " << i;
    }
}

TEST (Blinker, ProcessWideBlinkersHaveTheirPeriods)
{
    EXPECT_EQ (kelt::SlowBlinker::getInstance()->getPeriodMs(), 500);
    EXPECT_EQ (kelt::FastBlinker::getInstance()->getPeriodMs(), 300);
    EXPECT_EQ (kelt::SlowBlinker::getInstance(), kelt::SlowBlinker::getInstance());
}
