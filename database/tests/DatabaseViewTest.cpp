/*
 * Runs a DatabaseView against a real SQLite connection and checks the rows, cells and
 * notifications it gives. A test writes rows through the database, points the view at a query and
 * reads ids and cells back by row index. Caching shows in the number of statements run on the
 * connection, refreshing in what a listener hears once posted messages are pumped. Changes to the
 * tables do not reach the view until then, and several tests rely on that gap. A listener lives on
 * the test's stack, so it is removed before the test ends.
 */
#include "database/sqlite/Statement.h"
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"
#include "database/view/DatabaseView.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <thread>

namespace juce
{
// Failures show the texts rather than the array's bytes.
inline void PrintTo (const StringArray& texts, std::ostream* out)
{
    *out << "{ \"" << texts.joinIntoString ("\", \"") << "\" }";
}
} // namespace juce

namespace
{
using samples::DatabaseView;

/** Counts what a view tells, and on which thread. */
struct RecordingListener : DatabaseView::Listener
{
    void databaseViewContentChanged (DatabaseView* view) override
    {
        ++contentChanges;
        // Once one call has come from another thread the flag stays false, so a later correct call
        // cannot hide it.
        onMessageThread = onMessageThread && juce::MessageManager::existsAndIsCurrentThread();
        // Asking the view from inside the callback shows that the new row count is already in
        // place when listeners are told.
        rowsSeen = view->getNumRows();
        order.add (name);
        if (log != nullptr)
            log->add (name);
    }
    void databaseViewColumnsChanged (DatabaseView*) override { ++columnChanges; }

    juce::String name;
    juce::StringArray order;
    juce::StringArray* log = nullptr;
    // A rowsSeen of -1 means no call has come yet, which keeps it apart from a view that reported
    // 0 rows.
    int contentChanges = 0, columnChanges = 0, rowsSeen = -1;
    bool onMessageThread = true;
};

/** While it lives, statements on the connection are interrupted once SQLite has run the
    given number of its virtual-machine steps (counted over all statements), as a read the
    program gives up on would end them. */
class ScopedInterrupt
{
public:
    ScopedInterrupt (sqlite3* connectionHandle, int stepsLetThrough) : handle (connectionHandle), left (stepsLetThrough)
    {
        // The interval of 1 makes SQLite ask as often as it can. It keeps the pointer to this
        // object, hence no copies. A connection has one progress handler, so a second
        // ScopedInterrupt on it would replace the first.
        sqlite3_progress_handler (handle, 1, &ScopedInterrupt::progress, this);
    }
    ~ScopedInterrupt() { sqlite3_progress_handler (handle, 0, nullptr, nullptr); }
    ScopedInterrupt (const ScopedInterrupt&) = delete;
    ScopedInterrupt& operator= (const ScopedInterrupt&) = delete;

private:
    // A non-zero result interrupts the statement. With left at 0 the first call already does so;
    // with 300 the first 300 calls pass and the next one interrupts. The count keeps falling after
    // that, so later statements are interrupted too.
    static int progress (void* context) { return static_cast<ScopedInterrupt*> (context)->left-- <= 0 ? 1 : 0; }

    sqlite3* const handle;
    int left;
};

class DatabaseViewTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseViewTest()
    {
        db().setReady (true);
        view = db().createView();
        // The lambda writes into this fixture's arrays, so the view must not outlive them.
        view->setConsoleWriter ([this] (const juce::String& text, int severity) {
            console.add (text);
            severities.add (severity);
        });
    }

    // The body runs before the members and the base class are destroyed, so console, severities
    // and the database still exist while the view goes.
    ~DatabaseViewTest() override { db().deleteView (view); }

