/*
 * Checks the small tables of names: their SQL, the rows a new database gets, and the steps that
 * bring older files to the same state. Each row class supplies its statements through static
 * functions, and a list of wrappers over these lets one loop create or check all the tables. Most
 * migration tests imitate an older file by building a new one and cutting rows away, then run the
 * steps and compare the rows with the full set. Other tests pass in a provider of effect names, or
 * add and change rows to see how the row objects follow.
 */
#include "database/core/Database.h"
#include "database/rows/LookupRows.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <set>

namespace lookup_rows_test
{
using samples::Database;
using samples::Edition;
using samples::SqlStatements;

Edition makeEdition (bool video)
{
    Edition edition;
    edition.video = video;
    return edition;
}

// One row class with its type erased: the table's name and its four sources of statements, so that
// a loop can go over different classes. The int that before and after take is the version of the
// file being migrated.
struct LookupTable
{
    const char* name;
    std::function<SqlStatements (const Edition&)> create, initial;
    std::function<SqlStatements (const Edition&, int)> before, after;
};

// The lambdas give every class the same signatures. Effect::initialData(), which can also take a
// name provider, is called here with the edition alone.
template <typename Row>
LookupTable tableOf()
{
    return { Row::tableName, [] (const Edition& e) { return Row::createStatements (e); },
             [] (const Edition& e) { return Row::initialData (e); },
             [] (const Edition& e, int v) { return Row::beforeMigration (e, v); },
             [] (const Edition& e, int v) { return Row::afterMigration (e, v); } };
}

// A row class must be listed here for the helper below to create its table. The test of the create
// statements then needs its text too, since expected.at() throws for an unknown name.
std::vector<LookupTable> allTables()
{
    return { tableOf<samples::Author>(),           tableOf<samples::Effect>(),
             tableOf<samples::SampleGenre>(),      tableOf<samples::SampleInstrument>(),
             tableOf<samples::SampleKey>(),        tableOf<samples::SamplePlayMode>(),
             tableOf<samples::SampleSource>(),     tableOf<samples::SampleStyle>(),
             tableOf<samples::SampleTracksUserTag>(), tableOf<samples::SampleType>(),
             tableOf<samples::SampleUserTag>(),    tableOf<samples::SampleVideoCategory>() };
}

template <typename Row>
juce::String readName (Database::ItemPtr item)
{
    return Row (std::move (item)).getName();
}

void append (SqlStatements& statements, const SqlStatements& more)
{
    statements.insert (statements.end(), more.begin(), more.end());
}

/** A file holding only the lookup tables, as a new database of the given edition has them. */
class LookupRowsTest : public ::testing::Test
{
protected:
    std::unique_ptr<Database> openDatabase (const juce::String& fileName, bool video)
    {
        return std::make_unique<Database> (temp.file (fileName), makeEdition (video));
    }

    // Gathers the create statements and the first rows of all tables and hands both lists to
    // createTables() in one call. Without an argument the provider is empty, which stands for no
    // focused effect names.
    std::unique_ptr<Database> createLookupTables (bool video, const samples::FocusedEffectNamesProvider& effectNames = {})
    {
        // The number keeps the files of one test apart: new1.db, then new2.db.
        auto db = openDatabase ("new" + juce::String (++filesMade) + ".db", video);
        const auto edition = db->getEdition();
        SqlStatements createList, initialList;
        for (const auto& table : allTables())
        {
            append (createList, table.create (edition));
            // Only the effects can use the provider, so their rows are asked for directly;
            // table.initial would pass none. Wrapping the name in juce::String compares the text
            // and not two pointers.
            append (initialList, juce::String (table.name) == samples::Effect::tableName
                                     ? samples::Effect::initialData (edition, effectNames)
                                     : table.initial (edition));
        }
        EXPECT_TRUE (db->createTables (createList, initialList));
        return db;
    }

    /** id → name of every row. */
    static std::map<int64_t, juce::String> rowsOf (Database& db, const juce::String& table)
    {
        // Ordered by id, so the first and last entries hold the lowest and highest ids.
        std::map<int64_t, juce::String> rows;
        for (const auto& item : db.selectItems (table, {}))
            rows[item->getId()] = item->getValue ("name").toString();
        return rows;
    }

