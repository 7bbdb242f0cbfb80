#include "effects/fx/PresetList.h"

namespace fx
{
const PresetEntry& PresetEntry::invalid()
{
    static const PresetEntry entry;
    return entry;
}

void PresetList::addGroup (std::int32_t kind, PresetEntry* first, int count)
{
    groups.emplace (kind, Group { first, count });
}

void PresetList::getKinds (std::vector<std::int32_t>& kinds) const
{
    for (const auto& [kind, group] : groups)
        kinds.push_back (kind);
}

int PresetList::countOf (const std::map<std::int32_t, Group>& from, std::int32_t kind)
{
    const auto found = from.find (kind);
    return found == from.end() ? 0 : found->second.count;
}

const PresetEntry& PresetList::entryOf (const std::map<std::int32_t, Group>& from, std::int32_t kind, int i)
{
    const auto found = from.find (kind);
    if (found == from.end() || i < 0 || i >= found->second.count || found->second.first == nullptr)
        return PresetEntry::invalid();
    return found->second.first[i];
}

int PresetList::getPresetCount (std::int32_t kind) const { return countOf (groups, kind); }

const PresetEntry& PresetList::getPreset (std::int32_t kind, int i) const { return entryOf (groups, kind, i); }

int PresetList::getExtraPresetCount (std::int32_t kind) const { return countOf (extraGroups, kind); }

const PresetEntry& PresetList::getExtraPreset (std::int32_t kind, int i) const
{
    return entryOf (extraGroups, kind, i);
}

void PresetList::showPreset (const juce::String& name)
{
    for (auto& [kind, group] : groups)
        for (int i = 0; i < group.count; ++i)
            if (group.first[i].name == name)
            {
                group.first[i].listed = 1;
                return;
            }
}
} // namespace fx
