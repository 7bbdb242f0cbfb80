// The view's ids read in two parts (the first rows at a refresh, the rest when a row past
// them is asked for) and its cells read a run of rows at a time.
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"
#include "database/sqlite/Statement.h"
#include "database/view/DatabaseView.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace
{
using samples::DatabaseView;

// Taken from the view, so the tests keep straddling the border between the two reads if the page
// size changes. Names padded to four digits sort correctly only while the row numbers stay below
// 10000.
constexpr int pagedRows = DatabaseView::idPageRows;
// The tests below fit a run of 30 to 39 rows. With fewer, a run from row 20 would not reach the
// end of a 50-row list; with more, row 60 + `runRows` would lie outside a list of 100.
constexpr int runRows = DatabaseView::fetchRunRows;

class DatabaseViewPagingTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseViewPagingTest()
    {
        db().setReady (true);
        view = db().createView();
        // Drops the view's messages; these tests look only at rows, cells and statements.
        view->setConsoleWriter ([] (const juce::String&, int) {});
    }

    // The view is handed back to the database that made it. This body runs before the fixture's
    // members are destroyed, so the database is still there.
    ~DatabaseViewPagingTest() override { db().deleteView (view); }

    /** Tracks named by `name` (index to text), written in one transaction. */
    void addTracks (int count, const std::function<juce::String (int)>& name)
    {
        samples::Database::Transaction transaction (db());
        for (int i = 0; i < count; ++i)
            addTrack (name (i));
        // Without the commit the guard would roll all the rows back at the end of the scope.
        ASSERT_TRUE (transaction.commit());
    }

    int64_t addTrack (const juce::String& name)
    {
        juce::NamedValueSet values;
        values.set ("name", name);
        // The running number keeps paths distinct when names repeat. It is raised before use, so
        // the track at index 10 named "t010" gets `/music/t010-11.wav`.
        values.set ("filePath", "/music/" + name + "-" + juce::String (++trackCount) + ".wav");
        return db().insertOrFail ("sampleTracks", values);
    }

    // The wildcard adds a row at index 0, which moves the table's rows to start at 1.
    void showTracks (bool ascending = true, bool wildcard = false)
    {
        view->setQuery ("sampleTracks", {}, {}, {}, {}, "name", ascending, {}, {}, wildcard);
    }

    /** The ids of the result as SQLite sorts it whole, with the id breaking ties. */
    std::vector<int64_t> sortedIds (bool ascending)
    {
        std::vector<int64_t> ids;
        sqlite_wrapper::Statement statement (db().getConnection(), juce::String ("SELECT id FROM sampleTracks ORDER BY name")
                                                                       + (ascending ? "" : " DESC") + ", id");
        EXPECT_TRUE (db().getConnection().prepare (statement));
        while (statement.next() && statement.hasRow())
            ids.push_back (statement.readId());
        return ids;
    }

    // Walks the whole list, so a call also makes the view read the rows past the first page.
    std::vector<int64_t> viewIds()
    {
        std::vector<int64_t> ids;
        for (int r = 0; r < view->getNumRows(); ++r)
            ids.push_back (view->getRowId (r));
        return ids;
    }

    // Counts from the moment it is made, so tests take it after their setup to leave those
    // statements out. It sees the whole connection, including queries of the test's own helpers.
    samples_testing::StatementCounter counter() { return samples_testing::StatementCounter (db().getConnection().getHandle()); }

    DatabaseView* view = nullptr;
    int trackCount = 0;
};

