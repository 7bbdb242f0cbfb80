/*
 * Opens the editor on stored packs and checks that each change reaches the database, and when it
 * does. Name, BPM and quantise are written at once; the text fields, the user flag and the artwork
 * wait for a timer, which the tests advance by hand. Sessions are added through the editor and
 * resized, duplicated, deleted or made default through a list row, whose menu ids carry both the
 * action and the size. Dialogs are replaced by callbacks that answer from the fixture.
 */
#include "packs/editors/PackDetails.h"
#include "packs/editors/PackDetailsSessionRow.h"
#include "packs/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
using collection_testing::Rows;
using quelbrane_engine::PackDetails;
using quelbrane_engine::PackDetailsSessionRow;

class PackDetailsTest : public pack_editor_testing::EditorFixture
{
protected:
    std::unique_ptr<PackDetails> makeEditor (int64_t id, bool extended = false)
    {
        auto editor = std::make_unique<PackDetails> (extended, juce::String (id));
        // Answers in place of a dialog. The fixture's flags are read only when the callback runs,
        // so a test may still change them after the editor is made.
        editor->confirmSessionDelete = [this] (const juce::String& name) {
            askedToDelete.add (name);
            return confirmDelete;
        };
        editor->confirmRemoveTracks = [this] { return removeTracks; };
        return editor;
    }

    /** The list's row component at that place, once the list has laid its rows out. */
    static PackDetailsSessionRow* rowAt (PackDetails& editor, int index)
    {
        // The list has to take in its model's current rows first, or it may still hold components
        // from before the last change. The list owns the returned component and may reuse or
        // replace it, so fetch it again after anything that rebuilds the list.
        editor.getSessionList().updateContent();
        return dynamic_cast<PackDetailsSessionRow*> (editor.getSessionList().getComponentForRowNumber (index));
    }

    // One text per session, columns before rows, with a star for the default: "8x8*". The order is
    // by id, so an added session comes last.
    Rows sessionsOf (int64_t packId)
    {
        return query ("SELECT columnCount || 'x' || rowCount || (CASE isDefault WHEN 1 THEN '*' ELSE '' END) "
                      "FROM sampleSessions WHERE samplePackId = " + juce::String (packId) + " ORDER BY id");
    }

    Rows columnRowsOf (const juce::String& sessionId)
    {
        return query ("SELECT columnNo FROM samplePackColumns WHERE sampleSessionId = " + sessionId + " ORDER BY columnNo");
    }

    // The column numbers a session of that width must have: numbers (3) is 0, 1, 2. Comparing
    // whole lists catches gaps and duplicates as well as a wrong count.
    static Rows numbers (int count)
    {
        Rows rows;
        for (int i = 0; i < count; ++i)
            rows.add (juce::String (i));
        return rows;
    }

    juce::StringArray askedToDelete;
    bool confirmDelete = true;
    bool removeTracks = false;
};

TEST_F (PackDetailsTest, ShowsThePacksFields)
{
    const auto id = addPack ("Urban", { { "bpm", 96.5 }, { "keyId", 10 }, { "quantize", 0.0 }, { "drumQuantize", 0.25 },
                                        { "shortDescription", "Short" }, { "version", 2.0 }, { "isUser", 1 } });
    auto editor = makeEditor (id, true);
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getNameLabel().getText(), "Urban");
    EXPECT_EQ (editor->getBpmLabel().getText(), "96.5");
    EXPECT_EQ (editor->getKeyList().getText(), "A");
    EXPECT_EQ (editor->getQuantiseList().getText(), "-");
    EXPECT_EQ (editor->getShortDescription().getText(), "Short");
    // Stored as a real, 2.0, but shown without decimals.
    EXPECT_EQ (editor->getField (PackDetails::versionField).getText(), "2");
    EXPECT_TRUE (editor->getUserPackToggle().getToggleState());
    EXPECT_EQ (editor->getSessionList().getName(), "sessionList");
}

