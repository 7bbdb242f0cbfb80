/*
 * Adapts the generic event mapping set to computer keys: the overrides reduce general events and
 * mappings to the key, first command and position that the mapping circuit works with. A key on
 * the input pin goes through inputChanged to processEvent, and processEventLocked hands it to the
 * circuit. Methods ending in Locked rely on the circuit lock being held already, while the
 * counting methods take it themselves. Removed preset circuits pass through a retired list, so
 * that they can be destroyed after the lock is released.
 */
#include "mapping/circuits/KeyboardEventMappingSet.h"

#include "control/centre/ControlCenter.h"

namespace control
{
namespace keyboard_event_mapping_set
{
// Gives null for a null event as well as for an event of another kind, so callers need a single
// check before using the key.
const KeyboardEvent* asKeyboardEvent (const Event* event)
{
    return dynamic_cast<const KeyboardEvent*> (event);
}
} // namespace keyboard_event_mapping_set

using keyboard_event_mapping_set::asKeyboardEvent;

KeyboardEventMappingSet::KeyboardEventMappingSet (ControlCenter& centre)
    : EventMappingSet (centre), input (new KeyboardEventPin (this)), circuit (&EventMappingSet::sendCommand, this)
{
    addInputPin ("input", input, input->defaultString());
    circuit.setCircuitLock (getCircuitLockRef());
}

KeyboardEventMappingSet::~KeyboardEventMappingSet()
{
    // A lock already held further out would survive the inner scope below, and the circuits would
    // then be destroyed under it.
    jassert (! getCircuitLock().isHeldByCurrentThread());
    std::vector<std::unique_ptr<KeyboardPresetCircuit>> released;
    {
        const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
        circuit.clear();
        released = circuit.takeRetiredCircuits();
    }
    // The circuits go here, after the lock: see circuitLockReleased.
}

void KeyboardEventMappingSet::circuitLockReleased()
{
    // Removed circuits are deleted only once this thread holds the lock no more: a
    // timed chip's destructor waits for its timer call under way, and that call
    // (on the timer's thread) waits for the lock. Held from
    // further out (the pool delivering a key), they wait for the next operation.
    if (getCircuitLock().isHeldByCurrentThread())
        return;

    // Declared outside the inner scope so that it outlives the lock: the list is moved out under
    // the lock, and the circuits are destroyed when the method returns.
    std::vector<std::unique_ptr<KeyboardPresetCircuit>> released;
    {
        const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
        released = circuit.takeRetiredCircuits();
    }
}

void KeyboardEventMappingSet::inputChanged (mapping::ChipPin* pin)
{
    if (pin == input)
        processEvent (input->getEvent());
}

juce::String KeyboardEventMappingSet::getName() const
{
    return "KeyboardMappings";
}

void KeyboardEventMappingSet::decorateMappingButton (juce::Button&)
{
}

// Only the first command's address is looked up. A mapping without commands counts as unresolved,
// while a modifier target never does, as the lookup is skipped for it.
bool KeyboardEventMappingSet::isUnresolvedTarget (const EventMapping& mapping)
{
    if (mapping.getNumCommands() == 0)
        return true;
    ControlDescription description;
    return ! mapping.targetsModifier() && ! getControlCenter().findControlDescription (mapping.getFirstCommand().getAddress(), description);
}

bool KeyboardEventMappingSet::acceptsMapping (const EventMapping& mapping)
{
    return ! mapping.targetsModifier() && ! mapping.isResolved (getControlCenter());
}

int KeyboardEventMappingSet::getNumMappings()
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    return circuit.getNumMappings();
}

int KeyboardEventMappingSet::getNumWaitingMappings()
{
    const mapping::CircuitLock::ScopedLockType lock (getCircuitLock());
    return circuit.getNumWaitingMappings();
}

//==============================================================================
bool KeyboardEventMappingSet::readXmlLocked (const juce::XmlElement& element, AliasTranslator& translator)
{
    return circuit.readXml (element, translator, getControlCenter());
}

std::unique_ptr<juce::XmlElement> KeyboardEventMappingSet::createXmlLocked (AliasTranslator& translator)
{
    return circuit.createXml (translator);
}

void KeyboardEventMappingSet::resolveMappingsLocked (int32_t stamp, AliasTranslator& translator)
{
    circuit.resolveMappings (translator, getControlCenter(), stamp);
}

void KeyboardEventMappingSet::clearLocked()
{
    circuit.clear();
}

