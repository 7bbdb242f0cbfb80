/*
 * Runs path imports on a database connection of their own and checks what the main connection can
 * do, read and hear meanwhile. A HookSink counts the import's state reports and calls the test's
 * hook at each one, so a test can hold the job at a known point, act on the main thread and then
 * let it go on. MainConnectionEar collects the changes announced on the main connection, to be
 * compared with the rows in the tables. The sink has to be set before the job starts, and the pool
 * tests wait for the ends before they read the final counts.
 */
#include "packs/jobs/ImportPathJob.h"
#include "packs/jobs/PackJobPool.h"

#include "packs/exchange/tests/PackFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>

namespace job_connection_import_test
{
using namespace quelbrane_engine;
using namespace pack_testing;

/** Calls a test's hook at each state report (on the job's thread) and counts the ends. */
class HookSink final : public ImportContext::StateSink
{
public:
    explicit HookSink (std::function<void (int report)> hookToCall) : hook (std::move (hookToCall)) {}

    void importBegan() override {}
    // The count goes up before the call, so the hook sees the first report as 1. The hook may
    // block, which holds the import at that point.
    void importStepReported (const juce::String&) override { hook (++reports); }
    void importEnded (std::int64_t) override
    {
        // Shares its lock with waitForEnded, so an end that comes between that method's check and
        // its sleep is not missed.
        const std::lock_guard<std::mutex> guard (lock);
        ++ended;
        endedChanged.notify_all();
    }
    /** Bounded, so a broken import cannot hang the run. */
    bool waitForEnded (int count)
    {
        // The condition is tested before sleeping, so ends that came before this call count too.
        // The result is false when the time runs out first.
        std::unique_lock<std::mutex> guard (lock);
        return endedChanged.wait_for (guard, std::chrono::seconds (30), [&] { return ended >= count; });
    }

    std::atomic<int> reports { 0 };

private:
    std::function<void (int)> hook;
    std::mutex lock;
    std::condition_variable endedChanged;
    int ended = 0;
};

/** What the main connection's listeners hear: inserted row ids per table. */
struct MainConnectionEar : sqlite_wrapper::Database::TableListener
{
    void tableChanged (int operation, const juce::String&, const juce::String& table, int64_t rowId) override
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Counts a change whatever its operation, while the sets below take inserts alone.
        ++changes;
        if (operation == sqlite_wrapper::Database::operationInsert)
            inserted[table].insert (rowId);
    }
    std::set<int64_t> insertedInto (const juce::String& table)
    {
        const std::lock_guard<std::mutex> guard (lock);
        // Hands out a copy made under the lock. A table not heard of yet gives an empty set.
        return inserted[table];
    }
    int changeCount()
    {
        const std::lock_guard<std::mutex> guard (lock);
        return changes;
    }

    std::mutex lock;
    std::map<juce::String, std::set<int64_t>> inserted;
    int changes = 0;
};

class JobConnectionImportTest : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        rows_testing::SampleRowsFixture::SetUp();
        // Fetched on the test's thread and kept, because on a job's thread the collection can give
        // the job's own connection. Tests compare against this pointer to tell the two apart.
        main = &db();
        main->addListener (&ear);
    }
    void TearDown() override
    {
        // The sink's hook refers to locals of a test body that has already ended, so it is taken
        // off here. The ear is a member and must leave the listener list before the fixture is
        // destroyed.
        ImportContext::setStateSink (nullptr);
        main->removeListener (&ear);
    }

    // The argument is pasted after FROM, so a caller may add a WHERE clause to the table name, as
    // the count of authors below does.
    int count (const juce::String& table) { return queryValue ("SELECT count(*) FROM " + table).getIntValue(); }

    std::set<int64_t> ids (const juce::String& table)
    {
        std::set<int64_t> found;
        for (const auto& id : query ("SELECT id FROM " + table))
            found.insert (id.getLargeIntValue());
        return found;
    }

    juce::File loops (int files)
    {
        const auto folder = temp.file ("in").getChildFile ("Loops");
        for (int i = 0; i < files; ++i)
            writeWav (folder.getChildFile ("loop" + juce::String (i) + ".wav"));
        return folder;
    }

    samples::Database* main = nullptr;
    MainConnectionEar ear;
};