    quelbrane_testing::TempFolder temp;
    int filesMade = 0;
};

TEST_F (LookupRowsTest, NewDatabaseHasTheSeededRowsOfEveryTable)
{
    struct Case
    {
        const char* table;
        size_t rows;
        int64_t firstId, lastId;
    };
    // Ids are distinct, so a span as long as the row count means that none is missing:
    // sampleInstrument has 55 - 0 + 1 = 56 rows, samplePlayMode 3 - (-1) + 1 = 5.
    const Case cases[] = {
        { "authors", 1, 0, 0 },          { "effects", 1, 0, 0 },        { "sampleGenre", 1, 0, 0 },
        { "sampleInstrument", 56, 0, 55 }, { "sampleKey", 25, 0, 24 },  { "samplePlayMode", 5, -1, 3 },
        { "sampleSource", 6, 1, 6 },     { "sampleStyle", 1, 0, 0 },    { "sampleType", 4, 1, 4 },
        { "sampleUserTags", 0, 0, 0 },   { "sampleTracksUserTags", 0, 0, 0 }, { "sampleVideoCategory", 25, -1, 23 },
    };

    auto db = createLookupTables (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.table);
        const auto rows = rowsOf (*db, c.table);
        ASSERT_EQ (rows.size(), c.rows);
        // An empty map has no first or last entry to look at.
        if (c.rows == 0)
            continue;
        EXPECT_EQ (rows.begin()->first, c.firstId);
        EXPECT_EQ (rows.rbegin()->first, c.lastId);
        // Fixed ids leave no gaps.
        EXPECT_EQ (static_cast<size_t> (c.lastId - c.firstId + 1), c.rows);
    }
    EXPECT_EQ (rowsOf (*db, "authors").at (0), "");
    EXPECT_EQ (rowsOf (*db, "sampleGenre").at (0), "");
    EXPECT_EQ (rowsOf (*db, "sampleStyle").at (0), "None");
}

TEST_F (LookupRowsTest, OnlyTheVideoEditionHasVideoCategories)
{
    // A query on a missing table fails, so running it tells whether the table exists.
    const samples::SqlStatement countCategories { "SELECT count(*) FROM sampleVideoCategory", {} };
    EXPECT_TRUE (createLookupTables (true)->execute (countCategories));
    EXPECT_FALSE (createLookupTables (false)->execute (countCategories));

    const auto plain = makeEdition (false);
    EXPECT_TRUE (samples::SampleVideoCategory::createStatements (plain).empty());
    EXPECT_TRUE (samples::SampleVideoCategory::initialData (plain).empty());
    // These versions lie on both sides of the points where the video edition's steps change: it
    // creates the table up to version 3 and adds rows up to version 10.
    for (int version : { 1, 3, 8, 10, 11, 16 })
    {
        EXPECT_TRUE (samples::SampleVideoCategory::beforeMigration (plain, version).empty());
        EXPECT_TRUE (samples::SampleVideoCategory::afterMigration (plain, version).empty());
    }
}

