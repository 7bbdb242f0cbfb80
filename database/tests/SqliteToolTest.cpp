#include "database/core/Collection.h"
#include "database/tests/CollectionTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using collection_testing::CollectionFixture;

/** The sqlite3 command-line tool on the PATH; a non-existent file when there is none. */
juce::File findSqliteTool()
{
    juce::StringArray folders;
    folders.addTokens (juce::SystemStats::getEnvironmentVariable ("PATH", {}), ":", {});
    for (const auto& folder : folders)
    {
        const auto tool = juce::File::isAbsolutePath (folder) ? juce::File (folder).getChildFile ("sqlite3") : juce::File();
        if (tool.existsAsFile())
            return tool;
    }
    return {};
}

/** What the tool prints for `sql` on `file`, or "failed" with its exit code. */
juce::String runSqliteTool (const juce::File& tool, const juce::File& file, const juce::String& sql)
{
    juce::ChildProcess process;
    if (! process.start (juce::StringArray { tool.getFullPathName(), file.getFullPathName(), sql }))
        return "could not start";
    const auto output = process.readAllProcessOutput();
    const auto exitCode = process.getExitCode();
    return exitCode == 0 ? output.trim() : "failed " + juce::String (exitCode) + ": " + output;
}

class SqliteToolTest : public CollectionFixture
{
};

TEST_F (SqliteToolTest, TheCommandLineToolFindsANewFileSoundAtTheCurrentVersion)
{
    const auto tool = findSqliteTool();
    if (tool == juce::File())
        GTEST_SKIP() << "the sqlite3 command-line tool is not installed";

    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());
    // The collection keeps its file locked while it is open.
    collection().closeDatabase();

    const auto file = databaseFile();
    EXPECT_EQ (runSqliteTool (tool, file, "PRAGMA integrity_check;"), "ok");
    EXPECT_EQ (runSqliteTool (tool, file, "PRAGMA foreign_key_check;"), "");
    EXPECT_EQ (runSqliteTool (tool, file, "SELECT schemaVersion FROM DBInfo WHERE id=1;"), "17");
}
} // namespace
