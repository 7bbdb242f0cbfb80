/*
 * Drives a TableMappingSet on a centre whose root is a FakeControllable, and follows events on
 * their way to commands. An event enters by the input pin or processEvent, each resulting command
 * is written to the output pin, and then the centre performs it. OutputRecorder sees the pin
 * writes and the engine records what arrives, so comparing the two shows both content and order.
 * Further tests cover change notices, the mapping built for an address, and the operations that
 * take an address instead of a mapping.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "control/mappings/tests/MappingSetTestSupport.h"

#include <thread>

namespace control
{
namespace event_mapping_set_tests
{
using namespace centre_testing;
using namespace mapping_testing;

/** Records every command the set's "output" pin carries, and how many commands
    the engine had handled at that moment. */
struct OutputRecorder : mapping::ChipPinListener
{
    OutputRecorder (FakeControllable& e) : engine (e) {}
    void pinChanged (mapping::ChipPin* pin) override
    {
        // The cast is unchecked, so this recorder may only be attached to a ControlCommandPin.
        commands.push_back (static_cast<ControlCommandPin*> (pin)->getCommand());
        handledBefore.push_back (engine.getNumHandled());
    }
    FakeControllable& engine;
    std::vector<ControlCommand> commands;
    std::vector<int> handledBefore;
};

// Builds a mapping of one command and one event. The mapping takes ownership of the new event, so
// every call yields an independent one.
EventMapping mappingOf (int32_t key, const ControlCommand& command)
{
    EventMapping m;
    m.addCommand (command);
    m.addEvent (std::make_unique<TestEvent> (key));
    return m;
}

class EventMappingSetTest : public CentreTest
{
protected:
    void SetUp() override
    {
        // Four controls share the context "Pad" but differ in their second number, and ctl (4, 1,
        // 1) has an empty context. The context test depends on exactly this layout.
        auto add = [this] (const ControlAddress& address, const char* context) {
            auto d = describe (address, "Pads", "State");
            d.context = context;
            engine.addControl (d);
        };
        add (ctl (3, 1, 1), "Pad");
        add (ctl (3, 1, 2), "Pad");
        add (ctl (3, 2, 1), "Pad");
        add (ctl (3, 2, 2), "Pad");
        add (ctl (4, 1, 1), "");
        engine.addControl (describe (app (0x2001), "Application", "Open", In, ControlValue::Trigger));
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
        set->getCommandPin()->addListener (&output);
    }

    void TearDown() override
    {
        // The listener goes first, while the set can still be reached. The set was built on the
        // centre, so it is released before the base class tears down.
        set->getCommandPin()->removeListener (&output);
        set = nullptr;
        CentreTest::TearDown();
    }

    FakeControllable engine;
    // The initialiser dereferences centre while the fixture is being constructed, so the base must
    // have it ready before SetUp runs. The recorder below refers to engine, which is why engine is
    // declared ahead of it.
    core::Ref<TableMappingSet> set { new TableMappingSet (*centre) };
    OutputRecorder output { engine };
};

const ControlCommand toggleJog (ctl (4, 1, 1), ControlAction::toggle());

TEST_F (EventMappingSetTest, SendCommandPublishesOnTheOutputPinThenPerformsOnTheCentre)
{
    EventMappingSet::sendCommand (toggleJog, set.get());
    ASSERT_EQ (engine.handled, (std::vector<ControlCommand> { toggleJog }));
    EXPECT_EQ (output.commands, (std::vector<ControlCommand> { toggleJog }));
    // The recorder reads the engine's count during the pin write. Had the centre performed the
    // command first, it would have read 1.
    EXPECT_EQ (output.handledBefore, (std::vector<int> { 0 })) << "the pin is written before the command is performed";
    EXPECT_EQ (set->getCommandPin()->getCommand(), toggleJog);
}

TEST_F (EventMappingSetTest, EveryCommandReachesTheOutputPinWhetherOrNotTheCentreTakesIt)
{
    // The handled number is how far the engine's count rises. The first three commands leave it
    // unchanged, yet each must still appear on the pin.
    const struct
    {
        ControlCommand command;
        int handled;
    } cases[] = {
        { ControlCommand (ControlAddress(), ControlAction::trigger()), 0 },
        { ControlCommand (ControlAddress (CommandFirstPart (1), CommandSecondPart (1)), ControlAction::trigger()), 0 },
        { ControlCommand (ControlAddress (Channel<Mod> (5)), ControlAction::toggle()), 0 },
        { toggleJog, 1 },
        { ControlCommand (app (0x2001), ControlAction::trigger()), 1 },
    };
    for (const auto& c : cases)
    {
        // Engine and recorder keep counting across the cases, so each case compares with its own
        // start: the last one begins at 1 handled command and ends at 2.
        const int before = engine.getNumHandled();
        const auto seen = output.commands.size();
        EventMappingSet::sendCommand (c.command, set.get());
        EXPECT_EQ (engine.getNumHandled() - before, c.handled) << c.command.toString();
        // An assertion, because the next line calls back(), which is undefined on an empty vector.
        ASSERT_EQ (output.commands.size(), seen + 1) << c.command.toString();
        EXPECT_EQ (output.commands.back(), c.command);
    }
}

