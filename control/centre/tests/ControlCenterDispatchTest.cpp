/*
 * Drives a control centre through commands, value and description lookups, state delivery and the
 * release of its root, with fake controllables at the far end that record what reaches them. A
 * typical test fills a fake, makes it the root or registers it, acts through the centre, then
 * reads what the fake or a listener noted. The test thread doubles as the message thread, so where
 * a worker needs that thread the test pumps messages until an atomic shows the worker is done, and
 * joins afterwards. Some tests deliberately do not pump, to show that a caller gives up instead of
 * hanging.
 */
#include "CentreTestSupport.h"
#include "control/mappings/tests/MappingSetTestSupport.h"

#include <thread>
#include <chrono>
#include <atomic>

namespace control
{
using namespace centre_testing;

namespace
{
using DispatchTest = CentreTest;

/** Stands in for the application, the command target of last resort. */
class TestApplication : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "test"; }
    const juce::String getApplicationVersion() override { return "1"; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    // JUCE finds the target of a command by the ids listed here, so an id missing from the list
    // would not get as far as perform.
    void getAllCommands (juce::Array<juce::CommandID>& commands) override { commands.add (0x2002); }
    void getCommandInfo (juce::CommandID, juce::ApplicationCommandInfo& info) override { info.setInfo ("Go", "Go", "Application", 0); }
    bool perform (const InvocationInfo& info) override
    {
        // The id is kept so that the test can tell which command arrived; returning true reports
        // it as handled.
        performed.add (info.commandID);
        return true;
    }

    // Ids in the order they were performed. The test compares the whole array, so a command
    // performed twice would fail as well as one that never came.
    juce::Array<juce::CommandID> performed;
};

/** A link of a chain that only passes on. */
class PassingLink : public FakeControllable
{
};
} // namespace

// Runs one table of commands against one root and checks two things per row: the answer, and how
// many commands the root took. App and ctl addresses go to the root, while modifier and register
// channels are settled by the centre itself, so those rows expect true with 0 root commands.
TEST_F (DispatchTest, ActionsAreDispatchedByAddressSpace)
{
    FakeControllable root;
    root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
    // Only modifier channel 1 is defined, which makes the row for modifier channel 2 the case of
    // an undefined channel: it must be refused without falling through to the root.
    ASSERT_TRUE (centre->defineModifierChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic));
    ASSERT_TRUE (centre->getRegisters().defineChannel (Channel<Reg> (1), "Bank", "Bank", ControlValue::Integer));

    const ControlAction setTrue (ControlAction::SetLogic, ControlValue::logic (true));
    const ControlAction setThree (ControlAction::SetInteger, ControlValue::integer (3));
    const ControlAction setHalf (ControlAction::SetNormal, ControlValue::normal (0.5));
    const struct
    {
        ControlCommand command;
        // The same ctl command is listed with and without a root; only this flag differs, so the
        // refusal in the second row comes from the missing root.
        bool withRoot;
        bool expected;
        // Growth of the root's count in this row, not its total, as all rows share one root.
        int rootHandles;
    } cases[] = {
        { ControlCommand (app (0x2001), ControlAction::trigger()), true, true, 1 },
        { ControlCommand (ControlAddress (CommandFirstPart (1), CommandSecondPart (1)), ControlAction::trigger()), true, false, 0 },
        { ControlCommand (ControlAddress (Channel<Mod> (1)), setTrue), true, true, 0 },
        { ControlCommand (ControlAddress (Channel<Mod> (2)), setTrue), true, false, 0 },
        { ControlCommand (ControlAddress (Channel<Reg> (1)), setThree), true, true, 0 },
        { ControlCommand (ctl (3, 1, 1), setHalf), true, true, 1 },
        { ControlCommand (ctl (3, 1, 1), setHalf), false, false, 0 },
        { ControlCommand (ControlAddress(), ControlAction::trigger()), true, false, 0 },
    };
    for (const auto& c : cases)
    {
        // Set anew for each row, since a row without a root would otherwise still use the one left
        // by the row before.
        centre->setRootControllable (c.withRoot ? &root : nullptr);
        // Taken before the command, so that the rows already run do not count: the first app row
        // leaves the total at 1, and the later ctl row raises it to 2, a difference of 1.
        const int before = root.getNumHandled();
        const Modifiers none;
        EXPECT_EQ (centre->performAction (c.command, none), c.expected) << c.command.toString();
        EXPECT_EQ (root.getNumHandled() - before, c.rootHandles) << c.command.toString();
    }
    // The table shows only that the commands were accepted. These checks show that the values were
    // stored, and that the refused command for channel 2 left channel 1 alone.
    EXPECT_EQ (centre->getModifiers().getChannelValue (Channel<Mod> (1)), ControlValue::logic (true));
    EXPECT_EQ (centre->getRegisters().getChannelValue (Channel<Reg> (1)), ControlValue::integer (3));
}