// The texts are compared to the letter, so a change to a table's definition must be repeated here.
// sampleSource differs from the other tables of names: its ids are not AUTOINCREMENT and its names
// not UNIQUE.
TEST_F (LookupRowsTest, CreateStatementsAreTheTablesOwnTexts)
{
    const std::map<juce::String, juce::String> expected = {
        { "authors", "CREATE TABLE authors (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE,url text);" },
        { "effects", "CREATE TABLE effects (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleGenre", "CREATE TABLE sampleGenre (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleInstrument", "CREATE TABLE sampleInstrument (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleKey", "CREATE TABLE sampleKey (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "samplePlayMode", "CREATE TABLE samplePlayMode (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleSource", "CREATE TABLE sampleSource (id integer PRIMARY KEY NOT NULL,name text NOT NULL);" },
        { "sampleStyle", "CREATE TABLE sampleStyle (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleTracksUserTags",
          "CREATE TABLE sampleTracksUserTags (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleId integer,tagId integer,UNIQUE(sampleId,tagId));" },
        { "sampleType", "CREATE TABLE sampleType (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleUserTags", "CREATE TABLE sampleUserTags (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
        { "sampleVideoCategory", "CREATE TABLE sampleVideoCategory (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,name text NOT NULL UNIQUE);" },
    };
    // The plain edition gives no statement for the video categories and would fail the size check.
    const auto video = makeEdition (true);
    for (const auto& table : allTables())
    {
        SCOPED_TRACE (table.name);
        const auto statements = table.create (video);
        ASSERT_EQ (statements.size(), 1u);
        EXPECT_EQ (statements[0].sql, expected.at (table.name));
        EXPECT_TRUE (statements[0].arguments.isEmpty());
    }
}

// Reads each row through its class, so the seeded name and the class's getName() are checked
// together.
TEST_F (LookupRowsTest, RowClassesReadTheSeededNames)
{
    using Reader = juce::String (*) (Database::ItemPtr);
    struct Case
    {
        const char* table;
        int64_t id;
        const char* name;
        Reader read;
    };
    const Case cases[] = {
        { "sampleInstrument", 0, "None", readName<samples::SampleInstrument> },
        { "sampleInstrument", 14, "Guitar", readName<samples::SampleInstrument> },
        { "sampleInstrument", 20, "Hi-hat closed", readName<samples::SampleInstrument> },
        { "sampleInstrument", 43, "Electric Piano", readName<samples::SampleInstrument> },
        { "sampleInstrument", 55, "Vocoder", readName<samples::SampleInstrument> },
        { "sampleKey", 0, "", readName<samples::SampleKey> },
        { "sampleKey", 2, "C#", readName<samples::SampleKey> },
        { "sampleKey", 13, "Cm", readName<samples::SampleKey> },
        { "sampleKey", 24, "Bm", readName<samples::SampleKey> },
        { "samplePlayMode", -1, "invalid", readName<samples::SamplePlayMode> },
        { "samplePlayMode", 3, "oneshot-retrigger", readName<samples::SamplePlayMode> },
        { "sampleSource", 4, "filesystem description", readName<samples::SampleSource> },
        { "sampleSource", 6, "recording", readName<samples::SampleSource> },
        { "sampleStyle", 0, "None", readName<samples::SampleStyle> },
        { "sampleType", 1, "loop", readName<samples::SampleType> },
        { "sampleType", 4, "note", readName<samples::SampleType> },
        { "sampleVideoCategory", -1, "Video Input", readName<samples::SampleVideoCategory> },
        { "sampleVideoCategory", 2, "Black&white", readName<samples::SampleVideoCategory> },
        { "sampleVideoCategory", 23, "Overlay", readName<samples::SampleVideoCategory> },
        { "authors", 0, "", readName<samples::Author> },
        { "sampleGenre", 0, "", readName<samples::SampleGenre> },
        { "effects", 0, "", readName<samples::Effect> },
    };

    auto db = createLookupTables (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.table) + " " + juce::String (c.id));
        auto item = db->getItem (c.table, c.id);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (c.read (item), c.name);
    }
}

TEST_F (LookupRowsTest, KeysAreTheMajorKeysThenTheMinorKeys)
{
    const char* expected[] = { "C",  "C#",  "D",  "D#",  "E",  "F",  "F#",  "G",  "G#",  "A",  "A#",  "B",
                               "Cm", "C#m", "Dm", "D#m", "Em", "Fm", "F#m", "Gm", "G#m", "Am", "A#m", "Bm" };
    auto db = createLookupTables (false);
    const auto rows = rowsOf (*db, samples::SampleKey::tableName);
    for (int index = 0; index < samples::SampleKey::keyCount; ++index)
    {
        EXPECT_EQ (samples::SampleKey::getKeyName (index), expected[index]);
        // Row 0 is the key without a name, so a key's id is its index plus one: index 12, Cm, is
        // row 13.
        EXPECT_EQ (rows.at (index + 1), expected[index]);
    }
    // 24 is the first index past the 24 names, although it is a valid id in the table.
    for (int outside : { -1, 24, 1000 })
        EXPECT_EQ (samples::SampleKey::getKeyName (outside), "-");
}

TEST_F (LookupRowsTest, EffectsAreSeededFromTheFocusedEffectNamesInTheirOrder)
{
    juce::StringArray names;
    for (int i = 1; i <= 16; ++i)
        names.add ("Effect " + juce::String (i));
    int calls = 0;
    auto db = createLookupTables (false, [&] { ++calls; return names; });

    EXPECT_EQ (calls, 1);
    const auto rows = rowsOf (*db, samples::Effect::tableName);
    // The 16 names take ids 1 to 16, and the empty effect with id 0 makes 17.
    ASSERT_EQ (rows.size(), 17u);
    EXPECT_EQ (rows.at (0), "");
    for (int id = 1; id <= 16; ++id)
    {
        EXPECT_EQ (rows.at (id), names[id - 1]);
        EXPECT_EQ (samples::Effect (db->getItem (samples::Effect::tableName, id)).getName(), names[id - 1]);
    }
}

TEST_F (LookupRowsTest, EffectNamesWithQuotesAreStoredAsTheyAre)
{
    // Pasted into the SQL text, such names could end a string early or start a second statement;
    // the last loop checks that they stay out of it. One name is a lone double quote, so that loop
    // also demands that the seeding SQL contain no double quote at all.
    const juce::StringArray names { "Tape \"Echo\"", "O'Brien's Verb", "\"", "x'); DROP TABLE effects; --", "x\"); DROP TABLE effects; --" };
    auto db = createLookupTables (false, [&] { return names; });

    for (int position = 0; position < names.size(); ++position)
    {
        SCOPED_TRACE (names[position]);
        auto item = db->getItem (samples::Effect::tableName, position + 1);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (samples::Effect (item).getName(), names[position]);
        EXPECT_EQ (db->findId (samples::Effect::tableName, { { "name", names[position] } }), position + 1);
    }
    // The seeding statements carry no name in their text.
    for (const auto& statement : samples::Effect::initialData ({}, [&] { return names; }))
        for (const auto& name : names)
            EXPECT_FALSE (statement.sql.contains (name));
}

TEST_F (LookupRowsTest, EmptyAndRepeatedEffectNamesAreSkippedAndTheOthersKeepTheirPositions)
{
    // An id is the name's position in the list plus one, even when earlier names are skipped: the
    // empty name and the second Delay leave ids 2 and 4 unused. Either would break the UNIQUE name
    // column, as row 0 already holds the empty name.
    const juce::StringArray names { "Delay", "", "Crush", "Delay", "Bliss" };
    auto db = createLookupTables (false, [&] { return names; });

    const std::map<int64_t, juce::String> expected { { 0, "" }, { 1, "Delay" }, { 3, "Crush" }, { 5, "Bliss" } };
    EXPECT_EQ (rowsOf (*db, samples::Effect::tableName), expected);
}

TEST_F (LookupRowsTest, WithoutFocusedEffectNamesOnlyTheEmptyEffectIsSeeded)
{
    // No provider at all and a provider with an empty list must come to the same.
    const samples::FocusedEffectNamesProvider cases[] = { {}, [] { return juce::StringArray(); } };
    for (const auto& provider : cases)
    {
        auto db = createLookupTables (false, provider);
        const std::map<int64_t, juce::String> expected { { 0, "" } };
        EXPECT_EQ (rowsOf (*db, samples::Effect::tableName), expected);
    }
}

/** As the migration runner does: every step in one transaction. */
bool runSteps (Database& db, const SqlStatements& steps)
{
    Database::Transaction transaction (db);
    // When a step fails, commit() is not reached and the transaction ends uncommitted, so a file
    // gets all of the steps or none.
    return transaction.isOpen() && db.executeAll (steps) && transaction.commit();
}

/** Brings a new file's table back to what an older version had: only the rows up to `lastId`. */
void keepRowsUpTo (Database& db, const juce::String& table, int lastId)
{
    // Lower ids stay, including 0 and -1 where the table has them. A failing ASSERT leaves only
    // this function, and the calling test goes on.
    ASSERT_TRUE (db.execute ({ "DELETE FROM " + table + " WHERE id > ?", { lastId } }));
}

TEST_F (LookupRowsTest, InstrumentsOfOlderVersionsAreCompletedAfterTheDataMigration)
{
    struct Case
    {
        int version;
        int lastStoredId;
        size_t statements;
    };
    // Version 15 had rows 0 to 14, version 16 rows 0 to 32.
    const Case cases[] = { { 9, 14, 41 }, { 15, 14, 41 }, { 16, 32, 23 }, { 17, 55, 0 } };

    auto reference = createLookupTables (false);
    const auto newFileRows = rowsOf (*reference, samples::SampleInstrument::tableName);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        auto db = createLookupTables (false);
        keepRowsUpTo (*db, samples::SampleInstrument::tableName, c.lastStoredId);

        const auto edition = db->getEdition();
        EXPECT_TRUE (samples::SampleInstrument::beforeMigration (edition, c.version).empty());
        // The steps are worked out from the edition and version alone, without a look at the file.
        // Versions 9 and 15 lack rows 15 to 55, which makes 41 statements; version 16 lacks rows
        // 33 to 55, which makes 23.
        const auto after = samples::SampleInstrument::afterMigration (edition, c.version);
        EXPECT_EQ (after.size(), c.statements);
        ASSERT_TRUE (runSteps (*db, after));
        EXPECT_EQ (rowsOf (*db, samples::SampleInstrument::tableName), newFileRows);
    }
}