TEST_F (EventMappingSetTest, AnEventTravelsFromTheInputPinThroughItsCircuitsToTheCentre)
{
    const ControlCommand triggerPad (ctl (3, 1, 1), ControlAction::trigger());
    // The jog mapping is added before the pad one but expected after it, so the result cannot be
    // mistaken for insertion order. Key 6 is there to show that only the matching assignments run.
    set->addMapping (mappingOf (5, toggleJog), {}, -1);
    set->addMapping (mappingOf (5, triggerPad), {}, -1);
    set->addMapping (mappingOf (6, ControlCommand (ctl (3, 2, 2), ControlAction::trigger())), {}, -1);

    TestEventPin source (nullptr);
    source.setOutput();
    ASSERT_TRUE (source.connect (set->getInputPin()));

    source.pushEvent (TestEvent (5));
    // The test set runs its targets in command order.
    EXPECT_EQ (engine.handled, (std::vector<ControlCommand> { triggerPad, toggleJog }));
    EXPECT_EQ (output.commands, engine.handled);

    // No mapping uses key 7, so the count stays at the 2 commands that key 5 produced.
    source.pushEvent (TestEvent (7));
    EXPECT_EQ (engine.getNumHandled(), 2) << "an unassigned event is dropped";
    EXPECT_TRUE (engine.handledOnMessageThread[0]);
}

TEST_F (EventMappingSetTest, AnApplicationCommandFromAnotherThreadIsPostedNotWaitedFor)
{
    // Long enough that a waiting sender would still be waiting when the test looks.
    centre->setAppCommandStartTimeout (60000);
    const ControlCommand open (app (0x2001), ControlAction::trigger());
    set->addMapping (mappingOf (1, open), {}, -1);

    juce::WaitableEvent delivered;
    std::thread midiInput ([&] {
        set->processEvent (TestEvent (1));
        delivered.signal();
    });
    // The message thread is not turning meanwhile: it could be waiting for the
    // set's lock, which the delivering thread holds.
    const bool returned = delivered.wait (10000);
    // An expectation rather than an assertion, so that after a timeout the test still goes on to
    // pump messages and join the thread. The wait ends after 10000 ms, well inside the 60000 ms a
    // blocked sender could take.
    EXPECT_TRUE (returned) << "the delivering thread waited for the message thread";
    // The posted command needs a turning message loop, and this is the first point at which the
    // test provides one.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return engine.getNumHandled() == 1; }));
    // The recorder was filled on the other thread, so its list is read only after the join.
    midiInput.join();

    EXPECT_EQ (engine.handled, (std::vector<ControlCommand> { open }));
    EXPECT_TRUE (engine.handledOnMessageThread[0]);
    EXPECT_EQ (output.commands, (std::vector<ControlCommand> { open })) << "the pin is written on the delivering thread";
}

TEST_F (EventMappingSetTest, ListenersAreToldAfterEveryChangeAndOnlyThen)
{
    CanonicalTranslator translator;
    MappingsChangedCounter counter;
    set->addListener (&counter);
    const auto jog = mappingOf (1, toggleJog);
    const TestEvent one (1);
    // An element the set refuses to read; readXml then returns false and must skip the notice.
    const juce::XmlElement wrongElement ("other");

    // All rows work on the same set in this order, so moving one changes what the later ones find.
    // The readXml row, for example, reads back what the set writes just after clear.
    const struct
    {
        const char* name;
        std::function<void()> operation;
        int notifications;
    } cases[] = {
        { "addMapping", [&] { set->addMapping (jog, {}, -1); }, 1 },
        { "addMappingFor", [&] { set->addMappingFor (ctl (4, 1, 1), one, {}, -1); }, 1 },
        { "setPreset", [&] { set->setPreset (jog, 0, {}); }, 1 },
        { "removeEvent", [&] { set->removeEvent (jog, 0); }, 1 },
        { "removeEventFor", [&] { set->removeEventFor (ctl (4, 1, 1), -1); }, 1 },
        { "removeAllOf", [&] { set->removeAllOf (one); }, 1 },
        { "clear", [&] { set->clear(); }, 1 },
        { "readXml", [&] { EXPECT_TRUE (set->readXml (*set->createXml (translator), translator)); }, 1 },
        { "readXml refused", [&] { EXPECT_FALSE (set->readXml (wrongElement, translator)); }, 0 },
        { "setEventName", [&] { set->setEventName (jog, 0, "name"); }, 0 },
        { "resolveMappings", [&] { set->resolveMappings (3, translator); }, 0 },
        { "queries", [&] {
             // One count covers this whole group: a notice from any of these calls, processEvent
             // included, would break the expected 0.
             EventMapping out;
             mapping::PresetInstance preset;
             std::vector<EventMapping> found;
             std::vector<int32_t> positions;
             set->getNumEvents (jog);
             set->getEventMapping (jog, 0, out);
             set->getPreset (jog, 0, preset);
             set->getEventName (jog, 0);
             set->findMappings (one, found, positions);
             set->drivesModifier (one);
             set->processEvent (one);
         }, 0 },
    };
    for (const auto& c : cases)
    {
        const int before = counter.calls;
        c.operation();
        EXPECT_EQ (counter.calls - before, c.notifications) << c.name;
    }
    set->removeListener (&counter);
    set->addMapping (jog, {}, -1);
    // Eight is the sum of the rows that expect one notice; the addition just above would make it
    // nine if the listener were still attached.
    EXPECT_EQ (counter.calls, 8) << "a removed listener is not told";
}