    // Returns the new row's id. trackCount also tells tests how many tracks exist; it is a plain
    // int, so two threads must not add tracks at the same time.
    int64_t addTrack (const juce::String& name, const juce::var& resetFile = {}, int64_t styleId = 0)
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        // The running number keeps paths distinct when names repeat: "same" added twice as the
        // first tracks gives /music/same1.wav and /music/same2.wav.
        values.set ("filePath", "/music/" + name + juce::String (++trackCount) + ".wav");
        values.set ("styleId", samples::toVar (styleId));
        // A void value leaves the column out of the insert, and the tests count on it being NULL
        // then. An empty string is not void and is stored as "".
        if (! resetFile.isVoid())
            values.set ("resetFile", resetFile);
        return db().insertOrFail ("sampleTracks", values);
    }

    int64_t addStyle (const juce::String& name) { return db().insertOrFail ("sampleStyle", { { "name", name } }); }

    /** Tracks searched by name, sorted by name. */
    void showTracks (const juce::StringArray& filterTerms = {}, const juce::StringArray& filterColumns = {},
                     bool wildcard = false)
    {
        // In order: table, navigation terms and columns, filter terms and columns, sort column,
        // ascending, join text, distinct column, wildcard row.
        view->setQuery ("sampleTracks", {}, {}, filterTerms, filterColumns, "name", true, {}, {}, wildcard);
    }

    juce::StringArray shownNames()
    {
        juce::StringArray names;
        // The wildcard row is no track, so the names start behind it. With an empty view the loop
        // does not run and the result is an empty array.
        const int first = view->getRowId (0) == DatabaseView::wildcardRowId ? 1 : 0;
        for (int r = first; r < view->getNumRows(); ++r)
            names.add (view->getValue (r, "name"));
        return names;
    }

    samples_testing::StatementCounter counter() { return samples_testing::StatementCounter (db().getConnection().getHandle()); }

    DatabaseView* view = nullptr;
    juce::StringArray console;
    juce::Array<int> severities;
    int trackCount = 0;
};

TEST_F (DatabaseViewTest, TheWildcardRowComesFirstAndShowsItsTextInEveryColumn)
{
    addTrack ("Bass");
    addTrack ("Drums");
    addTrack ("Arp");
    view->setWildcardText ("All tracks");
    showTracks ({}, {}, true);

    // Three tracks and the wildcard row make 4. The wildcard row takes no part in the sorting:
    // "All tracks" would otherwise come before "Arp" and still not before it by rule.
    EXPECT_EQ (view->getNumRows(), 4);
    EXPECT_EQ (view->getRowId (0), DatabaseView::wildcardRowId);
    EXPECT_EQ (view->getValue (0, "name"), "All tracks");
    EXPECT_EQ (view->getValue (0, "bpm"), "All tracks");
    EXPECT_EQ (shownNames(), juce::StringArray ({ "Arp", "Bass", "Drums" }));
}

TEST_F (DatabaseViewTest, IndicesOutsideTheListHaveNoRowId)
{
    addTrack ("Bass");
    addTrack ("Drums");
    showTracks();
    ASSERT_EQ (view->getNumRows(), 2);
    // With two rows the valid indices are 0 and 1, so -1 and 2 are the nearest ones outside on
    // either side.
    EXPECT_EQ (view->getRowId (-1), DatabaseView::noRowId);
    EXPECT_EQ (view->getRowId (2), DatabaseView::noRowId);
    EXPECT_EQ (view->getRowId (3), DatabaseView::noRowId);
    EXPECT_GT (view->getRowId (1), 0);
}

TEST_F (DatabaseViewTest, SearchTermsAreValuesNeverStatementText)
{
    addTrack ("Rock'n'roll loop");
    addTrack ("Plain loop");
    struct Case
    {
        const char* term;
        juce::StringArray expected;
    };
    // Pasted into the statement, the second and third terms would turn the condition true for all
    // rows. Bound as values they match nothing, since no name contains them. In "P_ain" the
    // underscore stands for one character, here the "l" of "Plain".
    const Case cases[] = {
        { "k'n'r", { "Rock'n'roll loop" } },
        { "' OR '1'='1", {} },
        { "%' OR 1=1 --", {} },
        { "loop", { "Plain loop", "Rock'n'roll loop" } },
        // The pattern characters keep their meaning.
        { "P_ain", { "Plain loop" } },
    };
    for (const auto& c : cases)
    {
        showTracks ({ c.term }, { "name" });
        EXPECT_EQ (shownNames(), c.expected) << c.term;
    }
    // A statement that fails can leave a list empty as well, so the silent console is what shows
    // that the empty results above are real ones.
    EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("\n");
}

TEST_F (DatabaseViewTest, FilterTermsPairWithTheirColumnsByCount)
{
    // name and resetFile are the two filter columns.
    addTrack ("red", "blue");
    addTrack ("red", "red");
    addTrack ("green", "blue");
    addTrack ("blue", "green");
    struct Case
    {
        juce::StringArray terms;
        juce::StringArray expected;
    };
    // The first two cases both show a single "red", but not the same row. "red" alone needs both
    // columns to contain it and finds red/red; "red", "blu" needs name to contain "red" and
    // resetFile to contain "blu" and finds red/blue. The third case finds green/blue and
    // blue/green, sorted by name.
    const Case cases[] = {
        // One term: every column contains it.
        { { "red" }, { "red" } },
        // As many terms as columns: by position.
        { { "red", "blu" }, { "red" } },
        // More terms: each column equals one of them.
        { { "blue", "green", "yellow" }, { "blue", "green" } },
    };
    for (const auto& c : cases)
    {
        showTracks (c.terms, { "name", "resetFile" });
        EXPECT_EQ (shownNames(), c.expected) << c.terms.joinIntoString (",");
    }
}

