/*
 * Checks the row class for one column of a session: reading, delayed and immediate saving,
 * copying, removal, description and the table's schema history. Each database test gets a session
 * from SetUp, adds rows with addColumn, wraps them with columnOf and reads the outcome through the
 * object or by SQL. Two rules shape the inputs: a session holds at most one row per column number,
 * and a chosen effect has to be a row of effects. Delayed saves run on a manual clock that the
 * test advances.
 */
#include "database/rows/SamplePackColumn.h"
#include "database/tests/SampleRowsFixture.h"

#include <gtest/gtest.h>

namespace pack_column_test
{
using rows_testing::id64;
using samples::SamplePackColumn;

class SamplePackColumnTest : public rows_testing::SampleRowsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture has to be set up first, since addGrid writes to its database. The grid
        // is needed just for the session it brings, to which each column row must refer.
        SampleRowsFixture::SetUp();
        session = queryValue ("SELECT sampleSessionId FROM sampleGrids WHERE id=" + juce::String (addGrid())).getLargeIntValue();
    }

    // Values in more replace the two set here when the names match. The result is -1 when the
    // table refuses the row, for example for a column number already taken in this session.
    int64_t addColumn (int column, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "sampleSessionId", id64 (session) }, { "columnNo", column } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail (SamplePackColumn::tableName, values);
    }

    std::unique_ptr<SamplePackColumn> columnOf (int64_t id)
    {
        auto item = db().getItem (SamplePackColumn::tableName, id);
        return item != nullptr ? std::make_unique<SamplePackColumn> (item) : nullptr;
    }

    // NULL comes back as the text NULL, so a test can tell it from 0 or an empty text. The column
    // name is pasted into the SQL as it stands.
    juce::String stored (const juce::String& column, int64_t id)
    {
        return queryValue ("SELECT ifnull(" + column + ", 'NULL') FROM samplePackColumns WHERE id=" + juce::String (id));
    }

    int64_t session = -1;
};

TEST_F (SamplePackColumnTest, ReadsEveryColumn)
{
    const auto effect = db().insertOrFail ("effects", { { "name", "Freezer" } });
    const auto id = addColumn (3, { { "level", 0.8 }, { "effectXParam", 0.1 }, { "effectYParam", 0.2 },
                                    { "effectId", id64 (effect) }, { "effectLockParam", 1 }, { "filter", 0.3 },
                                    { "eqBass", 0.4 }, { "eqMid", 0.6 }, { "eqTreb", 0.7 }, { "isMute", 1 },
                                    { "isSolo", 1 }, { "colorId", 5 } });
    const auto column = columnOf (id);
    EXPECT_EQ (column->getSampleSessionId(), session);
    EXPECT_EQ (column->getColumnNo(), 3);
    EXPECT_EQ (column->getLevel(), 0.8);
    EXPECT_EQ (column->getEffectXParam(), 0.1);
    EXPECT_EQ (column->getEffectYParam(), 0.2);
    EXPECT_EQ (column->getEffectId(), effect);
    EXPECT_TRUE (column->getEffectLockParam());
    EXPECT_EQ (column->getFilter(), 0.3);
    EXPECT_EQ (column->getEqBass(), 0.4);
    EXPECT_EQ (column->getEqMid(), 0.6);
    EXPECT_EQ (column->getEqTreb(), 0.7);
    EXPECT_TRUE (column->isMute());
    EXPECT_TRUE (column->isSolo());
    EXPECT_EQ (column->getColorId(), 5);
}

// A stored 2 reads as muted and soloed but not as locked: the first two test for non-zero, the
// lock for exactly 1.
TEST_F (SamplePackColumnTest, MuteAndSoloAreAnyNonZeroValueTheLockOnlyOne)
{
    struct Case
    {
        int stored;
        bool flag;
        bool lock;
    };
    int column = 0;
    for (const auto c : { Case { 0, false, false }, Case { 1, true, true }, Case { 2, true, false }, Case { -1, true, false } })
    {
        SCOPED_TRACE (c.stored);
        const auto row = columnOf (addColumn (column++, { { "isMute", c.stored }, { "isSolo", c.stored },
                                                          { "effectLockParam", c.stored } }));
        EXPECT_EQ (row->isMute(), c.flag);
        EXPECT_EQ (row->isSolo(), c.flag);
        EXPECT_EQ (row->getEffectLockParam(), c.lock);
    }
}