TEST_F (DatabaseViewPagingTest, TheFirstRowsAndTheRestMeetWithoutGapOrRepeat)
{
    // Few distinct names: most rows tie on the sort and the id orders them.
    addTracks (pagedRows + 40, [] (int i) { return "t" + juce::String (i % 7); });
    struct Case
    {
        bool ascending, wildcard;
    };
    for (const auto c : { Case { true, false }, Case { false, false }, Case { true, true } })
    {
        SCOPED_TRACE (juce::String (c.ascending ? "ascending" : "descending") + (c.wildcard ? ", wildcard" : ""));
        auto statements = counter();
        showTracks (c.ascending, c.wildcard);
        // With the wildcard row on top, every index into the table's rows is one higher.
        const int offset = c.wildcard ? 1 : 0;
        ASSERT_EQ (view->getNumRows(), pagedRows + 40 + offset);
        // The result is longer than the first page, so its length needs one counting statement.
        EXPECT_EQ (statements.countStartingWith ("SELECT COUNT"), 1);

        statements.clear();
        // The last index the refresh has already read: `pagedRows` - 1 without the wildcard row,
        // `pagedRows` with it.
        const int lastOfFirst = pagedRows - 1 + offset;
        const auto beforeEdge = view->getRowId (lastOfFirst);
        EXPECT_EQ (statements.count(), 0) << "the first rows are read at the refresh";
        const auto atEdge = view->getRowId (lastOfFirst + 1);
        EXPECT_EQ (statements.count(), 1) << "the rest is read once, when first asked for";
        // The very last row costs nothing more, as the second read took everything that was left.
        view->getRowId (view->getNumRows() - 1);
        EXPECT_EQ (statements.count(), 1);

        // Comes after the counter checks because it runs a statement itself.
        auto expected = sortedIds (c.ascending);
        if (c.wildcard)
            expected.insert (expected.begin(), DatabaseView::wildcardRowId);
        EXPECT_EQ (viewIds(), expected);
        EXPECT_EQ (beforeEdge, expected[(size_t) lastOfFirst]);
        EXPECT_EQ (atEdge, expected[(size_t) lastOfFirst + 1]);
        // One past the last index gives `noRowId`.
        EXPECT_EQ (view->getRowId (view->getNumRows()), DatabaseView::noRowId);
    }
}

TEST_F (DatabaseViewPagingTest, AResultThatFitsTheFirstRowsIsCountedByThem)
{
    // One row short of a page: the read comes back incomplete, which already tells the total, so
    // no count is needed.
    addTracks (pagedRows - 1, [] (int i) { return "t" + juce::String (i); });
    auto statements = counter();
    showTracks();
    EXPECT_EQ (view->getNumRows(), pagedRows - 1);
    EXPECT_EQ (statements.countStartingWith ("SELECT COUNT"), 0);
    statements.clear();
    // The list is known to be complete, so an index past its end is answered without a statement.
    EXPECT_EQ (view->getRowId (pagedRows), DatabaseView::noRowId);
    EXPECT_EQ (statements.count(), 0);
}

TEST_F (DatabaseViewPagingTest, AWriteBetweenTheFirstRowsAndTheRestShowsNoCellOfAnotherRow)
{
    // Padding with zeros makes the text order equal the number order.
    addTracks (pagedRows + 10, [] (int i) { return "b" + juce::String (i).paddedLeft ('0', 4); });
    showTracks();
    // Puts a cell of row 0 in the cache before the write, for the check below that it is not shown
    // for the new row 0.
    ASSERT_EQ (view->getValue (0, "name"), "b0000");
    const int countBefore = view->getNumRows();

    // Sorts first: every row after it moves down one.
    const auto first = addTrack ("a");
    // Reading on from the old position would repeat a row: with "a" in front, the last row of the
    // old first page now sits at index `pagedRows`. The ids before it have to be replaced too,
    // which the check of row 0 shows.
    EXPECT_EQ (view->getRowId (pagedRows + 5), sortedIds (true)[(size_t) pagedRows + 5]);
    EXPECT_EQ (view->getRowId (0), first);
    EXPECT_EQ (view->getValue (0, "name"), "a") << "cells cached before the write belong to other rows now";
    EXPECT_EQ (view->getValue (1, "name"), "b0000");
    EXPECT_EQ (view->getNumRows(), countBefore) << "the count follows at the refresh the write scheduled";

    // The refresh is not part of the write; it comes through the message loop, so the test has to
    // pump messages.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return view->getNumRows() == countBefore + 1; }));
    EXPECT_EQ (viewIds(), sortedIds (true));
}