TEST_F (PackDetailsTest, WithoutSuchAPackTheControlsStayEmptyAndChangeNothing)
{
    // No pack has this id, so the editor has to cope with a null pack: it shows nothing, and
    // addSession refuses instead of writing a session that belongs to no pack.
    auto editor = makeEditor (4711);
    EXPECT_EQ (editor->getPack(), nullptr);
    EXPECT_EQ (editor->getNameLabel().getText(), "");
    EXPECT_EQ (editor->getSessionList().getModel()->getNumRows(), 0);
    EXPECT_FALSE (editor->addSession (4, 4));
    EXPECT_EQ (count ("sampleSessions"), 0);
}

TEST_F (PackDetailsTest, NameAndBpmAreSavedAtOnce)
{
    addPack ("Other");
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    // "Other" belongs to the first pack, so the editor changes the name before saving it, and the
    // query below expects the numbered one.
    editor->getNameLabel().setText ("Other", juce::sendNotificationSync);
    EXPECT_EQ (editor->getNameLabel().getText(), "Other (1)");
    editor->getBpmLabel().setText ("101.25", juce::sendNotificationSync);
    // The timers were not advanced, so these values cannot come from a delayed save.
    EXPECT_EQ (query ("SELECT name, bpm FROM samplePacks WHERE id = " + juce::String (id)),
               Rows ({ "Other (1)|101.25" }));
}

struct QuantiseCase
{
    bool drum;
    const char* entry;
    double stored;
};

class PackDetailsQuantiseTest : public PackDetailsTest, public ::testing::WithParamInterface<QuantiseCase>
{
};

TEST_P (PackDetailsQuantiseTest, AChosenQuantiseIsSavedAtOnce)
{
    recreate (editionWith (false, true));
    // Both starting values differ from what the cases store, so a choice that was not saved would
    // fail.
    const auto id = addPack ("Urban", { { "quantize", 4.0 }, { "drumQuantize", 0.125 } });
    auto editor = makeEditor (id);
    const auto& c = GetParam();
    choose (c.drum ? editor->getDrumQuantiseList() : editor->getQuantiseList(), c.entry);
    // Compared as a number, so the way the query prints a real does not matter.
    EXPECT_EQ (queryValue (juce::String ("SELECT ") + (c.drum ? "drumQuantize" : "quantize") + " FROM samplePacks").getDoubleValue(),
               c.stored);
}

INSTANTIATE_TEST_SUITE_P (Entries, PackDetailsQuantiseTest,
                          ::testing::Values (QuantiseCase { false, "-", 0.0 }, QuantiseCase { false, "1/16", 0.0625 },
                                             QuantiseCase { false, "64", 64.0 }, QuantiseCase { true, "-", 0.0 },
                                             QuantiseCase { true, "1", 1.0 }));

TEST_F (PackDetailsTest, FieldsAreWrittenWhenTheyLoseTheFocusAndSavedLater)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id, true);
    // Setting the text does not write it to the pack; that happens when the field loses the focus.
    editor->getShortDescription().setText ("A short one");
    editor->getField (PackDetails::authorField).setText ("Ann");
    editor->getField (PackDetails::versionField).setText ("2.5");
    editor->getField (PackDetails::productIdField).setText ("com.example.urban");
    for (auto* field : { &editor->getShortDescription(), &editor->getField (PackDetails::authorField),
                         &editor->getField (PackDetails::versionField), &editor->getField (PackDetails::productIdField) })
        editor->textEditorFocusLost (*field);
    click (editor->getUserPackToggle());

    // Reads the database again at each call, so it can be compared before and after the delay.
    const auto stored = [&] {
        return Rows (query ("SELECT p.shortDescription, a.name, p.version, p.productId, p.isUser FROM samplePacks p "
                      "LEFT JOIN authors a ON a.id = p.authorId WHERE p.id = " + juce::String (id)));
    };
    // Nothing is saved yet. The author's name is empty rather than NULL, so the join did find an
    // author row, one with an empty name.
    EXPECT_EQ (stored(), Rows ({ "NULL||NULL|NULL|NULL" }));
    // Moves the fixture's timers forward by the full delay, so the waiting save runs without any
    // real waiting.
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs);
    EXPECT_EQ (stored(), Rows ({ "A short one|Ann|2.5|com.example.urban|1" }));
}

