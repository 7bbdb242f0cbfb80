/*
 * Each constructor hands the base class a name, a graph, the kind of event taken, the kind of
 * control served and a list that pairs an object of the graph with the maker of its option editor.
 * The position in that list is the option's index, so its order matters.
 */
#include "midi/presets/ButtonPresets.h"

#include "midi/presets/MidiPresetOptions.h"

namespace midi
{
TriggerPreset::TriggerPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("trigger.xml"), programChangeEvents, triggerControl, {})
{
}

TriggerButtonPreset::TriggerButtonPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("trigger-button.xml"), noteEvents, triggerControl,
                         { { "metronom", &preset_options::autoRepeat } })
{
    setLoadsOnlyFromStoredObjects();
}

TogglerButtonPreset::TogglerButtonPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("toggler-button.xml"), noteEvents, logicControl,
                         { { "invert", &preset_options::invert } })
{
}

HolderButtonPreset::HolderButtonPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("holder-button.xml"), noteEvents, logicControl,
                         { { "invert", &preset_options::invert } })
{
}
} // namespace midi