TEST_F (SamplePackColumnTest, ANewRowTakesTheColumnDefaults)
{
    // The insert names only the session and the column number, so the remaining values come from
    // the table's DEFAULT clauses.
    const auto column = columnOf (addColumn (0));
    EXPECT_EQ (column->getLevel(), 1.0);
    EXPECT_EQ (column->getFilter(), 0.5);
    EXPECT_EQ (column->getEqTreb(), 0.5);
    EXPECT_EQ (column->getEffectId(), 0);
    EXPECT_EQ (column->getColorId(), -1);
    EXPECT_FALSE (column->isMute());
}

TEST_F (SamplePackColumnTest, SettersSaveEveryColumnAfterTheDelay)
{
    const auto effect = db().insertOrFail ("effects", { { "name", "Crush" } });
    const auto id = addColumn (2);
    {
        const auto column = columnOf (id);
        EXPECT_TRUE (column->setLevel (0.25, true));
        // Doubles from 0.5 to 1 lie 2^-53 apart, so this is the very next value after 0.5. An
        // exact comparison would take it for a change; the setter reports none, and the filter
        // stays 0.5 in the row.
        EXPECT_FALSE (column->setFilter (0.5 + 0x1.0p-53, true));
        EXPECT_TRUE (column->setEqMid (0.125, true));
        EXPECT_TRUE (column->setEffectId (effect, true));
        EXPECT_TRUE (column->setIsSolo (true, true));
        EXPECT_TRUE (column->setColorId (11, true));
        // One tick short of 5000 the row still has its old level; the next tick runs the save and
        // writes what the setters changed.
        timers.advance (4999);
        EXPECT_EQ (stored ("level", id), "1.0");
        timers.advance (1);
    }
    EXPECT_EQ (query ("SELECT level, eqMid, effectId, isSolo, colorId, filter FROM samplePackColumns WHERE id=" + juce::String (id)),
               juce::StringArray ({ "0.25|0.125|" + juce::String (effect) + "|1|11|0.5" }));
}

TEST_F (SamplePackColumnTest, AClearedEffectIsStoredAsNullWithTheOtherChanges)
{
    const auto effect = db().insertOrFail ("effects", { { "name", "Crush" } });
    const auto id = addColumn (0, { { "effectId", id64 (effect) } });
    const auto column = columnOf (id);
    // The id -1 stands for no effect. Written as such it would break the foreign key to effects,
    // so the save stores NULL, and the level changed beside it still gets through.
    column->setEffectId (-1, false);
    column->setLevel (0.3, false);
    ASSERT_TRUE (column->saveNow());
    EXPECT_EQ (stored ("effectId", id), "NULL");
    EXPECT_EQ (stored ("level", id), "0.3");

    // Unlike the save, the copy ends with 0, the column's default, for a cleared effect. The new
    // column number is needed because the original occupies its own.
    column->setEffectId (-1, false);
    const auto copy = column->duplicate ({ { "columnNo", 1 } });
    ASSERT_GE (copy, 0);
    EXPECT_EQ (stored ("effectId", copy), "0");
}

TEST_F (SamplePackColumnTest, OneRowPerColumnOfASession)
{
    const auto id = addColumn (4, { { "level", 0.6 } });
    // UNIQUE(sampleSessionId,columnNo) refuses this second row. A plain duplicate fails for the
    // same reason, as it would repeat the original's number; so does an override that names 4
    // again.
    EXPECT_EQ (addColumn (4), -1);

    const auto column = columnOf (id);
    EXPECT_EQ (column->duplicate(), -1);
    EXPECT_EQ (column->duplicate ({ { "columnNo", 4 } }), -1);

    const auto copy = column->duplicate ({ { "columnNo", 5 } });
    ASSERT_GE (copy, 0);
    EXPECT_EQ (stored ("level", copy), "0.6");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePackColumns"), "2");
}

TEST_F (SamplePackColumnTest, RemoveDeletesTheRow)
{
    const auto id = addColumn (0);
    ASSERT_TRUE (columnOf (id)->remove());
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePackColumns"), "0");
}