TEST_F (JobConnectionImportTest, AJobOnThePoolAndTheMainConnectionBothWriteAndNothingIsLost)
{
    const auto folder = loops (4);
    // The job signals paused and blocks on goOn; the main thread waits for paused, does its writes
    // and signals goOn. A wait of -1 has no time limit.
    juce::WaitableEvent paused, goOn;
    auto sink = std::make_shared<HookSink> ([&] (int report)
    {
        // The folder's report, before any file's transaction: the main thread writes now.
        if (report == 1)
        {
            paused.signal();
            goOn.wait (-1);
        }
    });
    ImportContext::setStateSink (sink);

    PackJobPool pool;
    pool.makeCurrent();
    {
        ImportContext context;
        ASSERT_TRUE (startImportPathJob (folder.getFullPathName(), context));
    }
    ASSERT_TRUE (paused.wait (-1));
    std::set<int64_t> authors;
    {
        // Committed inside this block, before goOn is signalled, so these five rows are written
        // while the job is held and has no file transaction open.
        samples::Database::Transaction transaction (*main);
        ASSERT_TRUE (transaction.isOpen());
        for (int i = 0; i < 5; ++i)
            authors.insert (main->insertOrFail ("authors", { { "name", "In A Transaction " + juce::String (i) } }));
        ASSERT_TRUE (transaction.commit());
    }
    goOn.signal();
    // Written while the job imports its files.
    for (int i = 0; i < 5; ++i)
        authors.insert (main->insertOrFail ("authors", { { "name", "On Its Own " + juce::String (i) } }));

    // The counts below are read after the second end, because before it the job may still be
    // adding tracks.
    ASSERT_TRUE (sink->waitForEnded (2));
    // Nine good ids and one -1 would also make a set of ten, so -1 is taken out before the size is
    // compared with 5 + 5.
    authors.erase (-1);
    EXPECT_EQ (authors.size(), 10u);
    EXPECT_EQ (count ("authors WHERE name LIKE 'In A Transaction %' OR name LIKE 'On Its Own %'"), 10);
    EXPECT_EQ (count ("sampleTracks"), 4);
    // Compares the ids themselves, so a missed track cannot be hidden by some other insert that
    // brings the totals level.
    EXPECT_EQ (ear.insertedInto ("sampleTracks"), ids ("sampleTracks"))
        << "every track the job committed was heard on the main connection";
}

TEST_F (JobConnectionImportTest, WhileAJobHoldsAFilesTransactionTheMainConnectionReadsAtOnce)
{
    const auto folder = loops (1);
    juce::WaitableEvent paused, goOn;
    // Written on the job's thread and read on the test's thread, hence atomic. The -1 would show
    // that the hook did not get as far as recording a count.
    std::atomic<bool> inTransactionAtPause { false };
    std::atomic<int> heardAtPause { -1 };
    auto sink = std::make_shared<HookSink> ([&] (int report)
    {
        // The folder's report, then the file's own, made inside its transaction.
        if (report == 2)
        {
            auto* db = samples::Collection::getInstance().getDatabase();
            // Has to be asked on the job's thread, where the collection gives the job's
            // connection. A pointer other than main with an open transaction shows that the pause
            // came at the intended moment.
            inTransactionAtPause = db != main && db->isInTransaction();
            heardAtPause = ear.changeCount();
            paused.signal();
            goOn.wait (-1);
        }
    });
    ImportContext::setStateSink (sink);

    PackJobPool pool;
    pool.makeCurrent();
    {
        ImportContext context;
        ASSERT_TRUE (startImportPathJob (folder.getFullPathName(), context));
    }
    ASSERT_TRUE (paused.wait (-1));
    bool mainLockFree = false;
    {
        // Tries without waiting, so a lock held by the job gives false here and does not hang the
        // test. The block gives the lock back before the count is read.
        std::unique_lock<std::recursive_mutex> attempt (main->getConnectionLock(), std::try_to_lock);
        mainLockFree = attempt.owns_lock();
    }
    const auto tracksWhileOpen = count ("sampleTracks");
    // The findings are stored first and checked after this signal, so a failed check cannot leave
    // the job blocked in its hook.
    goOn.signal();
    ASSERT_TRUE (sink->waitForEnded (2));

    EXPECT_TRUE (inTransactionAtPause.load()) << "the pause came inside the job connection's transaction";
    EXPECT_TRUE (mainLockFree);
    EXPECT_EQ (tracksWhileOpen, 0) << "the read saw the committed state";
    EXPECT_EQ (heardAtPause.load(), 0);
    EXPECT_EQ (count ("sampleTracks"), 1);
}

