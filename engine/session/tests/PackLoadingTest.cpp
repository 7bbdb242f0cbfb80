/*
 * Runs a session inside a test rig and checks what loading, changing, removing, creating and
 * filling sample packs does to the pads, the outputs and the database rows. A test typically
 * builds a rig, inserts pack rows with the shared helpers, loads a pack directly or through a
 * control, then compares the places of the pads that hold media with an expected list. Changes
 * made on the test's own thread are mostly checked at once, while work that comes from another
 * thread or a posted message needs the message queue pumped first. Loop pads sit in session
 * columns 0 to 9 and drum pads from column 10, so a scan of 10 columns leaves the drum pads out.
 */
#include "database/core/DBInfo.h"
#include "database/rows/SamplePack.h"
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/CollectionTestSupport.h"
#include "engine/session/tests/PackTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using control::ControlAction;
using control::ControlValue;
using pack_testing::packDatabase;
using pack_testing::performSessionControl;
using quelbrane_engine::Session;

namespace juce
{
// Lists the texts in a failure message.
inline void PrintTo (const StringArray& texts, std::ostream* os)
{
    *os << "{" << texts.joinIntoString (" ").toStdString() << "}";
}
} // namespace juce

namespace
{
// Reads a query's value as an int, for counts and for ids small enough to fit. Text that does not
// start with a number reads as 0, so an expected 0 does not by itself prove that a row was found.
int packLoadingCount (const juce::String& sql)
{
    return collection_testing::queryValue (packDatabase(), sql).getIntValue();
}

/** The loop pads that have media, as "column,row". */
juce::StringArray padsWithMedia (Session& session, int columns, int rows)
{
    // The scan goes down each column before moving to the next. The order matters because string
    // arrays compare item by item, and allPlaces builds its list in the same order. A place
    // without a pad is treated like a pad without media.
    juce::StringArray places;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            if (auto* pad = session.getPad (c, r); pad != nullptr && pad->hasMedia())
                places.add (juce::String (c) + "," + juce::String (r));
    return places;
}

// Every place of a full grid, in the order padsWithMedia reports them: 2 columns by 2 rows gives
// "0,0", "0,1", "1,0", "1,1".
juce::StringArray allPlaces (int columns, int rows)
{
    juce::StringArray places;
    for (int c = 0; c < columns; ++c)
        for (int r = 0; r < rows; ++r)
            places.add (juce::String (c) + "," + juce::String (r));
    return places;
}
} // namespace

