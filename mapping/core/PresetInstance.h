#pragma once

#include "foundation/trelm/Id.h"
#include "mapping/core/PresetParameters.h"

#include <optional>

namespace mapping
{
class MappingPreset;

/** One use of a preset by one mapping: the preset, the option values of this use
    and, for presets that offer it, the hidden mirror option.

    A value: copied, compared and stored by its holder (a mapping, a live circuit).
    The preset is not owned; presets belong to their registries and outlive every
    instance. No lock. */
class PresetInstance
{
public:
    PresetInstance() = default;

    MappingPreset* getPreset() const noexcept { return preset; }
    void setPreset (MappingPreset* newPreset) noexcept { preset = newPreset; }

    /** The preset's name, id and graph text; empty and null without a preset. */
    juce::String getPresetName() const;
    trelm::Id getPresetId() const;
    juce::String getGraphText() const;

    const PresetParameters& getParameters() const noexcept { return parameters; }
    PresetParameters& getParameters() noexcept { return parameters; }
    /** The number of objects that have parameters. */
    int getParameterObjectCount() const noexcept { return parameters.getObjectCount(); }

    bool hasMirror() const noexcept { return mirror.has_value(); }
    /** The mirror option; false when it was never set. */
    bool getMirror() const noexcept { return mirror.value_or (false); }
    void setMirror (bool shouldMirror) noexcept { mirror = shouldMirror; }

    /** Equal presets (same name, id and graph text, though they may be different
        objects) and equal parameters; the mirror option is not compared. */
    bool operator== (const PresetInstance& other) const;

private:
    MappingPreset* preset = nullptr;
    PresetParameters parameters;
    std::optional<bool> mirror;
};
} // namespace mapping
