/*
 * Checks how presets are grouped by kind, fetched by index and listed by name, and that the
 * built-in tables lead to sheets that load. The first two tests use four small entries made here,
 * so an answer can be traced to one array element by its address. The later ones load a preset's
 * data or a named resource into a TweakSheetModel and compare record counts, header and tag with
 * fixed figures. Those figures describe the compiled-in sheets, so a changed sheet needs changed
 * figures here.
 */
#include "effects/fx/BuiltInPresets.h"
#include "effects/fx/PresetList.h"
#include "effects/fx/TweakSheetModel.h"
#include "effects/fx/TweakSheets.h"

#include "resources/Resources.h"

#include <gtest/gtest.h>

#include <array>
#include <map>

namespace fx::preset_list_test
{
namespace
{
std::array<PresetEntry, 4> presetListTestEntries()
{
    std::array<PresetEntry, 4> entries;
    // "Two" stands at indexes 1 and 3, so a search by name has a duplicate to choose between.
    const char* const names[] { "One", "Two", "Three", "Two" };
    for (std::size_t i = 0; i < entries.size(); ++i)
    {
        entries[i].name = names[i];
        entries[i].data = &entries[i];
        entries[i].listed = 0;
    }
    return entries;
}
} // namespace

TEST (PresetList, GroupsAnswerByKindAndTheInvalidEntryElsewhere)
{
    auto entries = presetListTestEntries();
    PresetList list;
    // Kind 5 is added twice, and the first group stays: its count remains 3 and its entry 0 is
    // entries[1], so the later group of 4 neither replaces nor extends it. The kinds are appended
    // in ascending order behind what the vector already holds, not in the order they were added.
    list.addGroup (5, &entries[1], 3);
    list.addGroup (2, &entries[0], 1);
    list.addGroup (5, &entries[0], 4);

    std::vector<std::int32_t> kinds { 99 };
    list.getKinds (kinds);
    EXPECT_EQ (kinds, (std::vector<std::int32_t> { 99, 2, 5 }));
    EXPECT_EQ (list.getPresetCount (5), 3);
    EXPECT_EQ (list.getPresetCount (6), 0);
    EXPECT_EQ (&list.getPreset (5, 0), &entries[1]);
    EXPECT_EQ (&list.getPreset (5, 2), &entries[3]);

    // An unknown kind, the index just past a group of three, and a negative index: each must give
    // the invalid entry instead of reading outside a group.
    for (auto [kind, i] : { std::pair { 6, 0 }, std::pair { 5, 3 }, std::pair { 5, -1 } })
    {
        const auto& invalid = list.getPreset (kind, i);
        EXPECT_FALSE (invalid.isValid());
        EXPECT_EQ (invalid.size, 0u);
        EXPECT_EQ (invalid.name, "invalid");
        EXPECT_EQ (invalid.slotFlagA + invalid.slotFlagB + invalid.listed + invalid.slotValue, 0);
    }
    EXPECT_EQ (list.getExtraPresetCount (5), 0);
    EXPECT_EQ (list.getExtraPreset (5, 0).name, "invalid");
}

TEST (PresetList, ShowPresetListsTheFirstEntryOfThatName)
{
    auto entries = presetListTestEntries();
    PresetList list;
    // Both groups contain a "Two": entries[3] under kind 7 and entries[1] under kind 3. The one
    // under kind 3 is marked although its group came second, so the search follows ascending
    // kinds, not the order of adding.
    list.addGroup (7, &entries[2], 2);
    list.addGroup (3, &entries[0], 2);
    list.showPreset ("Two");
    EXPECT_EQ (entries[1].listed, 1);
    EXPECT_EQ (entries[3].listed, 0);
    list.showPreset ("Nobody");
    EXPECT_EQ (entries[0].listed + entries[2].listed, 0);
}

struct BuiltInSheetCount
{
    const char* name;
    std::uint32_t records;
};

TEST (BuiltInPresets, EntriesPointAtTheirSheetsWithTheListedCounts)
{
    // Variant 0 and variant 1 record counts, as the presets were authored.
    const std::map<juce::String, std::pair<std::uint32_t, std::uint32_t>> counts {
        { "Low-Pass", { 148, 148 } }, { "Hi-Pass", { 148, 148 } }, { "Delay", { 297, 297 } },
        { "Infinite Delay", { 312, 312 } }, { "Low Phaser", { 228, 228 } }, { "Flangus", { 190, 190 } },
        { "Jet-Up", { 190, 190 } }, { "Metalizer", { 190, 190 } }, { "Basic Slicer", { 187, 207 } },
        { "Fast Gate", { 207, 207 } }, { "Crush", { 134, 134 } }, { "Bliss", { 134, 134 } },
        { "Big Bright Hall", { 232, 232 } }, { "Freezer", { 232, 232 } }, { "Reactor", { 232, 232 } },
        { "Chopper", { 415, 415 } }, { "Brake", { 130, 130 } }, { "Backspin", { 144, 144 } },
        { "Roll", { 130, 130 } }, { "SlipRoll", { 130, 130 } },
    };
    // "Basic Slicer" is the one preset whose count depends on the variant: 187 records in variant
    // 0 and 207 in variant 1.
    for (int variant = 0; variant < 2; ++variant)
    {
        const auto entries = getBuiltInPresets (variant);
        ASSERT_EQ (entries.size(), 20u);
        for (const auto& entry : entries)
        {
            ASSERT_TRUE (entry.isValid()) << entry.name;
            TweakSheetModel model;
            ASSERT_TRUE (loadTweakSheetModel (entry.data, entry.size, model)) << entry.name;
            // at() throws for a name that has no row, so a renamed preset fails here instead of
            // being compared with a default.
            const auto expected = counts.at (entry.name);
            EXPECT_EQ (model.getNumRecords(), variant == 0 ? expected.first : expected.second) << entry.name;
            EXPECT_EQ (entry.listed, 1) << entry.name;
        }
    }
    // The addresses are compared, not the contents: these presets must share one sheet. The fixed
    // positions also tie the test to the order of the table.
    EXPECT_EQ (getBuiltInPresets (0)[4].data, getBuiltInPresets (1)[4].data);   // "Low Phaser"
    EXPECT_EQ (getBuiltInPresets (0)[13].data, getBuiltInPresets (1)[13].data); // "Freezer"
    EXPECT_EQ (getBuiltInPresets (0)[19].data, getBuiltInPresets (0)[18].data); // "SlipRoll" = "Roll"
    EXPECT_EQ (getBuiltInPresets (1)[8].slotValue, 2);
    EXPECT_EQ (getBuiltInPresets (1)[9].slotValue, 1);
}

TEST (BuiltInPresets, SeventyFiveSheetsAreCompiledInAndReadWhole)
{
    int sheets = 0, tagZero = 0;
    for (int i = 0; i < resources::getNumResources(); ++i)
    {
        const auto name = resources::getName (i);
        if (! name.starts_with ("fx/") || ! name.ends_with (".fts"))
            continue;
        ++sheets;
        const auto sheet = resources::get (name);
        TweakSheetModel model;
        ASSERT_TRUE (loadTweakSheetModel (sheet.data, sheet.size, model)) << name << ": " << describeTweakSheetError (model.getLastError());
        // The first header word holds the sheet's whole size in bytes, so a sheet cut short or
        // padded is noticed.
        EXPECT_EQ (model.getHeader()[0], sheet.size) << name;
        tagZero += model.getTag() == 0 ? 1 : 0;
        EXPECT_TRUE (model.getTag() == 0 || model.getTag() == 2) << name;
    }
    EXPECT_EQ (sheets, 75);
    EXPECT_EQ (tagZero, 1);

    const auto column = resources::get (columnFilterSheetName);
    TweakSheetModel model;
    ASSERT_TRUE (loadTweakSheetModel (column.data, column.size, model));
    EXPECT_EQ (column.size, 12272u);
    EXPECT_EQ (model.getHeader(), (std::array<std::uint32_t, 6> { 12272, 24, 256, 2, 153, 12240 }));
}
} // namespace fx::preset_list_test
