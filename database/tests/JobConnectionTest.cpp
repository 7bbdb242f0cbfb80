/*
 * Checks that work on a second, job connection to the same database file stays invisible to the
 * main connection until it is committed, and that the main connection's listeners then hear of it
 * once. Most tests use a small table with one known row, write through the job connection and look
 * at the result through the main one. Where a worker thread does the writing, waitable events hold
 * its transaction or scope open while the main thread looks, and its results are compared after
 * the join. The last group covers the scope object that makes the collection hand one thread a job
 * connection.
 */
#include "database/tests/CollectionTestSupport.h"
#include "database/tests/DatabaseFixture.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

namespace
{
using collection_testing::queryValue;
using samples::Database;

/** Counts what the main connection's listeners hear of one table, and on which thread. */
struct HeardChanges : sqlite_wrapper::Database::TableListener
{
    // Runs on whichever thread delivers the change, so the thread id is taken here and the list is
    // filled under the mutex that count() and all() also take.
    void tableChanged (int operation, const juce::String&, const juce::String&, int64_t rowId) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        heard.push_back ({ operation, rowId, std::this_thread::get_id() });
    }

    struct Change
    {
        int operation;
        int64_t rowId;
        std::thread::id thread;
    };

    size_t count()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return heard.size();
    }

    // Hands out a copy, so the caller can loop over it without holding the mutex.
    std::vector<Change> all()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return heard;
    }

    std::mutex mutex;
    std::vector<Change> heard;
};

// Counts what one item's listener is told. The counters are atomic because a change may be
// delivered on a worker thread while the test's thread owns the object.
struct ReloadCounter : Database::DatabaseItem::Listener
{
    void reload (const Database::ItemPtr&) override { ++reloads; }
    void removed (const Database::ItemPtr&) override { ++removals; }
    std::atomic<int> reloads { 0 }, removals { 0 };
};

class JobConnectionTest : public samples_testing::DatabaseFixture
{
protected:
    JobConnectionTest()
    {
        createDatabase (samples_testing::testEdition(),
                        { { "CREATE TABLE things (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text, count integer);", {} } },
                        {});
        // Write-ahead logging lets one connection read the last committed state while another has
        // a write transaction open; with a rollback journal the two could block each other.
        EXPECT_TRUE (db().useWriteAheadLog());
        // Inserted before the listener is added, so heard is still empty when a test starts.
        existingId = db().insertOrFail ("things", thing ("existing", 1));
        db().addTableListener ("things", &heard);
    }

    // heard belongs to this class and is destroyed before the base fixture, so the database must
    // let go of it here.
    ~JobConnectionTest() override { db().removeTableListener ("things", &heard); }

public:
    static juce::NamedValueSet thing (const juce::String& name, int count)
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        values.set ("count", count);
        return values;
    }

    static juce::NamedValueSet count (int value)
    {
        juce::NamedValueSet values;
        values.set ("count", value);
        return values;
    }

    static juce::NamedValueSet byId (int64_t id)
    {
        juce::NamedValueSet values;
        // The cast picks one exact juce::var constructor: int64_t is long on some platforms, where
        // juce::int64 is long long.
        values.set ("id", juce::var (static_cast<juce::int64> (id)));
        return values;
    }

protected:
    HeardChanges heard;
    int64_t existingId = -1;
};

// Two events fix the order: the worker writes and signals written, the main thread makes its
// checks, then mayCommit lets the worker go on. The transaction is therefore open during the
// reads, without any sleeping or timing.
TEST_F (JobConnectionTest, TheMainConnectionReadsWhileAJobTransactionIsOpen)
{
    auto job = db().openJobConnection();
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->getMainDatabase(), &db());

    juce::WaitableEvent written, mayCommit;
    std::atomic<bool> committed { false };
    std::thread worker ([&]
    {
        Database::Transaction transaction (*job);
        EXPECT_TRUE (transaction.isOpen());
        EXPECT_GT (job->insertOrFail ("things", thing ("new", 2)), 0);
        // Takes the existing row from count 1 to 5, so the main thread's lookup of it with count 1
        // has to see the state before this transaction.
        EXPECT_TRUE (job->update ("things", count (5), byId (existingId)));
        written.signal();
        mayCommit.wait (-1);
        committed = transaction.commit();
    });

    ASSERT_TRUE (written.wait (-1));
    // The job's transaction holds no lock of the main connection...
    std::unique_lock<std::recursive_mutex> attempt (db().getConnectionLock(), std::try_to_lock);
    // The mutex is recursive, so a hold by this thread would not show here; what the attempt
    // detects is a hold by the worker.
    EXPECT_TRUE (attempt.owns_lock());
    if (attempt.owns_lock())
        attempt.unlock();
    // ...and its reads see the last committed state, not the job's rows.
    EXPECT_EQ (db().findId ("things", thing ("existing", 1)), existingId);
    EXPECT_EQ (db().findId ("things", thing ("new", 2)), -1);
    EXPECT_EQ (heard.count(), 0u) << "nothing is heard before the commit";

    mayCommit.signal();
    worker.join();
    EXPECT_TRUE (committed.load());
    EXPECT_GT (db().findId ("things", thing ("new", 2)), 0);
}

