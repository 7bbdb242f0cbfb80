/*
 * Exercises the Modifiers and Registers banks from outside: a test defines channels, sends actions
 * through the act helper, then compares the stored values with what the registered listeners were
 * told. The first tests run on one thread and cover descriptions, refused input, change reports
 * and the wrap of numbers into 0 to 7. Later ones race several threads on a bank, checking that no
 * action is lost and that the last change told matches the stored value. The final one edits the
 * list of listeners while a listener is still inside its callback.
 */
#include "control/modifiers/Modifiers.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace control
{
namespace
{
const ControlAddress mod (int channel) { return ControlAddress (Channel<Mod> ((uint8_t) channel)); }
const ControlAddress reg (int channel) { return ControlAddress (Channel<Reg> ((uint8_t) channel)); }

// Copies each change it is told into a list, so a test can check how many came, in which order and
// with what value. The list has no lock: read it once the threads that send actions have been
// joined.
struct RecordingModifiable : Modifiable
{
    void modifierChanged (Channel<Mod> channel, const ControlValue& value) override { changes.emplace_back (channel.getValue(), value); }
    std::vector<std::pair<int, ControlValue>> changes;
};

struct RecordingRegistersListener : RegistersListener
{
    void registerChanged (Channel<Reg> channel, const ControlValue& value) override { changes.emplace_back (channel.getValue(), value); }
    std::vector<std::pair<int, ControlValue>> changes;
};

// Sends one action with an empty set of modifiers. The tests take a true result to mean that the
// action applied to the channel.
bool act (Controllable& bank, const ControlAddress& address, const ControlAction& action)
{
    const Modifiers noModifiers;
    return bank.performAction (ControlCommand (address, action), noModifiers);
}
} // namespace

TEST (Modifiers, DescribesOnlyDefinedChannelsInChannelOrder)
{
    Modifiers modifiers;
    EXPECT_EQ (modifiers.getNumControls(), 0);
    ASSERT_TRUE (modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic));
    EXPECT_EQ (modifiers.getNumControls(), 1);

    ControlDescription d;
    ASSERT_TRUE (modifiers.getControlDescription (0, d));
    EXPECT_EQ (d.address, mod (1));
    EXPECT_EQ (d.name, juce::String ("ShiftLogic"));
    EXPECT_EQ (d.description, juce::String ("Shift Logic "));
    EXPECT_EQ (d.category, juce::String ("Modifiers"));
    EXPECT_EQ (d.direction, InOut);
    EXPECT_EQ (d.valueType, ControlValue::Logic);
    EXPECT_TRUE (d.enabled && d.learnLive);
    EXPECT_FALSE (modifiers.getControlDescription (1, d));

    ASSERT_TRUE (modifiers.defineChannel (Channel<Mod> (15), "Last", "", ControlValue::Modifier));
    // Index 1 is channel 15, as indexes count the defined channels and skip the gap from 2 to 14.
    // Its address is written with a star instead of a number.
    ASSERT_TRUE (modifiers.getControlDescription (1, d));
    EXPECT_EQ (d.address.toString(), juce::String ("@mod[*]"));
    EXPECT_TRUE (modifiers.findControlDescription (mod (15), d));
    EXPECT_FALSE (modifiers.findControlDescription (mod (5), d));
    EXPECT_FALSE (modifiers.findControlDescription (reg (1), d));
}

TEST (Modifiers, RefusesChannelsOutsideTheBankAndTypesASlotCannotHold)
{
    Modifiers modifiers;
    // 0 and 16 are the numbers just outside the bank, whose channels run from 1 to 15.
    EXPECT_FALSE (modifiers.defineChannel (Channel<Mod> (0), "x", "", ControlValue::Logic));
    EXPECT_FALSE (modifiers.defineChannel (Channel<Mod> (16), "x", "", ControlValue::Logic));
    EXPECT_FALSE (modifiers.defineChannel (Channel<Mod> (2), "x", "", ControlValue::String));
    EXPECT_FALSE (modifiers.defineChannel (Channel<Mod> (2), "x", "", ControlValue::ScratchValue));
    EXPECT_EQ (modifiers.getNumControls(), 0);
}

