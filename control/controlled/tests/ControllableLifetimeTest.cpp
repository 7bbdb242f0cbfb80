#include "control/centre/ControlCenter.h"
#include "control/controllables/MethodControls.h"
#include "control/controlled/Controlled.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

namespace control
{
namespace
{
/** An output value read through a gate the test opens; it notes when the read ends. */
struct Gate
{
    double get() const
    {
        entered = true;
        open.wait (5000);
        returnedAt = ++sequence;
        return 0.5;
    }

    juce::WaitableEvent open { true };
    mutable std::atomic<bool> entered { false };
    mutable std::atomic<int> returnedAt { 0 };
    std::atomic<int>& sequence;
};

/** A controllable whose level is read through the gate; the gate outlives it. */
class GatedPad : public Controlled
{
public:
    explicit GatedPad (Gate& gate)
    {
        setControlIdentity (ControlFamily (7), ControlInstance (1), "Gated");
        level = registerControl (new RealMethodOutputControl<Gate> (gate, &Gate::get), ControlNumber (1), "Level", "", Out, false);
    }

    ControlAddress level;
};

/** A link that only passes on. */
class ControlledLink : public Controlled
{
};

struct Removal
{
    const char* name;
    bool asRoot;
};

class ControllableLifetimeTest : public ::testing::TestWithParam<Removal>
{
protected:
    void TearDown() override { centre.reset(); }

    std::unique_ptr<ControlCenter> centre = std::make_unique<ControlCenter>();
};
} // namespace

TEST_P (ControllableLifetimeTest, AControllableGoesOnlyOnceTheDeliveryCheckUsingItHasEnded)
{
    std::atomic<int> sequence { 0 };
    Gate gate { .sequence = sequence };
    auto pad = std::make_unique<GatedPad> (gate);
    ControlledLink head;
    head.setNextControllable (pad.get());
    centre->setRootControllable (GetParam().asRoot ? static_cast<Controllable*> (pad.get()) : &head);

    // The delivery check asks the chain for the address and reaches the pad's gate.
    centre->postControlState (ControlState (pad->level, ControlValue::real (0.5)));
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return gate.entered.load(); }));

    // The owner's way of removing it: unlink, unregister, delete.
    std::atomic<int> destroyedAt { 0 };
    std::thread owner ([&] {
        head.setNextControllable (nullptr);
        centre->unregisterControllable (pad.get());
        pad.reset();
        destroyedAt = ++sequence;
    });
    EXPECT_FALSE (quelbrane_testing::waitUntil ([&] { return destroyedAt.load() != 0; }, 200)) << "the removal waits for the check";
    gate.open.signal();
    owner.join();
    EXPECT_LT (gate.returnedAt.load(), destroyedAt.load());
    EXPECT_EQ (centre->getRootControllable(), GetParam().asRoot ? nullptr : &head);
}

TEST_P (ControllableLifetimeTest, ControllablesRemovedWhileTheirStatesAreDeliveredAreNeverUsedAfterwards)
{
    // Meant for the address sanitizer: a check that used a removed controllable reads freed memory.
    ControlledLink head;
    std::atomic<bool> posting { true };
    const ControlAddress level (ControlFamily (7), ControlInstance (1), ControlSubIndex (0), ControlNumber (1));
    std::thread producer ([&] {
        // Kept a little ahead of the state thread, so every check is a recent one.
        for (int i = 0; posting.load(); ++i)
            if (centre->getNumUndeliveredStates() < 64)
                centre->postControlState (ControlState (level, ControlValue::real (i)));
            else
                std::this_thread::yield();
    });

    for (int round = 0; round < 200; ++round)
    {
        std::atomic<int> sequence { 0 };
        Gate gate { .sequence = sequence };
        gate.open.signal();
        auto pad = std::make_unique<GatedPad> (gate);
        head.setNextControllable (pad.get());
        centre->setRootControllable (GetParam().asRoot ? static_cast<Controllable*> (pad.get()) : &head);
        const bool reached = quelbrane_testing::waitUntil ([&] { return gate.entered.load(); });
        head.setNextControllable (nullptr);
        centre->unregisterControllable (pad.get());
        pad.reset();
        if (! reached)
        {
            ADD_FAILURE() << "round " << round << ": no delivery check reached the controllable";
            break;
        }
    }
    posting = false;
    producer.join();
    // The head goes as its owner must remove any controllable: unregistered first.
    centre->unregisterControllable (&head);
}

INSTANTIATE_TEST_SUITE_P (Removals, ControllableLifetimeTest,
                          ::testing::Values (Removal { "link", false }, Removal { "root", true }),
                          [] (const auto& info) { return std::string (info.param.name); });
} // namespace control
