/*
 * Keeps the document of a graph in step with the engine that runs it. An addition passes the
 * model's own checks, is made in the engine, and only then enters the collections and raises the
 * highest-id counters. A removal tells the engine first, then leaves the collection, and is
 * announced last. Listeners run inside these calls and may change the model again, so several
 * methods hold counted references, work on copied lists or look again after notifying. Two maps
 * record the name each object was registered under, separately from the name the object itself
 * stores.
 */
#include "mapping/graph/GraphModel.h"

#include "mapping/graph/GraphEngine.h"
#include "mapping/graph/GraphPlugin.h"

#include <algorithm>

namespace graph
{
namespace graph_model_notifications
{
    // Carries one object event to each listener. The member pointer picks the callback, so a
    // single class serves added, renamed and removed alike.
    class ObjectNotification : public core::Notification<GraphModel, GraphModelListener>
    {
    public:
        using Operation = void (GraphModelListener::*) (GraphModel*, GraphObjectModel*);
        ObjectNotification (Operation o, GraphObjectModel* object) : operation (o), argument (object) {}
        void deliver (GraphModel* model, GraphModelListener* listener) override { (listener->*operation) (model, argument); }

    private:
        Operation operation;
        // Not counted: the sender has to keep the object alive until the notification has been
        // delivered.
        GraphObjectModel* argument;
    };

    // The same scheme for connections; the argument is the base type, so flow and child
    // connections share it.
    class ConnectionNotification : public core::Notification<GraphModel, GraphModelListener>
    {
    public:
        using Operation = void (GraphModelListener::*) (GraphModel*, GraphConnectionModel*);
        ConnectionNotification (Operation o, GraphConnectionModel* connection) : operation (o), argument (connection) {}
        void deliver (GraphModel* model, GraphModelListener* listener) override { (listener->*operation) (model, argument); }

