/*
 * Tests the sample pack row class on a database with the full schema in a temporary user folder. A
 * test inserts rows with addPack and addSession, wraps the pack with packOf, changes it through
 * the object or behind its back through db(), and then compares the session list in memory, the
 * stored rows and the files under Samples. Copying and removal are checked across all three, since
 * rows and files have to succeed or fail together. Saves that wait for a delay run on a manual
 * timer source, so a change is in memory first and in the row after the clock has been advanced.
 */
#include "database/rows/ArtworkFolder.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SampleSession.h"
#include "database/tests/CollectionTestSupport.h"
#include "foundation/core/TimerSource.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sample_pack_test
{
using samples::ArtworkFolder;
using samples::SamplePack;
using samples::SampleSession;

// int64_t and juce::int64 can be different types of the same width, such as long and long long,
// and juce::var has no constructor for the former. The cast picks the 64-bit one, where a direct
// conversion could be ambiguous.
juce::var id64 (int64_t id)
{
    return juce::var (static_cast<juce::int64> (id));
}

/** Writes a PNG picture of the given size (one colour) and gives the file back. */
juce::File writePicture (const juce::File& file, int width, int height)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    image.clear (image.getBounds(), juce::Colours::orange);
    file.getParentDirectory().createDirectory();
    // A FileOutputStream on an existing file appends to it, so the old file has to go first. The
    // stream is closed when the function returns, and the caller then finds the whole picture on
    // disk.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
    return file;
}

juce::Image readPicture (const juce::File& file)
{
    return juce::ImageFileFormat::loadFrom (file);
}

/** The collection's database on a new file with the whole schema, its user folder a
    temporary folder, and a manual timer source for delayed saves. */
class SamplePackTest : public collection_testing::CollectionFixture
{
protected:
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no test runs on a
    // database without its tables.
    void SetUp() override { ASSERT_TRUE (collection().createDatabase()); }

    int64_t addPack (const juce::String& name, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "name", name } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail (SamplePack::tableName, values);
    }

    // Writes the row straight into the table and bypasses the pack object. That lets a test set up
    // states such as two defaults or none, and fractional row counts like 2.5.
    int64_t addSession (int64_t packId, double rows, double columns, bool isDefault = false)
    {
        return db().insertOrFail (SampleSession::tableName, { { "samplePackId", id64 (packId) },
                                                              { "rowCount", rows },
                                                              { "columnCount", columns },
                                                              { "isDefault", isDefault ? 1 : 0 } });
    }

    std::unique_ptr<SamplePack> packOf (int64_t id)
    {
        auto item = db().getPackItem (id);
        return item != nullptr ? std::make_unique<SamplePack> (item) : nullptr;
    }

    juce::StringArray query (const juce::String& sql) { return collection_testing::query (db(), sql); }
    juce::String queryValue (const juce::String& sql) { return collection_testing::queryValue (db(), sql); }

    /** The stored ids of the pack's default sessions, in id order. */
    juce::StringArray storedDefaults (int64_t packId)
    {
        // Reads the table and not the pack object, so a default that has been picked but not yet
        // saved does not appear.
        return query ("SELECT id FROM sampleSessions WHERE isDefault=1 AND samplePackId=" + juce::String (packId)
                      + " ORDER BY id");
    }

    static std::vector<int64_t> idsOf (const SamplePack& pack)
    {
        std::vector<int64_t> ids;
        for (const auto& s : pack.getSessions())
            ids.push_back (s->getId());
        return ids;
    }

    juce::File userFolder() const { return temp.folder; }
    juce::File samplesFolder() const { return temp.folder.getChildFile ("Samples"); }
    juce::File artworkFolder() const { return samplesFolder().getChildFile ("_artworks"); }

    // The content is plain text whatever the extension, so a .png made here exists but cannot be
    // decoded; the artwork tests rely on that.
    static juce::File makeFile (const juce::File& file)
    {
        file.getParentDirectory().createDirectory();
        file.replaceWithText ("data");
        return file;
    }

    // The scope below refers to timers, so it stands after it and is destroyed first.
    core::ManualTimerSource timers;
    core::ScopedTimerSource timerScope { timers };
};

//==============================================================================
// Schema

TEST_F (SamplePackTest, SchemaStatementsAreTheTableTextsForEachStoredVersion)
{
    const samples::Edition edition;
    const auto create = SamplePack::createStatements (edition);
    ASSERT_EQ (create.size(), 1u);
    // Exact comparison makes a changed default, constraint or column order fail. The dateAdded
    // default is in whole seconds since 1970, and the UNIQUE on name is why packs within one test
    // need different names.
    EXPECT_EQ (create[0].sql,
               "CREATE TABLE samplePacks (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE,"
               "dateAdded integer(4) not null default (strftime('%s','now')),shortDescription text,"
               "longDescription text,authorId integer DEFAULT(0),copyright text,aboutUrl text,authorUrl text,"
               "videoPreviewUrl text,audioPreviewUrl text,version double,keyId integer DEFAULT(0),"
               "bpm double DEFAULT(120),quantize double DEFAULT(4),isUser integer,artworkId text,productId text,"
               "resetFile text,drumQuantize double DEFAULT(0.0),FOREIGN KEY (authorId) REFERENCES authors (id),"
               "FOREIGN KEY (keyId) REFERENCES sampleKey (id));");
    EXPECT_TRUE (create[0].arguments.isEmpty());
    EXPECT_TRUE (SamplePack::initialData (edition).empty());

    struct Case
    {
        int storedVersion;
        bool addsDrumQuantize;
    };
    // A database at version 9 still needs the drumQuantize column and one at 10 already has it, so
    // the step must end exactly there; adding an existing column would be an SQL error.
    for (const auto& c : { Case { 0, true }, Case { 9, true }, Case { 10, false }, Case { 12, false }, Case { 17, false } })
    {
        const auto before = SamplePack::beforeMigration (edition, c.storedVersion);
        ASSERT_EQ (before.size(), c.addsDrumQuantize ? 1u : 0u) << c.storedVersion;
        if (c.addsDrumQuantize)
        {
            EXPECT_EQ (before[0].sql, "ALTER TABLE samplePacks ADD drumQuantize double DEFAULT(0.0)");
        }
        EXPECT_TRUE (SamplePack::afterMigration (edition, c.storedVersion).empty());
    }
}

TEST_F (SamplePackTest, ANewRowTakesTheColumnDefaults)
{
    // The row's date comes from SQLite's clock at the insert. Taking whole seconds on both sides
    // brackets it even when the second changes in between: with 100.9 before and 101.1 after, the
    // stored value is 100 or 101.
    const auto before = juce::Time::currentTimeMillis() / 1000;
    const auto pack = packOf (addPack ("Defaults"));
    const auto after = juce::Time::currentTimeMillis() / 1000;

    EXPECT_EQ (pack->getName(), "Defaults");
    EXPECT_GE (pack->getDateAdded().toMilliseconds() / 1000, before);
    EXPECT_LE (pack->getDateAdded().toMilliseconds() / 1000, after);
    EXPECT_EQ (pack->getBpm(), 120.0);
    EXPECT_EQ (pack->getQuantize(), 4.0);
    EXPECT_EQ (pack->getDrumQuantize(), 0.0);
    EXPECT_EQ (pack->getAuthorId(), 0);
    EXPECT_EQ (pack->getKeyId(), 0);
    EXPECT_FALSE (pack->isUser());
    // A current row has no legacy columns: they read as zero, the effect as none.
    EXPECT_EQ (pack->getLegacyRowCount(), 0.0);
    EXPECT_EQ (pack->getLegacyEffectId(), -1);
    EXPECT_FALSE (pack->getLegacyEffectLockParam());
}

