#include "midi/presets/ButtonPresets.h"

namespace midi
{
TriggerPreset::TriggerPreset (trelm::Id id)
    : MidiMappingPreset (displayName, id, graphResource ("trigger.xml"), programChangeEvents, triggerControl, {})
{
}
} // namespace midi
