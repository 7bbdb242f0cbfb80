#pragma once

#include "control/centre/StateChangeListener.h"
#include "foundation/core/Singleton.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiControllerMapping.h"

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>
#include <utility>
#include <vector>

namespace control
{
class AliasTranslator;
class ControlCenter;
} // namespace control

namespace midi
{
/** The program's MIDI controller mappings, one per MIDI input device name. It follows the
    list the MIDI inputs publish: a device newly listed gets a mapping, made on the spot
    with the controller the MIDI controller list knows for it (at most the mapping limit,
    9 unless the program sets it); a device no longer listed leaves its mapping unplugged;
    one that comes back is attached to its mapping again. It hands every control state to
    every mapping (the controllers' feedback), except a state that only echoes what a
    controller just sent. When it goes, each mapping sends its "Shutdown" device event.

    Pins: input "midiInputsPin" (string array, connected at construction to the MIDI
    inputs' "midiInputs"), output "changeTrigger" (fired, on the message thread, after each
    change of the registry or the devices).

    Threads: message thread, except `controlStateChanged` on the control centre's state
    thread, which walks the registry under a lock that the registry's changes take too;
    mappings leave the registry on the message thread, and a removed mapping is released
    outside that lock. */
class MidiSetup : public mapping::Chip,
                  public core::Singleton<MidiSetup>,
                  public control::StateChangeListener,
                  private juce::AsyncUpdater
{
public:
    using Factory = std::function<core::Ref<MidiControllerMapping> (control::ControlCenter&, control::AliasTranslator&)>;

    ~MidiSetup() override;

    /** Registers the set-up as the centre's state listener (once). */
    void setControlCenter (control::ControlCenter* centre);
    control::ControlCenter* getControlCenter() const noexcept { return controlCenter; }
    void setAliasTranslator (control::AliasTranslator* translator) noexcept { aliasTranslator = translator; }
    void setFactory (Factory newFactory) { factory = std::move (newFactory); }
    /** The limit becomes n + 1. */
    static void setControllerMappingLimit (int n) noexcept;
    static int getControllerMappingLimit() noexcept;

    /** The factory's mapping, or a plain MIDI controller mapping; null while no control
        centre and translator are set. */
    core::Ref<MidiControllerMapping> newControllerMapping();
    /** A mapping for the devices, enabled both ways, 14-bit pairing off, with the
        controller the MIDI controller list knows for the input; registered. */
    core::Ref<MidiControllerMapping> createControllerMapping (const juce::String& inputName, const juce::String& outputName);
    /** Registers the mapping under its device name unless one is there already. */
    void addControllerMapping (core::Ref<MidiControllerMapping> mapping);
    /** Removes it and fires "changeTrigger" before returning. */
    void removeControllerMapping (const MidiControllerMapping* mapping);
    /** Removes the mapping registered under the given mapping's device name; no trigger. */
    void removeControllerMappingByName (const MidiControllerMapping* mapping);
    int getControllerMappingCount() const;
    core::Ref<MidiControllerMapping> getControllerMapping (int index) const;
    core::Ref<MidiControllerMapping> findControllerMapping (const juce::String& deviceName) const;

    /** (input open, output open) for an input device name. */
    std::pair<bool, bool> getDeviceStatus (const juce::String& inputName) const;

    /** The output paired with an input: the output of the same device identifier, else
        the input name with " IN"/" in"/" In" or " INPUT"/" input"/" Input" turned into
        its output form, else the input name. */
    static juce::String pairedOutputName (const juce::String& inputName);

    void inputChanged (mapping::ChipPin* pin) override;
    void controlStateChanged (const control::ControlState& state) override;

    mapping::StringArrayPin* getMidiInputsPin() const noexcept { return midiInputsPin; }
    mapping::TriggerPin* getChangeTrigger() const noexcept { return changeTrigger; }

private:
    friend class core::Singleton<MidiSetup>;
    MidiSetup();

    void devicesChanged (const juce::StringArray& names);
    void handleAsyncUpdate() override;
    static void setPins (MidiControllerMapping& mapping, const juce::String& inputName, const juce::String& outputName);

    mapping::StringArrayPin* const midiInputsPin;
    mapping::TriggerPin* const changeTrigger;
    control::ControlCenter* controlCenter = nullptr;
    control::AliasTranslator* aliasTranslator = nullptr;
    Factory factory;

    // The registry, in registration order, each under its device name; changed on the
    // message thread, walked on the state thread.
    mutable std::mutex registryLock;
    std::vector<std::pair<juce::String, core::Ref<MidiControllerMapping>>> registry;

    JUCE_DECLARE_NON_COPYABLE (MidiSetup)
};
} // namespace midi
