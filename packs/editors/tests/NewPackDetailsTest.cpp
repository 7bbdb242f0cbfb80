/*
 * Drives the editor for new packs the way a user would and then checks the database with SQL. A
 * test sets up the edition and any existing packs first, builds the editor, changes its controls
 * and clicks OK or Cancel. The fixture collects what the editor reports: ids of packs to load go
 * to loaded, error messages to problems. A successful OK must give exactly one id, and a failed
 * one a message and no rows.
 */
#include "packs/editors/NewPackDetails.h"
#include "packs/editors/tests/EditorTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using quelbrane_engine::NewPackDetails;

class NewPackDetailsTest : public pack_editor_testing::EditorFixture
{
protected:
    std::unique_ptr<NewPackDetails> makeEditor (bool extended = false, NewPackDetails::SessionState state = {})
    {
        // The callbacks write into the fixture, which outlives the editor because each test holds
        // the editor in a local variable.
        auto editor = std::make_unique<NewPackDetails> (extended, state, [this] (int64_t id) { loaded.push_back (id); });
        editor->onProblem = [this] (const juce::String& message) { problems.add (message); };
        return editor;
    }

    std::vector<int64_t> loaded;
    juce::StringArray problems;
};

TEST_F (NewPackDetailsTest, ProposesEightByEightAt120WithoutALoadedPack)
{
    // The edition is set before the editor is built, since the editor's drum quantise list depends
    // on it.
    recreate (editionWith (false, true));
    auto editor = makeEditor();
    EXPECT_EQ (editor->getNameLabel().getText(), "New pack");
    // In the size lists an item's id is the size itself, unlike the key and quantise lists, whose
    // ids start at 1 for "-".
    EXPECT_EQ (editor->getColumnsList().getSelectedId(), 8);
    EXPECT_EQ (editor->getRowsList().getSelectedId(), 8);
    EXPECT_EQ (editor->getGridPreview().getColumns(), 8);
    EXPECT_EQ (editor->getGridPreview().getRows(), 8);
    EXPECT_EQ (editor->getBpmLabel().getText(), "120");
    EXPECT_EQ (editor->getQuantiseList().getText(), "4");
    EXPECT_EQ (editor->getDrumQuantiseList().getText(), "1/8");
    EXPECT_EQ (editor->getKeyList().getText(), "-");
    EXPECT_EQ (editor->getWidth(), 700);
    EXPECT_EQ (editor->getHeight(), 480);
}

TEST_F (NewPackDetailsTest, ProposesTheLoadedSessionsValues)
{
    NewPackDetails::SessionState state;
    state.columns = 6;
    state.rows = 4;
    state.bpm = 128.123456;
    state.keyId = 24;
    // Zero is a real choice here, shown as "-"; it must not be replaced by the proposed 4 of an
    // editor without a loaded pack.
    state.quantise = 0.0;
    auto editor = makeEditor (false, state);
    EXPECT_EQ (editor->getColumnsList().getSelectedId(), 6);
    EXPECT_EQ (editor->getRowsList().getSelectedId(), 4);
    EXPECT_EQ (editor->getBpmLabel().getText(), "128.123");
    EXPECT_EQ (editor->getKeyList().getText(), "Bm");
    EXPECT_EQ (editor->getQuantiseList().getText(), "-");
}

TEST_F (NewPackDetailsTest, TakenNamesGetTheFirstFreeNumber)
{
    addPack ("New pack");
    addPack ("New pack (1)");
    auto editor = makeEditor();
    EXPECT_EQ (editor->getNameLabel().getText(), "New pack (2)");

    addPack ("Urban");
    // The synchronous notification makes the editor react to the new text before the next line
    // reads it. "Urban" is taken by then, so the label itself changes to "Urban (1)".
    editor->getNameLabel().setText ("Urban", juce::sendNotificationSync);
    EXPECT_EQ (editor->getNameLabel().getText(), "Urban (1)");
}