/** What a job does on its connection, and what the main connection must hear of it. */
struct JobOutcome
{
    const char* name;
    // Runs on the worker thread. A transaction it opens is a local of the work, so it has ended by
    // the time the thread is joined.
    std::function<void (Database& job, int64_t existingId)> work;
    /** Changes the main table listener hears, all after the work's end. */
    size_t heardAfter;
    /** The count the main connection's item of the existing row holds afterwards. */
    int existingCount;
    /** Reloads of that item's listener. */
    int reloads;
};

// GoogleTest finds this by argument-dependent lookup and prints the parameter with it; otherwise a
// failure would show the raw bytes of the struct.
void PrintTo (const JobOutcome& outcome, std::ostream* os)
{
    *os << outcome.name;
}

class JobOutcomeTest : public JobConnectionTest, public ::testing::WithParamInterface<JobOutcome>
{
};

TEST_P (JobOutcomeTest, TheMainConnectionHearsOnlyCommittedChangesOnceAfterTheCommit)
{
    // Loaded while the count is still 1 and not fetched again, so the delivered change itself has
    // to bring the item up to date.
    auto item = db().getItem ("things", existingId);
    ASSERT_NE (item, nullptr);
    ReloadCounter reloads;
    item->addListener (&reloads);

    auto job = db().openJobConnection();
    ASSERT_NE (job, nullptr);
    std::thread::id jobThread;
    std::thread worker ([&]
    {
        jobThread = std::this_thread::get_id();
        GetParam().work (*job, existingId);
    });
    // The join makes jobThread and all that the worker recorded visible here. Changes are
    // delivered on the committing thread, so none can still be on its way.
    worker.join();

    const auto changes = heard.all();
    EXPECT_EQ (changes.size(), GetParam().heardAfter);
    for (const auto& change : changes)
        EXPECT_EQ (change.thread, jobThread) << "delivered on the committing thread";
    EXPECT_EQ (static_cast<int> (item->getValue ("count")), GetParam().existingCount);
    EXPECT_EQ (reloads.reloads.load(), GetParam().reloads);
    EXPECT_EQ (reloads.removals.load(), 0);
    // reloads is declared after item and so is destroyed before it; it must be unregistered first.
    item->removeListener (&reloads);
}

INSTANTIATE_TEST_SUITE_P (
    Outcomes, JobOutcomeTest,
    ::testing::Values (
        JobOutcome { "Committed",
                     [] (Database& job, int64_t id)
                     {
                         // Insert and update give two heard changes but one reload, because the
                         // new row is not the one the watched item stands for.
                         Database::Transaction transaction (job);
                         job.insertOrFail ("things", JobConnectionTest::thing ("new", 2));
                         job.update ("things", JobConnectionTest::count (7), JobConnectionTest::byId (id));
                         transaction.commit();
                     },
                     2, 7, 1 },
        JobOutcome { "RolledBack",
                     [] (Database& job, int64_t id)
                     {
                         Database::Transaction transaction (job);
                         job.insertOrFail ("things", JobConnectionTest::thing ("new", 2));
                         job.update ("things", JobConnectionTest::count (7), JobConnectionTest::byId (id));
                         transaction.rollback();
                     },
                     0, 1, 0 },
        JobOutcome { "AbandonedWithoutCommit",
                     [] (Database& job, int64_t id)
                     {
                         // Leaves its scope with neither commit() nor rollback(), and the expected
                         // count of 1 requires that its end undoes the update.
                         Database::Transaction transaction (job);
                         job.update ("things", JobConnectionTest::count (7), JobConnectionTest::byId (id));
                     },
                     0, 1, 0 },
        JobOutcome { "InnerRollbackDoomsTheOuter",
                     [] (Database& job, int64_t id)
                     {
                         Database::Transaction outer (job);
                         job.update ("things", JobConnectionTest::count (7), JobConnectionTest::byId (id));
                         {
                             Database::Transaction inner (job);
                             // The update was made in the outer transaction, before the inner one
                             // began, and yet this rollback must keep outer.commit() from bringing
                             // it through.
                             inner.rollback();
                         }
                         outer.commit();
                     },
                     0, 1, 0 },
        JobOutcome { "NestedCommitsAreHeardAtTheOutermost",
                     [] (Database& job, int64_t id)
                     {
                         Database::Transaction outer (job);
                         {
                             Database::Transaction inner (job);
                             job.update ("things", JobConnectionTest::count (7), JobConnectionTest::byId (id));
                             // The update is expected once, so the inner and the outer commit must
                             // not each deliver it.
                             inner.commit();
                         }
                         outer.commit();
                     },
                     1, 7, 1 },
        JobOutcome { "AStatementOutsideATransaction",
                     [] (Database& job, int64_t id)
                     { job.update ("things", JobConnectionTest::count (9), JobConnectionTest::byId (id)); },
                     1, 9, 1 }));

