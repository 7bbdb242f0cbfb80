/*
 * Fills a preset registry with the built-in MIDI presets at start-up. One function runs down a
 * fixed list, and each entry goes through a small template that draws the next id from the
 * caller's counter, constructs the preset with it and hands it to the registry. An id is therefore
 * nothing but a position in the list, counted together with whatever ids the keyboard callback
 * draws part-way through.
 */
#include "midi/presets/MidiPresets.h"

#include "midi/devices/MidiPresetRegistry.h"
#include "midi/presets/ButtonPresets.h"
#include "midi/presets/DirectPresets.h"
#include "midi/presets/FaderKnobPresets.h"
#include "midi/presets/IncDecPresets.h"
#include "midi/presets/JogPresets.h"
#include "midi/presets/WheelNotePresets.h"

namespace midi
{
namespace
{
// `Preset` must be constructible from a trelm::Id alone. Each call draws exactly one id, so
// separate calls in sequence give consecutive numbers.
template <typename Preset>
void add (MidiPresetRegistry& registry, const std::function<trelm::Id()>& nextPresetId)
{
    registry.addPreset (new Preset (nextPresetId()));
}
} // namespace

// Inserting, removing or swapping an entry changes the id of the presets after it, so a list
// change is also an id change. With a counter that starts at 1, "Trigger" gets 1 and the polar
// inc/dec button gets 25.
void registerMidiPresets (MidiPresetRegistry& registry, const std::function<trelm::Id()>& nextPresetId,
                          const std::function<void()>& registerKeyboardRows)
{
    // The order is the preset lists' order, and the ids follow it.
    add<TriggerPreset> (registry, nextPresetId);
    add<TriggerButtonPreset> (registry, nextPresetId);
    add<HolderButtonPreset> (registry, nextPresetId);
    add<TogglerButtonPreset> (registry, nextPresetId);
    add<IncDecPreset> (registry, nextPresetId);
    add<DirectNormalButtonPreset> (registry, nextPresetId);
    add<IncButtonPreset> (registry, nextPresetId);
    add<DecButtonPreset> (registry, nextPresetId);
    add<DirectIntegerButtonPreset> (registry, nextPresetId);
    add<DirectFaderKnobPreset> (registry, nextPresetId);
    add<TriggerFaderKnobPreset> (registry, nextPresetId);
    add<LogicFaderKnobPreset> (registry, nextPresetId);
    add<TickJogPreset> (registry, nextPresetId);
    add<Tick2EventsJogPreset> (registry, nextPresetId);
    add<PositionJogPreset> (registry, nextPresetId);
    add<TouchTickJogPreset> (registry, nextPresetId);
    add<TouchTick2EventsJogPreset> (registry, nextPresetId);
    add<TouchTickWithAlternateEventJogPreset> (registry, nextPresetId);
    add<TouchPositionJogPreset> (registry, nextPresetId);
    add<IncDecFaderKnobPreset> (registry, nextPresetId);
    add<HolderFaderKnobPreset> (registry, nextPresetId);
    add<TogglerFaderKnobPreset> (registry, nextPresetId);
    add<TriggerNotePreset> (registry, nextPresetId);
    add<PitchWheelPreset> (registry, nextPresetId);
    add<PolarIncDecButtonPreset> (registry, nextPresetId);
    if (registerKeyboardRows)
        registerKeyboardRows();
    // Gets id 34 once the callback has drawn its eight. An empty callback is skipped and reserves
    // nothing: this preset then gets 26, and the last one in the list 44 instead of 52.
    add<PolarWheelPreset> (registry, nextPresetId);
    add<IncDecIntegerTriggerPreset> (registry, nextPresetId);
    add<DirectIntegerTriggerPreset> (registry, nextPresetId);
    add<IncDecIntegerFaderKnobPreset> (registry, nextPresetId);
    add<IncNormalTriggerPreset> (registry, nextPresetId);
    add<DecNormalTriggerPreset> (registry, nextPresetId);
    add<PolarIncDecTriggerPreset> (registry, nextPresetId);
    add<RelativeIntegerFaderKnobPreset> (registry, nextPresetId);
    add<NormalAsLogicIncDecPreset> (registry, nextPresetId);
    add<NormalAsLogicDirectIntegerButtonPreset> (registry, nextPresetId);
    add<IntegerMapFaderKnobPreset> (registry, nextPresetId);
    add<IncDecModifierPreset> (registry, nextPresetId);
    add<DirectModifierButtonPreset> (registry, nextPresetId);
    add<ModifierHolderButtonPreset> (registry, nextPresetId);
    add<ModifierTogglerButtonPreset> (registry, nextPresetId);
    add<NormalAsLogicIncDecModifierPreset> (registry, nextPresetId);
    add<NormalAsLogicDirectModifierButtonPreset> (registry, nextPresetId);
    add<NormalAsLogicModifierHolderButtonPreset> (registry, nextPresetId);
    add<NormalAsLogicModifierTogglerButtonPreset> (registry, nextPresetId);
}
} // namespace midi
