/*
 * Checks that a graph model and the engine holding its live objects stay in step through adding,
 * renaming, connecting and removing. The fixture puts a new model on a recording plug-in; engine
 * calls and listener calls land in the one `plugin.log`, so comparing its lines checks the order
 * across both sides. Tests usually clear the log after their setup, so that it holds just the step
 * in question. Where the log is not enough, they also compare the engine's own links and children
 * with what the model reports.
 */
#include "mapping/graph/GraphModel.h"
#include "mapping/graph/tests/GraphTestDoubles.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace
{
using graph::GraphFlowConnectionModel;
using graph::GraphHierarchicalConnectionModel;
using graph::GraphModel;
using graph::GraphObjectModel;
using graph_test::Log;
using graph_test::RecordingEngine;
using graph_test::RecordingListener;
using graph_test::RecordingPlugin;
using testing::ElementsAre;
using testing::IsEmpty;

trelm::Id id (uint64_t value) { return trelm::Id (value); }
// The largest 64-bit id; counting on from it wraps to 0, the null id.
constexpr uint64_t allOnes = ~uint64_t { 0 };

struct GraphModelFixture : ::testing::Test
{
    GraphModelFixture()
    {
        // The model takes the engine over and hands it back to the plug-in when it is destroyed.
        model = new GraphModel (plugin.createEngine());
        model->addListener (&modelListener);
        // Drops whatever the setup logged, so that a test can expect an empty log from its first
        // step.
        plugin.log.clear();
    }

    ~GraphModelFixture() override
    {
        // A test may have reset `model` already, in which case there is nothing to unregister
        // from.
        if (model != nullptr)
            model->removeListener (&modelListener);
    }

    // The cast holds because the fixture's model is built on an engine of `RecordingPlugin`. Not
    // to be called once `model` has been reset.
    RecordingEngine& engine() { return *static_cast<RecordingEngine*> (model->getEngine()); }

    // Gives null when the model refuses the object, so a test can assert on the result directly.
    core::Ref<GraphObjectModel> add (uint64_t objectId, const juce::String& name, const juce::String& className = "Node")
    {
        core::Ref<GraphObjectModel> object (new GraphObjectModel (model->getEngine(), className, name, id (objectId)));
        return model->addObject (object) ? object : nullptr;
    }

    // Only builds the connection. It has no effect until it is passed to `addFlowConnection`, so
    // valid and invalid links are made the same way.
    core::Ref<GraphFlowConnectionModel> flow (uint64_t connectionId, uint64_t source, const juce::String& sourcePort,
                                              uint64_t destination, const juce::String& destinationPort)
    {
        return new GraphFlowConnectionModel (id (connectionId), id (source), sourcePort, id (destination), destinationPort);
    }

    // Like `flow`, this only builds; the position is the place wanted among the parent's children.
    core::Ref<GraphHierarchicalConnectionModel> child (uint64_t connectionId, uint64_t parent, uint64_t childId, int position)
    {
        return new GraphHierarchicalConnectionModel (id (connectionId), id (parent), id (childId), position);
    }

    // Pairs of child id and stored position, in the order the model lists them, so one comparison
    // covers both the order and the numbers.
    std::vector<std::pair<uint64_t, int>> positionsUnder (uint64_t parent) const
    {
        std::vector<std::pair<uint64_t, int>> result;
        for (auto& connection : model->getChildConnections (id (parent)))
            result.emplace_back (connection->getChildObjectId().getValue(), connection->getPosition());
        return result;
    }

    // Declared before `model` and so destroyed after it: the model can still hand its engine back
    // to a living plug-in.
    RecordingPlugin plugin;
    RecordingListener modelListener { plugin.log };
    core::Ref<GraphModel> model;
};

//==============================================================================
TEST_F (GraphModelFixture, NewModelIsUntitledAndEmptyOnItsEngine)
{
    EXPECT_EQ (model->getName(), "Untitled");
    EXPECT_EQ (model->getPlugin(), &plugin);
    EXPECT_EQ (model->getObjectCount(), 0);
    EXPECT_TRUE (model->getHighestObjectId().isNull());
    model->setName ("Pads");
    EXPECT_EQ (model->getName(), "Pads");
    // Neither the queries nor the change of the model's name reach the engine or the listener.
    EXPECT_THAT (plugin.log, IsEmpty());
}

TEST_F (GraphModelFixture, AddingAnObjectMakesTheLiveObjectFirstAndThenTellsListeners)
{
    auto object = add (4, "fader");
    ASSERT_NE (object, nullptr);
    // The engine comes first, so a listener told of the new object can already use its live
    // counterpart.
    EXPECT_THAT (plugin.log, ElementsAre ("create Node 4", "model added fader"));
    EXPECT_EQ (model->findObjectById (id (4)), object);
    EXPECT_EQ (model->findObjectByName ("fader"), object);
    EXPECT_EQ (model->getObjectAt (0), object);
    EXPECT_EQ (model->getHighestObjectId(), id (4));
    EXPECT_NE (engine().find (id (4)), nullptr);
}

TEST_F (GraphModelFixture, AnObjectTheEngineRefusesLeavesTheModelAsItWas)
{
    add (2, "kept");
    plugin.log.clear();

    // The recording plug-in knows no class of this name, so its engine makes no live object.
    auto refused = core::Ref<GraphObjectModel> (new GraphObjectModel (model->getEngine(), "Unknown", "lost", id (9)));
    EXPECT_FALSE (model->addObject (refused));

    // The attempt is logged, but no "model added" line follows it.
    EXPECT_THAT (plugin.log, ElementsAre ("create Unknown 9"));
    EXPECT_EQ (model->getObjectCount(), 1);
    EXPECT_EQ (model->findObjectById (id (9)), nullptr);
    // The refused id 9 does not raise the highest id, which stays at 2.
    EXPECT_EQ (model->getHighestObjectId(), id (2));
    EXPECT_EQ (refused->getReferenceCount(), 1) << "the model must not keep a refused object";

    // The refused name was never registered: another object may take it.
    model->renameObject (id (2), "lost");
    EXPECT_EQ (model->findObjectById (id (2))->getName(), "lost");
}

TEST_F (GraphModelFixture, AnObjectIsTakenOnceAndOnlyByTheModelOfItsEngine)
{
    auto object = add (1, "one");
    plugin.log.clear();
    // First of three refusals: an object the model already holds. An object bound to another
    // engine and a null one follow.
    EXPECT_FALSE (model->addObject (object));

    RecordingPlugin otherPlugin;
    core::Ref<GraphModel> other (new GraphModel (otherPlugin.createEngine()));
    // The object was built for the first model's engine, so the other model must turn it down
    // although class and id are fine.
    EXPECT_FALSE (other->addObject (new GraphObjectModel (model->getEngine(), "Node", "stranger", id (2))));
    EXPECT_FALSE (model->addObject (nullptr));

    EXPECT_THAT (plugin.log, IsEmpty()) << "refused without asking the engine";
    EXPECT_EQ (model->getObjectCount(), 1);
    EXPECT_EQ (other->getObjectCount(), 0);
}

TEST_F (GraphModelFixture, TheNullIdFindsNothingEvenWhenAnObjectHasIt)
{
    // An object with id 0 is accepted and counted. It can be reached by name or position, but a
    // lookup by the null id stays empty.
    ASSERT_NE (add (0, "zero"), nullptr);
    EXPECT_EQ (model->getObjectCount(), 1);
    EXPECT_EQ (model->findObjectById (trelm::Id::null), nullptr);
    EXPECT_NE (model->findObjectByName ("zero"), nullptr);
}

TEST_F (GraphModelFixture, PositionsOutOfRangeGiveNull)
{
    add (1, "a");
    add (2, "b");
    // With two objects the valid positions are 0 and 1, so -1 and 2 are the nearest misses on
    // either side.
    EXPECT_EQ (model->getObjectAt (-1), nullptr);
    EXPECT_EQ (model->getObjectAt (2), nullptr);
    EXPECT_EQ (model->getObjectAt (1)->getName(), "b");
    // Position 0 is already out of range in an empty list.
    EXPECT_EQ (model->getFlowConnectionAt (0), nullptr);
    EXPECT_EQ (model->getHierarchicalConnectionAt (-1), nullptr);
}

//==============================================================================
TEST_F (GraphModelFixture, TheFirstOfTwoNamesakesIsFoundAndTheNameCannotBeTakenAgain)
{
    // Adding accepts a name that is already in use; renaming does not, as the next steps show.
    auto first = add (1, "twin");
    auto second = add (2, "twin");
    auto third = add (3, "other");

    EXPECT_EQ (model->findObjectByName ("twin"), first);
    plugin.log.clear();
    // The refused rename keeps the old name and sends no notice, neither from the object nor from
    // the model.
    model->renameObject (id (3), "twin");
    EXPECT_EQ (third->getName(), "other");
    EXPECT_THAT (plugin.log, IsEmpty());

    // With one namesake gone the name is still taken by the other.
    model->removeObject (second.get());
    model->renameObject (id (3), "twin");
    EXPECT_EQ (third->getName(), "other");
    // This removes the last holder of "twin", and only then does the rename go through.
    model->removeObject (first.get());
    model->renameObject (id (3), "twin");
    EXPECT_EQ (third->getName(), "twin");
}

TEST_F (GraphModelFixture, RenamingTellsTheObjectThenTheModelAndFreesTheOldName)
{
    auto a = add (1, "a");
    auto b = add (2, "b");
    // Both listeners write to the same log under different prefixes, which makes their relative
    // order visible.
    RecordingListener objectListener (plugin.log, "object");
    a->addListener (&objectListener);
    plugin.log.clear();

    model->renameObject (id (1), "a");
    EXPECT_THAT (plugin.log, IsEmpty()) << "renaming to the current name sends nothing";

    model->renameObject (id (1), "lead");
    EXPECT_THAT (plugin.log, ElementsAre ("object name lead", "model renamed lead"));
    EXPECT_EQ (model->findObjectByName ("lead"), a);
    EXPECT_EQ (model->findObjectByName ("a"), nullptr);

    // The first object gave up "a" when it became "lead", so the second may now take it.
    model->renameObject (id (2), "a");
    EXPECT_EQ (b->getName(), "a");
    // No object has id 77; the call changes nothing and must not register the name.
    model->renameObject (id (77), "ghost");
    EXPECT_EQ (model->findObjectByName ("ghost"), nullptr);
    // The listener is destroyed at the end of the test while the model still holds the object, so
    // it has to be unregistered first.
    a->removeListener (&objectListener);
}

TEST_F (GraphModelFixture, SetNameOnTheObjectNotifiesOnlyOnChange)
{
    auto a = add (1, "a");
    RecordingListener objectListener (plugin.log, "object");
    a->addListener (&objectListener);
    plugin.log.clear();

    // Called on the object itself, not through the model. The first call repeats the current name
    // and is silent; the second is logged by the object's listener, with no "model renamed" line.
    a->setName ("a");
    a->setName ("b");
    EXPECT_THAT (plugin.log, ElementsAre ("object name b"));
    a->removeListener (&objectListener);
}

TEST_F (GraphModelFixture, AnIdHeldTwiceNamesTheNewerObjectAndThenTheOneLeft)
{
    // A second object with an id in use is accepted, and both are counted. The id then leads to
    // the one added last.
    auto older = add (5, "older");
    auto newer = add (5, "newer");
    ASSERT_NE (newer, nullptr);
    EXPECT_EQ (model->getObjectCount(), 2);
    EXPECT_EQ (model->findObjectById (id (5)), newer);

    // Removing the newer object must bring the older one back under the id, not leave the id
    // empty.
    model->removeObject (newer.get());
    EXPECT_EQ (model->findObjectById (id (5)), older);
    model->removeObject (older.get());
    EXPECT_EQ (model->findObjectById (id (5)), nullptr);
    EXPECT_EQ (model->getObjectCount(), 0);
}

//==============================================================================
TEST_F (GraphModelFixture, TheHighestIdStaysAndNextIdsCountOnFromIt)
{
    // The lower id is added last, which shows that the highest id is a maximum and not simply the
    // latest.
    add (5, "five");
    add (3, "three");
    EXPECT_EQ (model->getHighestObjectId(), id (5));
    // Asking for an id uses it up: the calls give 6 and then 7 although no object is added in
    // between, and the highest id moves along.
    EXPECT_EQ (model->nextObjectId(), id (6));
    EXPECT_EQ (model->nextObjectId(), id (7));
    EXPECT_EQ (model->getHighestObjectId(), id (7));
}

TEST_F (GraphModelFixture, NextObjectIdNeverGivesTheNullIdOrAnIdInUse)
{
    add (1, "one");
    add (allOnes, "top");
    EXPECT_EQ (model->getHighestObjectId(), id (allOnes));

    // Counting on from the top id wraps to 0, which is the null id and skipped; 1 is held by an
    // object, so 2 is given.
    const auto next = model->nextObjectId();
    EXPECT_FALSE (next.isNull());
    EXPECT_EQ (next, id (2)) << "1 is held, so the first free id after the wrap is 2";
    // Counting goes on from 2 and does not jump back to the top id that is still in use.
    EXPECT_EQ (model->nextObjectId(), id (3));
}

TEST_F (GraphModelFixture, ConnectionIdsAreTheirOwnNumberSpaceAndNeverNull)
{
    add (1, "a");
    add (2, "b");
    // The connection takes the top id while the objects stop at 2. The next connection id
    // therefore wraps past null to 1, and the next object id is an unaffected 3.
    EXPECT_TRUE (model->addFlowConnection (flow (allOnes, 1, "out", 2, "in")));
    EXPECT_EQ (model->getHighestObjectId(), id (2));
    EXPECT_EQ (model->getHighestConnectionId(), id (allOnes));
    EXPECT_EQ (model->nextConnectionId(), id (1));
    EXPECT_EQ (model->nextObjectId(), id (3));
}

//==============================================================================
TEST_F (GraphModelFixture, AFlowConnectionIsLinkedInTheEngineAndToldToBothEndsThenTheModel)
{
    auto a = add (1, "a");
    auto b = add (2, "b");
    RecordingListener aListener (plugin.log, "a"), bListener (plugin.log, "b");
    a->addListener (&aListener);
    b->addListener (&bListener);
    plugin.log.clear();

    auto connection = flow (10, 1, "out", 2, "in");
    EXPECT_TRUE (model->addFlowConnection (connection));
    // On adding, the engine links first, then source, destination and model are told, in that
    // order.
    EXPECT_THAT (plugin.log, ElementsAre ("connect 1.out->2.in", "a +flow 10", "b +flow 10", "model +flow 10"));
    EXPECT_EQ (model->getFlowConnectionCount(), 1);
    EXPECT_EQ (model->getHighestConnectionId(), id (10));
    EXPECT_EQ (engine().links.size(), 1u);

    plugin.log.clear();
    model->removeFlowConnection (connection.get());
    // On removal the engine again goes first, but the model is told before the two ends.
    EXPECT_THAT (plugin.log, ElementsAre ("disconnect 1.out->2.in", "model -flow 10", "a -flow 10", "b -flow 10"));
    EXPECT_EQ (model->getFlowConnectionCount(), 0);
    EXPECT_TRUE (engine().links.empty());

    plugin.log.clear();
    // The test's own reference keeps the removed connection alive, so the pointer is still valid
    // for this second call.
    model->removeFlowConnection (connection.get());
    EXPECT_THAT (plugin.log, IsEmpty()) << "a connection the model no longer has is not undone twice";
    a->removeListener (&aListener);
    b->removeListener (&bListener);
}

TEST_F (GraphModelFixture, ARefusedFlowConnectionLeavesTheModelAsItWas)
{
    add (1, "a");
    add (2, "b");
    plugin.log.clear();

    // The first link runs from an input to an output; the second leads to object 3, which does not
    // exist. Both are put to the engine, and the engine refuses them.
    EXPECT_FALSE (model->addFlowConnection (flow (10, 1, "in", 2, "out")));
    EXPECT_FALSE (model->addFlowConnection (flow (11, 1, "out", 3, "in")));
    EXPECT_THAT (plugin.log, ElementsAre ("connect 1.in->2.out", "connect 1.out->3.in"));
    EXPECT_EQ (model->getFlowConnectionCount(), 0);
    // The ids 10 and 11 of refused connections do not count towards the highest connection id.
    EXPECT_TRUE (model->getHighestConnectionId().isNull());
}

TEST_F (GraphModelFixture, InputsThatTakeManyConnectionsKeepEveryOne)
{
    add (1, "a");
    add (2, "b");
    add (3, "c");
    EXPECT_TRUE (model->addFlowConnection (flow (10, 1, "out", 3, "in")));
    EXPECT_TRUE (model->addFlowConnection (flow (11, 2, "out", 3, "in")));
    EXPECT_EQ (model->getFlowConnectionCount(), 2);
    EXPECT_EQ (model->getInputConnections (id (3)).size(), 2u);
    // With two connections on the same input, the lookup gives the one added first.
    EXPECT_EQ (model->findFlowConnectionTo (id (3), "in")->getId(), id (10));
}

TEST_F (GraphModelFixture, AnInputThatTakesOneConnectionHasItsOldOneReplaced)
{
    // Switches the recording plug-in to inputs that hold a single link.
    plugin.oneConnectionPerInput = true;
    add (1, "a");
    add (2, "b");
    add (3, "c");
    ASSERT_TRUE (model->addFlowConnection (flow (10, 1, "out", 3, "in")));
    plugin.log.clear();

    EXPECT_TRUE (model->addFlowConnection (flow (11, 2, "out", 3, "in")));

    // The old link has to leave before the new one can be made. Listeners hear of the exchange
    // only after the engine has accepted the new link, the removal first.
    EXPECT_THAT (plugin.log, ElementsAre ("disconnect 1.out->3.in", "connect 2.out->3.in", "model -flow 10", "model +flow 11"));
    ASSERT_EQ (model->getFlowConnectionCount(), 1);
    EXPECT_EQ (model->getFlowConnectionAt (0)->getId(), id (11));
    // The engine is left with the same single link as the model.
    EXPECT_THAT (engine().links, ElementsAre (RecordingEngine::Link { id (2), "out", id (3), "in" }));
}

TEST_F (GraphModelFixture, AnInputThatTakesOneConnectionKeepsItsOldOneWhenTheNewOneIsRefused)
{
    plugin.oneConnectionPerInput = true;
    add (1, "a");
    add (2, "b");
    add (3, "c");
    ASSERT_TRUE (model->addFlowConnection (flow (10, 1, "out", 3, "in")));
    plugin.log.clear();

    // "in2" is no output of b: the engine refuses the new link.
    EXPECT_FALSE (model->addFlowConnection (flow (11, 2, "in2", 3, "in")));

    // The old link was taken out to try the new one and then put back, so the model and the engine
    // both end up as they began.
    ASSERT_EQ (model->getFlowConnectionCount(), 1);
    EXPECT_EQ (model->getFlowConnectionAt (0)->getId(), id (10));
    EXPECT_THAT (engine().links, ElementsAre (RecordingEngine::Link { id (1), "out", id (3), "in" }));
    // `rfind` with start position 0 matches only at the beginning of a line, so this looks for
    // lines that start with "model".
    for (auto& line : plugin.log)
        EXPECT_EQ (line.rfind ("model", 0), std::string::npos) << "no listener hears of a change: " << line;
}

TEST_F (GraphModelFixture, AnOldConnectionTheEngineCannotTakeBackLeavesTheModelToo)
{
    plugin.oneConnectionPerInput = true;
    add (1, "a");
    add (2, "b");
    add (3, "c");
    ASSERT_TRUE (model->addFlowConnection (flow (10, 1, "out", 3, "in")));
    // Set after connection 10 was made, so that the existing link can be taken out but not put
    // back.
    plugin.refusedLinks = { "1.out->3.in", "2.out->3.in" };
    plugin.log.clear();

    EXPECT_FALSE (model->addFlowConnection (flow (11, 2, "out", 3, "in")));

    // The engine drops the old link, refuses the new one, then refuses the old one too; the model
    // follows by removing connection 10 and telling its listener.
    EXPECT_THAT (plugin.log, ElementsAre ("disconnect 1.out->3.in", "connect 2.out->3.in", "connect 1.out->3.in", "model -flow 10"));
    EXPECT_EQ (model->getFlowConnectionCount(), 0) << "the model shows the links the engine has";
    EXPECT_TRUE (engine().links.empty());
}

TEST_F (GraphModelFixture, EndpointLookupsKeepTheOrderOfAdding)
{
    add (1, "a");
    add (2, "b");
    add (3, "c");
    // Object 1 feeds 10 and 11, object 3 receives 10 and 12, and the ports of object 3 differ, so
    // lookups by object and by port give different answers.
    model->addFlowConnection (flow (10, 1, "out", 3, "in2"));
    model->addFlowConnection (flow (11, 1, "out", 2, "in"));
    model->addFlowConnection (flow (12, 2, "out", 3, "in"));

    // Reduces connections to their ids, so that a list can be compared in one line.
    auto ids = [] (const std::vector<core::Ref<GraphFlowConnectionModel>>& list)
    {
        std::vector<uint64_t> result;
        for (auto& c : list)
            result.push_back (c->getId().getValue());
        return result;
    };
    EXPECT_THAT (ids (model->getOutputConnections (id (1))), ElementsAre (10, 11));
    EXPECT_THAT (ids (model->getInputConnections (id (3))), ElementsAre (10, 12));
    EXPECT_THAT (ids (model->getInputConnections (id (1))), IsEmpty());
    EXPECT_EQ (model->findFlowConnectionTo (id (3), "in")->getId(), id (12));
    // No connection leads to this port, so the lookup gives null.
    EXPECT_EQ (model->findFlowConnectionTo (id (3), "mode"), nullptr);

    // Removes by endpoint rather than by connection. Of three links the engine keeps two.
    model->removeFlowConnectionTo (id (3), "in2");
    EXPECT_THAT (ids (model->getInputConnections (id (3))), ElementsAre (12));
    EXPECT_EQ (engine().links.size(), 2u);
}

//==============================================================================
TEST_F (GraphModelFixture, ChildPositionsMoveUpAndBackDownAroundAnInsertedChild)
{
    add (1, "box", "Box");
    for (uint64_t leaf = 2; leaf <= 5; ++leaf)
        add (leaf, "leaf" + juce::String (leaf), "Leaf");
    ASSERT_TRUE (model->addHierarchicalConnection (child (20, 1, 2, 0)));
    ASSERT_TRUE (model->addHierarchicalConnection (child (21, 1, 3, 1)));
    ASSERT_TRUE (model->addHierarchicalConnection (child (22, 1, 4, 2)));

    // Inserting 5 at position 1 turns 2, 3, 4 into 2, 5, 3, 4: child 3 moves from position 1 to 2
    // and child 4 from 2 to 3.
    ASSERT_TRUE (model->addHierarchicalConnection (child (23, 1, 5, 1)));
    EXPECT_THAT (positionsUnder (1), ElementsAre (std::pair<uint64_t, int> { 2, 0 }, std::pair<uint64_t, int> { 5, 1 },
                                                  std::pair<uint64_t, int> { 3, 2 }, std::pair<uint64_t, int> { 4, 3 }));
    // The engine's own order must match the model's, since later removals address a child by
    // position.
    EXPECT_THAT (engine().find (id (1))->children, ElementsAre (id (2), id (5), id (3), id (4)));
    EXPECT_EQ (model->findChildConnection (id (1), 3)->getChildObjectId(), id (4));

    plugin.log.clear();
    model->removeChildConnection (id (1), 1);
    // The children behind the gap move back down, yet the log shows only the removal itself.
    EXPECT_THAT (plugin.log, ElementsAre ("remove child 1 at 1", "model -child 23"));
    EXPECT_THAT (positionsUnder (1), ElementsAre (std::pair<uint64_t, int> { 2, 0 }, std::pair<uint64_t, int> { 3, 1 },
                                                  std::pair<uint64_t, int> { 4, 2 }));
    EXPECT_THAT (engine().find (id (1))->children, ElementsAre (id (2), id (3), id (4)));
}

TEST_F (GraphModelFixture, AChildLinkIsToldToParentThenChildThenModel)
{
    auto box = add (1, "box", "Box");
    auto leaf = add (2, "leaf", "Leaf");
    RecordingListener boxListener (plugin.log, "box"), leafListener (plugin.log, "leaf");
    box->addListener (&boxListener);
    leaf->addListener (&leafListener);
    plugin.log.clear();

    auto connection = child (7, 1, 2, 0);
    ASSERT_TRUE (model->addHierarchicalConnection (connection));
    // The engine inserts first; then parent, child and model are told.
    EXPECT_THAT (plugin.log, ElementsAre ("insert 1 2 at 0", "box +child 7", "leaf +child 7", "model +child 7"));
    EXPECT_EQ (model->findParentConnection (id (2), 0), connection);
    // The second argument counts through the child's parents. There is one, so index 1 gives null.
    EXPECT_EQ (model->findParentConnection (id (2), 1), nullptr);
    EXPECT_EQ (model->getHighestConnectionId(), id (7));

    plugin.log.clear();
    model->removeHierarchicalConnection (connection.get());
    // As with flow connections, the model hears of a removal before the two ends do.
    EXPECT_THAT (plugin.log, ElementsAre ("remove child 1 at 0", "model -child 7", "box -child 7", "leaf -child 7"));
    box->removeListener (&boxListener);
    leaf->removeListener (&leafListener);
}

TEST_F (GraphModelFixture, AFullParentRefusesAnotherChildAndMinusOneMeansNoLimit)
{
    plugin.classes["Box"].maxChildren = 2;
    add (1, "box", "Box");
    for (uint64_t leaf = 2; leaf <= 8; ++leaf)
        add (leaf, "leaf" + juce::String (leaf), "Leaf");

    EXPECT_TRUE (model->addHierarchicalConnection (child (20, 1, 2, 0)));
    EXPECT_TRUE (model->addHierarchicalConnection (child (21, 1, 3, 1)));
    plugin.log.clear();
    // The box already has its two children. The model checks the limit itself, so the engine never
    // sees this request.
    EXPECT_FALSE (model->addHierarchicalConnection (child (22, 1, 4, 2)));
    EXPECT_THAT (plugin.log, IsEmpty()) << "refused before the engine is asked to insert";
    EXPECT_EQ (model->getHierarchicalConnectionCount(), 2);
    EXPECT_EQ (model->findObjectById (id (1))->getMaxChildCount(), 2);

    // The limit is not remembered from the time the box was added: changing the class opens the
    // existing box to more children.
    plugin.classes["Box"].maxChildren = -1;
    // Leaves 4 to 8 go to positions 2 to 6 with ids 24 to 28, which makes seven connections with
    // the two from before.
    for (uint64_t leaf = 4; leaf <= 8; ++leaf)
        EXPECT_TRUE (model->addHierarchicalConnection (child (20 + leaf, 1, leaf, (int) leaf - 2)));
    EXPECT_EQ (model->getHierarchicalConnectionCount(), 7);
}

TEST_F (GraphModelFixture, AChildWithOneParentAllowedRefusesASecond)
{
    add (1, "box1", "Box");
    add (2, "box2", "Box");
    add (3, "leaf", "Leaf");
    EXPECT_TRUE (model->addHierarchicalConnection (child (20, 1, 3, 0)));
    // The position is valid and the second box is empty; the leaf's existing parent is the reason
    // for the refusal.
    EXPECT_FALSE (model->addHierarchicalConnection (child (21, 2, 3, 0)));

    plugin.classes["Leaf"].severalParents = true;
    EXPECT_TRUE (model->addHierarchicalConnection (child (22, 2, 3, 0)));
    // Index 1 is the second parent in order of adding, here object 2.
    EXPECT_EQ (model->findParentConnection (id (3), 1)->getParentObjectId(), id (2));
}

TEST_F (GraphModelFixture, TheEngineRefusingAChildLeavesTheModelAsItWas)
{
    add (1, "box", "Box");
    add (2, "leaf", "Leaf");
    add (3, "other", "Leaf");
    ASSERT_TRUE (model->addHierarchicalConnection (child (20, 1, 2, 0)));

    // Position 5 lies beyond the single child the box has. The refusal must leave that child at
    // position 0 and the highest connection id at 20.
    EXPECT_FALSE (model->addHierarchicalConnection (child (21, 1, 3, 5)));
    EXPECT_THAT (positionsUnder (1), ElementsAre (std::pair<uint64_t, int> { 2, 0 }));
    EXPECT_EQ (model->getHighestConnectionId(), id (20));
}

//==============================================================================
TEST_F (GraphModelFixture, RemovingAnObjectUndoesItsConnectionsBeforeTheObject)
{
    auto a = add (1, "a");
    add (2, "b");
    add (3, "box", "Box");
    auto leafOfBox = add (4, "leaf", "Leaf");
    ASSERT_TRUE (model->addFlowConnection (flow (10, 1, "out", 2, "in")));
    ASSERT_TRUE (model->addFlowConnection (flow (11, 2, "out", 1, "in")));
    // Lets object 1, a Node, hang under the box, so that it takes part in both kinds of
    // connection.
    plugin.classes["Node"].canHaveParent = true;
    ASSERT_TRUE (model->addHierarchicalConnection (child (12, 3, 1, 0)));
    // Joins object 2 to itself and does not touch object 1, so it must survive the removal.
    ASSERT_TRUE (model->addFlowConnection (flow (13, 2, "out", 2, "in")));
    plugin.log.clear();

    model->removeObject (a.get());

    // Flow connections go first, in the order of adding, then the child link, and the live object
    // last. The engine is thus never asked to undo a link of an object it has already deleted.
    EXPECT_THAT (plugin.log, ElementsAre ("disconnect 1.out->2.in", "model -flow 10", "disconnect 2.out->1.in", "model -flow 11",
                                          "remove child 3 at 0", "model -child 12", "delete 1", "model removed a"));
    EXPECT_EQ (model->getFlowConnectionCount(), 1);
    EXPECT_EQ (model->getHierarchicalConnectionCount(), 0);
    EXPECT_EQ (model->findObjectById (id (1)), nullptr);
    EXPECT_EQ (model->findObjectByName ("a"), nullptr);
    EXPECT_EQ (a->getReferenceCount(), 1) << "only the test holds the removed object";
    // Two holders: the test and the model, which still has the leaf after its box lost another
    // child.
    EXPECT_EQ (leafOfBox->getReferenceCount(), 2);
}

TEST_F (GraphModelFixture, AListenerThatRemovesTheObjectDuringItsRemovalIsSafe)
{
    auto a = add (1, "a");
    add (2, "b");
    ASSERT_TRUE (model->addFlowConnection (flow (10, 1, "out", 2, "in")));

    struct Remover : graph::GraphModelListener
    {
        std::function<void()> action;
        void connectionRemoved (GraphModel*, graph::GraphConnectionModel*) override
        {
            // The action is emptied before it runs, so a further notice sent while it runs cannot
            // start it again.
            if (action)
                std::exchange (action, nullptr)();
        }
    } remover;
    remover.action = [&] { model->removeObject (a.get()); };
    model->addListener (&remover);
    plugin.log.clear();

    GraphObjectModel* raw = a.get();
    a = nullptr;
    model->removeObject (raw);

    EXPECT_EQ (std::count (plugin.log.begin(), plugin.log.end(), "delete 1"), 1);
    EXPECT_EQ (std::count (plugin.log.begin(), plugin.log.end(), "model removed a"), 1);
    EXPECT_EQ (model->getObjectCount(), 1);
    model->removeListener (&remover);
}

TEST_F (GraphModelFixture, DestroyingTheModelOnlyHandsTheEngineBack)
{
    auto a = add (1, "a");
    add (2, "b");
    add (3, "box", "Box");
    add (4, "leaf", "Leaf");
    model->addFlowConnection (flow (10, 1, "out", 2, "in"));
    model->addHierarchicalConnection (child (11, 3, 4, 0));
    // Holds a connection past the end of the model, as `a` does with an object.
    auto keptConnection = model->getFlowConnectionAt (0);
    // Has to be done here: the fixture's destructor skips it once `model` is null.
    model->removeListener (&modelListener);
    plugin.log.clear();

    // The kept object and connection do not hold the model, so dropping this reference destroys
    // it.
    model = nullptr;

    // Links and live objects are not undone one by one; handing back the engine is the single call
    // the plug-in sees.
    EXPECT_THAT (plugin.log, ElementsAre ("deleteEngine"));
    EXPECT_EQ (plugin.liveEngines, 0);

    // What outlives the model no longer reaches the deleted engine.
    EXPECT_EQ (a->getEngine(), nullptr);
    // Calls on the surviving object fail or come back empty now that it has no engine.
    EXPECT_FALSE (a->setPortValue ("in", "1", false));
    EXPECT_EQ (a->getObject(), nullptr);
    EXPECT_EQ (a->getPorts(), nullptr);
    EXPECT_EQ (a->getChildCount(), 0);
    EXPECT_EQ (keptConnection->getId(), id (10));
}

TEST (GraphModelWithoutEngine, RefusesEveryAdditionAndGoesQuietly)
{
    core::Ref<GraphModel> model (new GraphModel());
    EXPECT_EQ (model->getEngine(), nullptr);
    EXPECT_EQ (model->getPlugin(), nullptr);
    // The object's engine is null just like the model's. That the two are equal must not be enough
    // for the object to be accepted.
    EXPECT_FALSE (model->addObject (new GraphObjectModel (nullptr, "Node", "a", trelm::Id (1))));
    EXPECT_FALSE (model->addFlowConnection (new GraphFlowConnectionModel (trelm::Id (1), trelm::Id (1), "out", trelm::Id (2), "in")));
    EXPECT_FALSE (model->addHierarchicalConnection (new GraphHierarchicalConnectionModel (trelm::Id (1), trelm::Id (1), trelm::Id (2), 0)));
    EXPECT_EQ (model->getObjectCount(), 0);
}

//==============================================================================
TEST_F (GraphModelFixture, TheObjectReachesItsLiveCounterpartThroughTheEngine)
{
    auto a = add (1, "a");
    auto box = add (2, "box", "Box");
    plugin.log.clear();

    EXPECT_TRUE (a->setPortValue ("in", "0.5", true));
    // The model does not check port names: the unknown port is passed to the engine, which refuses
    // it.
    EXPECT_FALSE (a->setPortValue ("nope", "0.5", false));
    EXPECT_THAT (plugin.log, ElementsAre ("set 1 in=0.5 notify", "set 1 nope=0.5 quiet"));

    juce::String text ("unchanged");
    // A failed read leaves the caller's text untouched, so the result must be tested before the
    // text is used.
    EXPECT_FALSE (a->getPortValue ("in2", text));
    EXPECT_EQ (text, "unchanged");
    EXPECT_TRUE (a->getPortValue ("in", text));
    EXPECT_EQ (text, "0.5");

    auto* token = a->getObjectAs<graph_test::LiveToken>();
    ASSERT_NE (token, nullptr);
    EXPECT_EQ (token->className, "Node");
    // Asking for a type the live object does not have gives null, not a wrongly cast pointer.
    EXPECT_EQ (a->getObjectAs<GraphModel>(), nullptr);

    auto* ports = a->getPorts();
    ASSERT_NE (ports, nullptr);
    EXPECT_EQ (ports->getNumPorts(), 4);

    // The limit and the ability are separate answers: a Node reports no limit although it takes no
    // children.
    EXPECT_EQ (a->getMaxChildCount(), -1);
    EXPECT_FALSE (a->canHaveChildren());
    EXPECT_TRUE (box->canHaveChildren());
    EXPECT_TRUE (box->canHaveParent());
    plugin.classes["Box"].maxChildren = 3;
    // The limit is asked for at each call, so a change in the class shows at once on an existing
    // object.
    EXPECT_EQ (box->getMaxChildCount(), 3);

    plugin.log.clear();
    a->showWindow();
    EXPECT_THAT (plugin.log, ElementsAre ("show 1"));
}
} // namespace