TEST_F (SamplePackTest, ReadsTheLegacyGridColumnsOfOldRows)
{
    for (const auto* column : { "rowCount integer", "columnCount integer", "effectId integer", "effectXParam double",
                                "effectYParam double", "effectLockParam integer" })
        ASSERT_TRUE (db().execute ({ juce::String ("ALTER TABLE samplePacks ADD ") + column, {} }));
    const auto id = addPack ("Old 8x8", { { "rowCount", 8 }, { "columnCount", 4 }, { "effectId", 0 },
                                          { "effectXParam", 0.25 }, { "effectYParam", 0.75 }, { "effectLockParam", 1 } });

    const auto pack = packOf (id);
    EXPECT_EQ (pack->getLegacyRowCount(), 8.0);
    EXPECT_EQ (pack->getLegacyColumnCount(), 4.0);
    // Effect 0 is a stored value here and must be read as 0, whereas a row without the column
    // gives -1. The two must not be confused.
    EXPECT_EQ (pack->getLegacyEffectId(), 0);
    EXPECT_EQ (pack->getLegacyEffectXParam(), 0.25);
    EXPECT_EQ (pack->getLegacyEffectYParam(), 0.75);
    EXPECT_TRUE (pack->getLegacyEffectLockParam());

    // Saving never writes them back.
    ASSERT_TRUE (pack->setBpm (99.0, false));
    // The new bpm gives the save something to write, so the untouched legacy values below are the
    // result of a save that did take place.
    ASSERT_TRUE (pack->saveNow());
    EXPECT_EQ (queryValue ("SELECT rowCount || ',' || columnCount || ',' || effectLockParam FROM samplePacks WHERE id="
                           + juce::String (id)),
               "8,4,1");
}

TEST_F (SamplePackTest, SaveWritesEveryMemberAndReadsThemBack)
{
    const auto author = collection().getAuthorId ("Ann");
    const auto key = collection().getKeyId ("Am");
    const auto id = addPack ("Before");
    {
        const auto pack = packOf (id);
        pack->setName ("After", false);
        pack->setDateAdded (juce::Time (1700000000999), false);
        pack->setShortDescription ("short", false);
        // Both kinds of quote are in the text because they could end a literal if the value were
        // pasted into the SQL.
        pack->setLongDescription ("long 'quoted' \"text\"", false);
        pack->setAuthorId (author, false);
        pack->setCopyright ("(c)", false);
        pack->setAboutUrl ("https://a", false);
        pack->setAuthorUrl ("https://b", false);
        pack->setVideoPreviewUrl ("https://v", false);
        pack->setAudioPreviewUrl ("https://w", false);
        pack->setVersion (1.5, false);
        pack->setKeyId (key, false);
        pack->setBpm (128.0, false);
        pack->setQuantize (2.0, false);
        pack->setIsUser (true, false);
        pack->setArtworkId ("123", false);
        pack->setProductId ("com.example.pack", false);
        pack->setResetFile ("/a\n/b", false);
        pack->setDrumQuantize (0.25, false);
        ASSERT_TRUE (pack->saveNow());
    }

    const auto pack = packOf (id);
    EXPECT_EQ (pack->getName(), "After");
    // Whole seconds are stored, the milliseconds truncated.
    EXPECT_EQ (pack->getDateAdded().toMilliseconds(), 1700000000000);
    EXPECT_EQ (pack->getShortDescription(), "short");
    EXPECT_EQ (pack->getLongDescription(), "long 'quoted' \"text\"");
    EXPECT_EQ (pack->getAuthorId(), author);
    EXPECT_EQ (pack->getCopyright(), "(c)");
    EXPECT_EQ (pack->getAboutUrl(), "https://a");
    EXPECT_EQ (pack->getAuthorUrl(), "https://b");
    EXPECT_EQ (pack->getVideoPreviewUrl(), "https://v");
    EXPECT_EQ (pack->getAudioPreviewUrl(), "https://w");
    EXPECT_EQ (pack->getVersion(), 1.5);
    EXPECT_EQ (pack->getKeyId(), key);
    EXPECT_EQ (pack->getBpm(), 128.0);
    EXPECT_EQ (pack->getQuantize(), 2.0);
    EXPECT_TRUE (pack->isUser());
    EXPECT_EQ (pack->getArtworkId(), "123");
    EXPECT_EQ (pack->getProductId(), "com.example.pack");
    EXPECT_EQ (pack->getResetFile(), "/a\n/b");
    EXPECT_EQ (pack->getDrumQuantize(), 0.25);
}

TEST_F (SamplePackTest, DateAddedIsStoredAsWholeSecondsTruncated)
{
    struct Case
    {
        juce::int64 milliseconds;
        juce::int64 storedSeconds;
    };
    const auto id = addPack ("Dates");
    const auto pack = packOf (id);
    // 1999 and 1500 milliseconds both give 1, where rounding would give 2.
    for (const auto& c : { Case { 1000, 1 }, Case { 1999, 1 }, Case { 1500, 1 }, Case { 2000, 2 },
                           // Beyond 2038: the column keeps 64-bit seconds.
                           Case { 4102444800999, 4102444800 } })
    {
        pack->setDateAdded (juce::Time (c.milliseconds), false);
        ASSERT_TRUE (pack->saveNow());
        EXPECT_EQ (queryValue ("SELECT dateAdded FROM samplePacks WHERE id=" + juce::String (id)),
                   juce::String (c.storedSeconds))
            << c.milliseconds;
        EXPECT_EQ (packOf (id)->getDateAdded().toMilliseconds(), c.storedSeconds * 1000);
    }
}

TEST_F (SamplePackTest, ClearedAuthorAndKeyAreStoredAsNullAndTheSaveSucceeds)
{
    const auto id = addPack ("Cleared", { { "authorId", id64 (collection().getAuthorId ("Bob")) },
                                          { "keyId", id64 (collection().getKeyId ("C")) } });
    const auto pack = packOf (id);
    ASSERT_TRUE (pack->setAuthorId (-1, false));
    ASSERT_TRUE (pack->setKeyId (-1, false));
    // A -1 written as such would break the foreign keys and lose the whole save.
    ASSERT_TRUE (pack->saveNow());
    EXPECT_EQ (queryValue ("SELECT ifnull(authorId, 'NULL') || ',' || ifnull(keyId, 'NULL') FROM samplePacks WHERE id="
                           + juce::String (id)),
               "NULL,NULL");
    EXPECT_EQ (collection().getAuthorName (packOf (id)->getAuthorId()), "");
}

