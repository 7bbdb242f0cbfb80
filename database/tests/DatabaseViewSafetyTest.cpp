/*
 * Checks that query text given to a view can read but not change the database, at three levels. A
 * view given a bad piece has to report it once and stay empty; a statement prepared as read-only
 * has to fail to compile if it does more than read; and the text checker has to rebuild accepted
 * conditions and joins with their literals as bound arguments. The view tests keep one known pack
 * in the database and look for it afterwards.
 */
#include "database/sqlite/Statement.h"
#include "database/tests/DatabaseFixture.h"
#include "database/tests/SqliteTool.h"
#include "database/view/DatabaseView.h"
#include "database/view/QueryText.h"

#include <gtest/gtest.h>

namespace
{
using samples::DatabaseView;

/** What a skin sets on a view, one piece at a time. */
struct SkinQuery
{
    // Names the case in failure messages; it never reaches the view.
    const char* what;
    juce::String table = "samplePads";
    // Empty pieces are left out of the query, so a case sets only the piece it is about.
    juce::String join = {}, sort = {}, distinct = {}, where = {}, userFilter = {}, filterColumn = {}, navigationColumn = {};
};

class DatabaseViewSafetyTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseViewSafetyTest()
    {
        db().setReady (true);
        view = db().createView();
        // Text and severity are added together, so the same index in both lists belongs to one
        // message.
        view->setConsoleWriter ([this] (const juce::String& text, int severity) {
            console.add (text);
            severities.add (severity);
        });
        // The row that has to survive the refused queries; later checks look for the name "Pack".
        const auto pack = db().insertOrFail ("samplePacks", { { "name", "Pack" } });
        EXPECT_GT (pack, 0);
    }

    ~DatabaseViewSafetyTest() override
    {
        // Null when a test has already handed the view back to close the database.
        if (view != nullptr)
            db().deleteView (view);
    }

    // Sets every piece, including the empty ones, so nothing of the previous case stays in the
    // view.
    void apply (const SkinQuery& q)
    {
        view->setWhereQuery (q.where);
        view->setUserFilter (q.userFilter.isEmpty() ? juce::StringArray() : juce::StringArray (q.userFilter), false);
        // A column is passed with one matching value, "1" for navigation and "a" for the filter.
        // Without a column, both lists of the pair are empty.
        view->setQuery (q.table, q.navigationColumn.isEmpty() ? juce::StringArray() : juce::StringArray ("1"),
                        q.navigationColumn.isEmpty() ? juce::StringArray() : juce::StringArray (q.navigationColumn),
                        q.filterColumn.isEmpty() ? juce::StringArray() : juce::StringArray ("a"),
                        q.filterColumn.isEmpty() ? juce::StringArray() : juce::StringArray (q.filterColumn), q.sort, true,
                        q.join, q.distinct, true);
    }

    DatabaseView* view = nullptr;
    juce::StringArray console;
    juce::Array<int> severities;
};