// No root is set here at all. The app command then falls back to the JUCE application, whereas a
// ctl address has no such fallback and is refused.
TEST_F (DispatchTest, WithoutARootAppCommandsGoToTheDefaultTarget)
{
    // Constructing a JUCEApplication makes it the current application instance, which is how the
    // command can reach it without being handed to the centre. It goes away with this test's
    // scope.
    TestApplication application;
    const Modifiers none;
    EXPECT_TRUE (centre->performAction (ControlCommand (app (0x2002), ControlAction::trigger()), none));
    EXPECT_EQ (application.performed, juce::Array<juce::CommandID> { 0x2002 });
    EXPECT_FALSE (centre->performAction (ControlCommand (ctl (3, 1, 1), ControlAction::trigger()), none));
}

// The caller gets the real answer of a command that ran on another thread, so performAction has to
// wait for the message thread to carry it out before it returns.
TEST_F (DispatchTest, AppCommandsFromAnotherThreadRunOnTheMessageThread)
{
    FakeControllable root;
    root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
    centre->setRootControllable (&root);

    // Has three states: -1 while the call is still out, 0 for refused, 1 for performed. Starting
    // at -1 lets a refusal end the wait too, instead of looking like a call that has not returned.
    std::atomic<int> result { -1 };
    std::thread midi ([&] {
        const Modifiers none;
        result = centre->performAction (ControlCommand (app (0x2001), ControlAction::trigger()), none) ? 1 : 0;
    });
    // Pumping has to come before the join. The command needs this thread to run messages, and a
    // join here would block it while the caller waits for it.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return result.load() != -1; }));
    midi.join();
    EXPECT_EQ (result.load(), 1);
    ASSERT_EQ (root.handledOnMessageThread.size(), 1u);
    EXPECT_TRUE (root.handledOnMessageThread[0]);
}

// Covers a caller that already holds the message manager lock. The message thread is stopped until
// the lock goes, so a command posted to it could not start while the caller waited; the centre
// must see the lock and run the command in place.
TEST_F (DispatchTest, AThreadThatLockedTheMessageManagerRunsAnAppCommandItselfUnderTheLock)
{
    FakeControllable root;
    root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
    centre->setRootControllable (&root);

    std::atomic<int> result { -1 };
    std::thread script ([&] {
        // Gaining the lock needs the message thread to answer, which it does while the test pumps
        // below. The lock is held to the end of the lambda and so covers the whole command.
        const juce::MessageManagerLock lock;
        const Modifiers none;
        // The conditional takes in the whole && expression, so a lock that was not gained gives 0
        // and the command is not sent.
        result = lock.lockWasGained() && centre->performAction (ControlCommand (app (0x2001), ControlAction::trigger()), none) ? 1 : 0;
    });
    // Read before the join, because a joined std::thread no longer has the id of the thread it
    // ran.
    const auto scriptThread = script.get_id();
    // Kept in a variable rather than asserted here. A failed ASSERT leaves the function at once,
    // and destroying a std::thread that is still joinable ends the process, so the join comes
    // first.
    const bool finished = quelbrane_testing::pumpUntil ([&] { return result.load() != -1; });
    script.join();

    ASSERT_TRUE (finished);
    EXPECT_EQ (result.load(), 1);
    ASSERT_EQ (root.handled.size(), 1u);
    EXPECT_FALSE (root.handledOnMessageThread[0]) << "not handed to the message thread, which waits for the lock";
    EXPECT_EQ (root.handledOnThread[0], scriptThread) << "run directly by the thread that holds the lock";
    EXPECT_TRUE (root.handledUnderMessageManagerLock[0]) << "and while it still held it";
}

