/*
 * Exercises the connection and statement wrappers on a real SQLite file: nested transactions,
 * change listeners, the binding and reading of values, and waiting for locks. Every test starts
 * with its own connection and two empty tables, t and u. Listeners write what they hear into a log
 * owned by the test, which then compares order and content. Some tests also call the SQLite
 * library on the wrapper's handle, to see or set state directly.
 */
#include "database/sqlite/Database.h"
#include "database/sqlite/Statement.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
using sqlite_wrapper::Statement;
using Connection = sqlite_wrapper::Database;

// One call heard by a listener. Several listeners can share a log, so `who` shows in which order
// they were called.
struct WrapperChange
{
    juce::String who;
    int operation;
    juce::String table;
    int64_t rowId;
};

// Records every call, and runs an action of the test's choosing inside it.
class WrapperListener : public Connection::TableListener, public Connection::RowListener
{
public:
    // Keeps a reference to the log, so the log must outlive the listener; the tests declare it
    // first.
    WrapperListener (juce::String listenerName, std::vector<WrapperChange>& heardLog)
        : name (std::move (listenerName)), log (heardLog)
    {
    }

    // The three callbacks record alike, so the log tells which listener was called but not through
    // which method.
    void tableChanged (int operation, const juce::String&, const juce::String& table, int64_t rowId) override
    {
        hear (operation, table, rowId);
    }
    void rowChanged (int operation, const juce::String&, const juce::String& table, int64_t rowId) override
    {
        hear (operation, table, rowId);
    }
    void rowDeleted (int operation, const juce::String&, const juce::String& table, int64_t rowId) override
    {
        hear (operation, table, rowId);
    }

    // Runs after the call has been logged, so inside it log.back() is the change being delivered.
    // Left empty, the listener just records.
    std::function<void()> action;

private:
    void hear (int operation, const juce::String& table, int64_t rowId)
    {
        log.push_back ({ name, operation, table, rowId });
        if (action)
            action();
    }

    juce::String name;
    std::vector<WrapperChange>& log;
};

// The connection is opened and the tables are made in the constructor, where GoogleTest's ASSERT
// macros cannot be used because they return from the function; hence the EXPECT checks.
class SqliteWrapperTest : public ::testing::Test
{
protected:
    SqliteWrapperTest()
    {
        EXPECT_TRUE (connection.open());
        EXPECT_TRUE (connection.execute ("CREATE TABLE t (id integer PRIMARY KEY, v text, n integer, d double)"));
        EXPECT_TRUE (connection.execute ("CREATE TABLE u (id integer PRIMARY KEY, tId integer)"));
    }

    // The value readers begin at the second column, as the first is reserved for the id, so
    // readInt64 returns the count. An aggregate without GROUP BY gives one row even for an empty
    // table, and hasRow holds then too.
    int64_t countRows (const juce::String& table)
    {
        Statement s (connection, "SELECT id, count(*) FROM " + table);
        EXPECT_TRUE (connection.prepare (s) && s.next() && s.hasRow());
        return s.readInt64();
    }

    // Declared before the connection, which takes its path from here and is therefore destroyed
    // first, before the folder.
    quelbrane_testing::TempFolder temp;
    Connection connection { temp.file ("wrapper.db").getFullPathName() };
};

TEST_F (SqliteWrapperTest, OpenCreatesMissingFoldersAndTheFileIsPresentOnlyAfterThePathIsSetAgain)
{
    const auto file = temp.file ("a").getChildFile ("b").getChildFile ("deep.db");
    Connection deep (file.getFullPathName());
    EXPECT_FALSE (deep.isFilePresent());
    ASSERT_TRUE (deep.open());
    ASSERT_TRUE (deep.execute ("CREATE TABLE x (id integer PRIMARY KEY)"));
    EXPECT_TRUE (file.existsAsFile());
    // The answer dates from when the path was set, before open created the file. Setting another
    // path and then this one again makes it look anew.
    EXPECT_FALSE (deep.isFilePresent());

    ASSERT_TRUE (deep.setPath (temp.file ("other.db").getFullPathName()));
    ASSERT_TRUE (deep.setPath (file.getFullPathName()));
    EXPECT_TRUE (deep.isFilePresent());
    EXPECT_TRUE (deep.isOpen());
}

// Begins are counted. The inner commit only lowers the count and returns false because nothing has
// been written for good; the outer one commits and returns true.
TEST_F (SqliteWrapperTest, AnInnerCommitCommitsNothingAndTheOuterOneCommits)
{
    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.execute ("INSERT INTO t (v) VALUES ('inner')"));
    EXPECT_FALSE (connection.commitTransaction());
    EXPECT_TRUE (connection.isInTransaction());
    // SQLite reports 0 while a transaction is open, which confirms that the inner commit did not
    // reach it.
    EXPECT_EQ (sqlite3_get_autocommit (connection.getHandle()), 0);
    EXPECT_TRUE (connection.commitTransaction());
    EXPECT_FALSE (connection.isInTransaction());
    EXPECT_EQ (countRows ("t"), 1);
}