TEST (Modifiers, ReportsValuesOfDefinedAndUndefinedChannels)
{
    Modifiers modifiers;
    modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "", ControlValue::Logic);

    // Starts out as an integer so that the check below shows the undefined channel really cleared
    // it; plain assignment of an untyped value would have left the 3.
    ControlValue value = ControlValue::integer (3);
    EXPECT_TRUE (modifiers.getControlValue (mod (5), value));
    EXPECT_TRUE (value.isNone());
    EXPECT_TRUE (modifiers.getControlValue (mod (1), value));
    EXPECT_EQ (value, ControlValue::logic (false));
    // False means the address does not belong to this bank, unlike the undefined channel 5 above,
    // which yields true and an untyped value.
    EXPECT_FALSE (modifiers.getControlValue (mod (0), value));
    EXPECT_FALSE (modifiers.getControlValue (reg (1), value));
    EXPECT_EQ (modifiers.getChannelName (Channel<Mod> (1)), juce::String ("ShiftLogic"));
    EXPECT_EQ (modifiers.getNextControllable(), nullptr);
}

TEST (Modifiers, ToggleLogicFlipsTheChannelAndTellsEachListenerOnce)
{
    Modifiers modifiers;
    modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic);
    RecordingModifiable first, second;
    modifiers.addListener (&first);
    modifiers.addListener (&second);

    EXPECT_TRUE (act (modifiers, mod (1), ControlAction::toggle()));
    EXPECT_EQ (modifiers.getChannelValue (Channel<Mod> (1)), ControlValue::logic (true));
    for (auto* listener : { &first, &second })
    {
        ASSERT_EQ (listener->changes.size(), 1u);
        EXPECT_EQ (listener->changes[0].first, 1);
        EXPECT_EQ (listener->changes[0].second, ControlValue::logic (true));
    }

    modifiers.removeListener (&second);
    EXPECT_TRUE (act (modifiers, mod (1), ControlAction::toggle()));
    EXPECT_EQ (first.changes.size(), 2u);
    EXPECT_EQ (second.changes.size(), 1u);
    modifiers.removeListener (&first);
}

TEST (Modifiers, ActionsThatDoNotApplyTellNobody)
{
    Modifiers modifiers;
    modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "", ControlValue::Logic);
    RecordingModifiable listener;
    modifiers.addListener (&listener);

    // The SetInteger case has to be refused by the bank itself: ControlAction::perform checks the
    // argument against the kind, not against the type the channel holds, and would carry it out.
    const struct { ControlAddress address; ControlAction action; } cases[] = {
        { reg (1), ControlAction::toggle() },                                                  // another space
        { mod (1), ControlAction (ControlAction::SetLogic, ControlValue::logic (false)) },      // no change
        { mod (2), ControlAction::toggle() },                                                  // undefined channel
        { mod (1), ControlAction (ControlAction::SetInteger, ControlValue::integer (1)) },     // would change the type
        { mod (0), ControlAction::toggle() },
    };
    for (const auto& c : cases)
        EXPECT_FALSE (act (modifiers, c.address, c.action)) << c.address.toString() << " " << c.action.toString();
    EXPECT_TRUE (listener.changes.empty());
    EXPECT_EQ (modifiers.getChannelValue (Channel<Mod> (1)), ControlValue::logic (false));
    modifiers.removeListener (&listener);
}

TEST (Modifiers, ModifierNumbersWrapIntoZeroToSeven)
{
    // Numbers are taken modulo 8: 8 becomes 0, -1 becomes 7 and 13 becomes 5. ToggleModifier
    // stores its argument over 0 and clears a nonzero number, so 5 goes to 0 and not to 3. In each
    // row start and stored differ, so the action counts as a change.
    const struct { ControlAction action; int32_t start, stored; } cases[] = {
        { ControlAction (ControlAction::SetModifier, ControlValue::modifier (8)), 3, 0 },
        { ControlAction (ControlAction::SetModifier, ControlValue::modifier (-1)), 3, 7 },
        { ControlAction (ControlAction::SetModifier, ControlValue::modifier (13)), 0, 5 },
        { ControlAction (ControlAction::ToggleModifier, ControlValue::modifier (3)), 0, 3 },
        { ControlAction (ControlAction::ToggleModifier, ControlValue::modifier (3)), 5, 0 },
        { ControlAction::reset(), 6, 0 },
    };
    for (const auto& c : cases)
    {
        Modifiers modifiers;
        modifiers.defineChannel (Channel<Mod> (2), "Selector", "", ControlValue::Modifier);
        // A newly defined channel already holds 0, and setting 0 again would return false and stop
        // the test at the assertion.
        if (c.start != 0)
        {
            ASSERT_TRUE (act (modifiers, mod (2), ControlAction (ControlAction::SetModifier, ControlValue::modifier (c.start))));
        }
        // Added after the start value is set, so that the action under test is the single change
        // recorded.
        RecordingModifiable listener;
        modifiers.addListener (&listener);
        EXPECT_TRUE (act (modifiers, mod (2), c.action)) << c.action.toString();
        EXPECT_EQ (modifiers.getChannelValue (Channel<Mod> (2)), ControlValue::modifier (c.stored)) << c.action.toString();
        ASSERT_EQ (listener.changes.size(), 1u);
        EXPECT_EQ (listener.changes[0].second, ControlValue::modifier (c.stored));
        modifiers.removeListener (&listener);
    }
}

