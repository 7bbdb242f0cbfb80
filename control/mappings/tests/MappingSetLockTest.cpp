/*
 * Verifies that mapping sets do their work under the circuit lock and tell their listeners with it
 * released. The common tool is a probe that asks, from another thread, whether the lock can be
 * taken at that moment; it is called from operation hooks, listeners and pin callbacks. A further
 * test runs events on an input thread against continuous edits and relies on the overlap counters
 * of TableMappingSet. Output sets are checked in the same way through a small subclass that probes
 * inside its own operations.
 */
#include "control/centre/tests/CentreTestSupport.h"
#include "control/mappings/tests/MappingSetTestSupport.h"

#include <thread>

namespace control
{
namespace mapping_set_lock_tests
{
using namespace centre_testing;
using namespace mapping_testing;

/** Whether a thread other than the caller could take the lock at this moment. */
bool anotherThreadCanTake (mapping::CircuitLock& lock)
{
    // The attempt must come from a different thread: the caller may be the one holding the lock,
    // and its own attempt would not show whether others are shut out.
    bool taken = false;
    std::thread other ([&] {
        // Tries without waiting. A blocking enter would deadlock when the caller holds the lock,
        // since the caller waits in join below.
        if (lock.tryEnter())
        {
            taken = true;
            lock.exit();
        }
    });
    // After the join the result can be read without further synchronisation.
    other.join();
    return taken;
}

EventMapping mappingOf (int32_t key, const ControlCommand& command)
{
    EventMapping m;
    m.addCommand (command);
    m.addEvent (std::make_unique<TestEvent> (key));
    return m;
}

// These two commands use the addresses that SetUp gives the engine, so a command that is sent
// finds a control.
const ControlCommand toggleJog (ctl (4, 1, 1), ControlAction::toggle());
const ControlCommand triggerPad (ctl (3, 1, 1), ControlAction::trigger());

class MappingSetLockTest : public CentreTest
{
protected:
    void SetUp() override
    {
        engine.addControl (describe (ctl (4, 1, 1), "Decks", "Jog"));
        engine.addControl (describe (ctl (3, 1, 1), "Pads", "State"));
        registerAll ({ &engine });
        centre->setRootControllable (&engine);
    }

    void TearDown() override
    {
        // The set was built on the centre, so the fixture lets go of it before the base class
        // takes its own parts down.
        set = nullptr;
        CentreTest::TearDown();
    }

