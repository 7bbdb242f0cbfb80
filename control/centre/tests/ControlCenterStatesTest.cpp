/*
 * Follows control states from posting threads through the centre's queues to the registered
 * listeners, and tries the ring on its own. The fixture gives the centre a root and a recording
 * listener; a test posts states, pumps until a count reaches a known figure, and only then
 * compares values. Where a queue must stay full or a call must stay open, a listener blocks on an
 * event inside its callback, which holds up delivery until the test signals. Listeners that live
 * on a test's stack are unregistered before their scope ends, since the centre is given only their
 * address.
 */
#include "CentreTestSupport.h"
#include "control/centre/ControlCenterImpl.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

namespace control
{
using namespace centre_testing;

namespace
{
// Root and listener are members, so they stay alive through the test body and TearDown while the
// centre holds pointers to them.
class StatesTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // Every address of family 3 has a value, so every state passes the owner check.
        for (int n = 0; n < 8; ++n)
            root.setValue (ctl (3, 1, n), ControlValue::integer (0));
        centre->setRootControllable (&root);
        centre->addStateChangeListener (&listener);
    }

    void TearDown() override
    {
        // Must come first: this class's members are destroyed before the base fixture's, so the
        // centre must have let go of the listener by then.
        centre->removeStateChangeListener (&listener);
        CentreTest::TearDown();
    }

    FakeControllable root;
    RecordingStateListener listener;
};

/** Waits on its first state for the message thread to answer, as a listener
    that needs the user interface does. */
struct WaitsForMessageThread : StateChangeListener, quelbrane_testing::MessageThreadWaiter
{
    // Blocks the thread that delivers states, so later states wait too. The flags entered, done
    // and answered that the test reads come from the waiter base.
    void controlStateChanged (const ControlState&) override { waitForMessageThreadOnce(); }
};
} // namespace

// The fourth post repeats the third exactly. Merging by address or skipping equal values would
// leave fewer than four states, and the wait for a count of 4 would fail.
TEST_F (StatesTest, StatesFromOneThreadArriveInPostingOrderWithoutCoalescing)
{
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (1)));
    centre->postControlState (ControlState (ctl (3, 1, 2), ControlValue::integer (2)));
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (3)));
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (3)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 4; }));
    // Compare a copy, because the listener is filled by deliveries and not by this thread.
    const auto states = listener.copy();
    const int expected[] = { 1, 2, 3, 3 };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (states[(size_t) i].getValue().getInteger(), expected[i]);
    EXPECT_EQ (states[3].getAddress(), ctl (3, 1, 1)) << "the same address twice is delivered twice";
}

// Order is promised per producer only; the states of different producers may interleave freely.
TEST_F (StatesTest, EachProducerKeepsItsOrderAcrossThreadsAndBothQueues)
{
    // Producers 0 to 3 post numbers; producer 1 mixes in text values, which
    // travel through the locked queue rather than the ring.
    constexpr int producers = 4;
    constexpr int perProducer = 3000;
    std::vector<std::thread> threads;
    for (int p = 0; p < producers; ++p)
        threads.emplace_back ([this, p] {
            for (int i = 0; i < perProducer; ++i)
            {
                // Producer 1 sends text for i = 0, 3, 6 and so on, 1000 of its 3000 states, so its
                // sequence changes queue again and again. Taking one queue before the other would
                // break the order.
                const auto value = p == 1 && i % 3 == 0 ? ControlValue::string (juce::String (i)) : ControlValue::integer (i);
                // The address number carries the producer's index, which the check below reads
                // back. It stays within the 0 to 7 that SetUp filled.
                centre->postControlState (ControlState (ctl (3, 1, p), value));
            }
        });
    for (auto& t : threads)
        t.join();

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == producers * perProducer; }, 20000));
    // The next integer due from each producer. A lost, doubled or swapped state makes the
    // comparison fail at that point.
    int next[producers] = {};
    for (const auto& state : listener.copy())
    {
        const int p = state.getAddress().getNumber().getValue();
        // Text is turned back into its number, so "3" and 4 belong to one sequence whichever queue
        // carried them.
        const int i = state.getValue().isString() ? state.getValue().getString().getIntValue() : state.getValue().getInteger();
        ASSERT_EQ (i, next[p]) << "producer " << p;
        ++next[p];
    }
    EXPECT_EQ (centre->getNumUndeliveredStates(), 0);
}

