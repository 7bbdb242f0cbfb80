#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"
#include "mapping/graph/GraphCollection.h"
#include "mapping/graph/GraphConnectionModel.h"
#include "mapping/graph/GraphObjectModel.h"

#include <juce_core/juce_core.h>

#include <map>
#include <unordered_map>
#include <vector>

namespace graph_plugin
{
class GraphEngine;
class GraphPlugin;
} // namespace graph_plugin

namespace graph
{
class GraphModel;

/** Told of every change of a graph model, synchronously, before the operation returns. */
class GraphModelListener
{
public:
    virtual ~GraphModelListener() = default;
    virtual void objectAdded (GraphModel*, GraphObjectModel*) {}
    /** An object got a new name through `GraphModel::renameObject`. */
    virtual void objectRenamed (GraphModel*, GraphObjectModel*) {}
    virtual void objectRemoved (GraphModel*, GraphObjectModel*) {}
    /** A connection of either kind was added (see `GraphConnectionModel::getType`). */
    virtual void connectionAdded (GraphModel*, GraphConnectionModel*) {}
    virtual void connectionRemoved (GraphModel*, GraphConnectionModel*) {}
};

/** The document side of one graph: its objects, flow connections and child
    connections, in the order of adding, found by position, id, name or endpoint.

    The model runs nothing itself. Every object and link it takes is first made in
    its engine and recorded only when the engine agrees; a refused addition leaves
    the model exactly as it was. Removals go to the engine and never depend on its
    answer. The id 0 is the null id and is never found.

    Ownership: the model owns its engine and hands it back to the engine's plug-in
    when it is destroyed; the live objects go with the engine, so no per-object
    engine call is made then. The plug-in must outlive the model. Objects and
    connections are counted and may outlive the model, cut off from the engine.

    Counted. Threads: one thread at a time; no lock. Listeners are called in turn on
    that thread. */
class GraphModel : public core::RefCounted
{
public:
    /** A model on an engine its plug-in has just made; the model owns the engine. */
    explicit GraphModel (graph_plugin::GraphEngine* engine);
    /** A model without an engine, which refuses every addition. */
    GraphModel();
    ~GraphModel() override;

    GraphModel (const GraphModel&) = delete;
    GraphModel& operator= (const GraphModel&) = delete;

    const juce::String& getName() const noexcept { return name; }
    /** Sends nothing. */
    void setName (const juce::String& newName) { name = newName; }

    graph_plugin::GraphEngine* getEngine() const noexcept { return engine; }
    graph_plugin::GraphPlugin* getPlugin() const noexcept;

    //==============================================================================
    int getObjectCount() const noexcept { return objects.size(); }
    core::Ref<GraphObjectModel> getObjectAt (int position) const { return objects.at (position); }
    /** The newest object added under the id; null for the null id. */
    core::Ref<GraphObjectModel> findObjectById (trelm::Id id) const { return objects.findById (id); }
    /** The first object, in order of adding, whose current name is exactly the text. */
    core::Ref<GraphObjectModel> findObjectByName (const juce::String& objectName) const;

    /** Asks the engine for the live object, then takes the object; false, with
        nothing changed, when the engine refuses, when the object was made for another
        engine or when it is already in the model. */
    bool addObject (const core::Ref<GraphObjectModel>& object);
    /** Removes the object's connections, then the live object, then the object. */
    void removeObject (GraphObjectModel* object);
    /** Gives the object a new name unless no object has the id or another object is
        registered under the name. */
    void renameObject (trelm::Id id, const juce::String& newName);

    //==============================================================================
    int getFlowConnectionCount() const noexcept { return flowConnections.size(); }
    core::Ref<GraphFlowConnectionModel> getFlowConnectionAt (int position) const { return flowConnections.at (position); }

