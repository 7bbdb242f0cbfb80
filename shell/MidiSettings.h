#pragma once

#include "framework/settings/PropertyEditors.h"
#include "framework/settings/PropertyPage.h"
#include "framework/settings/SettingsGroups.h"
#include "mapping/core/Chip.h"
#include "mapping/core/Pins.h"
#include "midi/devices/MidiControllerMapping.h"
#include "midi/editors/MidiSetupComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace control
{
class AliasTranslator;
class ControlCenter;
} // namespace control

namespace settings
{
class SettingsManager;
}

namespace quelbrane_engine
{
/** The link the MIDI page shows while no MIDI device is known, to the maker's list of
    devices known to work: "Or check device compatibility list on" the host, with a link
    to the address. Both are deployment values. */
struct MidiHelpLink
{
    juce::String host;
    juce::URL address;
};

/** The "Midi" preference page: the "Enable Velocity" label and its toggle, bound to the
    manager's own value of "MIDI Velocity Enabled", above the MIDI set-up panel (a tab
    per controller of the MIDI set-up, `midi::MidiSetupComponent`), which is given the help
    link. Owns and deletes its children. The manager outlives the page. Message thread only. */
class MidiSettingsContainer : public juce::Component
{
public:
    MidiSettingsContainer (settings::SettingsManager& manager, const MidiHelpLink& help);
    ~MidiSettingsContainer() override;

    /** Null while "MIDI Velocity Enabled" is not registered. */
    juce::Component* getToggle() const noexcept { return toggle.get(); }
    settings::SettingsLabel& getLabel() noexcept { return label; }
    midi::MidiSetupComponent& getPanel() noexcept { return *panel; }

    void resized() override;

private:
    std::unique_ptr<juce::Component> toggle;
    settings::SettingsLabel label;
    const settings::BoolPropertyEditor editor;
    core::Ref<midi::MidiSetupComponent> panel;

    JUCE_DECLARE_NON_COPYABLE (MidiSettingsContainer)
};

/** The program's "Midi" settings group, also a chip whose input "changePin" is fed by
    the MIDI set-up's "changeTrigger" (the set-up is made at construction when there is
    none): every change of the set-up runs `storeMidiControllerMappings`. While it lives,
    the stored mappings are written into its manager, which owns it. Message thread only. */
class MidiSettings : public settings::MidiSettings, public mapping::Chip
{
public:
    MidiSettings (settings::SettingsManager& manager, const MidiHelpLink& help);
    ~MidiSettings() override;

    /** A new `MidiSettingsContainer`, owned by the caller. */
    juce::Component* createComponent() override;

    void inputChanged (mapping::ChipPin* pin) override;

    mapping::TriggerPin* getChangePin() const noexcept { return changePin; }

private:
    settings::SettingsManager& manager;
    const MidiHelpLink help;
    mapping::TriggerPin* const changePin;

    JUCE_DECLARE_NON_COPYABLE (MidiSettings)
};

/** The MIDI set-up's factory: a `quelbrane_engine::MidiControllerMapping`. */
core::Ref<midi::MidiControllerMapping> createMidiControllerMapping (control::ControlCenter& centre,
                                                                   control::AliasTranslator& translator);

/** Engine start: rebuilds the mappings of the eight stored slots ("midiControllerMapping"
    0 to 7) in the MIDI set-up, and from then on lets `storeMidiControllerMappings` write
    into this manager. All eight slots are read before any mapping is made, so what the
    set-up reports while they are made changes none of them. A slot without device names
    is skipped; one with only an output name makes a mapping that is not registered. The
    controller is the one of the stored id, else the one the MIDI controller list gives
    for the input name; the forced flag becomes the mapping's mode. A second run replaces
    the set-up's mapping of each stored input. Message thread, after the set-up is bound
    to the control centre. */
void restoreMidiControllerMappings (settings::SettingsManager& manager);

/** Writes the first eight registered mappings of the MIDI set-up into their slots and the
    empty mapping into the slots beyond them; nothing before the first restore, while a
    restore runs, or once the manager's group has gone. Message thread. */
void storeMidiControllerMappings();

/** Stops the store writing into the manager (it is going). */
void forgetMidiSettingsManager (const settings::SettingsManager& manager);
} // namespace quelbrane_engine