TEST_F (SamplePackColumnTest, DescriptionGivesFilterAndBandsFromMinusOneToOne)
{
    const auto reactor = db().insertOrFail ("effects", { { "name", "Bliss" } });
    const auto id = addColumn (7, { { "level", 0.9 }, { "effectXParam", 0.2 }, { "effectYParam", 0.8 },
                                    { "effectId", id64 (reactor) }, { "effectLockParam", 1 }, { "filter", 0.75 },
                                    { "eqBass", 0.5 }, { "eqMid", 0.0 }, { "eqTreb", 0.1 }, { "isMute", 1 },
                                    { "colorId", 3 } });
    // The row holds just the effect's id, so the caller hands in the lookup that turns it into a
    // name.
    const auto names = [this] (int64_t effectId) { return db().getItem ("effects", effectId)->getValue ("name").toString(); };
    const auto description = columnOf (id)->toDescription (names);

    // Properties come out in the order they were set, so this comparison fixes the order of the
    // keys too. The row is muted, yet neither mute nor solo is among them.
    juce::StringArray keys;
    for (const auto& property : description.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    EXPECT_EQ (keys, juce::StringArray ({ "col", "level", "effect_x", "effect_y", "effect_name", "effect_lock", "filter",
                                          "eq_bass", "eq_mid", "eq_treb", "colorId" }));
    EXPECT_EQ (static_cast<int> (description["col"]), 7);
    EXPECT_EQ (static_cast<double> (description["level"]), 0.9);
    EXPECT_EQ (static_cast<double> (description["effect_x"]), 0.2);
    EXPECT_EQ (static_cast<double> (description["effect_y"]), 0.8);
    EXPECT_EQ (description["effect_name"].toString(), "Bliss");
    EXPECT_TRUE (description["effect_lock"].isBool());
    EXPECT_EQ (static_cast<int> (description["colorId"]), 3);

    // A stored value v from 0 to 1 is given as 2v - 1: the filter's 0.75 becomes 0.5, the middle
    // 0.5 becomes 0 and 0 becomes -1.
    struct Case
    {
        const char* key;
        double expected;
    };
    // Single precision: 2 × 0.1 − 1 is the float nearest −0.8, not the double.
    for (const auto c : { Case { "filter", 0.5 }, Case { "eq_bass", 0.0 }, Case { "eq_mid", -1.0 },
                          Case { "eq_treb", static_cast<double> (-0.8f) } })
    {
        SCOPED_TRACE (c.key);
        EXPECT_TRUE (description[c.key].isDouble());
        EXPECT_EQ (static_cast<double> (description[c.key]), c.expected);
    }
}

TEST (SamplePackColumnColours, DefaultColourIdPerColumn)
{
    struct Case
    {
        int column;
        int colourId;
    };
    // Columns 0 to 9 have a colour id each; 10, 12 and -1 lie outside that range and get 0.
    const Case cases[] = { { 0, 9 }, { 1, 13 }, { 2, 14 }, { 3, 2 }, { 4, 1 },  { 5, 10 },  { 6, 6 },
                           { 7, 4 }, { 8, 8 },  { 9, 7 },  { 10, 0 }, { 12, 0 }, { -1, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.column);
        EXPECT_EQ (SamplePackColumn::defaultColorIdForColumn (c.column), c.colourId);
    }
}

//==============================================================================
TEST (SamplePackColumnSchema, CreateStatement)
{
    const samples::Edition edition;
    const auto create = SamplePackColumn::createStatements (edition);
    ASSERT_EQ (create.size(), 1u);
    // The text is compared whole, so a changed default, column order or constraint fails here.
    // Databases already on disk keep the layout they were made with, hence a change to this text
    // needs a matching migration step.
    EXPECT_EQ (create[0].sql,
               "CREATE TABLE samplePackColumns (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,sampleSessionId integer NOT NULL,"
               "columnNo integer NOT NULL,level double DEFAULT(1.0),effectXParam double DEFAULT(0.5),"
               "effectYParam double DEFAULT(0.5),effectId integer DEFAULT(0),effectLockParam integer DEFAULT(0),"
               "filter double DEFAULT(0.5),eqBass double DEFAULT(0.5),eqMid double DEFAULT(0.5),eqTreb double DEFAULT(0.5),"
               "isMute integer DEFAULT(0),isSolo integer DEFAULT(0),colorId integer DEFAULT(-1),"
               "UNIQUE(sampleSessionId,columnNo),"
               "FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE,"
               "FOREIGN KEY (effectId) REFERENCES effects (id));");
    EXPECT_TRUE (SamplePackColumn::initialData (edition).empty());
}

TEST (SamplePackColumnSchema, MigrationStepsPerStoredVersion)
{
    const samples::Edition edition;
    const juce::String mute = "ALTER table samplePackColumns ADD COLUMN isMute integer DEFAULT(0);";
    const juce::String solo = "ALTER table samplePackColumns ADD COLUMN isSolo integer DEFAULT(0);";
    // The session column is added without NOT NULL, since SQLite refuses to add such a column
    // without a default. The rebuild afterwards brings in the constraint.
    const juce::String session = "ALTER TABLE samplePackColumns ADD sampleSessionId integer";
    const juce::String colour = "ALTER TABLE samplePackColumns ADD colorId integer DEFAULT(-1)";
    // Naming the columns on both sides of the copy makes it independent of their order in the old
    // table, where the added ones stand at the end.
    const juce::String columns = "id, sampleSessionId, columnNo, level, effectXParam, effectYParam, effectId, "
                                 "effectLockParam, filter, eqBass, eqMid, eqTreb, isMute, isSolo, colorId";
    // SQLite's ALTER TABLE cannot add the table's UNIQUE rule, so the table is built anew.
    // Renaming comes first to free the name, and the old table goes only after its rows have been
    // copied.
    const juce::StringArray rebuild { "ALTER TABLE samplePackColumns RENAME TO samplePackColumns_old;",
                                      SamplePackColumn::createStatements (edition)[0].sql,
                                      "INSERT INTO samplePackColumns(" + columns + ") SELECT " + columns
                                          + " FROM samplePackColumns_old;",
                                      "DROP TABLE samplePackColumns_old;" };
    struct Case
    {
        int version;
        juce::StringArray before, after;
    };
    // Version 0 lacks the mute and solo columns, so it gets four additions; versions 1 and 9 get
    // the other two. All three are rebuilt afterwards, while for 10 and 16 both lists are empty.
    const Case cases[] = {
        { 0, { mute, solo, session, colour }, rebuild },
        { 1, { session, colour }, rebuild },
        { 9, { session, colour }, rebuild },
        { 10, {}, {} },
        { 16, {}, {} },
    };
    const auto texts = [] (const samples::SqlStatements& statements)
    {
        juce::StringArray result;
        for (const auto& s : statements)
            result.add (s.sql);
        return result;
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        EXPECT_EQ (texts (SamplePackColumn::beforeMigration (edition, c.version)), c.before);
        EXPECT_EQ (texts (SamplePackColumn::afterMigration (edition, c.version)), c.after);
    }
}

TEST (SamplePackColumnSchema, AVersionZeroTableEndsInTheCurrentLayoutWithItsRows)
{
    quelbrane_testing::TempFolder temp;
    samples::Database database (temp.file ("old.quelbranedb"));
    ASSERT_TRUE (database.isOpen());
    ASSERT_TRUE (database.execute ({ "PRAGMA foreign_keys = OFF", {} }));
    ASSERT_TRUE (database.execute ({ "CREATE TABLE samplePackColumns (id integer PRIMARY KEY AUTOINCREMENT NOT NULL,"
                                     "samplePackId integer NOT NULL,columnNo integer NOT NULL,level double DEFAULT(1.0),"
                                     "effectXParam double DEFAULT(0.5),effectYParam double DEFAULT(0.5),"
                                     "effectId integer DEFAULT(0),effectLockParam integer DEFAULT(0),"
                                     "filter double DEFAULT(0.5),eqBass double DEFAULT(0.5),eqMid double DEFAULT(0.5),"
                                     "eqTreb double DEFAULT(0.5),UNIQUE(samplePackId,columnNo))",
                                     {} }));
    ASSERT_TRUE (database.execute ({ "INSERT INTO samplePackColumns (samplePackId, columnNo, level) VALUES (1, 0, 0.8), (1, 1, 0.6)", {} }));

    // The three steps share one transaction, so rows are not left in a half-built layout if one
    // fails.
    samples::Database::Transaction transaction (database);
    ASSERT_TRUE (database.executeAll (SamplePackColumn::beforeMigration ({}, 0)));
    // The old-pack migration's share: the rows move to the pack's new session.
    ASSERT_TRUE (database.execute ({ "UPDATE samplePackColumns SET sampleSessionId = 5 WHERE samplePackId = 1", {} }));
    // The rebuilt table declares sampleSessionId NOT NULL. A row that the update had missed would
    // still hold NULL and make the copy fail, so the rows must have their session before this
    // call.
    ASSERT_TRUE (database.executeAll (SamplePackColumn::afterMigration ({}, 0)));
    ASSERT_TRUE (transaction.commit());

    const auto rows = database.selectItems (SamplePackColumn::tableName, {}, "columnNo");
    ASSERT_EQ (rows.size(), 2u);
    SamplePackColumn first (rows[0]);
    EXPECT_EQ (first.getSampleSessionId(), 5);
    EXPECT_EQ (first.getLevel(), 0.8);
    EXPECT_FALSE (first.isMute());
    EXPECT_EQ (first.getColorId(), -1);
    EXPECT_FALSE (rows[1]->getValues().contains ("samplePackId"));
    // The rebuilt table carries the one-row-per-column rule of the current layout.
    EXPECT_EQ (database.insertOrFail (SamplePackColumn::tableName, { { "sampleSessionId", 5 }, { "columnNo", 1 } }), -1);
    EXPECT_GE (database.insertOrFail (SamplePackColumn::tableName, { { "sampleSessionId", 5 }, { "columnNo", 2 } }), 0);
}
} // namespace pack_column_test