// The child reports through its exit code: 0 only if the command ran on the calling thread and no
// message manager exists afterwards. The last check follows the inner scope, so it also shows that
// neither running the centre nor destroying it created one. The root is cleared before that scope
// ends because locals are destroyed in reverse order, which takes the fake away before the centre.
TEST (DispatchWithoutMessageManager, AnAppCommandRunsOnTheCallersThread)
{
    // In a child process, so the message manager of the other tests stays.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // With the threadsafe style GoogleTest starts the test program again for the child instead of
    // only forking, so threads left by earlier tests do not matter there. std::_Exit then ends the
    // child without running static destructors.
    EXPECT_EXIT (
        {
            juce::MessageManager::deleteInstance();
            bool handledHere = false;
            {
                ControlCenter centre;
                FakeControllable root;
                root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
                centre.setRootControllable (&root);
                const Modifiers none;
                const bool performed = centre.performAction (ControlCommand (app (0x2001), ControlAction::trigger()), none);
                handledHere = performed && root.getNumHandled() == 1 && root.handledOnThread[0] == std::this_thread::get_id();
                centre.setRootControllable (nullptr);
            }
            const bool noMessageManager = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
            std::_Exit (handledHere && noMessageManager ? 0 : 1);
        },
        ::testing::ExitedWithCode (0), "");
}

// The message thread blocks on the very thread that wants it to run a command. Neither could go on
// if performAction waited unconditionally, so the wait must end when the calling thread is told to
// exit, and the command must be withdrawn with it.
TEST_F (DispatchTest, AnAppCommandDoesNotDeadlockAMessageThreadThatWaitsForItsCaller)
{
    FakeControllable root;
    root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
    centre->setRootControllable (&root);

    // A juce::Thread rather than a std::thread, because it carries an exit signal that code
    // running on it can see. The plain std::thread callers in the other tests have none.
    struct Worker : juce::Thread
    {
        explicit Worker (ControlCenter& c) : juce::Thread ("worker"), centre (c) {}
        void run() override
        {
            const Modifiers none;
            result = centre.performAction (ControlCommand (app (0x2001), ControlAction::trigger()), none) ? 1 : 0;
        }
        ControlCenter& centre;
        std::atomic<int> result { -1 };
    } worker (*centre);

    worker.startThread();
    // The message thread now waits for the worker without turning.
    juce::Thread::sleep (20);
    // stopThread signals the exit and then waits, with -1 meaning no time limit. If the call
    // inside the worker ignored the signal, this line would hang rather than fail.
    EXPECT_TRUE (worker.stopThread (-1));
    EXPECT_EQ (worker.result.load(), 0) << "the caller gave up when told to exit";
    // Gives a message left over from the abandoned command its chance to run. Without this the
    // count below would be 0 simply because nothing had been pumped.
    quelbrane_testing::pumpFor (30);
    EXPECT_EQ (root.getNumHandled(), 0) << "an abandoned command never runs later";
}

// The caller is a std::thread, which has no exit signal, so the start timeout is what has to end
// its wait.
TEST_F (DispatchTest, AnUnstartedAppCommandIsAbandonedAfterTheStartTimeout)
{
    FakeControllable root;
    root.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
    centre->setRootControllable (&root);
    // Set low to keep the test short, and before the thread starts so that its call uses this
    // value.
    centre->setAppCommandStartTimeout (50);

    std::atomic<int> result { -1 };
    std::thread remote ([&] {
        const Modifiers none;
        result = centre->performAction (ControlCommand (app (0x2001), ControlAction::trigger()), none) ? 1 : 0;
    });
    // Joining at once keeps the message thread from pumping, so the command cannot start. The join
    // returns only because the caller gives up.
    remote.join();
    EXPECT_EQ (result.load(), 0);
    quelbrane_testing::pumpFor (30);
    EXPECT_EQ (root.getNumHandled(), 0);
}

