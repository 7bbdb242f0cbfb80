/*
 * Tests a session row together with what hangs off it: its grids with their pads, its column rows,
 * its effect and its reset file. The fixture tests build these rows in a real database, act
 * through a session object and check the result mostly by SQL, so that they don't rely on the
 * object's own getters. Copying and removing reach across several tables, and the tests hold them
 * to leaving other sessions, shared tracks and failed attempts without side effects. The remaining
 * tests need no database: they compare the schema and migration statements as text and translate
 * effect names between the current and the first-version sets.
 */
#include "database/rows/SampleGrid.h"
#include "database/rows/SamplePackColumn.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleSession.h"
#include "database/tests/SampleRowsFixture.h"

#include <gtest/gtest.h>

#include <cmath>

namespace session_test
{
using rows_testing::id64;
using samples::SampleSession;

// Adds helpers for building a session piece by piece, where the base fixture's addGrid always
// makes a new pack and session as well.
class SampleSessionTest : public rows_testing::SampleRowsFixture
{
protected:
    int64_t addPack()
    {
        return db().insertOrFail ("samplePacks", { { "name", "Session pack " + juce::String (++packs) } });
    }

    // The two counts are NOT NULL without a default, so they must be supplied. Values in `more`
    // are set last and replace those given here.
    int64_t addSession (int64_t packId, const juce::NamedValueSet& more = {})
    {
        juce::NamedValueSet values { { "samplePackId", id64 (packId) }, { "rowCount", 8 }, { "columnCount", 8 } };
        for (const auto& v : more)
            values.set (v.name, v.value);
        return db().insertOrFail (SampleSession::tableName, values);
    }

    // Takes the session and type from the caller, so one session can hold both a main grid (type
    // 0) and a drumming grid (type 1).
    int64_t addGridOf (int64_t sessionId, int gridType)
    {
        return db().insertOrFail ("sampleGrids", { { "sampleSessionId", id64 (sessionId) }, { "gridType", gridType } });
    }

    int64_t addColumnOf (int64_t sessionId, int column)
    {
        return db().insertOrFail ("samplePackColumns", { { "sampleSessionId", id64 (sessionId) }, { "columnNo", column } });
    }

    // Gives null for an id without a row, so a test can assert on the result before using it.
    std::unique_ptr<SampleSession> sessionOf (int64_t id)
    {
        auto item = db().getItem (SampleSession::tableName, id);
        return item != nullptr ? std::make_unique<SampleSession> (item) : nullptr;
    }

    // Text that does not start with a number counts as 0, so an expected 0 is weaker evidence than
    // any other count.
    int count (const juce::String& sql) { return queryValue (sql).getIntValue(); }