TEST (PackLoading, APackLoadsIntoTheGridWithItsRowsOutputsAndTempo)
{
    session_rig::SessionTestRig rig;
    // Prepared as the audio device would be (this sets the whole grid; the load sets its own).
    rig.prepare();
    // The arguments are the name, columns, rows, tempo and the number of filled drum pads, here
    // rows 0 and 1 of drum column 0.
    const auto made = pack_testing::makeFilledPack (rig, "Loaded", 4, 3, 96.0, 2);
    // The log is attached before the load, so that it hears the outputs the load posts.
    pack_testing::SessionStateLog log (*rig.centre);
    // This load goes through the control chain, as a client's would; most other tests call
    // loadSamplePack directly.
    ASSERT_TRUE (performSessionControl (*rig.centre, Session::samplePackIdControl,
                                        ControlAction (ControlAction::SetInteger, ControlValue::integer (static_cast<int> (made.packId)))));
    auto& session = *rig.session;

    EXPECT_EQ (session.getLoadedPackId(), made.packId);
    EXPECT_EQ (session.getLoadedSessionId(), made.sessionId);
    EXPECT_EQ (session.getColumnCount(), 4);
    EXPECT_EQ (session.getRowCount(), 3);
    // The grid size packs both counts into one integer, columns above the low 16 bits and rows
    // within them: 4 by 3 is 4 * 65536 + 3 = 262147.
    EXPECT_EQ (session.getGridSize(), 4 * 65536 + 3);
    EXPECT_EQ (session.getGridId (0), made.loopGridId);
    EXPECT_EQ (session.getGridId (1), made.drumGridId);
    EXPECT_DOUBLE_EQ (session.getPackBpm(), 96.0);
    EXPECT_DOUBLE_EQ (rig.parts.beatController->lastTempo.load(), 96.0);
    EXPECT_DOUBLE_EQ (session.getQuantize(), 4.0);
    EXPECT_DOUBLE_EQ (session.getDrumQuantize(), 0.25);

    // Every loop pad has its placement row, its track and its file.
    EXPECT_EQ (padsWithMedia (session, 10, 10), allPlaces (4, 3));
    // Comparing each pad with its own file catches swapped columns and rows, which the list of
    // filled places above would not show.
    for (const auto& [place, file] : made.loopFiles)
    {
        auto* pad = session.getPad (place.first, place.second);
        ASSERT_NE (pad->getPadRow(), nullptr);
        EXPECT_EQ (pad->getPadRow()->getColumnNo(), place.first);
        EXPECT_EQ (pad->getPadRow()->getRowNo(), place.second);
        ASSERT_NE (pad->getTrackRow(), nullptr);
        EXPECT_EQ (pad->getMediaPath(), file.getFullPathName());
    }
    // The drum grid's pads (column 0 of the drum grid is session column N).
    for (int r = 0; r < 2; ++r)
        EXPECT_TRUE (session.getPad (10, r)->hasMedia()) << r;
    // Two drum pads were filled, so the third row of the same drum column has to stay empty.
    EXPECT_FALSE (session.getPad (10, 2)->hasMedia());

    // Column rows reach the column effect slots, the pack row the master slot.
    const auto& masterRows = rig.parts.fxSlots[0]->attachedRows;
    // Stops here if nothing was attached, because the next line indexes the last entry and an
    // empty list would make that index -1.
    ASSERT_FALSE (masterRows.isEmpty());
    // Rows are named "table|id". Only the last attached row is compared, since the slot may have
    // been given others before the load finished.
    EXPECT_EQ (masterRows[masterRows.size() - 1], "samplePacks|" + juce::String (made.packId));
    // Slot 0 is the master, so column c uses slot c + 1: the four columns of this pack take slots
    // 1 to 4.
    for (int c = 0; c < 4; ++c)
        EXPECT_TRUE (rig.parts.fxSlots[static_cast<std::size_t> (c + 1)]->attachedRows.contains ("samplePackColumns|" + juce::String (made.columnRows[static_cast<std::size_t> (c)])))
            << c;
    // Slot 5 would belong to column 4, which a grid of four columns does not have, so no row may
    // be attached to it.
    EXPECT_TRUE (rig.parts.fxSlots[5]->attachedRows.isEmpty());
    EXPECT_EQ (rig.parts.focusedFx->focusedSlots.back(), 0);
    EXPECT_EQ (rig.parts.focusedPads[0]->targetColumn1.load(), 1);
    EXPECT_EQ (rig.parts.focusedPads[0]->targetRow1.load(), 1);

    // The outputs and the stored last pack.
    ASSERT_TRUE (log.waitFor (Session::gridSizeControl, 1));
    // Waiting comes before the log.last calls, so that they read the values of this load. A wait
    // that fails ends the test instead of letting the later lines compare old values.
    ASSERT_TRUE (log.waitFor (Session::samplePackIdControl, 2));
    EXPECT_EQ (log.last (Session::samplePackIdControl).getInteger(), made.packId);
    EXPECT_EQ (log.last (Session::columnCountControl).getInteger(), 4);
    EXPECT_EQ (log.last (Session::rowCountControl).getInteger(), 3);
    EXPECT_EQ (log.last (Session::gridSizeControl).getInteger(), 4 * 65536 + 3);
    EXPECT_EQ (log.last (Session::samplePackNameControl).getString(), "Loaded");
    EXPECT_TRUE (log.last (Session::artworkThumbPathControl).getString().endsWith ("_thumb.png"));
    EXPECT_DOUBLE_EQ (log.last (Session::quantizeValueControl).getReal(), 4.0);
    EXPECT_DOUBLE_EQ (log.last (Session::drumQuantizeValueControl).getReal(), 0.25);
    // Read from the table rather than from the session, since this stored id is what a later start
    // reads to bring the pack back.
    EXPECT_EQ (packLoadingCount ("SELECT lastLoadedPackId FROM DBInfo WHERE id = 1"), made.packId);

    // A loaded pad inside the grid plays and sounds, once its media is in its processor.
    auto* pad = session.getPad (1, 1);
    // The path is known as soon as the load returns, but the media reaches the audio processor
    // later. Pressing before that could leave the pad silent, so timers and messages run until the
    // source is there.
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        rig.advanceTimers (12.0);
        return pad->getAudioProcessor()->getMediaSource() != nullptr;
    }));
    // A press followed by a release. The pad is expected to keep playing afterwards, as the last
    // check of this test shows.
    pad->setPlay (true);
    pad->setPlay (false);
    bool sounded = false;
    // The start may come some blocks after the press, so up to 40 blocks are rendered and the loop
    // ends at the first one louder than 0.01. Timers and messages run between blocks to carry the
    // press along.
    for (int block = 0; block < 40 && ! sounded; ++block)
    {
        rig.advanceTimers (12.0);
        quelbrane_testing::flushPostedMessages();
        sounded = rig.render().getMagnitude (0, rig.buffer.getNumSamples()) > 0.01f;
    }
    EXPECT_TRUE (sounded);
    EXPECT_TRUE (pad->isPlaying());
}

TEST (PackLoading, TheSamePackAndSessionAgainIsLeftAloneAndAnotherPackReplacesIt)
{
    session_rig::SessionTestRig rig;
    const auto first = pack_testing::makeFilledPack (rig, "First", 2, 2, 100.0, 0);
    // The second pack differs in shape and tempo, so that anything left over from the first one
    // would show.
    const auto second = pack_testing::makeFilledPack (rig, "Second", 3, 1, 140.0, 0);
    auto& session = *rig.session;
    session.loadSamplePack (first.packId);
    auto* pad = session.getPad (0, 0);
    // The row's address and the number of tempo sets serve as traces of a load. A repeated load of
    // the same pack that did any work would replace the row object or raise the count, even though
    // the visible values stayed equal.
    const auto* rowBefore = pad->getPadRow();
    const int tempoSets = rig.parts.beatController->tempoSets.load();

    session.loadSamplePack (first.packId);
    EXPECT_EQ (pad->getPadRow(), rowBefore);
    EXPECT_EQ (rig.parts.beatController->tempoSets.load(), tempoSets);

    // A pack id without a row changes nothing.
    session.loadSamplePack (first.packId + second.packId + 100);
    // The id asked for is the sum of both ids plus 100, past either of them: ids 1 and 2 would
    // give 103. The first pack has to stay loaded rather than be cleared.
    EXPECT_EQ (session.getLoadedPackId(), first.packId);

    session.loadSamplePack (second.packId);
    EXPECT_EQ (session.getLoadedPackId(), second.packId);
    // Going from 2 by 2 to 3 by 1 must also empty the old pads at "0,1" and "1,1", not just fill
    // the new ones.
    EXPECT_EQ (padsWithMedia (session, 10, 10), allPlaces (3, 1));
    EXPECT_EQ (pad->getMediaPath(), second.loopFiles.at ({ 0, 0 }).getFullPathName());
    EXPECT_DOUBLE_EQ (rig.parts.beatController->lastTempo.load(), 140.0);
}

