#pragma once

#include "mapping/circuits/KeyboardMappingPreset.h"

#include <functional>

/** The eight keyboard presets. Each takes its id from the program's preset id
    generator; its graph document is compiled in (resources/keyboard/presets/). The
    option editors start at the editors' own values, except the Direct Integer
    Button's value, which starts at 1. */
namespace control
{
class KeyboardPresetRegistry;

/** One "Trigger" command per press; with auto-repeat on, repeated while the key
    is held. Control kind trigger; option 0: AUTO-REPEAT on "metronom". */
class TriggerButtonKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit TriggerButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Trigger Button";
};

/** "SetLogic" on while the key is held, off when it is let go (the other way round
    when inverted). Control kind logic; option 0: INVERT on "invert". */
class HolderButtonKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit HolderButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Holder Button";
};

/** One "ToggleLogic" per press (per release when inverted). Control kind logic;
    option 0: INVERT on "invert". */
class TogglerButtonKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit TogglerButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Toggler Button";
};

/** "AddInteger" with the option's value per press, repeated while held with
    auto-repeat on. Control kind integer; option 0: AUTO-REPEAT on "metronom",
    option 1: VALUE (-100 to 100) on "action". */
class IncDecKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit IncDecKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc.-Dec. Button";
};

/** The two normal steppers: one command per press with the VALUE option's normal
    value, repeated while held with auto-repeat on. Control kind normal; option 0:
    VALUE (percent) on "action", option 1: AUTO-REPEAT on "metronom". */
class IncDecButtonKeyboardPreset : public KeyboardMappingPreset
{
protected:
    IncDecButtonKeyboardPreset (const juce::String& name, trelm::Id id, const juce::String& graphText);
};

/** "AddNormal". */
class IncButtonKeyboardPreset : public IncDecButtonKeyboardPreset
{
public:
    explicit IncButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Inc. Button";
};

/** "SubNormal". */
class DecButtonKeyboardPreset : public IncDecButtonKeyboardPreset
{
public:
    explicit DecButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Dec. Button";
};

/** "SetNormal" with the option's value per press. Control kind normal; option 0:
    VALUE (percent) on "action". */
class DirectButtonKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit DirectButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Button";
};

/** "SetInteger" with the option's value per press. Control kind integer; option 0:
    VALUE (-100 to 100, at first 1) on "action". */
class DirectIntegerButtonKeyboardPreset : public KeyboardMappingPreset
{
public:
    explicit DirectIntegerButtonKeyboardPreset (trelm::Id id);
    static constexpr const char* displayName = "Direct Integer Button";
};

/** Start-up: makes the eight presets in their list order ("Trigger Button",
    "Holder Button", "Toggler Button", "Inc.-Dec. Button", "Inc. Button",
    "Dec. Button", "Direct Button", "Direct Integer Button"), each with the next id,
    and registers each. */
void registerKeyboardPresets (KeyboardPresetRegistry& registry, const std::function<trelm::Id()>& nextPresetId);
} // namespace control