// Link 0 is the root and the first one asked, so holder 100 is the 101st link and is still found,
// while holder 101 is the 102nd and lies past the limit. The same bound must hold for the value
// and for the enabled question.
TEST_F (DispatchTest, TheValueSearchEndsAtALoopBackToTheCentreOrAfter101Links)
{
    const auto address = ctl (3, 1, 1);
    std::vector<std::unique_ptr<PassingLink>> chain;
    for (int i = 0; i < 102; ++i)
        chain.push_back (std::make_unique<PassingLink>());
    // Joins each link to the one after it, stopping one short of the end, as the last link has no
    // successor. The links are plain pointers; the vector owns the objects.
    for (size_t i = 0; i + 1 < chain.size(); ++i)
        chain[i]->next = chain[i + 1].get();
    centre->setRootControllable (chain[0].get());

    const struct
    {
        int holder;
        bool expected;
    } cases[] = { { 0, true }, { 100, true }, { 101, false } };
    for (const auto& c : cases)
    {
        // Clears the value of the case before. Otherwise holder 0 would go on answering and the
        // case for 101 would wrongly come out true.
        for (auto& link : chain)
            link->values.clear();
        chain[(size_t) c.holder]->setValue (address, ControlValue::normal (0.5));
        ControlValue value;
        EXPECT_EQ (centre->getControlValue (address, value), c.expected) << "holder " << c.holder;
        EXPECT_EQ (centre->isEnabled (address), c.expected) << "holder " << c.holder;
    }

    // A chain that comes back to the centre.
    for (auto& link : chain)
        link->values.clear();
    // Closes the loop at the third link, which cuts off the links after it. No link holds a value,
    // so the search must arrive back at the centre and has to end there with false instead of
    // going round again.
    chain[2]->next = centre.get();
    ControlValue value;
    EXPECT_FALSE (centre->getControlValue (address, value));
    EXPECT_FALSE (centre->isEnabled (address));
}

TEST_F (DispatchTest, ADisabledControllableFillsTheValueAndAnswersFalse)
{
    FakeControllable first, second;
    first.next = &second;
    second.setValue (ctl (3, 1, 1), ControlValue::normal (0.25));
    second.setEnabled (false);
    centre->setRootControllable (&first);

    ControlValue value;
    EXPECT_FALSE (centre->getControlValue (ctl (3, 1, 1), value));
    EXPECT_EQ (value, ControlValue::normal (0.25));
    EXPECT_FALSE (centre->isEnabled (ctl (3, 1, 1)));

    // The root chain still ends in the disabled fake, so a true answer for the modifier can only
    // come from the centre's own banks. The channel was just defined and nobody set it, hence the
    // value false.
    ASSERT_TRUE (centre->defineModifierChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic));
    EXPECT_TRUE (centre->getControlValue (ControlAddress (Channel<Mod> (1)), value)) << "the banks answer first";
    EXPECT_EQ (value, ControlValue::logic (false));
    EXPECT_TRUE (centre->isEnabled (ControlAddress (Channel<Mod> (1))));
}

// Only instance 1 is registered. Instances 0, 0xFE and 0xFF borrow its description, while an
// ordinary instance such as 2 is looked up as it stands and is not found.
TEST_F (DispatchTest, ReservedInstancesFindTheDescriptionOfInstanceOne)
{
    FakeControllable pads;
    auto d = describe (ctl (3, 1, 5), "Pads", "Gain");
    // Context, name and description are given different texts so that the checks can tell them
    // apart: the display name comes from the context, the control text from the description.
    d.context = "Pad";
    d.description = "Pad gain";
    pads.addControl (d);
    registerAll ({ &pads });

    for (int instance : { 0, 0xFE, 0xFF, 1 })
    {
        ControlDescription found;
        ASSERT_TRUE (centre->findControlDescription (ctl (3, instance, 5), found)) << instance;
        // The borrowed description is handed back with the requested address put in. A caller that
        // kept instance 1's address would act on the wrong instance.
        EXPECT_EQ (found.address, ctl (3, instance, 5)) << "carries the address asked for";
        EXPECT_EQ (found.name, "Gain");
        EXPECT_EQ (centre->getControlDisplayName (ctl (3, instance, 5)), "Pad");
    }
    ControlDescription missing;
    EXPECT_FALSE (centre->findControlDescription (ctl (3, 2, 5), missing));
    // -1 means that no description was found, so a caller has to test for it before using the
    // result as a value type.
    EXPECT_EQ (centre->getControlValueType (ctl (3, 2, 5)), -1);
    EXPECT_EQ (centre->getControlValueType (ctl (3, 0, 5)), ControlValue::Normal);
    EXPECT_EQ (centre->getControlText (ctl (3, 1, 5)), "Pad gain");
    EXPECT_EQ (centre->getControlText (ctl (3, 2, 5)), "");
    EXPECT_TRUE (centre->isControlLearnable (ctl (3, 1, 5)));
    EXPECT_EQ (centre->getFamilyName (ctl (3, 1, 5)), "Pads");
    EXPECT_EQ (centre->getFamilyName (ctl (3, 0, 5)), "[nil]") << "the family name takes the exact address";
}

