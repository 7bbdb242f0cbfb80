#pragma once

#include "midi/presets/MidiMappingPreset.h"
#include "midi/presets/PresetModes.h"

/** Presets that set a control to a value chosen in the mapping: a normal
    ("SetNormal"), an integer ("SetInteger") or a modifier channel ("SetModifier",
    "ToggleModifier"). The "Button" forms act on a press; the modifier holder also
    on the release, the toggler on the release instead with INVERT on; "Direct
    Integer Trigger" acts on every note message. The "(as Note)" forms take a
    controller and read a value other than 0 as a press (modes of `NoteMode`). */
namespace midi
{
/** "SetNormal" with the VALUE (in percent, stored from 0 to 1 on "action-0") at
    each press. Without parameters the value is 1, the control's maximum. */
class DirectNormalButtonPreset : public MidiMappingPreset
{
public:
    explicit DirectNormalButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Normal Button";
};

/** "SetInteger" with the VALUE (-100 to 100, on "action-0") at each press; then
    "interpretCCasNote" under "dispatch" from the mode. The subclasses give the
    event kind. */
class DirectIntegerButtonPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    DirectIntegerButtonPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class DirectIntegerButtonPreset : public DirectIntegerButtonPresetBase
{
public:
    explicit DirectIntegerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Integer Button";
};

class NormalAsLogicDirectIntegerButtonPreset : public DirectIntegerButtonPresetBase
{
public:
    explicit NormalAsLogicDirectIntegerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Integer Button (as Note)";
};

/** "SetModifier" with the VALUE (0 to 7, on "action-0") at each press; then the
    mode's "interpretCCasNote". */
class DirectModifierButtonPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    DirectModifierButtonPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class DirectModifierButtonPreset : public DirectModifierButtonPresetBase
{
public:
    explicit DirectModifierButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Modifier Button";
};

class NormalAsLogicDirectModifierButtonPreset : public DirectModifierButtonPresetBase
{
public:
    explicit NormalAsLogicDirectModifierButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Modifier Button (as Note)";
};

/** The modifier channel holds the VALUE while the pad is held and returns to 0 at
    the release ("SetModifier" each time; the other way round with INVERT on).
    Option 0: VALUE (1 to 7) on "incoming" of "modifier-value"; option 1: INVERT on
    "invert"; then the mode's "interpretCCasNote". Without parameters the held
    value is 2. */
class ModifierHolderButtonPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    ModifierHolderButtonPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class ModifierHolderButtonPreset : public ModifierHolderButtonPresetBase
{
public:
    explicit ModifierHolderButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Modifier Holder Button";
};

class NormalAsLogicModifierHolderButtonPreset : public ModifierHolderButtonPresetBase
{
public:
    explicit NormalAsLogicModifierHolderButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Modifier Holder Button (as Note)";
};

/** "ToggleModifier" with the VALUE at each press, or each release with INVERT on.
    Option 0: VALUE (1 to 7) on "action-0"; option 1: INVERT on "invert"; then the
    mode's "interpretCCasNote". Without parameters the value is 0. */
class ModifierTogglerButtonPresetBase : public MidiMappingPreset
{
public:
    int getMode() const noexcept { return mode; }

protected:
    ModifierTogglerButtonPresetBase (const juce::String& name, trelm::Id id, int mode, int inputEventKind);
    void storeFixedEntries (mapping::PresetParameters& parameters) const override;

private:
    const int mode;
};

class ModifierTogglerButtonPreset : public ModifierTogglerButtonPresetBase
{
public:
    explicit ModifierTogglerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Modifier Toggler Button";
};

class NormalAsLogicModifierTogglerButtonPreset : public ModifierTogglerButtonPresetBase
{
public:
    explicit NormalAsLogicModifierTogglerButtonPreset (trelm::Id id);
    static constexpr const char* displayName = "Modifier Toggler Button (as Note)";
};

/** "SetInteger" with the VALUE (-100 to 100, on "action-0") on every note message,
    note on and note off alike. */
class DirectIntegerTriggerPreset : public MidiMappingPreset
{
public:
    explicit DirectIntegerTriggerPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Integer Trigger";
};
} // namespace midi