// The job runs on the test's own thread here, so the count can be read between the insert and the
// commit without any events.
TEST_F (JobConnectionTest, AChangeIsHeardOnlyOnceTheCommitHasEnded)
{
    auto job = db().openJobConnection();
    ASSERT_NE (job, nullptr);
    // Starts at a value the check rejects, so a 0 can come only from the reading inside the
    // transaction.
    size_t heardBeforeCommit = 99;
    {
        Database::Transaction transaction (*job);
        job->insertOrFail ("things", thing ("new", 2));
        heardBeforeCommit = heard.count();
        EXPECT_TRUE (transaction.commit());
    }
    EXPECT_EQ (heardBeforeCommit, 0u);
    ASSERT_EQ (heard.count(), 1u);
    EXPECT_EQ (heard.all().front().operation, sqlite_wrapper::Database::operationInsert);
}

TEST_F (JobConnectionTest, AJobTransactionTakesTheWriteLockAtItsBegin)
{
    auto job = db().openJobConnection();
    auto other = db().openJobConnection();
    ASSERT_NE (job, nullptr);
    ASSERT_NE (other, nullptr);
    // Without waiting and retries the refused begin returns at once. Waiting could not help, as
    // this same thread holds the lock until the rollback below.
    other->setBusyTimeout (0);
    other->getConnection().setLockRetryLimit (0);

    // SQLite's deferred BEGIN would take the write lock only at the first write, and the second
    // begin below would then succeed.
    Database::Transaction transaction (*job);
    ASSERT_TRUE (transaction.isOpen());
    // Nothing written yet, and still a second writer cannot begin.
    EXPECT_FALSE (other->beginTransaction (false));
    other->rollbackTransaction();
    transaction.rollback();
}

TEST_F (JobConnectionTest, AJobConnectionIsMadeOnlyFromAnOpenMainConnection)
{
    auto job = db().openJobConnection();
    ASSERT_NE (job, nullptr);
    EXPECT_EQ (job->openJobConnection(), nullptr) << "a job connection opens no others";
    EXPECT_TRUE (job->isOpen());
    EXPECT_FALSE (job->isLocked()) << "it takes no side-file lock";
    EXPECT_EQ (job->getFile(), db().getFile());
    // SQLite keeps this setting for each connection and not in the file, so the main connection's
    // value does not carry over by itself.
    EXPECT_EQ (collection_testing::queryValue (*job, "PRAGMA foreign_keys"), "1");
}

TEST_F (JobConnectionTest, AJobConnectionOfAReadOnlyLibraryWritesNothing)
{
    for (const bool readOnly : { false, true })
    {
        SCOPED_TRACE (readOnly);
        // query_only also belongs to a single connection. It is set on the main one, and the job
        // connection opened after it must follow, which is why each round opens its own.
        ASSERT_TRUE (db().getConnection().execute (readOnly ? "PRAGMA query_only = ON" : "PRAGMA query_only = OFF"));
        auto job = db().openJobConnection();
        ASSERT_NE (job, nullptr);
        EXPECT_EQ (job->insertOrFail ("things", thing ("from the job", 4)) > 0, ! readOnly);
    }
    db().getConnection().execute ("PRAGMA query_only = OFF");
}

TEST_F (JobConnectionTest, ASecondMainConnectionOnTheFileIsLockedAndOpensNothing)
{
    // The side file lies beside the database and adds to its full name: library.db would have
    // library.db.lock.
    const auto lockFile = file.getSiblingFile (file.getFileName() + ".lock");
    EXPECT_TRUE (lockFile.existsAsFile());

    {
        // The refused copy ends with this scope, so the checks after it also cover that its
        // destruction leaves the first one undisturbed.
        Database second (file, samples_testing::testEdition());
        EXPECT_TRUE (second.isLocked());
        EXPECT_FALSE (second.isOpen());
        EXPECT_EQ (second.openJobConnection(), nullptr);
    }
    EXPECT_FALSE (db().isLocked()) << "the first copy keeps its file";
    EXPECT_GT (db().insertOrFail ("things", thing ("still writable", 3)), 0);

    // The listener leaves the old database before that goes and joins the new one below, because
    // the fixture's destructor will remove it from whatever db() then is.
    db().removeTableListener ("things", &heard);
    database.reset();
    EXPECT_FALSE (lockFile.existsAsFile()) << "the side file goes with its holder";
    database = std::make_unique<Database> (file, samples_testing::testEdition());
    EXPECT_TRUE (db().isOpen());
    EXPECT_FALSE (db().isLocked());
    db().addTableListener ("things", &heard);
}