// The pads are registered before any channel is defined and still come last, so the order follows
// the kind of control and not the time it was added.
TEST_F (DispatchTest, TheCentreListsModifierRegisterAndCatalogueControlsInThatOrder)
{
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Play"));
    registerAll ({ &pads });
    centre->defineModifierChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic);
    centre->defineModifierChannel (Channel<Mod> (3), "Layer", "Layer", ControlValue::Modifier);
    centre->getRegisters().defineChannel (Channel<Reg> (2), "Bank", "Bank", ControlValue::Integer);

    // Two modifiers, one register and one catalogue control. Valid indexes are therefore 0 to 3,
    // and index 4 below is refused.
    ASSERT_EQ (centre->getNumControls(), 4);
    const ControlAddress expected[] = { ControlAddress (Channel<Mod> (1)), ControlAddress (Channel<Mod> (3)), ControlAddress (Channel<Reg> (2)), ctl (3, 1, 1) };
    for (int i = 0; i < 4; ++i)
    {
        ControlDescription d;
        ASSERT_TRUE (centre->getControlDescription (i, d));
        EXPECT_EQ (d.address, expected[i]) << i;
    }
    ControlDescription past;
    EXPECT_FALSE (centre->getControlDescription (4, past));
    EXPECT_EQ (centre->getModifierAddresses(), (std::vector<ControlAddress> { expected[0], expected[1] }));
}

// Follows the number of states received: 1 after the modifier change, then 3 after the refresh,
// which adds one for the Level output and one for the modifier. Play is an input and adds none.
TEST_F (DispatchTest, ModifierChangesAndRefreshesPostStates)
{
    RecordingStateListener listener;
    centre->addStateChangeListener (&listener);
    FakeControllable pads;
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Level", Out), ControlValue::normal (0.5));
    pads.addControl (describe (ctl (3, 1, 2), "Pads", "Play", In), ControlValue::trigger());
    centre->setRootControllable (&pads);
    registerAll ({ &pads });
    centre->defineModifierChannel (Channel<Mod> (1), "ShiftLogic", "Shift Logic ", ControlValue::Logic);

    const Modifiers none;
    ASSERT_TRUE (centre->performAction (ControlCommand (ControlAddress (Channel<Mod> (1)), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))), none));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 1; }));
    EXPECT_EQ (listener.copy()[0].getAddress(), ControlAddress (Channel<Mod> (1)));

    // The number passed here comes back as the source of the refreshed states, which lets a
    // receiver tell whose refresh it sees.
    centre->refreshStates (9);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.count() == 3; }));
    const auto states = listener.copy();
    EXPECT_EQ (states[1].getAddress(), ctl (3, 1, 1)) << "only outputs, catalogue first";
    EXPECT_EQ (states[1].getSource(), 9);
    EXPECT_EQ (states[2].getAddress(), ControlAddress (Channel<Mod> (1)));
    EXPECT_EQ (states[2].getValue(), ControlValue::logic (true));

    centre->resetModifier (Channel<Mod> (1));
    EXPECT_EQ (centre->getModifiers().getChannelValue (Channel<Mod> (1)), ControlValue::logic (false));
    // The listener is a local and is destroyed before the fixture's centre, so it has to be taken
    // out while both still exist.
    centre->removeStateChangeListener (&listener);
}