TEST (PackLoading, GridsAreCappedAndDamagedSessionsLoadNoPads)
{
    struct Case
    {
        int columns, rows, gridRows;
        int expectedColumns, expectedRows;
        bool padsLoad;
    };
    // A stored 12 by 12 is cut to 10 by 10, and 10 by 6 already fits. The last case has three grid
    // rows instead of two: the session still takes its 3 by 3 size, but no pad is loaded.
    const std::vector<Case> cases { { 12, 12, 2, 10, 10, true }, { 10, 6, 2, 10, 6, true }, { 3, 3, 3, 3, 3, false } };
    for (const auto& c : cases)
    {
        session_rig::SessionTestRig rig;
        const auto packId = pack_testing::insertPack ("Big", 120.0);
        const auto sessionId = pack_testing::insertSession (packId, c.columns, c.rows, true);
        std::int64_t loopGrid = -1;
        for (int g = 0; g < c.gridRows; ++g)
        {
            // The second grid gets type 1 (drums) and the others type 0 (loops), so the case with
            // three rows ends up with two loop grids.
            const auto id = pack_testing::insertGrid (sessionId, g == 1 ? 1 : 0);
            if (g == 0)
                loopGrid = id;
        }
        const auto track = pack_testing::insertTrack (rig.writeWav ("big.wav", 0.25, 0.3f));
        // Pads on the grid's last place and outside it.
        pack_testing::insertPad (loopGrid, track, c.expectedColumns - 1, c.expectedRows - 1);
        // For 10 by 6 the four pads are at "9,5", "10,0", "0,6" and "11,11", and only the first
        // lies inside. For 12 by 12 the pad at "11,11" is inside the stored size but outside the
        // capped one, so it must not load either.
        pack_testing::insertPad (loopGrid, track, c.columns, 0);
        pack_testing::insertPad (loopGrid, track, 0, c.rows);
        pack_testing::insertPad (loopGrid, track, 11, 11);

        rig.session->loadSamplePack (packId);
        EXPECT_EQ (rig.session->getColumnCount(), c.expectedColumns) << c.columns;
        EXPECT_EQ (rig.session->getRowCount(), c.expectedRows) << c.rows;
        const juce::StringArray expected = c.padsLoad ? juce::StringArray (juce::String (c.expectedColumns - 1) + "," + juce::String (c.expectedRows - 1))
                                                      : juce::StringArray();
        EXPECT_EQ (padsWithMedia (*rig.session, 10, 10), expected) << c.columns << "x" << c.rows << " grids " << c.gridRows;
    }
}

// Writes to the rows of a loaded pack and expects the session to follow without another load call.
// Updates made on this thread have taken effect when db.update returns, so those checks need no
// pumping.
TEST (PackLoading, RowChangesWhileLoadedReachTheEngine)
{
    session_rig::SessionTestRig rig;
    const auto made = pack_testing::makeFilledPack (rig, "Live", 4, 4, 110.0, 0);
    auto& session = *rig.session;
    session.loadSamplePack (made.packId);
    auto& db = packDatabase();
    pack_testing::SessionStateLog log (*rig.centre);

    // A pad row now names another track: the pad plays the new file.
    const auto other = rig.writeWav ("other.wav", 0.25, 0.7f);
    const auto otherTrack = pack_testing::insertTrack (other);
    // The row id is taken from the pad itself, so the update is sure to hit the placement that
    // this pad is showing.
    const auto padRowId = session.getPad (2, 1)->getPadRow()->getId();
    ASSERT_TRUE (db.update ("samplePads", { { "sampleTrackId", pack_testing::packId64 (otherTrack) } }, { { "id", pack_testing::packId64 (padRowId) } }));
    EXPECT_EQ (session.getPad (2, 1)->getMediaPath(), other.getFullPathName());

    // The pack row: name, tempo and quantise follow.
    ASSERT_TRUE (db.update ("samplePacks", { { "name", "Live Renamed" }, { "bpm", 133.0 }, { "quantize", 1.0 } },
                            { { "id", pack_testing::packId64 (made.packId) } }));
    // The new tempo has to reach the beat controller, not only the session's own copy.
    EXPECT_DOUBLE_EQ (rig.parts.beatController->lastTempo.load(), 133.0);
    EXPECT_DOUBLE_EQ (session.getQuantize(), 1.0);
    EXPECT_EQ (session.getStringOutput (Session::samplePackNameControl), "Live Renamed");

    // The session row: a smaller grid leaves the pads outside it empty.
    ASSERT_TRUE (db.update ("sampleSessions", { { "columnCount", 2.0 }, { "rowCount", 2.0 } }, { { "id", pack_testing::packId64 (made.sessionId) } }));
    // 2 by 2 is 2 * 65536 + 2 = 131074. Of the sixteen filled pads, the four in columns 0 and 1
    // and rows 0 and 1 may keep their media.
    EXPECT_EQ (session.getGridSize(), 2 * 65536 + 2);
    EXPECT_EQ (padsWithMedia (session, 10, 10), allPlaces (2, 2));
    // The condition names the exact value, because earlier grid sizes may be in the log as well.
    EXPECT_TRUE (log.waitForNew (Session::gridSizeControl, 0, [] (const ControlValue& v) { return v.getInteger() == 2 * 65536 + 2; }));

    // A change made on another thread (a pack job) is carried out on the message thread.
    std::thread job ([&] { db.update ("sampleSessions", { { "columnCount", 3.0 }, { "rowCount", 3.0 } }, { { "id", pack_testing::packId64 (made.sessionId) } }); });
    // The join comes before any pumping, so the writing thread must not wait for the message
    // thread; if it did, the two would wait for each other here.
    job.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.getColumnCount() == 3; }));
    // Shrinking the grid left the placement rows in the database, so growing it to 3 by 3 brings
    // back pads that the 2 by 2 size had emptied.
    EXPECT_EQ (padsWithMedia (session, 10, 10), allPlaces (3, 3));
}