TEST_F (DatabaseViewSafetyTest, SkinTextThatIsNotAQueryGivesAMessageAndAnEmptyListAndChangesNothing)
{
    const SkinQuery attacks[] = {
        { .what = "table", .table = "samplePads; DROP TABLE samplePacks" },
        { .what = "table of the engine", .table = "sqlite_master" },
        { .what = "join", .join = "LEFT JOIN samplePacks ON 1=1; DROP TABLE samplePacks" },
        { .what = "join by subquery", .join = "LEFT JOIN (SELECT * FROM samplePacks) ON 1=1" },
        { .what = "sort", .sort = "id; DELETE FROM samplePacks" },
        { .what = "distinct", .distinct = "id) FROM samplePacks; --" },
        { .what = "where", .where = "id IN (SELECT id FROM samplePacks)" },
        { .what = "where with a function", .where = "load_extension('x')" },
        { .what = "user filter", .userFilter = "1=1) OR (1=1" },
        { .what = "filter column", .filterColumn = "name LIKE '%' OR 1" },
        { .what = "navigation column", .navigationColumn = "id=id; DROP TABLE samplePacks" },
    };
    for (const auto& attack : attacks)
    {
        console.clear();
        severities.clear();
        apply (attack);
        EXPECT_EQ (console.size(), 1) << attack.what;
        EXPECT_EQ (severities[0], 4) << attack.what;
        // `apply` asks for the wildcard row, but a refused query does not show even that one.
        EXPECT_EQ (view->getNumRows(), 0) << attack.what;
        EXPECT_EQ (view->getRowId (0), DatabaseView::noRowId) << attack.what;
        EXPECT_EQ (view->getValue (1, "name"), "") << attack.what;
    }
    // `console` was cleared for each case, so this is the message of the last one, the navigation
    // column.
    EXPECT_TRUE (console[0].contains ("samplePads")) << console[0];

    // The file is read with a separate program, so the result does not depend on the classes under
    // test.
    const auto tool = sqlite_tool::find();
    if (tool == juce::File())
        GTEST_SKIP() << "the sqlite3 command-line tool is not installed";
    // The view belongs to the database and has to go first. Clearing the pointer keeps the
    // destructor from deleting it again.
    db().deleteView (view);
    view = nullptr;
    // The database keeps its file locked while it is open.
    database.reset();
    EXPECT_EQ (sqlite_tool::run (tool, file, "SELECT name FROM samplePacks;"), "Pack");
    EXPECT_EQ (sqlite_tool::run (tool, file, "SELECT count(*) FROM sqlite_master WHERE name='samplePacks';"), "1");
    EXPECT_EQ (sqlite_tool::run (tool, file, "PRAGMA integrity_check;"), "ok");
}

TEST_F (DatabaseViewSafetyTest, AQueryThatPassesAfterARefusedOneShowsItsRows)
{
    apply ({ .what = "refused", .table = "samplePacks; DROP TABLE samplePacks" });
    ASSERT_EQ (view->getNumRows(), 0);
    apply ({ .what = "sound", .table = "samplePacks" });
    // The wildcard row at index 0 and the one pack at index 1. The earlier refusal left nothing
    // behind that blocks the view.
    EXPECT_EQ (view->getNumRows(), 2);
    EXPECT_EQ (view->getValue (1, "name"), "Pack");
}

/** Statements compiled to read only: what the authorizer lets through. */
class ReadOnlyStatementTest : public samples_testing::DatabaseFixture
{
protected:
    // Only prepares the statement and never steps it, so even a text that is accepted does not run
    // here.
    bool compiles (const juce::String& sql)
    {
        sqlite_wrapper::Statement statement (db().getConnection(), sql);
        return db().getConnection().prepareReadOnly (statement);
    }
};

