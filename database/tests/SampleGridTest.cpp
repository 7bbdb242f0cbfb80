/*
 * Runs the grid row class against a real database and checks what loading, saving, copying,
 * removing and describing leave in the tables and on disk. Tests put rows in through the fixture's
 * helpers, wrap one with gridOf, act on the object and judge most results by SQL, so an object
 * that merely reported success would not pass. Sessions come into being through addGrid, which
 * hands back the grid's id; sessionOfGrid recovers the session from it. The schema test at the end
 * needs no database, since it compares statement texts.
 */
#include "database/rows/SampleGrid.h"
#include "database/tests/SampleRowsFixture.h"

#include <gtest/gtest.h>

namespace grid_test
{
using rows_testing::id64;
using samples::SampleGrid;

class SampleGridTest : public rows_testing::SampleRowsFixture
{
protected:
    // Gives null when no row has this id; the tests dereference the result at once, so they pass
    // ids they have just inserted.
    std::unique_ptr<SampleGrid> gridOf (int64_t id)
    {
        auto item = db().getItem (SampleGrid::tableName, id);
        return item != nullptr ? std::make_unique<SampleGrid> (item) : nullptr;
    }

    int64_t sessionOfGrid (int64_t gridId)
    {
        return queryValue ("SELECT sampleSessionId FROM sampleGrids WHERE id=" + juce::String (gridId)).getLargeIntValue();
    }

