/*
 * Builds two parallel lists of preset entries from one constant table and the tweak sheets among
 * the program's resources. The first request for either variant builds both lists, and later
 * requests return views of the same entries. A second constant table divides the leading entries
 * into groups by kind, using positions that hold for both variants. The order of the source table
 * is therefore part of the contract between the two.
 */
#include "effects/fx/BuiltInPresets.h"

#include "resources/Resources.h"

#include <array>

namespace fx
{
namespace built_in_presets
{
struct EntrySource
{
    // Kept apart from the sheet, as presets can share one: "SlipRoll" loads the same sheets as
    // "Roll".
    const char* name;
    const char* sheet;
    std::uint8_t flags[4];
};

// Sizes the source table and both entry lists. An initialiser with fewer rows would still compile
// and leave entries with null names.
constexpr int entriesPerVariant = 20;

// Per preset: variant 0 and variant 1, each with its sheet and slotFlagA, slotFlagB, listed,
// slotValue. Some presets use one sheet for both variants.
constexpr std::array<std::array<EntrySource, 2>, entriesPerVariant> sources { {
    { { { "Low-Pass", "low-pass-0", { 1, 0, 1, 1 } }, { "Low-Pass", "low-pass-1", { 1, 0, 1, 2 } } } },
    { { { "Hi-Pass", "hi-pass-0", { 1, 0, 1, 1 } }, { "Hi-Pass", "hi-pass-1", { 1, 0, 1, 2 } } } },
    { { { "Delay", "delay-0", { 0, 0, 1, 1 } }, { "Delay", "delay-1", { 0, 0, 1, 1 } } } },
    { { { "Infinite Delay", "infinite-delay-0", { 0, 0, 1, 1 } }, { "Infinite Delay", "infinite-delay-1", { 0, 0, 1, 2 } } } },
    { { { "Low Phaser", "low-phaser", { 1, 0, 1, 1 } }, { "Low Phaser", "low-phaser", { 1, 0, 1, 2 } } } },
    { { { "Flangus", "flangus-0", { 1, 0, 1, 1 } }, { "Flangus", "flangus-1", { 1, 0, 1, 2 } } } },
    { { { "Jet-Up", "jet-up-0", { 1, 0, 1, 1 } }, { "Jet-Up", "jet-up-1", { 1, 0, 1, 2 } } } },
    { { { "Metalizer", "metalizer-0", { 1, 0, 1, 1 } }, { "Metalizer", "metalizer-1", { 1, 0, 1, 2 } } } },
    { { { "Basic Slicer", "basic-slicer-0", { 1, 0, 1, 1 } }, { "Basic Slicer", "basic-slicer-1", { 1, 0, 1, 2 } } } },
    { { { "Fast Gate", "fast-gate", { 1, 0, 1, 1 } }, { "Fast Gate", "fast-gate", { 1, 0, 1, 1 } } } },
    { { { "Crush", "crush-0", { 1, 0, 1, 1 } }, { "Crush", "crush-1", { 1, 0, 1, 2 } } } },
    { { { "Bliss", "bliss-0", { 1, 0, 1, 1 } }, { "Bliss", "bliss-1", { 1, 0, 1, 1 } } } },
    { { { "Big Bright Hall", "big-bright-hall-0", { 0, 0, 1, 1 } }, { "Big Bright Hall", "big-bright-hall-1", { 0, 0, 1, 2 } } } },
    { { { "Freezer", "freezer", { 0, 0, 1, 1 } }, { "Freezer", "freezer", { 0, 0, 1, 1 } } } },
    { { { "Reactor", "reactor-0", { 0, 0, 1, 1 } }, { "Reactor", "reactor-1", { 0, 0, 1, 2 } } } },
    { { { "Chopper", "chopper-0", { 1, 0, 1, 1 } }, { "Chopper", "chopper-1", { 1, 0, 1, 1 } } } },
    { { { "Brake", "brake-0", { 0, 0, 1, 1 } }, { "Brake", "brake-1", { 0, 0, 1, 1 } } } },
    { { { "Backspin", "backspin", { 0, 0, 1, 1 } }, { "Backspin", "backspin", { 0, 0, 1, 1 } } } },
    { { { "Roll", "roll-0", { 0, 0, 1, 1 } }, { "Roll", "roll-1", { 0, 0, 1, 1 } } } },
    { { { "SlipRoll", "roll-0", { 0, 0, 1, 1 } }, { "SlipRoll", "roll-1", { 0, 0, 1, 1 } } } },
} };

std::array<PresetEntry, entriesPerVariant> makeEntries (int variant)
{
    std::array<PresetEntry, entriesPerVariant> entries;
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        // The variant is used as an index without a check, so it must be 0 or 1.
        const auto& source = sources[i][static_cast<std::size_t> (variant)];
        const auto sheet = resources::get (std::string ("fx/presets/") + source.sheet + ".fts");
        auto& entry = entries[i];
        entry.data = sheet.data;
        entry.size = sheet.size;
        entry.name = source.name;
        entry.slotFlagA = source.flags[0];
        entry.slotFlagB = source.flags[1];
        entry.listed = source.flags[2];
        entry.slotValue = source.flags[3];
    }
    return entries;
}
} // namespace built_in_presets

std::span<PresetEntry> getBuiltInPresets (int variant)
{
    // Static and not const: the spans stay valid after the return, and a change a caller makes to
    // an entry, such as its `listed` flag, is seen by later callers.
    static auto variant0 = built_in_presets::makeEntries (0);
    static auto variant1 = built_in_presets::makeEntries (1);
    return variant == 0 ? std::span<PresetEntry> (variant0) : std::span<PresetEntry> (variant1);
}

std::span<const BuiltInPresetGroup> getBuiltInPresetGroups()
{
    // Each row is kind, first entry, count: { 4, 5, 3 } gives kind 4 entries 5 to 7, "Flangus",
    // "Jet-Up" and "Metalizer". The groups cover entries 0 to 14 without gaps, so inserting or
    // reordering a preset there means adjusting these numbers.
    static constexpr BuiltInPresetGroup groups[] {
        { 0, 0, 1 }, { 1, 1, 1 }, { 2, 2, 2 }, { 3, 4, 1 }, { 4, 5, 3 },
        { 5, 8, 2 }, { 7, 10, 1 }, { 8, 11, 1 }, { 13, 12, 3 },
    };
    return groups;
}
} // namespace fx