// The posting thread is not marked as realtime, so states beyond the ring's capacity are kept
// rather than refused, and still arrive in posting order.
TEST_F (StatesTest, MoreStatesThanTheRingHoldsAreAllDelivered)
{
    struct Stall : StateChangeListener
    {
        void controlStateChanged (const ControlState&) override { release.wait (-1); }
        // Manual reset: once signalled it stays open, so the one signal below lets this call and
        // each later one through.
        juce::WaitableEvent release { true };
    } stall;
    centre->addStateChangeListener (&stall);
    const int total = ControlCenter::Impl::ringCapacity * 2 + 10;
    for (int i = 0; i < total; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    // Has to precede the wait below, because the listener waits without a time limit and delivery
    // could not finish.
    stall.release.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == total; }, 20000));
    const auto states = listener.copy();
    for (int i = 0; i < total; ++i)
        ASSERT_EQ (states[(size_t) i].getValue().getInteger(), i);
    centre->removeStateChangeListener (&stall);
}

TEST_F (StatesTest, AListenerRemovedDuringDeliveryIsNotCalledAgain)
{
    struct SelfRemoving : StateChangeListener
    {
        // Removal normally waits for a call in progress to end. Here it is made from inside that
        // very call, so it must return without waiting for itself.
        void controlStateChanged (const ControlState&) override
        {
            ++calls;
            centre->removeStateChangeListener (this);
        }
        ControlCenter* centre = nullptr;
        std::atomic<int> calls { 0 };
    } once;
    once.centre = centre.get();
    centre->addStateChangeListener (&once);
    for (int i = 0; i < 5; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    // The fixture's listener still gets all five, which shows that a removal in the middle of
    // delivery does not cut off the others.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 5; }));
    EXPECT_EQ (once.calls.load(), 1);
}

TEST_F (StatesTest, AListenerWaitingForTheMessageThreadDoesNotBlockListenerChangesThere)
{
    WaitsForMessageThread waiter;
    centre->addStateChangeListener (&waiter);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (1)));
    // From here the waiter is inside its first call and delivery is held up.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return waiter.entered.load(); }));

    // On the message thread while the waiter is being told.
    RecordingStateListener other;
    // These calls must return while the waiter is still waiting for this thread. If they waited
    // for the delivery to end, both threads would wait for each other. The last add leaves the
    // listener registered.
    centre->addStateChangeListener (&other);
    centre->removeStateChangeListener (&other);
    centre->addStateChangeListener (&other);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return waiter.done.load(); }, 10000));
    EXPECT_TRUE (waiter.answered) << "the message thread was free to answer";

    // The first state was already being delivered when the other listener joined, so this second
    // one is the state it is expected to count.
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (2)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return other.count() == 1; }));
    centre->removeStateChangeListener (&other);
    centre->removeStateChangeListener (&waiter);
}

TEST_F (StatesTest, RemovingAListenerWaitsForItsCallInProgressAndItIsNeverCalledAgain)
{
    struct Held : StateChangeListener
    {
        void controlStateChanged (const ControlState&) override
        {
            ++calls;
            entered = true;
            release.wait (5000);
            // Set as the last step, so a reader that sees it true knows the wait is over.
            returned = true;
        }
        juce::WaitableEvent release { true };
        std::atomic<int> calls { 0 };
        std::atomic<bool> entered { false }, returned { false };
    } held;
    centre->addStateChangeListener (&held);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (1)));
    // Without this the removal could run before the call begins, and there would be nothing for it
    // to wait for.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return held.entered.load(); }));

    std::atomic<bool> removed { false };
    std::atomic<bool> returnedBeforeRemoval { false };
    // Removal blocks, so it needs its own thread; this one has to stay free to signal the release.
    std::thread remover ([&] {
        centre->removeStateChangeListener (&held);
        // Sampled straight after the removal returns, so it tells whether the call had ended by
        // then.
        returnedBeforeRemoval = held.returned.load();
        removed = true;
    });
    // This wait is meant to run out: the removal must still be pending after 200 ms.
    EXPECT_FALSE (quelbrane_testing::waitUntil ([&] { return removed.load(); }, 200)) << "the removal waits for the call";
    held.release.signal();
    remover.join();
    EXPECT_TRUE (returnedBeforeRemoval);

    for (int i = 0; i < 5; ++i)
        centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (i)));
    // One state from before the removal plus five after it makes 6, while the removed listener
    // stays at one call.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 6; }));
    EXPECT_EQ (held.calls.load(), 1);
}

