#pragma once

#include "midi/devices/MidiControllerMapping.h"
#include "shell/ProgramSeams.h"

namespace quelbrane_engine
{
/** The program's MIDI controller mapping: the MIDI set-up makes every mapping of this kind.
    A change of its controller stores the set-up's mappings (`storeMidiControllerMappings`). */
class MidiControllerMapping : public midi::MidiControllerMapping
{
public:
    using midi::MidiControllerMapping::MidiControllerMapping;
    void propertiesChanged() override;
};

/** Start-up, once, before any mapping document is read: every preset circuit is built
    with the `mapped` plug-in of the program's folder, and the presets are registered,
    the MIDI ones in the MIDI registry and the keyboard's in theirs, with ids from one
    counter (1 to 52, the keyboard's 26 to 33). The crash folder the program's services
    step installs before. Message thread. */
void registerMappingPresets();
} // namespace quelbrane_engine

namespace quelbrane_program
{
/** The program's start-up and shutdown steps of the MIDI devices: the MIDI controller list
    of the built-in and the user's controllers, the "Midi" settings group, the MIDI set-up
    bound to the control centre with the program's kind of mapping and its stored mappings, the MIDI inputs' device tracking, and their deletion
    at shutdown. The steps of services this program does not contain yet stay those of
    `ProgramSeams`. Message thread. */
class ProgramMidi : public ProgramSeams
{
public:
    /** `quelbrane_engine::registerMappingPresets`. */
    void registerMidiPresets() override;
    void setMidiControllerMappingLimit (int limit) override;
    /** The "Midi" group, its help line pointing to the program's second web address. */
    void addMidiSettings (settings::SettingsManager& manager, int productVariant) override;
    void setMidiAndLayoutTranslator (control::AliasTranslator* translator) override;
    void createMidiControllerList (const std::vector<BuiltInControllerDocument>& documents) override;
    void bindMidiSetup (control::ControlCenter& centre) override;
    void restoreMidiControllerMappings (settings::SettingsManager* manager) override;
    void addPluginMidiInput() override;
    /** After the added "VST MIDI" input is registered, the session's plug-in MIDI device
        opens it and goes to the session's audio processor. */
    void setMidiRoutingMode (int mode) override;
    void deleteMidiControllerList() override;
    /** After every mapping went: the MIDI presets with their editors. */
    void deleteMidiPresetRegistry() override;
    void deleteMidiSetupAndInputs() override;

private:
    control::AliasTranslator* translator = nullptr;
    settings::SettingsManager* restoredInto = nullptr;
    bool pluginMidiInputAdded = false;
};
} // namespace quelbrane_program
