/*
 * Turns a preset instance's graph text into live chips and gives the owner access to the
 * well-known ones under the circuit lock. `load` reads the document, hands the lock to the graph's
 * engine, looks up the sink and the first trigger, and then applies the stored parameters. The
 * pointers it keeps lead into the graph, so they are dropped before the graph is. After that the
 * setters prepare the prototypes, and `fire` pushes in an event whose commands leave through the
 * sink's callback.
 */
#include "mapping/circuits/PresetCircuit.h"

#include "mapping/graph/GraphNameProcessor.h"
#include "mapping/graph/GraphPluginFactory.h"
#include "mapping/graph/GraphXmlReader.h"
#include "mapping/mapped/Engine.h"
#include "mapping/mapped/PluginHolder.h"

#include <atomic>
#include <mutex>

namespace mapping
{
namespace preset_circuit
{
std::atomic<graph_plugin::GraphPlugin*> graphPlugin { nullptr };
// The holder hands out its plug-in on one thread at a time.
std::mutex holderLock;

juce::String numberedName (const char* prefix, int index)
{
    return juce::String (prefix) + juce::String (index);
}

/** "action-<index>" as the source of the mapping's command: an action trigger, or a
    plain command source that hands the command on to several triggers. */
control::CommandSource* findActionSource (const PresetCircuit& circuit, int index)
{
    // The cast gives null both for a missing chip and for one of another type. It is wider than
    // the cast in `findActionTrigger`, which finds triggers alone.
    return dynamic_cast<control::CommandSource*> (circuit.findChip (numberedName ("action-", index)));
}
} // namespace preset_circuit

PresetCircuit::PresetCircuit (const PresetInstance& source)
{
    load (source);
}

PresetCircuit::~PresetCircuit()
{
    // Takes the circuit lock, so work running under it ends first and later commands find no
    // callback.
    clearCallback();
    // The graph goes after the lock is released: a timed chip's destructor waits for
    // a timer call under way, which takes the circuit lock.
    commandSink = nullptr;
    firstAction = nullptr;
    eventSources.clear();
    graph = nullptr;
}

void PresetCircuit::setGraphPlugin (graph_plugin::GraphPlugin* plugin) noexcept
{
    preset_circuit::graphPlugin.store (plugin);
}

graph_plugin::GraphPlugin* PresetCircuit::getGraphPlugin()
{
    // A plug-in that was set is returned without touching the mutex; only the fallback to the
    // holder is serialised.
    if (auto* plugin = preset_circuit::graphPlugin.load())
        return plugin;

    // The key is the one start-up uses: the folder of the running program.
    const std::lock_guard<std::mutex> lock (preset_circuit::holderLock);
    const auto folder = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
    return mapped::PluginHolder::getInstance().getPlugin (folder.getFullPathName());
}

bool PresetCircuit::load (const PresetInstance& source)
{
    if (source.getPreset() == nullptr)
        return false;

    auto* plugin = getGraphPlugin();
    if (plugin == nullptr)
        return false;

    graph::SingleGraphPluginFactory factory (plugin);
    graph::InvariantNameProcessor names;
    graph::GraphXmlReader reader (factory, names);
    // Everything up to here works on locals, so a document that fails to read leaves the old
    // graph, its callback and the stored instance in place.
    if (! reader.readText (source.getGraphText()) || reader.getModel() == nullptr)
        return false;

    // The old sink loses its callback, and the new one starts without it: the owner sets the
    // callback again after each successful load.
    clearCallback();
    commandSink = nullptr;
    firstAction = nullptr;
    eventSources.clear();
    graph = reader.getModel();

    // Done before the lookups and the parameters, so the new chips share the circuit's lock before
    // anything drives them.
    if (auto* engine = dynamic_cast<mapped::Engine*> (graph->getEngine()))
        engine->setCircuitLock (circuitLock);

    commandSink = dynamic_cast<control::CommandSink*> (findChip ("command"));
    firstAction = findActionTrigger (0);
    // While this class's own constructor runs, the virtual call reaches the empty base version. A
    // derived form therefore repeats its lookup in its own constructor; a later `load` does reach
    // the override.
    graphLoaded();

    applyParameters (source.getParameters());
    // Replaces the whole instance, which also brings in the preset and the mirror option; the call
    // above stored the parameters alone.
    instance = source;
    return true;
}

void PresetCircuit::applyParameters (const PresetParameters& parameters)
{
    {
        // The inner block limits the lock to the port writes; the stored copy below is changed
        // after it is released.
        const CircuitLock::ScopedLockType lock (*circuitLock);
        if (graph != nullptr)
        {
            for (const auto& [objectName, values] : parameters.getObjects())
            {
                auto object = graph->findObjectByName (objectName);
                if (object == nullptr)
                    continue;
                for (const auto& [port, value] : values)
                    object->setPortValue (port, value, false);
            }
        }
    }
    instance.getParameters().assign (parameters);
}

void PresetCircuit::setCircuitLock (core::Ref<CircuitLock> lock)
{
    // Refusing null keeps `circuitLock` valid at all times, which the other methods rely on when
    // they dereference it unchecked.
    if (lock == nullptr)
        return;
    // Kept even when no graph is loaded, so that a later `load` passes it to the new engine.
    circuitLock = std::move (lock);
    if (graph != nullptr)
        if (auto* engine = dynamic_cast<mapped::Engine*> (graph->getEngine()))
            engine->setCircuitLock (circuitLock);
}

Chip* PresetCircuit::findChip (const juce::String& objectName) const
{
    if (graph == nullptr)
        return nullptr;
    auto object = graph->findObjectByName (objectName);
    return object != nullptr ? dynamic_cast<Chip*> (object->getObject()) : nullptr;
}

control::ActionTrigger* PresetCircuit::findActionTrigger (int index) const
{
    return dynamic_cast<control::ActionTrigger*> (findChip (preset_circuit::numberedName ("action-", index)));
}

midi::MidiEventSource* PresetCircuit::findEventSource (int index) const
{
    return dynamic_cast<midi::MidiEventSource*> (findChip (preset_circuit::numberedName ("event-", index)));
}

midi::MidiEventSource* PresetCircuit::getEventSource (int index)
{
    if (index < 0)
        return nullptr;
    // Index 2 on an empty cache makes three entries, of which only the last is looked up now; the
    // first two stay null until asked for.
    if ((size_t) index >= eventSources.size())
        eventSources.resize ((size_t) index + 1, nullptr);
    auto& entry = eventSources[(size_t) index];
    if (entry == nullptr)
        entry = findEventSource (index);
    return entry;
}

void PresetCircuit::setCallback (control::CommandSink::Callback function, void* context)
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    // Without a sink the callback is not remembered, so setting it before a successful load has no
    // effect.
    if (commandSink != nullptr)
        commandSink->setCallback (function, context);
}