TEST_F (EventMappingSetTest, MappingForAnAddressCoversItsContext)
{
    // Sharing the context name is not enough: ctl (3, 2, 1) brings in ctl (3, 2, 2) but neither of
    // the pads with second number 1. Asking for ctl (3, 1, 2) lists ctl (3, 1, 1) first, so the
    // targets come in address order and not with the requested one in front. An empty context, an
    // unregistered control such as ctl (9, 1, 1), a modifier and an application command each give
    // just themselves.
    const struct
    {
        ControlAddress address;
        std::vector<ControlAddress> targets;
    } cases[] = {
        { ctl (3, 2, 1), { ctl (3, 2, 1), ctl (3, 2, 2) } },
        { ctl (3, 1, 2), { ctl (3, 1, 1), ctl (3, 1, 2) } },
        { ctl (4, 1, 1), { ctl (4, 1, 1) } },
        { ctl (9, 1, 1), { ctl (9, 1, 1) } },
        { ControlAddress (Channel<Mod> (1)), { ControlAddress (Channel<Mod> (1)) } },
        { app (0x2001), { app (0x2001) } },
    };
    for (const auto& c : cases)
    {
        const auto mapping = set->getMappingFor (c.address);
        std::vector<ControlAddress> targets;
        for (const auto& command : mapping.getCommands())
        {
            targets.push_back (command.getAddress());
            EXPECT_EQ (command.getAction(), ControlAction()) << "the default action";
            EXPECT_TRUE (command.isSoftware());
        }
        EXPECT_EQ (targets, c.targets) << c.address.toString();
        // Nothing has been added to the set, so the mapping is made up from the address and
        // carries commands without events.
        EXPECT_EQ (mapping.getNumEvents(), 0);
        EXPECT_FALSE (mapping.hasFeedback());
    }
}

TEST_F (EventMappingSetTest, ByAddressOperationsWorkOnTheAddresssMapping)
{
    const auto jog = ctl (4, 1, 1);
    {
        // The braces end this event's life before the set is queried, so finding key 3 later
        // proves that the set does not point at the caller's object.
        const TestEvent three (3);
        set->addMappingFor (jog, three, {}, -1);
    }
    // Position 0 inserts in front while -1 appends, so the keys now stand as 4, 3. Reading index 0
    // gives 4 and index -1 gives the last, 3; removing at -1 then leaves only 4.
    set->addMappingFor (jog, TestEvent (4), {}, 0);
    ASSERT_EQ (set->getNumEventsFor (jog), 2);

    EventMapping found;
    ASSERT_TRUE (set->getEventMappingFor (jog, 0, found));
    EXPECT_EQ (found.getFirstCommand(), ControlCommand (jog));
    ASSERT_NE (found.getEvent(), nullptr);
    EXPECT_EQ (found.getEvent()->getKey(), 4);
    ASSERT_TRUE (set->getEventMappingFor (jog, -1, found));
    EXPECT_EQ (found.getEvent()->getKey(), 3) << "the set keeps its own clone of an event that has gone";

    set->removeEventFor (jog, -1);
    ASSERT_EQ (set->getNumEventsFor (jog), 1);
    ASSERT_TRUE (set->getEventMappingFor (jog, 0, found));
    EXPECT_EQ (found.getEvent()->getKey(), 4);
    // An address that was never mapped counts as zero events.
    EXPECT_EQ (set->getNumEventsFor (ctl (3, 1, 1)), 0);
}

TEST_F (EventMappingSetTest, TheSetIsAChipWithItsOutputPinAndAnEmptyTable)
{
    EXPECT_EQ (set->getOutputPin ("output"), set->getCommandPin());
    EXPECT_EQ (set->getOutputPins().size(), 1u);
    EXPECT_TRUE (set->getCommandPin()->isOutput());
    EXPECT_EQ (&set->getControlCenter(), centre.get());
    EXPECT_TRUE (set->getMappingTable().empty());
    // No command has been sent yet, so the pin still holds a default one.
    EXPECT_EQ (set->getCommandPin()->getCommand(), ControlCommand());
}
} // namespace event_mapping_set_tests
} // namespace control