TEST_F (DatabaseViewTest, NavigationTermsOfOneColumnFormOneAlternativeThatAFurtherConditionLimits)
{
    const auto house = addStyle ("House view");
    const auto techno = addStyle ("Techno view");
    const auto jazz = addStyle ("Jazz view");
    addTrack ("a", {}, house);
    addTrack ("b", {}, techno);
    addTrack ("c", {}, jazz);
    addTrack ("d", {}, techno);
    // This condition is set before setQuery and has to survive it. Track d has the techno style,
    // so it would show up if the condition were lost or limited only the house term; c falls out
    // because jazz is not among the terms.
    view->setWhereQuery ("name <> 'd'");
    view->setQuery ("sampleTracks", { juce::String (house), juce::String (techno) }, { "styleId" }, {}, {}, "name", true,
                    {}, {}, false);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "a", "b" }));
}

TEST_F (DatabaseViewTest, UserFilterEntriesAreJoinedWithAnd)
{
    addTrack ("a", "x");
    addTrack ("b", "x");
    addTrack ("c");
    showTracks();
    // The empty entry adds no condition. Of the three tracks, c goes because its resetFile is NULL
    // and a goes by name, which leaves b.
    view->setUserFilter ({ "resetFile IS NOT NULL", "", "name != 'a'" }, true);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "b" }));
    // Each entry is a condition of its own: its OR does not reach the others.
    view->setUserFilter ({ "name = 'c' OR resetFile = 'x'", "name <> 'a'" }, true);
    // The first entry lets all three tracks through, a and b by resetFile and c by name; the
    // second then removes a.
    EXPECT_EQ (shownNames(), juce::StringArray ({ "b", "c" }));
    EXPECT_TRUE (console.isEmpty()) << console.joinIntoString ("\n");
}

TEST_F (DatabaseViewTest, AnEmptySearchTermDropsRowsWithNullInAFilterColumn)
{
    addTrack ("with", "reset.wav");
    addTrack ("empty", "");
    addTrack ("without");
    // An empty term is contained in any text, "" included, but a comparison with NULL is never
    // true, so only "without" is dropped.
    showTracks ({ "" }, { "resetFile" });
    EXPECT_EQ (shownNames(), juce::StringArray ({ "empty", "with" }));
    view->setNavigationTerms ({ "" }, false);
    view->setNavigationColumns ({ "name" }, true);
    // A navigation term has to equal the column instead of being contained in it. No track has an
    // empty name, so nothing is left.
    EXPECT_EQ (shownNames(), juce::StringArray());
}

TEST_F (DatabaseViewTest, SmallResultsHaveTheirIdsPrefetched)
{
    struct Case
    {
        int rows;
        bool prefetched;
    };
    // The two cases sit on either side of the limit. Tracks stay between rounds, so the second
    // round adds just one, going from 49 to 50.
    for (const auto c : { Case { 49, true }, Case { 50, false } })
    {
        while (trackCount < c.rows)
            addTrack ("t" + juce::String (trackCount));
        showTracks();
        ASSERT_EQ (view->getNumRows(), c.rows);
        auto statements = counter();
        for (int r = 0; r < c.rows; ++r)
            EXPECT_EQ (view->getValue (r, "sampleTracks.id"), juce::String (view->getRowId (r)));
        // No statement at all means that every id cell was answered from what the query had
        // already fetched; at 50 rows at least one cell has to be read.
        EXPECT_EQ (statements.count() == 0, c.prefetched) << c.rows << " rows, " << statements.count() << " statements";
    }
}

