#pragma once

#include "midi/devices/MidiMapping.h"
#include "midi/devices/MidiPairTable.h"

#include <map>
#include <optional>
#include <set>
#include <vector>

namespace control
{
class AliasTranslator;
class ControlCenter;
} // namespace control

namespace midi
{
/** An output mapping of the controller's feedback that an input mapping asks for:
    the target, the event it was made from and whether the feedback is automatic. */
struct MirrorEntry
{
    control::ControlAddress address;
    MidiEvent event { juce::MidiMessage (0x90, 0, 0) };
    bool automatic = false;
};

/** Event key to mirror entry. */
using MirrorList = std::map<int32_t, MirrorEntry>;

/** The mappings of one MIDI controller and the tables that find them: by event
    key (several mappings may share one), by target (the commands of a mapping, in
    position order) and by id (ids grow for the life of the circuit, also across
    `clear`), with the mirror list, the 14-bit pair table and the mappings read from
    a document that could not be taken yet.

    Matching: the mappings of an event are those filed under exactly its key, in
    the order they were added; those of a controller element are those whose key
    agrees with it in the low 20 bits (any modifier state).

    A document's mappings that wait for a control the translator does not know yet
    (`resolveMappings`) or for a preset not registered yet (`resolvePreset`), and
    those refused by a check, are kept as copies of their elements (never references
    into the caller's document) and written back unchanged after the others, so a
    store after an edit loses none of them. They belong to the document last read:
    `clear` and `readXml` drop them.

    Removed mappings and replaced circuits send nothing more and wait until the
    owner takes them (`takeRetired`) to delete them with the circuit lock released;
    none is handed out while an event or a command delivery is under way, since
    their chips may be on the stack.

    Not thread-safe by itself: the owner holds the circuit lock around every call
    except the destructor, which must run without it. */
class MidiMappingCircuit
{
public:
    using CommandCallback = control::CommandSink::Callback;
    /** Told of each control of the element's other mappings that an event did not touch. */
    using UntouchedCallback = void (*) (const control::ControlAddress& address, void* context);

    MidiMappingCircuit (CommandCallback commandCallback, UntouchedCallback untouchedCallback, void* context);
    ~MidiMappingCircuit();

    MidiMappingCircuit (const MidiMappingCircuit&) = delete;
    MidiMappingCircuit& operator= (const MidiMappingCircuit&) = delete;

    /** The lock the chips of the circuits built from now on share. */
    void setCircuitLock (core::Ref<mapping::CircuitLock> lock);

    /** Removes every mapping, the mirror list, the pair table and the mappings kept
        from a document. */
    void clear();

    /** Adds a mapping of the target's events and commands with a circuit of the
        instance, at that position of the target's mappings (negative, or past the
        end: the end). The mapping's id; -1, with nothing added, when it has no
        command, no preset or an event that is not a MIDI event. */
    int32_t addMapping (const control::EventMapping& target, int position, const mapping::PresetInstance& instance);
    /** Nothing for an id no mapping has. */
    void removeMapping (int32_t id);

    /** The mapping at that position of the target's mappings (negative: the last);
        null when there is none. */
    MidiMapping* findMapping (const control::EventMapping& target, int position) const;
    int getNumMappings (const control::EventMapping& target) const;
    int getNumMappings() const noexcept { return (int) mappings.size(); }
    /** In the order of adding. */
    const std::vector<MidiMapping::Ptr>& getMappings() const noexcept { return mappings; }

    bool isEventMappedToModifier (const MidiEvent& event) const;
    void removeMappingsOfEvent (const MidiEvent& event);
    /** For each mapping of the event, a copy of its event mapping and its position
        among the mappings of its target; true when there was one. */
    bool findMappingsOfEvent (const MidiEvent& event, std::vector<control::EventMapping>& targets, std::vector<int32_t>& positions) const;

    /** Gives the mapping another preset or other parameters (see `MidiMapping`) and
        updates its mirror entry. */
    void setMappingPreset (MidiMapping& mapping, const mapping::PresetInstance& instance);

    /** Runs the event through its mappings; in modifier-only mode only those whose
        first target is a modifier. An event under a modifier state that no mapping
        takes falls back to the mappings of the same event without modifiers, unless
        one of those has another event that is mapped under the event's state. Then
        the controls of the element's other mappings are reported untouched. */
    void processEvent (const MidiEvent& event, bool modifiersOnly);

    /** Every "Direct Fader/Knob" mapping gets the action "SetNormalTakeOver" (true)
        or "SetNormal" (false) as the whole parameter map of its "action-0". */
    void setTakeOverMode (bool takeOver);

