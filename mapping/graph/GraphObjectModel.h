#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"

#include <juce_core/juce_core.h>

namespace graph_plugin
{
class GraphEngine;
class PortList;
} // namespace graph_plugin

namespace graph
{
class GraphConnectionModel;
class GraphObjectModel;

/** Told of changes to one object of a graph model. */
class GraphObjectModelListener
{
public:
    virtual ~GraphObjectModelListener() = default;
    virtual void nameChanged (GraphObjectModel*) {}
    /** A connection that touches the object was added. */
    virtual void connectionAdded (GraphObjectModel*, GraphConnectionModel*) {}
    /** A connection that touches the object was removed. */
    virtual void connectionRemoved (GraphObjectModel*, GraphConnectionModel*) {}
};

/** One object of a graph model: its id, name and class, and the way to its live
    counterpart in the graph's engine (every engine call passes the object's id).

    Made for an engine and then added to the `GraphModel` of that engine, which asks
    the engine for the live object. Once its model is gone the object no longer
    reaches the engine: its engine calls answer false, null or nothing.

    Counted. Threads: the one thread that uses its model; no lock. */
class GraphObjectModel : public core::RefCounted
{
public:
    GraphObjectModel (graph_plugin::GraphEngine* engine, const juce::String& className,
                      const juce::String& name, trelm::Id id);
    ~GraphObjectModel() override;

    trelm::Id getId() const noexcept { return id; }
    const juce::String& getName() const noexcept { return name; }
    const juce::String& getClassName() const noexcept { return className; }
    /** Null once the model the object belonged to is gone. */
    graph_plugin::GraphEngine* getEngine() const noexcept { return engine; }

    /** Stores a different name and tells the listeners; the model's name index is
        not touched (rename through `GraphModel::renameObject` to keep names unique). */
    void setName (const juce::String& newName);

    /** The engine's live object, not counted; null when there is none. */
    core::RefCounted* getObject() const;
    /** The live object as the plug-in's own type; null when it is of another type. */
    template <typename ObjectType>
    ObjectType* getObjectAs() const
    {
        return dynamic_cast<ObjectType*> (getObject());
    }

    bool setPortValue (const juce::String& portName, const juce::String& value, bool notify);
    /** True and the text when the port has one; false with `value` unchanged otherwise. */
    bool getPortValue (const juce::String& portName, juce::String& value) const;
    /** The engine's port list for this object, valid until the engine's next
        `getPortList`; null once the model is gone. */
    const graph_plugin::PortList* getPorts() const;
    void showWindow() const;

    bool canHaveParent() const;
    bool canHaveChildren() const;
    /** The engine's limit on children; -1 (no limit) when it gives none. */
    int getMaxChildCount() const;
    int getChildCount() const;

    void addListener (GraphObjectModelListener* listener) { listeners.addListener (listener); }
    void removeListener (GraphObjectModelListener* listener) { listeners.removeListener (listener); }

private:
    friend class GraphModel;

    void sendConnectionAdded (GraphConnectionModel* connection);
    void sendConnectionRemoved (GraphConnectionModel* connection);
    void detachFromEngine() noexcept { engine = nullptr; }

    graph_plugin::GraphEngine* engine;
    const trelm::Id id;
    juce::String name;
    const juce::String className;
    core::Notifier<GraphObjectModel, GraphObjectModelListener> listeners;

    JUCE_LEAK_DETECTOR (GraphObjectModel)
};
} // namespace graph
