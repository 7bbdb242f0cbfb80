#pragma once

#include "control/chips/CommandSink.h"
#include "control/mappings/EventMapping.h"
#include "mapping/circuits/PresetCircuit.h"
#include "midi/devices/MidiEvent.h"

#include <memory>

namespace midi
{
/** One mapping of a MIDI input mapping set: its events and target commands (a
    `control::EventMapping`) and the live preset circuit that turns the events
    into commands. The circuit gets the events as "event-0", "event-1" ..., the
    commands as the targets of "action-0", "action-1" ..., and the command callback
    as the sink of "command".

    Counted: the set holds it, and a mapping removed while an event runs stays
    alive until the set lets it go outside the circuit lock. Not thread-safe by
    itself: its owner holds the circuit lock around every call but the destructor,
    which must run without it (a timed chip's destructor waits for a timer call
    that takes the lock). */
class MidiMapping : public core::RefCounted
{
public:
    using Ptr = core::Ref<MidiMapping>;

    /** Every event of the mapping must be a `MidiEvent`. */
    MidiMapping (const control::EventMapping& mapping, const mapping::PresetInstance& presetInstance, core::Ref<mapping::CircuitLock> lock,
                 control::CommandSink::Callback callback, void* context);
    ~MidiMapping() override;

    const control::EventMapping& getEventMapping() const noexcept { return eventMapping; }
    int32_t getId() const noexcept { return id; }
    void setId (int32_t newId) noexcept { id = newId; }

    /** Runs the circuit with the event: as event 0 for a mapping of one event, else
        under the index of the first of its events with the event's key. */
    void process (const MidiEvent& event);

    /** The address of the command of the circuit's "action-0"; the invalid address
        when the circuit has none. */
    control::ControlAddress getControlAddress() const;

    /** The preset, the parameters and the mirror option last given. */
    const mapping::PresetInstance& getPresetInstance() const noexcept { return instance; }
    juce::String getPresetName() const { return instance.getPresetName(); }

    /** Another preset builds a new circuit (the name goes with the mapping); the same
        preset only has the instance's parameters applied. The replaced circuit is
        returned, its callback cleared, for the owner to delete outside the lock. */
    std::unique_ptr<mapping::PresetCircuit> setPresetInstance (const mapping::PresetInstance& newInstance);

    const juce::String& getName() const noexcept { return circuit->getName(); }
    void setName (const juce::String& name) { circuit->setName (name); }

    /** After this the circuit sends nothing more. */
    void clearCallback() { circuit->clearCallback(); }

    mapping::PresetCircuit& getCircuit() const noexcept { return *circuit; }

private:
    std::unique_ptr<mapping::PresetCircuit> buildCircuit (const mapping::PresetInstance& from) const;

    const control::EventMapping eventMapping;
    const core::Ref<mapping::CircuitLock> circuitLock;
    const control::CommandSink::Callback commandCallback;
    void* const callbackContext;
    mapping::PresetInstance instance;
    std::unique_ptr<mapping::PresetCircuit> circuit;
    int32_t id = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiMapping)
};
} // namespace midi