TEST (PackLoading, ANewDefaultSessionOrNewGridRowsLoadThePackAgain)
{
    session_rig::SessionTestRig rig;
    const auto made = pack_testing::makeFilledPack (rig, "Sessions", 2, 2, 120.0, 0);
    auto& session = *rig.session;
    auto& db = packDatabase();
    session.loadSamplePack (made.packId);

    // A second session becomes the default: the session switches to it.
    const auto wide = pack_testing::insertSession (made.packId, 5, 1, false);
    // The new session gets its own loop and drum grid, the two grid rows a session needs here for
    // its pads to load.
    const auto wideGrid = pack_testing::insertGrid (wide, 0);
    pack_testing::insertGrid (wide, 1);
    const auto track = pack_testing::insertTrack (rig.writeWav ("wide.wav", 0.25, 0.2f));
    pack_testing::insertPad (wideGrid, track, 4, 0);
    // The new default is set before the old one is cleared, so the pack is never without a default
    // session between the two updates.
    ASSERT_TRUE (db.update ("sampleSessions", { { "isDefault", true } }, { { "id", pack_testing::packId64 (wide) } }));
    ASSERT_TRUE (db.update ("sampleSessions", { { "isDefault", false } }, { { "id", pack_testing::packId64 (made.sessionId) } }));
    // Unlike the row changes of the previous test, the switch of session is waited for with the
    // queue pumped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return session.getLoadedSessionId() == wide; }));
    EXPECT_EQ (session.getGridSize(), 5 * 65536 + 1);
    EXPECT_EQ (padsWithMedia (session, 10, 10), juce::StringArray ("4,0"));

    // The pack library rewrites the loaded pack's grids: with the reload requested, the
    // pack row's change makes the pack load its new grid rows.
    session.requestGridReload();
    {
        // The transaction groups the rewrite, so that the new grids, the deletions, the pad and
        // the pack row are committed together and the reload finds a complete set.
        samples::Database::Transaction transaction (db);
        // The new grids come first, so they get ids of their own.
        const auto oldGrids = collection_testing::query (db, "SELECT id FROM sampleGrids WHERE sampleSessionId = " + juce::String (wide));
        // The old ids were read before this insert, so the delete loop below removes the old grids
        // and spares the new ones.
        const auto newGrid = pack_testing::insertGrid (wide, 0);
        ASSERT_GE (pack_testing::insertGrid (wide, 1), 0);
        for (const auto& id : oldGrids)
            ASSERT_TRUE (db.deleteRows ("sampleGrids", { { "id", pack_testing::packId64 (id.getLargeIntValue()) } }));
        // The pad moves from column 4 to column 2, which tells the new grid apart from the old one
        // in the final check.
        ASSERT_GE (pack_testing::insertPad (newGrid, track, 2, 0), 0);
        // The version is changed just to touch the pack row, as it is that row's change which sets
        // off the requested reload.
        ASSERT_TRUE (db.update ("samplePacks", { { "version", 2.0 } }, { { "id", pack_testing::packId64 (made.packId) } }));
        ASSERT_TRUE (transaction.commit());
    }
    // The reload uses up the request. If it stayed set, later changes of the pack row would load
    // the grids again too.
    EXPECT_FALSE (session.isGridReloadRequested());
    EXPECT_EQ (padsWithMedia (session, 10, 10), juce::StringArray ("2,0"));
}

TEST (PackLoading, RemovingTheLoadedPackEmptiesTheGrid)
{
    session_rig::SessionTestRig rig;
    const auto made = pack_testing::makeFilledPack (rig, "Gone", 3, 3, 120.0, 1);
    auto& session = *rig.session;
    session.loadSamplePack (made.packId);
    // Loading by product id gives the session an in-app id, so that the removal has one to clear.
    session.loadSamplePackByProductId ("com.test.Gone");
    pack_testing::SessionStateLog log (*rig.centre);

    samples::SamplePack (packDatabase().getPackItem (made.packId)).removeWith (false, false);
    // No pumping is needed: the removal has reached the session by the time the call returns.
    EXPECT_EQ (session.getLoadedPackId(), -1);
    EXPECT_EQ (session.getGridSize(), 0);
    // Twenty columns cover the loop pads and the drum pads, including the one drum pad this pack
    // filled.
    EXPECT_TRUE (padsWithMedia (session, 20, 10).isEmpty());
    EXPECT_EQ (session.getStringOutput (Session::samplePackNameControl), "BROWSE PACKS");
    EXPECT_EQ (session.getStringOutput (Session::artworkPathControl), "");
    EXPECT_EQ (session.getStringOutput (Session::samplePackInappIdControl), "");
    // The last posts of the quantises are 0.
    for (const int number : { Session::quantizeValueControl, Session::drumQuantizeValueControl })
        EXPECT_TRUE (log.waitForNew (number, 0, [] (const ControlValue& v) { return v.getReal() == 0.0; })) << number;
    // The getter goes back to its value of 4 although the posted outputs are 0, so the two must
    // not be treated as the same number.
    EXPECT_DOUBLE_EQ (session.getQuantize(), 4.0);
    // The tracks stay in the collection.
    EXPECT_GT (packLoadingCount ("SELECT count(*) FROM sampleTracks"), 0);
}

TEST (PackLoading, LoadByProductIdBindsTheTextAndPostsTheLoadedId)
{
    session_rig::SessionTestRig rig;
    const auto made = pack_testing::makeFilledPack (rig, "Product", 2, 2, 120.0, 0);
    auto& session = *rig.session;
    // The rows are kept to compare after the loop, since a lookup by product id must not change
    // the table.
    const auto rowsBefore = collection_testing::query (packDatabase(), "SELECT id, productId FROM samplePacks ORDER BY id");
    // Each text is compared as a whole value: a quote does not end it and "%" does not act as a
    // pattern, so none of them finds a pack.
    for (const auto* text : { "x' OR '1'='1", "com.test.Product' --", "%", "" })
    {
        // A true result means the control accepted the text, not that a pack was found.
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::samplePackInappIdControl, ControlAction (ControlAction::SetString, ControlValue::string (text))));
        EXPECT_EQ (session.getLoadedPackId(), -1) << text;
    }
    EXPECT_EQ (collection_testing::query (packDatabase(), "SELECT id, productId FROM samplePacks ORDER BY id"), rowsBefore);

    ASSERT_TRUE (performSessionControl (*rig.centre, Session::samplePackInappIdControl, ControlAction (ControlAction::SetString, ControlValue::string ("com.test.Product"))));
    EXPECT_EQ (session.getLoadedPackId(), made.packId);
    EXPECT_EQ (session.getSamplePackInappId(), "com.test.Product");
}

