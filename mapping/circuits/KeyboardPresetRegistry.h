#pragma once

#include "foundation/core/Singleton.h"
#include "mapping/circuits/KeyboardMappingPreset.h"
#include "mapping/circuits/PresetRegistry.h"

namespace control
{
/** The process's keyboard presets (see `mapping::PresetRegistry`).

    Process-wide through `getInstance` (made on first use); start-up fills it
    (`registerKeyboardPresets`), shutdown deletes it after the mappings that use its
    presets. Tests may make registries of their own. Threads: any. */
class KeyboardPresetRegistry : public mapping::PresetRegistry<KeyboardMappingPreset>,
                               public core::Singleton<KeyboardPresetRegistry>
{
public:
    KeyboardPresetRegistry();
    ~KeyboardPresetRegistry() override;

private:
    JUCE_LEAK_DETECTOR (KeyboardPresetRegistry)
};
} // namespace control
