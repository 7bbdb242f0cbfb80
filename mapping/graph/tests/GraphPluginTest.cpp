/*
 * Exercises the graph plug-in interfaces on their own: factory lookup, the name processor that
 * changes nothing, the base class defaults of an engine, and the port and type name lists. Two
 * sets of doubles drive it. The minimal pair defined here overrides little, so calls fall through
 * to the defaults, while the recording pair from the shared header logs calls, so a test can check
 * which primitive calls a base class helper makes and in what order. Where a recording plug-in
 * made an engine, the test hands it back through deleteEngine before that plug-in goes out of
 * scope.
 */
#include "mapping/graph/GraphEngine.h"
#include "mapping/graph/GraphModel.h"
#include "mapping/graph/GraphNameProcessor.h"
#include "mapping/graph/GraphPlugin.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/PortList.h"
#include "mapping/graph/tests/GraphTestDoubles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>

namespace
{
using graph_plugin::PortDirection;
using graph_plugin::PortKind;
using graph_test::RecordingEngine;
using graph_test::RecordingPlugin;
using testing::ElementsAre;

/** An engine that gives only what it must and keeps every default. */
class EngineOfDefaults : public graph_plugin::GraphEngine
{
public:
    using GraphEngine::GraphEngine;

    // Accepts whatever type name and id it is given. A repeated id leaves a single entry, because
    // the ids are kept in a set.
    bool createObject (const juce::String&, trelm::Id id) override
    {
        held.insert (id.getValue());
        return true;
    }
    void deleteObject (trelm::Id id) override { held.erase (id.getValue()); }
    std::optional<juce::String> getObjectTypeName (trelm::Id) const override { return std::nullopt; }
    void showObjectWindow (trelm::Id) override {}
    void describePorts (trelm::Id, graph_plugin::PortList&) const override {}
    bool setPortValue (trelm::Id, const juce::String&, const juce::String&, bool) override { return false; }
    std::optional<juce::String> getPortValue (trelm::Id, const juce::String&) const override { return std::nullopt; }
    bool inputsTakeOneConnection() const override { return false; }
    bool connect (trelm::Id, const juce::String&, trelm::Id, const juce::String&) override { return false; }
    bool disconnect (trelm::Id, const juce::String&, trelm::Id, const juce::String&) override { return false; }

