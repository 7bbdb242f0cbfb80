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

/** One "Trigger" per press (a note on with a velocity above 0), repeated by the
    metronome while the pad is held. Control kind trigger; option 0: AUTO-REPEAT on
    "metronom". Parameters without any object load nothing: a mapping without
    options keeps the graph's own repeat (first after 1000 ms, then from 10 ms
    halving), which the editor cannot show. */
class TriggerButtonPreset : public MidiMappingPreset
{
public:
    explicit TriggerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Trigger Button";
};

/** One "ToggleLogic" per press, or per release with INVERT on. Control kind logic;
    option 0: INVERT on "invert"; offers "Auto MIDI OUT". */
class TogglerButtonPreset : public MidiMappingPreset
{
public:
    explicit TogglerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Toggler Button";

protected:
    bool offersMirrorOption() const override { return true; }
};

/** "SetLogic" on at the press and off at the release (the other way round with
    INVERT on), so the control follows the pad. Control kind logic; option 0: INVERT
    on "invert"; offers "Auto MIDI OUT". */
class HolderButtonPreset : public MidiMappingPreset
{
public:
    explicit HolderButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Holder Button";

protected:
    bool offersMirrorOption() const override { return true; }
};
} // namespace midi