TEST_F (PackDetailsTest, TheBpmFieldIsFilteredAsInTheNewPackEditor)
{
    // Typing goes through the label's own text editor, which must be closed again once the text is
    // in.
    auto editor = makeEditor (addPack ("Urban"));
    EXPECT_EQ (typeInto (editor->getBpmLabel(), *editor, "12,5"), "12.5");
    EXPECT_EQ (editor->getBpmTextEditor(), nullptr);
}

TEST_F (PackDetailsTest, TheAddMenuDisablesSizesThePackHolds)
{
    const auto id = addPack ("Urban");
    addSession (id, 4, 4, true);
    addSession (id, 8, 8);
    auto editor = makeEditor (id);
    EXPECT_EQ (editor->getSessionList().getModel()->getNumRows(), 2);

    struct Entry
    {
        juce::String text;
        bool enabled = false;
    };
    // Keyed by item id, which holds the columns in the upper 16 bits and the rows in the lower
    // ones: 6 x 4 is 6 * 65536 + 4 = 393220.
    std::map<int, Entry> top, custom;
    const auto menu = editor->createNewSessionMenu();
    // The top level is walked without its submenus, so that the fixed sizes and the custom ones
    // can be collected apart.
    for (juce::PopupMenu::MenuItemIterator it (menu, false); it.next();)
    {
        const auto& item = it.getItem();
        if (item.subMenu == nullptr)
        {
            EXPECT_NE (item.image, nullptr) << item.text;
            top[item.itemID] = { item.text, item.isEnabled };
            continue;
        }
        EXPECT_EQ (item.text, "Custom");
        for (juce::PopupMenu::MenuItemIterator sub (*item.subMenu, true); sub.next();)
            if (sub.getItem().itemID != 0)
                custom[sub.getItem().itemID] = { sub.getItem().text, sub.getItem().isEnabled };
    }
    // Looking up a missing id in these maps would create a disabled entry, so the sizes are
    // checked before the entries.
    ASSERT_EQ (top.size(), 4u);
    EXPECT_EQ (top[(4 << 16) + 4].text, "4 x 4");
    EXPECT_EQ (top[(8 << 16) + 8].text, "8 x 8");
    EXPECT_EQ (top[(6 << 16) + 4].text, "6 x 4 (phone app)");
    EXPECT_EQ (top[(8 << 16) + 6].text, "8 x 6 (tablet app)");
    EXPECT_FALSE (top[(4 << 16) + 4].enabled);
    EXPECT_FALSE (top[(8 << 16) + 8].enabled);
    EXPECT_TRUE (top[(6 << 16) + 4].enabled);
    EXPECT_TRUE (top[(8 << 16) + 6].enabled);

    // All sizes from 1 x 1 to 10 x 10. The text is only the number of rows, as the columns are
    // chosen one level above.
    ASSERT_EQ (custom.size(), 100u);
    EXPECT_EQ (custom[(4 << 16) + 4].text, "4");
    EXPECT_FALSE (custom[(4 << 16) + 4].enabled);
    EXPECT_FALSE (custom[(8 << 16) + 8].enabled);
    // 4 x 8 and 8 x 4 stay enabled: a size counts as held only if columns and rows both match.
    EXPECT_TRUE (custom[(4 << 16) + 8].enabled);
    EXPECT_TRUE (custom[(8 << 16) + 4].enabled);
}

struct SizeMenuCase
{
    bool video;
    // Added to the columns and to the rows in each item id, so that several size menus can share
    // one menu without equal ids.
    int base;
};

class PackDetailsSizeMenuTest : public PackDetailsTest, public ::testing::WithParamInterface<SizeMenuCase>
{
};