// SQLite has one transaction here, so the inner level cannot be undone alone. Its rollback returns
// false and marks the whole as failed, and the outer commit then rolls back and returns false too.
TEST_F (SqliteWrapperTest, AnInnerRollbackMakesTheOuterCommitRollBack)
{
    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.execute ("INSERT INTO t (v) VALUES ('doomed')"));
    EXPECT_FALSE (connection.rollbackTransaction());
    EXPECT_FALSE (connection.commitTransaction());
    EXPECT_EQ (countRows ("t"), 0);
    // Autocommit is on again, so no transaction has been left open.
    EXPECT_EQ (sqlite3_get_autocommit (connection.getHandle()), 1);
}

// The refused commit must not lower the count below zero, or the begin that follows would not be
// seen as the outermost one and its commit would go wrong.
TEST_F (SqliteWrapperTest, ACommitWithoutABeginIsRefusedAndLeavesNoDepthBehind)
{
    EXPECT_FALSE (connection.commitTransaction());
    EXPECT_FALSE (connection.isInTransaction());
    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.execute ("INSERT INTO t (v) VALUES ('x')"));
    EXPECT_TRUE (connection.commitTransaction());
    EXPECT_EQ (countRows ("t"), 1);
}

TEST_F (SqliteWrapperTest, TableListenersHearADeleteBeforeTheRowListener)
{
    ASSERT_TRUE (connection.execute ("INSERT INTO t (id, v) VALUES (5, 'x')"));
    std::vector<WrapperChange> log;
    // All three share one log, so its order is the order of the calls: connection, table, row.
    WrapperListener all ("connection", log), table ("table", log), row ("row", log);
    connection.addListener (&all);
    connection.addTableListener ("t", &table);
    connection.addRowListener ("t", 5, &row);

    ASSERT_TRUE (connection.execute ("DELETE FROM t WHERE id=5"));
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].who, "connection");
    EXPECT_EQ (log[1].who, "table");
    EXPECT_EQ (log[2].who, "row");
    for (const auto& heard : log)
    {
        EXPECT_EQ (heard.operation, Connection::operationDelete);
        EXPECT_EQ (heard.table, "t");
        EXPECT_EQ (heard.rowId, 5);
    }
}

// The action runs in the middle of the walk and changes the list under it. When c removes b, the
// list a, b, c becomes a, c; simply stepping down to the second place would call c again, while
// the expected order is c, a. A listener that was already called stays in the log, and one removed
// before its turn is not called.
TEST_F (SqliteWrapperTest, ListenersRemovedDuringACallAreSkippedAndNoOtherIsSkippedOrRepeated)
{
    // Lists are walked from the last listener to the first: c, b, a.
    const struct
    {
        const char* remover;
        const char* removed;
        std::vector<juce::String> expected;
    } cases[] = {
        { "b", "b", { "c", "b", "a" } },
        { "c", "c", { "c", "b", "a" } },
        { "c", "a", { "c", "b" } },
        { "b", "c", { "c", "b", "a" } },
        { "c", "b", { "c", "a" } },
        { "a", "a", { "c", "b", "a" } },
    };
    for (const auto& c : cases)
    {
        std::vector<WrapperChange> log;
        WrapperListener a ("a", log), b ("b", log), cl ("c", log);
        std::map<juce::String, WrapperListener*> byName { { "a", &a }, { "b", &b }, { "c", &cl } };
        for (auto* l : { &a, &b, &cl })
            connection.addTableListener ("t", l);
        byName[c.remover]->action = [&, removed = juce::String (c.removed)]
        { connection.removeTableListener ("t", byName[removed]); };

        ASSERT_TRUE (connection.execute ("INSERT INTO t (v) VALUES ('x')"));
        std::vector<juce::String> heard;
        for (const auto& h : log)
            heard.push_back (h.who);
        EXPECT_EQ (heard, c.expected) << c.remover << " removes " << c.removed;
        // The listeners end with this round but the connection goes on, so none may stay
        // registered. One of them was already removed by the action, so removing it twice has to
        // be harmless.
        for (auto* l : { &a, &b, &cl })
            connection.removeTableListener ("t", l);
    }
}

TEST_F (SqliteWrapperTest, ReadDoubleOrNaNTellsNullAndIntegerZeroFromRealZero)
{
    // The leading 0 stands in the id column, which the value readers pass over. NULL and the
    // integer 0 then both read as NaN, while 0.0 is a real zero and stays 0.
    Statement s (connection, "SELECT 0, NULL, 0, 0.0, 2.5");
    ASSERT_TRUE (connection.prepare (s) && s.next() && s.hasRow());
    EXPECT_TRUE (std::isnan (s.readDoubleOrNaN()));
    EXPECT_TRUE (std::isnan (s.readDoubleOrNaN()));
    EXPECT_EQ (s.readDoubleOrNaN(), 0.0);
    EXPECT_EQ (s.readDoubleOrNaN(), 2.5);
}

