/*
 * Compares the table names, the create statements and the migration names of the schema with two
 * hand-written orders, once for each edition. Those orders hold the tables of the video edition;
 * the audio edition's lists come from taking sampleVideoCategory out. The last test then runs the
 * create and initial data statements on a new database file and asks SQLite itself which tables
 * and rows came of it.
 */
#include "database/core/Schema.h"
#include "database/tests/CollectionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using collection_testing::Rows;
using samples::Edition;
using samples::Schema;

// The two values these tests choose; whatever else an Edition holds keeps its default.
Edition schemaEdition (bool video)
{
    Edition edition;
    edition.video = video;
    edition.programVersion = "1.0.0";
    return edition;
}

// The tables in the order the create list takes them.
const juce::StringArray schemaOrder {
    "authors", "DBInfo", "effects", "sampleGenre", "sampleInstrument", "sampleKey", "samplePackColumns",
    "samplePads", "samplePacks", "samplePlayMode", "sampleSource", "sampleStyle", "sampleTracks",
    "sampleTracksUserTags", "sampleType", "sampleUserTags", "sessionRecordings", "sampleVideoCategory",
    "sampleGrids", "sampleSessions",
};

// The same for the migration lists: the video categories follow the styles, the tracks the types.
const juce::StringArray migrationOrder {
    "authors", "DBInfo", "effects", "sampleGenre", "sampleInstrument", "sampleKey", "samplePackColumns",
    "samplePads", "samplePacks", "samplePlayMode", "sampleSource", "sampleStyle", "sampleVideoCategory",
    "sampleType", "sampleTracks", "sampleTracksUserTags", "sampleUserTags", "sessionRecordings",
    "sampleGrids", "sampleSessions",
};

// The list comes in by value, so the shared constant orders stay whole for the next case. A table
// that is not in the list leaves it unchanged.
Rows without (Rows names, const juce::String& table)
{
    names.removeString (table);
    return names;
}

// Takes the word after CREATE TABLE, up to the next space or bracket: "CREATE TABLE authors (id"
// gives authors. The name must therefore follow those words directly. Statements that start
// otherwise are passed over.
Rows createdTables (const samples::SqlStatements& statements)
{
    Rows tables;
    for (const auto& statement : statements)
        if (statement.sql.startsWithIgnoreCase ("CREATE TABLE "))
            tables.add (statement.sql.fromFirstOccurrenceOf ("CREATE TABLE ", false, true)
                            .upToFirstOccurrenceOf (" ", false, false)
                            .upToFirstOccurrenceOf ("(", false, false));
    return tables;
}

TEST (SchemaTest, TablesComeInSchemaOrderAndTheVideoCategoriesOnlyInTheVideoEdition)
{
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video edition" : "audio edition");
        const Rows expected = video ? Rows (schemaOrder) : without (schemaOrder, "sampleVideoCategory");
        const auto edition = schemaEdition (video);
        EXPECT_EQ (Rows (Schema::tableNames (edition)), expected);
        EXPECT_EQ (createdTables (Schema::createList (edition)), expected);
    }
}

TEST (SchemaTest, MigrationListsMoveTheVideoCategoriesAndTheTracks)
{
    EXPECT_EQ (Rows (Schema::migrationTableNames (schemaEdition (true))), Rows (migrationOrder));
    EXPECT_EQ (Rows (Schema::migrationTableNames (schemaEdition (false))), without (migrationOrder, "sampleVideoCategory"));
}

TEST (SchemaTest, TheWholeSchemaCreatesInOneGoInEveryEdition)
{
    for (const bool video : { false, true })
    {
        SCOPED_TRACE (video ? "video edition" : "audio edition");
        quelbrane_testing::TempFolder temp;
        const auto edition = schemaEdition (video);
        samples::Database db (temp.file ("new.quelbranedb"), edition);
        ASSERT_TRUE (db.createTables (Schema::createList (edition),
                                      Schema::initialDataList (edition, [] { return juce::StringArray { "Bliss", "Crush" }; })));

        // SQLite keeps tables of its own under names that start with sqlite_, such as
        // sqlite_sequence for AUTOINCREMENT columns, and the schema does not list them.
        auto tables = collection_testing::query (db, "SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite_%'");
        Rows expected = Schema::tableNames (edition);
        // Without ORDER BY the query promises no order, so both lists are sorted the same way
        // before they are compared.
        tables.sort (false);
        expected.sort (false);
        EXPECT_EQ (tables, expected);
        // Names from the callback get ids from 1 in list order; row 0 comes before them and its
        // name reads as empty.
        EXPECT_EQ (collection_testing::query (db, "SELECT id, name FROM effects ORDER BY id"),
                   Rows ({ "0|", "1|Bliss", "2|Crush" }));
        EXPECT_EQ (collection_testing::queryValue (db, "SELECT count(*) FROM sampleInstrument"), "56");
        EXPECT_TRUE (collection_testing::query (db, "PRAGMA foreign_key_check").isEmpty());
    }
}
} // namespace