    /** A session with two grids of `padsPerGrid` pads (each on its own track) and
        `columns` column rows. */
    int64_t addFilledSession (int64_t packId, int padsPerGrid, int columns)
    {
        const auto session = addSession (packId);
        for (int type : { samples::SampleGrid::mainGridType, samples::SampleGrid::drummingGridType })
        {
            const auto grid = addGridOf (session, type);
            // Fills ten columns before starting the next row: pad 37 lies at column 7, row 3. No
            // place repeats within a grid, as the place rule demands. A second filled session uses
            // the same paths again, but each pad still gets a track row of its own.
            for (int i = 0; i < padsPerGrid; ++i)
                addPad (addTrack ("/media/t" + juce::String (type) + "_" + juce::String (i) + ".wav"), grid, i % 10, i / 10);
        }
        for (int c = 0; c < columns; ++c)
            addColumnOf (session, c);
        return session;
    }

private:
    int packs = 0;
};

//==============================================================================
TEST_F (SampleSessionTest, ReadsEveryColumnAndTheDefaultAndLockFlagsOnlyWhenOne)
{
    // The session's effectId is a foreign key, so the effect has to exist before a session can
    // name it.
    const auto effect = db().insertOrFail ("effects", { { "name", "Crush" } });
    const auto pack = addPack();

    struct Case
    {
        // Stored in both isDefault and effectLockParam, so one value tests both flags.
        int storedFlag;
        bool expected;
    };
    // The 2 shows that a flag is true for exactly 1 and not for just any nonzero number.
    for (const auto c : { Case { 1, true }, Case { 0, false }, Case { 2, false } })
    {
        SCOPED_TRACE (c.storedFlag);
        const auto id = addSession (pack, { { "isDefault", c.storedFlag }, { "rowCount", 4 }, { "columnCount", 6 },
                                            { "effectId", id64 (effect) }, { "effectXParam", 0.25 },
                                            { "effectYParam", 0.75 }, { "effectLockParam", c.storedFlag },
                                            { "resetFile", "/a/reset.xml" } });
        const auto session = sessionOf (id);
        ASSERT_NE (session, nullptr);
        EXPECT_EQ (session->getId(), id);
        EXPECT_EQ (session->getSamplePackId(), pack);
        EXPECT_EQ (session->isDefault(), c.expected);
        // The counts are stored as integers but read as doubles.
        EXPECT_EQ (session->getRowCount(), 4.0);
        EXPECT_EQ (session->getColumnCount(), 6.0);
        EXPECT_EQ (session->getEffectId(), effect);
        EXPECT_EQ (session->getEffectXParam(), 0.25);
        EXPECT_EQ (session->getEffectYParam(), 0.75);
        EXPECT_EQ (session->getEffectLockParam(), c.expected);
        EXPECT_EQ (session->getResetFile(), "/a/reset.xml");
    }
}

TEST_F (SampleSessionTest, ANewRowTakesTheColumnDefaults)
{
    // Only the pack and the two counts are given, so the other values come from the table's
    // defaults.
    const auto session = sessionOf (addSession (addPack()));
    EXPECT_FALSE (session->isDefault());
    EXPECT_EQ (session->getEffectId(), 0);
    EXPECT_EQ (session->getEffectXParam(), 0.5);
    EXPECT_EQ (session->getEffectYParam(), 0.5);
    EXPECT_FALSE (session->getEffectLockParam());
    // The column has no default and holds NULL, which reads as empty text.
    EXPECT_EQ (session->getResetFile(), "");
}

TEST_F (SampleSessionTest, DoublesWithinTwoToTheMinus52CountAsUnchanged)
{
    struct Case
    {
        const char* name;
        double newValue;
        bool changes;
    };
    // The limit is an absolute distance of 2^-52 and includes the limit itself. Just above 0.5
    // doubles are 2^-53 apart, so the next one and the one two steps up both count as unchanged,
    // while 2^-51, four steps up, is a change. 1e-15 is about 4.5 times the limit.
    const Case cases[] = {
        { "same value", 0.5, false },
        { "next larger double", std::nextafter (0.5, 1.0), false },
        { "2^-52 above", 0.5 + 0x1.0p-52, false },
        { "2^-52 below", 0.5 - 0x1.0p-52, false },
        { "2^-51 above", 0.5 + 0x1.0p-51, true },
        { "1e-15 above", 0.5 + 1e-15, true },
        { "far away", 0.9, true },
    };
    const auto pack = addPack();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Each case starts from a new session, whose effectXParam is the default 0.5, so no
        // earlier case can influence it.
        const auto session = sessionOf (addSession (pack));
        ASSERT_EQ (session->getEffectXParam(), 0.5);
        EXPECT_EQ (session->setEffectXParam (c.newValue, true), c.changes);
        // A value that counts as unchanged is not taken over at all: the member stays at exactly
        // 0.5.
        EXPECT_EQ (session->getEffectXParam(), c.changes ? c.newValue : 0.5);
        EXPECT_EQ (session->hasPendingSave(), c.changes);
        // The column must be marked for writing only when the value changed; a later save relies
        // on this mark.
        EXPECT_EQ (session->getDirtyColumns().contains ("effectXParam"), c.changes);
    }
}

