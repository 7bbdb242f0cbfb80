#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"
#include "mapping/graph/PortList.h"

#include <juce_core/juce_core.h>

#include <optional>

namespace graph_plugin
{
class GraphPlugin;

/** The live side of one graph: holds the plug-in's objects under their 64-bit ids
    and carries out what the graph model asks (create and delete objects, set and
    read port values, link ports, place objects under parents).

    Every operation reports refusal by false, an empty answer or no action, and then
    leaves the engine as it was; an id that the engine does not hold is refused.
    The defaults given here refuse every child link and offer no commands.

    Ownership: made by its plug-in's `createEngine`, owned by the graph model made
    on it and deleted only through the plug-in's `deleteEngine`. The engine owns its
    live objects and its port list. Threads: called synchronously by the one thread
    that uses its graph model; takes no lock. */
class GraphEngine
{
public:
    explicit GraphEngine (GraphPlugin* plugin) noexcept : plugin (plugin) {}
    virtual ~GraphEngine() = default;

    GraphEngine (const GraphEngine&) = delete;
    GraphEngine& operator= (const GraphEngine&) = delete;

    /** Makes a live object of the class under the id; false when the class is not
        offered or the object cannot be made. */
    virtual bool createObject (const juce::String& className, trelm::Id id) = 0;
    /** Deletes the live object kept under the id, if any. */
    virtual void deleteObject (trelm::Id id) = 0;
    /** The class name of the live object; empty when there is none. */
    virtual std::optional<juce::String> getObjectTypeName (trelm::Id id) const = 0;
    /** The live object itself, for callers that know the plug-in's object type; null
        by default. Not counted: it stays the engine's. */
    virtual core::RefCounted* getObject (trelm::Id id) const;
    /** Shows the object's own window when its class has one. */
    virtual void showObjectWindow (trelm::Id id) = 0;
    /** Appends one entry per port of the object; nothing when there is no such object. */
    virtual void describePorts (trelm::Id id, PortList& ports) const = 0;
    /** Sets the named port from the text; true when the object has the port and the
        port took the text. `notify` false only stores the value, true also passes it on. */
    virtual bool setPortValue (trelm::Id id, const juce::String& portName, const juce::String& value, bool notify) = 0;
    /** The port's value as text; empty when the object or port is missing or the
        port has no text form. */
    virtual std::optional<juce::String> getPortValue (trelm::Id id, const juce::String& portName) const = 0;

    /** Commands for the whole graph; none by default. */
    virtual int getCommandCount() const;
    virtual std::optional<juce::String> getCommandName (int index) const;
    virtual void performCommand (int index);

    /** Commands for one object; none by default. */
    virtual int getObjectCommandCount (trelm::Id id) const;
    virtual std::optional<juce::String> getObjectCommandName (trelm::Id id, int index) const;
    virtual void performObjectCommand (trelm::Id id, int index);

    /** True when an input port holds at most one flow connection: the model then
        replaces the old connection when it makes a new one. */
    virtual bool inputsTakeOneConnection() const = 0;
    /** Links an output port of the source to an input port of the destination; false
        when an object or port is missing or the two cannot be linked. */
    virtual bool connect (trelm::Id sourceId, const juce::String& sourcePort,
                          trelm::Id destinationId, const juce::String& destinationPort) = 0;
    /** Undoes such a link; true when they were linked. */
    virtual bool disconnect (trelm::Id sourceId, const juce::String& sourcePort,
                             trelm::Id destinationId, const juce::String& destinationPort) = 0;

    /** Room for plug-ins to extend the interface; nothing calls it. */
    virtual void reservedOperation (void*, void*);

    /** Whether the object may be placed under a parent; false by default. */
    virtual bool canHaveParent (trelm::Id id) const;
    /** Whether the object may have children; false by default. When `maxChildren` is
        given and the answer is true, it receives the largest number of children
        (negative: no limit); the default writes nothing. */
    virtual bool canHaveChildren (trelm::Id id, int* maxChildren) const;
    virtual bool canHaveSeveralParents (trelm::Id id) const;
    virtual int getChildCount (trelm::Id id) const;
    /** `insertChild` at the end of the parent's children. */
    virtual bool appendChild (trelm::Id parentId, trelm::Id childId);
    /** Places the child under the parent at the position; false (the default) when refused. */
    virtual bool insertChild (trelm::Id parentId, trelm::Id childId, int position);
    /** Takes the child at the position from under the parent; false by default. */
    virtual bool removeChild (trelm::Id parentId, int position);

    GraphPlugin* getPlugin() const noexcept { return plugin; }
    /** The name of the plug-in that made the engine; empty without one. */
    juce::String getPluginName() const;

    /** The engine's own port list, emptied and refilled through `describePorts`;
        valid until the next call. */
    const PortList& getPortList (trelm::Id id);

    /** Removes the parent's children one by one from the front. */
    void removeAllChildren (trelm::Id parentId);

private:
    GraphPlugin* const plugin;
    PortList portList;
};
} // namespace graph_plugin
