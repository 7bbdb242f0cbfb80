/*
 * Exercises the Database calls that build SQL from table names, column names and value sets, on
 * three small tables made anew for each test. Results are checked through items and ids, and
 * through a hand-written statement where the stored type matters. A StatementCounter proves that
 * some requests are refused before any SQL runs, and a listener on a live item shows how updates
 * and deletes reach objects already handed out. The later tests cover running lists of statements,
 * with and without a transaction around them.
 */
#include "database/tests/DatabaseFixture.h"
#include "database/tests/StatementCounter.h"
#include "database/sqlite/Statement.h"

#include <cmath>
#include <limits>

namespace
{
using samples::Database;

samples::SqlStatements builderTestTables()
{
    // The columns of names differ in declared type because items are read by that type. The UNIQUE
    // on name gives the insert tests their conflicts, yet SQLite lets many rows have a NULL name,
    // so rows inserted without one can stand side by side.
    return {
        { "CREATE TABLE names (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, name text UNIQUE, other text, "
          "count integer, level double, stamp DATETIME, flag boolean, ratio real, label char(20));",
          {} },
        { "CREATE TABLE samplePads (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, sampleGridId integer, rowNo integer);", {} },
        { "CREATE TABLE sampleSessions (id integer PRIMARY KEY AUTOINCREMENT NOT NULL, samplePackId integer);", {} },
    };
}

// Keeps a braced list inside parentheses, where its commas don't split the arguments of a gtest
// macro, and gives the list a definite type.
juce::NamedValueSet builderValues (std::initializer_list<juce::NamedValueSet::NamedValue> values)
{
    return juce::NamedValueSet (values);
}

// gtest makes a new fixture object for each test, so the names table starts empty every time. The
// row counts and the id comparisons below rely on that.
class DatabaseBuildersTest : public samples_testing::DatabaseFixture
{
protected:
    DatabaseBuildersTest() { createDatabase (samples_testing::testEdition(), builderTestTables(), {}); }

    // What SQLite holds, read without the builders.
    juce::String storedType (const juce::String& column, int64_t id)
    {
        // A column name can't be bound as an argument, so it is joined into the text and only the
        // id is bound. typeof gives SQLite's storage class, "null" for NULL, which an item can't
        // show because it turns NULL into empty text or zero.
        sqlite_wrapper::Statement s (db().getConnection(), "SELECT id, typeof(" + column + ") FROM names WHERE id=?");
        EXPECT_TRUE (db().getConnection().prepare (s));
        s.bindInt64 (id);
        s.reset();
        EXPECT_TRUE (s.next() && s.hasRow());
        return s.readText();
    }
};

// Copies the item's values during the reload call itself, so a test can tell that the item was
// already refreshed when its listeners heard of it.
class CountingItemListener : public Database::DatabaseItem::Listener
{
public:
    void reload (const Database::ItemPtr& item) override
    {
        ++reloads;
        valuesSeen = item->getValues();
    }
    void removed (const Database::ItemPtr&) override { ++removals; }