TEST_F (SampleSessionTest, SettersWithSaveLaterWriteOnceAfterTheDelay)
{
    const auto id = addSession (addPack());
    const auto session = sessionOf (id);
    // Three changes in a row share one pending save, and none of them may reach the table before
    // the delay has passed.
    EXPECT_TRUE (session->setRowCount (4.0, true));
    EXPECT_TRUE (session->setEffectLockParam (true, true));
    EXPECT_TRUE (session->setResetFile ("/x/y.xml", true));

    // One millisecond short of the 5000 ms delay, to show that the save does not come early.
    timers.advance (4999);
    // resetFile is left out of this query because it is still NULL, and joining NULL with || would
    // make the whole result NULL.
    EXPECT_EQ (queryValue ("SELECT rowCount || '|' || effectLockParam FROM sampleSessions WHERE id=" + juce::String (id)), "8|0");
    timers.advance (1);
    // All three columns appear together after the last millisecond. The double 4.0 comes out as
    // "4" because the column is an integer.
    EXPECT_EQ (queryValue ("SELECT rowCount || '|' || effectLockParam || '|' || resetFile FROM sampleSessions WHERE id="
                           + juce::String (id)),
               "4|1|/x/y.xml");
    EXPECT_FALSE (session->hasPendingSave());
}

TEST_F (SampleSessionTest, AClearedEffectIsStoredAsNullAndACopyTakesTheColumnDefault)
{
    const auto effect = db().insertOrFail ("effects", { { "name", "Reactor" } });
    const auto id = addSession (addPack(), { { "effectId", id64 (effect) } });
    const auto session = sessionOf (id);

    // With the save-later flag off, the change stays in the object alone, which the copy below
    // depends on.
    ASSERT_TRUE (session->setEffectId (-1, false));

    // Copied before the save: the member is -1, the stored id still the effect's.
    const auto copy = session->duplicate();
    // A failed copy gives -1. Stopping here keeps the next query from reading a row that does not
    // exist.
    ASSERT_GE (copy, 0);
    // The copy follows the cleared member and not the stored id, and ends with the column's
    // default 0 rather than -1 or NULL.
    EXPECT_EQ (queryValue ("SELECT effectId FROM sampleSessions WHERE id=" + juce::String (copy)), "0");

    // The foreign key would refuse -1, so saving writes a cleared effect as NULL.
    ASSERT_TRUE (session->saveNow());
    // ifnull turns the NULL into visible text, which an empty result could not be mistaken for.
    EXPECT_EQ (queryValue ("SELECT ifnull(effectId, 'NULL') FROM sampleSessions WHERE id=" + juce::String (id)), "NULL");
}

TEST_F (SampleSessionTest, DuplicateCopiesGridsWithTheirPadsAndColumnsOntoTheNewSession)
{
    const auto pack = addPack();
    const auto otherPack = addPack();
    // Two grids of 100 pads each and 10 column rows, enough for a mix-up between grids or places
    // to show in the counts.
    const auto original = addFilledSession (pack, 100, 10);
    const auto session = sessionOf (original);

    // The override changes only the pack. The rest of the session is taken from the original.
    const auto copy = session->duplicate ({ { "samplePackId", id64 (otherPack) } });
    ASSERT_GE (copy, 0);
    ASSERT_NE (copy, original);

    const auto copyText = juce::String (copy);
    EXPECT_EQ (queryValue ("SELECT samplePackId FROM sampleSessions WHERE id=" + copyText), juce::String (otherPack));
    EXPECT_EQ (query ("SELECT gridType FROM sampleGrids WHERE sampleSessionId=" + copyText + " ORDER BY gridType"),
               juce::StringArray ({ "0", "1" }));
    // Counted for each grid type on its own, because 200 pads in one grid and none in the other
    // would give the right total.
    for (const auto* gridType : { "0", "1" })
    {
        SCOPED_TRACE (gridType);
        EXPECT_EQ (count (juce::String ("SELECT count(*) FROM samplePads p JOIN sampleGrids g ON p.sampleGridId = g.id "
                                        "WHERE g.sampleSessionId=")
                          + copyText + " AND g.gridType=" + gridType),
                   100);
    }
    EXPECT_EQ (count ("SELECT count(*) FROM samplePackColumns WHERE sampleSessionId=" + copyText), 10);
    // Ten rows could still be ten copies of one column, so the distinct numbers are counted as
    // well.
    EXPECT_EQ (count ("SELECT count(DISTINCT columnNo) FROM samplePackColumns WHERE sampleSessionId=" + copyText), 10);

    // The copies play the same tracks from the same places; the original is untouched.
    EXPECT_EQ (query ("SELECT p.sampleTrackId, p.columnNo, p.rowNo, g.gridType FROM samplePads p JOIN sampleGrids g "
                      "ON p.sampleGridId = g.id WHERE g.sampleSessionId="
                      + copyText + " ORDER BY 4, 1"),
               query ("SELECT p.sampleTrackId, p.columnNo, p.rowNo, g.gridType FROM samplePads p JOIN sampleGrids g "
                      "ON p.sampleGridId = g.id WHERE g.sampleSessionId="
                      + juce::String (original) + " ORDER BY 4, 1"));
    // Two sessions with two grids of 100 pads make 400, so the copy neither moved pads from the
    // original nor made extra ones. In the same way, two sets of 10 column rows make 20.
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads"), 400);
    EXPECT_EQ (count ("SELECT count(*) FROM samplePackColumns"), 20);
}