TEST_F (DatabaseViewPagingTest, ASortChangeAfterScrollingStartsFromTheFirstRowsAgain)
{
    addTracks (pagedRows + 20, [] (int i) { return "n" + juce::String (i).paddedLeft ('0', 4); });
    showTracks();
    // Reads both parts of the list. With the cell fetched next, the view holds ids and cells from
    // beyond the first page when the sort changes.
    const auto ascending = viewIds();
    ASSERT_EQ (view->getValue (pagedRows + 10, "name"), "n" + juce::String (pagedRows + 10).paddedLeft ('0', 4));

    auto statements = counter();
    view->setSort ("name", false, true);
    EXPECT_EQ (view->getValue (0, "name"), "n" + juce::String (pagedRows + 19).paddedLeft ('0', 4));
    // Descending, row r holds number `pagedRows` + 19 - r, which gives 9 here.
    EXPECT_EQ (view->getValue (pagedRows + 10, "name"), "n0009");
    // An exact reversal only because the names are distinct; ties would still be ordered by
    // ascending id.
    const std::vector<int64_t> reversed (ascending.rbegin(), ascending.rend());
    EXPECT_EQ (viewIds(), reversed);
    EXPECT_EQ (statements.countStartingWith ("SELECT COUNT"), 1);
}

TEST_F (DatabaseViewPagingTest, OtherThreadsSeeOnlyTheIdsReadSoFar)
{
    addTracks (pagedRows + 5, [] (int i) { return "t" + juce::String (i).paddedLeft ('0', 4); });
    showTracks();
    int64_t inList = 0, pastIt = 0;
    std::thread reader ([&] {
        inList = view->getRowId (pagedRows - 1);
        // Past the ids read so far, another thread gets `noRowId` and does not start the second
        // read. The same call on the test's own thread, at the end, does.
        pastIt = view->getRowId (pagedRows);
    });
    // The join comes before the plain variables are read, so they need no atomics.
    reader.join();
    const auto ids = sortedIds (true);
    EXPECT_EQ (inList, ids[(size_t) pagedRows - 1]);
    EXPECT_EQ (pastIt, DatabaseView::noRowId);
    EXPECT_EQ (view->getRowId (pagedRows), ids[(size_t) pagedRows]);
}

TEST_F (DatabaseViewPagingTest, AMissedCellReadsTheColumnsAskedForInTheRowsAfterIt)
{
    addTracks (100, [] (int i) { return "t" + juce::String (i).paddedLeft ('0', 3); });
    showTracks();
    const auto path = [this] (int r) { return view->getValue (r, "filePath"); };

    auto statements = counter();
    EXPECT_EQ (view->getValue (10, "name"), "t010");
    // The first miss knew only the name column, so the path needs a statement of its own for this
    // run.
    EXPECT_EQ (path (10), "/music/t010-11.wav");
    EXPECT_EQ (statements.count(), 2) << "a new column is read at its first miss";
    statements.clear();

    // The next miss reads both columns of its run.
    EXPECT_EQ (view->getValue (60, "name"), "t060");
    // Row 60 lies outside the run that began at row 10, so it is a new miss. One statement now
    // fetches names and paths, and the loop below reads the whole run from the cache.
    EXPECT_EQ (statements.count(), 1);
    for (int r = 60; r < 60 + runRows; ++r)
    {
        EXPECT_EQ (view->getValue (r, "name"), "t" + juce::String (r).paddedLeft ('0', 3));
        EXPECT_EQ (path (r), "/music/t" + juce::String (r).paddedLeft ('0', 3) + "-" + juce::String (r + 1) + ".wav");
    }
    EXPECT_EQ (statements.count(), 1);
    // The first row after the run misses again and brings the count to two.
    EXPECT_EQ (view->getValue (60 + runRows, "name"), "t" + juce::String (60 + runRows).paddedLeft ('0', 3));
    EXPECT_EQ (statements.count(), 2);
}

TEST_F (DatabaseViewPagingTest, ARunStopsAtTheFirstCachedCellAndAtTheEndOfTheList)
{
    addTracks (50, [] (int i) { return "t" + juce::String (i).paddedLeft ('0', 2); });
    showTracks();
    auto statements = counter();
    // This run goes from row 20 to the end of the list, row 49.
    EXPECT_EQ (view->getValue (20, "name"), "t20");
    EXPECT_EQ (view->getValue (5, "name"), "t05");
    EXPECT_EQ (statements.count(), 2);
    // The run from row 5 stops before row 20, which is cached. Rows 5 to 19 are 15 ids: 14 times
    // "?," and a last "?".
    ASSERT_TRUE (statements.texts[1].contains ("IN (" + juce::String::repeatedString ("?,", 14) + "?)"))
        << statements.texts[1];
    EXPECT_EQ (view->getValue (0, "name"), "t00");
    ASSERT_EQ (statements.count(), 3);
    // Rows 0 to 4 are left before the cached row 5, hence five placeholders.
    EXPECT_TRUE (statements.texts[2].contains ("IN (?,?,?,?,?)")) << statements.texts[2];
    for (int r = 0; r < 50; ++r)
        EXPECT_EQ (view->getValue (r, "name"), "t" + juce::String (r).paddedLeft ('0', 2));
    EXPECT_EQ (statements.count(), 3) << "the list's end closed the first runRows";
}

