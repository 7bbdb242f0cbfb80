#pragma once

#include "control/chips/CommandSink.h"
#include "control/events/KeyboardEvent.h"
#include "mapping/circuits/KeyboardPresetCircuit.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace control
{
class AliasTranslator;
class ControlCenter;

/** The mappings of the computer keyboard: one live preset circuit per mapped key
    combination, the keys of every target command in mapping order, and the
    mappings read from a document whose control text could not be translated yet.

    A key drives at most one command. The keys of one command are numbered in
    mapping order (the "index" of a key for its command); operations that take a
    command and an index address that list, and an index outside it (other than
    -1 for the last where allowed) does nothing or answers false.

    Reading a document (`readXml`) keeps copies of what it needs from a mapping
    that waits for its control text to be translated (`resolveMappings`), never
    references into the element, which the caller may replace or delete. Every
    mapping of the document that is not taken (waiting, or refused by a check) is
    kept as the element it was read as and written back unchanged (`createXml`),
    so storing an edit never loses what a later start, with its control
    registered or its preset known, would take. Waiting and kept mappings belong
    to the document last read: `clear` and `readXml` drop them, and mapping a key
    by hand drops those of the same key, so a later resolve or read never brings
    back another document's mapping or overrides a newer one.

    Every chip of every preset circuit shares the lock given to `setCircuitLock`
    (the owning mapping set's), under which the owner edits and drives. A removed
    circuit sends nothing more and is kept until the owner takes it
    (`takeRetiredCircuits`) and deletes it with the lock released: its timed chips
    (auto-repeat) wait in their destructors for a timer call under way, and that
    call takes the lock. A circuit removed while one of the circuits is sending a
    command (the command can lead back here, through a modal window or a
    controller change) is not handed out before that delivery and the event that
    caused it are over, since its chips may still be on the stack.

    Not thread-safe by itself: the owner holds the circuit lock around every call
    except the destructor, which deletes every circuit and must run without it. */
class KeyboardMappingCircuit
{
public:
    using CommandCallback = CommandSink::Callback;

    /** Every command a circuit makes goes to the callback with the context. */
    KeyboardMappingCircuit (CommandCallback callback, void* context);
    /** Deletes every circuit and every waiting mapping. */
    virtual ~KeyboardMappingCircuit();

    KeyboardMappingCircuit (const KeyboardMappingCircuit&) = delete;
    KeyboardMappingCircuit& operator= (const KeyboardMappingCircuit&) = delete;

    /** The lock the chips of the circuits built from now on share. */
    void setCircuitLock (core::Ref<mapping::CircuitLock> lock);

    /** Removes every mapping and every waiting mapping. */
    void clear();

    /** The circuits removed since the last call, for the owner to delete once it
        released the lock; none while a delivery or an event run is under way. */
    std::vector<std::unique_ptr<KeyboardPresetCircuit>> takeRetiredCircuits();

    /** Maps the key combination to the command through a circuit of the
        instance's preset, at that index of the command's keys (negative: at the
        end; past the end: at the end). A key mapped before loses its old mapping. */
    void addMapping (const KeyboardEvent& event, const ControlCommand& command, int index, const mapping::PresetInstance& instance);
    /** Removes the mapping of the key (`KeyboardEvent::getKey`); nothing when unmapped. */
    void removeKey (int32_t key);
    void removeAllOf (const KeyboardEvent& event) { removeKey (event.getKey()); }
    /** Removes the command's key at the index (negative: the last one). */
    void removeEvent (const ControlCommand& command, int index);

    /** Gives a mapped key another preset (a new circuit, whose name is empty) or,
        for the same preset, the instance's parameters (the circuit and its name
        stay). The key keeps its index. Nothing for an unmapped key. */
    void changePreset (const KeyboardEvent& event, const mapping::PresetInstance& instance);

    /** How many keys the command has. */
    int getNumEvents (const ControlCommand& command) const;
    /** The command's key combinations in index order (the list is emptied first). */
    void getEvents (const ControlCommand& command, std::vector<KeyboardEvent>& events) const;
    /** The key at the index (negative: the last); false when there is none. */
    bool getEvent (const ControlCommand& command, int index, KeyboardEvent& event) const;
    /** The preset instance of the key at the index (negative: the last). */
    bool getPresetInstance (const ControlCommand& command, int index, mapping::PresetInstance& instance) const;

    /** The address of the command the key is mapped to, with the key's index for
        it; the invalid address (and index -1) when the key is unmapped. */
    ControlAddress findCommandAddress (const KeyboardEvent& event, int& index) const;

    /** The name of the key's mapping; empty when unmapped. */
    juce::String getName (const KeyboardEvent& event) const;
    /** Nothing when the key is unmapped. */
    void setName (const KeyboardEvent& event, const juce::String& name);

    /** Runs the circuit of the event's key, if it is mapped: the commands it makes
        reach the callback before this returns. */
    void processEvent (const KeyboardEvent& event);

    /** Replaces the mappings (and the waiting ones) by those of the "mapping"
        children of an "input-mappings" element. A mapping without a readable
        key, whose control takes no input or is unknown to the centre, that lacks
        its "preset" or "parameters", or names a preset the keyboard preset
        registry does not have, is not taken but kept for `createXml`; one whose
        control text the translator does not read yet waits for
        `resolveMappings`. A key met twice keeps its later mapping. Always true. */
    bool readXml (const juce::XmlElement& element, AliasTranslator& translator, ControlCenter& centre);

    /** An "input-mappings" element with one "mapping" per mapped key, in ascending
        key order; control texts come from the translator. The mappings read but
        not taken (still waiting, or refused) are copies of their elements as read,
        each after the mapping of its key in document order; those without a
        readable key come last. */
    std::unique_ptr<juce::XmlElement> createXml (AliasTranslator& translator) const;

    /** Adds the waiting mappings that now pass every check of `readXml`, marking
        each with the stamp; the others keep waiting. */
    virtual void resolveMappings (AliasTranslator& translator, ControlCenter& centre, int32_t stamp);

    int getNumMappings() const noexcept { return (int) circuitsByKey.size(); }
    /** Mappings read but not resolved yet. */
    int getNumWaitingMappings() const noexcept;
    /** The circuit of a mapped key; null when unmapped. */
    KeyboardPresetCircuit* findCircuit (const KeyboardEvent& event) const;

private:
    /** A mapping read from a document whose control text the translator did not
        read: everything kept as copies. */
    struct PendingMapping
    {
        juce::String name;
        juce::String controlText;
        /** The mapping's "preset" element; null when it had none. */
        std::unique_ptr<juce::XmlElement> preset;
        KeyboardEvent event;
        /** The stamp of the resolve that added it; -1 while it waits. */
        int32_t stamp = -1;
        /** The whole element as read, written back while the mapping waits. */
        std::unique_ptr<juce::XmlElement> element;
        /** Its position among the document's mappings. */
        int order = 0;
    };

    /** A mapping read from a document and refused by a check: kept to be written back. */
    struct UnreadMapping
    {
        std::unique_ptr<juce::XmlElement> element;
        /** None when its key did not read. */
        std::optional<int32_t> key;
        int order = 0;
    };

    using CircuitPointer = std::unique_ptr<KeyboardPresetCircuit>;

    CircuitPointer buildCircuit (const KeyboardEvent& event, const ControlCommand& command, const mapping::PresetInstance& instance);
    /** Unhooks a circuit and keeps it for `takeRetiredCircuits`. */
    void retire (CircuitPointer circuit);
    /** The key at the index of the command's keys (negative: the last); null when none. */
    const int32_t* findKey (const ControlCommand& command, int index) const;
    void dropWaitingMappingsOf (int32_t key);
    void dropUnreadMappingsOf (int32_t key);

    /** Adds a read mapping when its address, preset and parameters pass every
        check; false otherwise. */
    bool addCheckedMapping (const KeyboardEvent& event, const juce::String& name, const ControlAddress& address,
                            const juce::XmlElement* preset, ControlCenter& centre);

    static void deliver (const ControlCommand& command, void* circuit);

    std::map<int32_t, CircuitPointer> circuitsByKey;
    std::map<ControlCommand, std::vector<int32_t>> keysByCommand;
    const CommandCallback commandCallback;
    void* const callbackContext;
    std::vector<PendingMapping> pendingMappings;
    std::vector<UnreadMapping> unreadMappings;

    core::Ref<mapping::CircuitLock> circuitLock { new mapping::CircuitLock() };
    /** Deliveries and event runs under way; removed circuits wait in `retired`. */
    int busy = 0;
    std::vector<CircuitPointer> retired;

    JUCE_LEAK_DETECTOR (KeyboardMappingCircuit)
};
} // namespace control
