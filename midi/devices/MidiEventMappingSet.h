#pragma once

#include "control/mappings/EventMappingSet.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiMappingCircuit.h"
#include "midi/devices/MidiPresetRegistry.h"

namespace midi
{
/** The input mapping set of one MIDI controller ("midiMappings"): the controller's
    event queue puts every incoming `MidiEvent`, stamped with the modifier state in
    force, on "input"; the set runs the preset circuits of the mappings that match
    the event's key, and their commands go to the control centre
    (`EventMappingSet::sendCommand`) on that thread.

    Pins (inputs, in this order): "input" (`MidiEventPin`, normal mode),
    "inputModifiersOnly" (`MidiEventPin`: only mappings whose first target is a
    modifier run), "noTakeOver" and "allTakeOver" (`TriggerPin`: every "Direct
    Fader/Knob" mapping switches to the plain or the take-over action; listeners
    are told). The base adds the output "output".

    One event may drive several mappings (`allowsSharedEvents`), in the order they
    were added; the keys several mappings share are the set's extra events. An
    event under a modifier state that no mapping takes falls back to the mappings
    without modifiers; the controls of the element's mappings under other modifier
    states then have their take-over state reset in the control centre, so that the
    control is picked up again when the element comes back to them.

    Besides the mappings the set keeps the controller's 14-bit pair table (handed to
    the MIDI input with `applyPairTable`) and the mirror list (read by the output
    set). Its file form is the "input-mappings" element (`MidiMappingCircuit`).
    Mappings read before their preset was registered are taken when the MIDI
    preset registry (the process-wide one at construction) registers it; listeners
    are told then, on the registering thread.

    Threads: `processEvent` runs on the thread that sets "input", the MIDI input
    thread; edits, reading, writing, learn and take-over switches run on the message
    thread. Every operation holds the set's circuit lock, which every chip of every
    mapping's circuit shares, so timed chips (message thread) and events (MIDI
    thread) never run a circuit at the same time as each other or an edit. What an
    operation took out of the circuit is deleted after the lock is released, and
    listeners are told after it, on the thread that made the change. */
class MidiEventMappingSet : public control::EventMappingSet,
                            private MidiPresetRegistry::Listener
{
public:
    explicit MidiEventMappingSet (control::ControlCenter& centre);
    ~MidiEventMappingSet() override;

    void inputChanged (mapping::ChipPin* pin) override;

    using control::EventMappingSet::getInputPin;
    MidiEventPin* getInputPin() const noexcept { return input; }
    MidiEventPin* getModifiersOnlyPin() const noexcept { return inputModifiersOnly; }
    mapping::TriggerPin* getNoTakeOverPin() const noexcept { return noTakeOver; }
    mapping::TriggerPin* getAllTakeOverPin() const noexcept { return allTakeOver; }

    /** Runs only the event's mappings whose first target is a modifier. */
    void processModifierEvent (const MidiEvent& event);

    /** Switches every "Direct Fader/Knob" mapping to "SetNormalTakeOver" (true) or
        "SetNormal" (false); then listeners are told. */
    void setTakeOverMode (bool takeOver);

    /** The pairs the MIDI input is to join, read under the lock. */
    std::vector<MidiPair> getPairsToApply();
    /** Clears the target and gives it the pairs. The target is called after the
        circuit lock is released: the MIDI input may hold a lock of its own while it
        hands events to this set. */
    void applyPairTable (MidiPairTarget& target);

    /** A copy of the mirror list. */
    MirrorList getMirrorList();
    /** How many mappings the set holds, and how many read mappings may still be taken. */
    int getNumMappings();
    int getNumWaitingMappings();
    /** The id the last added mapping got. */
    int32_t getLastMappingId();

    //==============================================================================
    /** "midiMappings". */
    juce::String getName() const override;
    void decorateMappingButton (juce::Button& button) override;
    /** True when the first target is neither a modifier nor a control the centre knows. */
    bool isUnresolvedTarget (const control::EventMapping& mapping) override;
    bool allowsSharedEvents() const override { return true; }
    /** Keeps the output set of the same controller (not owned); null forgets it. */
    void setOutputMappingSet (control::OutputMappingSet* outputSet) override;
    control::OutputMappingSet* getOutputMappingSet() const noexcept { return outputMappingSet; }
    /** Whether a key is shared by several mappings. */
    bool hasExtraEvents() const override;
    /** One event for each shared key, in key order. */
    EventList getExtraEvents() const override;
    EventList getExtraEventsFor (const control::Event&) const override { return {}; }

    /** The mappings themselves; hold the circuit lock while using them. */
    MidiMappingCircuit& getMappingCircuit() noexcept { return circuit; }

protected:
    bool readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator) override;
    std::unique_ptr<juce::XmlElement> createXmlLocked (control::AliasTranslator& translator) override;
    void resolveMappingsLocked (int32_t stamp, control::AliasTranslator& translator) override;
    void clearLocked() override;
    void circuitLockReleased() override;

    void addMappingLocked (const control::EventMapping& mapping, const mapping::PresetInstance& preset, int32_t position) override;
    void removeEventLocked (const control::EventMapping& mapping, int32_t position) override;
    int getNumEventsLocked (const control::EventMapping& mapping) override;
    bool getEventMappingLocked (const control::EventMapping& mapping, int32_t position, control::EventMapping& result) override;
    bool drivesModifierLocked (const control::Event& event) override;
    void removeAllOfLocked (const control::Event& event) override;
    void setPresetLocked (const control::EventMapping& mapping, int32_t position, const mapping::PresetInstance& preset) override;
    bool getPresetLocked (const control::EventMapping& mapping, int32_t position, mapping::PresetInstance& preset) override;
    bool findMappingsLocked (const control::Event& event, std::vector<control::EventMapping>& mappings,
                             std::vector<int32_t>& positions) override;
    void processEventLocked (const control::Event& event) override;
    void setEventNameLocked (const control::EventMapping& mapping, int32_t position, const juce::String& name) override;
    juce::String getEventNameLocked (const control::EventMapping& mapping, int32_t position) override;

private:
    void midiPresetRegistered (mapping::MappingPreset& preset) override;
    static void resetTakeOver (const control::ControlAddress& address, void* set);

    MidiEventPin* const input;
    MidiEventPin* const inputModifiersOnly;
    mapping::TriggerPin* const noTakeOver;
    mapping::TriggerPin* const allTakeOver;
    control::OutputMappingSet* outputMappingSet = nullptr;
    MidiMappingCircuit circuit;
    MidiPresetRegistry* const presetRegistry;
    /** A change made under the lock that listeners hear of once it is released. */
    bool changedUnderLock = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MidiEventMappingSet)
};
} // namespace midi