TEST (Registers, IntegerRegistersWrapLikeModifiers)
{
    Registers registers;
    ASSERT_TRUE (registers.defineChannel (Channel<Reg> (3), "Bank", "Bank register", ControlValue::Integer));
    RecordingRegistersListener listener;
    registers.addListener (&listener);

    // Counts as a change although 8 wraps to 0, the number a new register holds; the listener
    // count of 2 below includes it.
    EXPECT_TRUE (act (registers, reg (3), ControlAction (ControlAction::SetInteger, ControlValue::integer (8))));
    EXPECT_EQ (registers.getChannelValue (Channel<Reg> (3)), ControlValue::integer (0));
    // 0 plus -1 is -1, which wraps to 7.
    EXPECT_TRUE (act (registers, reg (3), ControlAction::decrement()));
    EXPECT_EQ (registers.getChannelValue (Channel<Reg> (3)), ControlValue::integer (7));
    EXPECT_FALSE (act (registers, mod (3), ControlAction::increment()));

    ASSERT_EQ (listener.changes.size(), 2u);
    EXPECT_EQ (listener.changes[1].first, 3);
    EXPECT_EQ (listener.changes[1].second, ControlValue::integer (7));

    ControlDescription d;
    ASSERT_TRUE (registers.getControlDescription (0, d));
    EXPECT_EQ (d.category, juce::String ("Registers"));
    EXPECT_EQ (d.address, reg (3));
    registers.removeListener (&listener);
}

TEST (Modifiers, ConcurrentActionsFromSeveralThreadsAreNeverLost)
{
    // Reading, changing and storing a channel has to be one step for the threads, or two
    // increments could start from the same number and one would vanish. Four threads times 2000 is
    // 8000 actions per bank; with one lost, the counter would end at 7 and the toggle at true.
    Registers registers;
    registers.defineChannel (Channel<Reg> (1), "Counter", "", ControlValue::Integer);
    Modifiers modifiers;
    modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "", ControlValue::Logic);

    constexpr int threads = 4, perThread = 2000;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t)
        workers.emplace_back ([&]
        {
            for (int i = 0; i < perThread; ++i)
            {
                act (registers, reg (1), ControlAction::increment());
                act (modifiers, mod (1), ControlAction::toggle());
                ControlValue value;
                modifiers.getControlValue (mod (1), value);
                EXPECT_TRUE (value.isLogic());
            }
        });
    for (auto& worker : workers)
        worker.join();

    // Every increment counted (8000 wraps to 0 modulo 8) and an even number of toggles.
    EXPECT_EQ (registers.getChannelValue (Channel<Reg> (1)), ControlValue::integer ((threads * perThread) % 8));
    EXPECT_EQ (modifiers.getChannelValue (Channel<Mod> (1)), ControlValue::logic (false));
}
namespace
{
/** Remembers the last change it was told, in the order the calls reached it. */
struct LastChange : Modifiable, RegistersListener
{
    void modifierChanged (Channel<Mod>, const ControlValue& value) override { remember (value); }
    void registerChanged (Channel<Reg>, const ControlValue& value) override { remember (value); }

    void remember (const ControlValue& value)
    {
        const std::lock_guard<std::mutex> lock (valueLock);
        // Cleared first because assigning an untyped value would keep the old one, and last has to
        // mirror exactly what was told.
        last.clear();
        last = value;
    }

