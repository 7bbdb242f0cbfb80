#pragma once

#include "control/mappings/EventMapping.h"
#include "mapping/editors/PresetListModel.h"
#include "midi/devices/MidiEvent.h"
#include "midi/devices/MidiPresetRegistry.h"

namespace control
{
class ControlCenter;
}

namespace midi
{
/** Finds the presets of a MIDI preset list in the MIDI preset registry. */
class MidiPresetListAdaptor : public mapping::IdentifiablePresetListAdaptor
{
public:
    /** The registry is not owned and outlives the adaptor. */
    explicit MidiPresetListAdaptor (MidiPresetRegistry& registry) : registry (registry) {}

    /** The list passes ids as signed 32-bit numbers; they widen with their sign. */
    mapping::MappingPreset* getPresetById (int32_t id) const;
    mapping::MappingPreset* getPreset (trelm::Id id) override;

private:
    MidiPresetRegistry& registry;
};

/** The MIDI presets a learn window offers for one target mapping.

    For one captured MIDI event (`buildSingleEventList`) it lists, in registry order,
    the single-event presets that read that kind of event and drive a control of the
    target's value type; for a target of a named control kind, such as "ScratchJog"
    (`buildComplexList`), the complex presets of that kind. The list is empty until one
    of the two fills it.

    It also keeps the presets' "Auto MIDI OUT" option in step: the option is available
    when the target control has a state, and it is on for a new mapping, or as the
    edited mapping's mirror flag says.

    Made by a MIDI live mapper for one learn run and deleted with it. Message thread
    only, like its presets' editors. */
class MidiPresetListModel : public mapping::PresetListModel
{
public:
    /** Copies the target mapping; the centre and the registry are not owned and outlive
        the model. */
    MidiPresetListModel (control::ControlCenter& centre, const control::EventMapping& mapping,
                         MidiPresetRegistry& registry);

    /** Whether presets of that control kind drive the target's value type. */
    bool acceptsControlKind (int kind) const;
    /** Whether a preset of that input event kind reads the event. */
    static bool acceptsEventKind (const MidiEvent& event, int kind);

    /** Lists the single-event presets that fit the event and the target; the selection
        stays when its preset is still listed. */
    void buildSingleEventList (const MidiEvent& event);
    /** Lists the complex presets of the target's control kind; nothing changes for a
        target without a kind name. */
    void buildComplexList();

    /** Selects the instance's preset (none when it is not listed) and loads the
        instance's options into its editors. Returns the selected preset, or null. */
    mapping::MappingPreset* selectPresetOf (const mapping::PresetInstance& instance);
    /** Shows an edited mapping: the presets that fit its event, its preset selected
        with its options loaded before the listeners hear of the selection. */
    void showMapping (const control::EventMapping& mapping, const mapping::PresetInstance& instance);

    bool isComplexList() const noexcept { return complexList; }
    bool isMirrorAvailable() const noexcept { return mirrorAvailable; }
    bool getMirrorValue() const noexcept { return mirrorValue; }

private:
    int indexOfPreset (const mapping::MappingPreset* preset) const;
    static void requestOptionEditors (mapping::MappingPreset& preset);

    control::ControlCenter& controlCenter;
    MidiPresetRegistry& registry;
    const control::EventMapping mapping;
    bool complexList = false;
    bool mirrorAvailable = false;
    bool mirrorValue = true;

    JUCE_DECLARE_NON_COPYABLE (MidiPresetListModel)
};
} // namespace midi