TEST_F (SamplePackTest, SettersWithSaveLaterWriteOnceAfterTheDelay)
{
    const auto id = addPack ("Later");
    const auto pack = packOf (id);
    EXPECT_TRUE (pack->setBpm (100.0, true));
    EXPECT_FALSE (pack->setBpm (100.0 + 1e-17, true)) << "within 2^-52 counts as unchanged";
    EXPECT_TRUE (pack->setQuantize (8.0, true));
    // At 4999 the row still has the default 120; the next tick completes the 5000 and writes both
    // changes. Afterwards nothing is pending, so no second save follows.
    timers.advance (4999);
    EXPECT_EQ (queryValue ("SELECT bpm FROM samplePacks WHERE id=" + juce::String (id)), "120.0");
    timers.advance (1);
    EXPECT_EQ (queryValue ("SELECT bpm || ',' || quantize FROM samplePacks WHERE id=" + juce::String (id)), "100.0,8.0");
    EXPECT_FALSE (pack->hasPendingSave());
}

//==============================================================================
// Names and reset files

TEST_F (SamplePackTest, GridSizeTagsAreRemovedWhateverTheirDigits)
{
    struct Case
    {
        // The names are UTF-8 bytes, because one holds an accented letter. They go through
        // fromUTF8, as the plain char constructor of juce::String expects ASCII.
        const char* name;
        const char* expected;
    };
    // A tag is a space, digits, a small x and digits, and it is removed with its leading space:
    // Urban 4x4 Remix becomes Urban Remix. Two tags in a row both go. Without the space, without
    // the first number or with a capital X the text is no tag and stays.
    for (const auto& c : { Case { "Urban 8x8", "Urban" }, Case { "Urban 10x10", "Urban" }, Case { "Urban 1x16", "Urban" },
                           Case { "Urban 4x4 Remix", "Urban Remix" }, Case { "Urban 8x8 4x4", "Urban" },
                           Case { "Urban8x8", "Urban8x8" }, Case { "Urban x8", "Urban x8" }, Case { "Urban 8X8", "Urban 8X8" },
                           Case { "Caf\xc3\xa9 8x8", "Caf\xc3\xa9" }, Case { "", "" } })
        EXPECT_EQ (SamplePack::removeGridSizeTags (juce::String::fromUTF8 (c.name)), juce::String::fromUTF8 (c.expected))
            << c.name;

    EXPECT_EQ (packOf (addPack ("Urban 10x10"))->getNameWithoutGridSize(), "Urban");
}

TEST_F (SamplePackTest, ResetFilesSplitAtNewlinesOutsideQuotes)
{
    struct Case
    {
        const char* text;
        juce::StringArray expected;
    };
    const auto id = addPack ("Reset");
    const auto pack = packOf (id);
    // An empty text gives no entry, yet a newline at the end gives an empty last one. Inside
    // quotes a newline does not split, and the quotes stay: the last case yields the quoted
    // two-line entry and /z.
    for (const auto& c : { Case { "", {} }, Case { "/a", { "/a" } }, Case { "/a\n/b", { "/a", "/b" } },
                           Case { "/a\n", { "/a", "" } }, Case { "\"/x\n/y\"\n/z", { "\"/x\n/y\"", "/z" } } })
    {
        pack->setResetFile (c.text, false);
        EXPECT_EQ (pack->getResetFiles(), c.expected) << c.text;
    }
}

//==============================================================================
// Sessions and the default session

TEST_F (SamplePackTest, ChoosingTheDefaultTakesTheMostPadsAndTheFirstOfEqualOnes)
{
    struct Case
    {
        std::vector<std::pair<double, double>> rowsAndColumns;
        int expectedDefault; // index, -1 for none
    };
    // Rows times columns decides. 4×8 and 8×4 both make 32, so the first wins; in the fourth case
    // 4×4 and 2×8 both make 16 and beat 2×2, which leaves index 1.
    const std::vector<Case> cases {
        { { { 8, 8 }, { 4, 4 } }, 0 },
        { { { 4, 4 }, { 8, 8 } }, 1 },
        { { { 4, 8 }, { 8, 4 } }, 0 },
        { { { 2, 2 }, { 4, 4 }, { 2, 8 } }, 1 },
        // The product is truncated: 2.5 × 3 counts as 7, like 7 × 1.
        { { { 7, 1 }, { 2.5, 3 } }, 0 },
        // A session without pads is never chosen.
        { { { 0, 8 }, { 8, 0 } }, -1 },
    };

    for (size_t i = 0; i < cases.size(); ++i)
    {
        const auto packId = addPack ("Choice " + juce::String ((int) i));
        std::vector<int64_t> sessionIds;
        for (const auto& [rows, columns] : cases[i].rowsAndColumns)
            sessionIds.push_back (addSession (packId, rows, columns));

        // Loading with true makes the choice and stores it at once; no timer has to be advanced
        // before the table is read.
        packOf (packId)->loadSessions (true);
        const auto defaults = storedDefaults (packId);
        if (cases[i].expectedDefault < 0)
        {
            EXPECT_TRUE (defaults.isEmpty()) << i;
        }
        else
        {
            EXPECT_EQ (defaults, juce::StringArray (juce::String (sessionIds[(size_t) cases[i].expectedDefault])))
                << i;
        }
    }
}

TEST_F (SamplePackTest, ListsOnlyItsOwnSessionsInRowOrder)
{
    const auto packA = addPack ("A");
    const auto packB = addPack ("B");
    const auto a1 = addSession (packA, 8, 8);
    // A row of pack B between the two of pack A makes sure that the list filters by pack and not
    // by a range of ids.
    addSession (packB, 4, 4);
    const auto a2 = addSession (packA, 4, 4);

    const auto pack = packOf (packA);
    EXPECT_EQ (idsOf (*pack), (std::vector<int64_t> { a1, a2 }));
    EXPECT_EQ (pack->getNumSessions(), 2);
    // The second session is at index 1; an index past the end or below zero gives null, and a size
    // the pack lacks gives the id -1.
    EXPECT_EQ (pack->getSession (1)->getId(), a2);
    EXPECT_EQ (pack->getSession (2), nullptr);
    EXPECT_EQ (pack->getSession (-1), nullptr);
    EXPECT_EQ (pack->findSessionId (8, 8), a1);
    EXPECT_EQ (pack->findSessionId (4, 4), a2);
    EXPECT_EQ (pack->findSessionId (2, 2), -1);
    EXPECT_TRUE (pack->hasSession (4, 4));
    EXPECT_FALSE (pack->hasSession (4, 8));
}

