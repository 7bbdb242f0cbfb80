/*
 * Exercises the engine through its public calls: creating and deleting objects by id, reading and
 * setting ports as text, connecting, describing ports, and sharing the circuit lock. Each test
 * gets a fresh plug-in and engine from the fixture, which hands the engine back to the plug-in at
 * the end. Tests that ask who still owns a chip hold their own reference to it and read the
 * reference count, where 2 means the engine and the test and 1 means the test alone. Port tests
 * depend on the last argument of setPortValue, which decides whether a change is propagated
 * through the circuit.
 */
#include "mapping/core/Pins.h"
#include "mapping/mapped/Engine.h"
#include "mapping/mapped/Plugin.h"
#include "midi/devices/JogHandlerSpeed.h"

#include <gtest/gtest.h>

using graph_plugin::PortDirection;
using graph_plugin::PortKind;

namespace
{
// Wraps a plain number, so that the tests can write ids as literals.
trelm::Id id (uint64_t value)
{
    return trelm::Id (value);
}

class MappedEngine : public ::testing::Test
{
protected:
    // Tests that destroy the engine themselves come through here as well, and then deleteEngine is
    // called a second time with null.
    void TearDown() override { destroyEngine(); }

    void destroyEngine()
    {
        plugin.deleteEngine (engine);
        engine = nullptr;
    }

    // The object must exist: EXPECT_NE records a failure but does not leave the function, and the
    // next line dereferences the pointer.
    mapping::Chip& chipOf (uint64_t objectId)
    {
        auto* chip = static_cast<mapping::Chip*> (engine->getObject (id (objectId)));
        EXPECT_NE (chip, nullptr);
        return *chip;
    }

    juce::String port (uint64_t objectId, const char* name)
    {
        return engine->getPortValue (id (objectId), name).value_or ("<none>");
    }

    // Must be declared before engine, whose initialiser calls createEngine on it.
    mapped::Plugin plugin;
    mapped::Engine* engine = static_cast<mapped::Engine*> (plugin.createEngine());
};

// A plain copy of one port's description, so that whole port lists can be compared with EXPECT_EQ.
struct PortEntry
{
    juce::String name;
    PortDirection direction;
    PortKind kind;
    juce::StringArray values;

    bool operator== (const PortEntry& other) const
    {
        return name == other.name && direction == other.direction && kind == other.kind && values == other.values;
    }
};

// GoogleTest finds this function by argument lookup and uses it to print entries when a comparison
// fails.
void PrintTo (const PortEntry& entry, std::ostream* os)
{
    *os << entry.name << " dir " << (int) entry.direction << " kind " << (int) entry.kind << " [" << entry.values.joinIntoString (",") << "]";
}

// Keeps the order of the list, so comparing the result also checks the order in which ports are
// reported.
std::vector<PortEntry> entriesOf (const graph_plugin::PortList& list)
{
    std::vector<PortEntry> entries;
    for (int i = 0; i < list.getNumPorts(); ++i)
    {
        auto* port = list.getPort (i);
        PortEntry entry { port->getName(), port->getDirection(), port->getKind(), {} };
        for (int v = 0; v < port->getNumValueNames(); ++v)
            entry.values.add (port->getValueName (v));
        entries.push_back (entry);
    }
    return entries;
}
} // namespace

TEST_F (MappedEngine, RefusesAnUnregisteredClassAndCreatesTheSpeedJogHandler)
{
    EXPECT_FALSE (engine->createObject ("NoSuchChip", id (1)));
    // Class names are matched with their case: "LogicAnd" is registered, "logicand" is refused.
    EXPECT_FALSE (engine->createObject ("logicand", id (1)));
    EXPECT_EQ (engine->getObject (id (1)), nullptr);
    EXPECT_FALSE (engine->getObjectTypeName (id (1)).has_value());
    EXPECT_EQ (engine->getNumObjects(), 0);

    ASSERT_TRUE (engine->createObject ("JogHandlerSpeed", id (2)));
    EXPECT_NE (dynamic_cast<midi::JogHandlerSpeed*> (engine->getObject (id (2))), nullptr);
    EXPECT_EQ (engine->getObjectTypeName (id (2)), juce::String ("JogHandlerSpeed"));
}

// The name an object is created under need not be the type name reported later: "ActionTrigger"
// answers "NullaryActionTrigger", while "LogicAnd" answers itself.
TEST_F (MappedEngine, AnswersTheWrappersTypeName)
{
    ASSERT_TRUE (engine->createObject ("ActionTrigger", id (1)));
    ASSERT_TRUE (engine->createObject ("MappingTest", id (2)));
    ASSERT_TRUE (engine->createObject ("MappedTest", id (3)));
    ASSERT_TRUE (engine->createObject ("LogicAnd", id (4)));
    EXPECT_EQ (engine->getObjectTypeName (id (1)), juce::String ("NullaryActionTrigger"));
    EXPECT_EQ (engine->getObjectTypeName (id (2)), juce::String ("MappingTestChip"));
    EXPECT_EQ (engine->getObjectTypeName (id (3)), juce::String ("MappedTestChip"));
    EXPECT_EQ (engine->getObjectTypeName (id (4)), juce::String ("LogicAnd"));
}