// The description arrives through a control: one that would crash the JSON
// parser makes nothing and leaves the packs as they were.
TEST (PackLoading, ADeeplyNestedUserPackDescriptionMakesNothing)
{
    session_rig::SessionTestRig rig;
    const auto packsBefore = packLoadingCount ("SELECT count(*) FROM samplePacks");
    // The brackets balance, so the text is well-formed JSON and only its depth and size are out of
    // the ordinary. Valid counts at the front make sure that these are not the reason for the
    // refusal.
    const auto description = "{\"name\": \"Deep\", \"columnCount\": 2, \"rowCount\": 2, \"extra\": "
                             + std::string (2800000, '[') + std::string (2800000, ']') + "}";

    // A refused description returns -1, where a pack that was made returns its id.
    EXPECT_EQ (rig.session->createUserPack (juce::String (description)), -1);
    EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM samplePacks"), packsBefore);
}

TEST (PackLoading, UserPacksAreMadeFromJsonWithCountsClampedToTheGrid)
{
    struct Case
    {
        const char* json;
        const char* expectedName;
        int columns, rows;
    };
    // A name already taken gets a number, so three packs called "Mine" end as "Mine", "Mine (2)"
    // and "Mine (3)". Counts are held between 0 and 10 and lose their fraction: 1e300 becomes 10,
    // -5 becomes 0 and 2.9 becomes 2. A count given as text or null, or left out, is 0.
    const std::vector<Case> cases {
        { R"({"name": "Mine", "columnCount": 4, "rowCount": 3})", "Mine", 4, 3 },
        { R"({"name": "Mine", "columnCount": 2, "rowCount": 2})", "Mine (2)", 2, 2 },
        { R"({"name": "Mine", "columnCount": 1, "rowCount": 1})", "Mine (3)", 1, 1 },
        { R"({"name": "Huge", "columnCount": 1000000000, "rowCount": 1e300})", "Huge", 10, 10 },
        { R"({"name": "Negative", "columnCount": -5, "rowCount": 2.9})", "Negative", 0, 2 },
        { R"({"name": "Texts", "columnCount": "7", "rowCount": null})", "Texts", 0, 0 },
        { R"({})", "", 0, 0 },
    };
    // One rig serves all the cases, because the numbered names and the final count of product ids
    // depend on the earlier packs still being there.
    session_rig::SessionTestRig rig;
    auto& session = *rig.session;
    for (const auto& c : cases)
    {
        const auto packId = session.createUserPack (c.json);
        // Even an empty object makes a pack, with an empty name and a grid of no size.
        ASSERT_GE (packId, 0) << c.json;
        const auto where = " WHERE id = " + juce::String (packId);
        EXPECT_EQ (collection_testing::queryValue (packDatabase(), "SELECT name FROM samplePacks" + where), c.expectedName) << c.json;
        EXPECT_EQ (packLoadingCount ("SELECT isUser FROM samplePacks" + where), 1);
        EXPECT_EQ (packLoadingCount ("SELECT version FROM samplePacks" + where), 1);
        EXPECT_TRUE (collection_testing::queryValue (packDatabase(), "SELECT productId FROM samplePacks" + where).startsWith ("com.tarnweld.user."));
        EXPECT_EQ (packLoadingCount ("SELECT authorId IS NULL FROM samplePacks" + where), 1) << "no author until one is typed";
        // The user's logon name must not be stored as an author. Its quotes are doubled because
        // the name is placed inside an SQL text.
        EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM authors WHERE name = '" + juce::SystemStats::getLogonName().replace ("'", "''") + "'"), 0);
        const auto sessionWhere = " WHERE samplePackId = " + juce::String (packId);
        EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM sampleSessions" + sessionWhere + " AND isDefault = 1"), 1);
        EXPECT_EQ (packLoadingCount ("SELECT columnCount FROM sampleSessions" + sessionWhere), c.columns) << c.json;
        EXPECT_EQ (packLoadingCount ("SELECT rowCount FROM sampleSessions" + sessionWhere), c.rows) << c.json;
        // The inner query relies on the pack having a single session, which the count above has
        // just checked.
        const auto inSession = " WHERE sampleSessionId = (SELECT id FROM sampleSessions" + sessionWhere + ")";
        EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM samplePackColumns" + inSession), c.columns) << c.json;
        // All the columns share one effect id. A distinct count skips nulls, so 1 also proves that
        // an effect is set, while a pack without columns gives 0.
        EXPECT_EQ (packLoadingCount ("SELECT count(DISTINCT effectId) FROM samplePackColumns" + inSession), c.columns > 0 ? 1 : 0);
        // The loop and drum grids are made even when the session has no columns or rows.
        EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM sampleGrids" + inSession), 2) << c.json;
        // The new pack is loaded.
        EXPECT_EQ (session.getLoadedPackId(), packId);
        EXPECT_EQ (session.getColumnCount(), c.columns);
        EXPECT_EQ (session.getRowCount(), c.rows);
    }
    // Every product id is different.
    EXPECT_EQ (packLoadingCount ("SELECT count(DISTINCT productId) FROM samplePacks"), static_cast<int> (cases.size()));
}

