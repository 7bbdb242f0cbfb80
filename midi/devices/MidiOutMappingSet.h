#pragma once

#include "control/mappings/ControlStatePin.h"
#include "control/mappings/OutputMappingSet.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiBufferPin.h"

#include <juce_events/juce_events.h>

#include <memory>
#include <set>

namespace midi
{
class MidiMessageInvoker;

/** The output side of one MIDI controller's mapping, as far as the controller mapping
    wires it: the pins, the message invoker it feeds, the start and stop of the output,
    and the addresses it hands the invoker to refresh. Rendering states into MIDI and the
    device-event sequences come with the output sequences; until then a state on "input"
    and a device event send nothing, and an "output-mappings" element is kept as read and
    written back unchanged, so saving a controller loses none of it.

    Pins: "input" (ControlStatePin), "enablingInput" (LogicPin input, "on"), "output"
    (MidiBufferPin output, wired to the invoker's "midiBuffer"), "enabledPin" (LogicPin
    output, "off": on from the start of the output until after its stop).

    Threads: as every mapping set (MappingSet): states arrive on the state thread, edits
    on the message thread, both under the set's circuit lock; the controller mapping owns
    the set and the invoker, and sets the invoker before it drives the set. */
class MidiOutMappingSet : public control::OutputMappingSet, private juce::AsyncUpdater
{
public:
    explicit MidiOutMappingSet (control::Controller* controller = nullptr);
    ~MidiOutMappingSet() override;

    /** Not owned; null forgets it. Hands it the addresses to refresh at once. */
    void setMessageInvoker (MidiMessageInvoker* invoker);
    MidiMessageInvoker* getMessageInvoker() const noexcept { return messageInvoker; }

    control::ControlStatePin* getInput() const noexcept { return input; }
    mapping::LogicPin* getEnablingInput() const noexcept { return enablingInput; }
    MidiBufferPin* getOutput() const noexcept { return output; }
    mapping::LogicPin* getEnabledPin() const noexcept { return enabledPin; }

    /** The addresses that have output mappings: those of the "mapping" elements read
        whose control alias names a control (retried when mappings are resolved). */
    std::set<control::ControlAddress> getMappedAddresses();

    void inputChanged (mapping::ChipPin* pin) override;
    /** "Startup", "Shutdown" (and "StateRequest"): no sequences are played yet. */
    void sendDeviceEvent (const juce::String& name, int flush) override;

protected:
    bool readXmlLocked (const juce::XmlElement& element, control::AliasTranslator& translator) override;
    std::unique_ptr<juce::XmlElement> createXmlLocked (control::AliasTranslator& translator) override;
    void resolveMappingsLocked (int32_t stamp, control::AliasTranslator& translator) override;
    void clearLocked() override;

private:
    void handleAsyncUpdate() override;
    void readMappedAddresses (control::AliasTranslator& translator);
    void setMappedAddresses (std::set<control::ControlAddress> addresses);

    control::ControlStatePin* const input;
    mapping::LogicPin* const enablingInput;
    MidiBufferPin* const output;
    mapping::LogicPin* const enabledPin;

    MidiMessageInvoker* messageInvoker = nullptr;
    std::unique_ptr<juce::XmlElement> stored;
    std::set<control::ControlAddress> mappedAddresses;

    JUCE_DECLARE_NON_COPYABLE (MidiOutMappingSet)
};
} // namespace midi
