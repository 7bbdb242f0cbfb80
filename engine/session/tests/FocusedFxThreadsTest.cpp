#include "control/centre/StateChangeListener.h"
#include "engine/session/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace focused_fx_threads_test
{
using namespace fx_testing;

/** The focus and X posts in the order the control centre delivers them (its ticket order,
    which is the order they were posted in). */
class FocusedFxPostOrder final : public control::StateChangeListener
{
public:
    struct Post
    {
        int family, instance, number;
        ControlValue value;
    };

    explicit FocusedFxPostOrder (control::ControlCenter& controlCenter) : centre (controlCenter) { centre.addStateChangeListener (this); }
    ~FocusedFxPostOrder() override { centre.removeStateChangeListener (this); }

    void controlStateChanged (const control::ControlState& state) override
    {
        const auto& a = state.getAddress();
        const int number = a.getNumber().getValue();
        if (number != Fx::paramXControl && number != Fx::focusControl)
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        posts.push_back ({ a.getFamily().getValue(), a.getInstance().getValue(), number, state.getValue() });
    }

    std::vector<Post> get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return posts;
    }

private:
    control::ControlCenter& centre;
    mutable std::mutex mutex;
    std::vector<Post> posts;
};

// Three controller threads move X through the focused effect while the message thread moves
// the focus between slots 2 to 5 five hundred times. Every action reaches the slot in focus
// when it was taken, under that slot's own address: between two focus posts every X post of
// family 31 is the focused slot's, and every value sent arrives exactly once.
TEST (FocusedFxThreads, EveryForwardedActionReachesTheSlotInFocusWhenItRan)
{
    FxRig setup;
    FocusedFxPostOrder order (*setup.rig.centre);
    constexpr int threads = 3;
    constexpr int actionsPerThread = 400;
    constexpr int focusChanges = 500;
    constexpr int firstSlot = 2;
    constexpr int slotCount = 4;
    ASSERT_TRUE (setup.perform (FxRig::focusedAddress (Fx::focusControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (firstSlot))));

    const auto valueOf = [] (int thread, int k) { return (thread * actionsPerThread + k + 1) / double (threads * actionsPerThread + 2); };
    std::atomic<bool> go { false };
    std::atomic<int> refused { 0 };
    std::vector<std::thread> controllers;
    for (int t = 0; t < threads; ++t)
        controllers.emplace_back ([&, t] {
            while (! go.load())
                std::this_thread::yield();
            for (int k = 0; k < actionsPerThread; ++k)
                if (! setup.perform (FxRig::focusedAddress (Fx::paramXControl),
                                     ControlAction (ControlAction::SetNormal, ControlValue::normal (valueOf (t, k)))))
                    ++refused;
        });
    go = true;
    for (int i = 1; i <= focusChanges; ++i)
    {
        setup.perform (FxRig::focusedAddress (Fx::focusControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (firstSlot + i % slotCount)));
        if (i % 50 == 0)
            quelbrane_testing::pumpFor (1);
    }
    for (auto& controller : controllers)
        controller.join();
    EXPECT_EQ (refused.load(), 0) << "a slot is always in focus";
    setup.settle();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        int xPosts = 0;
        for (const auto& post : order.get())
            xPosts += post.family == Fx::slotFamily && post.number == Fx::paramXControl ? 1 : 0;
        return xPosts >= threads * actionsPerThread;
    }));

    int focusIndex = firstSlot;
    std::multiset<double> arrived;
    int misplaced = 0;
    for (const auto& post : order.get())
    {
        if (post.family == Fx::focusedFamily && post.number == Fx::focusControl)
            focusIndex = post.value.getInteger();
        else if (post.family == Fx::slotFamily && post.number == Fx::paramXControl)
        {
            misplaced += post.instance != focusIndex + 1 ? 1 : 0;
            arrived.insert (post.value.getNormal());
        }
    }
    EXPECT_EQ (misplaced, 0);
    std::multiset<double> sent;
    for (int t = 0; t < threads; ++t)
        for (int k = 0; k < actionsPerThread; ++k)
            sent.insert (valueOf (t, k));
    EXPECT_EQ (arrived, sent);
}
} // namespace focused_fx_threads_test