TEST_F (MappedEngine, ASecondObjectUnderATakenIdReplacesItsEntryAndTheFirstLivesUntilTheEngineGoes)
{
    ASSERT_TRUE (engine->createObject ("LogicAnd", id (5)));
    core::Ref<mapping::Chip> first (&chipOf (5));
    ASSERT_TRUE (engine->createObject ("LogicOr", id (5)));
    core::Ref<mapping::Chip> second (&chipOf (5));

    EXPECT_NE (first.get(), second.get());
    EXPECT_EQ (engine->getObjectTypeName (id (5)), juce::String ("LogicOr"));
    // The replaced object still counts, although its id now leads to the second one.
    EXPECT_EQ (engine->getNumObjects(), 2);

    // Removes the second object, the one the id leads to. The first does not come back under the
    // id, but the engine keeps holding it, so one object remains.
    engine->deleteObject (id (5));
    EXPECT_EQ (engine->getObject (id (5)), nullptr);
    EXPECT_EQ (engine->getNumObjects(), 1);
    EXPECT_EQ (second->getReferenceCount(), 1); // only this test holds it now
    EXPECT_EQ (first->getReferenceCount(), 2);  // still in the engine

    // Only now does the engine drop the replaced chip, which leaves the test's reference alone.
    destroyEngine();
    EXPECT_EQ (first->getReferenceCount(), 1);
}

TEST_F (MappedEngine, DeletingAnAbsentIdChangesNothing)
{
    ASSERT_TRUE (engine->createObject ("LogicAnd", id (1)));
    engine->deleteObject (id (2));
    engine->deleteObject (trelm::Id::null);
    EXPECT_EQ (engine->getNumObjects(), 1);
    EXPECT_NE (engine->getObject (id (1)), nullptr);
}

TEST_F (MappedEngine, DeletesTheRightObjectsWhetherFoundThroughThePositionCacheOrByScanning)
{
    std::vector<core::Ref<mapping::Chip>> chips;
    for (uint64_t i = 1; i <= 3; ++i)
    {
        ASSERT_TRUE (engine->createObject ("LogicInvert", id (i)));
        // Chips are stored in creation order, so the chip with id n sits at index n - 1. The extra
        // reference keeps each one alive for the counts below.
        chips.emplace_back (&chipOf (i));
    }

    engine->deleteObject (id (1)); // through the cache
    engine->deleteObject (id (3)); // the cache was emptied: by scan
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (4)));
    chips.emplace_back (&chipOf (4));
    engine->deleteObject (id (4)); // cached again

    // Four objects were created and three deleted, so id 2 must be the one left. Its chip counts 2
    // references, the others 1 each.
    EXPECT_EQ (engine->getNumObjects(), 1);
    EXPECT_EQ (engine->getObject (id (2)), chips[1].get());
    for (uint64_t gone : { 1, 3, 4 })
        EXPECT_EQ (engine->getObject (id (gone)), nullptr) << gone;
    EXPECT_EQ (chips[0]->getReferenceCount(), 1);
    EXPECT_EQ (chips[1]->getReferenceCount(), 2);
    EXPECT_EQ (chips[2]->getReferenceCount(), 1);
    EXPECT_EQ (chips[3]->getReferenceCount(), 1);
}

TEST_F (MappedEngine, SetsInputPinsOnlyAndReadsInputsAndOutputs)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));

    // Output pins can be read but not set, and the refused call leaves the value as it was.
    EXPECT_FALSE (engine->setPortValue (id (1), "output", "on", false));
    EXPECT_EQ (port (1, "output"), "off");

    EXPECT_TRUE (engine->setPortValue (id (1), "input", "on", false));
    EXPECT_EQ (port (1, "input"), "on");
    EXPECT_EQ (port (1, "output"), "off"); // stored without propagation

    EXPECT_TRUE (engine->setPortValue (id (1), "input", "off", true));
    EXPECT_EQ (port (1, "output"), "on"); // propagated

    // Text the pin cannot read is refused and the earlier value stays.
    EXPECT_FALSE (engine->setPortValue (id (1), "input", "maybe", false));
    EXPECT_EQ (port (1, "input"), "off");
    EXPECT_FALSE (engine->setPortValue (id (1), "no such pin", "on", false));
    EXPECT_FALSE (engine->setPortValue (id (2), "input", "on", false));
    EXPECT_FALSE (engine->getPortValue (id (1), "no such pin").has_value());
    EXPECT_FALSE (engine->getPortValue (id (2), "input").has_value());
}

