/*
 * Checks that opening a library file of an older schema version brings it to version 17 with its
 * rows kept, and that a failed attempt leaves the file unchanged. The migration tests build a file
 * from an SQL script with placeScript, let collection().openOrRecover() work on it, then read the
 * result back with SQL as text rows whose fields are joined by "|". Failure tests close the
 * database before they compare its bytes with a snapshot taken before the open. Backup copies land
 * in the same temporary folder, so a test that counts them over several runs has to clear it in
 * between.
 */
#include "database/core/Collection.h"
#include "database/core/Migration.h"
#include "database/core/Schema.h"
#include "database/tests/CollectionTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>

namespace
{
using collection_testing::buildFromScript;
using collection_testing::CollectionFixture;
using collection_testing::query;
using collection_testing::queryValue;
using collection_testing::Rows;
using collection_testing::runSql;
using samples::Collection;
using samples::Migration;

/** The columns of every table, by table: what a file's schema holds. */
std::map<juce::String, Rows> columnsOfTables (samples::Database& db)
{
    std::map<juce::String, Rows> columns;
    // SQLite's own tables, such as sqlite_sequence, are left out: they come and go with the
    // features a file has used and are not part of the schema under test.
    for (const auto& table : query (db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'"))
    {
        auto names = query (db, "SELECT name FROM pragma_table_info('" + table + "')");
        // Sorted, because a column added by ALTER TABLE stands last while a new file may declare
        // it elsewhere. Two tables count as equal when they hold the same names in whatever order.
        names.sort (false);
        columns[table] = names;
    }
    return columns;
}

// Opens a connection of its own that ends with the call, so a backup can be read without going
// through the collection.
Rows readFromFile (const juce::File& file, const juce::String& sql)
{
    samples::Database other (file);
    return query (other, sql);
}

// A file that does not exist gives an empty block and no failure, so a test that relies on the
// content also has to check the size.
juce::MemoryBlock bytesOf (const juce::File& file)
{
    juce::MemoryBlock bytes;
    file.loadFileAsData (bytes);
    return bytes;
}

class MigrationTest : public CollectionFixture
{
protected:
    // ASSERT_TRUE needs a function returning void. A failure ends this helper and marks the test
    // as failed, but the calling test runs on.
    void placeScript (const juce::String& script) { ASSERT_TRUE (buildFromScript (databaseFile(), script)); }

    /** The backup copies beside the database file. */
    juce::Array<juce::File> backups() const
    {
        // The star before ".bak" also takes in numbered copies such as
        // "quelbrane.202402040130507.quelbranedb (2).bak". The database itself does not match, nor
        // does "quelbrane.bak", which lacks the middle parts.
        return temp.folder.findChildFiles (juce::File::findFiles, false, "quelbrane.*.quelbranedb*.bak");
    }

    /** A new file's tables and columns, to compare a migrated file with. */
    std::map<juce::String, Rows> newFileColumns()
    {
        // Declared before the database, so that the database is destroyed, and its connection
        // closed, while the folder object still exists.
        quelbrane_testing::TempFolder other;
        samples::Database fresh (other.file ("fresh.quelbranedb"), collection().getEdition());
        // EXPECT and not ASSERT, since this function returns a value. The lists come from the
        // collection's current edition, so the comparison follows any edition a test has set.
        EXPECT_TRUE (fresh.createTables (samples::Schema::createList (collection().getEdition()),
                                         samples::Schema::initialDataList (collection().getEdition())));
        return columnsOfTables (fresh);
    }
};

// The stamp is year, month, three-digit day of the year, hour, minute and second, 15 digits in
// all. JUCE counts months from 0, so Time (2024, 1, 9, 13, 5, 7) is 9 February, day 31 + 9 = 40,
// and gives 2024 02 040 13 05 07. The two 31 December cases differ by the leap day, 365 against
// 366, and 1 January shows the padding to 001.
TEST (MigrationBackupTest, TheStampPutsTheDayOfTheYearWhereTheDayOfTheMonthWouldStand)
{
    struct Case
    {
        juce::Time when;
        const char* stamp;
    };
    const std::vector<Case> cases {
        { juce::Time (2024, 1, 9, 13, 5, 7, 0, true), "202402040130507" },
        { juce::Time (2023, 11, 31, 23, 59, 58, 0, true), "202312365235958" },
        { juce::Time (2024, 11, 31, 0, 0, 1, 0, true), "202412366000001" },
        { juce::Time (2025, 0, 1, 9, 30, 0, 0, true), "202501001093000" },
    };
    for (const auto& testCase : cases)
        EXPECT_EQ (Migration::backupStamp (testCase.when), testCase.stamp);
}

TEST (MigrationBackupTest, BackupNamesSitBesideTheFileAndTakeANumberWhenTaken)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("quelbrane.quelbranedb");
    const juce::Time when (2024, 1, 9, 13, 5, 7, 0, true);

    const auto first = Migration::backupFileFor (file, when);
    EXPECT_EQ (first, temp.file ("quelbrane.202402040130507.quelbranedb.bak"));
    // The name counts as taken once a file of that name exists. The second call with the same time
    // must then put " (2)" before ".bak" and not offer the first copy again.
    ASSERT_TRUE (first.create());
    EXPECT_EQ (Migration::backupFileFor (file, when), temp.file ("quelbrane.202402040130507.quelbranedb (2).bak"));
}

// The parameter is the schema version the file starts from; it also picks the script, so 9 loads
// "v9.sql".
class MigrationOfEveryVersionTest : public MigrationTest, public ::testing::WithParamInterface<int>
{
};

TEST_P (MigrationOfEveryVersionTest, TheFileEndsAtTheCurrentVersionWithTheSchemaOfANewFileAndACopyOfItsPast)
{
    const int version = GetParam();
    placeScript ("v" + juce::String (version) + ".sql");

    // Does the whole job in one call: opens the file, sees the old version, makes the copy and
    // migrates. The checks below look at its outcome alone.
    collection().openOrRecover();

    ASSERT_NE (collection().getDatabase(), nullptr);
    ASSERT_TRUE (db().isReady()) << "the migration failed";
    EXPECT_EQ (queryValue (db(), "SELECT schemaVersion FROM DBInfo WHERE id=1"), "17");
    EXPECT_EQ (queryValue (db(), "PRAGMA integrity_check"), "ok");
    EXPECT_TRUE (query (db(), "PRAGMA foreign_key_check").isEmpty());
    // The setting belongs to a connection and is not stored in the file, so it has to be asked of
    // the collection's own connection.
    EXPECT_EQ (queryValue (db(), "PRAGMA foreign_keys"), "1") << "foreign keys are on again";
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM pragma_foreign_key_list('samplePads')"), "3");
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM sampleInstrument"), "56");
    EXPECT_EQ (query (db(), "SELECT id, name FROM sampleInstrument WHERE id IN (14, 15, 33, 55) ORDER BY id"),
               Rows ({ "14|Guitar", "15|Kick", "33|Cowbell", "55|Vocoder" }));

    // Old pack rows keep the grid set-up they had before sessions; nothing else differs.
    auto expected = newFileColumns();
    // Of the versions run here this applies to 9 alone. The six names are added to what a new file
    // has, so a missing column or a seventh extra one still fails the comparison.
    if (version < 10)
        expected["samplePacks"].addArray ({ "columnCount", "effectId", "effectLockParam", "effectXParam", "effectYParam", "rowCount" });
    // The names were appended behind a sorted list, and columnsOfTables returns sorted ones, so
    // the order has to be restored before comparing.
    expected["samplePacks"].sort (false);
    EXPECT_EQ (columnsOfTables (db()), expected);

    const auto copies = backups();
    ASSERT_EQ (copies.size(), 1);
    EXPECT_EQ (copies[0], collection().getLastBackupFile());
    EXPECT_TRUE (copies[0].getFileName().matchesWildcard ("quelbrane.???????????????.quelbranedb.bak", false));
    // "quelbrane." is 10 characters long, so the 15 digits of the stamp lie from index 10 up to,
    // but not including, 25.
    EXPECT_TRUE (copies[0].getFileName().substring (10, 25).containsOnly ("0123456789"));
    // The copy must still carry the starting version, which shows that it was taken before the
    // version number was raised.
    EXPECT_EQ (readFromFile (copies[0], "SELECT schemaVersion FROM DBInfo"), Rows (juce::String (version)));

    // Everything the user had is still there.
    EXPECT_EQ (query (db(), "SELECT name, url FROM authors ORDER BY id"), Rows ({ "|NULL", "Ada Beats|https://example.org/ada" }));
    // 3000000000 is above 2147483647, the largest signed 32-bit value, so this row would change if
    // a size were narrowed on the way.
    EXPECT_EQ (query (db(), "SELECT name, size FROM sessionRecordings"), Rows ("Live take|3000000000"));
    EXPECT_EQ (query (db(), "SELECT sampleId, tagId FROM sampleTracksUserTags"), Rows ("1|1"));
    EXPECT_EQ (query (db(), "SELECT id, name FROM sampleType ORDER BY id"),
               Rows ({ "1|loop", "2|fx", "3|drum", "4|note" }));
    EXPECT_EQ (queryValue (db(), "SELECT name FROM samplePlayMode WHERE id=3"), "oneshot-retrigger");
    // "end" and "release" are SQL keywords and stand in double quotes here, as they do in the
    // other queries that read them.
    EXPECT_EQ (query (db(), "SELECT name, filePath, start, \"end\", attack, decay, sustain, \"release\", partialStart, partialLength "
                            "FROM sampleTracks WHERE id=1"),
               Rows ("Kick loop|/music/urban/kick.wav|0.1|0.9|0.01|0.4|0.8|0.2|0.25|0.5"));
    EXPECT_EQ (queryValue (db(), "SELECT name FROM sampleTracks WHERE id=3"), "My \"quoted\" loop");
}

INSTANTIATE_TEST_SUITE_P (Versions, MigrationOfEveryVersionTest, ::testing::Values (9, 12, 15));

// A version above the current 17 must not be touched. The file is a version 15 one relabelled as
// 18: its 15 instruments, where a migrated file has 56, show that no migration step ran, and the
// absence of a copy shows that none was prepared.
TEST_F (MigrationTest, NewerFilesAreUsedAsTheyAre)
{
    placeScript ("v15.sql");
    {
        // The inner block closes this second connection before the collection opens the same file.
        samples::Database other (databaseFile());
        ASSERT_TRUE (other.execute ({ "UPDATE DBInfo SET schemaVersion=18", {} }));
    }

    collection().openOrRecover();

    EXPECT_TRUE (db().isReady());
    EXPECT_EQ (queryValue (db(), "SELECT schemaVersion FROM DBInfo"), "18");
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM sampleInstrument"), "15");
    EXPECT_TRUE (backups().isEmpty());
}

TEST_F (MigrationTest, PadsSessionsAndColumnsOfVersion12And15FilesSurvive)
{
    for (const auto* script : { "v12.sql", "v15.sql" })
    {
        SCOPED_TRACE (script);
        // The file of the previous round is still open at this point, so it is closed before it is
        // deleted and replaced.
        collection().closeDatabase();
        databaseFile().deleteFile();
        placeScript (script);

        collection().openOrRecover();
        ASSERT_TRUE (db().isReady());

        // Both scripts have to end in the same rows, although one file passes through more
        // versions than the other. The second session differs from the first in each setting, so
        // values swapped between sessions or columns would show.
        EXPECT_EQ (query (db(), "SELECT samplePackId, isDefault, rowCount, columnCount, effectId, effectXParam, effectYParam, "
                                "effectLockParam, resetFile FROM sampleSessions ORDER BY id"),
                   Rows ({ "1|1|8|8|2|0.25|0.75|1|NULL", "1|0|4|4|1|0.5|0.5|0|/music/urban/reset.json" }));
        EXPECT_EQ (query (db(), "SELECT sampleSessionId, gridType FROM sampleGrids ORDER BY id"),
                   Rows ({ "1|0", "1|1", "2|0" }));
        EXPECT_EQ (query (db(), "SELECT sampleSessionId, columnNo, level, effectId, effectXParam, filter, eqBass, isMute, isSolo, "
                                "colorId FROM samplePackColumns ORDER BY id"),
                   Rows ({ "1|0|0.8|1|0.3|0.75|0.25|0|0|3", "1|1|0.6|0|0.5|0.5|0.5|1|0|-1",
                                        "2|0|0.9|0|0.5|0.5|0.5|0|1|11" }));
        // Read a row along the column list: "2|1|2|0|0.5|1|1.0|0.3|1|0.25|-2.0|1.5|-1|-1|-1.0" is
        // track 2 in grid 1 at column 2, row 0, with gain 0.5, play mode 1, quantize 1.0, repeat
        // 0.3, reversed, pan 0.25, pitch -2.0 and speed 1.5. The last three fields are -1.
        EXPECT_EQ (query (db(), "SELECT sampleTrackId, sampleGridId, columnNo, rowNo, gain, playModeId, quantize, repeat, reverse, "
                                "pan, pitch, speedFactor, audioSubstituteSampleTrackId, mixerChannel, replaySequenceQuantize "
                                "FROM samplePads ORDER BY id"),
                   Rows ({ "1|1|0|0|0.75|0|-1.0|0.0|0|0.5|0.0|1.0|-1|2|0.25",
                                        "2|1|2|0|0.5|1|1.0|0.3|1|0.25|-2.0|1.5|-1|-1|-1.0",
                                        "1|2|0|0|1.0|3|-1.0|0.0|0|0.5|0.0|1.0|2|-1|-1.0",
                                        "3|3|1|1|0.9|2|4.0|0.0|0|0.5|1.0|1.0|-1|-1|-1.0" }));
        EXPECT_EQ (query (db(), "SELECT name, drumQuantize FROM samplePacks"), Rows ("Urban|0.5"));
    }
}

TEST_F (MigrationTest, PadSettingsOfVersion15SurviveAndVersion12PadsGetTheDefaults)
{
    placeScript ("v15.sql");
    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());
    // The generator state holds double quotes and an apostrophe, so it comes through whole only if
    // the copying neither cuts nor escapes it.
    EXPECT_EQ (query (db(), "SELECT generatorState, start, \"end\", attack, decay, sustain, \"release\", linkGroup, linkLauncher, "
                            "chokeGroup FROM samplePads ORDER BY id LIMIT 1"),
               Rows ("{\"seed\": 7, \"name\": \"it's\"}|0.125|0.875|0.01|0.2|0.7|0.3|2|1|3"));

    collection().closeDatabase();
    databaseFile().deleteFile();
    placeScript ("v12.sql");
    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());
    // DISTINCT folds equal rows, so a single result row proves that all pads share these defaults:
    // NULL for the generator state, -1.0 for the six playback values and 0 for the two link fields
    // and the choke group.
    EXPECT_EQ (query (db(), "SELECT DISTINCT generatorState, start, \"end\", attack, decay, sustain, \"release\", linkGroup, "
                            "linkLauncher, chokeGroup FROM samplePads"),
               Rows ("NULL|-1.0|-1.0|-1.0|-1.0|-1.0|-1.0|0|0|0"));
}