// Posts to a disabled control, to an address nobody described and to a live control; only the
// third may arrive. Switching off the owner afterwards then silences the control that worked
// before.
TEST_F (DispatchTest, StatesOfDisabledControlsOrOwnersAreDroppedAtDelivery)
{
    RecordingStateListener listener;
    centre->addStateChangeListener (&listener);
    FakeControllable pads;
    auto off = describe (ctl (3, 1, 2), "Pads", "Off", Out);
    off.enabled = false;
    pads.addControl (off, ControlValue::normal (0.1));
    pads.addControl (describe (ctl (3, 1, 1), "Pads", "Level", Out), ControlValue::normal (0.5));
    centre->setRootControllable (&pads);
    registerAll ({ &pads });

    centre->postControlState (ControlState (ctl (3, 1, 2), ControlValue::normal (0.2)));
    centre->postControlState (ControlState (ctl (3, 1, 9), ControlValue::normal (0.2)));
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::normal (0.3)));
    // Waits for the undelivered count to reach 0 rather than for the listener, since dropped
    // states leave the queue as well but never show up there.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return centre->getNumUndeliveredStates() == 0; }));
    ASSERT_EQ (listener.count(), 1);
    EXPECT_EQ (listener.copy()[0].getAddress(), ctl (3, 1, 1));

    pads.setEnabled (false);
    centre->postControlState (ControlState (ctl (3, 1, 1), ControlValue::normal (0.4)));
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return centre->getNumUndeliveredStates() == 0; }));
    EXPECT_EQ (listener.count(), 1);
    centre->removeStateChangeListener (&listener);
}

/** A controller mapping of a kind, with a test input set. */
class KindMapping : public ControllerMapping
{
public:
    KindMapping (ControlCenter& centre, int mappingKind)
        : ControllerMapping (new mapping_testing::TableMappingSet (centre), nullptr, translator), kind (mappingKind)
    {
    }

    void learn (const ControlAddress&, int, juce::Component*) override {}
    int getKind() const override { return kind; }

private:
    // Static because it is passed to the base class constructor, which runs before the members of
    // this class are built. An ordinary member would not exist yet at that point.
    inline static mapping_testing::CanonicalTranslator translator;
    const int kind;
};

// A second mapping of a kind takes the place of the first and the count stays at 1. The midi
// mapping, added between the two keyboard ones, must come through the replacement unchanged.
TEST_F (DispatchTest, TheControllerMappingTableKeepsOneMappingPerKindAddedAndReplacesTheFirst)
{
    core::Ref<ControllerMapping> keysA (new KindMapping (*centre, ControllerMapping::keyboard));
    core::Ref<ControllerMapping> keysB (new KindMapping (*centre, ControllerMapping::keyboard));
    core::Ref<ControllerMapping> midi (new KindMapping (*centre, ControllerMapping::midi));

    centre->addControllerMapping (keysA);
    centre->addControllerMapping (midi);
    EXPECT_EQ (centre->getControllerMappingCount (ControllerMapping::keyboard), 1);
    EXPECT_EQ (centre->getControllerMapping (ControllerMapping::keyboard, 0), keysA);
    centre->addControllerMapping (keysB);
    EXPECT_EQ (centre->getControllerMappingCount (ControllerMapping::keyboard), 1);
    EXPECT_EQ (centre->getControllerMapping (ControllerMapping::keyboard, 0), keysB);
    EXPECT_EQ (centre->getControllerMapping (ControllerMapping::midi, 0), midi);
    // An index past the end gives a null reference, so callers can ask without checking the count
    // first.
    EXPECT_TRUE (centre->getControllerMapping (ControllerMapping::midi, 1).isNull());
    // The one reference left is the local keysA itself; any more would mean that the centre still
    // held the mapping it replaced.
    EXPECT_EQ (keysA->getReferenceCount(), 1) << "the replaced mapping is released";

    centre->clearControllerMappings();
    EXPECT_EQ (centre->getControllerMappingCount (ControllerMapping::keyboard), 0);
    EXPECT_EQ (centre->getControllerMappingCount (ControllerMapping::midi), 0);
}
//==============================================================================
// A root that is unregistered or replaced while another thread carries out a command on it
// is let go (the release returns, after which its owner deletes it) only once that command
// has ended.
namespace
{
/** A root whose commands wait inside until the test lets them go. */
class HeldRoot : public FakeControllable
{
public:
    // Stays inside until released is set, then lets the fake record the command as usual. The
    // count goes down only after that, so 0 in inside means that no command is still touching the
    // root.
    bool performAction (const ControlCommand& command, const Modifiers& modifiers) override
    {
        inside.fetch_add (1);
        entered.store (true);
        while (! released.load())
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        const bool done = FakeControllable::performAction (command, modifiers);
        inside.fetch_sub (1);
        return done;
    }