TEST_P (PackDetailsSizeMenuTest, SizeMenusCarryTheSizeInTheirIdsAndStopAtTheLargestGrid)
{
    recreate (editionWith (GetParam().video, false));
    const auto id = addPack ("Urban");
    addSession (id, 4, 4);
    auto editor = makeEditor (id);
    const auto maximum = GetParam().video ? 8 : 10;
    const auto base = GetParam().base;
    int items = 0;
    const auto menu = editor->createSizeMenu (base);
    for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
    {
        const auto& item = it.getItem();
        if (item.itemID == 0 || item.subMenu != nullptr)
            continue;
        ++items;
        // Undoes the packing. With base 100, the item for 4 x 4 is (104 << 16) + 104, and both
        // halves give 4 again. The largest half here is 308, far below 65536, so the rows never
        // spill into the columns.
        const auto c = (item.itemID >> 16) - base;
        const auto r = (item.itemID & 0xffff) - base;
        EXPECT_TRUE (c >= 1 && c <= maximum && r >= 1 && r <= maximum) << item.itemID;
        EXPECT_NE (item.image, nullptr);
        EXPECT_EQ (item.text, juce::String (r));
        // The pack holds only a 4 x 4 session, so that is the one disabled size, whatever the
        // base.
        EXPECT_EQ (item.isEnabled, ! (c == 4 && r == 4)) << c << "x" << r;
    }
    // Every size must appear once: 100 items without video and 64 with it.
    EXPECT_EQ (items, maximum * maximum);
}

INSTANTIATE_TEST_SUITE_P (Menus, PackDetailsSizeMenuTest,
                          ::testing::Values (SizeMenuCase { false, 0 }, SizeMenuCase { true, 0 }, SizeMenuCase { false, 100 },
                                             SizeMenuCase { true, 300 }));

struct AddCase
{
    int columns;
    int rows;
    bool drumming;
};

class PackDetailsAddTest : public PackDetailsTest, public ::testing::WithParamInterface<AddCase>
{
};

TEST_P (PackDetailsAddTest, AnAddedSessionHasItsColumnRowsAndGrids)
{
    const auto& c = GetParam();
    recreate (editionWith (false, c.drumming));
    const auto id = addPack ("Urban");
    // The pack already has a default session, so the added one must not take the star from it.
    addSession (id, 8, 8, true);
    auto editor = makeEditor (id);
    ASSERT_TRUE (editor->addSession (c.columns, c.rows));
    EXPECT_EQ (sessionsOf (id), Rows (juce::StringArray ("8x8*", juce::String (c.columns) + "x" + juce::String (c.rows))));
    // The session added last has the highest id.
    const auto sessionId = queryValue ("SELECT MAX(id) FROM sampleSessions");
    EXPECT_EQ (columnRowsOf (sessionId), numbers (c.columns));
    EXPECT_EQ (query ("SELECT gridType FROM sampleGrids WHERE sampleSessionId = " + sessionId + " ORDER BY gridType"),
               c.drumming ? Rows ({ "0", "1" }) : Rows ({ "0" }));
    // The model must show the new session at once, without messages being run first.
    EXPECT_EQ (editor->getSessionList().getModel()->getNumRows(), 2);
}

INSTANTIATE_TEST_SUITE_P (Sizes, PackDetailsAddTest,
                          ::testing::Values (AddCase { 6, 4, false }, AddCase { 8, 6, true }, AddCase { 1, 10, false }));

TEST_F (PackDetailsTest, AFailedAddLeavesNoSession)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    // Set after the editor is built, so only the add itself meets the failure. The session and
    // column rows that belong to the failed grid must not stay behind.
    makeInsertsFail ("sampleGrids");
    EXPECT_FALSE (editor->addSession (4, 4));
    EXPECT_EQ (count ("sampleSessions"), 0);
    EXPECT_EQ (count ("samplePackColumns"), 0);
}

// The new size for a session that starts as 8 x 8. The cases cover more columns, fewer columns,
// only fewer rows, and a single column.
struct ResizeCase
{
    int columns;
    int rows;
};

class PackDetailsResizeTest : public PackDetailsTest, public ::testing::WithParamInterface<ResizeCase>
{
};

