#pragma once

#include "mapping/core/MappingPreset.h"

#include <deque>
#include <map>
#include <mutex>

namespace mapping
{
/** The presets of one controller kind, in the order they were registered (the order
    of the preset lists), found by position, id or display name. Mappings name their
    preset by display name in mapping documents.

    A preset registered under an id or a name already indexed takes over that id and
    that name (the newest wins); the older one stays in the list, and every preset
    stays alive as long as the registry. `presetRegistered` is called after each
    registration, on the registering thread, with the lock released.

    Threads: any; one lock guards the list and indexes. */
template <typename Preset>
class PresetRegistry
{
public:
    PresetRegistry() = default;
    virtual ~PresetRegistry() = default;

    PresetRegistry (const PresetRegistry&) = delete;
    PresetRegistry& operator= (const PresetRegistry&) = delete;

    /** Appends the preset (taking a counted reference) and indexes it; returns its
        position. A null preset is refused with -1. */
    int registerPreset (Preset* preset)
    {
        if (preset == nullptr)
            return -1;

        int position = 0;
        {
            const core::Ref<Preset> reference (preset);
            const std::lock_guard<std::mutex> guard (lock);
            presets.push_back (reference);

            // The reverse entries of a preset that loses its id or name to this one go
            // too, so that each index pair stays one-to-one.
            const auto id = preset->getId();
            if (const auto older = byId.find (id); older != byId.end())
                idOf.erase (older->second);
            byId[id] = preset;
            idOf[preset] = id;

            const auto& name = preset->getName();
            if (const auto older = byName.find (name); older != byName.end())
                nameOf.erase (older->second);
            byName[name] = preset;
            nameOf[preset] = name;
            position = (int) presets.size() - 1;
        }
        presetRegistered (*preset);
        return position;
    }

    int getNumPresets() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) presets.size();
    }

    /** Null when the position is not below the count. */
    Preset* getPreset (int position) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return juce::isPositiveAndBelow (position, (int) presets.size()) ? presets[(size_t) position].get() : nullptr;
    }

    /** Null for the null id and for an id not indexed. */
    Preset* getPresetById (trelm::Id id) const
    {
        if (id.isNull())
            return nullptr;
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = byId.find (id);
        return found != byId.end() ? found->second : nullptr;
    }

    /** Exact display name; null for the empty name and for a name not indexed. */
    Preset* getPresetByName (const juce::String& name) const
    {
        if (name.isEmpty())
            return nullptr;
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = byName.find (name);
        return found != byName.end() ? found->second : nullptr;
    }

    /** The id and the display name under which a preset is indexed; the null id and
        the empty text for a preset that is not (or no longer) indexed. */
    trelm::Id getIdOf (const MappingPreset* preset) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = idOf.find (preset);
        return found != idOf.end() ? found->second : trelm::Id();
    }

    juce::String getNameOf (const MappingPreset* preset) const
    {
        const std::lock_guard<std::mutex> guard (lock);
        const auto found = nameOf.find (preset);
        return found != nameOf.end() ? found->second : juce::String();
    }

protected:
    /** After a registration, outside the lock, on the registering thread. */
    virtual void presetRegistered (Preset&) {}

private:
    mutable std::mutex lock;
    std::deque<core::Ref<Preset>> presets;
    std::map<trelm::Id, Preset*, trelm::Id::Less> byId;
    std::map<const MappingPreset*, trelm::Id> idOf;
    std::map<juce::String, Preset*> byName;
    std::map<const MappingPreset*, juce::String> nameOf;
};
} // namespace mapping
