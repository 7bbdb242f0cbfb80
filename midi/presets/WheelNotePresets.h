#pragma once

#include "midi/presets/MidiMappingPreset.h"

/** The wheel presets, which drive a polar control (-1 to 1) from a pitch wheel or
    any controller, and the note preset that fires a trigger. A wheel maps the
    message's normal value x through "- INPUT" (a to b onto -1 .. 0, tested first)
    and "+ INPUT" (c to d onto 0 .. 1); outside both it gives 0. Message thread only,
    like every preset. */
namespace midi
{
/** "SetPolar" with the mapped value times SENSITIVITY, clamped to -1 .. 1, on
    every message; TIMEOUT ms after the last message, "SetPolar" 0 (the timer runs
    on the message thread under the circuit's lock). Control kind polar; options:
    0 "- INPUT" and 1 "+ INPUT" on "map", 2 SENSITIVITY on "factor", 3 TIMEOUT on
    "timeout", stored in the order "map", "timeout", "factor". */
class PitchWheelPreset : public MidiMappingPreset
{
public:
    explicit PitchWheelPreset (trelm::Id id);
    static constexpr const char* displayName = "Pitch Wheel";
};

/** "AddPolar" with the mapped value on every message: the wheel's distance from
    its centre adds to the control. Control kind polar; options 0 "- INPUT" and
    1 "+ INPUT" on "map". */
class PolarWheelPreset : public MidiMappingPreset
{
public:
    explicit PolarWheelPreset (trelm::Id id);
    static constexpr const char* displayName = "Polar Wheel";
};

/** One "Trigger" for every note message, press and release alike. Control kind
    trigger; no options. */
class TriggerNotePreset : public MidiMappingPreset
{
public:
    explicit TriggerNotePreset (trelm::Id id);
    static constexpr const char* displayName = "Trigger Note";
};
} // namespace midi
