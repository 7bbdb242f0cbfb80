#pragma once

#include "midi/presets/MidiMappingPreset.h"

/** The plainest MIDI presets: a program change, or a pad or key of the controller
    (note on and note off), as a trigger or an on/off command. */
namespace midi
{
/** One "Trigger" command per program change; other messages send nothing. Control
    kind trigger; no options. */
class TriggerPreset : public MidiMappingPreset
{
public:
    explicit TriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Trigger";
};
} // namespace midi