    int reloads = 0, removals = 0;
    juce::NamedValueSet valuesSeen;
};

TEST_F (DatabaseBuildersTest, TextsComeBackExactlyAndAreFoundByTheSameText)
{
    // The texts cover quotes of both kinds, column names, SQL comment and placeholder signs, LIKE
    // wildcards, a backslash, UTF-8 bytes, a line break and outer spaces. Each must be different,
    // because name is UNIQUE.
    const char* texts[] = {
        "plain", "it's", "\"double\"", "'both' \"kinds\"", "id", "name", "other",
        "x'); DROP TABLE names; --", "back\\slash", "caf\xc3\xa9 \xe2\x99\xab", "?", "%_", "line\nbreak", " padded ",
    };
    for (const char* raw : texts)
    {
        const auto text = juce::String::fromUTF8 (raw);
        const auto id = db().insertOrFail ("names", builderValues ({ { "name", text }, { "other", text } }));
        ASSERT_GT (id, 0) << raw;
        auto item = db().getItem ("names", id);
        ASSERT_NE (item, nullptr);
        EXPECT_EQ (item->getValue ("name").toString(), text);
        EXPECT_EQ (item->getValue ("other").toString(), text);
        // Only an exact comparison gives this id: "%_" taken as a pattern would also match the
        // rows inserted before it.
        EXPECT_EQ (db().findId ("names", builderValues ({ { "name", text } })), id) << raw;
        // The terms come in the reverse of the insert's order, which must not change which value
        // belongs to which column.
        EXPECT_EQ (db().findId ("names", builderValues ({ { "other", text }, { "name", text } })), id) << raw;
    }
    // One row per text also shows that the DROP TABLE text was stored and not run.
    EXPECT_EQ (db().selectItems ("names", {}).size(), std::size (texts));
}

TEST_F (DatabaseBuildersTest, AValueEqualToAColumnNameIsTheTextNotTheColumn)
{
    // In this row both columns hold "a", so a condition comparing other with the column name would
    // pick it. Comparing with the text 'name' picks the second row instead.
    const auto named = db().insertOrFail ("names", builderValues ({ { "name", "a" }, { "other", "a" } }));
    const auto literal = db().insertOrFail ("names", builderValues ({ { "name", "b" }, { "other", "name" } }));
    EXPECT_EQ (db().findId ("names", builderValues ({ { "other", "name" } })), literal);
    const auto items = db().selectItems ("names", builderValues ({ { "other", "name" } }));
    ASSERT_EQ (items.size(), 1u);
    EXPECT_EQ (items[0]->getId(), literal);
    EXPECT_NE (named, literal);
}

TEST_F (DatabaseBuildersTest, FindIdWithNoTermsGivesMinusOneWithoutAQuery)
{
    db().insertOrFail ("names", builderValues ({ { "name", "x" } }));
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    EXPECT_EQ (db().findId ("names", {}), -1);
    // A set whose only value is void counts as having no terms, so it gives -1 just like the empty
    // set.
    EXPECT_EQ (db().findId ("names", builderValues ({ { "name", juce::var() } })), -1);
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (DatabaseBuildersTest, NamesThatAreNotIdentifiersFailWithoutAQuery)
{
    // Inserted before the counter exists, so the count covers only the refused calls.
    const auto id = db().insertOrFail ("names", builderValues ({ { "name", "x" } }));
    samples_testing::StatementCounter counter (db().getConnection().getHandle());
    const juce::String badTable = "names; DROP TABLE names";
    // Put into a WHERE as it stands, this name would read "name=name OR 1" and hold for every row,
    // so an update or delete would touch the whole table.
    const auto badColumn = builderValues ({ { "name=name OR 1", "x" } });

    // Each call refuses in its own return type: null, an empty list, -1, false or empty text. For
    // update, the names in the values and in the where set are checked alike.
    EXPECT_EQ (db().getItem (badTable, id), nullptr);
    EXPECT_TRUE (db().selectItems (badTable, {}).empty());
    EXPECT_TRUE (db().selectItems ("names", badColumn).empty());
    EXPECT_TRUE (db().selectItems ("names", {}, "name; DELETE FROM names").empty());
    EXPECT_EQ (db().findId ("names", badColumn), -1);
    EXPECT_EQ (db().insertOrFail (badTable, builderValues ({ { "name", "y" } })), -1);
    EXPECT_EQ (db().insertOrFail ("names", badColumn), -1);
    EXPECT_FALSE (db().update ("names", badColumn, builderValues ({ { "id", samples::toVar (id) } })));
    EXPECT_FALSE (db().update ("names", builderValues ({ { "name", "z" } }), badColumn));
    EXPECT_FALSE (db().deleteRows (badTable, {}));
    EXPECT_FALSE (db().deleteRows ("names", badColumn));
    EXPECT_TRUE (db().getDistinctValues ("names", "name FROM names --", true).isEmpty());
    EXPECT_TRUE (db().makeUniqueColumnValue ("names", "1name", "x").isEmpty());
    EXPECT_EQ (counter.count(), 0);
    // Comes after the count because this read runs a statement of its own. It shows that the table
    // and its row are still there.
    EXPECT_NE (db().getItem ("names", id), nullptr);
}

TEST_F (DatabaseBuildersTest, MakeUniqueNameCountsPastTheNamesInUse)
{
    EXPECT_EQ (db().makeUniqueName ("names", "B"), "B");
    db().insertOrFail ("names", builderValues ({ { "name", "B" } }));
    // The plain name is tried first, then numbers from 1: with "B" taken the answer is "B (1)",
    // and with that taken too it is "B (2)".
    EXPECT_EQ (db().makeUniqueName ("names", "B"), "B (1)");
    db().insertOrFail ("names", builderValues ({ { "name", "B (1)" } }));
    EXPECT_EQ (db().makeUniqueName ("names", "B"), "B (2)");
    db().insertOrFail ("names", builderValues ({ { "other", "O" } }));
    EXPECT_EQ (db().makeUniqueColumnValue ("names", "other", "O"), "O (1)");
    // Only the column asked about counts. "O" is in use in other but still free in name.
    EXPECT_EQ (db().makeUniqueName ("names", "O"), "O");
}

TEST_F (DatabaseBuildersTest, GetItemOfAMissingRowGivesNullAndLeavesTheItemToRefill)
{
    const auto id = db().insertOrFail ("names", builderValues ({ { "name", "kept" } }));
    auto item = db().getItem ("names", id);
    ASSERT_NE (item, nullptr);
    EXPECT_EQ (db().getItem ("names", id + 100), nullptr);

    ASSERT_TRUE (db().deleteRows ("names", builderValues ({ { "id", samples::toVar (id) } })));
    // The third argument is an existing item to refill. When the row is gone the call gives null
    // and the item keeps its last values, so the returned pointer has to be checked and not the
    // item.
    EXPECT_EQ (db().getItem ("names", id, item), nullptr);
    EXPECT_EQ (item->getValue ("name").toString(), "kept");
}

TEST_F (DatabaseBuildersTest, ColumnsReadByTheirDeclaredType)
{
    // 2^40 + 1 is 1099511627777, which cut to 32 bits would be 1.
    const int64_t bigCount = (static_cast<int64_t> (1) << 40) + 1;
    const int64_t stamp = static_cast<int64_t> (4102444800000); // 2100 in milliseconds
    const auto full = db().insertOrFail ("names", builderValues ({ { "name", "full" }, { "count", samples::toVar (bigCount) }, { "level", 0.5 },
                                                        { "stamp", samples::toVar (stamp) }, { "flag", true }, { "ratio", 0.25 },
                                                        { "label", "L" } }));
    const auto empty = db().insertOrFail ("names", {});
    ASSERT_GT (empty, full);

    auto item = db().getItem ("names", full);
    ASSERT_NE (item, nullptr);
    const auto values = item->getValues();
    // Checks the kind of the var as well as its value, since a double could hold this number too.
    EXPECT_TRUE (values["count"].isInt64());
    EXPECT_EQ (static_cast<juce::int64> (values["count"]), bigCount);
    EXPECT_EQ (static_cast<double> (values["level"]), 0.5);
    EXPECT_EQ (static_cast<juce::int64> (values["stamp"]), stamp);
    EXPECT_EQ (static_cast<double> (values["ratio"]), 0.25);
    EXPECT_EQ (values["label"].toString(), "L");
    // The boolean column was given a value but is left out of the item's values. The id is left
    // out as well and is reached through getId.
    EXPECT_FALSE (values.contains ("flag"));
    EXPECT_FALSE (values.contains ("id"));

    auto nulls = db().getItem ("names", empty);
    ASSERT_NE (nulls, nullptr);
    // NULL comes back as empty text or as zero according to the column's type, so a caller can't
    // tell it from a stored "" or 0.
    EXPECT_TRUE (nulls->getValue ("name").isString());
    EXPECT_EQ (nulls->getValue ("name").toString(), "");
    EXPECT_EQ (static_cast<juce::int64> (nulls->getValue ("count")), 0);
    EXPECT_EQ (static_cast<double> (nulls->getValue ("level")), 0.0);
}

TEST_F (DatabaseBuildersTest, NonFiniteDoublesAndVoidAreStoredAsNull)
{
    // Both columns start with real values, so the nulls found below must come from the update.
    const auto id = db().insertOrFail ("names", builderValues ({ { "name", "n" }, { "level", 1.0 }, { "count", 3 } }));
    ASSERT_TRUE (db().update ("names", builderValues ({ { "level", std::numeric_limits<double>::quiet_NaN() }, { "count", juce::var() } }),
                              builderValues ({ { "id", samples::toVar (id) } })));
    EXPECT_EQ (storedType ("level", id), "null");
    EXPECT_EQ (storedType ("count", id), "null");
    // SQLite itself binds NaN as NULL but would keep infinity as a real, so infinity needs a check
    // of its own.
    ASSERT_TRUE (db().update ("names", builderValues ({ { "level", std::numeric_limits<double>::infinity() } }), builderValues ({ { "id", samples::toVar (id) } })));
    EXPECT_EQ (storedType ("level", id), "null");

    // A void in a where set matches NULL.
    EXPECT_EQ (db().selectItems ("names", builderValues ({ { "count", juce::var() } })).size(), 1u);
    // NaN is not void, so findId doesn't drop it as a missing term. It is matched as NULL and
    // finds the row.
    EXPECT_EQ (db().findId ("names", builderValues ({ { "level", std::nan ("") } })), id);
}

TEST_F (DatabaseBuildersTest, InsertsGiveTheNewIdOrMinusOne)
{
    // An empty value set still makes a row, with its columns left NULL.
    const auto first = db().insertOrFail ("names", {});
    EXPECT_GT (first, 0);
    const auto named = db().insertOrFail ("names", builderValues ({ { "name", "unique" } }));
    EXPECT_EQ (named, first + 1);
    EXPECT_EQ (db().insertOrFail ("names", builderValues ({ { "name", "unique" } })), -1);
    EXPECT_EQ (db().insertOrAbort ("names", builderValues ({ { "name", "unique" } })), -1);
    // An ignored insert adds no row, and SQLite's last insert id would still be that of an earlier
    // one. The result must therefore be -1 and not an old id.
    EXPECT_EQ (db().insertOrIgnore ("names", builderValues ({ { "name", "unique" } })), -1);
    EXPECT_GT (db().insertOrIgnore ("names", builderValues ({ { "name", "other" } })), named);
    // REPLACE deletes the conflicting row and inserts a new one. AUTOINCREMENT never reuses an id,
    // so the name now belongs to a higher id and the old id is gone.
    const auto replaced = db().insertOrReplace ("names", builderValues ({ { "name", "unique" }, { "other", "again" } }));
    EXPECT_GT (replaced, named);
    EXPECT_EQ (db().findId ("names", builderValues ({ { "name", "unique" } })), replaced);
    EXPECT_EQ (db().insertOrFail ("missingTable", {}), -1);
}

TEST_F (DatabaseBuildersTest, UpdateOfALiveItemRefreshesItAndCallsReload)
{
    const auto id = db().insertOrFail ("names", builderValues ({ { "name", "before" }, { "count", 1 } }));
    auto item = db().getItem ("names", id);
    ASSERT_NE (item, nullptr);
    CountingItemListener listener;
    item->addListener (&listener);

    // The item is not fetched again: the update refreshes the object the test already holds. count
    // wasn't in the update and stays 1.
    ASSERT_TRUE (db().update ("names", builderValues ({ { "name", "after" } }), builderValues ({ { "id", samples::toVar (id) } })));
    EXPECT_EQ (listener.reloads, 1);
    EXPECT_EQ (listener.valuesSeen["name"].toString(), "after");
    EXPECT_EQ (item->getValue ("name").toString(), "after");
    EXPECT_EQ (static_cast<int> (item->getValue ("count")), 1);

    // No row has this id. An update that matches nothing still succeeds, and the item of the other
    // row gets no reload.
    ASSERT_TRUE (db().update ("names", builderValues ({ { "count", 2 } }), builderValues ({ { "id", samples::toVar (id + 1) } })));
    EXPECT_EQ (listener.reloads, 1);
    // The listener was declared after the item and is destroyed before it, so it must be taken off
    // first.
    item->removeListener (&listener);
}

TEST_F (DatabaseBuildersTest, UpdateWithNoValuesFailsAndDeleteWithNoWhereTakesEveryRow)
{
    const auto a = db().insertOrFail ("names", builderValues ({ { "name", "a" } }));
    db().insertOrFail ("names", builderValues ({ { "name", "b" } }));
    // An empty value set is refused, whereas an empty where set, as in the delete below, means the
    // whole table.
    EXPECT_FALSE (db().update ("names", {}, builderValues ({ { "id", samples::toVar (a) } })));

    auto item = db().getItem ("names", a);
    CountingItemListener listener;
    item->addListener (&listener);
    ASSERT_TRUE (db().deleteRows ("names", {}));
    EXPECT_TRUE (db().selectItems ("names", {}).empty());
    // The listener sits on the item of one row only, so it hears one removal although two rows
    // went. The item keeps its values afterwards.
    EXPECT_EQ (listener.removals, 1);
    EXPECT_EQ (item->getValue ("name").toString(), "a");
    item->removeListener (&listener);
}

TEST_F (DatabaseBuildersTest, SelectItemsFollowsTheWhereAndTheOrder)
{
    for (const auto& [name, count] : { std::pair { "c", 1 }, std::pair { "a", 2 }, std::pair { "b", 1 } })
        db().insertOrFail ("names", builderValues ({ { "name", name }, { "count", count } }));

    const auto byName = db().selectItems ("names", builderValues ({ { "count", 1 } }), "name DESC");
    ASSERT_EQ (byName.size(), 2u);
    EXPECT_EQ (byName[0]->getValue ("name").toString(), "c");
    EXPECT_EQ (byName[1]->getValue ("name").toString(), "b");

    // Sorted by count and then name the rows are b (1), c (1), a (2), while they were inserted as
    // c, a, b.
    const auto all = db().selectItems ("names", {}, "count, name");
    ASSERT_EQ (all.size(), 3u);
    EXPECT_EQ (all[0]->getValue ("name").toString(), "b");
    EXPECT_EQ (all[2]->getValue ("name").toString(), "a");
    // A failed query gives an empty list, the same as a query that finds nothing.
    EXPECT_TRUE (db().selectItems ("missingTable", {}).empty());
}

TEST_F (DatabaseBuildersTest, DistinctValuesAreTheTextValuesOfTheColumn)
{
    // "flag" keeps what it is given as it is: texts, integers and NULL side by side.
    for (const char* flag : { "p", "q", "p" })
        db().insertOrFail ("names", builderValues ({ { "flag", flag } }));
    // This 5 is stored as an integer, so both results below leave it out, as they do the NULL of
    // the next row. The flag false keeps the repeated "p".
    db().insertOrFail ("names", builderValues ({ { "flag", 5 } }));
    db().insertOrFail ("names", {});

    EXPECT_EQ (db().getDistinctValues ("names", "flag", true), juce::StringArray ({ "p", "q" }));
    EXPECT_EQ (db().getDistinctValues ("names", "flag", false), juce::StringArray ({ "p", "q", "p" }));
}

TEST_F (DatabaseBuildersTest, NamedQueriesReadTheirTables)
{
    const auto pad = db().insertOrFail ("samplePads", builderValues ({ { "sampleGridId", 3 }, { "rowNo", 0 } }));
    // A pad of another grid, which the query for grid 3 must leave out.
    db().insertOrFail ("samplePads", builderValues ({ { "sampleGridId", 4 } }));
    const auto session = db().insertOrFail ("sampleSessions", builderValues ({ { "samplePackId", 9 } }));

    auto padItem = db().getPadItem (pad);
    ASSERT_NE (padItem, nullptr);
    EXPECT_EQ (padItem->getTable(), "samplePads");
    const auto pads = db().getPadsOfGrid (3);
    ASSERT_EQ (pads.size(), 1u);
    EXPECT_EQ (pads[0]->getId(), pad);
    const auto sessions = db().getSessionsOfPack (9);
    ASSERT_EQ (sessions.size(), 1u);
    EXPECT_EQ (sessions[0]->getId(), session);
    EXPECT_TRUE (db().getSessionsOfPack (10).empty());
    EXPECT_EQ (db().getPackItem (1), nullptr);
}

TEST_F (DatabaseBuildersTest, CreateTablesIsOneTransaction)
{
    const samples::SqlStatements create {
        { "CREATE TABLE first (id integer PRIMARY KEY, name text NOT NULL);", {} },
        { "", {} },
    };
    // The second seed binds NULL to a NOT NULL column, so it fails when the table and its first
    // row already exist. The empty text among the create statements is no failure, as the second
    // createTables call shows.
    const samples::SqlStatements seeds {
        { "INSERT INTO first (name) VALUES (?)", { "fine" } },
        { "INSERT INTO first (name) VALUES (?)", { juce::var() } },
    };
    EXPECT_FALSE (db().createTables (create, seeds));
    // The failed call must close its own transaction, or the next one would start inside it.
    EXPECT_FALSE (db().isInTransaction());
    // Nothing of the failed creation stayed: the table can be made again.
    EXPECT_TRUE (db().createTables (create, { seeds[0] }));
    EXPECT_GT (db().findId ("first", builderValues ({ { "name", "fine" } })), 0);
}

TEST_F (DatabaseBuildersTest, ExecuteAllSkipsEmptyTextsAndStopsAtTheFirstFailure)
{
    // The second "one" breaks the UNIQUE rule after the blank text has been skipped, so "three" is
    // never run.
    const samples::SqlStatements statements {
        { "INSERT INTO names (name) VALUES (?)", { "one" } },
        { "   ", {} },
        { "INSERT INTO names (name) VALUES (?)", { "one" } },
        { "INSERT INTO names (name) VALUES (?)", { "three" } },
    };
    EXPECT_FALSE (db().executeAll (statements));
    // Unlike createTables, executeAll undoes nothing here: the row inserted before the failure
    // stays. A caller that needs all or nothing has to open a transaction around it.
    EXPECT_GT (db().findId ("names", builderValues ({ { "name", "one" } })), 0);
    EXPECT_EQ (db().findId ("names", builderValues ({ { "name", "three" } })), -1);
}

// Keeps the last value given for each keyword, so a test can look it up by name.
class RecordingSkin : public samples::SkinKeywordSink
{
public:
    void setKeyword (const juce::String& name, const juce::String& value) override { keywords.set (name, value); }
    juce::NamedValueSet keywords;
};

TEST_F (DatabaseBuildersTest, TheSkinLearnsTheRowKeySeparator)
{
    RecordingSkin skin;
    db().skinChanged (skin);
    // The keyword is looked up with its braces, exactly as the database passes it.
    EXPECT_EQ (skin.keywords["{{APP_databaseSeparator}}"].toString(), "|");
}
} // namespace