    int count (const juce::String& sql) { return queryValue (sql).getIntValue(); }
};

TEST_F (SampleGridTest, ReadsSessionAndType)
{
    const auto main = addGrid();
    const auto session = sessionOfGrid (main);
    const auto drumming = db().insertOrFail (SampleGrid::tableName, { { "sampleSessionId", id64 (session) },
                                                                      { "gridType", SampleGrid::drummingGridType } });
    EXPECT_EQ (gridOf (main)->getSampleSessionId(), session);
    EXPECT_EQ (gridOf (main)->getGridType(), SampleGrid::mainGridType);
    EXPECT_EQ (gridOf (drumming)->getGridType(), SampleGrid::drummingGridType);
}

TEST_F (SampleGridTest, SaveWritesNothing)
{
    const auto id = addGrid();
    const auto grid = gridOf (id);
    // A snapshot of the whole table shows a change in any column or an extra row, which the two
    // false results alone would not.
    const auto before = query ("SELECT * FROM sampleGrids");
    EXPECT_FALSE (grid->save());
    EXPECT_FALSE (grid->saveNow());
    EXPECT_EQ (query ("SELECT * FROM sampleGrids"), before);
}

TEST_F (SampleGridTest, DuplicateCopiesThePadsOntoTheNewGrid)
{
    const auto id = addGrid();
    const auto track = addTrack ("/media/a.wav");
    // Twelve pads fill columns 0 to 3 of rows 0 to 2, and i = 7 lands on column 3, row 1 with gain
    // 0.57. The gains all differ, so two pads that changed places would show.
    for (int i = 0; i < 12; ++i)
        addPad (track, id, i % 4, i / 4, { { "gain", 0.5 + i * 0.01 } });
    const auto otherSession = sessionOfGrid (addGrid());

    const auto copy = gridOf (id)->duplicate ({ { "sampleSessionId", id64 (otherSession) } });
    ASSERT_GE (copy, 0);
    EXPECT_EQ (sessionOfGrid (copy), otherSession);
    // The pads' ids and grid ids must differ between original and copy, so they stay out of the
    // comparison; the order by position pairs the pads up.
    const juce::String columns = "SELECT sampleTrackId, columnNo, rowNo, gain FROM samplePads WHERE sampleGridId=";
    EXPECT_EQ (query (columns + juce::String (copy) + " ORDER BY rowNo, columnNo"),
               query (columns + juce::String (id) + " ORDER BY rowNo, columnNo"));
    // Two empty results would have compared equal, so the count proves that pads were copied.
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads WHERE sampleGridId=" + juce::String (copy)), 12);
}

TEST_F (SampleGridTest, ACopyThatFailsLeavesNothingBehind)
{
    const auto id = addGrid();
    addPad (addTrack ("/media/a.wav"), id, 0, 0);
    const auto grid = gridOf (id);

    // No session 9999 exists, so the foreign key refuses the grid row itself. The trigger below
    // lets a grid row in and refuses its pad, which is the case where a half-made copy has to be
    // undone.
    EXPECT_EQ (grid->duplicate ({ { "sampleSessionId", id64 (9999) } }), -1);
    ASSERT_TRUE (db().execute ({ "CREATE TEMP TRIGGER refusePad BEFORE INSERT ON samplePads BEGIN SELECT RAISE(ABORT, 'no'); END;", {} }));
    EXPECT_EQ (grid->duplicate(), -1);
    EXPECT_EQ (count ("SELECT count(*) FROM sampleGrids"), 1);
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads"), 1);
}

TEST_F (SampleGridTest, RemoveTakesPadsAndTracksNoOtherPadUsesWithTheirFiles)
{
    const auto id = addGrid();
    const auto otherGrid = addGrid();
    const auto ownFile = makeFile (samplesFolder().getChildFile ("Pack/own.wav"));
    const auto sharedFile = makeFile (samplesFolder().getChildFile ("Pack/shared.wav"));
    const auto own = addTrack (ownFile.getFullPathName());
    const auto shared = addTrack (sharedFile.getFullPathName());
    addPad (own, id, 0, 0);
    // The shared track also has a pad in the other grid, which must keep it and its file alive
    // when this grid goes.
    addPad (shared, id, 1, 0);
    addPad (shared, otherGrid, 0, 0);

    ASSERT_TRUE (gridOf (id)->remove());

    EXPECT_EQ (count ("SELECT count(*) FROM sampleGrids WHERE id=" + juce::String (id)), 0);
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads WHERE sampleGridId=" + juce::String (id)), 0);
    EXPECT_EQ (query ("SELECT id FROM sampleTracks"), juce::StringArray ({ juce::String (shared) }));
    EXPECT_FALSE (ownFile.existsAsFile());
    EXPECT_TRUE (sharedFile.existsAsFile());
}

TEST_F (SampleGridTest, RemoveWithoutTracksKeepsTracksAndFiles)
{
    const auto id = addGrid();
    const auto file = makeFile (samplesFolder().getChildFile ("Pack/kept.wav"));
    addPad (addTrack (file.getFullPathName()), id, 0, 0);

    // Pads go with their grid in either case; with both arguments false their tracks and media
    // stay.
    ASSERT_TRUE (gridOf (id)->removeWith (false, false));
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads"), 0);
    EXPECT_EQ (count ("SELECT count(*) FROM sampleTracks"), 1);
    EXPECT_TRUE (file.existsAsFile());
}

TEST_F (SampleGridTest, DescriptionHoldsTheGridType)
{
    const auto description = gridOf (addGrid())->toDescription();
    ASSERT_NE (description.getDynamicObject(), nullptr);
    EXPECT_EQ (description.getDynamicObject()->getProperties().size(), 1);
    EXPECT_EQ (static_cast<int> (description["grid_type"]), SampleGrid::mainGridType);
}

TEST (SampleGridSchema, CreateAndMigrationSteps)
{
    const samples::Edition edition;
    const juce::String create = "CREATE TABLE sampleGrids (id integer PRIMARY KEY NOT NULL,sampleSessionId integer NOT NULL,"
                                "gridType integer DEFAULT(0),"
                                "FOREIGN KEY (sampleSessionId) REFERENCES sampleSessions (id) ON DELETE CASCADE);";
    ASSERT_EQ (SampleGrid::createStatements (edition).size(), 1u);
    EXPECT_EQ (SampleGrid::createStatements (edition)[0].sql, create);
    EXPECT_TRUE (SampleGrid::initialData (edition).empty());

    struct Case
    {
        int version;
        size_t statements;
    };
    // Versions 9 and 10 mark the boundary: a database at 9 gets the table created before its
    // migration, one at 10 needs nothing.
    for (const auto c : { Case { 0, 1 }, Case { 9, 1 }, Case { 10, 0 }, Case { 16, 0 } })
    {
        SCOPED_TRACE (c.version);
        const auto before = SampleGrid::beforeMigration (edition, c.version);
        ASSERT_EQ (before.size(), c.statements);
        if (c.statements > 0)
        {
            EXPECT_EQ (before[0].sql, create);
        }
        EXPECT_TRUE (SampleGrid::afterMigration (edition, c.version).empty());
    }
}
} // namespace grid_test