// The parameter is the edition's drummingGrid flag, which decides whether a migrated session gets
// a second grid.
class OldPackMigrationTest : public MigrationTest, public ::testing::WithParamInterface<bool>
{
};

TEST_P (OldPackMigrationTest, PacksOfOneProductBecomeOnePackWithASessionPerFormerPack)
{
    auto drumming = edition();
    drumming.drummingGrid = GetParam();
    // The edition has to be in place before openOrRecover, because that call migrates and the
    // grids it creates depend on the flag.
    collection().setEdition (drumming);
    placeScript ("v9.sql");

    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());

    // "Urban 8x8" takes the name without its grid size; "Deep" already bore it and keeps
    // it (and its row); the user's pack without a product id stays a pack of its own.
    EXPECT_EQ (query (db(), "SELECT id, name, bpm, authorId, keyId FROM samplePacks ORDER BY id"),
               Rows ({ "1|Urban|124.0|1|10", "4|Deep|118.0|0|0", "5|It's mine|90.0|0|0" }));
    EXPECT_EQ (queryValue (db(), "SELECT lastLoadedPackId FROM DBInfo"), "4") << "the merged pack's place is taken by its keeper";

    // One session per former pack, the largest the default.
    EXPECT_EQ (query (db(), "SELECT samplePackId, columnCount, rowCount, effectId, effectXParam, effectYParam, effectLockParam, "
                            "isDefault FROM sampleSessions ORDER BY samplePackId, rowCount DESC"),
               Rows ({ "1|8|8|2|0.25|0.75|1|1", "1|4|4|1|0.5|0.5|0|0", "4|8|8|0|0.5|0.5|0|1",
                                    "4|6|6|0|0.5|0.5|0|0", "5|2|2|0|0.5|0.5|0|1" }));

    const juce::String gridTypes = GetParam() ? "0,1" : "0";
    // The inner query joins the grid types of a session into one text. DISTINCT leaves one row
    // only when all sessions have the same set, so a single session without its second grid would
    // add a row and fail.
    EXPECT_EQ (query (db(), "SELECT DISTINCT (SELECT group_concat(gridType) FROM (SELECT gridType FROM sampleGrids g "
                            "WHERE g.sampleSessionId = s.id ORDER BY gridType)) FROM sampleSessions s"),
               Rows (gridTypes));

    // Every pad sits in the main grid of the session its former pack became.
    EXPECT_EQ (query (db(), "SELECT s.samplePackId, s.rowCount, p.columnNo, p.rowNo, p.sampleTrackId, p.gain, p.playModeId, "
                            "p.audioSubstituteSampleTrackId FROM samplePads p JOIN sampleGrids g ON p.sampleGridId = g.id "
                            "JOIN sampleSessions s ON g.sampleSessionId = s.id WHERE g.gridType = 0 "
                            "ORDER BY s.samplePackId, s.rowCount DESC, p.columnNo, p.rowNo"),
               Rows ({ "1|8|0|0|1|0.75|0|-1", "1|8|0|1|1|1.0|2|2", "1|8|2|0|2|0.5|1|-1", "1|4|0|0|2|1.0|1|-1",
                                    "1|4|1|0|1|0.9|0|-1", "4|8|0|0|4|1.0|0|-1", "4|6|0|0|4|0.6|0|-1", "5|2|0|1|3|1.0|1|-1",
                                    "5|2|1|0|3|1.0|0|-1" }));
    // The query above lists nine pads in grids of type 0. The same total over the whole table
    // shows that none was doubled, put into a grid of type 1 or left without a session.
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM samplePads"), "9");

    // Each column takes the colour of its pad in the first row; a column without one keeps -1.
    EXPECT_EQ (query (db(), "SELECT s.samplePackId, s.rowCount, c.columnNo, c.level, c.colorId, c.isMute, c.isSolo, c.effectId "
                            "FROM samplePackColumns c JOIN sampleSessions s ON c.sampleSessionId = s.id "
                            "ORDER BY s.samplePackId, s.rowCount DESC, c.columnNo"),
               Rows ({ "1|8|0|0.8|3|0|0|1", "1|8|1|0.6|-1|1|0|0", "1|8|2|1.0|11|0|1|0", "1|4|0|0.9|5|0|0|0",
                                    "1|4|1|0.7|7|0|0|0", "4|8|0|1.0|1|0|0|0", "4|6|0|0.5|2|0|0|0", "5|2|0|0.4|-1|0|0|0",
                                    "5|2|1|0.3|4|0|0|0" }));

    // Old type 3 tracks become the user's own loops.
    EXPECT_EQ (query (db(), "SELECT id, typeId, isUser FROM sampleTracks ORDER BY id"),
               Rows ({ "1|1|0", "2|2|0", "3|1|1", "4|1|0" }));
}