TEST_F (MappedEngine, AnswersNoValueForAPinWithoutTextForm)
{
    // The sink's input carries commands, which have no text form. Reading it gives no value, and
    // setting it fails even with an empty text.
    ASSERT_TRUE (engine->createObject ("CommandSink", id (1)));
    EXPECT_FALSE (engine->getPortValue (id (1), "input").has_value());
    EXPECT_FALSE (engine->setPortValue (id (1), "input", "", false));
}

TEST_F (MappedEngine, ConnectsAnOutputToAnInputOnlyInThatDirectionAndBetweenSuitablePins)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (2)));
    ASSERT_TRUE (engine->createObject ("NormalInvert", id (3)));
    // With its "on" pin off, the chip hands its input on unchanged, so the value sent below
    // arrives at chip 2 as it was set. Chip 2 still inverts.
    ASSERT_TRUE (engine->setPortValue (id (1), "on", "off", false)); // a pass-through

    EXPECT_FALSE (engine->connect (id (2), "input", id (1), "output")); // reversed
    EXPECT_FALSE (engine->connect (id (1), "output", id (3), "input")); // logic into normal
    EXPECT_FALSE (engine->connect (id (1), "output", id (9), "input"));
    EXPECT_FALSE (engine->connect (id (1), "nothing", id (2), "input"));
    EXPECT_TRUE (engine->connect (id (1), "output", id (2), "input"));
    EXPECT_FALSE (engine->connect (id (1), "output", id (2), "input")); // already connected

    // Chip 1 passes "on" through, chip 2 receives "on" and inverts it to "off".
    EXPECT_TRUE (engine->setPortValue (id (1), "input", "on", true));
    EXPECT_EQ (port (2, "input"), "on");
    EXPECT_EQ (port (2, "output"), "off");

    EXPECT_TRUE (engine->disconnect (id (1), "output", id (2), "input"));
    EXPECT_FALSE (engine->disconnect (id (1), "output", id (2), "input"));
    // Chip 1's output changes, but chip 2 is no longer connected and keeps the "on" it last
    // received.
    EXPECT_TRUE (engine->setPortValue (id (1), "input", "off", true));
    EXPECT_EQ (port (2, "input"), "on");
}

TEST_F (MappedEngine, LetsSeveralConnectionsFeedOneInput)
{
    EXPECT_FALSE (engine->inputsTakeOneConnection());
    for (uint64_t i = 1; i <= 3; ++i)
        ASSERT_TRUE (engine->createObject ("LogicInvert", id (i)));
    EXPECT_TRUE (engine->connect (id (1), "output", id (3), "input"));
    EXPECT_TRUE (engine->connect (id (2), "output", id (3), "input"));
    EXPECT_TRUE (chipOf (1).getOutputPin ("output")->isConnectedTo (chipOf (3).getInputPin ("input")));
    EXPECT_TRUE (chipOf (2).getOutputPin ("output")->isConnectedTo (chipOf (3).getInputPin ("input")));
}

// Chip 1 feeds chips 2 and 3, and chip 2 feeds the "on" pin of chip 3. Deleting chip 2 must
// therefore cut one connection into it and one out of it, and leave the link from 1 to 3 alone.
TEST_F (MappedEngine, DeletingAnObjectCutsEveryConnectionIntoAndOutOfItsChip)
{
    for (uint64_t i = 1; i <= 3; ++i)
        ASSERT_TRUE (engine->createObject ("LogicInvert", id (i)));
    ASSERT_TRUE (engine->connect (id (1), "output", id (2), "input"));
    ASSERT_TRUE (engine->connect (id (1), "output", id (3), "input"));
    ASSERT_TRUE (engine->connect (id (2), "output", id (3), "on"));
    // Keeps the chip alive after the engine lets go of it, so that its own connection list can
    // still be read.
    core::Ref<mapping::Chip> middle (&chipOf (2));

    engine->deleteObject (id (2));

    EXPECT_EQ (chipOf (1).getOutputPin ("output")->getConnections().size(), 1u); // only into 3 is left
    EXPECT_TRUE (chipOf (1).getOutputPin ("output")->isConnectedTo (chipOf (3).getInputPin ("input")));
    EXPECT_TRUE (middle->getOutputPin ("output")->getConnections().empty());

    // Driving the rest of the circuit reaches no pin of the deleted chip.
    middle = nullptr;
    // Chip 1 inverts "on" to "off", which travels along the remaining connection into chip 3.
    EXPECT_TRUE (engine->setPortValue (id (1), "input", "on", true));
    EXPECT_EQ (port (3, "input"), "off");
}

