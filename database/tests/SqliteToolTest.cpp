/*
 * Opens a new collection, closes it, and has the sqlite3 program inspect the file from outside.
 * Without that program on the PATH the test is skipped, not failed.
 */
#include "database/core/Collection.h"
#include "database/tests/CollectionTestSupport.h"
#include "database/tests/SqliteTool.h"

#include <gtest/gtest.h>

namespace
{
using collection_testing::CollectionFixture;

class SqliteToolTest : public CollectionFixture
{
};

TEST_F (SqliteToolTest, TheCommandLineToolFindsANewFileSoundAtTheCurrentVersion)
{
    const auto tool = sqlite_tool::find();
    if (tool == juce::File())
        GTEST_SKIP() << "the sqlite3 command-line tool is not installed";

    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());
    // The collection keeps its file locked while it is open.
    collection().closeDatabase();

    const auto file = databaseFile();
    EXPECT_EQ (sqlite_tool::run (tool, file, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ (sqlite_tool::run (tool, file, "PRAGMA foreign_key_check;"), "");
    EXPECT_EQ (sqlite_tool::run (tool, file, "SELECT schemaVersion FROM DBInfo WHERE id=1;"), "17");
}
} // namespace
