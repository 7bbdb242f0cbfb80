/*
 * Checks how states posted from a worker thread reach their widgets on the message thread: their
 * order, their delivery in bursts, deleted widgets, and posts made during a delivery. A test posts
 * through the shared StateDelivery instance from a worker that is joined, so its states are queued
 * before the test's own thread pumps messages. The pump then runs Recorder::apply, which keeps the
 * values for the test to compare. The queue outlives each test, so a test has to pump until its
 * own states are dealt with.
 */
#include "skin/widgets/StateDelivery.h"
#include "skin/widgets/TimedRepainter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace state_delivery_test
{
using control::ControlAddress;
using control::ControlValue;
using quelbrane_testing::pumpUntil;
using sorvane::StateDelivery;

/** Records the states it is given and the thread they come on. */
struct Recorder : juce::Component
{
    Recorder() { sorvane::TimedRepainter::prepareForRequests (*this); }

    static void apply (juce::Component& widget, const ControlAddress&, const ControlValue& value)
    {
        // The cast is unchecked and holds because every post here pairs this function with a
        // Recorder.
        auto& recorder = static_cast<Recorder&> (widget);
        // Once false it stays false, so a single call on a wrong thread shows at the end.
        recorder.onMessageThread = recorder.onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        recorder.values.push_back ((int) value.getInteger());
        // Runs after the value is stored, so a callback can tell from the size of values which
        // state it follows.
        if (recorder.onApply)
            recorder.onApply();
    }

    std::vector<int> values;
    bool onMessageThread = true;
    std::function<void()> onApply;
};

// The join lets postings capture locals by reference and fixes the order of posts. It also blocks
// the caller, so a posting must not wait for the message thread.
void postFromWorker (const std::function<void()>& posting)
{
    std::thread worker (posting);
    worker.join();
}

TEST (StateDelivery, StatesFromAnotherThreadReachTheirWidgetsInOrderOnTheMessageThread)
{
    Recorder first, second;

    postFromWorker ([&] {
        for (int i = 0; i < 100; ++i)
            StateDelivery::getInstance().post (i % 2 == 0 ? first : second, &Recorder::apply, {}, ControlValue::integer (i));
    });
    ASSERT_TRUE (pumpUntil ([&] { return first.values.size() + second.values.size() == 100; }));

    std::vector<int> evens, odds;
    for (int i = 0; i < 100; ++i)
        (i % 2 == 0 ? evens : odds).push_back (i);
    EXPECT_EQ (first.values, evens);
    EXPECT_EQ (second.values, odds);
    EXPECT_TRUE (first.onMessageThread && second.onMessageThread);
}

TEST (StateDelivery, ABurstIsDeliveredWholeByTheMessageOfItsFirstState)
{
    Recorder widget;
    size_t seenByLaterMessage = 0;
    bool laterMessageRan = false;

    postFromWorker ([&] {
        for (int i = 0; i < 50; ++i)
            StateDelivery::getInstance().post (widget, &Recorder::apply, {}, ControlValue::integer (i));
        // Posted after the burst's first state: it runs after the one delivery of them all.
        juce::MessageManager::callAsync ([&] {
            // Read inside the message, because after the pump the size would no longer show what
            // had arrived by this point.
            seenByLaterMessage = widget.values.size();
            laterMessageRan = true;
        });
    });
    // Exact only because nothing has been pumped yet and the queue started empty.
    EXPECT_EQ (StateDelivery::getInstance().getNumWaiting(), 50);
    ASSERT_TRUE (pumpUntil ([&] { return laterMessageRan; }));

    EXPECT_EQ (seenByLaterMessage, 50u);
    EXPECT_EQ (StateDelivery::getInstance().getNumWaiting(), 0);
}

TEST (StateDelivery, AWidgetDeletedBeforeItsStatesIsSkipped)
{
    auto doomed = std::make_unique<Recorder>();
    Recorder live;
    auto deletedByAState = std::make_unique<Recorder>();
    live.onApply = [&] { deletedByAState.reset(); };

    postFromWorker ([&] {
        StateDelivery::getInstance().post (*doomed, &Recorder::apply, {}, ControlValue::integer (1));
        StateDelivery::getInstance().post (live, &Recorder::apply, {}, ControlValue::integer (2));
        StateDelivery::getInstance().post (*deletedByAState, &Recorder::apply, {}, ControlValue::integer (3));
    });
    doomed.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! live.values.empty(); }));
    // The pump may stop as soon as live has its value; this lets messages still posted run before
    // the checks.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());

    EXPECT_EQ (live.values, std::vector<int> { 2 });
    EXPECT_EQ (deletedByAState, nullptr) << "deleted by the state before its own, and skipped";
}

TEST (StateDelivery, AStatePostedWhileTheOthersAreAppliedComesWithTheNextDelivery)
{
    Recorder widget;
    widget.onApply = [&] {
        // Without this condition the 9 would post another 9, and so on.
        if (widget.values.size() == 1)
            postFromWorker ([&] { StateDelivery::getInstance().post (widget, &Recorder::apply, {}, ControlValue::integer (9)); });
    };

    postFromWorker ([&] {
        StateDelivery::getInstance().post (widget, &Recorder::apply, {}, ControlValue::integer (1));
        StateDelivery::getInstance().post (widget, &Recorder::apply, {}, ControlValue::integer (2));
    });
    ASSERT_TRUE (pumpUntil ([&] { return widget.values.size() == 3; }));

    // The 9 is posted while 1 is applied, before 2 is, yet comes after 2.
    EXPECT_EQ (widget.values, (std::vector<int> { 1, 2, 9 }));
}
} // namespace state_delivery_test