    FakeControllable engine;
    core::Ref<TableMappingSet> set { new TableMappingSet (*centre) };
};

TEST_F (MappingSetLockTest, EveryOperationRunsItsPartUnderTheCircuitLock)
{
    CanonicalTranslator translator;
    const auto jog = mappingOf (1, toggleJog);
    const TestEvent one (1);
    // Added before the hook is installed: the calls below need an assignment to work on, and the
    // document needs one to read back.
    set->addMapping (jog, {}, -1);
    const auto document = set->createXml (translator);

    std::map<juce::String, bool> lockedOut;
    // Keeps the latest result for each operation name. The name "clear" comes up twice, once from
    // inside readXml and once from clear itself.
    set->onHook = [&] (const char* operation) { lockedOut[operation] = ! anotherThreadCanTake (set->getCircuitLock()); };

    EventMapping out;
    mapping::PresetInstance preset;
    std::vector<EventMapping> found;
    std::vector<int32_t> positions;
    set->getNumEvents (jog);
    set->getEventMapping (jog, 0, out);
    set->getPreset (jog, 0, preset);
    set->getEventName (jog, 0);
    set->setEventName (jog, 0, "name");
    set->findMappings (one, found, positions);
    set->drivesModifier (one);
    set->processEvent (one);
    set->setPreset (jog, 0, {});
    set->removeEvent (jog, 0);
    // The assignment was removed just above, so it is added again for removeAllOf and createXml to
    // follow.
    set->addMapping (jog, {}, -1);
    set->removeAllOf (one);
    set->createXml (translator);
    set->resolveMappings (2, translator);
    set->readXml (*document, translator);
    set->clear();
    // The hook refers to locals of this test, while the set lives on in the fixture.
    set->onHook = nullptr;

    const char* operations[] = { "getNumEvents", "getEventMapping", "getPreset", "getEventName", "setEventName", "findMappings",
                                 "drivesModifier", "processEvent", "setPreset", "removeEvent", "addMapping", "removeAllOf",
                                 "createXml", "resolveMappings", "readXml", "clear" };
    for (const auto* operation : operations)
    {
        // Looks for the entry first, because operator[] would create a false one, and an operation
        // that never ran would look like one that ran without the lock.
        ASSERT_EQ (lockedOut.count (operation), 1u) << operation;
        EXPECT_TRUE (lockedOut[operation]) << operation << " ran while another thread could take the lock";
    }
    EXPECT_TRUE (anotherThreadCanTake (set->getCircuitLock())) << "the lock is free afterwards";
}

TEST_F (MappingSetLockTest, ListenersAreToldWithTheLockReleased)
{
    struct LockProbe : EventMappingSetListener
    {
        void mappingsChanged (EventMappingSet* changed) override { freeOnEachCall.push_back (anotherThreadCanTake (changed->getCircuitLock())); }
        std::vector<bool> freeOnEachCall;
    } probe;
    set->addListener (&probe);
    set->addMapping (mappingOf (1, toggleJog), {}, -1);
    set->removeAllOf (TestEvent (1));
    set->clear();
    // The probe is a local object, so it is taken off the set before it goes out of scope.
    set->removeListener (&probe);
    // Three edits give three calls. By the time of clear the set holds no assignments, and
    // listeners are told all the same.
    EXPECT_EQ (probe.freeOnEachCall, (std::vector<bool> { true, true, true }));
}

TEST_F (MappingSetLockTest, TheOutputPinIsWrittenUnderTheLock)
{
    struct PinProbe : mapping::ChipPinListener
    {
        explicit PinProbe (mapping::CircuitLock& l) : lock (l) {}
        void pinChanged (mapping::ChipPin*) override { lockedOut.push_back (! anotherThreadCanTake (lock)); }
        mapping::CircuitLock& lock;
        std::vector<bool> lockedOut;
    } probe (set->getCircuitLock());
    set->getCommandPin()->addListener (&probe);
    // Called directly with the set as context, which is how the sink of an assignment calls it.
    EventMappingSet::sendCommand (toggleJog, set.get());
    set->getCommandPin()->removeListener (&probe);
    EXPECT_EQ (probe.lockedOut, (std::vector<bool> { true }));
}

TEST_F (MappingSetLockTest, EventsDeliveredOnAnInputThreadNeverRunDuringAnEdit)
{
    constexpr int numEvents = 3000;
    CanonicalTranslator translator;
    set->addMapping (mappingOf (1, toggleJog), {}, -1);
    const auto document = set->createXml (translator);

    TestEventPin source (nullptr);
    // The source pin belongs to no chip and acts as the output that feeds the set's input pin, so
    // each pushed event takes the normal route into the set.
    source.setOutput();
    ASSERT_TRUE (source.connect (set->getInputPin()));

    std::atomic<bool> finished { false };
    std::thread midiInput ([&] {
        // The keys alternate 1, 2, 1, 2, so 3000 events contain 1500 of each.
        for (int i = 0; i < numEvents; ++i)
            source.pushEvent (TestEvent (1 + i % 2));
        finished = true;
    });

    // The message thread edits for as long as the events keep coming.
    int edits = 0;
    // Goes on to at least 100 edits even when the events run out sooner.
    while (! finished.load() || edits < 100)
    {
        // Each round adds and removes assignments of key 2 only, so key 1 keeps its assignment
        // between edits.
        const auto pad = mappingOf (2, triggerPad);
        set->addMapping (pad, {}, 0);
        set->setPreset (pad, 0, {});
        set->setEventName (pad, -1, "pad");
        set->removeEvent (pad, -1);
        set->removeAllOf (TestEvent (2));
        // Reading the document replaces the whole table, but it contains key 1 and is read under
        // the lock, so no event should find that assignment gone.
        if (edits % 10 == 0)
            set->readXml (*document, translator);
        ++edits;
    }
    midiInput.join();

    EXPECT_EQ (set->eventsRun.load(), numEvents);
    EXPECT_EQ (set->overlaps.load(), 0) << "an event ran while an assignment was being changed";
    // A lower bound of 3000 / 2 = 1500, because events of key 2 may also reach the centre while
    // the pad assignment exists.
    EXPECT_GE (engine.getNumHandled(), numEvents / 2) << "every event of key 1 reached the centre";
}

/** An output set as a controller kind writes one, with the lock looked at from its operations. */
class ProbedOutputSet : public OutputMappingSet
{
public:
    using OutputMappingSet::OutputMappingSet;

    void inputChanged (mapping::ChipPin*) override {}
    std::map<juce::String, bool> lockedOut;

protected:
    bool readXmlLocked (const juce::XmlElement&, AliasTranslator&) override { return probe ("readXml"); }
    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator&) override
    {
        probe ("createXml");
        return std::make_unique<juce::XmlElement> ("output-mappings");
    }
    void resolveMappingsLocked (int32_t, AliasTranslator&) override { probe ("resolveMappings"); }
    void clearLocked() override { probe ("clear"); }

private:
    // Returns true so that readXmlLocked can pass the result straight on as its success.
    bool probe (const char* operation)
    {
        lockedOut[operation] = ! anotherThreadCanTake (getCircuitLock());
        return true;
    }
};

TEST (OutputMappingSet, KeepsItsControllerAndRunsItsOperationsUnderTheLock)
{
    CanonicalTranslator translator;
    core::Ref<ProbedOutputSet> set (new ProbedOutputSet (nullptr));
    EXPECT_EQ (set->getController(), nullptr);
    EXPECT_TRUE (set->readXml (juce::XmlElement ("output-mappings"), translator));
    EXPECT_EQ (set->createXml (translator)->getTagName(), "output-mappings");
    set->resolveMappings (1, translator);
    set->clear();
    // Comparing the whole map catches an operation that never ran as well as one that ran without
    // the lock.
    EXPECT_EQ (set->lockedOut, (std::map<juce::String, bool> { { "clear", true }, { "createXml", true }, { "readXml", true }, { "resolveMappings", true } }));
}
} // namespace mapping_set_lock_tests
} // namespace control