TEST_F (DatabaseViewTest, TheOldestCellGoesWhenTheCacheIsFull)
{
    {
        samples::Database::Transaction transaction (db());
        // Padding makes text order equal number order, so row r shows track r. Without it "track
        // 10" would sort before "track 2".
        for (int i = 0; i < 1002; ++i)
            addTrack ("track " + juce::String (i).paddedLeft ('0', 4));
        ASSERT_TRUE (transaction.commit());
    }
    showTracks();
    for (int r = 0; r < 1002; ++r)
        ASSERT_EQ (view->getValue (r, "name"), "track " + juce::String (r).paddedLeft ('0', 4));

    // Reading 1002 cells has pushed out row 0, the first one read, while row 1, the second, is
    // still held. That puts the limit at 1001 cells.
    auto statements = counter();
    EXPECT_EQ (view->getValue (1001, "name"), "track 1001");
    EXPECT_EQ (view->getValue (1, "name"), "track 0001");
    EXPECT_EQ (statements.count(), 0);
    EXPECT_EQ (view->getValue (0, "name"), "track 0000");
    EXPECT_EQ (statements.count(), 1);
}

TEST_F (DatabaseViewTest, ACellOfARowGoneFromTheTableIsEmptyAndReadAgainNextTime)
{
    const auto id = addTrack ("gone");
    addTrack ("kept");
    showTracks();
    // No messages are pumped after the delete, so the view still lists the id of the missing row
    // and has to cope with finding nothing for it.
    ASSERT_TRUE (db().deleteRows ("sampleTracks", { { "id", samples::toVar (id) } }));
    auto statements = counter();
    EXPECT_EQ (view->getValue (0, "name"), "");
    EXPECT_EQ (view->getValue (0, "name"), "");
    // Two reads cost two statements: the empty result was not kept in the cache.
    EXPECT_EQ (statements.count(), 2);
}

TEST_F (DatabaseViewTest, ChangesOfAJoinedTableRefreshOnceOnTheMessageThread)
{
    const auto style = addStyle ("Dub view");
    addTrack ("a", {}, style);
    view->setQuery ("sampleTracks", {}, {}, {}, {}, "sampleStyle.name", true,
                    "LEFT JOIN sampleStyle ON sampleTracks.styleId = sampleStyle.id", {}, false);
    ASSERT_EQ (view->getNumRows(), 1);
    // This read also puts the cell into the cache, so the new name further down can appear only if
    // the refresh drops cached cells.
    EXPECT_EQ (view->getValue (0, "sampleStyle.name"), "Dub view");

    RecordingListener listener;
    view->addListener (&listener);
    // The one call so far comes from adding the listener, not from a change.
    ASSERT_EQ (listener.contentChanges, 1);
    for (int i = 0; i < 5; ++i)
        addStyle ("More " + juce::String (i));
    db().update ("sampleStyle", { { "name", "Dub techno view" } }, { { "id", samples::toVar (style) } });
    // Five inserts and one update have been made, yet nothing is told until messages are pumped.
    // All six then end in a single call.
    EXPECT_EQ (listener.contentChanges, 1);

    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (listener.contentChanges, 2);
    EXPECT_TRUE (listener.onMessageThread);
    EXPECT_EQ (view->getValue (0, "sampleStyle.name"), "Dub techno view");
    view->removeListener (&listener);
}

TEST_F (DatabaseViewTest, AChangeCommittedByAnotherThreadRefreshesOnlyAfterTheCommit)
{
    addTrack ("first");
    showTracks();
    RecordingListener listener;
    view->addListener (&listener);

    // These flags set the order: the job inserts and then holds its transaction open until the
    // test thread, having seen that no refresh came, lets it commit.
    std::atomic<bool> inserted { false }, mayCommit { false }, committed { false };
    std::thread job ([&] {
        samples::Database::Transaction transaction (db());
        for (int i = 0; i < 10; ++i)
            addTrack ("job " + juce::String (i));
        inserted = true;
        quelbrane_testing::waitUntil ([&] { return mayCommit.load(); });
        committed = transaction.commit();
    });

    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return inserted.load(); }));
    // The job's changes were reported while its transaction was open: nothing may have been
    // scheduled, or the message thread would now wait on the connection.
    quelbrane_testing::pumpFor (100);
    EXPECT_EQ (listener.contentChanges, 1);

    mayCommit = true;
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.contentChanges == 2; }));
    job.join();
    EXPECT_TRUE (committed);
    // One track from before and ten from the job: the single refresh sees the whole transaction.
    EXPECT_EQ (listener.rowsSeen, 11);
    EXPECT_TRUE (listener.onMessageThread);
    // Pumping once more would bring out a second refresh, had the ten inserts queued more than
    // one.
    quelbrane_testing::flushPostedMessages();
    EXPECT_EQ (listener.contentChanges, 2);
    view->removeListener (&listener);
}