TEST_F (LookupRowsTest, MigrationKeepsRowsTheUserFileAlreadyHolds)
{
    auto db = createLookupTables (false);
    const auto table = samples::SampleInstrument::tableName;
    keepRowsUpTo (*db, table, 14);
    // Row 20 occupies an id the steps want to fill, and row 60 holds the name Kick, which they
    // want to give to row 15. Both columns are unique, so the steps must pass over such rows: a
    // plain INSERT would fail and undo the whole migration.
    ASSERT_TRUE (db->execute ({ "INSERT INTO sampleInstrument (id,name) VALUES (?, ?), (?, ?)", { 20, "My \"Cowbell\"", 60, "Kick" } }));

    ASSERT_TRUE (runSteps (*db, samples::SampleInstrument::afterMigration (db->getEdition(), 15)));

    const auto rows = rowsOf (*db, table);
    // 15 kept rows, 2 of the user's and 39 of the 41 new ones make 56. A new file has as many, so
    // the count alone proves little and single rows are checked too.
    EXPECT_EQ (rows.size(), 56u);
    EXPECT_EQ (rows.at (20), "My \"Cowbell\"");
    EXPECT_EQ (rows.at (60), "Kick");
    EXPECT_EQ (rows.count (15), 0u);
    EXPECT_EQ (rows.at (16), "Snare");
    EXPECT_EQ (rows.at (55), "Vocoder");
}

