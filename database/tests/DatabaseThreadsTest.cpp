/*
 * Checks that threads can share one database object. A statement from another thread waits until
 * an open transaction ends, nested guards act as one transaction, and an item's values are read as
 * one state of the row. Events put the steps of the two threads in order, and the second thread is
 * joined before its final results are compared.
 */
#include "database/tests/DatabaseFixture.h"

#include <atomic>
#include <thread>

namespace
{
using samples::Database;

class DatabaseThreadsTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseThreadsTest()
    {
        createDatabase (samples_testing::testEdition(),
                        { { "CREATE TABLE things (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text, count integer);", {} } },
                        {});
    }

    // Serves both as the values of an insert and as the condition of `findId`, so a lookup matches
    // on name and count together.
    juce::NamedValueSet thing (const juce::String& name, int count = 0)
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        values.set ("count", count);
        return values;
    }
};

TEST_F (DatabaseThreadsTest, AnotherThreadsStatementWaitsForTheWholeTransaction)
{
    // Waits have a limit of ten seconds, so a lost signal fails the test instead of hanging it.
    juce::WaitableEvent inserted, readerFinished;
    std::atomic<int64_t> foundByReader { 0 };

    std::thread reader ([&]
    {
        inserted.wait (10000);
        // Same connection: without the lock this would see the uncommitted row.
        foundByReader = db().findId ("things", thing ("uncommitted"));
        readerFinished.signal();
    });

    {
        Database::Transaction transaction (db());
        ASSERT_TRUE (transaction.isOpen());
        ASSERT_GT (db().insertOrFail ("things", thing ("uncommitted")), 0);
        inserted.signal();
        // The reader must not get in while the transaction is open.
        EXPECT_FALSE (readerFinished.wait (200));
        // Ends the transaction and lets the waiting reader through, which then finds no row.
        transaction.rollback();
    }
    EXPECT_TRUE (readerFinished.wait (10000));
    reader.join();
    // The variable starts at 0, so -1 also shows that the lookup ran.
    EXPECT_EQ (foundByReader.load(), -1);
}

TEST_F (DatabaseThreadsTest, AnotherThreadsWritesDoNotJoinARolledBackTransaction)
{
    juce::WaitableEvent begun;
    std::atomic<int64_t> writerId { 0 };
    std::thread writer ([&]
    {
        begun.wait (10000);
        writerId = db().insertOrFail ("things", thing ("writer"));
    });

    {
        Database::Transaction transaction (db());
        ASSERT_TRUE (transaction.isOpen());
        ASSERT_GT (db().insertOrFail ("things", thing ("job")), 0);
        // Releases the writer between the two inserts, while the transaction is open. The short
        // sleep gives it time to try.
        begun.signal();
        juce::Thread::sleep (20);
        ASSERT_GT (db().insertOrFail ("things", thing ("job 2")), 0);
    } // rolled back by the guard
    // Must stay outside the block: the writer waits for the transaction to end, so joining it
    // inside would block both threads.
    writer.join();

    EXPECT_GT (writerId.load(), 0);
    EXPECT_EQ (db().findId ("things", thing ("job")), -1);
    EXPECT_EQ (db().findId ("things", thing ("job 2")), -1);
    EXPECT_EQ (db().findId ("things", thing ("writer")), writerId.load());
}

TEST_F (DatabaseThreadsTest, NestedTransactionGuardsJoinTheOutermost)
{
    {
        Database::Transaction outer (db());
        {
            Database::Transaction inner (db());
            ASSERT_TRUE (inner.isOpen());
            db().insertOrFail ("things", thing ("inner"));
            EXPECT_TRUE (inner.commit());
        }
        // The inner commit reports success but ends nothing; the transaction stays open until the
        // outer guard commits.
        EXPECT_TRUE (db().isInTransaction());
        EXPECT_TRUE (outer.commit());
    }
    EXPECT_GT (db().findId ("things", thing ("inner")), 0);

    {
        Database::Transaction outer (db());
        {
            Database::Transaction inner (db());
            db().insertOrFail ("things", thing ("doomed"));
        } // inner rolled back: the whole transaction goes
        // An inner guard that goes without a commit dooms the outer one too, so this commit has to
        // report failure.
        EXPECT_FALSE (outer.commit());
    }
    EXPECT_EQ (db().findId ("things", thing ("doomed")), -1);
}

TEST_F (DatabaseThreadsTest, ValuesReadOnOneThreadWhileAnotherUpdatesAreAlwaysOneRowState)
{
    const auto id = db().insertOrFail ("things", thing ("n0", 0));
    auto item = db().getItem ("things", id);
    ASSERT_NE (item, nullptr);
    std::atomic<bool> done { false };

    std::thread worker ([&]
    {
        juce::NamedValueSet where;
        where.set ("id", samples::toVar (id));
        // Name and count change in one statement, "n7" with 7 for example. A name "n7" read with
        // count 6 would be a mix of two states.
        for (int i = 1; i <= 200; ++i)
            db().update ("things", thing ("n" + juce::String (i), i), where);
        done = true;
    });

    int inconsistent = 0;
    while (! done)
    {
        // Both values are taken in one call. Two separate `getValue` calls could fall on either
        // side of an update.
        const auto values = item->getValues();
        if (values["name"].toString() != "n" + values["count"].toString())
            ++inconsistent;
    }
    worker.join();
    EXPECT_EQ (inconsistent, 0);
    EXPECT_EQ (item->getValue ("name").toString(), "n200");
}
} // namespace
