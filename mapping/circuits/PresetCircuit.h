#pragma once

#include "control/chips/ActionTrigger.h"
#include "control/chips/CommandSink.h"
#include "mapping/core/Chip.h"
#include "mapping/core/PresetInstance.h"
#include "mapping/graph/GraphModel.h"
#include "midi/devices/MidiEventChips.h"

#include <optional>
#include <vector>

namespace graph_plugin
{
class GraphPlugin;
}

namespace mapping
{
/** One mapping's live copy of its preset's chip graph.

    The circuit reads the preset's graph document through the process-wide `mapped`
    graph plug-in, sets the mapping's stored option values on the graph objects'
    ports and finds the well-known objects by name: "command" (the command sink)
    and, in the several-event form that MIDI mappings use, "event-0", "event-1", ...
    (event sources) and "action-0", ... (action triggers). The keyboard form
    (`control::KeyboardPresetCircuit`) adds "event" and "action".

    A graph document that does not read leaves an empty circuit: every finder
    answers null and the operations that drive the circuit do nothing.

    Circuit lock: every chip of the graph shares one `CircuitLock`, the circuit's
    own until its owner hands over another with `setCircuitLock` (a mapping set
    shares its lock with all the circuits it runs). The operations that set pins
    here take that lock themselves; an owner that drives the chips directly holds
    it. Destroy a circuit without holding its lock: a timed chip's destructor waits
    for a timer call under way, and that call takes the lock.

    The owner sets the command before the callback (the command propagates inside
    the circuit, and a sink without callback sends nothing) and clears the callback
    before it deletes or replaces the circuit.

    Threads: built and edited on the message thread; driven by the thread that
    delivers the mapping's events (message thread for keys, a MIDI input thread for
    MIDI), under the circuit lock. */
class PresetCircuit
{
public:
    /** Loads the instance's preset graph (see `load`); the name starts empty. */
    explicit PresetCircuit (const PresetInstance& instance);
    virtual ~PresetCircuit();

    PresetCircuit (const PresetCircuit&) = delete;
    PresetCircuit& operator= (const PresetCircuit&) = delete;

    /** Reads the graph of the instance's preset into live chips, applies the
        instance's parameters (without propagation) and keeps the preset, the
        parameters and the mirror option. False, with the circuit left as it was,
        when there is no preset, no graph plug-in, or the document does not read. */
    bool load (const PresetInstance& instance);

    /** For each object the parameters name (in name order) that the graph has, sets
        each port from its text (in port order) without propagation, so no chip
        reacts and no command is sent; unknown objects and refused values are
        skipped. The circuit's stored parameters become these. */
    void applyParameters (const PresetParameters& parameters);

    bool isLoaded() const noexcept { return graph != nullptr; }
    /** The preset, the parameters last applied and the mirror option. */
    const PresetInstance& getInstance() const noexcept { return instance; }
    MappingPreset* getPreset() const noexcept { return instance.getPreset(); }
    const PresetParameters& getParameters() const noexcept { return instance.getParameters(); }
    /** The loaded graph; null when loading failed. */
    graph::GraphModel* getGraph() const noexcept { return graph.get(); }

    /** The mapping's name, empty at first. */
    const juce::String& getName() const noexcept { return name; }
    void setName (const juce::String& newName) { name = newName; }

    CircuitLock& getCircuitLock() const noexcept { return *circuitLock; }
    const core::Ref<CircuitLock>& getCircuitLockRef() const noexcept { return circuitLock; }
    /** Makes every chip of the graph (and of a later load) use this lock. */
    void setCircuitLock (core::Ref<CircuitLock> lock);

    /** The live chip of the graph object of that name; null when none. */
    Chip* findChip (const juce::String& objectName) const;

    /** "command". */
    control::CommandSink* findCommandSink() const noexcept { return commandSink; }
    /** "action-" followed by the decimal index. */
    control::ActionTrigger* findActionTrigger (int index) const;
    /** "event-" followed by the decimal index, looked up by name. */
    midi::MidiEventSource* findEventSource (int index) const;
    /** The same through a cache that grows to index + 1 entries; an entry not found
        is looked up again on the next call, a found one stays. Null for a negative
        index. */
    midi::MidiEventSource* getEventSource (int index);
    int getNumCachedEventSources() const noexcept { return (int) eventSources.size(); }

    /** Sets or removes the callback of the "command" sink. */
    void setCallback (control::CommandSink::Callback function, void* context);
    void clearCallback();

    // The several-event form, used by MIDI mappings.

    /** A copy of the "prototype" command of "action-<index>"; the default command
        when there is no such trigger. */
    control::ControlCommand getActionCommand (int index) const;
    /** Sets the "prototype" of "action-<index>", then that of "command", both with
        propagation. */
    void setCommand (const control::ControlCommand& command, int index);
    /** A copy of the "prototype" event of event source `index`; none when there is
        no such source. */
    std::optional<midi::MidiEvent> getEvent (int index);
    /** Sets the "prototype" event of event source `index`, with propagation. */
    void setEvent (const midi::MidiEvent& event, int index);
    /** Marks the command of "action-0" as coming from this controller event (its
        action's take-over tag becomes the event's key, its software flag off),
        silently, then pushes the event into event source `index`: this runs the
        circuit. */
    void fire (const midi::MidiEvent& event, int index);

    /** The graph plug-in circuits load with, set once at start-up before any
        circuit is built; it must outlive every circuit. Null (as at first) means
        the one of `mapped::PluginHolder` for the program's folder. */
    static void setGraphPlugin (graph_plugin::GraphPlugin* plugin) noexcept;
    static graph_plugin::GraphPlugin* getGraphPlugin();

protected:
    /** Called after a load succeeded, before the parameters are applied: forms that
        look up further objects do it here. */
    virtual void graphLoaded() {}

private:
    PresetInstance instance;
    juce::String name;
    core::Ref<graph::GraphModel> graph;
    core::Ref<CircuitLock> circuitLock { new CircuitLock() };

    control::CommandSink* commandSink = nullptr;
    control::ActionTrigger* firstAction = nullptr;
    std::vector<midi::MidiEventSource*> eventSources;

    JUCE_LEAK_DETECTOR (PresetCircuit)
};
} // namespace mapping