INSTANTIATE_TEST_SUITE_P (DrummingGrid, OldPackMigrationTest, ::testing::Bool());

// A type number the file itself names keeps that name, and a missing type stays NULL. A number
// without a name becomes a type called "old type N". That matters for 4, which now means "note":
// keeping the bare number would silently turn the track into a note.
TEST_F (MigrationTest, TracksOfEveryOtherOldTypeAreKeptWithTheirTagsAndPadsAndATypeThatSaysWhatTheyWere)
{
    placeScript ("v9.sql");
    // No type, a type the file names, and two types it does not (4 is the new "note").
    ASSERT_TRUE (runSql (databaseFile(),
                         "INSERT INTO sampleType (id,name) VALUES (5,'Vocal chops');"
                         "INSERT INTO sampleTracks (id,name,filePath,typeId) VALUES (10,'Untyped','/music/old/untyped.wav',NULL),"
                         "(11,'Chop','/music/old/chop.wav',5),(12,'Lost seven','/music/old/seven.wav',7),"
                         "(13,'Lost four','/music/old/four.wav',4);"
                         "INSERT INTO sampleUserTags (id,name) VALUES (2,'keep');"
                         "INSERT INTO sampleTracksUserTags (sampleId,tagId) VALUES (10,2),(11,2),(12,2),(13,2);"
                         "INSERT INTO samplePads (sampleTrackId,samplePackId,columnNo,rowNo,gain,playModeId,colorId) "
                         "VALUES (12,5,1,1,1,0,4);"));

    collection().openOrRecover();
    ASSERT_TRUE (db().isReady()) << collection().getOpenProblem();

    // The IS NULL field tells two cases apart that the outer join would show alike: "1|-" is a
    // track without a type, while "0|-" would be a type id with no row behind it.
    EXPECT_EQ (query (db(), "SELECT t.id, t.name, t.typeId IS NULL, ifnull(y.name, '-') FROM sampleTracks t "
                            "LEFT JOIN sampleType y ON t.typeId = y.id WHERE t.id >= 10 ORDER BY t.id"),
               Rows ({ "10|Untyped|1|-", "11|Chop|0|Vocal chops", "12|Lost seven|0|old type 7", "13|Lost four|0|old type 4" }));
    // The tracks that came with the script must end as they do without the added rows.
    EXPECT_EQ (query (db(), "SELECT id, typeId, isUser FROM sampleTracks WHERE id < 10 ORDER BY id"),
               Rows ({ "1|1|0", "2|2|0", "3|1|1", "4|1|0" }));
    EXPECT_EQ (queryValue (db(), "SELECT name FROM sampleType WHERE id=4"), "note");
    EXPECT_EQ (query (db(), "SELECT sampleId FROM sampleTracksUserTags WHERE tagId=2 ORDER BY sampleId"),
               Rows ({ "10", "11", "12", "13" }));
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM sampleTracksUserTags WHERE sampleId NOT IN (SELECT id FROM sampleTracks)"),
               "0");
    EXPECT_EQ (query (db(), "SELECT p.sampleTrackId, s.samplePackId, p.columnNo, p.rowNo FROM samplePads p "
                            "JOIN sampleGrids g ON p.sampleGridId = g.id JOIN sampleSessions s ON g.sampleSessionId = s.id "
                            "WHERE p.sampleTrackId = 12"),
               Rows ("12|5|1|1"));
}