/** Asks a job to stop once its own connection has written the k-th row: a stop that comes
    half way through a description. Registered from the job's thread, on its connection,
    which drops it when it closes. */
struct StopAtRow : sqlite_wrapper::Database::TableListener
{
    void tableChanged (int, const juce::String&, const juce::String&, int64_t) override
    {
        // Acts once, at the exact row. Later rows are still counted, so rows can end up above
        // limit.
        if (++rows != limit)
            return;
        auto* db = samples::Collection::getInstance().getDatabase();
        // Recorded before the stop is requested, while the row's transaction is still the current
        // one.
        stoppedInTransaction = db != nullptr && db->getMainDatabase() != nullptr && db->isInTransaction();
        job->signalJobShouldExit();
    }

    juce::ThreadPoolJob* job = nullptr;
    int limit = 0;
    int rows = 0;
    bool stoppedInTransaction = false;
};

TEST_F (JobConnectionImportTest, AStoppedJobLeavesNothingOfItsHalfImportedDescription)
{
    PackFolder pack (temp.file ("in").getChildFile ("Night Drive"));
    pack.writeVersion2();

    // Stopped after the description's first rows and half way, then never stopped: the
    // same description then imports whole.
    for (const int stopAtRow : { 1, 40, 0 })
    {
        SCOPED_TRACE (stopAtRow);
        // The ear lives through all three passes, so each pass compares with the count at its own
        // start.
        const int heardBefore = ear.changeCount();
        ImportContext context;
        ImportPathJob job (pack.packFile().getFullPathName(), context);
        StopAtRow stop;
        stop.job = &job;
        stop.limit = stopAtRow;
        // A new sink for each pass starts its report count again, so report 2 means the same point
        // every time.
        auto sink = std::make_shared<HookSink> ([&] (int report)
        {
            // The description's own report, before its transaction begins.
            if (report == 2 && stopAtRow != 0)
                samples::Collection::getInstance().getDatabase()->addListener (&stop);
        });
        ImportContext::setStateSink (sink);
        // Called directly and not through a pool, so the import runs on this thread and its
        // outcome can be read as soon as the call returns.
        job.runJob();

        if (stopAtRow == 0)
        {
            EXPECT_EQ (count ("samplePacks"), 1);
            EXPECT_GT (count ("samplePads"), 0);
            EXPECT_GT (ear.changeCount(), heardBefore);
            continue;
        }
        // At least, not exactly: more rows may be written between the request and the point where
        // the job notices it.
        EXPECT_GE (stop.rows, stopAtRow);
        EXPECT_TRUE (stop.stoppedInTransaction) << "the stop came inside the description's transaction";
        EXPECT_EQ (count ("samplePacks"), 0);
        EXPECT_EQ (count ("sampleTracks"), 0);
        EXPECT_EQ (count ("sampleSessions"), 0);
        EXPECT_EQ (count ("samplePads"), 0);
        EXPECT_EQ (ear.changeCount(), heardBefore) << "the main connection heard nothing of it";
    }
}
} // namespace job_connection_import_test