TEST_F (LookupRowsTest, VideoCategoriesOfOlderVersionsAreCreatedOrCompletedBeforeTheDataMigration)
{
    struct Case
    {
        int version;
        int lastStoredId; // -2: the file has no such table
        size_t statements;
    };
    // Up to version 3 the table is created and filled: 1 statement and 25 rows, -1 to 23, make 26.
    // Versions 4 to 10 lack rows 21, 22 and 23, hence 3.
    const Case cases[] = { { 1, -2, 26 }, { 3, -2, 26 }, { 4, 20, 3 }, { 8, 20, 3 }, { 10, 20, 3 }, { 11, 23, 0 }, { 16, 23, 0 } };

    auto reference = createLookupTables (true);
    const auto newFileRows = rowsOf (*reference, samples::SampleVideoCategory::tableName);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        auto db = createLookupTables (true);
        // -1 could not mark the missing table, as it is the id of a real row. The table has to be
        // dropped because the helper has just created it.
        if (c.lastStoredId == -2)
            ASSERT_TRUE (db->execute ({ "DROP TABLE sampleVideoCategory", {} }));
        else
            keepRowsUpTo (*db, samples::SampleVideoCategory::tableName, c.lastStoredId);

        const auto before = samples::SampleVideoCategory::beforeMigration (db->getEdition(), c.version);
        EXPECT_EQ (before.size(), c.statements);
        ASSERT_TRUE (runSteps (*db, before));
        EXPECT_TRUE (samples::SampleVideoCategory::afterMigration (db->getEdition(), c.version).empty());
        EXPECT_EQ (rowsOf (*db, samples::SampleVideoCategory::tableName), newFileRows);
    }
}

TEST_F (LookupRowsTest, TypesOfFilesBeforeVersionTenAreRenamedAndGainNote)
{
    auto db = createLookupTables (false);
    const auto table = samples::SampleType::tableName;
    keepRowsUpTo (*db, table, 3);
    // Names other than the expected ones, old 1 to old 3, show that the steps set the names and do
    // not just find them right.
    ASSERT_TRUE (db->execute ({ "UPDATE sampleType SET name = 'old ' || id", {} }));

    ASSERT_TRUE (runSteps (*db, samples::SampleType::beforeMigration (db->getEdition(), 9)));

    const std::map<int64_t, juce::String> expected { { 1, "loop" }, { 2, "fx" }, { 3, "drum" }, { 4, "note" } };
    EXPECT_EQ (rowsOf (*db, table), expected);
    EXPECT_TRUE (samples::SampleType::afterMigration (db->getEdition(), 9).empty());
    // 9 is the last version with steps for this table, 10 the first without.
    for (int version : { 10, 12, 16, 17 })
        EXPECT_TRUE (samples::SampleType::beforeMigration (db->getEdition(), version).empty());
}