TEST (PackLoading, NewSamplePackThroughTheControlChainTakesOnlyJsonObjects)
{
    session_rig::SessionTestRig rig;
    const int packsBefore = packLoadingCount ("SELECT count(*) FROM samplePacks");
    // An array, a number and a quoted text are valid JSON but not objects, so they make nothing,
    // like the broken texts. The control still answers true for each of them.
    for (const auto* text : { "x'); DROP TABLE samplePacks; --", "[1, 2]", "42", "\"name\"", "", "{broken" })
        ASSERT_TRUE (performSessionControl (*rig.centre, Session::newSamplePackControl, ControlAction (ControlAction::SetString, ControlValue::string (text))));
    EXPECT_EQ (packLoadingCount ("SELECT count(*) FROM samplePacks"), packsBefore);

    // From a remote client's thread the pack is made on the message thread.
    std::thread remote ([&] {
        performSessionControl (*rig.centre, Session::newSamplePackControl,
                               ControlAction (ControlAction::SetString, ControlValue::string (R"({"name": "Remote", "columnCount": 3, "rowCount": 2})")));
    });
    // The remote thread has finished before the queue runs, so the pack appears during the pumping
    // that follows and not inside the remote call.
    remote.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rig.session->getLoadedPackId() != -1; }));
    EXPECT_EQ (rig.session->getStringOutput (Session::samplePackNameControl), "Remote");
    EXPECT_EQ (rig.session->getGridSize(), 3 * 65536 + 2);
}

TEST (PackLoading, TheLastPackComesBackAtStartUpUnlessShiftIsHeld)
{
    for (const bool shift : { false, true })
    {
        std::int64_t packId = -1;
        session_rig::SessionTestRig::Options options;
        options.shiftHeld = shift;
        // This hook fills the database before the session is built, as an earlier run of the
        // program would have left it. The collection has to be opened first, since the pack rows
        // and the DBInfo row live in it.
        options.beforeSession = [&packId] (session_rig::SessionTestRig& rig) {
            auto& collection = samples::Collection::getInstance();
            collection.openOrRecover();
            const auto made = pack_testing::makeFilledPack (rig, "Remembered", 2, 2, 120.0, 0);
            packId = made.packId;
            samples::DBInfo info (packDatabase().getItem ("DBInfo", 1));
            info.setLastLoadedPackId (made.packId, false);
            // The id must be in the table before the session starts, so it is saved here rather
            // than left as a pending change.
            info.saveNow();
        };
        session_rig::SessionTestRig rig (session_rig::standardSwitches(), options);
        // Proves that the hook ran, since the id starts at -1.
        ASSERT_GE (packId, 0);
        // Building the session does not load the pack yet. The load arrives with the messages
        // flushed next, so a check before that sees -1 whether shift is held or not.
        EXPECT_EQ (rig.session->getLoadedPackId(), -1);
        EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
        if (shift)
        {
            // The queue has been emptied by now, so an id of -1 means the load was skipped and not
            // merely late.
            EXPECT_EQ (rig.session->getLoadedPackId(), -1);
            EXPECT_EQ (rig.session->getStringOutput (Session::samplePackNameControl), "BROWSE PACKS");
        }
        else
        {
            ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return rig.session->getLoadedPackId() == packId; }));
            EXPECT_EQ (padsWithMedia (*rig.session, 10, 10), allPlaces (2, 2));
        }
    }
}

TEST (PackLoading, DroppedFilesFillTheGridAcrossOrDownFromTheImportThread)
{
    struct Case
    {
        bool horizontal;
        int startColumn, startRow;
        juce::StringArray expectedOrder; // the places of the files, in drop order
    };
    // Across fills a row before going down, and down fills a column before going right. The third
    // case starts at "2,1": two places are left in row 1 and four in row 2, so six files are
    // placed. The places before the start are not used.
    const std::vector<Case> cases {
        { true, 0, 0, { "0,0", "1,0", "2,0", "3,0", "0,1", "1,1", "2,1", "3,1", "0,2", "1,2", "2,2", "3,2" } },
        { false, 0, 0, { "0,0", "0,1", "0,2", "1,0", "1,1", "1,2", "2,0", "2,1", "2,2", "3,0", "3,1", "3,2" } },
        { true, 2, 1, { "2,1", "3,1", "0,2", "1,2", "2,2", "3,2" } },
    };
    for (const auto& c : cases)
    {
        session_rig::SessionTestRig rig;
        const auto packId = rig.session->createUserPack (R"({"name": "Drop", "columnCount": 4, "rowCount": 3})");
        ASSERT_EQ (rig.session->getLoadedPackId(), packId);

        // 15 files: 13 loose (one of them unreadable) and 2 in a folder with a subfolder.
        juce::StringArray files;
        std::vector<juce::File> readable;
        for (int i = 0; i < 13; ++i)
        {
            // File 5 is written like the others and differs in its name. It takes no place, so the
            // files after it move up: in the first case "1,1", the sixth place, gets drop-06.
            const auto name = i == 5 ? juce::String ("unreadable-05.wav") : "drop-" + juce::String (i).paddedLeft ('0', 2) + ".wav";
            const auto file = rig.writeWav (name, 0.1, 0.2f);
            files.add (file.getFullPathName());
            if (i != 5)
                readable.push_back (file);
        }
        const auto folder = rig.temp.folder.getChildFile ("dropped");
        ASSERT_TRUE (folder.getChildFile ("inner").createDirectory());
        // One file lies directly in the folder and one a level deeper, so that the import has to
        // search subfolders. They come after the twelve readable loose files.
        for (const auto& [sub, name] : std::vector<std::pair<juce::String, juce::String>> { { "", "a.wav" }, { "inner", "b.wav" } })
        {
            const auto target = (sub.isEmpty() ? folder : folder.getChildFile (sub)).getChildFile (name);
            ASSERT_TRUE (rig.writeWav ("tmp.wav", 0.1, 0.3f).moveFileTo (target));
            readable.push_back (target);
        }
        files.add (folder.getFullPathName());

        int placed = -1;
        // The 0 selects the loop grid. The result is written by the importing thread and read
        // after the join, so it needs no lock.
        std::thread importer ([&] { placed = rig.session->importFilesToGrid (*rig.parts.collection, files, 0, c.startColumn, c.startRow, c.horizontal); });
        importer.join();
        const int expectedPlaced = static_cast<int> (c.expectedOrder.size());
        EXPECT_EQ (placed, expectedPlaced);
        // The size of the grid does not limit the import: all 15 files reach the collection even
        // when only 12 or 6 of them find a pad.
        EXPECT_EQ (rig.parts.collection->getImported().size(), 15);
        // The pads get their media on the message thread, after the import has already returned
        // its count, so the queue is pumped until the numbers agree.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return padsWithMedia (*rig.session, 10, 10).size() == expectedPlaced; }));
        for (int i = 0; i < expectedPlaced; ++i)
        {
            const auto place = juce::StringArray::fromTokens (c.expectedOrder[i], ",", {});
            auto* pad = rig.session->getPad (place[0].getIntValue(), place[1].getIntValue());
            EXPECT_EQ (pad->getMediaPath(), readable[static_cast<std::size_t> (i)].getFullPathName()) << c.expectedOrder[i];
            // The placement is kept in the pack's loop grid.
            ASSERT_NE (pad->getPadRow(), nullptr) << c.expectedOrder[i];
            EXPECT_EQ (pad->getPadRow()->getSampleGridId(), rig.session->getGridId (0));
        }
    }
}

