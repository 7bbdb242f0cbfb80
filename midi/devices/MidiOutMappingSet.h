#pragma once

#include "control/controllables/ControlDescription.h"
#include "control/mappings/ControlStatePin.h"
#include "control/mappings/OutputMappingSet.h"
#include "control/modifiers/Modifiers.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiBufferPin.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiMappingCircuit.h"
#include "midi/devices/MidiSequence.h"
#include "midi/devices/MidiText.h"

#include <juce_events/juce_events.h>

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace control
{
class ControlCenter;
}

namespace midi
{
class MidiMessageInvoker;



/** The output side of one MIDI controller's mapping: turns the control states
    published to the controller into MIDI messages that light its pads, rings and
    meters, and sends its device events.

    Model: an output table by modifier word (the packed modifier condition), control
    address and output key (value, percent flag), each entry with a sequence (or a
    display text); the device events "Shutdown", "Startup" and "StateRequest", each
    with an optional sequence; the reset messages (every mapped message at value 0),
    whose sequence stands in for a "Startup" or "Shutdown" the document lacks; the
    last state of each mapped address, sent again when the modifiers change.

    A state on "input" picks its entry under the modifiers in force: a Normal or Real
    state the first percent entry (which fills its sequence with the value), a String
    the first display entry, any other the entry of the equal value; the outputs of
    the address are stopped first.

    XML: "output-mappings" with "device-event" ("name") and "mapping" children (a
    "control" with "alias", optional "modifiers" and "value": a value text, "%" with an
    optional span of a Real value, or "miditext"; then the sequence's "midi" elements).
    Mappings whose alias names no control yet wait and are written back as read. A
    display mapping drives the built-in displays its "miditext" elements name.

    Pins: "input" (ControlStatePin), "enablingInput" (LogicPin input, "on"), "output"
    (MidiBufferPin output, wired to the invoker's "midiBuffer"), "enabledPin" (LogicPin
    output, "off": on from the start of the output until after its stop).

    Threads: states arrive on the state thread (holding the circuit lock, as every
    driver of a mapping set); edits, device events, blinks and sequence timers on the
    message thread; modifier changes on the thread that changed the modifier. The
    model (tables, sequences, last states, modifiers) is guarded by the set's own
    re-entrant lock, taken inside the circuit lock, which sequences take for their
    blinks and timer steps, and display texts for their scroll steps. The buffer pin
    hands the messages to the invoker, which has its own lock. */
class MidiOutMappingSet : public control::OutputMappingSet,
                          public control::Modifiable,
                          private juce::AsyncUpdater
{
public:
    /** Neither is owned. Without a control centre every control counts as unknown
        (accepted) and the set follows no modifiers. */
    explicit MidiOutMappingSet (control::Controller* controller = nullptr, control::ControlCenter* centre = nullptr);
    ~MidiOutMappingSet() override;

    /** Not owned; null forgets it. Hands it the addresses to refresh at once. */
    void setMessageInvoker (MidiMessageInvoker* invoker);
    MidiMessageInvoker* getMessageInvoker() const noexcept { return messageInvoker; }

    control::ControlStatePin* getInput() const noexcept { return input; }
    mapping::LogicPin* getEnablingInput() const noexcept { return enablingInput; }
    MidiBufferPin* getOutput() const noexcept { return output; }
    mapping::LogicPin* getEnabledPin() const noexcept { return enabledPin; }

    /** The addresses that own an entry with a sequence or a display text. */
    std::set<control::ControlAddress> getMappedAddresses();
    /** The last state received for a mapped address, if any. */
    std::optional<control::ControlState> getLastState (const control::ControlAddress& address);
    /** The packed modifier condition in force. */
    uint32_t getCurrentModifiers();
    /** The reset messages, in event-key order. */
    std::vector<MidiEvent> getResetEvents();
    /** How many mappings wait for their alias to name a control. */
    int getNumPendingMappings();

    void inputChanged (mapping::ChipPin* pin) override;
    /** Starts the sequence of "Startup", "Shutdown" or "StateRequest"; with flush its
        last message goes out at once on this thread. */
    void sendDeviceEvent (const juce::String& name, int flush) override;
    /** The modifiers in force changed: stops the outputs of the old condition and
        sends the last states of the new one again, while the output is enabled. */
    void modifierChanged (control::Channel<control::Mod> channel, const control::ControlValue& value) override;

    /** Brings the automatic output mappings in line with the input set's mirror list. */
    void updateMirrors (const MirrorList& mirrors);
    void addMirror (const control::ControlAddress& address, const control::Event& event);
    void removeMirror (const control::ControlAddress& address, const control::Event& event);
    bool hasMirror (const control::ControlAddress& address, const control::Event& event);

protected:
    bool readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator) override;
    std::unique_ptr<juce::XmlElement> createXmlLocked (control::AliasTranslator& translator) override;
    void resolveMappingsLocked (int32_t stamp, control::AliasTranslator& translator) override;
    void clearLocked() override;

    /** The control's description: false for a control the centre does not know. */
    virtual bool describeControl (const control::ControlAddress& address, control::ControlDescription& description);

private:
    struct OutputKey
    {
        control::ControlValue value;
        bool percent = false;
        bool operator< (const OutputKey& other) const;
    };
    struct OutputEntry
    {
        std::unique_ptr<MidiSequence> sequence;
        std::unique_ptr<MidiText> display;
        int valueSpan = 0;
    };
    using EntryMap = std::map<OutputKey, OutputEntry>;
    using AddressMap = std::map<control::ControlAddress, EntryMap>;

    struct PendingMapping
    {
        juce::String alias;
        int32_t marker = -1;
        std::unique_ptr<juce::XmlElement> mapping;
    };

    void handleAsyncUpdate() override;
    /** False when the mapping is skipped. */
    bool readMapping (const control::ControlAddress& address, const juce::XmlElement& controlElement,
                     const juce::XmlElement& mapping, bool knownOnly);
    void addResetEvent (const MidiEvent& event);
    void addResetEventsOf (const OutputEntry& entry);
    void rebuildResetSequence();
    void stopOutputs (const control::ControlAddress& address);
    void sendState (const control::ControlState& state);
    void clearModel();
    std::unique_ptr<MidiSequence> makeSequence();
    std::unique_ptr<MidiText> makeDisplayText();
    void publishMappedAddresses();
    bool findMirror (const control::ControlAddress& address, const MidiEvent& event, uint32_t& word,
                     OutputKey& offKey, OutputKey& onKey);

    control::ControlCenter* const controlCenter;
    control::ControlStatePin* const input;
    mapping::LogicPin* const enablingInput;
    MidiBufferPin* const output;
    mapping::LogicPin* const enabledPin;

    juce::CriticalSection lock;
    MidiMessageInvoker* messageInvoker = nullptr;
    std::vector<PendingMapping> pendingMappings;
    std::map<juce::String, std::unique_ptr<MidiSequence>> deviceEvents;
    std::unique_ptr<MidiSequence> resetSequence;
    /** The device events the reset sequence stands in for (not owned by them). */
    std::set<juce::String> resetSequenceUsers;
    std::vector<MidiEvent> resetEvents;
    uint32_t currentModifiers = 0;
    std::map<control::ControlAddress, control::ControlState> lastStates;
    std::set<control::ControlAddress> mappedAddresses;
    std::map<uint32_t, AddressMap> outputTable;

    JUCE_DECLARE_NON_COPYABLE (MidiOutMappingSet)
};
} // namespace midi
