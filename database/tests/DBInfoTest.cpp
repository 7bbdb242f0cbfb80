/*
 * Checks the one row of the DBInfo table through DBInfo objects, each laid over an item fetched by
 * tableName and rowId. Values go out either at once with saveNow or later through the fixture's
 * timers, which move only when a test calls advance. What was stored is then read through a newly
 * fetched item or after reopen. The last two tests look at the statements DBInfo supplies for
 * migration and creation.
 */
#include "database/core/DBInfo.h"
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"

namespace
{
using samples::DBInfo;

using DBInfoTest = samples_testing::DatabaseFixture;

TEST_F (DBInfoTest, ANewDatabaseHoldsOneRowWithTheCurrentVersions)
{
    const auto before = juce::Time::getCurrentTime();
    createDatabase (samples_testing::testEdition());
    const auto items = db().selectItems ("DBInfo", {});
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0]->getId(), 1);

    DBInfo info (items[0]);
    EXPECT_EQ (info.getSchemaVersion(), 17);
    EXPECT_EQ (info.getLastLoadedPackId(), -1);
    EXPECT_EQ (info.getAppVersion(), "2.0.3");
    // The creation time must lie between the two clock readings, with a second of slack on each
    // side for a stored time coarser than the clock.
    EXPECT_GE (info.getCreationTime().toMilliseconds(), before.toMilliseconds() - 1000);
    EXPECT_LE (info.getCreationTime().toMilliseconds(), juce::Time::getCurrentTime().toMilliseconds() + 1000);
}

TEST_F (DBInfoTest, AProgramVersionWithQuotesIsStoredAsItIs)
{
    auto edition = samples_testing::testEdition();
    edition.programVersion = "2.0.3 \"Beta\" it's";
    createDatabase (edition);
    DBInfo info (db().getItem (DBInfo::tableName, DBInfo::rowId));
    EXPECT_EQ (info.getAppVersion(), edition.programVersion);
}

TEST_F (DBInfoTest, ValuesRoundTripWithSixtyFourBitTimesAndIds)
{
    const auto farFuture = juce::Time (static_cast<juce::int64> (7258118400000)); // 2200
    // This is 34359738373. Cut to 32 bits it would become 5, so a narrow conversion anywhere on
    // the way shows up below.
    const int64_t bigPack = (static_cast<int64_t> (1) << 35) + 5;
    {
        DBInfo info (db().getItem (DBInfo::tableName, DBInfo::rowId));
        EXPECT_TRUE (info.setCreationTime (farFuture, false));
        EXPECT_TRUE (info.setLastLoadedPackId (bigPack, false));
        EXPECT_TRUE (info.setAppVersion ("9.9.9", false));
        // 12 differs from the 17 a new database gets, so the value read after reopening can only
        // come from this save.
        EXPECT_TRUE (info.setSchemaVersion (12, false));
        EXPECT_TRUE (info.saveNow());
    }
    reopen();
    DBInfo info (db().getItem (DBInfo::tableName, DBInfo::rowId));
    EXPECT_EQ (info.getCreationTime(), farFuture);
    EXPECT_EQ (info.getLastLoadedPackId(), bigPack);
    EXPECT_EQ (info.getAppVersion(), "9.9.9");
    EXPECT_EQ (info.getSchemaVersion(), 12);
}

TEST_F (DBInfoTest, TheLastLoadedPackIsWrittenFiveSecondsLater)
{
    DBInfo info (db().getItem (DBInfo::tableName, DBInfo::rowId));
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    // Passing true leaves the write to the timer. The row is read through a new item at 4999 ms
    // and again at 5000 ms, because info itself may already show the unsaved 3.
    info.setLastLoadedPackId (3, true);
    timers.advance (4999);
    EXPECT_EQ (static_cast<int> (db().getItem (DBInfo::tableName, DBInfo::rowId)->getValue ("lastLoadedPackId")), -1);
    timers.advance (1);
    EXPECT_EQ (counter.countStartingWith ("UPDATE DBInfo"), 1);
    EXPECT_EQ (static_cast<int> (db().getItem (DBInfo::tableName, DBInfo::rowId)->getValue ("lastLoadedPackId")), 3);
}

TEST_F (DBInfoTest, TwoObjectsOfTheRowHearEachOthersSaves)
{
    DBInfo engine (db().getItem (DBInfo::tableName, DBInfo::rowId));
    DBInfo collection (db().getItem (DBInfo::tableName, DBInfo::rowId));
    collection.setSchemaVersion (16, false);
    // The engine object now holds an unsaved 8 while the other saves version 16. It must take over
    // the 16 without losing its 8, and its own later write must not put the old version back.
    engine.setLastLoadedPackId (8, true);
    ASSERT_TRUE (collection.saveNow());
    EXPECT_EQ (engine.getSchemaVersion(), 16);
    EXPECT_EQ (engine.getLastLoadedPackId(), 8);
    timers.advance (5000);
    DBInfo fresh (db().getItem (DBInfo::tableName, DBInfo::rowId));
    EXPECT_EQ (fresh.getSchemaVersion(), 16);
    EXPECT_EQ (fresh.getLastLoadedPackId(), 8);
}

TEST_F (DBInfoTest, MigrationStatementsSetTheVersionOnlyForOlderFiles)
{
    const auto edition = samples_testing::testEdition();
    EXPECT_TRUE (DBInfo::beforeMigration (edition, 17).empty());
    EXPECT_TRUE (DBInfo::afterMigration (edition, 9).empty());
    for (const int oldVersion : { 9, 12, 15 })
    {
        createDatabase (edition);
        // A current file is set back by hand to the old number, so the statements have something
        // to raise to 17.
        ASSERT_TRUE (db().execute ({ "UPDATE DBInfo SET schemaVersion=? WHERE id=1", { oldVersion } }));
        ASSERT_TRUE (db().executeAll (DBInfo::beforeMigration (edition, oldVersion)));
        DBInfo info (db().getItem (DBInfo::tableName, DBInfo::rowId));
        EXPECT_EQ (info.getSchemaVersion(), 17) << oldVersion;
    }
}

TEST_F (DBInfoTest, TheTableIsCreatedWithItsExactDefinition)
{
    const auto create = DBInfo::createStatements (samples_testing::testEdition());
    ASSERT_EQ (create.size(), 1u);
    // The text is compared character by character, so even a changed space in the definition fails
    // here.
    EXPECT_EQ (create[0].sql, "CREATE TABLE DBInfo (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,appVersion text NOT NULL,"
                              "schemaVersion integer NOT NULL,creationTime integer NOT NULL,lastLoadedPackId integer);");
    EXPECT_TRUE (create[0].arguments.isEmpty());
}
} // namespace