/** A version-9 file that cannot reach the current version: rows that hang off a pack
    the file does not hold. */
struct UnmigratableCase
{
    // Becomes the last part of the test's name, so it has to be unique and made of letters, digits
    // or underscores.
    const char* name;
    // Run on the version 9 file before the first start, to plant the row that blocks the
    // migration.
    const char* sql;
    // The table of the planted row, which the problem text has to name.
    const char* table;
};

// GoogleTest finds this overload through the type's namespace and uses it to show a parameter.
// Without it the report would print the raw bytes of the struct.
void PrintTo (const UnmigratableCase& testCase, std::ostream* os)
{
    *os << testCase.name;
}

class UnmigratableFileTest : public MigrationTest, public ::testing::WithParamInterface<UnmigratableCase>
{
protected:
    /** As a new start of the program: a new collection on the same folder. */
    void start()
    {
        // Dropping the instance drops what it remembered, so the state checked after a start comes
        // from that start. The new instance needs its folder and edition again before it may open
        // anything.
        Collection::deleteInstance();
        collection().setUserFolder (temp.folder);
        collection().setEdition (edition());
        collection().openOrRecover();
    }
};

TEST_P (UnmigratableFileTest, EveryStartLeavesTheFileAsItWasKeepsOneCopyAndSaysWhy)
{
    placeScript ("v9.sql");
    ASSERT_TRUE (runSql (databaseFile(), GetParam().sql));
    // Taken after the planted row is in, so the later comparison covers that row too.
    const auto before = bytesOf (databaseFile());

    // The second round is the point: it meets the copy the first one left and has to report that
    // copy as the last backup, not make another.
    for (int startNumber = 1; startNumber <= 2; ++startNumber)
    {
        SCOPED_TRACE ("start " + juce::String (startNumber));
        start();

        ASSERT_NE (collection().getDatabase(), nullptr);
        EXPECT_FALSE (db().isReady());
        EXPECT_EQ (collection().getLastOpenFailure(), Collection::OpenFailure::migrationFailed);
        ASSERT_EQ (backups().size(), 1) << "one copy of version 9, however often it is tried";
        EXPECT_EQ (collection().getLastBackupFile(), backups()[0]);

        const auto problem = collection().getOpenProblem();
        EXPECT_TRUE (problem.contains (databaseFile().getFullPathName())) << problem;
        EXPECT_TRUE (problem.contains ("version 9")) << problem;
        EXPECT_TRUE (problem.contains (GetParam().table)) << problem;
        EXPECT_TRUE (problem.contains (backups()[0].getFullPathName())) << problem;

        // The library as it was, to read only.
        EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM samplePacks"), "5");
        EXPECT_FALSE (db().update ("DBInfo", { { "lastLoadedPackId", 1 } }, { { "id", 1 } }));
    }

    collection().closeDatabase();
    EXPECT_TRUE (bytesOf (databaseFile()) == before) << "the file is byte for byte what it was";
    // The copy is compared by content and not byte for byte. One row holds both row counts, which
    // include the planted row, and the schema version.
    const juce::String everyRow = "SELECT (SELECT count(*) FROM samplePads), (SELECT count(*) FROM samplePackColumns), "
                                  "(SELECT schemaVersion FROM DBInfo)";
    EXPECT_EQ (readFromFile (backups()[0], everyRow), readFromFile (databaseFile(), everyRow));
}

