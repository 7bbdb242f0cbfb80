#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace fx
{
/** A built-in preset of the mini-effects: its compiled-in tweak sheet and the values the
    mini-effect slot takes with every effect it makes from it. `slotFlagA` tells the slot
    that X and Y at rest put the effect out (it fades out at rest), `slotFlagB` is handed on
    unchanged, `listed` says whether the slot offers the preset and `slotValue` how many
    X/Y values the preset uses. Entries live for the whole run. */
struct PresetEntry
{
    const void* data = nullptr;
    std::size_t size = 0;
    juce::String name { "invalid" };
    std::uint8_t slotFlagA = 0;
    std::uint8_t slotFlagB = 0;
    std::uint8_t listed = 0;
    std::uint8_t slotValue = 0;

    bool isValid() const noexcept { return data != nullptr; }

    /** The entry a list answers for a preset it does not have. */
    static const PresetEntry& invalid();
};

/** The built-in presets of each mini-effect kind: a map from kind to a group of
    consecutive entries. A second map of the same form is for presets added later; nothing
    fills it yet, so its counts are 0.

    The session processor owns two lists (variant 0 and 1) and the mini-effect factory fills
    them once on the message thread; afterwards they are only read, from any thread, except
    that showPreset sets an entry's `listed` flag (the factory does so while it fills the
    list). The entries are not owned and outlive the list. */
class PresetList
{
public:
    /** Registers the group unless the kind already has one. */
    void addGroup (std::int32_t kind, PresetEntry* first, int count);

    /** Appends every registered kind, ascending. */
    void getKinds (std::vector<std::int32_t>& kinds) const;

    int getPresetCount (std::int32_t kind) const;
    /** Entry i of the kind's group; the invalid entry for a kind or an index it lacks. */
    const PresetEntry& getPreset (std::int32_t kind, int i) const;

    int getExtraPresetCount (std::int32_t kind) const;
    const PresetEntry& getExtraPreset (std::int32_t kind, int i) const;

    /** Sets `listed` on the first entry, kinds ascending and each group in order, whose
        name equals the text; nothing when none does. */
    void showPreset (const juce::String& name);

private:
    struct Group
    {
        PresetEntry* first = nullptr;
        int count = 0;
    };

    static int countOf (const std::map<std::int32_t, Group>& groups, std::int32_t kind);
    static const PresetEntry& entryOf (const std::map<std::int32_t, Group>& groups, std::int32_t kind, int i);

    std::map<std::int32_t, Group> groups;
    std::map<std::int32_t, Group> extraGroups;
};
} // namespace fx
