#include "database/core/Collection.h"
#include "database/tests/CollectionTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using collection_testing::CollectionFixture;
using collection_testing::queryValue;

class CrashSafetyTest : public CollectionFixture
{
};

/** The child's work: commit after commit, each adding one author and counting it in
    DBInfo, and tell the parent the number of every commit made. Never returns. */
[[noreturn]] void writeUntilKilled (const juce::File& file, const samples::Edition& edition, int reportTo)
{
    samples::Database db (file, edition);
    for (juce::int64 commit = 1;; ++commit)
    {
        samples::Database::Transaction transaction (db, true);
        const bool written = transaction.isOpen()
                             && db.insertOrFail ("authors", { { "name", "Writer " + juce::String (commit) } }) >= 0
                             && db.update ("DBInfo", { { "lastLoadedPackId", commit } }, { { "id", 1 } });
        if (! written || ! transaction.commit() || write (reportTo, &commit, sizeof (commit)) != sizeof (commit))
            _exit (1);
    }
}

TEST_F (CrashSafetyTest, AProcessKilledWhileSavingLeavesTheLastCommittedState)
{
    collection().openOrRecover();
    ASSERT_TRUE (db().isReady());
    collection().closeDatabase();

    int channel[2];
    ASSERT_EQ (pipe (channel), 0);
    const pid_t child = fork();
    ASSERT_GE (child, 0);
    if (child == 0)
    {
        close (channel[0]);
        writeUntilKilled (databaseFile(), edition(), channel[1]);
    }
    close (channel[1]);

    // Let it commit a good number of times, then kill it wherever it is.
    juce::int64 lastReported = 0;
    while (lastReported < 40)
        if (read (channel[0], &lastReported, sizeof (lastReported)) != sizeof (lastReported))
            break;
    kill (child, SIGKILL);
    int status = 0;
    waitpid (child, &status, 0);
    // The writer goes on committing until the kill lands; what it reported meanwhile is
    // still in the pipe, which ends once the writer is gone.
    for (juce::int64 later = 0; read (channel[0], &later, sizeof (later)) == sizeof (later);)
        lastReported = later;
    close (channel[0]);
    ASSERT_TRUE (WIFSIGNALED (status)) << "the writer stopped by itself after commit " << lastReported;

    ASSERT_TRUE (collection().openDatabase (databaseFile(), true));
    EXPECT_EQ (queryValue (db(), "PRAGMA integrity_check"), "ok");

    // The commit under way when the kill came may have finished before it was reported.
    const auto stored = queryValue (db(), "SELECT lastLoadedPackId FROM DBInfo WHERE id=1").getLargeIntValue();
    EXPECT_TRUE (stored == lastReported || stored == lastReported + 1) << stored << " after " << lastReported;
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM authors WHERE name LIKE 'Writer %'").getLargeIntValue(), stored)
        << "every commit is whole: its author and its count together";
}
} // namespace
