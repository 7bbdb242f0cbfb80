/*
 * Describes the step presets as data: a constructor hands `MidiMappingPreset` a graph resource, an
 * event kind, a control kind and an ordered table pairing a graph object with the factory of its
 * option editor. What the user cannot edit goes in through the `storeFixedEntries` overrides,
 * which write either the as-note flag or the switches that pick one action of a shared graph. The
 * mode given at construction never changes, and it ties the two halves together: the table and the
 * fixed entries have to name the same action.
 */
#include "midi/presets/IncDecPresets.h"

#include "midi/presets/MidiPresetOptions.h"

namespace midi
{
namespace inc_dec_presets
{
// Signed, so one preset steps both ways: -5 steps down by 5 and 5 steps up.
std::unique_ptr<mapping::MappingOptionEditor> integerValue() { return preset_options::wholeValue ("integer", -100, 100); }
std::unique_ptr<mapping::MappingOptionEditor> modifierValue() { return preset_options::wholeValue ("modifier", -7, 7); }
// Unsigned, unlike the other three: the direction comes from the mode, through the action object
// and the "sub-normal" switch.
std::unique_ptr<mapping::MappingOptionEditor> normalValue() { return preset_options::hundredthsValue ("normal", 0.0, 1.0); }
std::unique_ptr<mapping::MappingOptionEditor> polarValue() { return preset_options::hundredthsValue ("polar", -1.0, 1.0); }

/** The normal action trigger whose amount the VALUE sets. */
const char* normalActionObject (int mode) { return mode == decrementMode ? "sub-normal-action" : "add-normal-action"; }

/** The switches that send the press to the normal action of the mode. */
void storeNormalSwitches (mapping::PresetParameters& parameters, int mode)
{
    // Has to agree with `normalActionObject`: for `decrementMode` a VALUE of 0.25 sits on
    // "sub-normal-action" and this switch is "on"; for any other mode it sits on
    // "add-normal-action" and the switch is "off".
    MidiMappingPreset::storeObjectOnce (parameters, "sub-normal", { { "on", mode == decrementMode ? "on" : "off" } });
    // Written even though it is off, because the polar presets use the same graphs with this
    // switch on.
    MidiMappingPreset::storeObjectOnce (parameters, "use-polar", { { "on", "off" } });
}

// Leaves "sub-normal" unwritten, since the sign of the polar VALUE already carries the direction.
void storePolarSwitch (mapping::PresetParameters& parameters)
{
    MidiMappingPreset::storeObjectOnce (parameters, "use-polar", { { "on", "on" } });
}
} // namespace inc_dec_presets

namespace idp = inc_dec_presets;

// The table order is the option order, so swapping the rows would renumber the options.
IncDecPresetBase::IncDecPresetBase (const juce::String& name, trelm::Id id, int presetMode, int eventKind)
    : MidiMappingPreset (name, id, graphResource ("inc-dec-button.xml"), eventKind, integerControl,
                         { { "metronom", &preset_options::autoRepeat }, { "action-0", &idp::integerValue } }),
      mode (presetMode)
{
}

void IncDecPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    // Called in both modes; plain mode passes false instead of skipping the entry.
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

IncDecPreset::IncDecPreset (trelm::Id id) : IncDecPresetBase (displayName, id, plainMode, noteEvents) {}

// The mode and the event kind are separate arguments that must be changed together: `asNoteMode`
// belongs with `controllerEvents`, `plainMode` with `noteEvents`.
NormalAsLogicIncDecPreset::NormalAsLogicIncDecPreset (trelm::Id id)
    : IncDecPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

// VALUE sits on "action-0" as in the integer buttons, but in a different graph, so the two editor
// factories are not interchangeable.
IncDecModifierPresetBase::IncDecModifierPresetBase (const juce::String& name, trelm::Id id, int presetMode, int eventKind)
    : MidiMappingPreset (name, id, graphResource ("inc-dec-modifier-button.xml"), eventKind, modifierControl,
                         { { "metronom", &preset_options::autoRepeat }, { "action-0", &idp::modifierValue } }),
      mode (presetMode)
{
}

void IncDecModifierPresetBase::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    storeInterpretControllerAsNote (parameters, mode == asNoteMode);
}

