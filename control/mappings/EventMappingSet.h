#pragma once

#include "control/chips/ControlCommandPin.h"
#include "control/mappings/EventMapping.h"
#include "control/mappings/MappingSet.h"
#include "foundation/core/Notifier.h"
#include "mapping/core/PresetInstance.h"

namespace juce
{
class Button;
}

namespace control
{
class ControlCenter;
class EventMappingSet;
class OutputMappingSet;

/** Told, on the thread that made the change, whenever a set's assignments changed. */
class EventMappingSetListener
{
public:
    virtual ~EventMappingSetListener() = default;
    virtual void mappingsChanged (EventMappingSet* set) = 0;
};

/** The input mapping set of one controller: turns its events into control
    commands through one small chip circuit per assignment (a preset circuit).

    An event arrives on the concrete set's input event pin; the set finds the
    event's assignments and pushes the event into each one's circuit, whose
    command sink calls `sendCommand` with the set as user data. `sendCommand`
    writes the command to the "output" pin and performs it on the control centre.
    All of it runs synchronously on the thread that delivered the event.

    Assignments are addressed by a mapping (its first command names the target,
    its first event the event) and a position among the events assigned to that
    target, in assignment order; a negative position means the last one (when
    adding: the end).

    Threads (see MappingSet): the assignment operations below hold the set's
    circuit lock while the concrete set's "...Locked" operation runs, and the
    concrete set gives every chip of the preset circuits it builds that same
    lock (`chip.setCircuitLock (getCircuitLockRef())`), so timed chips inside a
    circuit keep to it as well. Listeners are told after the lock is released,
    on the thread that made the change: after `addMapping`, `removeEvent`,
    `removeAllOf`, `setPreset`, `clear` and a successful `readXml` (a concrete set
    that also reports name changes calls `notifyMappingsChanged` itself). The
    listener list itself belongs to the message thread, which makes every edit. */
class EventMappingSet : public MappingSet,
                        public core::Notifier<EventMappingSet, EventMappingSetListener>
{
public:
    using EventList = EventMapping::EventList;

    /** The centre is not owned and outlives the set. */
    explicit EventMappingSet (ControlCenter& centre);
    ~EventMappingSet() override;

    /** Empty here: a concrete set hands the event of its input pin to `processEvent`. */
    void inputChanged (mapping::ChipPin* pin) override;

    //==============================================================================
    // Assignment operations: each holds the circuit lock while it runs.

    /** Assigns the mapping's event to its first command, with a circuit built
        from the preset instance, at that position of the command's events. */
    void addMapping (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position);
    /** Removes the event at that position of the first command's events, with its circuit. */
    void removeEvent (const EventMapping& mapping, int32_t position);
    /** How many events are assigned to the first command. */
    int getNumEvents (const EventMapping& mapping);
    /** Fills `result` (cleared first) with the first command and a clone of the
        event at that position; false when there is none. */
    bool getEventMapping (const EventMapping& mapping, int32_t position, EventMapping& result);
    /** Whether an assignment of the event targets a modifier channel. */
    bool drivesModifier (const Event& event);
    /** Removes every assignment of the event, whatever its command. */
    void removeAllOf (const Event& event);
    /** Gives the assignment at that position another preset, or other parameters of the same one. */
    void setPreset (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset);
    /** The preset instance of the assignment at that position; false when there is none. */
    bool getPreset (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset);
    /** Appends a mapping (command and event clone) and its position for every
        assignment of the event; true when at least one was found. */
    bool findMappings (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions);
    /** Runs the circuits of the event's assignments; an unassigned event is dropped. */
    void processEvent (const Event& event);
    /** Stores a free name for the assignment at that position. */
    void setEventName (const EventMapping& mapping, int32_t position, const juce::String& name);
    /** The name of the assignment at that position; empty when unset. */
    juce::String getEventName (const EventMapping& mapping, int32_t position);

    //==============================================================================
    // What each controller kind answers for itself.

    /** The set's name, also the name of its element in controller documents. */
    virtual juce::String getName() const = 0;
    /** Called by the mapping editor for every mapping button it makes. */
    virtual void decorateMappingButton (juce::Button& button) = 0;
    /** Whether the mapping editor lists the mapping's target under this set. */
    virtual bool isUnresolvedTarget (const EventMapping& mapping) = 0;
    /** Whether the mapping editor offers the mapping's target (a mapping built by
        `getMappingFor`) for this controller; every target here. */
    virtual bool acceptsMapping (const EventMapping& mapping);
    /** Whether one event may drive several commands (learn mode's conflict handling follows it). */
    virtual bool allowsSharedEvents() const = 0;
    /** The output set of the same controller; ignored here. */
    virtual void setOutputMappingSet (OutputMappingSet* outputSet);
    /** Whether the set keeps a list of extra events of its own. */
    virtual bool hasExtraEvents() const = 0;
    /** Clones of those extra events. */
    virtual EventList getExtraEvents() const = 0;
    /** A further list of extra events that go with the event. */
    virtual EventList getExtraEventsFor (const Event& event) const = 0;
    /** The mapped addresses (empty here; a set that keeps its own table returns that one). */
    virtual const MappingTable& getMappingTable() const;

    //==============================================================================
    ControlCenter& getControlCenter() const noexcept { return controlCenter; }
    /** The "output" pin: every command the set sends, before it is performed. */
    ControlCommandPin* getCommandPin() const noexcept { return commandPin; }

    /** The mapping a learn window or an editor works on for the address: one
        default command (no action, from software) for the address, or, when the
        centre gives the address a context, one for each control of that context
        with the address's instance, in the centre's order (none when it lists
        none). No events. */
    EventMapping getMappingFor (const ControlAddress& address);

    /** The assignment operations for `getMappingFor (address)`; the event is cloned. */
    void addMappingFor (const ControlAddress& address, const Event& event, const mapping::PresetInstance& preset, int32_t position);
    void removeEventFor (const ControlAddress& address, int32_t position);
    int getNumEventsFor (const ControlAddress& address);
    bool getEventMappingFor (const ControlAddress& address, int32_t position, EventMapping& result);

    /** Tells every listener, on this thread, that the assignments changed. */
    void notifyMappingsChanged();

    /** The command callback every concrete set gives its preset circuits' command
        sinks, with the set as user data: writes the command to the set's "output"
        pin, then performs it on the control centre with empty modifiers, ignoring
        the result. An application command that arrives off the message thread is
        posted to the message thread instead of waited for: the delivering thread
        holds the circuit lock, which the message thread may be waiting for. */
    static void sendCommand (const ControlCommand& command, void* set);

protected:
    virtual void addMappingLocked (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position) = 0;
    virtual void removeEventLocked (const EventMapping& mapping, int32_t position) = 0;
    virtual int getNumEventsLocked (const EventMapping& mapping) = 0;
    virtual bool getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result) = 0;
    virtual bool drivesModifierLocked (const Event& event) = 0;
    virtual void removeAllOfLocked (const Event& event) = 0;
    virtual void setPresetLocked (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset) = 0;
    virtual bool getPresetLocked (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset) = 0;
    virtual bool findMappingsLocked (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions) = 0;
    virtual void processEventLocked (const Event& event) = 0;
    virtual void setEventNameLocked (const EventMapping& mapping, int32_t position, const juce::String& name) = 0;
    virtual juce::String getEventNameLocked (const EventMapping& mapping, int32_t position) = 0;

    void mappingsReplaced() override { notifyMappingsChanged(); }

private:
    ControlCenter& controlCenter;
    ControlCommandPin* const commandPin;
    MappingTable mappingTable;
};
} // namespace control
