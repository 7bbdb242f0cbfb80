/*
 * Builds and edits a circuit of live chips addressed by object id. A created wrapper comes from
 * the plug-in's factory, has its chip put under the circuit lock, and is recorded in the sequence
 * that owns it and in two maps of raw pointers. Those map entries are dropped before the wrapper
 * is released. Port calls first resolve id and port name to a pin, then take the lock for the work
 * on the pin. Deletion cuts connections under the lock but releases the wrapper after leaving it.
 */
#include "mapping/mapped/Engine.h"

#include "mapping/core/Pins.h"
#include "mapping/mapped/Plugin.h"

#include <algorithm>

namespace mapped
{
namespace engine_pins
{
void disconnectEverything (mapping::ChipPin& output)
{
    // Taken by value, because disconnecting inside the loop changes the pin's own connections.
    const auto destinations = output.getConnections();
    for (auto* destination : destinations)
        output.disconnect (destination);
}

// Cuts only the connections that end in a pin owned by the given chip; the output's other
// destinations stay joined.
void disconnectPinsOf (mapping::ChipPin& output, const mapping::Chip& chip)
{
    const auto destinations = output.getConnections();
    for (auto* destination : destinations)
        if (destination->getOwner() == &chip)
            output.disconnect (destination);
}
} // namespace engine_pins

Engine::Engine (Plugin& owner) : graph_plugin::GraphEngine (&owner), plugin (owner) {}

Engine::~Engine()
{
    // Both maps hold raw pointers into the sequence, so they are emptied before any wrapper goes.
    byId.clear();
    positionOf.clear();

    // Chips that others still hold outlive the engine; none may keep pointing at the
    // pins of one that goes now.
    {
        // Cutting every output pin of every chip also clears the inputs among these chips, since
        // each connection between them starts at one of those outputs.
        const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
        for (auto& object : objects)
            if (auto* chip = object->getChip())
                for (auto& [name, pin] : chip->getOutputPins())
                    engine_pins::disconnectEverything (*pin);
    }

    // Released outside the lock: a timed chip's destructor waits for a timer call
    // under way, which may itself be waiting for the lock.
    while (! objects.empty())
        objects.pop_back();
}

bool Engine::createObject (const juce::String& className, trelm::Id id)
{
    auto made = plugin.getFactory().create (className);
    if (made == nullptr)
        return false;

    // The counted reference takes over from the unique pointer, so the wrapper has one owner even
    // if a later step fails.
    core::Ref<Chip> object (made.release());
    if (auto* chip = object->getChip())
        chip->setCircuitLock (circuitLock);

    // The size before the push is the index the new object will get: with three objects held, the
    // fourth is recorded at 3.
    positionOf[object.get()] = objects.size();
    byId[id] = object.get();
    objects.push_back (std::move (object));
    return true;
}

void Engine::deleteObject (trelm::Id id)
{
    auto found = byId.find (id);
    if (found == byId.end())
        return;

    auto* object = found->second;
    // The wrapper stays alive after this, as the sequence still holds its reference.
    byId.erase (found);

    if (auto* chip = object->getChip())
    {
        const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
        // Must run while the object is still in the sequence and its chip alive, since it walks
        // the chip's pins.
        disconnectAll (*chip);
    }

    size_t index = 0;
    // The recorded index saves a search but may be absent after an earlier deletion. Take A, B, C,
    // D and delete B: the cache is emptied and A, C, D remain. A new E is recorded at 3, while
    // deleting C finds no entry and searches the sequence, giving 1.
    if (auto cached = positionOf.find (object); cached != positionOf.end())
        index = cached->second;
    else
        index = (size_t) std::distance (objects.begin(), std::find (objects.begin(), objects.end(), object));
    jassert (index < objects.size()); // every object kept by id is in the sequence
    if (index >= objects.size())
        return;

    // Taken out of the sequence before it is released, outside the lock (see the destructor).
    auto released = std::move (objects[index]);
    objects.erase (objects.begin() + (std::ptrdiff_t) index);
    // Every object behind the erased one has moved down by one, so the recorded indices no longer
    // hold.
    positionOf.clear();
    released = nullptr;
}

void Engine::disconnectAll (mapping::Chip& chip)
{
    // Incoming connections are found from their source end, by searching the output pins of all
    // other chips. The chip itself is skipped because the loop below cuts all its outputs,
    // including any that lead back to its own inputs.
    for (auto& object : objects)
        if (auto* other = object->getChip(); other != nullptr && other != &chip)
            for (auto& [name, pin] : other->getOutputPins())
                engine_pins::disconnectPinsOf (*pin, chip);

    for (auto& [name, pin] : chip.getOutputPins())
        engine_pins::disconnectEverything (*pin);
}

Chip* Engine::findObject (trelm::Id id) const
{
    auto found = byId.find (id);
    return found != byId.end() ? found->second : nullptr;
}

std::optional<juce::String> Engine::getObjectTypeName (trelm::Id id) const
{
    if (auto* object = findObject (id))
        return object->typeName();
    return std::nullopt;
}

// Answers the chip rather than its wrapper; null when the id is unknown or the wrapper has no
// chip.
core::RefCounted* Engine::getObject (trelm::Id id) const
{
    if (auto* object = findObject (id))
        return object->getChip();
    return nullptr;
}

void Engine::showObjectWindow (trelm::Id id)
{
    if (auto* object = findObject (id))
        object->showWindow();
}

void Engine::describePorts (trelm::Id id, graph_plugin::PortList& ports) const
{
    auto* object = findObject (id);
    if (object == nullptr || object->getChip() == nullptr)
        return;

    // The first matching pin class decides the port kind, so a test for a more specific pin class
    // must come before one for its base.
    auto describe = [&ports] (const juce::String& name, const mapping::ChipPin& pin, graph_plugin::PortDirection direction)
    {
        if (dynamic_cast<const mapping::TriggerPin*> (&pin) != nullptr)
            ports.addTriggerPort (name, direction);
        else if (dynamic_cast<const mapping::LogicPin*> (&pin) != nullptr)
            ports.addLogicPort (name, direction);
        else if (auto* enumeration = dynamic_cast<const mapping::EnumPin*> (&pin))
        {
            // The returned entry ties the items that follow to this port, added in index order.
            const auto entry = ports.addEnumerationPort (name, direction);
            for (int i = 0; i < enumeration->getItemCount(); ++i)
                ports.addEnumerationValue (entry, enumeration->getItem (i));
        }
        else
            ports.addValuePort (name, direction);
    };

    const auto& chip = *object->getChip();
    for (auto& [name, pin] : chip.getInputPins())
        describe (name, *pin, graph_plugin::PortDirection::input);
    for (auto& [name, pin] : chip.getOutputPins())
        describe (name, *pin, graph_plugin::PortDirection::output);
}

// Takes no lock itself; callers lock after the lookup, before they touch the pin. An unknown id
// and a wrapper without a chip both give null.
mapping::ChipPin* Engine::findPin (trelm::Id id, const juce::String& portName, bool input) const
{
    auto* object = findObject (id);
    if (object == nullptr || object->getChip() == nullptr)
        return nullptr;
    return input ? object->getChip()->getInputPin (portName) : object->getChip()->getOutputPin (portName);
}

bool Engine::setPortValue (trelm::Id id, const juce::String& portName, const juce::String& value, bool notify)
{
    auto* pin = findPin (id, portName, true);
    if (pin == nullptr)
        return false;

    const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
    return pin->setFromString (value, notify);
}

// Inputs are tried first, so a name used on both sides reads the input. Nothing is answered when
// no pin has the name or the pin cannot give its value as text.
std::optional<juce::String> Engine::getPortValue (trelm::Id id, const juce::String& portName) const
{
    auto* pin = findPin (id, portName, true);
    if (pin == nullptr)
        pin = findPin (id, portName, false);
    if (pin == nullptr)
        return std::nullopt;

    const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
    juce::String text;
    if (! pin->toString (text))
        return std::nullopt;
    return text;
}

int Engine::getCommandCount() const
{
    return 1;
}

std::optional<juce::String> Engine::getCommandName (int index) const
{
    return index == 0 ? juce::String ("Save Graph") : juce::String();
}

void Engine::performCommand (int) {}

bool Engine::inputsTakeOneConnection() const
{
    return false;
}

// The source is looked up among outputs and the destination among inputs, so swapped ends answer
// false unless the names exist on those sides. Once both are found, the source pin decides the
// result.
bool Engine::connect (trelm::Id sourceId, const juce::String& sourcePort, trelm::Id destinationId, const juce::String& destinationPort)
{
    auto* source = findPin (sourceId, sourcePort, false);
    auto* destination = findPin (destinationId, destinationPort, true);
    if (source == nullptr || destination == nullptr)
        return false;

    const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
    return source->connect (destination);
}

bool Engine::disconnect (trelm::Id sourceId, const juce::String& sourcePort, trelm::Id destinationId, const juce::String& destinationPort)
{
    auto* source = findPin (sourceId, sourcePort, false);
    auto* destination = findPin (destinationId, destinationPort, true);
    if (source == nullptr || destination == nullptr)
        return false;

    const mapping::CircuitLock::ScopedLockType lock (*circuitLock);
    return source->disconnect (destination);
}

void Engine::setCircuitLock (core::Ref<mapping::CircuitLock> lock)
{
    // A null lock is ignored, which keeps the member valid for the code that dereferences it
    // unchecked.
    if (lock == nullptr)
        return;
    circuitLock = std::move (lock);
    for (auto& object : objects)
        if (auto* chip = object->getChip())
            chip->setCircuitLock (circuitLock);
}
} // namespace mapped