TEST (PackLoading, EmptyDrumPadsGoToTheFirstOrLastColumnOfTheLoadedGrid)
{
    struct Case
    {
        int columns, rows;
        // Drum columns in the first half use channel 0 and the rest use the last loaded column.
        // With 5 columns the half is 2, so columns 0 and 1 go to channel 0 and columns 2 to 4 go
        // to channel 4.
        std::vector<int> channelOfDrumColumn; // for each drum column inside the grid
    };
    // Half the columns rounded half to even: 4 -> 2, 5 -> 2, 3 -> 2, 1 -> 0.
    const std::vector<Case> cases { { 4, 3, { 0, 0, 3, 3 } }, { 5, 2, { 0, 0, 4, 4, 4 } }, { 3, 1, { 0, 0, 2 } }, { 1, 2, { 0 } } };
    for (const auto& c : cases)
    {
        session_rig::SessionTestRig rig;
        // The drum pads at rows 0 and 1 of drum column 0 have media and keep their channel.
        const auto made = pack_testing::makeFilledPack (rig, "Drums", c.columns, c.rows, 120.0, 2);
        rig.session->loadSamplePack (made.packId);
        auto& grid = *rig.session->getDrummingGrid();
        for (int i = 0; i < c.columns; ++i)
        {
            for (int j = 0; j < c.rows; ++j)
            {
                // The drum grid numbers its pads ten to a column however many rows are loaded, so
                // column 2, row 1 is pad 21.
                auto* pad = grid.getPad (j + 10 * i);
                if (i == 0 && j < 2)
                {
                    EXPECT_FALSE (pad->getMediaPath().isEmpty());
                    continue;
                }
                EXPECT_EQ (pad->getMixerChannel(), c.channelOfDrumColumn[static_cast<std::size_t> (i)])
                    << c.columns << "x" << c.rows << " drum column " << i << " row " << j;
            }
        }
    }
}

TEST (PackLoading, RemovingTheLoadedSessionEmptiesTheGridButKeepsThePack)
{
    session_rig::SessionTestRig rig;
    const auto made = pack_testing::makeFilledPack (rig, "Kept", 3, 2, 120.0, 1);
    auto& session = *rig.session;
    session.loadSamplePack (made.packId);
    ASSERT_EQ (padsWithMedia (session, 10, 10), allPlaces (3, 2));

    // The first two arguments are the size the session was made with, 3 columns by 2 rows.
    samples::SamplePack (packDatabase().getPackItem (made.packId)).removeSession (3, 2, false, false);
    EXPECT_EQ (session.getLoadedPackId(), made.packId);
    // The session and grid ids go back to -1 while the pack id stays, so code that reads them has
    // to expect a loaded pack without a session.
    EXPECT_EQ (session.getLoadedSessionId(), -1);
    EXPECT_EQ (session.getGridId (0), -1);
    EXPECT_EQ (session.getGridSize(), 0);
    EXPECT_TRUE (padsWithMedia (session, 20, 10).isEmpty());
    // The pack's name stays on show, unlike after removing the pack itself, which brings back
    // "BROWSE PACKS".
    EXPECT_EQ (session.getStringOutput (Session::samplePackNameControl), "Kept");
}

TEST (PackLoading, WithoutDrummingAUserPackHasOneGridAndDropsGoToTheLoopGridOnly)
{
    session_rig::SessionTestRig rig (session_rig::withoutDrumming());
    const auto packId = rig.session->createUserPack (R"({"name": "Plain", "columnCount": 2, "rowCount": 2})");
    ASSERT_GE (packId, 0);
    // The joined list checks the number and the type of the grids in one go: a second grid would
    // add a comma and its type to the text.
    EXPECT_EQ (collection_testing::queryValue (packDatabase(), "SELECT group_concat(gridType) FROM sampleGrids WHERE sampleSessionId = "
                                                                   "(SELECT id FROM sampleSessions WHERE samplePackId = " + juce::String (packId) + ")"),
               "0");
    EXPECT_EQ (rig.session->getGridId (1), -1);

    // A drop on the drum grid finds no pads there: the tracks are imported, nothing is placed.
    const juce::StringArray files (rig.writeWav ("plain-a.wav", 0.1, 0.2f).getFullPathName(), rig.writeWav ("plain-b.wav", 0.1, 0.2f).getFullPathName());
    EXPECT_EQ (rig.session->importFilesToGrid (*rig.parts.collection, files, 1, 0, 0, true), 0);
    // The queue is emptied before the pads are checked, so that a placement arriving late would
    // still be noticed.
    EXPECT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_TRUE (padsWithMedia (*rig.session, 10, 10).isEmpty());
    EXPECT_EQ (rig.parts.collection->getImported().size(), 2);
}