// Closing drops the registrations of all three kinds. The insert uses the very table and row id
// they were registered for, so silence shows that reopening does not bring them back.
TEST_F (SqliteWrapperTest, ListenersOfAClosedConnectionAreNotCalledAfterItIsOpenedAgain)
{
    std::vector<WrapperChange> log;
    WrapperListener all ("connection", log), table ("table", log), row ("row", log);
    connection.addListener (&all);
    connection.addTableListener ("t", &table);
    connection.addRowListener ("t", 1, &row);
    ASSERT_TRUE (connection.close());
    ASSERT_TRUE (connection.open());
    ASSERT_TRUE (connection.execute ("INSERT INTO t (id, v) VALUES (1, 'x')"));
    EXPECT_TRUE (log.empty());
}

TEST_F (SqliteWrapperTest, ListenersHearChangesAfterTheStepAndMayRunStatements)
{
    std::vector<WrapperChange> log;
    WrapperListener listener ("t", log);
    juce::String readInListener;
    listener.action = [&]
    {
        // The insert into u below is heard by this same listener; without this check each call
        // would cause another insert without end.
        if (log.back().table != "t")
            return;
        // SQLite forbids this inside its update hook; after the step it works.
        Statement s (connection, "SELECT id, v FROM t WHERE id=?");
        ASSERT_TRUE (connection.prepare (s));
        s.bindInt64 (log.back().rowId);
        // The bound id survives the reset, and the step that follows finds the row by it.
        s.reset();
        ASSERT_TRUE (s.next() && s.hasRow());
        readInListener = s.readText();
        // A change made here is heard after the one being delivered, in order.
        ASSERT_TRUE (connection.execute ("INSERT INTO u (tId) VALUES (" + juce::String (log.back().rowId) + ")"));
    };
    connection.addListener (&listener);

    ASSERT_TRUE (connection.execute ("INSERT INTO t (id, v) VALUES (7, 'seven')"));
    EXPECT_EQ (readInListener, "seven");
    // Two entries, t and then u: the insert made inside the callback is queued and delivered after
    // the one that caused it.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].table, "t");
    EXPECT_EQ (log[1].table, "u");
    EXPECT_EQ (log[1].operation, Connection::operationInsert);
}

// Each value is sent through SQLite and comes back with the type SQLite gave it. Booleans become
// the integers 1 and 0, and NaN and both infinities become NULL, which reads back as an empty
// text.
TEST_F (SqliteWrapperTest, ValuesBindByKindAndNonFiniteDoublesBindNull)
{
    const struct
    {
        juce::var value;
        const char* storedType;
        const char* storedText;
    } cases[] = {
        { juce::var ("it's \"quoted\""), "text", "it's \"quoted\"" },
        { juce::var (""), "text", "" },
        { juce::var (42), "integer", "42" },
        { juce::var (static_cast<juce::int64> (1) << 40), "integer", "1099511627776" },
        { juce::var (true), "integer", "1" },
        { juce::var (false), "integer", "0" },
        { juce::var (0.25), "real", "0.25" },
        { juce::var (std::numeric_limits<double>::quiet_NaN()), "null", "" },
        { juce::var (std::numeric_limits<double>::infinity()), "null", "" },
        { juce::var (-std::numeric_limits<double>::infinity()), "null", "" },
        { juce::var(), "null", "" },
    };
    for (const auto& c : cases)
    {
        // The numbered parameter appears twice but is bound once, so type and value come from the
        // same binding.
        Statement s (connection, "SELECT 0, typeof(?1), ?1");
        ASSERT_TRUE (connection.prepare (s));
        ASSERT_TRUE (s.bindValue (c.value));
        s.reset();
        ASSERT_TRUE (s.next() && s.hasRow());
        EXPECT_EQ (s.readText(), c.storedType) << c.value.toString();
        EXPECT_EQ (s.readText(), c.storedText) << c.value.toString();
    }
}

