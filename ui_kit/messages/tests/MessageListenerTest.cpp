/*
 * Posts messages to recording listeners and compares what reaches them with the order of posting.
 * Nothing is delivered until the test thread pumps its message loop, so a test can first fill the
 * queue, destroy a listener or let a sender time out, then pump and look at the log. The poster is
 * shared by the whole process, so entries left queued by one test would be delivered during the
 * next.
 */
#include "testing/MessagePump.h"
#include "ui_kit/messages/MessagePoster.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using kelt::MessageListener;
using quelbrane_testing::pumpUntil;

namespace
{
// Every delivery of the process, in order: (listener name, kind).
struct DeliveryLog
{
    std::vector<std::pair<juce::String, int>> deliveries;
    std::vector<int> passes; // pass number of each delivery
    int pass = 0;
};

struct RecordingListener : MessageListener
{
    RecordingListener (juce::String n, DeliveryLog& l) : name (std::move (n)), log (l) {}

    void handleMessage (Message& m) override
    {
        // Logged before the hook runs: a hook that pumps a modal loop lets further deliveries in,
        // and they must come after this one in the log.
        log.deliveries.emplace_back (name, m.kind);
        if (onMessage)
            onMessage (m);
    }

    juce::String name;
    DeliveryLog& log;
    std::function<void (Message&)> onMessage;
};

// The result has no owner yet. postMessage wraps it in a Ptr, and from then on the queue keeps it
// alive until a pass has delivered it.
MessageListener::Message* makeMessage (int kind)
{
    auto* m = new MessageListener::Message();
    m->kind = kind;
    return m;
}

// An entry leaves the queue just before its handler runs, so inside a handler this can be true
// while that handler is still at work.
bool queueIsEmpty() { return MessageListener::MessagePoster::getInstance().getNumQueued() == 0; }
} // namespace

TEST (MessagePosting, MessagesFromAWorkerArriveInPostingOrderAcrossListeners)
{
    DeliveryLog log;
    RecordingListener a ("A", log), b ("B", log);

    std::thread worker ([&] {
        a.postMessage (makeMessage (1));
        b.postMessage (makeMessage (2));
        a.postMessage (makeMessage (3));
    });
    worker.join();

    ASSERT_TRUE (pumpUntil ([&] { return log.deliveries.size() == 3; }));
    const std::vector<std::pair<juce::String, int>> expected { { "A", 1 }, { "B", 2 }, { "A", 3 } };
    EXPECT_EQ (log.deliveries, expected);
}

TEST (MessagePosting, PostingOnTheMessageThreadNeverHandlesSynchronously)
{
    DeliveryLog log;
    RecordingListener a ("A", log);
    a.postMessage (makeMessage (7));
    EXPECT_TRUE (log.deliveries.empty());
    ASSERT_TRUE (pumpUntil ([&] { return log.deliveries.size() == 1; }));
}

TEST (MessagePosting, AMessagePostedByAHandlerWaitsForTheNextPass)
{
    DeliveryLog log;
    RecordingListener a ("A", log), b ("B", log);
    a.onMessage = [&] (MessageListener::Message& m) {
        if (m.kind == 1)
        {
            // Counting from 0, the two posts below get sequences 0 and 1 and the pass takes 2 as
            // its limit. This message gets 2, so takeNext refuses it in this pass, and its own
            // trigger starts another.
            b.postMessage (makeMessage (10));
            // Still in the first pass: the new message must not be here yet,
            // while the second message of the pass is delivered after us.
            EXPECT_EQ (log.deliveries.size(), 1u);
        }
    };

    a.postMessage (makeMessage (1));
    a.postMessage (makeMessage (2));
    ASSERT_TRUE (pumpUntil ([&] { return log.deliveries.size() == 3; }));
    const std::vector<std::pair<juce::String, int>> expected { { "A", 1 }, { "A", 2 }, { "B", 10 } };
    EXPECT_EQ (log.deliveries, expected);
}

TEST (MessagePosting, AWaitingSenderIsReleasedOnlyAfterTheHandlerReturned)
{
    DeliveryLog log;
    std::atomic<bool> handlerDone { false };
    RecordingListener a ("A", log);
    a.onMessage = [&] (MessageListener::Message&) {
        // Widens the gap between the start and the end of the handler, so a signal sent too early
        // would find handlerDone still false.
        juce::Thread::sleep (20);
        handlerDone = true;
    };

    std::atomic<bool> released { false }, doneWhenReleased { false }, handled { false };
    std::thread sender ([&] {
        handled = a.postMessageAndWait (makeMessage (5), 5000);
        doneWhenReleased = handlerDone.load();
        // Set last, so the other two results are in place once the pump sees it.
        released = true;
    });

    // Pumped before the join: the handler runs on this thread, so joining first would hold up the
    // delivery until the sender's 5000 ms ran out.
    ASSERT_TRUE (pumpUntil ([&] { return released.load(); }));
    sender.join();
    EXPECT_TRUE (handled);
    EXPECT_TRUE (doneWhenReleased);
}

