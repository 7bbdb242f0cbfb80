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
    FxRig::settle();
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