    const MirrorList& getMirrorList() const noexcept { return mirrorList; }
    /** Keys that more than one mapping uses, in key order. */
    const std::set<int32_t>& getSharedKeys() const noexcept { return sharedKeys; }
    int32_t getLastMappingId() const noexcept { return lastMappingId; }

    MidiPairTable& getPairTable() noexcept { return pairTable; }
    const MidiPairTable& getPairTable() const noexcept { return pairTable; }

    //==============================================================================
    // The "input-mappings" element of controller documents.

    /** Replaces everything by the element's pair tables and mappings. A mapping is
        taken when it has a "midi" event that reads, a control that the translator
        reads and the centre describes as an input, and a "preset" with "parameters"
        whose name the MIDI preset registry knows. A mapping whose control text does
        not translate waits for `resolveMappings`, one whose preset is not registered
        waits for `resolvePreset`; other controls are dropped, and a mapping left
        without control, event, preset or parameters is kept only to be written back.
        Older files' modifier mappings with "Integer" presets are read as "Modifier"
        ones. Always true. */
    bool readXml (const juce::XmlElement& element, control::AliasTranslator& translator, control::ControlCenter& centre);
    /** The pair tables, one "mapping" per mapping in the order of adding, then the
        kept mappings as they were read, in document order. */
    std::unique_ptr<juce::XmlElement> createXml (control::AliasTranslator& translator) const;
    /** Takes the waiting mappings that now pass every check; the others keep
        waiting. True when one was added. */
    bool resolveMappings (control::AliasTranslator& translator, control::ControlCenter& centre);
    /** Takes the mappings that waited for a preset of that name. True when one was added. */
    bool resolvePreset (const juce::String& presetName);
    /** Mappings read but not taken that may still be. */
    int getNumWaitingMappings() const;

    /** The removed mappings and replaced circuits, for the owner to delete once it
        released the lock; none while an event or a delivery is under way. */
    struct Retired
    {
        std::vector<MidiMapping::Ptr> mappings;
        std::vector<std::unique_ptr<mapping::PresetCircuit>> circuits;
    };
    Retired takeRetired();

private:
    /** A mapping of a read document that was not taken. */
    struct KeptMapping
    {
        enum class Wait
        {
            nothing,
            control,
            preset
        };

        /** A copy of the element as read, with older names converted. */
        std::unique_ptr<juce::XmlElement> element;
        Wait wait = Wait::nothing;
        /** What was read of it when only the preset was missing. */
        std::optional<control::EventMapping> mapping;
    };

    struct TargetLess
    {
        bool operator() (const std::vector<control::ControlCommand>& a, const std::vector<control::ControlCommand>& b) const;
    };

    /** Reads one "mapping" element: added, or described in `kept`. */
    bool readMapping (const juce::XmlElement& element, control::AliasTranslator& translator, control::ControlCenter& centre,
                      KeptMapping& kept);
    /** Adds a read mapping whose preset element is `preset`; false when the preset
        has no parameters or is not registered. */
    bool addReadMapping (const control::EventMapping& mapping, const juce::XmlElement& preset, const juce::String& name);

    void collectMappingsOf (int32_t key, std::vector<MidiMapping*>& found) const;
    bool hasMappingsOf (int32_t key) const { return keyIndex.find (key) != keyIndex.end(); }
    int findPosition (const MidiMapping& mapping) const;
    void updateSharedKey (int32_t key);
    void updateMirror (const MidiMapping& mapping);
    void retire (MidiMapping::Ptr mapping);

    static void deliver (const control::ControlCommand& command, void* circuit);

    std::vector<MidiMapping::Ptr> mappings;
    std::map<int32_t, MidiMapping*> mappingsById;
    std::multimap<int32_t, int32_t> keyIndex;
    std::set<int32_t> sharedKeys;
    std::map<std::vector<control::ControlCommand>, std::vector<int32_t>, TargetLess> targetIndex;
    MirrorList mirrorList;
    int32_t lastMappingId = 0;
    MidiPairTable pairTable;
    std::vector<KeptMapping> keptMappings;

    const CommandCallback commandCallback;
    const UntouchedCallback untouchedCallback;
    void* const callbackContext;

    core::Ref<mapping::CircuitLock> circuitLock { new mapping::CircuitLock() };
    /** Deliveries and event runs under way; removed mappings wait in `retired`. */
    int busy = 0;
    Retired retired;

    JUCE_LEAK_DETECTOR (MidiMappingCircuit)
};
} // namespace midi