// Pack id 99 does not exist in the script, so both rows have no session they could move to. Each
// case hits a different table, which checks that the message names the right one.
INSTANTIATE_TEST_SUITE_P (
    Orphans, UnmigratableFileTest,
    ::testing::Values (
        UnmigratableCase { "PadOfAMissingPack",
                           "INSERT INTO samplePads (sampleTrackId,samplePackId,columnNo,rowNo,gain,playModeId,colorId) "
                           "VALUES (1,99,0,0,1,0,2);",
                           "samplePads" },
        UnmigratableCase { "ColumnOfAMissingPack", "INSERT INTO samplePackColumns (samplePackId,columnNo,level) VALUES (99,0,1.0);",
                           "samplePackColumns" }),
    [] (const ::testing::TestParamInfo<UnmigratableCase>& info) { return std::string (info.param.name); });

/** Puts a failing statement into the after-migration list, right after its first table
    rename when it has one (the middle of a rebuild), else in its middle. */
void failHalfWay (samples::SqlStatements&, samples::SqlStatements& after)
{
    // The insert below makes these iterators invalid, so the position is settled first and the
    // list is not walked again afterwards.
    auto position = after.begin() + (std::ptrdiff_t) (after.size() / 2);
    for (auto it = after.begin(); it != after.end(); ++it)
        if (it->sql.contains ("RENAME TO"))
        {
            position = it + 1;
            break;
        }
    after.insert (position, { "INSERT INTO noSuchTable VALUES (1)", {} });
}