    std::set<uint64_t> held;
};

// Passes itself to the engine as its plug-in, which is what getPlugin and getPluginName are
// checked against below. Engines come from plain new, so plain delete ends them.
class PluginOfDefaults : public graph_plugin::GraphPlugin
{
public:
    juce::String getName() const override { return "defaults"; }
    void getTypeNames (juce::StringArray& names) const override { names.add ("Any"); }
    int getTypeCount() const override { return 1; }
    graph_plugin::GraphEngine* createEngine() override { return new EngineOfDefaults (this); }
    void deleteEngine (graph_plugin::GraphEngine* engine) override { delete engine; }
};

//==============================================================================
TEST (SingleGraphPluginFactory, GivesItsPluginForEveryName)
{
    // The name must not matter to this factory, so an unrelated name, an empty one and one in a
    // different case all have to yield the same plug-in.
    RecordingPlugin plugin ("recording");
    graph::SingleGraphPluginFactory factory (&plugin);
    for (auto* name : { "recording", "mapped", "", "RECORDING" })
        EXPECT_EQ (factory.getPlugin (name), &plugin) << name;

    // A factory built on null hands that null on, so its callers have to check the result.
    graph::SingleGraphPluginFactory empty (nullptr);
    EXPECT_EQ (empty.getPlugin ("recording"), nullptr);
}

TEST (InvariantNameProcessor, LeavesEveryNameAsItIs)
{
    graph::InvariantNameProcessor processor;
    for (auto* text : { "", "event-0", "Ünïcödé name", "  spaced  " })
    {
        // The text holds non-ASCII characters, so it is decoded explicitly as UTF-8; the plain
        // char constructor of juce::String expects ASCII.
        const auto original = juce::String::fromUTF8 (text);
        // The processor edits its argument in place, so each call gets a copy of its own and the
        // original stays as the reference.
        auto objectName = original;
        processor.processObjectName (objectName);
        auto portName = original;
        processor.processPortName ("Node", portName);
        EXPECT_EQ (objectName, original);
        EXPECT_EQ (portName, original);
    }
}

//==============================================================================
TEST (GraphEngineDefaults, OfferNoCommandsNoObjectsAndNoChildLinks)
{
    PluginOfDefaults plugin;
    // Deleting through unique_ptr instead of deleteEngine fits here because PluginOfDefaults uses
    // plain new and delete. The engine is declared after the plug-in and is therefore destroyed
    // before it.
    std::unique_ptr<graph_plugin::GraphEngine> engine (plugin.createEngine());
    EXPECT_EQ (engine->getPlugin(), &plugin);
    EXPECT_EQ (engine->getPluginName(), "defaults");
    EXPECT_EQ (plugin.reservedPluginQuery(), 0);

    EXPECT_EQ (engine->getCommandCount(), 0);
    // With a command count of 0 no index is valid, so 0 has to fail just like a negative or a huge
    // one.
    for (int index : { -1, 0, 1, std::numeric_limits<int>::max() })
    {
        EXPECT_FALSE (engine->getCommandName (index).has_value());
        EXPECT_FALSE (engine->getObjectCommandName (trelm::Id (1), index).has_value());
    }

    engine->createObject ("Any", trelm::Id (1));
    engine->createObject ("Any", trelm::Id (2));
    // Object 1 exists and the other two ids do not, yet the answers are the same: the default
    // getObject knows nothing of what the derived engine holds.
    for (uint64_t id : { uint64_t { 0 }, uint64_t { 1 }, ~uint64_t { 0 } })
    {
        EXPECT_EQ (engine->getObject (trelm::Id (id)), nullptr);
        EXPECT_EQ (engine->getObjectCommandCount (trelm::Id (id)), 0);
    }

    // Preset to a value that an unwanted write of 0 or -1 would visibly replace. A caller has to
    // give its limit a value before asking.
    int limit = 7;
    EXPECT_FALSE (engine->canHaveParent (trelm::Id (2)));
    EXPECT_FALSE (engine->canHaveChildren (trelm::Id (1), &limit));
    EXPECT_EQ (limit, 7) << "the default writes no limit";
    EXPECT_FALSE (engine->canHaveSeveralParents (trelm::Id (2)));
    EXPECT_EQ (engine->getChildCount (trelm::Id (1)), 0);
    EXPECT_FALSE (engine->insertChild (trelm::Id (1), trelm::Id (2), 0));
    EXPECT_FALSE (engine->appendChild (trelm::Id (1), trelm::Id (2)));
    EXPECT_FALSE (engine->removeChild (trelm::Id (1), 0));
}

TEST (GraphEngineDefaults, AModelOnThemRefusesEveryChildLink)
{
    // Declared before the model so that it is destroyed after it, since the model holds an engine
    // that points back to this plug-in.
    PluginOfDefaults plugin;
    core::Ref<graph::GraphModel> model (new graph::GraphModel (plugin.createEngine()));
    ASSERT_TRUE (model->addObject (new graph::GraphObjectModel (model->getEngine(), "Any", "parent", trelm::Id (1))));
    ASSERT_TRUE (model->addObject (new graph::GraphObjectModel (model->getEngine(), "Any", "child", trelm::Id (2))));

    // Both ends are in the model and position 0 is free, so the refusal stems from the engine's
    // defaults and not from a missing object. The count shows that nothing of the refused
    // connection is kept.
    EXPECT_FALSE (model->addHierarchicalConnection (new graph::GraphHierarchicalConnectionModel (trelm::Id (3), trelm::Id (1), trelm::Id (2), 0)));
    EXPECT_EQ (model->getHierarchicalConnectionCount(), 0);
    EXPECT_FALSE (model->findObjectById (trelm::Id (1))->canHaveChildren());
    EXPECT_EQ (model->findObjectById (trelm::Id (1))->getMaxChildCount(), -1);
}

TEST (GraphEngine, AppendChildInsertsBehindTheChildrenThereAre)
{
    RecordingPlugin plugin;
    // The cast is valid because RecordingPlugin creates nothing but RecordingEngine, and
    // makesEngines is true unless a test changes it, so the result is not null either.
    auto* engine = static_cast<RecordingEngine*> (plugin.createEngine());
    for (uint64_t id = 1; id <= 4; ++id)
        engine->createObject (id == 1 ? "Box" : "Leaf", trelm::Id (id));
    // Drops the lines from creating the engine and its objects, leaving only what the calls under
    // test write.
    plugin.log.clear();

    // appendChild is not overridden by the recording engine, so the base class has to turn it into
    // insertChild at the current child count: 0 for the first, 1 for the second. Adding 3 before 2
    // shows that order follows the calls and not the ids.
    EXPECT_TRUE (engine->appendChild (trelm::Id (1), trelm::Id (3)));
    EXPECT_TRUE (engine->appendChild (trelm::Id (1), trelm::Id (2)));
    EXPECT_THAT (plugin.log, ElementsAre ("insert 1 3 at 0", "insert 1 2 at 1"));
    EXPECT_THAT (engine->find (trelm::Id (1))->children, ElementsAre (trelm::Id (3), trelm::Id (2)));
    plugin.deleteEngine (engine);
}

TEST (GraphEngine, RemoveAllChildrenTakesThemFromTheFront)
{
    RecordingPlugin plugin;
    auto* engine = static_cast<RecordingEngine*> (plugin.createEngine());
    for (uint64_t id = 1; id <= 4; ++id)
        engine->createObject (id == 1 ? "Box" : "Leaf", trelm::Id (id));
    for (uint64_t id = 2; id <= 4; ++id)
        engine->appendChild (trelm::Id (1), trelm::Id (id));
    plugin.log.clear();

    // Each removal moves the remaining children down by one, so taking position 0 three times
    // empties the list. Counting positions upwards would miss children.
    engine->removeAllChildren (trelm::Id (1));
    EXPECT_THAT (plugin.log, ElementsAre ("remove child 1 at 0", "remove child 1 at 0", "remove child 1 at 0"));
    EXPECT_EQ (engine->getChildCount (trelm::Id (1)), 0);

    plugin.log.clear();
    // An unknown parent reports 0 children, so removeChild is not called and nothing is logged.
    engine->removeAllChildren (trelm::Id (99));
    EXPECT_TRUE (plugin.log.empty());
    plugin.deleteEngine (engine);
}

TEST (GraphEngine, ThePortListIsOneListRefilledPerObject)
{
    RecordingPlugin plugin;
    auto* engine = plugin.createEngine();
    engine->createObject ("Node", trelm::Id (1));

    // The engine describes inputs in sorted order and then outputs, which gives in, in2, mode and
    // out at positions 0 to 3.
    auto& ports = engine->getPortList (trelm::Id (1));
    ASSERT_EQ (ports.getNumPorts(), 4);
    EXPECT_EQ (ports.getPort (0)->getName(), "in");
    EXPECT_EQ (ports.getPort (2)->getKind(), PortKind::enumeration);
    EXPECT_EQ (ports.getPort (2)->getValueName (1), "fast");
    EXPECT_EQ (ports.getPort (3)->getDirection(), PortDirection::output);

    auto& again = engine->getPortList (trelm::Id (1));
    EXPECT_EQ (&again, &ports);
    EXPECT_EQ (again.getNumPorts(), 4) << "refilled, not appended to";

    // All three references name the same list, so this call also empties what ports and again
    // show. Whatever is needed from one object must be read before asking for the next.
    auto& none = engine->getPortList (trelm::Id (42));
    EXPECT_EQ (&none, &ports);
    EXPECT_EQ (none.getNumPorts(), 0);
    plugin.deleteEngine (engine);
}

TEST (GraphPlugin, ListTypeNamesRefillsItsOwnList)
{
    RecordingPlugin plugin;
    // The recording plug-in keeps its classes in a sorted map, so the order is Box, Leaf, Node
    // however they were registered.
    auto& first = plugin.listTypeNames();
    EXPECT_EQ (first.size(), plugin.getTypeCount());
    EXPECT_EQ (first[0], "Box");

    auto& second = plugin.listTypeNames();
    EXPECT_EQ (&second, &first);
    EXPECT_EQ (second.size(), 3);
    EXPECT_EQ (plugin.getNumTypeNames(), 3);
    EXPECT_EQ (plugin.getTypeName (2), "Node");
    // Valid indices are 0 to 2; the first one past the end gives an empty string.
    EXPECT_EQ (plugin.getTypeName (3), "");

    // One name already there plus the three types makes 4, so it is listTypeNames that has to
    // clear its list before filling it.
    juce::StringArray names ("Earlier");
    plugin.getTypeNames (names);
    EXPECT_EQ (names.size(), 4) << "getTypeNames appends";
}

//==============================================================================
TEST (PortList, EntriesKeepTheirOrderKindsAndValueNames)
{
    graph_plugin::PortList list;
    // Each add call returns the index of the new port, which is the handle addEnumerationValue
    // needs later.
    EXPECT_EQ (list.addTriggerPort ("go", PortDirection::input), 0);
    EXPECT_EQ (list.addLogicPort ("on", PortDirection::output), 1);
    EXPECT_EQ (list.addEnumerationPort ("mode", PortDirection::input), 2);
    EXPECT_EQ (list.addValuePort ("level", PortDirection::input), 3);
    EXPECT_EQ (list.addOtherPort ("blob", PortDirection::output), 4);
    EXPECT_EQ (list.addEnumerationPort ("empty", PortDirection::input), 5);

    EXPECT_EQ (list.addEnumerationValue (2, "slow"), 0);
    EXPECT_EQ (list.addEnumerationValue (2, "fast"), 1);
    EXPECT_EQ (list.addEnumerationValue (3, "nope"), -1) << "only enumerations list values";
    // Port 3 exists but is a value port, while 6 and -1 name no port at all. All three failures
    // give -1, which cannot be mistaken for a value index.
    EXPECT_EQ (list.addEnumerationValue (6, "nope"), -1);
    EXPECT_EQ (list.addEnumerationValue (-1, "nope"), -1);

    const std::vector<PortKind> kinds { PortKind::trigger, PortKind::logic, PortKind::enumeration,
                                        PortKind::value, PortKind::other, PortKind::enumeration };
    ASSERT_EQ (list.getNumPorts(), (int) kinds.size());
    for (int i = 0; i < list.getNumPorts(); ++i)
        EXPECT_EQ (list.getPort (i)->getKind(), kinds[(size_t) i]) << i;

    // Pins the numbers behind two enumerators, so a reordering that moves either of them fails
    // here.
    EXPECT_EQ ((int) PortKind::enumeration, 2);
    EXPECT_EQ ((int) PortDirection::output, 2);
    EXPECT_EQ (list.getPort (2)->getNumValueNames(), 2);
    EXPECT_EQ (list.getPort (2)->getValueName (0), "slow");
    // A value name out of range gives an empty string, whereas a port out of range gives null and
    // must be checked before use.
    EXPECT_EQ (list.getPort (2)->getValueName (5), "");
    EXPECT_EQ (list.getPort (5)->getNumValueNames(), 0) << "an enumeration without items is valid";
    EXPECT_EQ (list.getPort (3)->getNumValueNames(), 0);
    EXPECT_EQ (list.getPort (6), nullptr);
    EXPECT_EQ (list.getPort (-1), nullptr);

    list.clear();
    EXPECT_EQ (list.getNumPorts(), 0);
}
} // namespace