    std::mutex valueLock;
    ControlValue last;
};

struct ConcurrentCase
{
    const char* name;
    ControlAddress address;
    ControlAction action;
};
} // namespace

TEST (Modifiers, AfterConcurrentActionsTheLastChangeToldIsTheChannelsValue)
{
    const ConcurrentCase cases[] = {
        { "register incremented", reg (1), ControlAction::increment() },
        { "modifier toggled", mod (1), ControlAction::toggle() },
    };
    for (const auto& c : cases)
    {
        // Many short rounds whose threads start together, so their last actions race.
        for (int round = 0; round < 150; ++round)
        {
            Registers registers;
            registers.defineChannel (Channel<Reg> (1), "Counter", "", ControlValue::Integer);
            Modifiers modifiers;
            modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "", ControlValue::Logic);
            LastChange listener;
            registers.addListener (&listener);
            modifiers.addListener (&listener);
            // The banks are of different types, so one side is cast to the shared base to give the
            // conditional a common type.
            Controllable& bank = c.address.getSpace() == ControlAddress::Register ? static_cast<Controllable&> (registers) : modifiers;

            // A start gate: each thread counts itself in and yields until all eight have arrived.
            // The 8 has to match the number of threads started, since a larger one would keep them
            // spinning forever.
            std::atomic<int> ready { 0 };
            std::vector<std::thread> workers;
            for (int t = 0; t < 8; ++t)
                workers.emplace_back ([&] {
                    ++ready;
                    while (ready.load() < 8)
                        std::this_thread::yield();
                    for (int i = 0; i < 3; ++i)
                        act (bank, c.address, c.action);
                });
            for (auto& worker : workers)
                worker.join();

            ControlValue value;
            ASSERT_TRUE (bank.getControlValue (c.address, value));
            const std::lock_guard<std::mutex> lock (listener.valueLock);
            // 24 actions bring the counter back to 0. If the changes to 7 and to 0 were told in
            // swapped order, the bank would hold 0 and the listener 7, which this comparison
            // catches.
            ASSERT_EQ (listener.last, value) << c.name << ", round " << round;
        }
    }
}

namespace
{
/** Waits on its first change for the message thread to answer, as a listener
    that needs the user interface does. */
struct ModifiableThatWaitsForMessageThread : Modifiable, quelbrane_testing::MessageThreadWaiter
{
    void modifierChanged (Channel<Mod>, const ControlValue&) override { waitForMessageThreadOnce(); }
};
} // namespace

TEST (Modifiers, AListenerWaitingForTheMessageThreadDoesNotBlockListenerChangesThere)
{
    Modifiers modifiers;
    modifiers.defineChannel (Channel<Mod> (1), "ShiftLogic", "", ControlValue::Logic);
    ModifiableThatWaitsForMessageThread waiter;
    modifiers.addListener (&waiter);

    // Toggled on a second thread because the test's own thread plays the message thread and must
    // stay free to answer.
    std::thread midi ([&] { act (modifiers, mod (1), ControlAction::toggle()); });
    // Wait until the callback has been entered, so that the listener changes below fall in the
    // middle of the notification.
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return waiter.entered.load(); }));

    // On the message thread while the waiter is being told.
    RecordingModifiable other;
    // These calls would hang if the bank held a lock they need while telling its listeners: the
    // waiter would wait for this thread and this thread for the waiter.
    modifiers.addListener (&other);
    modifiers.removeListener (&other);
    modifiers.addListener (&other);

    // Messages are pumped before the join, as a thread blocked in join could not answer the
    // waiter.
    const bool done = quelbrane_testing::pumpUntil ([&] { return waiter.done.load(); }, 10000);
    midi.join();
    // Checked after the join: a failed assertion leaves the test, and destroying a thread that is
    // still joinable ends the program.
    ASSERT_TRUE (done);
    EXPECT_TRUE (waiter.answered) << "the message thread was free to answer";

    // Sent from this thread, which works because the waiter waits on its first change only. The
    // single change recorded shows that other missed the toggle in progress when it was added, and
    // that add, remove, add left it registered once.
    act (modifiers, mod (1), ControlAction::toggle());
    EXPECT_EQ (other.changes.size(), 1u);
    modifiers.removeListener (&other);
    modifiers.removeListener (&waiter);
}
} // namespace control