TEST_F (ReadOnlyStatementTest, OnlyReadingCompiles)
{
    const struct
    {
        const char* sql;
        bool compiles;
    } cases[] = {
        { "SELECT id, name FROM samplePacks WHERE name LIKE '%a%' ORDER BY name", true },
        { "SELECT COUNT(*) FROM samplePads LEFT JOIN sampleTracks ON samplePads.sampleTrackId = sampleTracks.id", true },
        { "PRAGMA table_info(samplePacks);", true },
        { "DELETE FROM samplePacks", false },
        { "INSERT INTO authors (name) VALUES ('x')", false },
        { "UPDATE samplePacks SET name='x'", false },
        { "DROP TABLE samplePacks", false },
        { "CREATE TABLE t (id integer)", false },
        { "ATTACH DATABASE '/tmp/other.db' AS other", false },
        { "PRAGMA foreign_keys=OFF", false },
        { "PRAGMA writable_schema=ON", false },
        { "BEGIN", false },
        { "SELECT 1; DROP TABLE samplePacks", false },
        { "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x+1 FROM c) SELECT x FROM c", false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (compiles (c.sql), c.compiles) << c.sql;

    // The ordinary path keeps writing.
    EXPECT_GT (db().insertOrFail ("authors", { { "name", "Writer" } }), 0);
    EXPECT_TRUE (db().getConnection().execute ("PRAGMA foreign_keys=ON"));
}

TEST (QueryTextCheckerTest, RebuildsWhatPassesWithBoundLiterals)
{
    // The tables and columns the checker accepts. A column of the main table may stand alone; one
    // of another table is written with its table name.
    const samples::QuerySchema schema { { "sampleTracks", { "id", "name", "styleId", "bpm" } },
                                        { "sampleStyle", { "id", "name" } } };
    const samples::QueryTextChecker checker ("sampleTracks", schema);
    const struct
    {
        const char* text;
        // Accepted text is rebuilt from its parts: single spaces, keywords in capitals, quotes
        // around names removed. Each literal becomes one "?", with its sign, so the condition with
        // -1, 'x' and 'y' has three arguments.
        const char* sql;
        int arguments;
    } cases[] = {
        { "bpm>=120 AND name LIKE 'a''b%'", "bpm >= ? AND name LIKE ?", 2 },
        { "(styleId = -1 OR styleId IS NULL) and not sampleStyle.name in ('x', 'y')",
          "( styleId = ? OR styleId IS NULL ) AND NOT sampleStyle.name IN ( ? , ? )", 3 },
        { "\"name\" <> ''", "name <> ?", 1 },
        { "sampleTracks.bpm", "sampleTracks.bpm", 0 },
    };
    for (const auto& c : cases)
    {
        juce::String problem;
        const auto checked = checker.condition (c.text, problem);
        ASSERT_TRUE (checked.has_value()) << c.text << ": " << problem;
        EXPECT_EQ (checked->sql, c.sql) << c.text;
        EXPECT_EQ (checked->arguments.size(), c.arguments) << c.text;
    }

    juce::String problem;
    const auto quoted = checker.condition ("name = 'it''s'", problem);
    ASSERT_TRUE (quoted.has_value());
    // The bound value is the text itself, with the doubled quote of the SQL literal turned back
    // into one.
    EXPECT_EQ (quoted->arguments[0].toString(), "it's");

    const auto joins = checker.joins ("left outer join sampleStyle on sampleTracks.styleId=sampleStyle.id", problem);
    ASSERT_TRUE (joins.has_value()) << problem;
    // Keywords are capitalised as in conditions, while table and column names keep their case.
    EXPECT_EQ (joins->sql, "LEFT OUTER JOIN sampleStyle ON sampleTracks.styleId = sampleStyle.id");
}

TEST (QueryTextCheckerTest, RefusesWhatIsOutsideItsGrammar)
{
    // This schema has no `bpm`, so a condition on that column is refused here although it passed
    // in the test above.
    const samples::QuerySchema schema { { "sampleTracks", { "id", "name" } }, { "sampleStyle", { "id", "name" } } };
    const samples::QueryTextChecker checker ("sampleTracks", schema);
    const char* const conditions[] = {
        "name = 'x' --",        "name = 'unterminated", "bpm = 1",          "sampleStyle.bpm = 1",
        "name = (SELECT 1)",    "name = x'00'",          "upper(name) = 'A'", "name = 1; DROP TABLE x",
        "name = 1 /* c */",     "name IS 'x'",           "name = 1e5",       "a.b.c = 1",
        "",                     "name =",
    };
    for (const auto* text : conditions)
    {
        juce::String problem;
        EXPECT_FALSE (checker.condition (text, problem).has_value()) << text;
        // A refusal has to say why, even for an empty text.
        EXPECT_TRUE (problem.isNotEmpty()) << text;
    }
    // In order: a table outside the schema, text after the condition, an unsupported kind of join,
    // an alias, and a join without ON.
    const char* const joins[] = {
        "LEFT JOIN samplePacks ON 1=1",
        "JOIN sampleStyle ON sampleStyle.id = 1 UNION SELECT 1",
        "NATURAL JOIN sampleStyle",
        "JOIN sampleStyle AS s ON s.id = 1",
        "JOIN sampleTracks",
    };
    for (const auto* text : joins)
    {
        juce::String problem;
        EXPECT_FALSE (checker.joins (text, problem).has_value()) << text;
    }
    // Only picks out the table names and checks nothing: `sampleKey` is found without an ON clause
    // and without a schema. Case, quotes, tabs and line breaks make no difference.
    EXPECT_EQ (samples::QueryTextChecker::joinedTables ("LEFT JOIN \"sampleStyle\" ON a=b\njoin\tsampleKey"),
               juce::StringArray ({ "sampleStyle", "sampleKey" }));
}
} // namespace
