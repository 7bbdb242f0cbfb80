#pragma once

#include "control/mappings/EventMappingSet.h"
#include "mapping/circuits/KeyboardMappingCircuit.h"

namespace control
{
/** The input mapping set of the computer keyboard ("KeyboardMappings"): key
    events arrive on its "input" pin (connected to the key-event pool's "output"),
    and the preset circuit of the event's key turns each press and release into
    commands for the control centre (`EventMappingSet::sendCommand`).

    A key drives at most one command (`allowsSharedEvents` is false); a command may
    have several keys, numbered in mapping order. The mappings live in a
    `KeyboardMappingCircuit`, whose preset circuits all share this set's circuit
    lock: the pool that feeds the set takes the same lock, so a key is never run
    while the set is being edited, and no edit happens while a key runs.

    Controller documents keep the mappings as an "input-mappings" element of
    "mapping" children ("name", "control" text, "keyboard" keys, "preset" with
    its "parameters"); reading one replaces every mapping. Listeners are told of
    every change that a written document would show, a new name included.

    Built and edited on the message thread, which also delivers the keys; every
    operation holds the circuit lock (see `MappingSet`). */
class KeyboardEventMappingSet : public EventMappingSet
{
public:
    explicit KeyboardEventMappingSet (ControlCenter& centre);
    ~KeyboardEventMappingSet() override;

    /** Runs the event of "input" through its key's circuit. */
    void inputChanged (mapping::ChipPin* pin) override;

    using EventMappingSet::getInputPin;
    /** The "input" pin. */
    KeyboardEventPin* getInputPin() const noexcept { return input; }

    /** "KeyboardMappings". */
    juce::String getName() const override;
    void decorateMappingButton (juce::Button& button) override;
    /** True when the first target is neither a modifier nor a control the centre knows. */
    bool isUnresolvedTarget (const EventMapping& mapping) override;
    /** False for a modifier channel and for a control of a group: a key drives
        one ordinary control. */
    bool acceptsMapping (const EventMapping& mapping) override;
    bool allowsSharedEvents() const override { return false; }
    bool hasExtraEvents() const override { return false; }
    EventList getExtraEvents() const override { return {}; }
    EventList getExtraEventsFor (const Event&) const override { return {}; }

    /** The mappings themselves; hold the circuit lock while using them. */
    KeyboardMappingCircuit& getMappingCircuit() noexcept { return circuit; }

    /** How many keys are mapped, and how many read mappings wait for their control. */
    int getNumMappings();
    int getNumWaitingMappings();

protected:
    bool readXmlLocked (const juce::XmlElement& element, AliasTranslator& translator) override;
    std::unique_ptr<juce::XmlElement> createXmlLocked (AliasTranslator& translator) override;
    void resolveMappingsLocked (int32_t stamp, AliasTranslator& translator) override;
    void clearLocked() override;
    /** Deletes the circuits the operation removed, outside the lock. */
    void circuitLockReleased() override;

    void addMappingLocked (const EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position) override;
    void removeEventLocked (const EventMapping& mapping, int32_t position) override;
    int getNumEventsLocked (const EventMapping& mapping) override;
    bool getEventMappingLocked (const EventMapping& mapping, int32_t position, EventMapping& result) override;
    bool drivesModifierLocked (const Event& event) override;
    void removeAllOfLocked (const Event& event) override;
    void setPresetLocked (const EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset) override;
    bool getPresetLocked (const EventMapping& mapping, int32_t position, mapping::PresetInstance& preset) override;
    bool findMappingsLocked (const Event& event, std::vector<EventMapping>& mappings, std::vector<int32_t>& positions) override;
    void processEventLocked (const Event& event) override;
    void setEventNameLocked (const EventMapping& mapping, int32_t position, const juce::String& name) override;
    juce::String getEventNameLocked (const EventMapping& mapping, int32_t position) override;

private:
    /** The key combination a mapping names: its first event, or else the key at
        that position of its first command's keys. */
    bool findEvent (const EventMapping& mapping, int32_t position, KeyboardEvent& event) const;

    KeyboardEventPin* const input;
    KeyboardMappingCircuit circuit;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardEventMappingSet)
};
} // namespace control