// A size and the quantise entries to choose, with the values expected in the database. Without the
// drumming grid, drumQuantise is not used and 0.0 is expected.
struct OkCase
{
    int columns;
    int rows;
    bool drumming;
    const char* quantise;
    const char* drumQuantise;
    double storedQuantise;
    double storedDrumQuantise;
};

class NewPackOkTest : public NewPackDetailsTest, public ::testing::WithParamInterface<OkCase>
{
};

TEST_P (NewPackOkTest, OkWritesPackSessionColumnsAndGridsThenLoadsThePack)
{
    const auto& c = GetParam();
    recreate (editionWith (false, c.drumming));
    auto editor = makeEditor();
    choose (editor->getColumnsList(), juce::String (c.columns));
    choose (editor->getRowsList(), juce::String (c.rows));
    choose (editor->getQuantiseList(), c.quantise);
    // Without the drumming grid the drum list has no entries to choose from.
    if (c.drumming)
        choose (editor->getDrumQuantiseList(), c.drumQuantise);
    click (editor->getOkButton());

    ASSERT_TRUE (problems.isEmpty());
    // Stops the test before loaded[0] is read from an empty vector.
    ASSERT_EQ (loaded.size(), 1u);
    const auto packId = juce::String (loaded[0]);
    // The expected text has to match how the query prints reals. With four decimals, 0.5 becomes
    // "0.5000" and is trimmed to "0.5"; 64 becomes "64.0000", is trimmed to "64." and gets one
    // zero back. The first case therefore expects "New pack|120.0|0|0.5|0.0|1".
    EXPECT_EQ (query ("SELECT name, bpm, keyId, quantize, drumQuantize, isUser FROM samplePacks WHERE id = " + packId),
               juce::StringArray ("New pack|120.0|0|" + juce::String (c.storedQuantise, 4).trimCharactersAtEnd ("0")
                                  + (juce::String (c.storedQuantise, 4).trimCharactersAtEnd ("0").endsWith (".") ? "0" : "")
                                  + "|" + juce::String (c.storedDrumQuantise) + (c.storedDrumQuantise == (int) c.storedDrumQuantise ? ".0" : "") + "|1"));
    const auto sessionId = queryValue ("SELECT id FROM sampleSessions WHERE samplePackId = " + packId);
    EXPECT_EQ (query ("SELECT isDefault, rowCount, columnCount FROM sampleSessions WHERE samplePackId = " + packId),
               juce::StringArray (juce::String ("1|") + juce::String (c.rows) + "|" + juce::String (c.columns)));
    // One row per column, numbered from 0 without gaps, each with the same starting effect.
    juce::StringArray expectedColumns;
    for (int i = 0; i < c.columns; ++i)
        expectedColumns.add (juce::String (i) + "|INFINITE DELAY");
    // The inner join drops a column whose effect id matches no effect, so a bad id shows up as a
    // missing row.
    EXPECT_EQ (query ("SELECT c.columnNo, e.name FROM samplePackColumns c JOIN effects e ON e.id = c.effectId "
                      "WHERE c.sampleSessionId = " + sessionId + " ORDER BY c.columnNo"),
               expectedColumns);
    // Grid type 0 is written in each case, type 1 only when the edition has the drumming grid.
    EXPECT_EQ (query ("SELECT gridType FROM sampleGrids WHERE sampleSessionId = " + sessionId + " ORDER BY gridType"),
               c.drumming ? juce::StringArray ("0", "1") : juce::StringArray ("0"));
}

// 1 x 1 and 10 x 10 are the ends of the size lists in an edition without video.
INSTANTIATE_TEST_SUITE_P (Sizes, NewPackOkTest,
                          ::testing::Values (OkCase { 6, 4, false, "1/2", "", 0.5, 0.0 },
                                             OkCase { 1, 1, true, "-", "1/16", 0.0, 0.0625 },
                                             OkCase { 10, 10, true, "64", "-", 64.0, 0.0 }));