TEST_F (DatabaseViewTest, AChangeRolledBackByAnotherThreadRefreshesAfterTheRollback)
{
    addTrack ("first");
    showTracks();
    RecordingListener listener;
    view->addListener (&listener);

    std::thread job ([&] {
        samples::Database::Transaction transaction (db());
        addTrack ("abandoned");
        transaction.rollback();
    });
    // Joining blocks the message thread, so the rollback has to finish without needing it.
    job.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.contentChanges == 2; }));
    // The rollback is followed by a refresh although the table is back to its old state; the
    // abandoned track must not be counted.
    EXPECT_EQ (listener.rowsSeen, 1);
    EXPECT_EQ (shownNames(), juce::StringArray ({ "first" }));

    // Later changes inside transactions are still heard.
    {
        samples::Database::Transaction transaction (db());
        addTrack ("second");
        ASSERT_TRUE (transaction.commit());
    }
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.contentChanges == 3; }));
    EXPECT_EQ (listener.rowsSeen, 2);
    view->removeListener (&listener);
}

TEST_F (DatabaseViewTest, ListenersAreToldAtOnceWhenAddedAndLastAddedFirst)
{
    addTrack ("a");
    showTracks();
    juce::StringArray log;
    RecordingListener first, second;
    first.name = "first";
    second.name = "second";
    // The logs are set before the listeners are added, because adding already calls them.
    first.log = second.log = &log;
    view->addListener (nullptr);
    view->addListener (&first);
    view->addListener (&second);
    view->addListener (&first);
    // The null listener leaves no trace, and adding first again tells it again.
    EXPECT_EQ (log, juce::StringArray ({ "first", "second", "first" }));

    log.clear();
    view->refresh (true, true, true);
    // Adding first twice neither registered it twice nor moved it: it is told once, after second.
    EXPECT_EQ (log, juce::StringArray ({ "second", "first" }));
    // Only the refresh told of the columns. Adding a listener reports content alone.
    EXPECT_EQ (first.columnChanges, 1);
    view->removeListener (&first);
    view->removeListener (&second);
}

TEST_F (DatabaseViewTest, TheColumnListsHoldTheMainTableWithoutItsId)
{
    showTracks();
    const auto names = view->getColumnNames();
    ASSERT_GE (names.size(), 3);
    EXPECT_EQ (names[0], "name");
    EXPECT_EQ (names[1], "filePath");
    EXPECT_FALSE (names.contains ("id"));
    // Types share their index with the names, so entry 0 describes name and the id is left out of
    // both lists.
    EXPECT_TRUE (view->getColumnTypes()[0].equalsIgnoreCase ("text"));
    EXPECT_EQ (view->getColumnTypes().size(), names.size());
}

TEST_F (DatabaseViewTest, DistinctCountsDistinctValues)
{
    addTrack ("same");
    addTrack ("same");
    addTrack ("other");
    view->setQuery ("sampleTracks", {}, {}, {}, {}, {}, true, {}, "name", false);
    // The file paths all differ, so counting whole rows would give 3 instead of 2.
    EXPECT_EQ (view->getNumRows(), 2);
}

TEST_F (DatabaseViewTest, AColumnTheQueryCannotNameIsEmptyWithOneMessage)
{
    addTrack ("a");
    addTrack ("b");
    showTracks();
    for (int r = 0; r < 2; ++r)
        EXPECT_EQ (view->getValue (r, "name FROM sampleTracks; --"), "");
    // Two cells failed but one message was written, so a long list with a bad column does not
    // flood the console.
    EXPECT_EQ (console.size(), 1);
    EXPECT_EQ (view->getValue (0, "name"), "a");
}

TEST_F (DatabaseViewTest, NoViewIsReadBeforeTheDatabaseIsReady)
{
    addTrack ("a");
    db().setReady (false);
    auto statements = counter();
    showTracks();
    EXPECT_EQ (statements.count(), 0);
    EXPECT_EQ (view->getNumRows(), 0);
    db().setReady (true);
    // The query given while the database was not ready is kept: setSort names no table, yet the
    // track appears.
    view->setSort ("name", false, true);
    EXPECT_EQ (view->getNumRows(), 1);
}
TEST_F (DatabaseViewTest, RowsWithoutAnIdHaveEmptyCellsThatAreReadAgain)
{
    addTrack ("a");
    showTracks();
    // With one track only index 0 has an id. The indices cover before the list, just past its end
    // and far beyond it.
    for (const int row : { -1, 1, 7 })
    {
        auto statements = counter();
        EXPECT_EQ (view->getValue (row, "name"), "") << row;
        EXPECT_EQ (view->getValue (row, "name"), "") << row;
        EXPECT_EQ (statements.count(), 2) << row;
    }
}