TEST_F (SamplePackTest, ASessionsOwnSaveKeepsTheSessionObjectsOfTheList)
{
    const auto packId = addPack ("Own save");
    addSession (packId, 8, 8, true);
    addSession (packId, 4, 4);
    const auto pack = packOf (packId);

    // The copied list holds on to the session objects for the whole test. A rebuilt object could
    // therefore not reuse an old address, and equal pointers below prove that the objects are the
    // same.
    const auto before = pack->getSessions();
    const auto* running = before[0].get();
    before.front()->setEffectXParam (0.7, false);
    // The save changes a row of the table that the pack's list follows, and it does so from within
    // a member function of an object on that list.
    ASSERT_TRUE (before.front()->saveNow());

    // The list keeps the very objects: a rebuild would have deleted the running one.
    const auto after = pack->getSessions();
    ASSERT_EQ (after.size(), 2u);
    EXPECT_EQ (after[0].get(), running);
    EXPECT_EQ (after[1].get(), before[1].get());
    EXPECT_DOUBLE_EQ (after[0]->getEffectXParam(), 0.7);
}

TEST_F (SamplePackTest, SessionsAddedToOrMovedBetweenPacksFollowTheirRows)
{
    const auto packA = addPack ("A");
    const auto packB = addPack ("B");
    const auto a1 = addSession (packA, 8, 8, true);
    const auto a2 = addSession (packA, 4, 4);
    const auto a = packOf (packA);
    const auto b = packOf (packB);
    const auto* first = a->getSession (0).get();

    // The row goes in without the pack object's help, and the list shows it at the next read. The
    // first session's object stays the same, as the pointer comparison proves.
    const auto a3 = addSession (packA, 2, 2);
    EXPECT_EQ (idsOf (*a), (std::vector<int64_t> { a1, a2, a3 }));
    EXPECT_EQ (a->getSession (0).get(), first);
    EXPECT_TRUE (idsOf (*b).empty());

    // Changing samplePackId moves the session: it leaves one pack's list and joins the other's,
    // though neither object was told. The default of pack A was not the one moved and stays.
    ASSERT_TRUE (db().update (SampleSession::tableName, { { "samplePackId", id64 (packB) } }, { { "id", id64 (a2) } }));
    EXPECT_EQ (idsOf (*a), (std::vector<int64_t> { a1, a3 }));
    EXPECT_EQ (idsOf (*b), (std::vector<int64_t> { a2 }));
    EXPECT_EQ (a->getDefaultSessionId(), a1);
}

TEST_F (SamplePackTest, DeletingASessionOfAnotherPackLeavesThisPackAlone)
{
    const auto packA = addPack ("A");
    const auto packB = addPack ("B");
    addSession (packA, 8, 8);
    // The default is the smaller session. If the deletion in pack B made pack A choose again, 8×8
    // would win and the stored default would change.
    const auto chosen = addSession (packA, 2, 2, true);
    const auto other = addSession (packB, 4, 4);
    const auto a = packOf (packA);
    const auto objects = a->getSessions();

    ASSERT_TRUE (db().deleteRows (SampleSession::tableName, { { "id", id64 (other) } }));
    EXPECT_EQ (storedDefaults (packA), juce::StringArray (juce::String (chosen)));
    EXPECT_EQ (a->getSessions(), objects);
}

TEST_F (SamplePackTest, DeletingASessionKeepsTheUsersDefaultOrChoosesTheLargestWhenTheDefaultWent)
{
    // Deleting index 1 or 2 leaves the 4×4 default in place although an 8×8 remains. Deleting
    // index 0 takes the default away, and the two 8×8 sessions tie at 64, so the first of them,
    // index 1, follows.
    struct Case
    {
        int deleted;      // index of the session deleted
        int expectedDefault; // index of the default afterwards
    };
    // Sessions: 4×4 (default, chosen by the user), 8×8, 2×8, 8×8.
    for (const auto& c : { Case { 1, 0 }, Case { 2, 0 }, Case { 0, 1 } })
    {
        const auto packId = addPack ("Delete " + juce::String (c.deleted));
        const std::vector<int64_t> ids { addSession (packId, 4, 4, true), addSession (packId, 8, 8),
                                         addSession (packId, 2, 8), addSession (packId, 8, 8) };
        // The pack is wrapped before the deletion, so it has to notice a row that goes behind its
        // back and settle the default in the table.
        const auto pack = packOf (packId);

        ASSERT_TRUE (db().deleteRows (SampleSession::tableName, { { "id", id64 (ids[(size_t) c.deleted]) } }));
        EXPECT_EQ (pack->getNumSessions(), 3);
        EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (ids[(size_t) c.expectedDefault])))
            << c.deleted;
        EXPECT_EQ (pack->getDefaultSessionId(), ids[(size_t) c.expectedDefault]);
    }
}

TEST_F (SamplePackTest, RemoveSessionLeavesTheRemainingSessionsAndKeepsTheRemovedObjectUsable)
{
    const auto packId = addPack ("Remove");
    const auto small = addSession (packId, 2, 2, true);
    const auto large = addSession (packId, 8, 8);
    const auto middle = addSession (packId, 4, 4);
    const auto pack = packOf (packId);
    const auto held = pack->findSession (2, 2);

    // No session of that size exists, so the call gives false and removes nothing.
    EXPECT_FALSE (pack->removeSession (3, 3, false, false));
    ASSERT_TRUE (pack->removeSession (2, 2, false, false));

    EXPECT_EQ (idsOf (*pack), (std::vector<int64_t> { large, middle }));
    // The default went with it: the session with the most pads takes its place.
    EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (large)));
    // A caller's pointer still reaches the removed session's last values.
    EXPECT_EQ (held->getId(), small);
    EXPECT_EQ (held->getRowCount(), 2.0);
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleSessions WHERE id=" + juce::String (small)), "0");
}

TEST_F (SamplePackTest, SetDefaultSessionMakesOneDefaultAndAgainChangesNothing)
{
    const auto packId = addPack ("Default");
    const auto first = addSession (packId, 8, 8, true);
    // Two defaults are stored at the start, so the call below has to clear both and not just the
    // one it finds first.
    const auto second = addSession (packId, 4, 4, true);
    const auto third = addSession (packId, 2, 2);
    const auto pack = packOf (packId);

    ASSERT_TRUE (pack->setDefaultSession (*pack->getSession (2)));
    EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (third)));
    EXPECT_EQ (pack->getDefaultSessionId(), third);

    ASSERT_TRUE (pack->setDefaultSession (*pack->getSession (2)));
    EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (third)));

    // A session of another pack is refused and changes nothing.
    const auto otherPack = addPack ("Other");
    const auto foreign = db().getItem (SampleSession::tableName, addSession (otherPack, 1, 1));
    EXPECT_FALSE (pack->setDefaultSession (SampleSession (foreign)));
    EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (third)));

    // Later changes still reach the list.
    const auto fourth = addSession (packId, 1, 1);
    EXPECT_EQ (idsOf (*pack), (std::vector<int64_t> { first, second, third, fourth }));
}