TEST_F (NewPackDetailsTest, AFailedWriteLeavesNothingAndShowsTheProblem)
{
    recreate (editionWith (false, true));
    // A grid row carries its session's id and a session its pack's, so this failure sits at the
    // end of the chain and the rows before it have to be undone.
    makeInsertsFail ("sampleGrids");
    // Effects are compared with an earlier count, and the author is looked up by name, because
    // those tables may already hold rows.
    const auto effects = count ("effects");
    auto editor = makeEditor (true);
    editor->getField (NewPackDetails::authorField).setText ("Someone new");
    click (editor->getOkButton());

    EXPECT_EQ (problems, juce::StringArray (NewPackDetails::problemText));
    EXPECT_TRUE (loaded.empty());
    for (auto* table : { "samplePacks", "sampleSessions", "samplePackColumns", "sampleGrids" })
        EXPECT_EQ (count (table), 0) << table;
    EXPECT_EQ (queryValue ("SELECT COUNT(*) FROM authors WHERE name = 'Someone new'"), "0");
    EXPECT_EQ (count ("effects"), effects);
}

TEST_F (NewPackDetailsTest, CancelWritesNothing)
{
    // Nothing is typed first, so the proposed values alone would have been enough to write a pack.
    auto editor = makeEditor (true);
    click (editor->getCancelButton());
    EXPECT_TRUE (loaded.empty());
    EXPECT_EQ (count ("samplePacks"), 0);
    EXPECT_EQ (count ("sampleSessions"), 0);
}

TEST_F (NewPackDetailsTest, ExtendedFormProposesAUserPackWithAnIdAndNoAuthor)
{
    auto editor = makeEditor (true);
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_TRUE (editor->getField (NewPackDetails::authorField).isVisible());
    EXPECT_EQ (editor->getField (NewPackDetails::authorField).getText(), "");
    EXPECT_EQ (editor->getField (NewPackDetails::versionField).getText(), "1");
    EXPECT_TRUE (editor->getField (NewPackDetails::productIdField).getText().startsWith ("com.tarnweld.user."));
    EXPECT_TRUE (editor->getUserPackToggle().getToggleState());

    editor->getField (NewPackDetails::authorField).setText ("Ann");
    editor->getField (NewPackDetails::copyrightField).setText ("(c) Ann");
    editor->getField (NewPackDetails::versionField).setText ("3");
    // The toggle starts on, so one click turns it off and isUser is expected as 0.
    click (editor->getUserPackToggle());
    // Read last before OK, so the stored id is compared with what the field holds at that moment.
    const auto productId = editor->getField (NewPackDetails::productIdField).getText();
    click (editor->getOkButton());
    ASSERT_EQ (loaded.size(), 1u);
    EXPECT_EQ (query ("SELECT a.name, p.copyright, p.version, p.isUser, p.productId FROM samplePacks p "
                      "JOIN authors a ON a.id = p.authorId"),
               juce::StringArray ("Ann|(c) Ann|3.0|0|" + productId));
}

TEST_F (NewPackDetailsTest, PlainFormHidesTheExtendedFieldsButStoresAUserPack)
{
    auto editor = makeEditor (false);
    EXPECT_FALSE (editor->getField (NewPackDetails::productIdField).isVisible());
    EXPECT_FALSE (editor->getUserPackToggle().isVisible());
    // The field is hidden but still filled, and OK stores its text just as in the extended form.
    const auto productId = editor->getField (NewPackDetails::productIdField).getText();
    EXPECT_TRUE (productId.startsWith ("com.tarnweld.user.")) << productId;
    click (editor->getOkButton());
    ASSERT_EQ (loaded.size(), 1u);
    // With no author given, authorId is 0; version 1 and the user flag come from the hidden
    // controls' proposals.
    EXPECT_EQ (collection_testing::Rows (query ("SELECT authorId, version, isUser, productId FROM samplePacks")),
               collection_testing::Rows ({ "0|1.0|1|" + productId }));
}