TEST_P (PackDetailsResizeTest, ResizeSetsTheCountsAndMatchesTheColumnRows)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    // Added through the editor so that the session starts with its eight column rows, which the
    // resize then has to extend or cut.
    ASSERT_TRUE (editor->addSession (8, 8));
    const auto sessionId = queryValue ("SELECT id FROM sampleSessions");
    auto* row = rowAt (*editor, 0);
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->getRowName(), "8x8");

    const auto& c = GetParam();
    // Base 300 marks the size as a resize. For 10 x 10 the id is (310 << 16) + 310, and column
    // rows 8 and 9 are added; for 4 x 4, rows 4 to 7 go.
    EXPECT_TRUE (row->handleMenuResult (((300 + c.columns) << 16) + 300 + c.rows));
    EXPECT_EQ (sessionsOf (id), Rows (juce::StringArray (juce::String (c.columns) + "x" + juce::String (c.rows))));
    EXPECT_EQ (columnRowsOf (sessionId), numbers (c.columns));
    // Columns added by the resize must have the same effect as those that were already there.
    EXPECT_EQ (queryValue ("SELECT COUNT(DISTINCT effectId) FROM samplePackColumns"), "1");
}

INSTANTIATE_TEST_SUITE_P (Sizes, PackDetailsResizeTest,
                          ::testing::Values (ResizeCase { 10, 10 }, ResizeCase { 4, 4 }, ResizeCase { 8, 6 }, ResizeCase { 1, 8 }));

TEST_F (PackDetailsTest, AFailedResizeChangesNothing)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    ASSERT_TRUE (editor->addSession (8, 8));
    // Only a resize to more columns inserts column rows, so the test has to grow the session;
    // going from 8 to 10 columns needs two inserts, and the first one fails.
    makeInsertsFail ("samplePackColumns");
    auto* row = rowAt (*editor, 0);
    ASSERT_NE (row, nullptr);
    EXPECT_FALSE (row->handleMenuResult ((310 << 16) + 310));
    EXPECT_EQ (sessionsOf (id), Rows ({ "8x8" }));
    // The session still says 8x8 and still has eight column rows, so the counts and the rows stay
    // in step.
    EXPECT_EQ (count ("samplePackColumns"), 8);
}

TEST_F (PackDetailsTest, DuplicateToAddsANonDefaultCopyOfThatSize)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    ASSERT_TRUE (editor->addSession (8, 8));
    // The original is made the default first, because only then can the test tell whether the copy
    // wrongly takes over that mark.
    ASSERT_TRUE (editor->getPack()->setDefaultSession (*editor->getPack()->getSession (0)));
    auto* row = rowAt (*editor, 0);
    ASSERT_NE (row, nullptr);
    // Base 100 marks the size as a duplicate, unlike 300, which resizes the session itself.
    EXPECT_TRUE (row->handleMenuResult ((104 << 16) + 104));
    EXPECT_EQ (sessionsOf (id), Rows ({ "8x8*", "4x4" }));
    // The copy is narrower than its source, so it gets column rows 0 to 3 and not all eight.
    EXPECT_EQ (columnRowsOf (queryValue ("SELECT MAX(id) FROM sampleSessions")), numbers (4));
}

// The two answers and the rows expected afterwards. In the first case removeTracks is true but the
// delete is refused, so the track must stay.
struct DeleteCase
{
    bool confirm;
    bool removeTracks;
    int sessionsLeft;
    int tracksLeft;
};

class PackDetailsDeleteTest : public PackDetailsTest, public ::testing::WithParamInterface<DeleteCase>
{
};

TEST_P (PackDetailsDeleteTest, DeleteAsksThenRemovesTheSessionWithOrWithoutTracks)
{
    const auto& c = GetParam();
    const auto id = addPack ("Urban");
    const auto sessionId = addSession (id, 8, 8);
    const auto gridId = db().insertOrFail ("sampleGrids", { { "sampleSessionId", pack_editor_testing::id64 (sessionId) } });
    // The track is tied to the session only through a pad on its grid, and no other grid uses it.
    addPad (addTrack ("/media/a.wav"), gridId, 0, 0);
    auto editor = makeEditor (id);
    confirmDelete = c.confirm;
    removeTracks = c.removeTracks;
    auto* row = rowAt (*editor, 0);
    ASSERT_NE (row, nullptr);
    // The result tells whether the session was deleted, so a refused question gives false.
    EXPECT_EQ (row->handleMenuResult (PackDetailsSessionRow::deleteItemId), c.confirm);
    // The question is asked exactly once and names the session by its size, also when the answer
    // is no.
    EXPECT_EQ (askedToDelete, juce::StringArray ("8x8"));
    EXPECT_EQ (count ("sampleSessions"), c.sessionsLeft);
    EXPECT_EQ (count ("sampleTracks"), c.tracksLeft);
}