//==============================================================================
bool KeyboardEventMappingSet::findEvent (const EventMapping& mapping, int32_t position, KeyboardEvent& event) const
{
    // The mapping's own key wins and the position is then ignored: a mapping that carries Ctrl+K
    // gives Ctrl+K even with position 2. Only a mapping without a key is looked up by command and
    // position.
    if (auto* first = asKeyboardEvent (mapping.getEvent()))
    {
        event = *first;
        return true;
    }
    return mapping.getNumCommands() > 0 && circuit.getEvent (mapping.getFirstCommand(), position, event);
}

void KeyboardEventMappingSet::addMappingLocked (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position)
{
    auto* event = asKeyboardEvent (mapping.getEvent());
    // A mapping without a usable key or without a command is dropped silently. Of several commands
    // only the first is stored, because a key drives one command.
    if (event == nullptr || event->isEmpty() || mapping.getNumCommands() == 0)
        return;
    circuit.addMapping (*event, mapping.getFirstCommand(), position, preset);
}

void KeyboardEventMappingSet::removeEventLocked (const EventMapping& mapping, int32_t position)
{
    if (mapping.getNumCommands() > 0)
        circuit.removeEvent (mapping.getFirstCommand(), position);
}

int KeyboardEventMappingSet::getNumEventsLocked (const EventMapping& mapping)
{
    return mapping.getNumCommands() > 0 ? circuit.getNumEvents (mapping.getFirstCommand()) : 0;
}

bool KeyboardEventMappingSet::getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result)
{
    // Cleared before anything can fail, so a false return leaves it empty. It must not be the same
    // object as the mapping, whose command is still read below.
    result.clear();
    KeyboardEvent event;
    if (mapping.getNumCommands() == 0 || ! circuit.getEvent (mapping.getFirstCommand(), position, event))
        return false;

    result.addCommand (mapping.getFirstCommand());
    result.addEvent (std::make_unique<KeyboardEvent> (event));
    return true;
}

bool KeyboardEventMappingSet::drivesModifierLocked (const Event&)
{
    return false;
}

void KeyboardEventMappingSet::removeAllOfLocked (const Event& event)
{
    if (auto* key = asKeyboardEvent (&event))
        circuit.removeAllOf (*key);
}

// The preset is changed by key alone, which is enough because a key drives at most one command.
// getPresetLocked instead searches by command and position, without looking at a key the mapping
// carries.
void KeyboardEventMappingSet::setPresetLocked (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset)
{
    KeyboardEvent event;
    if (findEvent (mapping, position, event))
        circuit.changePreset (event, preset);
}

bool KeyboardEventMappingSet::getPresetLocked (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset)
{
    return mapping.getNumCommands() > 0 && circuit.getPresetInstance (mapping.getFirstCommand(), position, preset);
}

// Adds at most one entry, since a key is not shared between commands. The mapping and its position
// are appended together, so lists that come in with equal lengths stay in step, and earlier
// entries are kept.
bool KeyboardEventMappingSet::findMappingsLocked (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions)
{
    auto* key = asKeyboardEvent (&event);
    if (key == nullptr)
        return false;

    int index = -1;
    const auto address = circuit.findCommandAddress (*key, index);
    if (! address.isValid())
        return false;

    EventMapping found;
    found.addEvent (std::make_unique<KeyboardEvent> (*key));
    found.addCommand (ControlCommand (address));
    mappings.push_back (std::move (found));
    positions.push_back (index);
    return true;
}

void KeyboardEventMappingSet::processEventLocked (const Event& event)
{
    if (auto* key = asKeyboardEvent (&event))
        circuit.processEvent (*key);
}

void KeyboardEventMappingSet::setEventNameLocked (const EventMapping& mapping, int32_t position, const juce::String& name)
{
    KeyboardEvent event;
    // Setting the name the key already has stops here, so listeners are not told of a change that
    // a written document would not show.
    if (mapping.getNumCommands() == 0 || ! circuit.getEvent (mapping.getFirstCommand(), position, event) || circuit.getName (event) == name)
        return;

    circuit.setName (event, name);
    // The name is part of the stored mapping: without this the controller mapping
    // would not write it into the document (learn mode names a key after adding it).
    // Keys are delivered on this same thread, so telling the listeners under the
    // lock blocks no one.
    notifyMappingsChanged();
}

juce::String KeyboardEventMappingSet::getEventNameLocked (const EventMapping& mapping, int32_t position)
{
    KeyboardEvent event;
    if (mapping.getNumCommands() > 0 && circuit.getEvent (mapping.getFirstCommand(), position, event))
        return circuit.getName (event);
    return {};
}
} // namespace control