TEST_F (MigrationTest, AMigrationThatFailsHalfWayLeavesTheFileAsItWasAndTheCopyBesideIt)
{
    for (const auto* script : { "v9.sql", "v12.sql", "v15.sql" })
    {
        SCOPED_TRACE (script);
        collection().closeDatabase();
        // Earlier rounds leave a migrated file and its copies here. They have to go, or the check
        // for exactly one backup would count copies of other versions.
        for (const auto& f : temp.folder.findChildFiles (juce::File::findFiles, false))
            f.deleteFile();
        placeScript (script);
        const auto before = bytesOf (databaseFile());

        // Has to be set before the open, which builds and runs the lists in the same call.
        collection().setMigrationListsHook (failHalfWay);
        collection().openOrRecover();

        ASSERT_NE (collection().getDatabase(), nullptr);
        EXPECT_FALSE (db().isReady());
        EXPECT_FALSE (collection().isDatabaseLocked());
        EXPECT_EQ (collection().getLastOpenFailure(), Collection::OpenFailure::migrationFailed);
        EXPECT_FALSE (temp.file ("quelbrane.bak").exists()) << "a file that failed its migration is not set aside";
        ASSERT_EQ (backups().size(), 1);

        collection().closeDatabase();
        EXPECT_TRUE (bytesOf (databaseFile()) == before) << "the file is byte for byte what it was";
        // A missing or unreadable copy would give an empty block, so the size check makes sure
        // that there is content.
        EXPECT_TRUE (bytesOf (backups()[0]).getSize() > 0);

        // Once the fault is gone the next start migrates.
        collection().setMigrationListsHook ({});
        collection().openOrRecover();
        ASSERT_NE (collection().getDatabase(), nullptr);
        EXPECT_TRUE (db().isReady());
        EXPECT_EQ (queryValue (db(), "SELECT schemaVersion FROM DBInfo"), "17");
    }
}

