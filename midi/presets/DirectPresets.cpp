/*
 * Builds the presets that set a control to a chosen value, by telling the shared base which graph,
 * event kind, control kind and options each one has. Where a preset exists in a plain and an "(as
 * Note)" form, one base class holds the graph and options, and two small subclasses give it the
 * name, the mode and the event kind. The mode is fixed at construction and read when the fixed
 * entries are stored, where it decides whether a controller is to be taken as a note.
 */
#include "midi/presets/DirectPresets.h"

#include "midi/presets/MidiPresetOptions.h"

namespace midi
{
namespace direct_presets
{
std::unique_ptr<mapping::MappingOptionEditor> integerValue() { return preset_options::wholeValue ("integer", -100, 100); }
// Zero is allowed here, since a press may set the modifier channel to 0.
std::unique_ptr<mapping::MappingOptionEditor> directModifierValue() { return preset_options::wholeValue ("modifier", 0, 7); }
// Starts at 1 because the release gives 0: a held value of 0 would make press and release the
// same.
std::unique_ptr<mapping::MappingOptionEditor> heldModifierValue() { return preset_options::wholeValue ("incoming", 1, 7); }
// Goes to the same parameter as the direct modifier's value, but the editor offers no 0.
std::unique_ptr<mapping::MappingOptionEditor> toggledModifierValue() { return preset_options::wholeValue ("modifier", 1, 7); }
} // namespace direct_presets

namespace dp = direct_presets;

DirectNormalButtonPreset::DirectNormalButtonPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("direct-normal-button.xml"), noteEvents, normalControl,
                         { { "action-0", &preset_options::percentValue } })
{
}

// Mode and event kind are separate arguments that have to agree: the subclasses pair plainMode
// with noteEvents and asNoteMode with controllerEvents.
DirectIntegerButtonPresetBase::DirectIntegerButtonPresetBase (const juce::String& name, trelm::Id id, int presetMode,
                                                              int eventKind)
    : MidiMappingPreset (name, id, graphResource ("direct-integer-button.xml"), eventKind, integerControl,
                         { { "action-0", &dp::integerValue } }),
      mode (presetMode)
{
}

void DirectIntegerButtonPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    // Called with the result of the comparison in both modes, so the plain form passes false
    // instead of skipping the call.
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

DirectIntegerButtonPreset::DirectIntegerButtonPreset (trelm::Id id)
    : DirectIntegerButtonPresetBase (displayName, id, plainMode, noteEvents)
{
}

NormalAsLogicDirectIntegerButtonPreset::NormalAsLogicDirectIntegerButtonPreset (trelm::Id id)
    : DirectIntegerButtonPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

DirectModifierButtonPresetBase::DirectModifierButtonPresetBase (const juce::String& name, trelm::Id id, int presetMode,
                                                                int eventKind)
    : MidiMappingPreset (name, id, graphResource ("direct-modifier-button.xml"), eventKind, modifierControl,
                         { { "action-0", &dp::directModifierValue } }),
      mode (presetMode)
{
}

void DirectModifierButtonPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

DirectModifierButtonPreset::DirectModifierButtonPreset (trelm::Id id)
    : DirectModifierButtonPresetBase (displayName, id, plainMode, noteEvents)
{
}

NormalAsLogicDirectModifierButtonPreset::NormalAsLogicDirectModifierButtonPreset (trelm::Id id)
    : DirectModifierButtonPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

ModifierHolderButtonPresetBase::ModifierHolderButtonPresetBase (const juce::String& name, trelm::Id id, int presetMode,
                                                                int eventKind)
    : MidiMappingPreset (name, id, graphResource ("modifier-holder-button.xml"), eventKind, modifierControl,
                         { { "modifier-value", &dp::heldModifierValue }, { "invert", &preset_options::invert } }),
      mode (presetMode)
{
}

void ModifierHolderButtonPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

ModifierHolderButtonPreset::ModifierHolderButtonPreset (trelm::Id id)
    : ModifierHolderButtonPresetBase (displayName, id, plainMode, noteEvents)
{
}

NormalAsLogicModifierHolderButtonPreset::NormalAsLogicModifierHolderButtonPreset (trelm::Id id)
    : ModifierHolderButtonPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

// Close to the modifier holder, but VALUE goes to "modifier" of "action-0" here and to "incoming"
// of "modifier-value" there, so the two value editors cannot be swapped.
ModifierTogglerButtonPresetBase::ModifierTogglerButtonPresetBase (const juce::String& name, trelm::Id id, int presetMode,
                                                                  int eventKind)
    : MidiMappingPreset (name, id, graphResource ("modifier-toggler-button.xml"), eventKind, modifierControl,
                         { { "action-0", &dp::toggledModifierValue }, { "invert", &preset_options::invert } }),
      mode (presetMode)
{
}

void ModifierTogglerButtonPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

ModifierTogglerButtonPreset::ModifierTogglerButtonPreset (trelm::Id id)
    : ModifierTogglerButtonPresetBase (displayName, id, plainMode, noteEvents)
{
}

NormalAsLogicModifierTogglerButtonPreset::NormalAsLogicModifierTogglerButtonPreset (trelm::Id id)
    : ModifierTogglerButtonPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

// Uses the integer value editor of the direct integer button but not its base class, so it has no
// mode. Event kind, control kind and option are those of the plain button; acting on note off as
// well comes from the graph.
DirectIntegerTriggerPreset::DirectIntegerTriggerPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("direct-integer-trigger.xml"), noteEvents, integerControl,
                         { { "action-0", &dp::integerValue } })
{
}
} // namespace midi