TEST_F (DatabaseViewTest, ARowWithANegativeIdShowsItsOwnCells)
{
    // A negative id is a valid SQLite row id, so neither this return value nor a row holding it
    // may be taken for a failure or a marker.
    ASSERT_EQ (db().insertOrFail ("sampleStyle", { { "id", -7 }, { "name", "Below zero view" } }), -7);
    addStyle ("Above zero view");
    // The term keeps the list to these two styles, whatever else the table holds.
    view->setQuery ("sampleStyle", {}, {}, { " zero view" }, { "name" }, "name", true, {}, {}, false);
    ASSERT_EQ (view->getNumRows(), 2);
    EXPECT_EQ (view->getRowId (1), -7);
    EXPECT_EQ (view->getValue (1, "name"), "Below zero view");
    EXPECT_EQ (view->getValue (0, "name"), "Above zero view");
}

TEST_F (DatabaseViewTest, StatementsThatFailLeaveThePreviousIdsNoCountAndUncachedCells)
{
    for (int i = 0; i < 300; ++i)
        addTrack ("t" + juce::String (i).paddedLeft ('0', 3));
    // No sort, so the id query streams its rows and can fail after some of them.
    view->setQuery ("sampleTracks", {}, {}, {}, {}, {}, true, {}, {}, false);
    ASSERT_EQ (view->getNumRows(), 300);
    std::vector<int64_t> before;
    for (int r = 0; r < 300; ++r)
        before.push_back (view->getRowId (r));

    constexpr int partWay = 300;
    {
        // The interruption does fall part-way through the ids.
        ScopedInterrupt interrupt (db().getConnection().getHandle(), partWay);
        sqlite_wrapper::Statement probe (db().getConnection(), "SELECT sampleTracks.id FROM sampleTracks");
        ASSERT_TRUE (db().getConnection().prepareReadOnly (probe));
        int rows = 0;
        while (probe.next() && probe.hasRow())
            ++rows;
        // Some ids but not all must have been read, otherwise the partWay round below would test
        // the same as the round with 0 steps.
        ASSERT_GT (rows, 0);
        ASSERT_LT (rows, 300);
    }

    RecordingListener listener;
    view->addListener (&listener);
    for (const int stepsLetThrough : { 0, partWay })
    {
        SCOPED_TRACE (stepsLetThrough);
        {
            ScopedInterrupt interrupt (db().getConnection().getHandle(), stepsLetThrough);
            view->refresh (false, true, true);
            // The count and the ids are separate state: after a failure the count is 0 while the
            // old ids still answer by index. Ids read before the interruption must not replace
            // them.
            EXPECT_EQ (view->getNumRows(), 0);
            for (int r = 0; r < 300; ++r)
                ASSERT_EQ (view->getRowId (r), before[(size_t) r]) << r;
        }
        {
            ScopedInterrupt interrupt (db().getConnection().getHandle(), 0);
            EXPECT_EQ (view->getValue (5, "name"), "");
        }
        // The same cell reads correctly once the interruption is gone, so the empty text was not
        // cached. In the second round the failed read also shows that the refresh had dropped this
        // value.
        EXPECT_EQ (view->getValue (5, "name"), "t005");
    }
    // One call from adding the listener and one from each of the two failed refreshes: content is
    // told even when the statements fail.
    EXPECT_EQ (listener.contentChanges, 3);

    // A column read that fails stops the refresh before anything is told or replaced.
    {
        ScopedInterrupt interrupt (db().getConnection().getHandle(), 0);
        view->refresh (true, true, true);
    }
    EXPECT_EQ (listener.columnChanges, 0);
    EXPECT_EQ (listener.contentChanges, 3);
    // The column names are what a failed column read does change: they stay empty until the full
    // refresh below reads them again.
    EXPECT_TRUE (view->getColumnNames().isEmpty());
    EXPECT_EQ (view->getRowId (299), before[299]);
    view->refresh (true, true, true);
    EXPECT_EQ (view->getNumRows(), 300);
    EXPECT_FALSE (view->getColumnNames().isEmpty());
    view->removeListener (&listener);
}
} // namespace