TEST_F (DatabaseViewPagingTest, ARowGoneFromTheTableInARunIsReadAgainAndTheOthersAreKept)
{
    addTracks (60, [] (int i) { return "t" + juce::String (i).paddedLeft ('0', 2); });
    showTracks();
    const auto goneId = view->getRowId (3);
    // No messages are pumped after this, so the view's list still holds the deleted row's id at
    // index 3.
    ASSERT_TRUE (db().deleteRows ("sampleTracks", { { "id", samples::toVar (goneId) } }));

    auto statements = counter();
    EXPECT_EQ (view->getValue (0, "name"), "t00");
    // The run from row 0 found nothing for this id. An empty result is not cached, so asking for
    // it costs a second statement.
    EXPECT_EQ (view->getValue (3, "name"), "");
    EXPECT_EQ (view->getValue (4, "name"), "t04");
    EXPECT_EQ (statements.count(), 2) << "row 3 was not cached, row 4 was";
}

TEST_F (DatabaseViewPagingTest, JoinedColumnsAreReadInTheRunWithTheMainTablesColumns)
{
    const auto dub = db().insertOrFail ("sampleStyle", { { "name", "Dub" } });
    const auto house = db().insertOrFail ("sampleStyle", { { "name", "House" } });
    for (int i = 0; i < 4; ++i)
    {
        juce::NamedValueSet values;
        values.set ("name", "t" + juce::String (i));
        values.set ("filePath", "/music/t" + juce::String (i) + ".wav");
        // Even tracks are Dub, odd ones House.
        values.set ("styleId", samples::toVar (i % 2 == 0 ? dub : house));
        db().insertOrFail ("sampleTracks", values);
    }
    view->setQuery ("sampleTracks", {}, {}, {}, {}, "sampleTracks.name", false,
                    "LEFT JOIN sampleStyle ON sampleTracks.styleId = sampleStyle.id", {}, false);
    ASSERT_EQ (view->getNumRows(), 4);
    auto statements = counter();
    for (int r = 0; r < 4; ++r)
    {
        EXPECT_EQ (view->getValue (r, "sampleTracks.name"), "t" + juce::String (3 - r));
        // The sort is descending, so row r shows track 3 - r: row 0 is "t3", an odd track, and
        // therefore House.
        EXPECT_EQ (view->getValue (r, "sampleStyle.name"), r % 2 == 0 ? "House" : "Dub");
    }
    // One statement for each column at row 0; both runs cover all four rows, so the rest comes
    // from the cache.
    EXPECT_EQ (statements.count(), 2);
}

TEST_F (DatabaseViewPagingTest, AnEmptySearchTermKeepsNumbersAndDropsNull)
{
    juce::NamedValueSet values;
    values.set ("name", "with");
    values.set ("filePath", "/music/with.wav");
    values.set ("bpm", 120.0);
    db().insertOrFail ("sampleTracks", values);
    addTrack ("without");
    // The empty term applies to `bpm`. It matches any number, but the track added without a `bpm`
    // holds NULL there and drops out.
    view->setQuery ("sampleTracks", {}, {}, { "" }, { "bpm" }, "name", true, {}, {}, false);
    ASSERT_EQ (view->getNumRows(), 1);
    EXPECT_EQ (view->getValue (0, "name"), "with");
    // Terms match part of the number's text: "12" is found in 120, "13" is not.
    view->setFilterTerms ({ "12" }, true);
    EXPECT_EQ (view->getNumRows(), 1);
    view->setFilterTerms ({ "13" }, true);
    EXPECT_EQ (view->getNumRows(), 0);
}

} // namespace