TEST_F (SamplePackTest, WithoutADefaultTheFirstSessionBecomesItLater)
{
    const auto packId = addPack ("First");
    const auto first = addSession (packId, 2, 2);
    addSession (packId, 8, 8);
    const auto pack = packOf (packId);

    // The pack has no default until one is asked for. The request takes the first session, 2×2,
    // and not the largest; it is set in memory at once and reaches the table with the delayed save
    // at 5000. A pack without sessions gives -1.
    EXPECT_FALSE (pack->hasDefaultSession());
    EXPECT_EQ (pack->getDefaultSessionId(), first);
    EXPECT_TRUE (pack->hasDefaultSession());
    EXPECT_TRUE (storedDefaults (packId).isEmpty());
    timers.advance (5000);
    EXPECT_EQ (storedDefaults (packId), juce::StringArray (juce::String (first)));

    EXPECT_EQ (packOf (addPack ("Empty"))->getDefaultSessionId(), -1);
}

TEST_F (SamplePackTest, APackJobOnAnotherThreadChangesTheListWhileTheOwnerReadsIt)
{
    const auto packId = addPack ("Threads");
    addSession (packId, 8, 8, true);
    const auto pack = packOf (packId);
    constexpr int added = 40;

    // The flag is written by one thread and read by the other, so it must be atomic. It is set
    // after the commit, which keeps the owner's loop going until the added rows are in.
    std::atomic<bool> done { false };
    std::thread job ([&]
                     {
                         samples::Database::Transaction transaction (db());
                         for (int i = 0; i < added; ++i)
                             addSession (packId, 1, 1);
                         transaction.commit();
                         done = true;
                     });
    int reads = 0;
    while (! done)
    {
        // An id of at least 1 shows that no session turns up in the list before it has its row's
        // id.
        for (const auto& session : pack->getSessions())
            EXPECT_GE (session->getId(), 1);
        ++reads;
    }
    // After the join the job no longer touches the database, and the count must be the first
    // session plus the 40 added. The number of reads shows that the loop ran at least once
    // alongside the job.
    job.join();

    EXPECT_EQ (pack->getNumSessions(), added + 1);
    EXPECT_GT (reads, 0);
}

//==============================================================================
// Artwork

TEST_F (SamplePackTest, ThumbnailsAre200PixelsWideWithTheProportionsRoundedHalfToEven)
{
    struct Case
    {
        int width, height, thumbHeight;
    };
    // The height is 200 × height / width. 300×400 gives 266.67 and so 267; 100×50 is enlarged to
    // 200×100. The halves go to the even neighbour: 1.5 and 2.5 both become 2, and 0.5 would
    // become 0 but for the minimum of 1.
    for (const auto& c : { Case { 400, 300, 150 }, Case { 300, 400, 267 }, Case { 200, 200, 200 }, Case { 100, 50, 100 },
                           Case { 400, 3, 2 } /* 1.5 */, Case { 400, 5, 2 } /* 2.5 */, Case { 400, 1, 1 } /* 0.5, at least 1 */ })
    {
        // The size is in the file name, so each source has a path and thus an id of its own. With
        // one shared path the second case would get the suffix of a taken id and miss the plain
        // hash.
        const auto source = writePicture (temp.file ("source" + juce::String (c.width) + "x" + juce::String (c.height) + ".png"),
                                          c.width, c.height);
        const auto id = SamplePack::storeArtwork (source);
        ASSERT_EQ (id, juce::String (ArtworkFolder::hashPath (source.getFullPathName())));

        const auto full = readPicture (artworkFolder().getChildFile (id + ".png"));
        const auto thumbnail = readPicture (artworkFolder().getChildFile (id + "_thumb.png"));
        EXPECT_EQ (full.getBounds(), juce::Rectangle<int> (c.width, c.height));
        EXPECT_EQ (thumbnail.getWidth(), 200) << c.width << "x" << c.height;
        EXPECT_EQ (thumbnail.getHeight(), c.thumbHeight) << c.width << "x" << c.height;
    }
}

TEST_F (SamplePackTest, ArtworkIdsAreTheHashOfTheSourcePathWithANumberWhenTaken)
{
    // h = h × 101 + code point, wrapping at 64 bits.
    EXPECT_EQ (ArtworkFolder::hashPath ("/a"), 47 * 101 + 97);
    EXPECT_EQ (ArtworkFolder::hashPath (""), 0);
    // This path is long enough to overflow 64 bits and wraps to a negative number, so an id, and
    // with it a file name, may begin with a minus sign. For /a the sum is just 47 × 101 + 97 =
    // 4844.
    EXPECT_EQ (ArtworkFolder::hashPath ("/home/someone/Pictures/a rather long picture name.png"), -3635089453711639427LL);

    const auto source = writePicture (temp.file ("cover.png"), 40, 30);
    const auto stem = juce::String (ArtworkFolder::hashPath (source.getFullPathName()));
    // The source path is the same each time, so the hash is too. The first call takes the plain
    // number, and the later ones find it in use and count up from 2; both files of a picture share
    // the suffix.
    EXPECT_EQ (SamplePack::storeArtwork (source), stem);
    EXPECT_EQ (SamplePack::storeArtwork (source), stem + "(2)");
    EXPECT_EQ (SamplePack::storeArtwork (source), stem + "(3)");
    EXPECT_TRUE (artworkFolder().getChildFile (stem + "(3)_thumb.png").existsAsFile());
}

TEST_F (SamplePackTest, AFileWithoutAReadablePictureStoresNothing)
{
    const auto notAPicture = makeFile (temp.file ("notes.png"));
    EXPECT_EQ (SamplePack::storeArtwork (notAPicture), "");
    EXPECT_EQ (SamplePack::storeArtwork (temp.file ("missing.png")), "");
    // The failure comes back as an empty id, and the folder must hold neither a picture nor a
    // thumbnail.
    EXPECT_TRUE (artworkFolder().findChildFiles (juce::File::findFiles, false).isEmpty());
}

TEST_F (SamplePackTest, ArtworkFileFallsBackToTheDefaultThumbnail)
{
    // The name is that of a thumbnail for an empty id. It is given for the full picture as well,
    // and the test compares the path without asking whether the file exists.
    const auto fallback = artworkFolder().getChildFile ("_thumb.png");
    const auto pack = packOf (addPack ("Art"));
    EXPECT_EQ (pack->getArtworkFile (true), fallback);
    EXPECT_EQ (pack->getArtworkFile (false), fallback);

    const auto id = SamplePack::storeArtwork (writePicture (temp.file ("a.png"), 10, 10));
    pack->setArtworkId (id, false);
    EXPECT_EQ (pack->getArtworkFile (false), artworkFolder().getChildFile (id + ".png"));
    EXPECT_EQ (pack->getArtworkFile (true), artworkFolder().getChildFile (id + "_thumb.png"));

    // Missing files and ids that would lead out of the folder name the fallback.
    for (const auto* stored : { "nothing-here", "../../secret", "/etc/passwd", ".." })
    {
        // Two of these ids climb upwards with .. and one is an absolute path. They are treated
        // like an id without files: the fallback is named.
        pack->setArtworkId (stored, false);
        EXPECT_EQ (pack->getArtworkFile (false), fallback) << stored;
    }
}