TEST (PackLoading, DroppedFilesOnTheDrumGridFillItsPads)
{
    session_rig::SessionTestRig rig;
    rig.session->createUserPack (R"({"name": "DrumDrop", "columnCount": 2, "rowCount": 2})");
    juce::StringArray files;
    for (int i = 0; i < 3; ++i)
        files.add (rig.writeWav ("drum-drop-" + juce::String (i) + ".wav", 0.1, 0.3f).getFullPathName());
    // The 1 selects the drum grid and false fills downwards. With two rows, the third file starts
    // the second drum column. The call is made on the test's own thread, so the pads are checked
    // without pumping.
    EXPECT_EQ (rig.session->importFilesToGrid (*rig.parts.collection, files, 1, 0, 0, false), 3);
    // Down drum column 0 (session column 10), then drum column 1.
    for (const auto& [column, row, index] : std::vector<std::tuple<int, int, int>> { { 10, 0, 0 }, { 10, 1, 1 }, { 11, 0, 2 } })
    {
        auto* pad = rig.session->getPad (column, row);
        EXPECT_EQ (pad->getMediaPath(), files[index]) << column << "," << row;
        ASSERT_NE (pad->getPadRow(), nullptr);
        EXPECT_EQ (pad->getPadRow()->getSampleGridId(), rig.session->getGridId (1));
    }
    // The loop grid has to stay empty, which shows that the files did not land in both grids.
    EXPECT_TRUE (padsWithMedia (*rig.session, 10, 10).isEmpty());
}

namespace
{
/** The loudest sample of the left output over `blocks` blocks. */
float loudestOver (session_rig::SessionTestRig& rig, int blocks)
{
    float loudest = 0.0f;
    for (int b = 0; b < blocks; ++b)
    {
        const auto& out = rig.render();
        loudest = std::max (loudest, out.getMagnitude (0, 0, out.getNumSamples()));
    }
    return loudest;
}

/** Presses and releases loop pad (column, row) through its control, as the page's pad does. */
void pressPad (session_rig::SessionTestRig& rig, int column, int row)
{
    // Families are offset by 6 and instances by 1, so loop pad (0, 0) is family 6, instance 1, and
    // pad (2, 1) is family 8, instance 2.
    const control::ControlAddress address (control::ControlFamily (static_cast<std::uint8_t> (5 + column + 1)),
                                           control::ControlInstance (static_cast<std::uint8_t> (row + 1)), control::ControlSubIndex (0),
                                           control::ControlNumber (quelbrane_engine::Pad::stateControl));
    for (const bool down : { true, false })
        rig.centre->performAction (control::ControlCommand (address, ControlAction (ControlAction::SetLogic, ControlValue::logic (down))),
                                   control::Modifiers());
}
} // namespace

// A performer loads another pack while the program runs: its pads play when pressed, with
// the new pack's launch quantise (none here, so at once).
TEST (PackLoading, APackLoadedWhileTheAudioRunsPlaysItsPadsWhenPressed)
{
    session_rig::SessionTestRig::Options options;
    options.realParts = true;
    session_rig::SessionTestRig rig (session_rig::standardSwitches(), options);
    const auto first = pack_testing::makeFilledPack (rig, "Bars", 3, 3, 120.0, 0);
    const auto second = pack_testing::makeFilledPack (rig, "Instant", 2, 2, 120.0, 0);
    juce::NamedValueSet noQuantize;
    // Set before the pack is loaded, so the load itself brings the value in. With the usual
    // quantise the start could be held back past the blocks measured below.
    noQuantize.set ("quantize", 0.0);
    packDatabase().update ("samplePacks", noQuantize, { { "id", pack_testing::packId64 (second.packId) } });
    // As the test pack of the window checks has it: a looping pad of its own quantise 0.
    juce::NamedValueSet loopAtOnce;
    // The pads have a quantise of their own, so it is cleared too. The update goes by grid id and
    // therefore reaches every pad of the second pack's loop grid.
    loopAtOnce.set ("quantize", 0.0);
    loopAtOnce.set ("playModeId", 0);
    packDatabase().update ("samplePads", loopAtOnce, { { "sampleGridId", pack_testing::packId64 (second.loopGridId) } });
    auto& session = *rig.session;
    // The pads take what their load brought on the relay's rounds (every 10 ms).
    const auto settle = [&rig] {
        // Five rounds move the timers on by 50 ms. Messages are flushed after each round, so that
        // whatever one round posts is handled before the next.
        for (int i = 0; i < 5; ++i)
        {
            rig.advanceTimers (10);
            quelbrane_testing::flushPostedMessages();
        }
    };
    session.loadSamplePack (first.packId);
    rig.prepare();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            ASSERT_TRUE (pad_load_wait::waitForPadLoad (*session.getPad (c, r)));
    settle();
    // Blocks are rendered with the first pack in place, so the second load meets an engine that is
    // already running.
    rig.renderBlocks (8);

    session.loadSamplePack (second.packId);
    ASSERT_EQ (session.getLoadedPackId(), second.packId);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*session.getPad (0, 0)));
    settle();
    // Eight blocks are rendered and ignored before the next eight are measured, so that a short
    // leftover sound from the change of pack is not counted.
    rig.renderBlocks (8);
    EXPECT_LT (loudestOver (rig, 8), 1e-4f) << "nothing plays before the press";

    pressPad (rig, 0, 0);
    settle();
    // The limit of 0.05 is 500 times the 0.0001 allowed before the press, so faint noise cannot
    // pass for the pad. Twenty blocks leave room for the sound to start.
    EXPECT_GT (loudestOver (rig, 20), 0.05f) << "the new pack's first pad sounds once pressed";
    EXPECT_TRUE (session.getPad (0, 0)->isPlaying());
}