void PresetCircuit::clearCallback()
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    if (commandSink != nullptr)
        commandSink->clearCallback();
}

control::ControlCommand PresetCircuit::getActionCommand (int index) const
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    if (auto* action = preset_circuit::findActionSource (*this, index))
        return action->getPrototype();
    return {};
}

void PresetCircuit::setCommand (const control::ControlCommand& command, int index)
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    if (auto* action = preset_circuit::findActionSource (*this, index))
        action->setPrototype (command, true);
    // The sink gets the command even when the graph has no action of that index.
    if (commandSink != nullptr)
        commandSink->setPrototype (command);
}

std::optional<midi::MidiEvent> PresetCircuit::getEvent (int index)
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    if (auto* source = getEventSource (index))
        return source->getPrototype();
    return std::nullopt;
}

void PresetCircuit::setEvent (const midi::MidiEvent& event, int index)
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    if (auto* source = getEventSource (index))
        source->setPrototype (event);
}

void PresetCircuit::fire (const midi::MidiEvent& event, int index)
{
    const CircuitLock::ScopedLockType lock (*circuitLock);
    // The tag goes on "action-0" whatever the index: an event for source 3 still marks the first
    // trigger.
    if (firstAction != nullptr)
    {
        auto command = firstAction->getPrototype();
        const auto& action = command.getAction();
        command.setAction (control::ControlAction (action.getKind(), action.getArgument(), event.getKey()));
        command.setSoftware (false);
        // The changed copy is put back with propagation off, so this step sends nothing by itself.
        firstAction->setPrototype (command, false);
    }

    // Comes last because this push runs the circuit, and the commands it makes must already carry
    // the event's key.
    if (auto* source = getEventSource (index))
        source->setInput (event);
}
} // namespace mapping
