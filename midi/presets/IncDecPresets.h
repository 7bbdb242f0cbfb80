#pragma once

#include "midi/presets/MidiMappingPreset.h"
#include "midi/presets/PresetModes.h"

/** Presets that step a control by a fixed amount: an integer by "AddInteger", a
    normal by "AddNormal" or "SubNormal", a polar by "AddPolar", a modifier channel
    by "SetModifier". The "Button" forms act on a press and, with AUTO-REPEAT on,
    again on each metronome tick while the pad is held; the "Trigger" forms act once
    on every note message, press and release alike. The "(as Note)" forms take a
    controller and read a value other than 0 as a press. */
namespace midi
{
/** Mode of the normal presets that come as an increment and a decrement. */
enum StepDirection
{
    incrementMode = 0,
    decrementMode = 1
};

/** The integer buttons: a press sends "AddInteger" with the VALUE and starts the
    metronome. Option 0: AUTO-REPEAT on "metronom"; option 1: VALUE (-100 to 100) on
    "action-0"; then "interpretCCasNote" under "dispatch" from the mode. The
    subclasses give the event kind. */
class IncDecPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    IncDecPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class IncDecPreset : public IncDecPresetBase
{
public:
    explicit IncDecPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Button";
};

class NormalAsLogicIncDecPreset : public IncDecPresetBase
{
public:
    explicit NormalAsLogicIncDecPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Button (as Note)";
};

/** The modifier buttons: as the integer ones with "SetModifier" and a VALUE from -7
    to 7 on "modifier". */
class IncDecModifierPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    IncDecModifierPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class IncDecModifierPreset : public IncDecModifierPresetBase
{
public:
    explicit IncDecModifierPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Modifier Button";
};

class NormalAsLogicIncDecModifierPreset : public IncDecModifierPresetBase
{
public:
    explicit NormalAsLogicIncDecModifierPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Modifier Button (as Note)";
};

/** A normal button that adds (mode `incrementMode`) or subtracts (`decrementMode`)
    the VALUE at the press and on each metronome tick. Option 0: VALUE (0 to 1) on
    "add-normal-action" or "sub-normal-action"; option 1: AUTO-REPEAT on "metronom";
    then the switches that choose the action: "sub-normal" from the mode and
    "use-polar" off. Registered only through its two subclasses. */
class NormalIncDecButtonPreset : public MidiMappingPreset
{
public:
    NormalIncDecButtonPreset (const juce::String& name, trelm::Id id, int mode);
    int getMode() const noexcept { return mode; }

protected:
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class IncButtonPreset : public NormalIncDecButtonPreset
{
public:
    explicit IncButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Normal Inc. Button";
};

class DecButtonPreset : public NormalIncDecButtonPreset
{
public:
    explicit DecButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Normal Dec. Button";
};

/** "AddPolar" with the VALUE (-1 to 1) at the press and on each tick, through the
    normal buttons' graph. Option 0: VALUE on "polar-action"; option 1: AUTO-REPEAT
    on "metronom"; then "use-polar" on. */
class PolarIncDecButtonPreset : public MidiMappingPreset
{
public:
    explicit PolarIncDecButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Polar Inc.-Dec. Button";

protected:
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;
};

/** A normal trigger: every note message, on and off alike, adds or subtracts the
    VALUE once, so a press and release step twice. Option 0: VALUE as for the
    normal buttons; the same switch entries. Registered only through its two
    subclasses. */
class IncDecNormalTriggerPreset : public MidiMappingPreset
{
public:
    IncDecNormalTriggerPreset (const juce::String& name, trelm::Id id, int mode);
    int getMode() const noexcept { return mode; }

protected:
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class IncNormalTriggerPreset : public IncDecNormalTriggerPreset
{
public:
    explicit IncNormalTriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Normal Inc. Trigger";
};

class DecNormalTriggerPreset : public IncDecNormalTriggerPreset
{
public:
    explicit DecNormalTriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Normal Dec. Trigger";
};

/** "AddPolar" with the VALUE on every note message, through the normal triggers'
    graph. Option 0: VALUE on "polar-action"; then "use-polar" on. */
class PolarIncDecTriggerPreset : public MidiMappingPreset
{
public:
    explicit PolarIncDecTriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Polar Inc.-Dec. Trigger";

protected:
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;
};

/** "AddInteger" with the VALUE (-100 to 100, on "action-0") on every note message. */
class IncDecIntegerTriggerPreset : public MidiMappingPreset
{
public:
    explicit IncDecIntegerTriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Integer Trigger";
};
} // namespace midi