namespace focused_fx_threads_test
{
/** Performs the action through the control centre on a thread of its own, as a controller's
    input thread would, and waits for it. */
bool performFromController (FxRig& setup, const control::ControlAddress& at, const ControlAction& action)
{
    bool done = false;
    std::thread controller ([&] { done = setup.perform (at, action); });
    controller.join();
    return done;
}

// The names selection made for slot 5's kind is delivered after a controller moved the
// focus on to slot 6: it is the focused effect's own selection, not a pick, and slot 6
// keeps its kind. (The message queue delivers everything queued in one go, so the first
// focus is set on the message thread, whose names selection is then on its way.)
TEST (FocusedFxThreads, AStaleNamesSelectionNeverChangesTheNewFocus)
{
    FxRig setup (session_rig::standardSwitches(), true);
    auto* names = setup.focused().getNamesSource();
    ASSERT_NE (names, nullptr);
    setup.slot (5).selectEffect (1);
    setup.slot (6).selectEffect (2);
    setup.settle();

    const auto focus = FxRig::focusedAddress (Fx::focusControl);
    ASSERT_TRUE (setup.perform (focus, ControlAction (ControlAction::SetInteger, ControlValue::integer (5))));
    ASSERT_TRUE (performFromController (setup, focus, ControlAction (ControlAction::SetInteger, ControlValue::integer (6))));
    setup.settle();

    EXPECT_EQ (setup.slot (6).getEffectKind(), 2);
    EXPECT_EQ (setup.slot (5).getEffectKind(), 1);
    EXPECT_EQ (names->getFirstSelectedIndex(), 2) << "the list shows the new focus's kind";
}

// An encoder turns the focused slot's kind to 1 then 2, the second turn from its input
// thread; the list's selection of 1 arrives after the second turn and does not put the kind
// back.
TEST (FocusedFxThreads, AnEncodersSecondTurnIsNotUndoneByTheFirstsSelection)
{
    FxRig setup (session_rig::standardSwitches(), true);
    auto* names = setup.focused().getNamesSource();
    ASSERT_NE (names, nullptr);
    ASSERT_EQ (setup.focused().getFocus(), 0);
    const auto select = FxRig::focusedAddress (Fx::selectFxControl);
    ASSERT_TRUE (setup.perform (select, ControlAction (ControlAction::SetInteger, ControlValue::integer (1))));
    ASSERT_TRUE (performFromController (setup, select, ControlAction (ControlAction::SetInteger, ControlValue::integer (2))));
    setup.settle();

    EXPECT_EQ (setup.slot (0).getEffectKind(), 2);
    EXPECT_EQ (names->getFirstSelectedIndex(), 2);
}

// A controller keeps moving the focus and X through families 31 and 32 while the session
// goes: nothing it sends once the session is gone reaches anything, and it never crashes.
TEST (FocusedFxThreads, ActionsDuringTheTeardownStopReachingTheSlots)
{
    FxRig setup;
    std::atomic<bool> gone { false }, stop { false };
    std::atomic<int> reachedBefore { 0 }, reachedAfter { 0 }, sentAfter { 0 };
    std::thread controller ([&] {
        for (int k = 0; ! stop.load(); ++k)
        {
            const bool afterTeardown = gone.load();
            const double x = (k % 100) / 100.0;
            int reached = 0;
            reached += setup.perform (FxRig::focusedAddress (Fx::focusControl), ControlAction (ControlAction::SetInteger, ControlValue::integer (k % 6))) ? 1 : 0;
            reached += setup.perform (FxRig::focusedAddress (Fx::paramXControl), ControlAction (ControlAction::SetNormal, ControlValue::normal (x))) ? 1 : 0;
            reached += setup.perform (FxRig::slotAddress (k % 6, Fx::paramXControl), ControlAction (ControlAction::SetNormal, ControlValue::normal (x))) ? 1 : 0;
            (afterTeardown ? reachedAfter : reachedBefore) += reached;
            if (afterTeardown)
                ++sentAfter;
        }
    });
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return reachedBefore.load() > 300; }));
    setup.rig.session.reset();
    gone = true;
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return sentAfter.load() > 200; }));
    stop = true;
    controller.join();
    EXPECT_EQ (reachedAfter.load(), 0);
}
} // namespace focused_fx_threads_test