TEST_F (SqliteWrapperTest, DirectBindersFollowTheSameRules)
{
    Statement s (connection, "SELECT 0, typeof(?), typeof(?), typeof(?), ?, typeof(?)");
    ASSERT_TRUE (connection.prepare (s));
    EXPECT_TRUE (s.bindDouble (std::nan ("")));
    // An empty argument here binds NULL, whereas the empty juce::var string in the test above
    // stays a text.
    EXPECT_TRUE (s.bindText ({}));
    // Without data the blob becomes NULL, whatever length is given.
    EXPECT_TRUE (s.bindBlob (nullptr, 4));
    EXPECT_TRUE (s.bindInt64 (std::numeric_limits<int64_t>::min()));
    EXPECT_TRUE (s.bindInt (-3));
    s.reset();
    ASSERT_TRUE (s.next() && s.hasRow());
    EXPECT_EQ (s.readText(), "null");
    EXPECT_EQ (s.readText(), "null");
    EXPECT_EQ (s.readText(), "null");
    EXPECT_EQ (s.readInt64(), std::numeric_limits<int64_t>::min());
    EXPECT_EQ (s.readText(), "integer");
}

TEST_F (SqliteWrapperTest, IdsAndIntegersReadAsSixtyFourBits)
{
    // This is 1099511627779. Cut to 32 bits it would be 3, and its negative -3, so a narrow read
    // or bind would show.
    const int64_t big = (static_cast<int64_t> (1) << 40) + 3;
    Statement insert (connection, "INSERT INTO t (id, n) VALUES (?, ?)");
    ASSERT_TRUE (connection.prepare (insert));
    insert.bindInt64 (big);
    insert.bindInt64 (-big);
    // True means the step succeeded, not that there is a row: an INSERT gives none. Tests that
    // read a row therefore check hasRow as well.
    ASSERT_TRUE (insert.next());
    insert.finalize();

    Statement s (connection, "SELECT id, n FROM t");
    ASSERT_TRUE (connection.prepare (s) && s.next() && s.hasRow());
    // readId takes the first column, and the next read goes on with the second.
    EXPECT_EQ (s.readId(), big);
    EXPECT_EQ (s.readInt64(), -big);
}

TEST_F (SqliteWrapperTest, AStepGivesUpAfterTheRetryLimitWhileAnotherConnectionHoldsTheFile)
{
    Connection other (connection.getPath());
    ASSERT_TRUE (other.open());
    // Here the lock is taken at the begin, before any write, so the other connection's insert is
    // refused even though this transaction changes nothing.
    ASSERT_TRUE (other.beginTransaction (true));

    // Turns off SQLite's own waiting, so the wrapper's retry limit alone decides when the step
    // gives up.
    sqlite3_busy_timeout (connection.getHandle(), 0);
    connection.setLockRetryLimit (30);
    EXPECT_FALSE (connection.execute ("INSERT INTO t (v) VALUES ('blocked')"));
    EXPECT_TRUE (connection.isBusy());

    // A transaction whose BEGIN fails is doomed: its commit says so.
    EXPECT_FALSE (connection.beginTransaction (true));
    EXPECT_FALSE (connection.commitTransaction());

    EXPECT_TRUE (other.commitTransaction());
    EXPECT_TRUE (connection.execute ("INSERT INTO t (v) VALUES ('free')"));
    // One row, the free one: the blocked insert was dropped and not kept for later.
    EXPECT_EQ (countRows ("t"), 1);
}

// Listeners were told of changes that then never took effect, so the rollback reports the same
// rows once more. Row 1 was updated and is reported as updated, since its old value is back; row 2
// was inserted and is reported as deleted, since it is gone.
TEST_F (SqliteWrapperTest, RowsChangedByARolledBackTransactionAreReportedAgain)
{
    ASSERT_TRUE (connection.execute ("INSERT INTO t (id, v) VALUES (1, 'kept')"));
    std::vector<WrapperChange> log;
    WrapperListener listener ("t", log);
    connection.addTableListener ("t", &listener);

    ASSERT_TRUE (connection.beginTransaction (false));
    ASSERT_TRUE (connection.execute ("UPDATE t SET v='changed' WHERE id=1"));
    ASSERT_TRUE (connection.execute ("INSERT INTO t (id, v) VALUES (2, 'new')"));
    // Both changes are heard while the transaction is still open, without waiting for its end.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_TRUE (connection.rollbackTransaction());

    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[2].rowId, 1);
    EXPECT_EQ (log[2].operation, Connection::operationUpdate);
    EXPECT_EQ (log[3].rowId, 2);
    EXPECT_EQ (log[3].operation, Connection::operationDelete);
}

TEST_F (SqliteWrapperTest, AConstraintFailureIsASilentFalse)
{
    ASSERT_TRUE (connection.execute ("CREATE TABLE uniq (id integer PRIMARY KEY, name text UNIQUE)"));
    ASSERT_TRUE (connection.execute ("INSERT INTO uniq (name) VALUES ('a')"));
    EXPECT_FALSE (connection.execute ("INSERT OR FAIL INTO uniq (name) VALUES ('a')"));
    EXPECT_FALSE (connection.execute ("not sql at all"));
    // The two failures above return the same false as a locked file does; isBusy is what tells
    // them apart.
    EXPECT_FALSE (connection.isBusy());
}
} // namespace