    private:
        Operation operation;
        GraphConnectionModel* argument;
    };
} // namespace graph_model_notifications

GraphModel::GraphModel (graph_plugin::GraphEngine* e) : engine (e) {}

GraphModel::GraphModel() = default;

GraphModel::~GraphModel()
{
    // The live objects and links go with the engine; nothing is undone one by one.
    if (engine != nullptr)
    {
        // The plug-in is asked first because an engine that belongs to one has to be given back
        // through it; plain delete is only for an engine without a plug-in.
        if (auto* plugin = engine->getPlugin())
            plugin->deleteEngine (engine);
        else
            delete engine;
    }

    // Objects that others still hold must not reach the deleted engine.
    for (auto& object : objects.elements())
        object->detachFromEngine();
}

graph_plugin::GraphPlugin* GraphModel::getPlugin() const noexcept
{
    return engine != nullptr ? engine->getPlugin() : nullptr;
}

//==============================================================================
core::Ref<GraphObjectModel> GraphModel::findObjectByName (const juce::String& objectName) const
{
    // Compares the names the objects hold now. The byName index could miss one, since setName on
    // an object changes its name without updating the index.
    for (auto& object : objects.elements())
        if (object->getName() == objectName)
            return object;
    return {};
}

bool GraphModel::addObject (const core::Ref<GraphObjectModel>& object)
{
    // Membership is tested by pointer, not by id. An object whose own model is gone has a null
    // engine and so fails the engine comparison.
    if (object == nullptr || engine == nullptr || object->getEngine() != engine || objects.contains (object.get()))
        return false;

    // This is the last step that can refuse, and nothing has been recorded yet, so there is
    // nothing to undo.
    if (! engine->createObject (object->getClassName(), object->getId()))
        return false;

    objects.append (object.get());
    registerName (object.get(), object->getName());
    // Ids may arrive in any order: after adding 3, 7 and 5 the highest stays 7, and nextObjectId
    // then starts at 8.
    if (highestObjectId < object->getId())
        highestObjectId = object->getId();

    sendObjectNotification (&GraphModelListener::objectAdded, object.get());
    return true;
}

void GraphModel::removeObject (GraphObjectModel* object)
{
    if (object == nullptr || ! objects.contains (object))
        return;

    // The collection may own the last reference, yet the object is still needed for the name index
    // and the final notification.
    const core::Ref<GraphObjectModel> held (object);
    // Connections go while the object is still in the collection, because sendToObject finds it
    // there by id to tell its own listeners.
    removeConnectionsOf (object);

    // A listener told of a removed connection may have removed the object already.
    if (! objects.contains (object))
        return;

    if (engine != nullptr)
        engine->deleteObject (object->getId());

    objects.remove (object);
    unregisterName (object);
    sendObjectNotification (&GraphModelListener::objectRemoved, object);
}

void GraphModel::renameObject (trelm::Id id, const juce::String& newName)
{
    // The returned reference also keeps the object alive while listeners run below.
    auto object = findObjectById (id);
    if (object == nullptr)
        return;

    // Compares with the registered name, not with what getName returns. It also comes before the
    // uniqueness test, which would otherwise find the object's own entry.
    if (auto registered = registeredNames.find (object.get()); registered != registeredNames.end() && registered->second == newName)
        return;
    // A name taken by another object is refused silently: no change and no notification.
    if (byName.count (newName) != 0)
        return;

    // The old entry has to go first: registerName overwrites the recorded name, after which the
    // old byName entry could no longer be found through the object.
    unregisterName (object.get());
    registerName (object.get(), newName);
    // The index is already up to date when the object's nameChanged listeners run; the model's own
    // listeners hear of it after them.
    object->setName (newName);
    sendObjectNotification (&GraphModelListener::objectRenamed, object.get());
}

// Overwrites any earlier holder of the name in byName, while that holder keeps its own entry in
// registeredNames. Adding A and then B, both called "Osc", leaves byName pointing to B and both
// objects recorded.
void GraphModel::registerName (GraphObjectModel* object, const juce::String& objectName)
{
    registeredNames[object] = objectName;
    byName[objectName] = object;
}

void GraphModel::unregisterName (const GraphObjectModel* object)
{
    auto registered = registeredNames.find (object);
    if (registered == registeredNames.end())
        return;

    // Copied, because erasing the entry destroys the string it refers to.
    const auto objectName = registered->second;
    registeredNames.erase (registered);

    auto entry = byName.find (objectName);
    // A newer object holds the name, so its entry stays. With A and then B registered as "Osc",
    // unregistering A ends here.
    if (entry == byName.end() || entry->second != object)
        return;

    // Another object registered under the same name keeps the name taken.
    byName.erase (entry);
    const auto& all = objects.elements();
    // Searches from the newest object back, so the latest remaining holder takes over:
    // unregistering B hands "Osc" back to A. The object itself cannot match, even if it is still
    // in the collection, because its registeredNames entry is already erased.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
    {
        auto other = registeredNames.find (it->get());
        if (other != registeredNames.end() && other->second == objectName)
        {
            byName[objectName] = it->get();
            return;
        }
    }
}

//==============================================================================
bool GraphModel::addFlowConnection (const core::Ref<GraphFlowConnectionModel>& connection)
{
    if (connection == nullptr || engine == nullptr || flowConnections.contains (connection.get()))
        return false;

    // An input that takes one connection is freed in the engine first, so that the
    // engine can take the new link; the old one leaves the model only when the new one
    // is made, and goes back into the engine when it is refused.
    core::Ref<GraphFlowConnectionModel> replaced;
    // With engines whose inputs take several connections, replaced stays null and the steps for
    // the old link are skipped.
    if (engine->inputsTakeOneConnection())
        replaced = findFlowConnectionTo (connection->getDestinationObjectId(), connection->getDestinationName());

    // Only the engine's link is cut here; the model still lists the old connection and no listener
    // has been told.
    if (replaced != nullptr)
        engine->disconnect (replaced->getSourceObjectId(), replaced->getSourceName(),
                            replaced->getDestinationObjectId(), replaced->getDestinationName());

    if (! engine->connect (connection->getSourceObjectId(), connection->getSourceName(),
                           connection->getDestinationObjectId(), connection->getDestinationName()))
    {
        if (replaced != nullptr
            && ! engine->connect (replaced->getSourceObjectId(), replaced->getSourceName(),
                                  replaced->getDestinationObjectId(), replaced->getDestinationName()))
            dropFlowConnection (replaced.get(), false); // the engine lost it: so does the model

        return false;
    }

    // The engine link is already gone, hence false. Listeners hear of the old connection's removal
    // before the new one is added: if object 2 feeds an input of object 4 and a link from 3
    // replaces it, they see 2 to 4 leave, then 3 to 4 arrive.
    if (replaced != nullptr)
        dropFlowConnection (replaced.get(), false);

    takeFlowConnection (connection.get());
    return true;
}

// Records a connection that the engine has already linked; calling it without that link would
// leave the model ahead of the engine.
void GraphModel::takeFlowConnection (GraphFlowConnectionModel* connection)
{
    flowConnections.append (connection);
    raiseHighestConnectionId (connection->getId());

    // A listener may remove the connection again during these calls, so a reference is held until
    // the last one has been told.
    const core::Ref<GraphFlowConnectionModel> held (connection);
    sendToObject (connection->getSourceObjectId(), true, connection);
    // A connection from an object to itself notifies that object twice, once for each end.
    sendToObject (connection->getDestinationObjectId(), true, connection);
    sendConnectionNotification (&GraphModelListener::connectionAdded, connection);
}

void GraphModel::removeFlowConnection (GraphFlowConnectionModel* connection)
{
    dropFlowConnection (connection, true);
}

// Shared removal path. Pass false for disconnectInEngine when the engine no longer has the link. A
// null connection, or one not in the model, is ignored, so a repeated removal does nothing.
void GraphModel::dropFlowConnection (GraphFlowConnectionModel* connection, bool disconnectInEngine)
{
    if (connection == nullptr || ! flowConnections.contains (connection))
        return;

    if (disconnectInEngine && engine != nullptr)
        engine->disconnect (connection->getSourceObjectId(), connection->getSourceName(),
                            connection->getDestinationObjectId(), connection->getDestinationName());

    // Leaves the collection before anyone is told, so a listener that removes it again stops at
    // the check above. The result is kept because the connection is still used below.
    const auto held = flowConnections.remove (connection);
    sendConnectionNotification (&GraphModelListener::connectionRemoved, connection);
    sendToObject (connection->getSourceObjectId(), false, connection);
    sendToObject (connection->getDestinationObjectId(), false, connection);
}

core::Ref<GraphFlowConnectionModel> GraphModel::findFlowConnectionTo (trelm::Id destinationObjectId, const juce::String& destinationName) const
{
    for (auto& connection : flowConnections.elements())
        if (connection->getDestinationObjectId() == destinationObjectId && connection->getDestinationName() == destinationName)
            return connection;
    return {};
}

void GraphModel::removeFlowConnectionTo (trelm::Id destinationObjectId, const juce::String& destinationName)
{
    // Removes one connection per call; if several lead into the input, the others stay.
    if (auto connection = findFlowConnectionTo (destinationObjectId, destinationName))
        removeFlowConnection (connection.get());
}

std::vector<core::Ref<GraphFlowConnectionModel>> GraphModel::getInputConnections (trelm::Id objectId) const
{
    // Returns a separate list of counted references, so a caller can remove connections while
    // walking through it.
    std::vector<core::Ref<GraphFlowConnectionModel>> found;
    for (auto& connection : flowConnections.elements())
        if (connection->getDestinationObjectId() == objectId)
            found.push_back (connection);
    return found;
}

std::vector<core::Ref<GraphFlowConnectionModel>> GraphModel::getOutputConnections (trelm::Id objectId) const
{
    std::vector<core::Ref<GraphFlowConnectionModel>> found;
    // A connection from the object to itself appears here and among its input connections.
    for (auto& connection : flowConnections.elements())
        if (connection->getSourceObjectId() == objectId)
            found.push_back (connection);
    return found;
}

//==============================================================================
bool GraphModel::addHierarchicalConnection (const core::Ref<GraphHierarchicalConnectionModel>& connection)
{
    if (connection == nullptr || engine == nullptr || childConnections.contains (connection.get()))
        return false;

    const auto parentId = connection->getParentObjectId();
    const auto childId = connection->getChildObjectId();

    // Finding a parent connection at index 0 means the child already has at least one parent.
    if (! engine->canHaveSeveralParents (childId) && findParentConnection (childId, 0) != nullptr)
        return false;

    // Stays -1, meaning no limit, unless the engine writes a value.
    int limit = -1;
    engine->canHaveChildren (parentId, &limit);
    // Counts the new child in: with a limit of 2, one existing child gives 2 and passes, two give
    // 3 and are refused. The 64-bit sum cannot overflow.
    if (limit >= 0 && (int64_t) engine->getChildCount (parentId) + 1 > limit)
        return false;

    const auto position = connection->getPosition();
    if (! engine->insertChild (parentId, childId, position))
        return false;

    // Mirrors the engine's insertion. Siblings at 0, 1 and 2 become 0, 2 and 3 when a child goes
    // in at 1. This runs before the append, or the new connection would be moved as well.
    for (auto& sibling : childConnections.elements())
        if (sibling->getParentObjectId() == parentId && sibling->getPosition() >= position)
            sibling->incrementPosition();

    childConnections.append (connection.get());
    // Flow and child connections share one id counter.
    raiseHighestConnectionId (connection->getId());

    sendToObject (parentId, true, connection.get());
    sendToObject (childId, true, connection.get());
    sendConnectionNotification (&GraphModelListener::connectionAdded, connection.get());
    return true;
}

void GraphModel::removeHierarchicalConnection (GraphHierarchicalConnectionModel* connection)
{
    if (connection == nullptr || ! childConnections.contains (connection))
        return;

    const auto parentId = connection->getParentObjectId();
    const auto position = connection->getPosition();

    // The engine identifies the child by parent and position, so model positions have to match the
    // engine's at this point.
    if (engine != nullptr)
        engine->removeChild (parentId, position);

    // Closes the gap: removing position 1 from 0, 1 and 2 leaves 0 and 1. The removed connection
    // keeps its position, which listeners can still read.
    for (auto& sibling : childConnections.elements())
        if (sibling.get() != connection && sibling->getParentObjectId() == parentId && sibling->getPosition() > position)
            sibling->decrementPosition();

    const auto held = childConnections.remove (connection);
    sendConnectionNotification (&GraphModelListener::connectionRemoved, connection);
    sendToObject (parentId, false, connection);
    sendToObject (connection->getChildObjectId(), false, connection);
}

core::Ref<GraphHierarchicalConnectionModel> GraphModel::findChildConnection (trelm::Id parentObjectId, int position) const
{
    for (auto& connection : childConnections.elements())
        if (connection->getParentObjectId() == parentObjectId && connection->getPosition() == position)
            return connection;
    return {};
}

void GraphModel::removeChildConnection (trelm::Id parentObjectId, int position)
{
    if (auto connection = findChildConnection (parentObjectId, position))
        removeHierarchicalConnection (connection.get());
}

core::Ref<GraphHierarchicalConnectionModel> GraphModel::findParentConnection (trelm::Id childObjectId, int n) const
{
    // A negative n could never count down to the match at zero.
    if (n < 0)
        return {};

    for (auto& connection : childConnections.elements())
        if (connection->getChildObjectId() == childObjectId && n-- == 0)
            return connection;
    return {};
}

std::vector<core::Ref<GraphHierarchicalConnectionModel>> GraphModel::getChildConnections (trelm::Id parentObjectId) const
{
    std::vector<core::Ref<GraphHierarchicalConnectionModel>> found;
    for (auto& connection : childConnections.elements())
        if (connection->getParentObjectId() == parentObjectId)
            found.push_back (connection);

    // The collection is in order of adding, so a stable sort keeps that order among equal
    // positions.
    std::stable_sort (found.begin(), found.end(), [] (const auto& a, const auto& b) { return a->getPosition() < b->getPosition(); });
    return found;
}

//==============================================================================
void GraphModel::removeConnectionsOf (GraphObjectModel* object)
{
    removeFlowConnectionsOf (object);
    removeHierarchicalConnectionsOf (object);
}

void GraphModel::removeFlowConnectionsOf (GraphObjectModel* object)
{
    if (object == nullptr)
        return;

    const auto id = object->getId();
    // Collected first, because each removal changes flowConnections and would disturb a loop over
    // it. The references also keep entries valid if a listener removes one early; that entry is
    // then skipped by dropFlowConnection.
    std::vector<core::Ref<GraphFlowConnectionModel>> touching;
    for (auto& connection : flowConnections.elements())
        if (connection->getSourceObjectId() == id || connection->getDestinationObjectId() == id)
            touching.push_back (connection);

    for (auto& connection : touching)
        removeFlowConnection (connection.get());
}

void GraphModel::removeHierarchicalConnectionsOf (GraphObjectModel* object)
{
    if (object == nullptr)
        return;

    const auto id = object->getId();
    // Copied for the same reason. Each removal reads its position only when its turn comes, after
    // earlier removals have shifted it: children added at 0, 1 and 2 are each removed at position
    // 0.
    std::vector<core::Ref<GraphHierarchicalConnectionModel>> touching;
    for (auto& connection : childConnections.elements())
        if (connection->getParentObjectId() == id || connection->getChildObjectId() == id)
            touching.push_back (connection);

    for (auto& connection : touching)
        removeHierarchicalConnection (connection.get());
}

//==============================================================================
void GraphModel::raiseHighestConnectionId (trelm::Id id) noexcept
{
    if (highestConnectionId < id)
        highestConnectionId = id;
}

// Below the top of the range the next id is free by construction; past it the
// count wraps, and skips the null id and ids still held.
trelm::Id GraphModel::nextObjectId()
{
    // Moves the counter itself, so two calls in a row give different ids even if nothing is added
    // between them.
    do
        ++highestObjectId;
    while (highestObjectId.isNull() || objects.findById (highestObjectId) != nullptr);
    return highestObjectId;
}

trelm::Id GraphModel::nextConnectionId()
{
    do
        ++highestConnectionId;
    // Both collections are searched because the two kinds draw from the same counter.
    while (highestConnectionId.isNull() || flowConnections.findById (highestConnectionId) != nullptr
           || childConnections.findById (highestConnectionId) != nullptr);
    return highestConnectionId;
}

//==============================================================================
void GraphModel::sendObjectNotification (void (GraphModelListener::*operation) (GraphModel*, GraphObjectModel*), GraphObjectModel* object)
{
    // Lives on the stack, which is enough because notify delivers before it returns.
    graph_model_notifications::ObjectNotification n (operation, object);
    listeners.notify (this, n);
}

void GraphModel::sendConnectionNotification (void (GraphModelListener::*operation) (GraphModel*, GraphConnectionModel*),
                                             GraphConnectionModel* connection)
{
    graph_model_notifications::ConnectionNotification n (operation, connection);
    listeners.notify (this, n);
}

// Looks the object up at the time of sending; an end whose id is not in the model is passed over
// without error.
void GraphModel::sendToObject (trelm::Id objectId, bool added, GraphConnectionModel* connection)
{
    if (auto object = findObjectById (objectId))
    {
        if (added)
            object->sendConnectionAdded (connection);
        else
            object->sendConnectionRemoved (connection);
    }
}
} // namespace graph