    /** Asks the engine to link the ports, then takes the connection; false, with
        nothing changed, when the engine refuses or the connection is already here.
        When the engine's inputs take one connection, a connection already into the
        same input is replaced, and kept when the new link is refused. */
    bool addFlowConnection (const core::Ref<GraphFlowConnectionModel>& connection);
    void removeFlowConnection (GraphFlowConnectionModel* connection);
    /** The first flow connection, in order of adding, into that input. */
    core::Ref<GraphFlowConnectionModel> findFlowConnectionTo (trelm::Id destinationObjectId, const juce::String& destinationName) const;
    void removeFlowConnectionTo (trelm::Id destinationObjectId, const juce::String& destinationName);
    /** Flow connections into (out of) the object, in order of adding. */
    std::vector<core::Ref<GraphFlowConnectionModel>> getInputConnections (trelm::Id objectId) const;
    std::vector<core::Ref<GraphFlowConnectionModel>> getOutputConnections (trelm::Id objectId) const;

    //==============================================================================
    int getHierarchicalConnectionCount() const noexcept { return childConnections.size(); }
    core::Ref<GraphHierarchicalConnectionModel> getHierarchicalConnectionAt (int position) const { return childConnections.at (position); }

    /** Places the child under the parent at the connection's position, moving later
        siblings up; false, with nothing changed, when the child already has a parent
        and may have only one, when the parent is full, when the engine refuses or
        when the connection is already here. */
    bool addHierarchicalConnection (const core::Ref<GraphHierarchicalConnectionModel>& connection);
    /** Takes the child from under its parent, moving later siblings down. */
    void removeHierarchicalConnection (GraphHierarchicalConnectionModel* connection);
    core::Ref<GraphHierarchicalConnectionModel> findChildConnection (trelm::Id parentObjectId, int position) const;
    void removeChildConnection (trelm::Id parentObjectId, int position);
    /** The n-th (from 0, in order of adding) child connection of the child. */
    core::Ref<GraphHierarchicalConnectionModel> findParentConnection (trelm::Id childObjectId, int n) const;
    /** The parent's child connections by position; equal positions in order of adding. */
    std::vector<core::Ref<GraphHierarchicalConnectionModel>> getChildConnections (trelm::Id parentObjectId) const;

    //==============================================================================
    /** Every flow connection, then every child connection, at either end of the object. */
    void removeConnectionsOf (GraphObjectModel* object);
    void removeFlowConnectionsOf (GraphObjectModel* object);
    void removeHierarchicalConnectionsOf (GraphObjectModel* object);

    /** The highest id added so far; raised by additions, never lowered. */
    trelm::Id getHighestObjectId() const noexcept { return highestObjectId; }
    trelm::Id getHighestConnectionId() const noexcept { return highestConnectionId; }

    /** A fresh id above every id added so far; after the top of the range it wraps
        past the null id to the first id that no object (connection) holds. */
    trelm::Id nextObjectId();
    trelm::Id nextConnectionId();

    void addListener (GraphModelListener* listener) { listeners.addListener (listener); }
    void removeListener (GraphModelListener* listener) { listeners.removeListener (listener); }

private:
    using Listeners = core::Notifier<GraphModel, GraphModelListener>;

    void registerName (GraphObjectModel* object, const juce::String& objectName);
    void unregisterName (const GraphObjectModel* object);
    void takeFlowConnection (GraphFlowConnectionModel* connection);
    void dropFlowConnection (GraphFlowConnectionModel* connection, bool disconnectInEngine);
    void raiseHighestConnectionId (trelm::Id id) noexcept;

    void sendObjectNotification (void (GraphModelListener::*operation) (GraphModel*, GraphObjectModel*), GraphObjectModel* object);
    void sendConnectionNotification (void (GraphModelListener::*operation) (GraphModel*, GraphConnectionModel*), GraphConnectionModel* connection);
    void sendToObject (trelm::Id objectId, bool added, GraphConnectionModel* connection);

    juce::String name { "Untitled" };
    graph_plugin::GraphEngine* engine = nullptr;
    Listeners listeners;

    GraphCollection<GraphObjectModel> objects;
    GraphCollection<GraphFlowConnectionModel> flowConnections;
    GraphCollection<GraphHierarchicalConnectionModel> childConnections;

    // One entry per name, naming the newest object registered under it; renaming
    // checks it, so names given through the model stay unique.
    std::map<juce::String, GraphObjectModel*> byName;
    std::unordered_map<const GraphObjectModel*, juce::String> registeredNames;

    trelm::Id highestObjectId, highestConnectionId;

    JUCE_LEAK_DETECTOR (GraphModel)
};
} // namespace graph