    std::atomic<int> inside { 0 };
    // Set on entry and never cleared, so the test can wait for the command to be inside without
    // having to catch a brief moment.
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
};

struct RootReleaseCase
{
    const char* name;
    // Both ways of letting go must keep the same promise, so one test body serves both.
    bool replaceWithAnother; // else unregistered
};

class RootRelease : public CentreTest, public ::testing::WithParamInterface<RootReleaseCase> {};
} // namespace

// One thread is held inside the root while a second lets the root go. The release must not return
// before the command does, because its caller may destroy the root straight after.
TEST_P (RootRelease, WaitsForTheCommandsCarriedOutOnTheOldRoot)
{
    HeldRoot root;
    FakeControllable other;
    centre->setRootControllable (&root);
    const ControlCommand command (ctl (5, 1, 3), ControlAction (ControlAction::SetLogic, ControlValue::logic (true)));

    std::thread midi ([&] { centre->performAction (command, Modifiers()); });
    // The release may start only once the command is inside. Started earlier, it could finish
    // before the command arrived, and there would be nothing to wait for.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return root.entered.load(); }));

    // The release runs on a thread of its own here, as it waits; it notes whether a command
    // was still inside the old root when it returned.
    std::atomic<bool> releaseReturned { false };
    // -1 means that the release has not returned. It is written before releaseReturned and read
    // after the join.
    std::atomic<int> insideAtReturn { -1 };
    std::thread release ([&] {
        if (GetParam().replaceWithAnother)
            centre->setRootControllable (&other);
        else
            centre->unregisterControllable (&root);
        insideAtReturn.store (root.inside.load());
        releaseReturned.store (true);
    });
    // Leaves a release that does not wait ample time to return and be noticed.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    EXPECT_FALSE (releaseReturned.load()) << "the root was let go while a command ran on it";
    // Has to come before the joins: the command waits for this flag and the release waits for the
    // command.
    root.released.store (true);
    midi.join();
    release.join();
    EXPECT_EQ (insideAtReturn.load(), 0);
    EXPECT_EQ (centre->getRootControllable(), GetParam().replaceWithAnother ? &other : nullptr);
    EXPECT_EQ (root.handled.size(), 1u);
}

// The case name becomes the last part of the test name, so it may hold only characters that
// GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P (Table, RootRelease,
                          ::testing::Values (RootReleaseCase { "unregistered", false }, RootReleaseCase { "replaced", true }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Here the release is called from within the command it would have to wait for. Waiting would hold
// it up until the limit ran out, so the centre must recognise its own caller and return at once.
TEST_F (DispatchTest, ARootReleasedFromInsideItsOwnCommandDoesNotWaitForItself)
{
    struct SelfReleasingRoot : FakeControllable
    {
        bool performAction (const ControlCommand&, const Modifiers&) override
        {
            const auto start = juce::Time::getMillisecondCounterHiRes();
            owner->unregisterControllable (this);
            waitedMs = juce::Time::getMillisecondCounterHiRes() - start;
            return true;
        }
        ControlCenter* owner = nullptr;
        // Stays negative if the command never ran, which the check for at least 0 catches; a time
        // of 0 would otherwise pass unnoticed.
        double waitedMs = -1.0;
    } root;
    root.owner = centre.get();
    centre->setRootControllable (&root);
    EXPECT_TRUE (centre->performAction (ControlCommand (ctl (5, 1, 3), ControlAction (ControlAction::SetLogic, ControlValue::logic (true))), Modifiers()));
    EXPECT_EQ (centre->getRootControllable(), nullptr);
    EXPECT_GE (root.waitedMs, 0.0);
    // A release that waited for itself would use up the whole limit, so half of it separates the
    // two cases and still leaves room for a slow machine.
    EXPECT_LT (root.waitedMs, ControlCenter::rootCallWaitLimitMs / 2.0) << "the release waited for the call it was made from";
}
} // namespace control