TEST_F (LookupRowsTest, PlayModesOfFilesBeforeVersionTenGainOneshotRetrigger)
{
    auto db = createLookupTables (false);
    const auto table = samples::SamplePlayMode::tableName;
    // Leaves the four rows -1 to 2, so the step has to add row 3. Unlike the change to the types,
    // it belongs after the data migration.
    keepRowsUpTo (*db, table, 2);

    ASSERT_TRUE (runSteps (*db, samples::SamplePlayMode::afterMigration (db->getEdition(), 9)));

    const std::map<int64_t, juce::String> expected { { -1, "invalid" }, { 0, "loop" }, { 1, "oneshot" }, { 2, "holdloop" }, { 3, "oneshot-retrigger" } };
    EXPECT_EQ (rowsOf (*db, table), expected);
    for (int version : { 10, 15, 17 })
        EXPECT_TRUE (samples::SamplePlayMode::afterMigration (db->getEdition(), version).empty());
}

TEST_F (LookupRowsTest, TablesWithoutMigrationStepsGiveNone)
{
    const std::set<juce::String> withSteps { "sampleInstrument", "samplePlayMode", "sampleType", "sampleVideoCategory" };
    // Version 17 has no steps for any table. Below it only the tables outside withSteps are
    // checked, as the other four have tests of their own.
    for (bool video : { false, true })
        for (const auto& table : allTables())
            for (int version = 0; version <= 17; ++version)
                if (version == 17 || withSteps.count (table.name) == 0)
                {
                    SCOPED_TRACE (juce::String (table.name) + " " + juce::String (version));
                    EXPECT_TRUE (table.before (makeEdition (video), version).empty());
                    EXPECT_TRUE (table.after (makeEdition (video), version).empty());
                }
}

TEST_F (LookupRowsTest, ATrackHoldsAUserTagOnce)
{
    auto db = createLookupTables (false);
    const auto table = samples::SampleTracksUserTag::tableName;
    // Too big for 32 bits: cut down to them it would read back as 705032704, and the comparison at
    // the end would fail.
    const juce::int64 bigSampleId = 5'000'000'000;

    const auto first = db->insertOrFail (table, { { "sampleId", bigSampleId }, { "tagId", 7 } });
    ASSERT_GE (first, 0);
    // The pair must be unique, not the tag: the same sample and tag are refused with -1, while the
    // same tag on sample 2 is accepted.
    EXPECT_EQ (db->insertOrFail (table, { { "sampleId", bigSampleId }, { "tagId", 7 } }), -1);
    EXPECT_GE (db->insertOrFail (table, { { "sampleId", 2 }, { "tagId", 7 } }), 0);

    samples::SampleTracksUserTag link (db->getItem (table, first));
    EXPECT_EQ (link.getSampleId(), bigSampleId);
    EXPECT_EQ (link.getTagId(), 7);
}

TEST_F (LookupRowsTest, LookupRowsFollowTheirRowAndAreNeverWrittenThroughTheObject)
{
    auto db = createLookupTables (false);
    const auto table = samples::SampleUserTag::tableName;
    const auto id = db->insertOrFail (table, { { "name", "Rock 'n' \"Roll\"" } });
    ASSERT_GE (id, 0);

    // The object reads through its database item, so the update made below without it must show in
    // getName() with no new fetch.
    samples::SampleUserTag tag (db->getItem (table, id));
    EXPECT_EQ (tag.getId(), id);
    EXPECT_EQ (tag.getName(), "Rock 'n' \"Roll\"");
    EXPECT_EQ (tag.uniqueKey(), "sampleUserTags|" + juce::String (id));

    ASSERT_TRUE (db->update (table, { { "name", "Jazz" } }, { { "id", static_cast<juce::int64> (id) } }));
    EXPECT_EQ (tag.getName(), "Jazz");

    // save() and duplicate() are refused with false and -1, and the row count confirms that
    // nothing was added. remove() does work through the object and deletes the row.
    EXPECT_FALSE (tag.save());
    EXPECT_EQ (tag.duplicate(), -1);
    EXPECT_EQ (rowsOf (*db, table).size(), 1u);

    EXPECT_TRUE (tag.remove());
    EXPECT_EQ (db->getItem (table, id), nullptr);
}
} // namespace lookup_rows_test