TEST_F (StatesTest, TheAudioThreadPostsWithoutAllocatingOrBlockingAndAFullQueueRefusesTheRest)
{
    // A text value from the audio thread would allocate when copied: refused and counted.
    std::thread ([this] {
        // Marks the thread as realtime for this scope; the refusal of text depends on that mark.
        const core::ScopedRealtimeThread realtime;
        centre->postControlState (ControlState (ctl (3, 1, 3), ControlValue::string ("text")));
    }).join();
    EXPECT_EQ (centre->getNumDroppedStates(), 1);

    struct Stall : StateChangeListener
    {
        void controlStateChanged (const ControlState&) override
        {
            entered = true;
            release.wait (10000);
        }
        juce::WaitableEvent release { true };
        std::atomic<bool> entered { false };
    } stall;
    centre->addStateChangeListener (&stall);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::integer (-1)));
    // Once the stall is entered, the state with -1 has left the queue, so the audio thread finds
    // the whole ring free. The exact counts below rely on this.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return stall.entered.load(); }));

    // The state thread is held in a listener, so nothing leaves the queues meanwhile.
    constexpr int total = ControlCenter::ringCapacity * 3;
    const auto blockingLocksBefore = core::getBlockingLocksOnRealtimeThreads();
    // Starts at -1 so that a thread which never stored its count cannot pass for one without
    // allocations.
    long allocations = -1;
    std::thread audio ([&] {
        const core::ScopedRealtimeThread realtime;
        const quelbrane_testing::AllocationCounter counter;
        for (int i = 0; i < total; ++i)
            centre->postControlState (ControlState (ctl (3, 1, 2), ControlValue::integer (i)));
        allocations = counter.count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingLocksBefore);

    stall.release.signal();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return centre->getNumUndeliveredStates() == 0; }, 20000));
    // With a capacity of C, 3C states are posted, C fit and 2C are refused. Adding the text value
    // from the start gives 1 + 2C.
    EXPECT_EQ (centre->getNumDroppedStates(), 1 + total - ControlCenter::ringCapacity);
    const auto states = listener.copy();
    ASSERT_EQ (states.size(), 1u + ControlCenter::ringCapacity);
    // Index 0 holds the -1 that stalled the listener, so the audio thread's value i - 1 sits at
    // index i.
    for (size_t i = 1; i < states.size(); ++i)
        ASSERT_EQ (states[i].getValue().getInteger(), (int) i - 1) << "the accepted states are the first ones, in order";
    centre->removeStateChangeListener (&stall);
}

TEST (ControlStateRing, ARingRefusesWhenFullAndGivesStatesBackInOrderWithTheirTickets)
{
    ControlStateRing ring (4);
    // The counter belongs to the caller. Four pushes take tickets 10 to 13 and leave it at 14; the
    // refused fifth must not move it, or the numbering would have a gap.
    std::atomic<uint64_t> tickets { 10 };
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (ring.push (ControlState (ctl (1, 1, 1), ControlValue::integer (i)), tickets));
    EXPECT_FALSE (ring.push (ControlState (ctl (1, 1, 1), ControlValue::integer (4)), tickets));
    EXPECT_EQ (tickets.load(), 14u) << "a refused state takes no ticket";

    uint64_t ticket = 0;
    std::optional<ControlState> state;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE (ring.pop (ticket, state));
        EXPECT_EQ (ticket, 10u + (uint64_t) i);
        EXPECT_EQ (state->getValue(), ControlValue::integer (i));
    }
    EXPECT_FALSE (ring.pop (ticket, state));
    // The ring itself takes text; the refusal seen earlier comes from the centre when the poster
    // is a realtime thread.
    EXPECT_TRUE (ring.push (ControlState (ctl (1, 1, 1), ControlValue::string ("x")), tickets)) << "slots are reused";
    ASSERT_TRUE (ring.pop (ticket, state));
    EXPECT_EQ (state->getValue().getString(), "x");
}

TEST (ControlStateRing, StatesLeftInARingAreDestroyedWithIt)
{
    // A baseline, since states created elsewhere may still be alive.
    const int before = ControlState::getNumLiveStates();
    {
        ControlStateRing ring (8);
        std::atomic<uint64_t> tickets { 0 };
        for (int i = 0; i < 5; ++i)
            ring.push (ControlState (ctl (1, 1, 1), ControlValue::string ("held")), tickets);
        // The temporaries passed to push are gone by now, so the five extra are those held in the
        // ring's slots. They were never popped, so only the ring's destructor can release them.
        EXPECT_EQ (ControlState::getNumLiveStates(), before + 5);
    }
    EXPECT_EQ (ControlState::getNumLiveStates(), before);
}
} // namespace control