TEST_F (SamplePackTest, SetArtworkFromImageReplacesTheFilesOnlyForAnExistingPicture)
{
    const auto id = addPack ("Cover");
    const auto pack = packOf (id);
    ASSERT_TRUE (pack->setArtworkFromImage (writePicture (temp.file ("one.png"), 20, 20), true));
    const auto first = pack->getArtworkId();
    ASSERT_TRUE (artworkFolder().getChildFile (first + ".png").existsAsFile());

    // A missing file, a folder and a file that is no picture are each refused before the old
    // artwork is touched: the id and the file of the first picture are still there.
    EXPECT_FALSE (pack->setArtworkFromImage (temp.file ("missing.png"), true));
    EXPECT_FALSE (pack->setArtworkFromImage (temp.folder, true));
    EXPECT_FALSE (pack->setArtworkFromImage (makeFile (temp.file ("broken.png")), true));
    EXPECT_EQ (pack->getArtworkId(), first);
    EXPECT_TRUE (artworkFolder().getChildFile (first + ".png").existsAsFile());

    // A picture that can be read replaces the old one. Its path differs, so it gets another id;
    // the old pair of files goes at once, while the row receives the new id with the delayed save
    // at 5000.
    ASSERT_TRUE (pack->setArtworkFromImage (writePicture (temp.file ("two.png"), 20, 20), true));
    const auto second = pack->getArtworkId();
    EXPECT_NE (second, first);
    EXPECT_FALSE (artworkFolder().getChildFile (first + ".png").exists());
    EXPECT_FALSE (artworkFolder().getChildFile (first + "_thumb.png").exists());
    timers.advance (5000);
    EXPECT_EQ (queryValue ("SELECT artworkId FROM samplePacks WHERE id=" + juce::String (id)), second);
}

//==============================================================================
// Copies and removal

TEST_F (SamplePackTest, DuplicateCopiesTheSessionsWithAFreshDateAndItsOwnArtwork)
{
    const auto id = addPack ("Original", { { "dateAdded", 1000 }, { "bpm", 97.0 } });
    const auto session = addSession (id, 8, 8, true);
    db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
    addSession (id, 4, 4);
    const auto pack = packOf (id);
    pack->setArtworkFromImage (writePicture (temp.file ("art.png"), 30, 30), false);
    pack->setAuthorId (-1, false);
    ASSERT_TRUE (pack->saveNow());

    const auto before = juce::Time::currentTimeMillis() / 1000;
    // Name and isUser are taken from the overrides, but dateAdded and artworkId are not: the copy
    // gets a date of its own and its own picture files, so the two packs share no artwork.
    const auto copyId = pack->duplicate ({ { "name", "Original copy" }, { "isUser", true },
                                           { "dateAdded", 5 }, { "artworkId", "stolen" } });
    ASSERT_GE (copyId, 0);

    const auto copy = packOf (copyId);
    EXPECT_EQ (copy->getName(), "Original copy");
    EXPECT_TRUE (copy->isUser());
    EXPECT_EQ (copy->getBpm(), 97.0);
    EXPECT_GE (copy->getDateAdded().toMilliseconds() / 1000, before);
    EXPECT_EQ (copy->getAuthorId(), 0) << "a cleared author leaves the column default";
    EXPECT_NE (copy->getArtworkId(), "stolen");
    EXPECT_NE (copy->getArtworkId(), pack->getArtworkId());
    EXPECT_TRUE (copy->getArtworkFile (false).existsAsFile());
    EXPECT_NE (copy->getArtworkFile (false), pack->getArtworkFile (false));

    ASSERT_EQ (copy->getNumSessions(), 2);
    EXPECT_EQ (copy->getSession (0)->getRowCount(), 8.0);
    EXPECT_TRUE (copy->getSession (0)->isDefault());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleGrids g JOIN sampleSessions s ON g.sampleSessionId=s.id "
                           "WHERE s.samplePackId="
                           + juce::String (copyId)),
               "1");
    // The original keeps its own sessions.
    EXPECT_EQ (pack->getNumSessions(), 2);
}

TEST_F (SamplePackTest, ADuplicateThatFailsAnywhereLeavesNothingBehind)
{
    const auto id = addPack ("Taken");
    const auto session = addSession (id, 8, 8);
    db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
    const auto pack = packOf (id);
    pack->setArtworkFromImage (writePicture (temp.file ("art.png"), 30, 30), false);
    // Counted after the original got its picture and thumbnail, so a file left over from a failed
    // copy raises the number.
    const auto artworkFiles = artworkFolder().findChildFiles (juce::File::findFiles, false).size();

    // The name is unique: a copy under the same name fails at once.
    EXPECT_EQ (pack->duplicate(), -1);

    // A grid that cannot be copied fails the copy after the pack row went in.
    ASSERT_TRUE (db().execute ({ "CREATE TRIGGER refuseGrids BEFORE INSERT ON sampleGrids "
                                 "BEGIN SELECT RAISE(ABORT, 'refused'); END",
                                 {} }));
    // The new name gets past the UNIQUE rule, so the pack row goes in and the failure comes from
    // the grid. Pack, session and copied artwork must then be undone together.
    EXPECT_EQ (pack->duplicate ({ { "name", "Taken copy" } }), -1);

    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePacks"), "1");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleSessions"), "1");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleGrids"), "1");
    EXPECT_EQ (artworkFolder().findChildFiles (juce::File::findFiles, false).size(), artworkFiles);
    EXPECT_EQ (pack->getNumSessions(), 1);
}

