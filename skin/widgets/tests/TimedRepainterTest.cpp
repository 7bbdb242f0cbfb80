/*
 * Checks that repaint requests are collected and carried out in batches on the message thread, so
 * that a component asking many times is repainted once. A request made on that thread without
 * deferral repaints at once; others wait in a set until the batching thread switches sets and
 * hands the full one over. Most tests hold that thread back with a pacing of their own, and queue
 * a marker component to learn when a batch has been repainted. The rest cover the arithmetic of
 * the deadlines and the free requestRepaint function, which goes through the process-wide
 * instance.
 */
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"
#include "RepaintCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace sorvane_timed_repainter_test
{
using quelbrane_testing::pumpUntil;
using quelbrane_testing::waitUntil;
using sorvane::TimedRepainter;

/** Lets the batching thread switch its sets only when the test says so. */
class SwitchesOnDemand final : public TimedRepainter::Pacing
{
public:
    // Ignores the period and blocks until a switch is allowed or the thread is woken. Permits are
    // counted, so one given before the thread gets here is not lost.
    void wait (int) override
    {
        std::unique_lock<std::mutex> guard (lock);
        changed.wait (guard, [this] { return allowed > 0 || woken; });
        // A wake without a permit also ends the wait; the check keeps the count from going below
        // zero then.
        if (allowed > 0)
            --allowed;
    }

    void wake() override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Stays true from here on, so later waits return at once and can't hold up the end of the
        // thread.
        woken = true;
        changed.notify_all();
    }

    void allowOneSwitch()
    {
        const std::lock_guard<std::mutex> guard (lock);
        ++allowed;
        changed.notify_all();
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    int allowed = 0;
    bool woken = false;
};

using skin_widgets_test::RepaintCount;

/** A component whose repaints are counted in a number that outlives it. */
struct CountedComponent : juce::Component
{
    // The caller's number must outlive the component, because the counter attached here raises it
    // through a reference.
    explicit CountedComponent (int& count)
    {
        setSize (20, 10);
        setVisible (true);
        setCachedComponentImage (new RepaintCount (count));
        // Cleared after the setup, so that repaints caused by it are not counted.
        count = 0;
        // Done while the component is constructed, before a worker thread can ask for its repaint.
        TimedRepainter::prepareForRequests (*this);
    }
};

class TimedRepainterTest : public ::testing::Test
{
protected:
    // The repainter owns the pacing, and the raw pointer is kept to steer it. That pointer is
    // valid only as long as the repainter lives.
    TimedRepainterTest() : pacing (new SwitchesOnDemand()), repainter (std::unique_ptr<SwitchesOnDemand> (pacing)) {}

    /** Lets one switch happen and waits until the batch it hands over has repainted `marker`. */
    void runOneBatch (CountedComponent& marker, const int& markerCount)
    {
        const int before = markerCount;
        // The marker has to be queued before the switch is allowed. Otherwise the thread could
        // take the set without it, and the wait below would time out.
        repainter.requestRepaint (marker, true);
        pacing->allowOneSwitch();
        ASSERT_TRUE (pumpUntil ([&] { return markerCount > before; }));
    }

    /** The thread starts with a switch of its own; this lets it and its batch go by, so
        that what the test asks for next waits for a switch the test allows. */
    void startBatching()
    {
        int count = 0;
        CountedComponent first (count);
        repainter.requestRepaint (first, true);
        // Waits for the repaint while the local component still exists. After that the thread is
        // held in its pacing until a permit comes.
        ASSERT_TRUE (pumpUntil ([&] { return count == 1; }));
    }

    static void requestFromWorkers (TimedRepainter& repainter, juce::Component& component, int workers, int requestsEach)
    {
        // Returns only after all workers are joined, so each request has been made by then and the
        // references the threads captured are still good.
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back ([&] {
                for (int r = 0; r < requestsEach; ++r)
                    repainter.requestRepaint (component, false);
            });
        for (auto& t : threads)
            t.join();
    }

    // Must stay declared before the repainter: members are initialised in this order, and the
    // repainter's initialiser takes over the object created for this pointer.
    SwitchesOnDemand* pacing;
    TimedRepainter repainter;
};

TEST_F (TimedRepainterTest, ARequestWithoutDeferralOnTheMessageThreadRepaintsAtOnceAndQueuesNothing)
{
    int count = 0;
    CountedComponent component (count);

    repainter.requestRepaint (component, false);

    // Checked without pumping messages, so the repaint has to happen inside the call.
    EXPECT_EQ (count, 1);
    EXPECT_EQ (repainter.getNumWaiting(), 0);
}

struct RequestCase
{
    const char* name;
    int workers;       // 0: deferred requests made on the message thread
    int requestsEach;
    int batches;
};

class TimedRepainterRequests : public TimedRepainterTest, public ::testing::WithParamInterface<RequestCase>
{
};

TEST_P (TimedRepainterRequests, AComponentIsRepaintedOncePerBatchHoweverOftenItAsks)
{
    const auto& c = GetParam();
    startBatching();
    int count = 0, markerCount = 0;
    CountedComponent component (count), marker (markerCount);

    for (int batch = 0; batch < c.batches; ++batch)
    {
        if (c.workers == 0)
            for (int r = 0; r < c.requestsEach; ++r)
                repainter.requestRepaint (component, true);
        else
            requestFromWorkers (repainter, component, c.workers, c.requestsEach);

        // Batches count from zero, so before the first one nothing may have been repainted, before
        // the second exactly one repaint, and so on.
        EXPECT_EQ (count, batch) << "nothing is repainted before its batch";
        EXPECT_EQ (repainter.getNumWaiting(), 1) << "the component waits once";
        runOneBatch (marker, markerCount);
        EXPECT_EQ (count, batch + 1);
    }

    // One more batch without requests: nothing of the earlier ones is left over.
    runOneBatch (marker, markerCount);
    EXPECT_EQ (count, c.batches);
}

// However many requests are made, the repaints equal the batches: four workers with ten requests
// each make 40 requests and one repaint, and ten requests in each of three batches make 30
// requests and three repaints.
INSTANTIATE_TEST_SUITE_P (Requests,
                          TimedRepainterRequests,
                          ::testing::Values (RequestCase { "TenFromOneWorker", 1, 10, 1 },
                                             RequestCase { "TenEachFromFourWorkers", 4, 10, 1 },
                                             RequestCase { "TenDeferredOnTheMessageThread", 0, 10, 1 },
                                             RequestCase { "TenFromOneWorkerInEachOfThreeBatches", 1, 10, 3 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (TimedRepainterTest, AComponentDeletedBeforeItsBatchIsNeverRepainted)
{
    startBatching();
    int deletedCount = 0, liveCount = 0, markerCount = 0;
    auto doomed = std::make_unique<CountedComponent> (deletedCount);
    CountedComponent live (liveCount), marker (markerCount);

    requestFromWorkers (repainter, *doomed, 2, 5);
    requestFromWorkers (repainter, live, 2, 5);
    // Deleted after its requests were queued and before the switch that would hand them over, so
    // the batch meets an entry whose component no longer exists.
    doomed.reset();
    runOneBatch (marker, markerCount);

    EXPECT_EQ (deletedCount, 0);
    EXPECT_EQ (liveCount, 1) << "the other components of the batch are repainted";
}

TEST_F (TimedRepainterTest, AComponentMadeWhereADeletedOneWaitedIsRepainted)
{
    startBatching();
    int count = 0, markerCount = 0;
    CountedComponent marker (markerCount);
    // Storage reused for both components, which gives them the same address. The address alone
    // therefore can't tell the waiting entry of the first from the second.
    alignas (CountedComponent) unsigned char place[sizeof (CountedComponent)];

    auto* first = new (place) CountedComponent (count);
    requestFromWorkers (repainter, *first, 1, 3);
    // The storage did not come from the heap, so the destructor is called by hand, here and at the
    // end of the test.
    first->~CountedComponent();
    auto* second = new (place) CountedComponent (count);
    requestFromWorkers (repainter, *second, 1, 3);
    runOneBatch (marker, markerCount);

    // Both components count in the same number, which the second one's constructor cleared. One
    // repaint means that the new component was served and the old entry did not add another.
    EXPECT_EQ (count, 1);
    second->~CountedComponent();
}

TEST_F (TimedRepainterTest, ABatchHandedOverWhenTheRepainterGoesIsDropped)
{
    int count = 0;
    CountedComponent component (count);
    // A repainter of its own, which the test can delete while the fixture's stays. Its pacing
    // never gets a permit, so only the thread's first switch takes place.
    auto own = std::make_unique<TimedRepainter> (std::make_unique<SwitchesOnDemand>());

    requestFromWorkers (*own, component, 1, 1);
    ASSERT_TRUE (waitUntil ([&] { return own->getNumWaiting() == 0; })) << "the thread's first switch takes the set";
    own.reset();
    // Delivers what was posted only after the repainter is gone; a batch that outlived it would
    // repaint the component and raise the count.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_EQ (count, 0);
}

/** Counts the areas a parent is told to repaint; the children under it report theirs. */
class AreaCount final : public juce::CachedComponentImage
{
public:
    explicit AreaCount (juce::RectangleList<int>& areasToRaise, int& callsToRaise) : areas (areasToRaise), calls (callsToRaise) {}
    void paint (juce::Graphics&) override {}
    // An area far larger than the test's parent, so a repaint of the whole parent can't be
    // mistaken for one of the expected areas.
    bool invalidateAll() override { return invalidate ({ 0, 0, 1 << 16, 1 << 16 }); }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        ++calls;
        areas.add (area);
        // False ends the repaint here, so nothing is passed on above the parent.
        return false;
    }
    void releaseResources() override {}

private:
    juce::RectangleList<int>& areas;
    int& calls;
};

/** Counts a component's repaints and lets them through to its parent, as a component
    without a cached image has them. */
class PassingCount final : public juce::CachedComponentImage
{
public:
    explicit PassingCount (int& countToRaise) : count (countToRaise) {}
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        ++count;
        // True lets the repaint travel on to the parent, where AreaCount records the area.
        return true;
    }
    bool invalidate (const juce::Rectangle<int>&) override { return true; }
    void releaseResources() override {}

private:
    int& count;
};

TEST_F (TimedRepainterTest, SiblingsOfABatchReachTheirParentAsMergedAreas)
{
    startBatching();
    juce::RectangleList<int> parentAreas;
    int parentCalls = 0, markerCount = 0;
    juce::Component parent;
    parent.setBounds (0, 0, 200, 100);
    parent.setVisible (true);
    parent.setCachedComponentImage (new AreaCount (parentAreas, parentCalls));

    // A row of three touching children, one apart, one that keeps its repaint to itself and
    // one hidden.
    std::array<int, 6> counts {};
    std::vector<std::unique_ptr<juce::Component>> children;
    const std::array<juce::Rectangle<int>, 6> bounds { { { 0, 0, 20, 10 }, { 20, 0, 20, 10 }, { 40, 0, 20, 10 },
                                                         { 0, 50, 20, 10 }, { 100, 50, 20, 10 }, { 150, 50, 20, 10 } } };
    for (size_t i = 0; i < bounds.size(); ++i)
    {
        auto child = std::make_unique<juce::Component>();
        parent.addAndMakeVisible (*child);
        child->setBounds (bounds[i]);
        // This child's counter keeps the repaint to itself, so the child is counted but its area
        // must not reach the parent.
        if (i == 4)
            child->setCachedComponentImage (new RepaintCount (counts[i]));
        else
            child->setCachedComponentImage (new PassingCount (counts[i]));
        children.push_back (std::move (child));
    }
    children[5]->setVisible (false);
    // Adding, moving and hiding the children has already caused repaints, so all the numbers start
    // again from zero.
    parentCalls = 0;
    parentAreas.clear();
    counts.fill (0);
    // Not a child of the parent, so its own repaint adds no area there.
    CountedComponent marker (markerCount);

    for (auto& child : children)
        repainter.requestRepaint (*child, true);
    runOneBatch (marker, markerCount);

    EXPECT_EQ ((std::array<int, 6> { 1, 1, 1, 1, 1, 0 }), counts) << "each visible child is told of its repaint once";
    // The first three children span x from 0 to 60 without a gap and arrive as one area. The child
    // at 0, 50 is the second; the child at 100 keeps its repaint and the hidden one has none.
    EXPECT_EQ (parentCalls, 2) << "the row is one area";
    std::vector<juce::Rectangle<int>> told (parentAreas.begin(), parentAreas.end());
    // Sorted by y and then x, so the comparison does not depend on the order in which the areas
    // arrived.
    std::sort (told.begin(), told.end(), [] (auto a, auto b) { return std::pair (a.getY(), a.getX()) < std::pair (b.getY(), b.getX()); });
    EXPECT_EQ (told, (std::vector<juce::Rectangle<int>> { { 0, 0, 60, 10 }, { 0, 50, 20, 10 } }))
        << "the child that kept its repaint adds nothing";
}

struct ScheduleCase
{
    const char* name;
    // Milliseconds in an unsigned 32-bit counter that wraps around to zero.
    juce::uint32 now, deadline;
    int wait;
    juce::uint32 nextDeadline;
};

class TimedRepainterSchedule : public ::testing::TestWithParam<ScheduleCase>
{
};

TEST_P (TimedRepainterSchedule, TheNextSwitchIsAPeriodAfterTheLastDeadline)
{
    auto deadline = GetParam().deadline;
    // The call also moves the deadline forward through its reference, which the next line checks.
    EXPECT_EQ (TimedRepainter::waitBeforeNextSwitch (GetParam().now, deadline), GetParam().wait);
    EXPECT_EQ (deadline, GetParam().nextDeadline);
}

// The period is 33 and the shortest wait 2. A switch that ends at 1005 leaves 1033 - 1005 = 28, so
// its time does not delay the next one. At 1032 only 1 would be left; the wait becomes 2 and the
// deadline moves to 1034. At 1100 the next deadline has long passed, so the missed periods are
// skipped and the count goes on from 1102. Across the wrap, 0xfffffff0 plus 33 is 0x11.
INSTANTIATE_TEST_SUITE_P (
    Cases, TimedRepainterSchedule,
    ::testing::Values (ScheduleCase { "OnTime", 1000, 1000, 33, 1033 },
                       ScheduleCase { "SwitchTookFiveMilliseconds", 1005, 1000, 28, 1033 },
                       ScheduleCase { "LeftJustTheShortestWait", 1031, 1000, 2, 1033 },
                       ScheduleCase { "LessThanTheShortestWaitLeft", 1032, 1000, 2, 1034 },
                       ScheduleCase { "MoreThanAPeriodLateStartsAgainFromNow", 1100, 1000, 2, 1102 },
                       ScheduleCase { "AcrossTheCounterWrap", 0xfffffff0u, 0xfffffff0u, 33, 0x11u }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (TimedRepainterScheduleLoop, APunctualLoopWaitsNearlyAWholePeriodEveryTime)
{
    // Each wait ends on its deadline and the switch after it takes a millisecond: no wait
    // may shrink to the shortest one, which would make two batches follow each other.
    juce::uint32 deadline = 5000;
    auto now = deadline;
    for (int round = 0; round < 10; ++round)
    {
        // In the first round the switch ends at 5001 and the next deadline is 5033, which leaves
        // 32 of the 33 milliseconds. The second round starts at 5033 and gives 32 again.
        const auto wait = TimedRepainter::waitBeforeNextSwitch (now + 1, deadline);
        EXPECT_EQ (wait, TimedRepainter::batchPeriodMs - 1) << round;
        now = deadline;
    }
}

// Through the process-wide instance, with its real pacing.
struct Behaviour
{
    // The virtual destructor makes the type polymorphic, so a pointer to it can be cast at run
    // time to the component beside it.
    virtual ~Behaviour() = default;
};

struct ComponentWidget : juce::Component, Behaviour
{
    explicit ComponentWidget (int& count)
    {
        setSize (20, 10);
        setVisible (true);
        setCachedComponentImage (new RepaintCount (count));
        // The setup may already have raised the number.
        count = 0;
    }
};

struct PlainWidget : Behaviour
{
};

class RequestRepaintTest : public ::testing::Test
{
protected:
    // Ends the shared instance after each test, so that no waiting request reaches the next one.
    ~RequestRepaintTest() override { TimedRepainter::deleteInstance(); }
};

TEST_F (RequestRepaintTest, AWidgetThatIsNoComponentIsIgnored)
{
    // An instance left by an earlier test would spoil the check at the end, which takes a null
    // pointer as proof that neither request created one.
    TimedRepainter::deleteInstance();
    PlainWidget widget;
    Behaviour* asBehaviour = &widget;

    sorvane::requestRepaint (asBehaviour, true);
    sorvane::requestRepaint (asBehaviour, false);

    EXPECT_EQ (TimedRepainter::getInstanceWithoutCreating(), nullptr);
}

struct WidgetCase
{
    const char* name;
    bool deferred;
    // Repaints expected before messages are pumped: 1 for an immediate request, 0 for a deferred
    // one.
    int repaintsAtOnce;
};

class RequestRepaintCases : public RequestRepaintTest, public ::testing::WithParamInterface<WidgetCase>
{
};

TEST_P (RequestRepaintCases, AWidgetIsRepaintedAsItsComponent)
{
    int count = 0;
    ComponentWidget widget (count);
    Behaviour* asBehaviour = &widget;

    sorvane::requestRepaint (asBehaviour, GetParam().deferred);
    EXPECT_EQ (count, GetParam().repaintsAtOnce);
    if (! GetParam().deferred)
    {
        EXPECT_EQ (TimedRepainter::getInstance().getNumWaiting(), 0) << "a repaint done at once is not queued";
    }
    // Satisfied at once for the immediate request; the deferred one gets its repaint here, when
    // the instance's own pacing lets the batch through.
    ASSERT_TRUE (pumpUntil ([&] { return count == 1; }));
}

INSTANTIATE_TEST_SUITE_P (Deferral,
                          RequestRepaintCases,
                          ::testing::Values (WidgetCase { "NowOnTheMessageThread", false, 1 },
                                             WidgetCase { "DeferredToTheNextBatch", true, 0 }),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST_F (RequestRepaintTest, AWidgetAskingFromAWorkerIsRepaintedOnTheMessageThread)
{
    int count = 0;
    ComponentWidget widget (count);
    // ComponentWidget does not do this in its constructor, so it is done here, before the worker
    // starts.
    TimedRepainter::prepareForRequests (widget);
    Behaviour* asBehaviour = &widget;

    std::thread worker ([asBehaviour] { sorvane::requestRepaint (asBehaviour); });
    // The message thread is blocked in this join, so a request from a worker must return without
    // waiting for that thread. The repaint can then come only from the pumping below.
    worker.join();

    ASSERT_TRUE (pumpUntil ([&] { return count == 1; }));
}
} // namespace sorvane_timed_repainter_test