INSTANTIATE_TEST_SUITE_P (Answers, PackDetailsDeleteTest,
                          ::testing::Values (DeleteCase { false, true, 1, 1 }, DeleteCase { true, false, 0, 1 },
                                             DeleteCase { true, true, 0, 0 }));

TEST_F (PackDetailsTest, ALeftClickMovesTheDefaultToTheRow)
{
    const auto id = addPack ("Urban");
    addSession (id, 4, 4, true);
    addSession (id, 8, 8);
    auto editor = makeEditor (id);
    auto* row = rowAt (*editor, 1);
    ASSERT_NE (row, nullptr);
    EXPECT_TRUE (row->makeDefault());
    // The star has moved: the old default loses its mark in the same step, so there is one default
    // as before.
    EXPECT_EQ (sessionsOf (id), Rows ({ "4x4", "8x8*" }));
    // Runs messages that are still waiting, so that a list update posted by the change is done
    // before the rows are read.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    ASSERT_NE (rowAt (*editor, 1), nullptr);
    // The row is fetched again, as the earlier pointer may no longer be the component in that
    // place.
    EXPECT_TRUE (rowAt (*editor, 1)->getSession()->isDefault());
    EXPECT_FALSE (rowAt (*editor, 0)->getSession()->isDefault());
}

TEST_F (PackDetailsTest, ASessionWrittenOnAnotherThreadReloadsTheList)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    EXPECT_EQ (editor->getSessionList().getModel()->getNumRows(), 0);
    std::thread writer ([&] { addSession (id, 4, 4); });
    // The write is finished before the wait starts, so what is still to come is the editor's own
    // reaction on this thread.
    writer.join();
    // The list can reload only while messages are handled, so the test pumps them until a row
    // appears, and stops if none does.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rowAt (*editor, 0) != nullptr; }));
    EXPECT_EQ (rowAt (*editor, 0)->getRowName(), "4x4");
}

TEST_F (PackDetailsTest, AChosenPictureBecomesTheArtworkAndIsSavedSoon)
{
    const auto id = addPack ("Urban");
    auto editor = makeEditor (id);
    EXPECT_FALSE (editor->getArtwork().getShownImage().isValid());

    const auto picture = temp.folder.getChildFile ("picture.png");
    {
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        image.clear (image.getBounds(), juce::Colours::orange);
        // The stream is closed at the end of this block, so the file is complete before the editor
        // reads it.
        juce::FileOutputStream out (picture);
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (image, out));
    }
    // Takes the place of the file dialog.
    editor->chooseArtworkFile = [&] { return picture; };
    editor->chooseNewArtwork();
    EXPECT_TRUE (editor->getArtwork().getShownImage().isValid());
    // The 400 pixel wide picture is shown at the thumbnail's width, not at its own.
    EXPECT_EQ (editor->getArtwork().getShownImage().getWidth(), samples::SamplePack::thumbnailWidth);
    // The picture is visible at once, but the pack is saved only after a short delay; 100 ms on
    // the test timers are enough for it.
    EXPECT_EQ (queryValue ("SELECT artworkId FROM samplePacks"), "NULL");
    timers.advance (100);
    EXPECT_NE (queryValue ("SELECT artworkId FROM samplePacks"), "NULL");

    // This file does not exist, so nothing can be loaded and the present artwork must be kept.
    editor->chooseArtworkFile = [&] { return temp.folder.getChildFile ("missing.png"); };
    const auto artworkId = queryValue ("SELECT artworkId FROM samplePacks");
    editor->chooseNewArtwork();
    // Much longer than the save above needed, so a wrong save would have happened by now.
    timers.advance (5000);
    EXPECT_EQ (queryValue ("SELECT artworkId FROM samplePacks"), artworkId);
}
} // namespace