TEST_F (SamplePackTest, RemoveWithDeletesRowsArtworkAndResetFilesInsideSamplesOnly)
{
    const auto outside = makeFile (temp.file ("elsewhere/pack.zip"));
    const auto inside = makeFile (samplesFolder().getChildFile ("imports/urban/pack.zip"));
    const auto keptFolderFile = makeFile (samplesFolder().getChildFile ("imports/kept/pack.zip"));
    // A hidden file is all that will remain in this folder, so a check that skipped hidden files
    // would take the folder for empty and remove it.
    makeFile (samplesFolder().getChildFile ("imports/kept/.hidden"));
    const auto sharedFile = makeFile (samplesFolder().getChildFile ("imports/shared.zip"));
    const auto linkTarget = makeFile (temp.file ("private/secret.txt"));
    // The link lies inside Samples and its target outside. Following it would delete a file that
    // does not belong to the pack.
    const auto link = samplesFolder().getChildFile ("imports/link.zip");
    ASSERT_TRUE (linkTarget.createSymbolicLink (link, true));
    // As text this path starts with the Samples folder, but the two .. steps lead back to the user
    // folder and on to the outside file. A comparison of prefixes would therefore not be enough.
    const auto sneaky = samplesFolder().getFullPathName() + "/imports/../../elsewhere/pack.zip";

    const auto id = addPack ("Doomed", { { "resetFile", juce::StringArray { outside.getFullPathName(), inside.getFullPathName(),
                                                                             keptFolderFile.getFullPathName(),
                                                                             sharedFile.getFullPathName(),
                                                                             link.getFullPathName(), sneaky }
                                                            .joinIntoString ("\n") } });
    addPack ("Sharer", { { "resetFile", sharedFile.getFullPathName() } });
    const auto session = addSession (id, 8, 8, true);
    db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
    const auto pack = packOf (id);
    pack->setArtworkFromImage (writePicture (temp.file ("art.png"), 30, 30), false);
    const auto artwork = pack->getArtworkId();
    ASSERT_TRUE (pack->saveNow());

    ASSERT_TRUE (pack->removeWith (false, false));

    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePacks WHERE id=" + juce::String (id)), "0");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleSessions"), "0");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleGrids"), "0");
    // The object outlives its row; its list has to empty with the deleted sessions.
    EXPECT_EQ (pack->getNumSessions(), 0);
    EXPECT_FALSE (artworkFolder().getChildFile (artwork + ".png").exists());
    EXPECT_FALSE (artworkFolder().getChildFile (artwork + "_thumb.png").exists());

    EXPECT_FALSE (inside.exists());
    EXPECT_FALSE (inside.getParentDirectory().exists()) << "its folder was left empty";
    EXPECT_TRUE (outside.existsAsFile()) << "outside Samples";
    EXPECT_FALSE (keptFolderFile.exists());
    EXPECT_TRUE (keptFolderFile.getParentDirectory().isDirectory()) << "a folder that holds anything stays";
    EXPECT_TRUE (sharedFile.existsAsFile()) << "another pack still names it";
    EXPECT_TRUE (linkTarget.existsAsFile());
    EXPECT_TRUE (link.isSymbolicLink()) << "links are never deleted or followed";
    EXPECT_TRUE (samplesFolder().isDirectory());
}

TEST_F (SamplePackTest, RemovingAPackWithoutResetFilesDeletesNoFile)
{
    // The file lies in Samples but no row names it, so an empty reset text must not be taken for
    // the folder or its content.
    const auto bystander = makeFile (samplesFolder().getChildFile ("a/b.wav"));
    const auto id = addPack ("Plain");
    addSession (id, 4, 4);
    ASSERT_TRUE (packOf (id)->remove());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePacks"), "0");
    EXPECT_TRUE (bystander.existsAsFile());
}

//==============================================================================
// Files go with the rows, or not at all

/** How the transaction around a pack's removal ends. */
enum class RemovalEnd
{
    commits,
    commitFails,
    outerTransactionRollsBack
};

// removalSticks says whether the rows are gone in the end, which is also whether the files may be
// gone. It differs from the result of remove() in the outer transaction case.
struct RemovalEndCase
{
    const char* label;
    RemovalEnd end;
    bool removalSticks;
};

// GoogleTest finds this by argument-dependent lookup and prints the label for a failed case;
// otherwise it would print the struct's bytes.
void PrintTo (const RemovalEndCase& c, std::ostream* os)
{
    *os << c.label;
}

class PackRemovalFilesTest : public SamplePackTest, public ::testing::WithParamInterface<RemovalEndCase>
{
protected:
    void SetUp() override
    {
        SamplePackTest::SetUp();
        // A row that holds the track until the transaction's end: the commit of a
        // transaction that deleted the track then fails (a deferred foreign key).
        ASSERT_TRUE (db().execute ({ "CREATE TABLE trackKeepers (trackId integer REFERENCES sampleTracks (id) DEFERRABLE INITIALLY DEFERRED);", {} }));
    }

    /** A pack with a session, a grid, a pad playing a track, and every kind of file the
        rows name: the pack's artwork and reset file, the session's reset file, the
        track's media, artwork and reset file. */
    void makePackWithFiles()
    {
        const auto packReset = makeFile (samplesFolder().getChildFile ("Urban/pack-reset.json"));
        const auto sessionReset = makeFile (samplesFolder().getChildFile ("Urban/session-reset.json"));
        const auto trackReset = makeFile (samplesFolder().getChildFile ("Urban Tracks/track-reset.json"));
        const auto media = makeFile (samplesFolder().getChildFile ("Urban Tracks/loop.wav"));
        packId = addPack ("Urban", { { "resetFile", packReset.getFullPathName() } });
        const auto session = addSession (packId, 8, 8, true);
        ASSERT_TRUE (db().update (SampleSession::tableName, { { "resetFile", sessionReset.getFullPathName() } }, { { "id", id64 (session) } }));
        const auto grid = db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (session) } });
        ASSERT_GE (grid, 0);
        trackId = db().insertOrFail ("sampleTracks", { { "name", "loop" }, { "filePath", media.getFullPathName() }, { "resetFile", trackReset.getFullPathName() } });
        ASSERT_GE (trackId, 0);
        ASSERT_GE (db().insertOrFail ("samplePads", { { "sampleGridId", id64 (grid) }, { "sampleTrackId", id64 (trackId) }, { "playModeId", 0 } }), 0);

        pack = packOf (packId);
        pack->setArtworkFromImage (writePicture (temp.file ("cover.png"), 30, 30), false);
        ASSERT_TRUE (pack->saveNow());
        const auto artwork = pack->getArtworkId();
        ASSERT_TRUE (artwork.isNotEmpty());
        // These are the files whose fate the tests compare with that of the rows. Each is checked
        // to exist first, as a file that was never there would pass for a deleted one.
        files = { packReset, sessionReset, trackReset, media, artworkFolder().getChildFile (artwork + ".png"),
                  artworkFolder().getChildFile (artwork + "_thumb.png") };
        for (const auto& f : files)
            ASSERT_TRUE (f.existsAsFile()) << f.getFullPathName();
    }

    juce::String rowCounts()
    {
        // Five counts in one text, in the order packs, sessions, grids, pads, tracks, so 1,1,1,1,1
        // is the full state and 0,0,0,0,0 the state after a removal that held.
        return queryValue ("SELECT (SELECT count(*) FROM samplePacks) || ',' || (SELECT count(*) FROM sampleSessions) || ',' || "
                           "(SELECT count(*) FROM sampleGrids) || ',' || (SELECT count(*) FROM samplePads) || ',' || "
                           "(SELECT count(*) FROM sampleTracks)");
    }

    int64_t packId = -1, trackId = -1;
    std::unique_ptr<SamplePack> pack;
    std::vector<juce::File> files;
};

TEST_P (PackRemovalFilesTest, FilesGoOnlyWhenTheRemovalCommits)
{
    const auto& c = GetParam();
    makePackWithFiles();
    // An assertion that fails inside makePackWithFiles leaves only that function and not the test.
    // This check stops the test when the rows are incomplete.
    ASSERT_EQ (rowCounts(), "1,1,1,1,1");

    if (c.end == RemovalEnd::commitFails)
    {
        // The foreign key is deferred, so deleting the track succeeds and the commit is the step
        // that fails. Files deleted along the way would be lost by then, while the rows come back.
        ASSERT_GE (db().insertOrFail ("trackKeepers", { { "trackId", id64 (trackId) } }), 0);
    }

    if (c.end == RemovalEnd::outerTransactionRollsBack)
    {
        // Here remove() runs inside a transaction that is already open and returns true, but its
        // rows come back with the outer rollback. So the files may not go when the removal ends,
        // only when the outermost transaction has committed.
        samples::Database::Transaction outer (db());
        ASSERT_TRUE (outer.isOpen());
        EXPECT_TRUE (pack->remove()) << "the removal itself went through; the outer transaction decides";
        outer.rollback();
    }
    else
    {
        EXPECT_EQ (pack->remove(), c.removalSticks);
    }

    EXPECT_EQ (rowCounts(), c.removalSticks ? "0,0,0,0,0" : "1,1,1,1,1");
    for (const auto& f : files)
        EXPECT_EQ (f.existsAsFile(), ! c.removalSticks) << f.getFullPathName();
}