TEST_F (MigrationTest, WithoutItsBackupCopyNothingIsMigrated)
{
    placeScript ("v12.sql");
    const auto before = bytesOf (databaseFile());
    // The file has to be well above the 8192 byte limit set below. A smaller one could be copied
    // in full, and the test would then check nothing.
    ASSERT_GT (before.getSize(), 16384u);

    {
        // The copy cannot grow past its second page.
        collection_testing::ScopedFileSizeLimit limit (8192);
        // The limit lasts only as long as the inner block, so it covers the open and is gone for
        // the reads and the clean-up that follow.
        collection().openOrRecover();
    }

    ASSERT_NE (collection().getDatabase(), nullptr);
    EXPECT_FALSE (db().isReady());
    EXPECT_EQ (collection().getLastOpenFailure(), Collection::OpenFailure::migrationFailed);
    EXPECT_EQ (queryValue (db(), "SELECT schemaVersion FROM DBInfo"), "12");
    collection().closeDatabase();
    // The list must hold the database alone, so a cut-off copy or a left-over journal file would
    // fail here as well.
    EXPECT_EQ (userFolderFiles(), Rows ("quelbrane.quelbranedb")) << "no partial copy is left";
    EXPECT_TRUE (bytesOf (databaseFile()) == before);
}
} // namespace