//==============================================================================
class ScopedJobDatabaseTest : public collection_testing::CollectionFixture
{
};

TEST_F (ScopedJobDatabaseTest, OnlyTheScopesThreadGetsTheJobConnectionWhileTheScopeLives)
{
    collection().openOrRecover();
    auto* main = collection().getDatabase();
    ASSERT_NE (main, nullptr);

    Database* inScope = nullptr;
    Database* inInnerScope = nullptr;
    Database* afterScope = nullptr;
    // Only compared once the scope has gone: never dereferenced then.
    Database* scopeConnection = nullptr;
    Database* scopeMain = nullptr;
    // Starts as main and not as null, so the null expected later must come from the inner scope.
    Database* innerConnection = main;
    juce::WaitableEvent inside, looked;
    Database* otherThreadSaw = nullptr;

    std::thread job ([&]
    {
        {
            samples::Collection::ScopedJobDatabase scope;
            scopeConnection = scope.get();
            // Asked while the scope lives, since its connection may not be used afterwards.
            scopeMain = scope.get() != nullptr ? scope.get()->getMainDatabase() : nullptr;
            inScope = collection().getDatabase();
            {
                samples::Collection::ScopedJobDatabase inner;
                innerConnection = inner.get();
                inInnerScope = collection().getDatabase();
            }
            inside.signal();
            looked.wait (-1);
        }
        afterScope = collection().getDatabase();
    });
    inside.wait (-1);
    otherThreadSaw = collection().getDatabase();
    looked.signal();
    job.join();

    ASSERT_NE (scopeConnection, nullptr);
    EXPECT_NE (scopeConnection, main);
    EXPECT_EQ (scopeMain, main);
    EXPECT_EQ (inScope, scopeConnection);
    EXPECT_EQ (innerConnection, nullptr) << "an inner scope opens no second connection";
    EXPECT_EQ (inInnerScope, scopeConnection);
    EXPECT_EQ (otherThreadSaw, main);
    EXPECT_EQ (afterScope, main);
}

TEST_F (ScopedJobDatabaseTest, ALibraryIsReadInWalModeWhetherMadeNowOrFoundAgain)
{
    for (const auto* what : { "made", "found again" })
    {
        SCOPED_TRACE (what);
        collection().openOrRecover();
        ASSERT_NE (collection().getDatabase(), nullptr);
        EXPECT_TRUE (db().isReady());
        EXPECT_EQ (queryValue (db(), "PRAGMA journal_mode"), "wal");
        // Makes the next round open the library from its file instead of finding it still open.
        collection().closeDatabase();
    }
}

TEST_F (ScopedJobDatabaseTest, WithoutADatabaseTheScopeChangesNothing)
{
    collection().closeDatabase();
    samples::Collection::ScopedJobDatabase scope;
    EXPECT_EQ (scope.get(), nullptr);
    EXPECT_EQ (collection().getDatabase(), nullptr);
}

TEST_F (ScopedJobDatabaseTest, ALookupInsideAJobTransactionThatRollsBackIsNotRemembered)
{
    collection().openOrRecover();
    int64_t idInRolledBack = -1;
    int64_t idAfter = -1;
    std::thread job ([&]
    {
        samples::Collection::ScopedJobDatabase scope;
        {
            Database::Transaction transaction (*collection().getDatabase());
            // An unknown name is added as a new author, hence the positive id even here. Were that
            // id kept after the rollback, the next lookup would return it with no row behind it.
            idInRolledBack = collection().getAuthorId ("Only In The Job");
            transaction.rollback();
        }
        idAfter = collection().getAuthorId ("Only In The Job");
    });
    job.join();

    // The two ids are not compared: SQLite rolls its AUTOINCREMENT counter back with the
    // transaction, so the second row may get the same number again. The queries below look at the
    // rows themselves.
    EXPECT_GT (idInRolledBack, 0);
    ASSERT_GT (idAfter, 0);
    // The main thread's lookup finds the committed row, not a remembered rolled-back id.
    EXPECT_EQ (collection().getAuthorId ("Only In The Job"), idAfter);
    EXPECT_EQ (queryValue (db(), "SELECT count(*) FROM authors WHERE name='Only In The Job'"), "1");
    EXPECT_EQ (queryValue (db(), "SELECT name FROM authors WHERE id=" + juce::String (idAfter)), "Only In The Job");
}
} // namespace