// The last argument builds the test names from the labels, so the labels must be unique and free
// of spaces.
INSTANTIATE_TEST_SUITE_P (RemovalEnds, PackRemovalFilesTest,
                          ::testing::Values (RemovalEndCase { "Commits", RemovalEnd::commits, true },
                                             RemovalEndCase { "CommitFails", RemovalEnd::commitFails, false },
                                             RemovalEndCase { "OuterTransactionRollsBack", RemovalEnd::outerTransactionRollsBack, false }),
                          [] (const auto& info) { return std::string (info.param.label); });

TEST_F (PackRemovalFilesTest, AfterAFailedCommitTheSameRemovalSucceedsAndThenDeletesTheFiles)
{
    makePackWithFiles();
    ASSERT_GE (db().insertOrFail ("trackKeepers", { { "trackId", id64 (trackId) } }), 0);
    ASSERT_FALSE (pack->remove());
    for (const auto& f : files)
        ASSERT_TRUE (f.existsAsFile()) << "kept by the failed removal: " << f.getFullPathName();
    // An empty condition deletes each row of the table, and with the keeper gone the commit can
    // pass.
    ASSERT_TRUE (db().deleteRows ("trackKeepers", {}));

    // A new wrapper is loaded for the second attempt. It finds the rows and the files that the
    // failed one left, and this time both go.
    ASSERT_TRUE (packOf (packId)->remove());
    EXPECT_EQ (rowCounts(), "0,0,0,0,0");
    for (const auto& f : files)
        EXPECT_FALSE (f.exists()) << f.getFullPathName();
}

//==============================================================================
// Description

TEST_F (SamplePackTest, DescriptionGivesTheKeysInOrderWithNamesAndTheArtworkInBase64)
{
    const auto id = addPack ("Described", { { "shortDescription", "s" }, { "longDescription", "l" },
                                            { "authorId", id64 (collection().getAuthorId ("Ann")) },
                                            { "copyright", "c" }, { "aboutUrl", "https://about" },
                                            { "authorUrl", "https://author" }, { "videoPreviewUrl", "https://video" },
                                            { "audioPreviewUrl", "https://audio" }, { "version", 1.5 },
                                            { "keyId", id64 (collection().getKeyId ("F#m")) }, { "bpm", 124.0 },
                                            { "quantize", 2.0 }, { "isUser", 1 }, { "productId", "com.p" },
                                            { "drumQuantize", 0.5 } });
    const auto pack = packOf (id);
    const auto picture = writePicture (temp.file ("d.png"), 8, 6);
    ASSERT_TRUE (pack->setArtworkFromImage (picture, false));

    const auto description = pack->toDescription();
    // The pointer belongs to description, which has to stay in scope for as long as it is used.
    auto* object = description.getDynamicObject();
    ASSERT_NE (object, nullptr);

    juce::StringArray keys;
    for (const auto& entry : object->getProperties())
        keys.add (entry.name.toString());
    // Properties keep the order in which they were set, so the order is checked as well. The names
    // mix underscores and capitals and have to match letter by letter.
    EXPECT_EQ (keys, juce::StringArray ({ "name", "short_description", "long_description", "author", "copyright",
                                          "about_this_bank_url", "author_url", "video_preview_url", "audio_preview_url",
                                          "version", "key", "bpm", "quantize", "user", "productId", "image",
                                          "drumQuantize" }));

    EXPECT_EQ (description["name"].toString(), "Described");
    EXPECT_EQ (description["author"].toString(), "Ann");
    EXPECT_EQ (description["about_this_bank_url"].toString(), "https://about");
    EXPECT_TRUE (description["version"].isString());
    EXPECT_EQ (description["version"].toString(), "1.5");
    EXPECT_EQ (description["key"].toString(), "F#m");
    EXPECT_EQ (static_cast<double> (description["bpm"]), 124.0);
    // The pack's "user" is an integer 0 or 1, unlike a sample's boolean.
    EXPECT_TRUE (description["user"].isInt());
    EXPECT_EQ (static_cast<int> (description["user"]), 1);
    EXPECT_EQ (static_cast<double> (description["drumQuantize"]), 0.5);

    juce::MemoryBlock stored;
    // The comparison uses the stored picture's bytes, so the image must be the full file in Base64
    // and not the thumbnail or a picture encoded again.
    ASSERT_TRUE (pack->getArtworkFile (false).loadFileAsData (stored));
    juce::MemoryOutputStream decoded;
    ASSERT_TRUE (juce::Base64::convertFromBase64 (decoded, description["image"].toString()));
    EXPECT_EQ (decoded.getMemoryBlock(), stored);
    EXPECT_TRUE (description["image"].toString().endsWith ("=") || description["image"].toString().length() % 4 == 0);
}

TEST_F (SamplePackTest, DescriptionVersionIsTheShortNumberAndLookupsCanBeGiven)
{
    struct Case
    {
        double version;
        const char* text;
    };
    const auto pack = packOf (addPack ("Versions", { { "authorId", 0 }, { "keyId", 0 } }));
    // The text has at most six significant digits and no trailing zeros: 2.0 gives 2, 1.23456789
    // is rounded to 1.23457, and 1234567 no longer fits into six digits and turns to the exponent
    // form 1.23457e+06.
    for (const auto& c : { Case { 2.0, "2" }, Case { 1.1, "1.1" }, Case { 0.0, "0" }, Case { 10.25, "10.25" },
                          Case { 1.23456789, "1.23457" }, Case { 1234567.0, "1.23457e+06" } })
    {
        pack->setVersion (c.version, false);
        EXPECT_EQ (pack->toDescription()["version"].toString(), c.text);
    }

    // Functions given by the caller replace the built-in lookups. They are asked for id 0 too, so
    // what to call a missing author or key is their decision.
    const auto named = pack->toDescription ([] (int64_t id) { return "author " + juce::String (id); },
                                            [] (int64_t id) { return "key " + juce::String (id); });
    EXPECT_EQ (named["author"].toString(), "author 0");
    EXPECT_EQ (named["key"].toString(), "key 0");
    // Without artwork files the image is empty.
    EXPECT_EQ (named["image"].toString(), "");
    EXPECT_EQ (static_cast<int> (named["user"]), 0);
    EXPECT_TRUE (named["user"].isInt());
}
} // namespace sample_pack_test
