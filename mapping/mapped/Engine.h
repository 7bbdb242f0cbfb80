#pragma once

#include "foundation/core/RefCounted.h"
#include "mapping/graph/GraphEngine.h"
#include "mapping/mapped/Chip.h"

#include <deque>
#include <map>

namespace mapped
{
class Plugin;

/** The engine behind one preset graph: creates the chips that the graph document
    names through its plug-in's registry, keeps them under the document's object
    ids, sets their pins from text and joins them. Ports are the chip's pins, by
    name. The engine keeps no record of connections: a connection exists only in
    the pins.

    Every chip the engine creates joins the engine's circuit lock (see
    `mapping::CircuitLock`), and the engine holds that lock whenever it reads,
    sets or rewires pins; an owner that drives the chips under a lock of its own
    hands it over with `setCircuitLock`.

    Deleting an object first disconnects every connection into and out of its
    chip's pins among the engine's objects, so no chip of the graph keeps pointing
    at the pins of a chip that goes; the destructor does the same for all of them.
    Connections that others made to the engine's chips are theirs to undo.

    Ownership: made by `Plugin::createEngine`, owned by its graph model, given back
    through `Plugin::deleteEngine`. Threads: used by one thread at a time, the one
    that builds or edits the circuit. */
class Engine : public graph_plugin::GraphEngine
{
public:
    explicit Engine (Plugin& plugin);
    ~Engine() override;

    bool createObject (const juce::String& className, trelm::Id id) override;
    void deleteObject (trelm::Id id) override;
    std::optional<juce::String> getObjectTypeName (trelm::Id id) const override;
    /** The wrapped `mapping::Chip`; it stays its wrapper's. */
    core::RefCounted* getObject (trelm::Id id) const override;
    void showObjectWindow (trelm::Id id) override;
    /** Every input pin, then every output pin, each in ascending name order: a
        trigger pin is a trigger port, a logic pin a logic port, an enumeration pin an
        enumeration port listing its items, any other pin a value port. */
    void describePorts (trelm::Id id, graph_plugin::PortList& ports) const override;
    /** Input pins only: an output pin's name answers false. */
    bool setPortValue (trelm::Id id, const juce::String& portName, const juce::String& value, bool notify) override;
    /** An input pin of that name, else an output pin. */
    std::optional<juce::String> getPortValue (trelm::Id id, const juce::String& portName) const override;

    /** One command, "Save Graph", which does nothing: graph documents are only read. */
    int getCommandCount() const override;
    std::optional<juce::String> getCommandName (int index) const override;
    void performCommand (int index) override;

    /** An input pin may be fed by several connections. */
    bool inputsTakeOneConnection() const override;
    bool connect (trelm::Id sourceId, const juce::String& sourcePort,
                  trelm::Id destinationId, const juce::String& destinationPort) override;
    bool disconnect (trelm::Id sourceId, const juce::String& sourcePort,
                     trelm::Id destinationId, const juce::String& destinationPort) override;

    /** The wrapper kept under the id; null when none. */
    Chip* findObject (trelm::Id id) const;
    int getNumObjects() const noexcept { return (int) objects.size(); }

    mapping::CircuitLock& getCircuitLock() const noexcept { return *circuitLock; }
    /** Gives every object, and every object created later, this lock. */
    void setCircuitLock (core::Ref<mapping::CircuitLock> lock);

private:
    /** Cuts every connection from an output pin of one of the engine's chips into a
        pin of `chip`, and every connection out of `chip`'s output pins. */
    void disconnectAll (mapping::Chip& chip);
    mapping::ChipPin* findPin (trelm::Id id, const juce::String& portName, bool input) const;

    Plugin& plugin;
    core::Ref<mapping::CircuitLock> circuitLock { new mapping::CircuitLock() };

    // The engine's one counted reference per object, in creation order.
    std::deque<core::Ref<Chip>> objects;
    std::map<trelm::Id, Chip*, trelm::Id::Less> byId;
    // Index of a wrapper in `objects`; only entries made since the last deletion
    // (a deletion shifts the indices and empties it).
    std::map<const Chip*, size_t> positionOf;
};
} // namespace mapped