TEST_F (SampleSessionTest, ACopyThatFailsPartWayLeavesNothingBehind)
{
    const auto pack = addPack();
    // One session object serves all the cases, so a failed copy must also leave the object fit for
    // the next attempt.
    const auto session = sessionOf (addFilledSession (pack, 3, 2));
    // One row with the four table counts, compared as a whole after each failure.
    const auto before = query ("SELECT (SELECT count(*) FROM sampleSessions), (SELECT count(*) FROM sampleGrids), "
                               "(SELECT count(*) FROM samplePads), (SELECT count(*) FROM samplePackColumns)");

    struct Case
    {
        const char* name;
        // SQL run before the copy to make a later insert fail, or empty when the overrides alone
        // cause the failure.
        const char* setUp;
        juce::NamedValueSet overrides;
    };
    // The failures come at different depths. A pack id 1000 above the existing one breaks the
    // foreign key at the first insert. The triggers refuse a pad or a column instead, when other
    // rows of the copy may already be in and have to be undone.
    const Case cases[] = {
        { "the session row is refused", "", { { "samplePackId", id64 (pack + 1000) } } },
        { "a pad copy is refused",
          "CREATE TEMP TRIGGER refuse BEFORE INSERT ON samplePads BEGIN SELECT RAISE(ABORT, 'refused'); END;",
          {} },
        { "a column copy is refused",
          "CREATE TEMP TRIGGER refuse BEFORE INSERT ON samplePackColumns BEGIN SELECT RAISE(ABORT, 'refused'); END;",
          {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        if (juce::String (c.setUp).isNotEmpty())
        {
            // The trigger is temporary and so belongs to this connection, the one the copy uses as
            // well.
            ASSERT_TRUE (db().execute ({ c.setUp, {} }));
        }
        EXPECT_EQ (session->duplicate (c.overrides), -1);
        EXPECT_EQ (query ("SELECT (SELECT count(*) FROM sampleSessions), (SELECT count(*) FROM sampleGrids), "
                          "(SELECT count(*) FROM samplePads), (SELECT count(*) FROM samplePackColumns)"),
                   before);
        // All triggers share one name, so this one must go before the next case creates its own.
        // IF EXISTS covers the case that made none.
        db().execute ({ "DROP TRIGGER IF EXISTS refuse", {} });
    }
    // With the trigger gone the same object copies successfully, which shows that the failures
    // left no transaction open and blocked nothing.
    EXPECT_GE (session->duplicate(), 0);
}

TEST_F (SampleSessionTest, RemoveTakesGridsPadsAndColumnsButLeavesTheTracks)
{
    const auto pack = addPack();
    // A second session in the same pack, filled in the same way, shows that removal stays within
    // the session it was asked for.
    const auto kept = addFilledSession (pack, 4, 3);
    const auto removed = addFilledSession (pack, 4, 3);
    const auto tracksBefore = count ("SELECT count(*) FROM sampleTracks");

    // The plain remove of a session keeps the tracks, unlike the plain remove of a pad, which
    // deletes a track that no other pad uses.
    ASSERT_TRUE (sessionOf (removed)->remove());

    const auto removedText = juce::String (removed);
    EXPECT_EQ (count ("SELECT count(*) FROM sampleSessions WHERE id=" + removedText), 0);
    EXPECT_EQ (count ("SELECT count(*) FROM sampleGrids WHERE sampleSessionId=" + removedText), 0);
    EXPECT_EQ (count ("SELECT count(*) FROM samplePackColumns WHERE sampleSessionId=" + removedText), 0);
    // The kept session's two grids of 4 pads each. The pads of the removed session go along with
    // their grids.
    EXPECT_EQ (count ("SELECT count(*) FROM samplePads"), 8);
    EXPECT_EQ (count ("SELECT count(*) FROM samplePackColumns WHERE sampleSessionId=" + juce::String (kept)), 3);
    EXPECT_EQ (count ("SELECT count(*) FROM sampleTracks"), tracksBefore);
}

TEST_F (SampleSessionTest, RemoveWithTracksDeletesTracksNoOtherPadUses)
{
    const auto pack = addPack();
    const auto keptSession = addSession (pack);
    const auto removedSession = addSession (pack);
    const auto shared = addTrack ("/media/shared.wav");
    const auto own = addTrack ("/media/own.wav");
    // This pad in the surviving session is what must save the shared track from deletion.
    addPad (shared, addGridOf (keptSession, 0), 0, 0);
    const auto grid = addGridOf (removedSession, 0);
    addPad (shared, grid, 0, 0);
    addPad (own, grid, 1, 0);

    // The first flag asks for the tracks, the second leaves media files alone.
    ASSERT_TRUE (sessionOf (removedSession)->removeWith (true, false));
    // Comparing the list of ids, and not just a count, proves that the right one of the two tracks
    // survived.
    EXPECT_EQ (query ("SELECT id FROM sampleTracks ORDER BY id"), juce::StringArray ({ juce::String (shared) }));
}

TEST_F (SampleSessionTest, TheResetFileIsDeletedOnlyInsideSamplesAndWhenNoOtherSessionNamesIt)
{
    struct Case
    {
        const char* name;
        // The file created and looked for on disk. It is kept apart from the stored text because
        // the two differ in spelling in the ".." case.
        juce::File file;
        juce::String storedPath;
        bool alsoNamedByAnotherSession;
        bool deleted;
    };
    const auto inside = samplesFolder().getChildFile ("Pack/reset.xml");
    const auto outside = temp.folder.getChildFile ("Elsewhere/reset.xml");
    // The text begins with the Samples folder but leads to Elsewhere beside it. Comparing only the
    // start of the path would take this file for one inside Samples, so the path has to be
    // resolved first.
    const auto escaping = samplesFolder().getFullPathName() + "/../Elsewhere/reset2.xml";
    const Case cases[] = {
        { "inside Samples", inside, inside.getFullPathName(), false, true },
        { "deeper inside Samples", samplesFolder().getChildFile ("a/b/c/reset.xml"),
          samplesFolder().getChildFile ("a/b/c/reset.xml").getFullPathName(), false, true },
        { "outside Samples", outside, outside.getFullPathName(), false, false },
        { "leaving Samples through ..", temp.folder.getChildFile ("Elsewhere/reset2.xml"), escaping, false, false },
        { "named by a copy", inside, inside.getFullPathName(), true, false },
    };
    // The pack outlives all the cases; only the sessions are cleared between them.
    const auto pack = addPack();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Written anew for each case, because the first one deletes the very file that "named by a
        // copy" uses again.
        makeFile (c.file);
        const auto id = addSession (pack, { { "resetFile", c.storedPath } });
        // A second session with the same stored path still needs the file, so removing the first
        // must leave it on disk.
        if (c.alsoNamedByAnotherSession)
            addSession (pack, { { "resetFile", c.storedPath } });

        // Both flags are off, and yet the reset file goes in the cases that allow it: its deletion
        // depends on the place and on other users, not on these flags.
        ASSERT_TRUE (sessionOf (id)->removeWith (false, false));
        EXPECT_EQ (count ("SELECT count(*) FROM sampleSessions WHERE id=" + juce::String (id)), 0);
        EXPECT_EQ (! c.file.existsAsFile(), c.deleted);
        // Clears the sessions a case leaves behind, such as the second one in "named by a copy",
        // so that they don't count as users of a later case's file.
        db().deleteRows (SampleSession::tableName, {});
    }
}

TEST_F (SampleSessionTest, DescriptionGivesTheKeysInOrderWithTheEffectNameThatReadsBack)
{
    const auto reactor = db().insertOrFail ("effects", { { "name", "Reactor" } });
    const auto id = addSession (addPack(), { { "rowCount", 4 }, { "columnCount", 6 }, { "effectId", id64 (reactor) },
                                             { "effectXParam", 0.25 }, { "effectYParam", 0.75 }, { "effectLockParam", 1 } });
    const auto session = sessionOf (id);
    // Reads the name exactly as stored. The item is used without a null check, so this lookup
    // suits only sessions whose effect exists.
    const auto names = [this] (int64_t effectId) { return db().getItem ("effects", effectId)->getValue ("name").toString(); };

    const auto description = session->toDescription (names);
    auto* object = description.getDynamicObject();
    ASSERT_NE (object, nullptr);
    juce::StringArray keys;
    for (const auto& property : object->getProperties())
        keys.add (property.name.toString());
    // The order of the keys is part of what is tested, and the three video keys with the video
    // name are absent because this edition has no video.
    EXPECT_EQ (keys, juce::StringArray ({ "row_number", "column_number", "effect_name", "effect_x", "effect_y", "effect_lock" }));
    EXPECT_EQ (static_cast<double> (description["row_number"]), 4.0);
    EXPECT_EQ (static_cast<double> (description["column_number"]), 6.0);
    EXPECT_EQ (description["effect_name"].toString(), "Reactor");
    EXPECT_EQ (static_cast<double> (description["effect_x"]), 0.25);
    EXPECT_EQ (static_cast<double> (description["effect_y"]), 0.75);
    // The lock is stored as an integer but described as a true boolean, so the type is checked
    // before the value.
    EXPECT_TRUE (description["effect_lock"].isBool());
    EXPECT_TRUE (static_cast<bool> (description["effect_lock"]));
}

TEST_F (SampleSessionTest, DescriptionAsksTheCollectionForEffectNamesComparedExactly)
{
    struct Case
    {
        const char* effect;
        // True when the effect is created through getEffectId, which changes its case, and false
        // when the row is inserted exactly as written.
        bool addedByTheCollection;
        const char* firstVersionName;
    };
    const auto pack = addPack();
    // The collection adds a new effect name in upper case, which the table does not know.
    for (const auto c : { Case { "Bliss", false, "Bliss" }, Case { "Flangus", false, "Flangus" },
                          Case { "Reactor", true, "Delay" }, Case { "Unheard Of", true, "Delay" } })
    {
        SCOPED_TRACE (c.effect);
        // "Reactor" added by the collection is stored in upper case. The names are compared
        // exactly, so it is not recognised and is described as "Delay", whereas "Bliss" inserted
        // directly keeps its spelling and its name.
        const auto effect = c.addedByTheCollection ? collection().getEffectId (c.effect)
                                                   : db().insertOrFail ("effects", { { "name", c.effect } });
        ASSERT_GE (effect, 0);
        const auto session = sessionOf (addSession (pack, { { "effectId", id64 (effect) } }));
        // Called without a lookup, so the names come from the collection itself.
        EXPECT_EQ (session->toDescription()["effect_name"].toString(), c.firstVersionName);
    }
    const auto withoutEffect = sessionOf (addSession (pack));
    // With no effect at all the description still holds a name, the same "Delay" that unknown
    // effects get.
    withoutEffect->setEffectId (-1, false);
    EXPECT_EQ (withoutEffect->toDescription()["effect_name"].toString(), "Delay");
}

TEST_F (SampleSessionTest, TheVideoEditionReadsWritesAndDescribesTheVideoEffect)
{
    // The video columns exist only in that edition's table, so the database has to be made again
    // before any session is added.
    recreate (videoEdition());
    const auto id = addSession (addPack(), { { "videoEffectName", "Kaleido" }, { "videoEffectLockParam", 1 },
                                             { "videoEffectXParam", 0.1 }, { "videoEffectYParam", 0.2 } });
    const auto session = sessionOf (id);
    EXPECT_EQ (session->getVideoEffectName(), "Kaleido");
    EXPECT_TRUE (session->getVideoEffectLockParam());
    EXPECT_EQ (session->getVideoEffectXParam(), 0.1);
    EXPECT_EQ (session->getVideoEffectYParam(), 0.2);

    // Neither setter schedules a save, so saveNow alone must write both changes.
    session->setVideoEffectXParam (0.3, false);
    session->setVideoEffectYParam (0.9, false);
    ASSERT_TRUE (session->saveNow());
    EXPECT_EQ (queryValue ("SELECT videoEffectXParam || '|' || videoEffectYParam FROM sampleSessions WHERE id="
                           + juce::String (id)),
               "0.3|0.9");

    // The lookup gives no name for any id, as this test is about the video values. The effect_name
    // key must be present all the same.
    const auto description = session->toDescription ([] (int64_t) { return juce::String(); });
    juce::StringArray keys;
    for (const auto& property : description.getDynamicObject()->getProperties())
        keys.add (property.name.toString());
    // The video keys follow the ordinary ones, so the first six keep the order they have without
    // video.
    EXPECT_EQ (keys, juce::StringArray ({ "row_number", "column_number", "effect_name", "effect_x", "effect_y",
                                          "effect_lock", "video_effect_name", "video_effect_x", "video_effect_y",
                                          "video_effect_lock" }));
    EXPECT_EQ (description["video_effect_name"].toString(), "Kaleido");
    // The description shows 0.9 as set above and not the 0.2 the row began with.
    EXPECT_EQ (static_cast<double> (description["video_effect_y"]), 0.9);
}

TEST_F (SampleSessionTest, SaveWithoutVideoColumnsWritesNoneOfThem)
{
    const auto id = addSession (addPack());
    const auto session = sessionOf (id);
    // The member can be set in any edition, but this table has no such column. Naming it in the
    // update would make the whole statement fail, and the column count would be lost with it.
    session->setVideoEffectXParam (0.3, false);
    session->setColumnCount (12.0, false);
    ASSERT_TRUE (session->saveNow());
    // The ordinary change made alongside the video value did arrive.
    EXPECT_EQ (queryValue ("SELECT columnCount FROM sampleSessions WHERE id=" + juce::String (id)), "12");
}

//==============================================================================
TEST (SampleSessionSchema, CreateStatementPerEdition)
{
    // The statements are compared character for character, so any change to a column, a default or
    // the spacing must be repeated here.
    const juce::String common = "CREATE TABLE sampleSessions (id integer PRIMARY KEY NOT NULL,samplePackId integer NOT NULL,"
                                "isDefault integer DEFAULT(0),rowCount integer NOT NULL,columnCount integer NOT NULL,"
                                "effectId integer DEFAULT(0),effectXParam double DEFAULT(0.5),effectYParam double DEFAULT(0.5),"
                                "effectLockParam integer DEFAULT(0),resetFile text,";
    // SQL wants table constraints after all the columns, so the video columns go between the
    // common part and these keys. Deleting a pack takes its sessions along; the effect key has no
    // such rule.
    const juce::String keys = "FOREIGN KEY (effectId) REFERENCES effects (id),"
                              "FOREIGN KEY (samplePackId) REFERENCES samplePacks (id) ON DELETE CASCADE);";
    const juce::String video = "videoEffectName text,videoEffectLockParam integer DEFAULT(0),"
                               "videoEffectXParam double DEFAULT(0.5),videoEffectYParam double DEFAULT(0.5),";
    samples::Edition plainEdition, videoEdition;
    videoEdition.video = true;

    const auto plain = SampleSession::createStatements (plainEdition);
    ASSERT_EQ (plain.size(), 1u);
    EXPECT_EQ (plain[0].sql, common + keys);
    EXPECT_TRUE (plain[0].arguments.isEmpty());
    const auto withVideo = SampleSession::createStatements (videoEdition);
    ASSERT_EQ (withVideo.size(), 1u);
    EXPECT_EQ (withVideo[0].sql, common + video + keys);
    // The table starts empty: no rows are supplied with it.
    EXPECT_TRUE (SampleSession::initialData (plainEdition).empty());
}

TEST (SampleSessionSchema, MigrationStepsPerStoredVersion)
{
    const samples::Edition edition;
    // Taken from the function itself, as the test above already fixes its text.
    const auto create = SampleSession::createStatements (edition)[0].sql;
    struct Case
    {
        // The version the stored database has before the migration.
        int version;
        juce::StringArray before;
    };
    // Below version 10 the whole table is created, with resetFile in it, so adding the column as
    // well would fail as a duplicate. Versions 10 and 11 have the table without that column and
    // get only the ALTER. From 12 on there is nothing to do.
    const Case cases[] = {
        { 0, { create } },
        { 9, { create } },
        { 10, { "ALTER TABLE sampleSessions ADD resetFile text" } },
        { 11, { "ALTER TABLE sampleSessions ADD resetFile text" } },
        { 12, {} },
        { 16, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.version);
        juce::StringArray texts;
        for (const auto& statement : SampleSession::beforeMigration (edition, c.version))
            texts.add (statement.sql);
        EXPECT_EQ (texts, c.before);
        // All the work is done before the migration, whatever the version.
        EXPECT_TRUE (SampleSession::afterMigration (edition, c.version).empty());
    }
}

//==============================================================================
TEST (FirstVersionEffectNames, CurrentNamesAreWrittenSoThatTheyReadBackTheSame)
{
    struct Case
    {
        const char* current;
        const char* firstVersion;
    };
    // The known names are written unchanged, and anything else becomes "Delay". "Flanger" is one
    // example: it is readable as a first-version name, but as a current name it is unknown.
    const Case cases[] = {
        { "Delay", "Delay" },       { "Low Phaser", "Low Phaser" }, { "Flangus", "Flangus" },   { "Jet-Up", "Jet-Up" },
        { "Metalizer", "Metalizer" }, { "Basic Slicer", "Basic Slicer" }, { "Fast Gate", "Fast Gate" },
        { "Crush", "Crush" },       { "Bliss", "Bliss" },           { "Low-Pass", "Low-Pass" }, { "Hi-Pass", "Hi-Pass" },
        { "Infinite Delay", "Infinite Delay" }, { "Big Bright Hall", "Big Bright Hall" }, { "Freezer", "Freezer" },
        { "Reactor", "Reactor" },
        // Exact comparison: another case is another name, which the table does not know.
        { "REACTOR", "Delay" },     { "bliss", "Delay" },           { "", "Delay" },            { "Unknown", "Delay" },
        // First-version names that stand for another effect are no current names.
        { "Flanger", "Delay" },     { "Whoosh", "Delay" },          { "Filter", "Delay" },      { "Reverb", "Delay" },
        { "Ping Pong Delay", "Delay" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.current);
        const auto written = samples::toFirstVersionEffectName (juce::String (c.current));
        EXPECT_EQ (written, c.firstVersion);
        // "Delay" is also the result for each unknown name, so it cannot lead back to the name it
        // came from. The other results must.
        if (written != "Delay")
        {
            EXPECT_EQ (samples::toCurrentEffectName (written), c.current);
        }
    }
}

TEST (FirstVersionEffectNames, FirstVersionNamesToCurrent)
{
    struct Case
    {
        const char* firstVersion;
        const char* current;
    };
    // Several old names lead to one current name, such as "Filter" and "Reverb" to "Infinite
    // Delay", so this direction cannot be undone. Empty text means "Delay", while an unknown name
    // gives empty text, which lets a caller tell the two apart.
    const Case cases[] = {
        { "", "Delay" },
        { "Delay", "Delay" },
        { "Flanger", "Flangus" },
        { "Whoosh", "Bliss" },
        { "Filter", "Infinite Delay" },
        { "Reverb", "Infinite Delay" },
        { "Ping Pong Delay", "Infinite Delay" },
        { "Infinite Delay", "Infinite Delay" },
        { "Low Phaser", "Low Phaser" },
        { "Flangus", "Flangus" },
        { "Bliss", "Bliss" },
        { "Crush", "Crush" },
        { "Reactor", "Reactor" },
        { "Hi-Pass", "Hi-Pass" },
        // Exact comparison.
        { "delay", "" },
        { "hi-pass", "" },
        { "Not An Effect", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.firstVersion);
        EXPECT_EQ (samples::toCurrentEffectName (c.firstVersion), c.current);
    }
}

TEST (FirstVersionEffectNames, AnIdIsTranslatedThroughTheLookupGiven)
{
    // Knows only id 7 and gives empty text for any other, as a lookup would for an effect it
    // cannot find.
    const samples::EffectNameLookup lookup = [] (int64_t id) { return id == 7 ? juce::String ("Bliss") : juce::String(); };
    EXPECT_EQ (samples::toFirstVersionEffectName (7, lookup), "Bliss");
    // An id without a name ends as "Delay", just as an unknown name does.
    EXPECT_EQ (samples::toFirstVersionEffectName (-1, lookup), "Delay");
}
} // namespace session_test
