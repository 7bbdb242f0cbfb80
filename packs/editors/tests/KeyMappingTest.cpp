/*
 * Checks how the editors' lists and BPM texts translate between what the user sees and what the
 * database holds. A key entry is sent through both editors, read back by SQL and then shown again
 * by fresh editors, so storing and showing are tested against each other. The remaining tests call
 * the PackEditorLists helpers directly on bare combo boxes and strings, without a database.
 */
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"
#include "packs/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::NewPackDetails;
using quelbrane_engine::PackDetails;
using quelbrane_engine::PackEditorLists;

struct KeyCase
{
    const char* entry;
    int64_t storedId;
};

/** Both editors store a key as the key table's id for its name and "-" as 0, and show a
    stored id as the same entry. */
class KeyMappingTest : public pack_editor_testing::EditorFixture, public ::testing::WithParamInterface<KeyCase>
{
};

TEST_P (KeyMappingTest, BothEditorsStoreAndShowTheSameKeyId)
{
    const auto& c = GetParam();
    // The stored ids below depend on the key table's numbering, so the test stops here if that
    // differs.
    ASSERT_EQ (samples::Collection::getInstance().getKeyId ("Bm"), 24);

    std::vector<int64_t> loaded;
    NewPackDetails newPack (false, {}, [&] (int64_t id) { loaded.push_back (id); });
    choose (newPack.getKeyList(), c.entry);
    click (newPack.getOkButton());
    ASSERT_EQ (loaded.size(), 1u);
    const auto newPackKey = queryValue ("SELECT keyId FROM samplePacks WHERE id = " + juce::String (loaded[0]));
    EXPECT_EQ (newPackKey, juce::String (c.storedId));

    // The pack starts with key 5, which none of the cases store, so a choice that was not saved
    // would show up.
    const auto otherId = addPack ("Other", { { "keyId", 5 } });
    {
        // The editor is destroyed at the end of this block, before the database is read.
        PackDetails details (false, juce::String (otherId));
        choose (details.getKeyList(), c.entry);
    }
    EXPECT_EQ (queryValue ("SELECT keyId FROM samplePacks WHERE id = " + juce::String (otherId)), newPackKey);

    PackDetails shown (false, juce::String (loaded[0]));
    EXPECT_EQ (shown.getKeyList().getText(), c.entry);
    NewPackDetails::SessionState state;
    state.keyId = c.storedId;
    // OK is not clicked on this editor, so it gets no callback.
    NewPackDetails proposed (false, state, {});
    EXPECT_EQ (proposed.getKeyList().getText(), c.entry);
    EXPECT_EQ (count ("sampleKey"), PackEditorLists::keyCount + 1) << "no key row is added for an entry";
}

INSTANTIATE_TEST_SUITE_P (Entries, KeyMappingTest,
                          ::testing::Values (KeyCase { "Bm", 24 }, KeyCase { "-", 0 }, KeyCase { "C", 1 },
                                             KeyCase { "A#m", 23 }, KeyCase { "B", 12 }));

TEST (PackEditorListsTest, ListsStartWithTheEmptyEntryAndNumberTheirEntriesFromTwo)
{
    juce::ComboBox keys, quantise, drum;
    PackEditorLists::fillKeyList (keys);
    PackEditorLists::fillQuantiseList (quantise);
    PackEditorLists::fillDrumQuantiseList (drum);
    struct ListCase
    {
        juce::ComboBox& box;
        int entries;
        const char* last;
    };
    for (const auto& c : { ListCase { keys, 24, "Bm" }, ListCase { quantise, 11, "64" }, ListCase { drum, 5, "1" } })
    {
        // The extra item is "-". It takes id 1 because a JUCE combo box keeps 0 for "nothing
        // selected", so the last key, at index 24, has id 25 while its stored id is 24.
        ASSERT_EQ (c.box.getNumItems(), c.entries + 1);
        EXPECT_EQ (c.box.getItemText (0), "-");
        EXPECT_EQ (c.box.getItemId (0), 1);
        EXPECT_EQ (c.box.getItemText (c.entries), c.last);
        EXPECT_EQ (c.box.getItemId (c.entries), c.entries + 1);
    }
}

TEST (PackEditorListsTest, QuantiseSelectionIsByExactValue)
{
    juce::ComboBox quantise, drum;
    PackEditorLists::fillQuantiseList (quantise);
    PackEditorLists::fillDrumQuantiseList (drum);
    struct Case
    {
        juce::ComboBox& box;
        double value;
        const char* shown;
    };
    for (const auto& c : { Case { quantise, 0.0, "-" }, Case { quantise, 0.0625, "1/16" }, Case { quantise, 4.0, "4" },
                           Case { quantise, 3.0, "" }, Case { drum, 0.125, "1/8" }, Case { drum, 2.0, "" },
                           Case { drum, 0.0, "-" } })
    {
        // The boxes are reused from case to case, so a value without an entry, such as 3.0 after
        // 4.0, must also clear the earlier selection.
        PackEditorLists::selectQuantise (c.box, c.value);
        EXPECT_EQ (c.box.getText(), c.shown) << c.value;
        // An empty selection reads as 0.0, the same as "-", so a value missing from the list is
        // not handed back.
        EXPECT_EQ (PackEditorLists::getSelectedQuantise (c.box), juce::String (c.shown).isEmpty() ? 0.0 : c.value);
    }
}

TEST (PackEditorListsTest, BpmTextsAreFilteredAndFormatted)
{
    struct Case
    {
        const char* typed;
        const char* left;
    };
    // A comma turns into a point and anything else that is neither digit nor point is dropped, so
    // the minus sign of "-3 bpm" is lost as well.
    for (const auto& c : { Case { "12,5", "12.5" }, Case { "1a2", "12" }, Case { ",", "." }, Case { "120", "120" },
                           Case { "-3 bpm", "3" }, Case { "", "" } })
        EXPECT_EQ (PackEditorLists::filterBpmText (c.typed), c.left) << c.typed;
    struct Format
    {
        double bpm;
        const char* text;
    };
    // At most three decimals are kept, and whole numbers get no decimal point.
    for (const auto& c : { Format { 120.0, "120" }, Format { 12.5, "12.5" }, Format { 128.123456, "128.123" },
                           Format { 0.0, "0" } })
        EXPECT_EQ (PackEditorLists::formatBpm (c.bpm), c.text) << c.bpm;
}
} // namespace