TEST (MessagePosting, ALateCompletionSignalAfterTheSenderGaveUpIsHarmless)
{
    DeliveryLog log;
    RecordingListener a ("A", log);
    // Starts as true, so false can only come from the wait. That wait has to time out, because
    // this thread sits in join and pumps nothing.
    bool handled = true;
    std::thread sender ([&] { handled = a.postMessageAndWait (makeMessage (1), 1); });
    sender.join(); // the sender has timed out and dropped its side of the event

    EXPECT_FALSE (handled);
    // The message still holds its share of the event, so the late signal has a live object to act
    // on.
    ASSERT_TRUE (pumpUntil ([&] { return log.deliveries.size() == 1; }));
}

TEST (MessagePosting, AListenerDestroyedWhileQueuedReceivesNothingAndWaitersAreReleased)
{
    DeliveryLog log;
    RecordingListener survivor ("S", log);
    auto doomed = std::make_unique<RecordingListener> ("D", log);

    auto* m = makeMessage (2);
    m->completionEvent = std::make_shared<juce::WaitableEvent>();
    // A separate share, because the pass frees the message after signalling it and m must not be
    // used from then on.
    auto event = m->completionEvent;

    doomed->postMessage (makeMessage (1));
    doomed->postMessage (m);
    survivor.postMessage (makeMessage (3));
    // Clears the listener from messages 1 and 2 but leaves them queued: the pass skips their
    // handlers, still signals the event of message 2 and goes on to 3.
    doomed.reset();

    ASSERT_TRUE (pumpUntil ([] { return queueIsEmpty(); }));
    const std::vector<std::pair<juce::String, int>> expected { { "S", 3 } };
    EXPECT_EQ (log.deliveries, expected);
    EXPECT_TRUE (event->wait (0));
}

TEST (MessagePosting, NestedModalLoopsLoseNothingAndKeepTheOrder)
{
    DeliveryLog log;
    RecordingListener a ("A", log), b ("B", log);
    auto victim = std::make_unique<RecordingListener> ("V", log);

    std::atomic<bool> workerDone { false };
    std::thread worker;
    a.onMessage = [&] (MessageListener::Message& m) {
        // Message 3 reaches this same hook inside the nested loop. Without the check it would
        // assign a second worker over a thread that is still joinable, which ends the program.
        if (m.kind != 1)
            return;
        // A modal loop inside a handler: posts from another thread and the
        // rest of this pass are delivered by nested passes, and the victim
        // dies inside the loop with a message still queued for it.
        worker = std::thread ([&] {
            // These posts also trigger the nested pass: the outer pass has used up its own
            // trigger, so the entries it left would not start one by themselves.
            for (int i = 0; i < 50; ++i)
                b.postMessage (makeMessage (100 + i));
            workerDone = true;
        });
        pumpUntil ([&] { return workerDone.load() && log.deliveries.size() >= 3; });
        victim.reset();
        pumpUntil ([&] { return queueIsEmpty(); }, 2000);
    };

    a.postMessage (makeMessage (1));
    b.postMessage (makeMessage (2));
    a.postMessage (makeMessage (3));
    for (int i = 0; i < 20; ++i)
        victim->postMessage (makeMessage (500 + i));

    ASSERT_TRUE (pumpUntil ([&] { return workerDone.load() && queueIsEmpty(); }));
    worker.join();

    // Exactly once each, A1 first, then B2 and A3 in order, the worker's 50 in
    // order; the victim's messages may arrive only while it still lived.
    ASSERT_GE (log.deliveries.size(), 53u);
    EXPECT_EQ (log.deliveries[0], std::make_pair (juce::String ("A"), 1));
    std::vector<int> rest, workerKinds;
    for (size_t i = 1; i < log.deliveries.size(); ++i)
    {
        const auto& [name, kind] = log.deliveries[i];
        if (name != "V")
            rest.push_back (kind);
        if (kind >= 100 && kind < 150)
            workerKinds.push_back (kind);
    }
    ASSERT_GE (rest.size(), 2u);
    EXPECT_EQ (rest[0], 2);
    EXPECT_EQ (rest[1], 3);
    ASSERT_EQ (workerKinds.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ (workerKinds[(size_t) i], 100 + i);
}

TEST (MessagePosting, AnUndeliveredPayloadIsFreedWithItsMessage)
{
    auto payload = std::make_shared<int> (42);
    std::weak_ptr<int> watch = payload;
    {
        auto* m = makeMessage (1);
        // Moved, not copied: the message must be the only owner, or the weak pointer would not
        // expire with it.
        m->payload = std::move (payload);
        DeliveryLog log;
        auto listener = std::make_unique<RecordingListener> ("X", log);
        listener->postMessage (m);
        listener.reset();
        ASSERT_TRUE (pumpUntil ([] { return queueIsEmpty(); }));
    }
    EXPECT_TRUE (watch.expired());
}
