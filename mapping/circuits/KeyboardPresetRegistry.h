#pragma once

#include "foundation/core/Singleton.h"
#include "mapping/circuits/KeyboardMappingPreset.h"

#include <deque>
#include <map>
#include <mutex>

namespace control
{
/** The process's keyboard presets, in the order they were registered (the order of
    the preset lists), found by position, id or display name. Keyboard mappings name
    their preset by display name in mapping documents.

    A preset registered under an id or a name already indexed takes over that id and
    that name (the newest wins); the older one stays in the list, and every preset
    stays alive as long as the registry.

    Process-wide through `getInstance` (made on first use); start-up fills it
    (`registerKeyboardPresets`), shutdown deletes it after the mappings that use its
    presets. Tests may make registries of their own. Threads: any; one lock guards
    the list and indexes. */
class KeyboardPresetRegistry : public core::Singleton<KeyboardPresetRegistry>
{
public:
    KeyboardPresetRegistry();
    ~KeyboardPresetRegistry();

    /** Appends the preset (taking a counted reference) and indexes it; returns its
        position. A null preset is refused with -1. */
    int registerPreset (KeyboardMappingPreset* preset);

    int getNumPresets() const;
    /** Null when the position is not below the count. */
    KeyboardMappingPreset* getPreset (int position) const;
    /** Null for the null id and for an id not indexed. */
    KeyboardMappingPreset* getPresetById (trelm::Id id) const;
    /** Exact display name; null for the empty name and for a name not indexed. */
    KeyboardMappingPreset* getPresetByName (const juce::String& name) const;

    /** The id and the display name under which a preset is indexed; the null id and
        the empty text for a preset that is not (or no longer) indexed. */
    trelm::Id getIdOf (const mapping::MappingPreset* preset) const;
    juce::String getNameOf (const mapping::MappingPreset* preset) const;

private:
    mutable std::mutex lock;
    std::deque<core::Ref<KeyboardMappingPreset>> presets;
    std::map<trelm::Id, KeyboardMappingPreset*, trelm::Id::Less> byId;
    std::map<const mapping::MappingPreset*, trelm::Id> idOf;
    std::map<juce::String, KeyboardMappingPreset*> byName;
    std::map<const mapping::MappingPreset*, juce::String> nameOf;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KeyboardPresetRegistry)
};
} // namespace control
