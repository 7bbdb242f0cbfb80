/*
 * Wraps each assignment operation in the circuit lock and leaves the work to the matching locked
 * operation of the concrete set. Operations that change assignments notify the listeners after the
 * lock's scope has closed. The variants that take an address first build a mapping by asking the
 * control centre, then go through the same locked operations. Commands coming out of the circuits
 * end in a static callback, which writes them to the output pin and hands them to the centre,
 * directly or through the message thread.
 */
#include "control/mappings/EventMappingSet.h"

#include "control/centre/ControlCenter.h"

namespace control
{
namespace event_mapping_set
{
using Lock = mapping::CircuitLock::ScopedLockType;

using MappingsChanged = core::NullaryNotification<EventMappingSet, EventMappingSetListener, &EventMappingSetListener::mappingsChanged>;

// True when an application command can be performed on this thread without waiting for the message
// thread: there is no message manager, this is its thread, or this thread has locked it.
bool runsApplicationCommandsHere()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->isThisTheMessageThread() || messageManager->currentThreadHasLockedMessageManager();
}
} // namespace event_mapping_set

using event_mapping_set::Lock;

EventMappingSet::EventMappingSet (ControlCenter& centre) : controlCenter (centre), commandPin (new ControlCommandPin (this))
{
    addOutputPin ("output", commandPin);
}

EventMappingSet::~EventMappingSet() = default;

void EventMappingSet::inputChanged (mapping::ChipPin*) {}

//==============================================================================
void EventMappingSet::addMapping (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position)
{
    {
        // The inner scope ends the lock before the notification, so a listener can query the set
        // or wait for another thread without holding up the circuit. The other changing operations
        // follow the same pattern.
        const OperationLock lock (*this);
        addMappingLocked (mapping, preset, position);
    }
    notifyMappingsChanged();
}

void EventMappingSet::removeEvent (const EventMapping& mapping, int32_t position)
{
    {
        const OperationLock lock (*this);
        // The locked operation returns nothing, so listeners are told even when no event stood at
        // that position.
        removeEventLocked (mapping, position);
    }
    notifyMappingsChanged();
}

int EventMappingSet::getNumEvents (const EventMapping& mapping)
{
    const OperationLock lock (*this);
    return getNumEventsLocked (mapping);
}

bool EventMappingSet::getEventMapping (const EventMapping& mapping, int32_t position, EventMapping& result)
{
    const OperationLock lock (*this);
    return getEventMappingLocked (mapping, position, result);
}

bool EventMappingSet::drivesModifier (const Event& event)
{
    const OperationLock lock (*this);
    return drivesModifierLocked (event);
}

void EventMappingSet::removeAllOf (const Event& event)
{
    {
        const OperationLock lock (*this);
        removeAllOfLocked (event);
    }
    notifyMappingsChanged();
}

void EventMappingSet::setPreset (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset)
{
    {
        const OperationLock lock (*this);
        setPresetLocked (mapping, position, preset);
    }
    notifyMappingsChanged();
}

bool EventMappingSet::getPreset (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset)
{
    const OperationLock lock (*this);
    return getPresetLocked (mapping, position, preset);
}

bool EventMappingSet::findMappings (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions)
{
    const OperationLock lock (*this);
    return findMappingsLocked (event, mappings, positions);
}

void EventMappingSet::processEvent (const Event& event)
{
    const OperationLock lock (*this);
    processEventLocked (event);
}

void EventMappingSet::setEventName (const EventMapping& mapping, int32_t position, const juce::String& name)
{
    // Storing a name sends no notification from here, unlike the operations that change
    // assignments.
    const OperationLock lock (*this);
    setEventNameLocked (mapping, position, name);
}

juce::String EventMappingSet::getEventName (const EventMapping& mapping, int32_t position)
{
    const OperationLock lock (*this);
    return getEventNameLocked (mapping, position);
}

//==============================================================================
bool EventMappingSet::acceptsMapping (const EventMapping&)
{
    return true;
}

void EventMappingSet::setOutputMappingSet (OutputMappingSet*) {}

const MappingTable& EventMappingSet::getMappingTable() const
{
    return mappingTable;
}

EventMapping EventMappingSet::getMappingFor (const ControlAddress& address)
{
    // This first mapping serves as a probe: it holds the one command that the check for a context
    // looks at, and is returned as it is when there is none.
    EventMapping mapping;
    // A command made from an address alone has the default action and counts as from software.
    mapping.addCommand (ControlCommand (address));
    if (! mapping.isResolved (controlCenter))
        return mapping;

    const auto context = controlCenter.getControlDisplayName (address);
    // The probe command goes, because the address comes back only if the centre lists it among the
    // context's controls. A context with three controls gives three commands, and one with none
    // gives an empty mapping.
    mapping.getCommands().clear();
    for (const auto& control : controlCenter.getFamilyControls (context, address.getInstance()))
        mapping.addCommand (ControlCommand (control));
    return mapping;
}

void EventMappingSet::addMappingFor (const ControlAddress& address, const Event& event, const mapping::PresetInstance& preset,
                                     int32_t position)
{
    auto mapping = getMappingFor (address);
    // The mapping owns its events, so it takes a clone and the caller keeps its own event.
    mapping.addEvent (std::unique_ptr<Event> (event.clone()));
    addMapping (mapping, preset, position);
}

void EventMappingSet::removeEventFor (const ControlAddress& address, int32_t position)
{
    // The mapping is built before the operation takes the circuit lock, so the centre is asked
    // without this function holding it.
    removeEvent (getMappingFor (address), position);
}

int EventMappingSet::getNumEventsFor (const ControlAddress& address)
{
    return getNumEvents (getMappingFor (address));
}

bool EventMappingSet::getEventMappingFor (const ControlAddress& address, int32_t position, EventMapping& result)
{
    return getEventMapping (getMappingFor (address), position, result);
}

void EventMappingSet::notifyMappingsChanged()
{
    event_mapping_set::MappingsChanged notification;
    notify (this, notification);
}

//==============================================================================
void EventMappingSet::sendCommand (const ControlCommand& command, void* userData)
{
    // The user data must be a pointer to this class. One converted from another base or derived
    // type could carry a different address, which this cast would not correct.
    auto* set = static_cast<EventMappingSet*> (userData);
    {
        // During event processing this thread already holds the circuit lock, so the lock has to
        // allow the same thread to take it again. This scope covers just the pin write, not the
        // centre's action below.
        const Lock lock (set->getCircuitLock());
        set->commandPin->setCommand (command, true);
    }

    auto* centre = &set->controlCenter;
    if (command.getAddress().getSpace() == ControlAddress::Application && ! event_mapping_set::runsApplicationCommandsHere())
    {
        // The centre would post it and wait for the message thread, while this
        // thread holds the circuit lock that the message thread may be waiting
        // for (an edit, a timed chip). The result is not looked at, so only the
        // waiting is left out. The centre goes on the message thread, so the
        // check there is safe.
        juce::MessageManager::callAsync ([centre, command] {
            if (ControlCenter::getInstanceWithoutCreating() == centre)
                centre->performAction (command, Modifiers());
        });
        return;
    }

    const Modifiers none;
    centre->performAction (command, none);
}
} // namespace control