IncDecModifierPreset::IncDecModifierPreset (trelm::Id id) : IncDecModifierPresetBase (displayName, id, plainMode, noteEvents)
{
}

NormalAsLogicIncDecModifierPreset::NormalAsLogicIncDecModifierPreset (trelm::Id id)
    : IncDecModifierPresetBase (displayName, id, asNoteMode, controllerEvents)
{
}

// The table reads the parameter `presetMode`, not the member `mode`: the base class is constructed
// first, when `mode` has no value yet. VALUE comes before AUTO-REPEAT here, the reverse of the
// integer and modifier buttons.
NormalIncDecButtonPreset::NormalIncDecButtonPreset (const juce::String& name, trelm::Id id, int presetMode)
    : MidiMappingPreset (name, id, graphResource ("normal-inc-dec-button.xml"), noteEvents, normalControl,
                         { { idp::normalActionObject (presetMode), &idp::normalValue },
                           { "metronom", &preset_options::autoRepeat } }),
      mode (presetMode)
{
}

void NormalIncDecButtonPreset::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    idp::storeNormalSwitches (parameters, mode);
}

IncButtonPreset::IncButtonPreset (trelm::Id id) : NormalIncDecButtonPreset (displayName, id, incrementMode) {}

DecButtonPreset::DecButtonPreset (trelm::Id id) : NormalIncDecButtonPreset (displayName, id, decrementMode) {}

// Needs no mode, as one signed VALUE covers both directions.
PolarIncDecButtonPreset::PolarIncDecButtonPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("normal-inc-dec-button.xml"), noteEvents, polarControl,
                         { { "polar-action", &idp::polarValue }, { "metronom", &preset_options::autoRepeat } })
{
}

void PolarIncDecButtonPreset::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    idp::storePolarSwitch (parameters);
}

// No "metronom" row, so VALUE is the only option. As in the normal buttons, the object name must
// come from `presetMode`, because `mode` is initialised after the base.
IncDecNormalTriggerPreset::IncDecNormalTriggerPreset (const juce::String& name, trelm::Id id, int presetMode)
    : MidiMappingPreset (name, id, graphResource ("normal-inc-dec-trigger.xml"), noteEvents, normalControl,
                         { { idp::normalActionObject (presetMode), &idp::normalValue } }),
      mode (presetMode)
{
}

void IncDecNormalTriggerPreset::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    idp::storeNormalSwitches (parameters, mode);
}

IncNormalTriggerPreset::IncNormalTriggerPreset (trelm::Id id) : IncDecNormalTriggerPreset (displayName, id, incrementMode) {}

DecNormalTriggerPreset::DecNormalTriggerPreset (trelm::Id id) : IncDecNormalTriggerPreset (displayName, id, decrementMode) {}

PolarIncDecTriggerPreset::PolarIncDecTriggerPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("normal-inc-dec-trigger.xml"), noteEvents, polarControl,
                         { { "polar-action", &idp::polarValue } })
{
}

// Without this entry nothing here would select the polar action in the graph shared with the
// normal triggers.
void PolarIncDecTriggerPreset::storeFixedEntries (mapping::PresetParameters& parameters) const
{
    idp::storePolarSwitch (parameters);
}

// Has no fixed entries of its own: the graph is not shared with another preset here, and the sign
// of VALUE gives the direction.
IncDecIntegerTriggerPreset::IncDecIntegerTriggerPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("inc-dec-integer-trigger.xml"), noteEvents, integerControl,
                         { { "action-0", &idp::integerValue } })
{
}
} // namespace midi