TEST_F (NewPackDetailsTest, WithoutTheDrummingGridThereIsNoDrumQuantise)
{
    // The fixture's own edition is used here; it has no drumming grid.
    auto editor = makeEditor();
    EXPECT_FALSE (editor->getDrumQuantiseList().isVisible());
    EXPECT_FALSE (editor->getDrumQuantiseCaption().isVisible());
    EXPECT_EQ (editor->getDrumQuantiseList().getNumItems(), 0);
}

// Largest size, and so also the number of items, for an edition with or without video.
struct SizeListCase
{
    bool video;
    int last;
};

class NewPackSizeListTest : public NewPackDetailsTest, public ::testing::WithParamInterface<SizeListCase>
{
};

TEST_P (NewPackSizeListTest, SizeListsStopAtTheEditionsLargestGrid)
{
    recreate (editionWith (GetParam().video, false));
    auto editor = makeEditor();
    for (auto* box : { &editor->getColumnsList(), &editor->getRowsList() })
    {
        ASSERT_EQ (box->getNumItems(), GetParam().last);
        EXPECT_EQ (box->getItemText (0), "1");
        // The last item sits at index last - 1 and has last as its id, for example index 9 and id
        // 10.
        EXPECT_EQ (box->getItemId (GetParam().last - 1), GetParam().last);
    }
}

INSTANTIATE_TEST_SUITE_P (Editions, NewPackSizeListTest, ::testing::Values (SizeListCase { false, 10 }, SizeListCase { true, 8 }));

TEST_F (NewPackDetailsTest, ChoosingASizeSetsThePreview)
{
    auto editor = makeEditor();
    // No OK is needed: the preview has to follow each list as soon as an entry is chosen.
    choose (editor->getColumnsList(), "6");
    choose (editor->getRowsList(), "4");
    EXPECT_EQ (editor->getGridPreview().getColumns(), 6);
    EXPECT_EQ (editor->getGridPreview().getRows(), 4);
}

struct BpmCase
{
    const char* typed;
    const char* left;
};

class NewPackBpmTest : public NewPackDetailsTest, public ::testing::WithParamInterface<BpmCase>
{
};

TEST_P (NewPackBpmTest, TheBpmFieldKeepsDigitsAndPoints)
{
    auto editor = makeEditor();
    // The text editor exists only while the label is being edited. The callback looks for it
    // during the typing, and the check afterwards makes sure that it is gone.
    bool openWhileTyping = false;
    EXPECT_EQ (typeInto (editor->getBpmLabel(), *editor, GetParam().typed,
                         [&] { openWhileTyping = editor->getBpmTextEditor() != nullptr; }),
               GetParam().left);
    EXPECT_TRUE (openWhileTyping);
    EXPECT_EQ (editor->getBpmTextEditor(), nullptr);
}

// A lone "," is kept as ".", so the filter lets through texts that are not numbers; the next test
// covers what OK does with one.
INSTANTIATE_TEST_SUITE_P (Texts, NewPackBpmTest,
                          ::testing::Values (BpmCase { "12,5", "12.5" }, BpmCase { "1a2", "12" }, BpmCase { ",", "." },
                                             BpmCase { "128.5", "128.5" }, BpmCase { "x", "" }));

TEST_F (NewPackDetailsTest, ABpmThatIsNoNumberIsStoredAsZero)
{
    auto editor = makeEditor();
    // No notification is sent, so the editor hears nothing of the change and OK has to read the
    // label itself.
    editor->getBpmLabel().setText (".", juce::dontSendNotification);
    click (editor->getOkButton());
    EXPECT_EQ (queryValue ("SELECT bpm FROM samplePacks"), "0.0");
}
} // namespace