TEST_F (MappedEngine, DestroyingTheEngineCutsTheConnectionsOfChipsThatOthersStillHold)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (2)));
    ASSERT_TRUE (engine->connect (id (1), "output", id (2), "input"));
    core::Ref<mapping::Chip> kept (&chipOf (1));

    destroyEngine();

    EXPECT_TRUE (kept->getOutputPin ("output")->getConnections().empty());
    // Propagates from a chip that has outlived its engine. There is no value to check: the call
    // has to return without reaching into chip 2, which went with the engine.
    kept->getInputPin ("input")->setFromString ("on", true);
}

TEST_F (MappedEngine, DescribesInputsThenOutputsByNameWithTheirKindsAndEnumerationValues)
{
    ASSERT_TRUE (engine->createObject ("MidiEventFilter", id (7)));
    // Within each direction the names are sorted with regard to case, which puts "Value" before
    // "ignore Id". Only the enumeration port lists value names.
    const std::vector<PortEntry> expected {
        { "Command", PortDirection::input, PortKind::enumeration, { "Note", "Note OFF", "Note ON", "CC" } },
        { "Id", PortDirection::input, PortKind::value, {} },
        { "Value", PortDirection::input, PortKind::value, {} },
        { "ignore Id", PortDirection::input, PortKind::logic, {} },
        { "ignore Value", PortDirection::input, PortKind::logic, {} },
        { "incoming", PortDirection::input, PortKind::value, {} },
        { "outgoing", PortDirection::output, PortKind::value, {} },
    };
    EXPECT_EQ (entriesOf (engine->getPortList (id (7))), expected);

    // Shows that input and output kinds are told apart on one chip: a logic input beside a trigger
    // output.
    ASSERT_TRUE (engine->createObject ("LogicOn", id (8)));
    const std::vector<PortEntry> edge {
        { "input", PortDirection::input, PortKind::logic, {} },
        { "output", PortDirection::output, PortKind::trigger, {} },
    };
    EXPECT_EQ (entriesOf (engine->getPortList (id (8))), edge);

    // An unknown id gives an empty list, not a failure.
    EXPECT_EQ (engine->getPortList (id (99)).getNumPorts(), 0);
}

TEST_F (MappedEngine, OffersOneCommandThatDoesNothing)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));
    ASSERT_TRUE (engine->setPortValue (id (1), "input", "on", false));

    EXPECT_EQ (engine->getCommandCount(), 1);
    EXPECT_EQ (engine->getCommandName (0), juce::String ("Save Graph"));
    // An index past the end or below zero gives an empty name.
    EXPECT_EQ (engine->getCommandName (1), juce::String());
    EXPECT_EQ (engine->getCommandName (-1), juce::String());
    // The object count and the silently stored input must be the same after the command as before.
    engine->performCommand (0);
    EXPECT_EQ (engine->getNumObjects(), 1);
    EXPECT_EQ (port (1, "input"), "on");

    EXPECT_EQ (engine->getObjectCommandCount (id (1)), 0);
    EXPECT_FALSE (engine->canHaveChildren (id (1), nullptr));
    EXPECT_FALSE (engine->canHaveParent (id (1)));
}

TEST_F (MappedEngine, GivesEveryChipOneCircuitLockThatTheOwnerCanReplace)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));
    ASSERT_TRUE (engine->createObject ("Countdown", id (2)));
    EXPECT_EQ (&chipOf (1).getCircuitLock(), &engine->getCircuitLock());
    EXPECT_EQ (&chipOf (2).getCircuitLock(), &engine->getCircuitLock());

    core::Ref<mapping::CircuitLock> owners (new mapping::CircuitLock());
    // The new lock has to reach the two chips that already exist as well as the one created next,
    // since chips that share a circuit must all lock the same object.
    engine->setCircuitLock (owners);
    ASSERT_TRUE (engine->createObject ("LogicAnd", id (3)));
    for (uint64_t i = 1; i <= 3; ++i)
        EXPECT_EQ (&chipOf (i).getCircuitLock(), owners.get()) << i;
}

// Id 1 exists but its chip has no window, and id 2 does not exist. JUCE counts the top-level
// windows of the whole process, so the test needs every other window to be closed.
TEST_F (MappedEngine, ShowsNoWindowForAnAbsentIdOrAChipWithoutOne)
{
    ASSERT_TRUE (engine->createObject ("LogicInvert", id (1)));
    engine->showObjectWindow (id (1));
    engine->showObjectWindow (id (2));
    EXPECT_EQ (juce::TopLevelWindow::getNumTopLevelWindows(), 0);
}
