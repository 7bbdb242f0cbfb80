/*
 * Exercises how a pad takes its media from rows of a sample database and how it follows later
 * changes to them. The fixture places rows in a temporary database, hands one to the pad with
 * applyElement, and waits for the background load where a test needs the media itself. Tests then
 * look at the pad, its processor and the stored tables together. Two kinds of delay run through
 * them: saves that wait for the timers to advance, and changes made on another thread, which reach
 * the pad only when deliverDeferred runs.
 */
#include "database/rows/SamplePad.h"
#include "database/rows/SampleTrack.h"
#include "database/tests/SampleRowsFixture.h"
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/ColumnsPadSession.h"
#include "engine/pads/tests/PadLoadWait.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

namespace
{
/** Counts the media-changed calls (slot 2) a pad makes. */
struct PadMediaListener final : Pad::Listener
{
    void mediaChanged (Pad&) override { ++changes; }
    int changes = 0;
};

/** A loop pad at column 0, row 0 of a pack in a temporary sample database, bound to a
    prepared processor over the session double's graph services. */
class PadMedia : public rows_testing::SampleRowsFixture
{
protected:
    // The base fixture comes first because addGrid needs its database. The processor is prepared
    // before the pad is bound to it, and the session knows both grids before the pad exists.
    void SetUp() override
    {
        rows_testing::SampleRowsFixture::SetUp();
        gridId = addGrid();
        otherGridId = addGrid();
        session.gridIds = { gridId, otherGridId };
        processor.prepareToPlay (44100.0, blockSize);
        pad = std::make_unique<Pad> (session, 0, Pad::loopPad, 0);
        pad->setAudioProcessor (&processor);
    }

    // The pad goes first, while the processor, session and database it refers to are still there.
    void TearDown() override { pad.reset(); }

    /** A one-second stereo WAV of a constant level. */
    juce::File writeWav (const juce::String& name, float level = 0.5f)
    {
        auto file = temp.folder.getChildFile (name);
        EXPECT_TRUE (columns_test::writeConstantWav (file, level));
        return file;
    }

    samples::Database::ItemPtr padItem (std::int64_t id) { return db().getPadItem (id); }

    /** The two tables as stored, to compare before and after. */
    juce::StringArray storedRows()
    {
        // Ordering by id makes two snapshots comparable as plain lists, whatever order the
        // database would return the rows in.
        auto rows = query ("SELECT * FROM samplePads ORDER BY id");
        rows.addArray (query ("SELECT * FROM sampleTracks ORDER BY id"));
        return rows;
    }

    /** Renders blocks through the processor until one sounds; the peak it reached. */
    float renderUntilSound (int maxBlocks)
    {
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        float peak = 0.0f;
        // Stops at the first block with a non-zero sample on the first channel, so the result is
        // that block's peak and not the loudest of the whole run. It is 0 if maxBlocks pass in
        // silence.
        for (int i = 0; i < maxBlocks && peak == 0.0f; ++i)
        {
            // Cleared for each block, so that a peak can only come from what the processor wrote
            // this time.
            buffer.clear();
            EXPECT_TRUE (session.graph.renderBlock (blockSize, [&] { processor.processBlock (buffer, midi); }));
            peak = buffer.getMagnitude (0, 0, blockSize);
        }
        return peak;
    }

    static constexpr int blockSize = 512;
    columns_test::ColumnsPadSession session;
    // Built from session.graph, so it must stay declared after the session; members are
    // constructed in order of declaration and destroyed in reverse.
    PadAudioProcessor processor { "ColNPad", true, session.graph };
    std::unique_ptr<Pad> pad;
    std::int64_t gridId = -1;
    std::int64_t otherGridId = -1;
};
} // namespace

TEST_F (PadMedia, MissingOrEmptyFileKeepsThePadAndItsRowsAndMarksThePadMissing)
{
    struct Case
    {
        const char* name;
        juce::String path;
        // Whether the path is expected in the session's list of missing files. A track with no
        // path has nothing to list, yet its pad is still marked missing.
        bool listed;
    };
    const auto zeroBytes = temp.folder.getChildFile ("empty.wav");
    ASSERT_TRUE (zeroBytes.create());
    const Case cases[] = {
        { "missing file", temp.folder.getChildFile ("gone/loop.wav").getFullPathName(), true },
        { "empty file", zeroBytes.getFullPathName(), true },
        { "no path", {}, false },
    };
    int row = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        session.missingFiles.clear();
        const auto trackId = addTrack (c.path);
        const auto padId = addPad (trackId, gridId, 0, row);
        // The row moves on only after this use, so the pad matches the placement added above and
        // each case gets a row of its own. That is why three placements remain at the end.
        Pad target (session, 0, Pad::loopPad, row++);
        target.setAudioProcessor (&processor);
        PadMediaListener listener;
        target.addListener (&listener);
        const auto before = storedRows();

        EXPECT_FALSE (target.applyElement (padItem (padId), false));

        // At least one call is required; the exact number is left open.
        EXPECT_GE (listener.changes, 1);
        EXPECT_EQ (session.missingFiles, c.listed ? juce::StringArray (c.path) : juce::StringArray());
        EXPECT_TRUE (target.isMediaMissing());
        EXPECT_FALSE (target.hasMedia());
        EXPECT_EQ (target.getPadState(), Pad::emptyPadState);
        ASSERT_NE (target.getPadRow(), nullptr);
        EXPECT_EQ (target.getPadRow()->getId(), padId);
        ASSERT_NE (target.getTrackRow(), nullptr);
        EXPECT_EQ (target.getTrackRow()->getId(), trackId);
        EXPECT_EQ (target.getReaderJobId(), 0);
        EXPECT_FALSE (target.isMediaLoading());

        // Runs past the delay of any pending save, so a write that was merely postponed would show
        // up in the comparison. The second comparison does the same for work waiting on
        // deliverDeferred.
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
        EXPECT_EQ (storedRows(), before);
        target.deliverDeferred();
        EXPECT_EQ (storedRows(), before);
        // The listener is declared after the pad and so is destroyed before it; it has to be taken
        // off while both exist.
        target.removeListener (&listener);
    }
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads"), "3");
}

TEST_F (PadMedia, ExistingFileLoadsAndPlays)
{
    const auto file = writeWav ("loop.wav");
    const auto padId = addPad (addTrack (file.getFullPathName()), gridId, 0, 0);

    ASSERT_TRUE (pad->applyElement (padItem (padId), false));
    // A true answer from applyElement does not mean the media is installed, so the processor's
    // source can only be checked after this wait.
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));

    EXPECT_TRUE (session.missingFiles.isEmpty());
    EXPECT_FALSE (pad->isMediaMissing());
    EXPECT_TRUE (pad->hasMedia());
    EXPECT_EQ (pad->getMediaPath(), file.getFullPathName());
    EXPECT_NE (processor.getMediaSource(), nullptr);
    EXPECT_EQ (pad->getLastLoadError(), 0);
    EXPECT_EQ (pad->getPadState(), Pad::loadedPadState);
    pad->deliverDeferred();
    EXPECT_EQ (session.padChangedNotices, 1);

    // With the clock running the pad starts its processor itself (a stopped clock leaves
    // the start to the session processor's pad-state table).
    session.graph.clock.start (-1.0);
    pad->applyPlayState (true);
    // Eight blocks of 512 samples allow about 93 ms for the start, and the peak should match the
    // constant 0.5 level of the file.
    EXPECT_NEAR (renderUntilSound (8), 0.5f, 0.05f);
}

TEST_F (PadMedia, SamePathTwiceOnlyRefreshes)
{
    const auto path = writeWav ("loop.wav").getFullPathName();
    pad->loadMedia (path);
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));
    auto* installed = processor.getMediaSource();
    ASSERT_NE (installed, nullptr);

    pad->loadMedia (path);

    // No reader job and the same source pointer show that the second call did not load the file
    // again. A reload could have replaced the source under a playing pad.
    EXPECT_EQ (pad->getReaderJobId(), 0);
    EXPECT_FALSE (pad->isMediaLoading());
    EXPECT_EQ (processor.getMediaSource(), installed);
    EXPECT_TRUE (pad->hasMedia());
}

TEST_F (PadMedia, UnloadKeepsOrRemovesThePadRowAndNeverTheTrack)
{
    const auto file = writeWav ("loop.wav");
    const auto trackId = addTrack (file.getFullPathName());
    for (const bool removeFromPack : { false, true })
    {
        SCOPED_TRACE (removeFromPack ? "removing" : "keeping");
        // The keeping round leaves its placement in the table, so it is cleared before the
        // removing round puts a new one at the same column and row.
        db().execute (samples::SqlStatement { "DELETE FROM samplePads", {} });
        const auto padId = addPad (trackId, gridId, 0, 0);
        ASSERT_TRUE (pad->applyElement (padItem (padId), false));
        ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pad));
        ASSERT_NE (processor.getMediaSource(), nullptr);

        pad->unload (removeFromPack);

        EXPECT_FALSE (pad->hasMedia());
        EXPECT_EQ (processor.getMediaSource(), nullptr);
        EXPECT_EQ (pad->getPadRow(), nullptr);
        EXPECT_EQ (pad->getTrackRow(), nullptr);
        // Only the placement depends on the flag. The track is added once, outside the loop, so it
        // must survive both rounds, as must the file on disk.
        EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads WHERE id = " + juce::String (padId)), removeFromPack ? "0" : "1");
        EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks WHERE id = " + juce::String (trackId)), "1");
        EXPECT_TRUE (file.existsAsFile());
    }
}

TEST_F (PadMedia, PadRowChangedElsewhereIsFollowedOnTheMessageThread)
{
    const auto first = writeWav ("first.wav");
    const auto second = writeWav ("second.wav", 0.25f);
    const auto secondTrack = addTrack (second.getFullPathName());
    const auto firstTrack = addTrack (first.getFullPathName());
    const auto padId = addPad (firstTrack, gridId, 0, 0);
    ASSERT_TRUE (pad->applyElement (padItem (padId), false));

    // A statement on this (the message) thread: the pad follows at once.
    {
        // A second object for the same row, separate from the one the pad holds, so the pad can
        // learn of the change only through the database. saveNow writes without waiting for the
        // save delay.
        samples::SamplePad elsewhere (padItem (padId));
        elsewhere.setSampleTrackId (secondTrack, false);
        ASSERT_TRUE (elsewhere.saveNow());
    }
    EXPECT_EQ (pad->getMediaPath(), second.getFullPathName());
    EXPECT_EQ (pad->getTrackRow()->getId(), secondTrack);

    // A statement on another thread: the pad waits for the message thread's delivery.
    std::thread job ([&] {
        samples::SamplePad elsewhere (padItem (padId));
        elsewhere.setSampleTrackId (firstTrack, false);
        EXPECT_TRUE (elsewhere.saveNow());
    });
    // Once joined, the other thread's write is complete, so the old path seen next shows a pad
    // waiting for delivery and not a write still under way.
    job.join();
    EXPECT_EQ (pad->getMediaPath(), second.getFullPathName());
    pad->deliverDeferred();
    EXPECT_EQ (pad->getMediaPath(), first.getFullPathName());
}

TEST_F (PadMedia, TrackDeletedFromTheCollectionEmptiesThePad)
{
    const auto path = writeWav ("loop.wav").getFullPathName();
    for (const bool fromAnotherThread : { false, true })
    {
        SCOPED_TRACE (fromAnotherThread ? "another thread" : "message thread");
        const auto trackId = addTrack (path);
        const auto padId = addPad (trackId, gridId, 0, 0);
        ASSERT_TRUE (pad->applyElement (padItem (padId), false));
        ASSERT_TRUE (pad->hasMedia());

        const auto removeTrack = [&] { EXPECT_TRUE (db().deleteRows ("sampleTracks", { { "id", rows_testing::id64 (trackId) } })); };
        if (fromAnotherThread)
        {
            std::thread job (removeTrack);
            job.join();
            // The row is already gone, but the pad keeps its media until the message thread
            // delivers the change.
            EXPECT_TRUE (pad->hasMedia());
            pad->deliverDeferred();
        }
        else
        {
            removeTrack();
        }

        EXPECT_FALSE (pad->hasMedia());
        EXPECT_EQ (processor.getMediaSource(), nullptr);
        EXPECT_EQ (pad->getTrackRow(), nullptr);
        EXPECT_EQ (pad->getPadRow(), nullptr);
        // Deleting the track empties the pad; the missing mark is for a placed track whose file
        // cannot be used.
        EXPECT_FALSE (pad->isMediaMissing());
        // The placement goes with its track, which also leaves the spot free for the next round.
        EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads"), "0");
    }
}

TEST_F (PadMedia, TrackDroppedOnAPlacedPadTakesItsPlaceAndALongOnePlaysOnce)
{
    struct Case
    {
        double seconds;
        const char* playMode;
    };
    // Longer than 64 beats at 85 bpm (45.18 s): one-shot; shorter: the placement's own mode.
    for (const auto& c : { Case { 60.0, "1" }, Case { 20.0, "0" } })
    {
        SCOPED_TRACE (c.seconds);
        db().execute (samples::SqlStatement { "DELETE FROM samplePads", {} });
        // The length is part of the file name so the second round uses new paths; a path the pad
        // already holds would only be refreshed.
        const auto placed = writeWav ("placed" + juce::String (c.seconds) + ".wav").getFullPathName();
        const auto padId = addPad (addTrack (placed), gridId, 0, 0, { { "playModeId", 0 } });
        ASSERT_TRUE (pad->applyElement (padItem (padId), false));
        const auto path = writeWav ("dropped" + juce::String (c.seconds) + ".wav").getFullPathName();
        // The length that counts is the duration stored in the track row; the WAV itself lasts one
        // second in both rounds.
        const auto dropped = addTrack (path, { { "duration", c.seconds } });
        ASSERT_GE (dropped, 0);

        EXPECT_TRUE (pad->applyElement (db().getTrackItem (dropped), true));
        // Read before the timers move, so the play mode must already be stored here, while the
        // track id is looked up only after the save delay has passed.
        EXPECT_EQ (queryValue ("SELECT playModeId FROM samplePads WHERE id = " + juce::String (padId)), c.playMode);
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
        EXPECT_EQ (queryValue ("SELECT sampleTrackId FROM samplePads WHERE id = " + juce::String (padId)), juce::String (dropped));
        ASSERT_NE (pad->getTrackRow(), nullptr);
        EXPECT_EQ (pad->getTrackRow()->getId(), dropped);
        EXPECT_EQ (pad->getMediaPath(), path);

        // The performer's mode stays when the same track's row changes later.
        pad->setPlayModeId (Pad::loopMode);
        // Lets the mode just set reach the database before the track row changes.
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
        {
            samples::SampleTrack elsewhere (db().getTrackItem (dropped));
            elsewhere.setName ("renamed", false);
            ASSERT_TRUE (elsewhere.saveNow());
        }
        // This matters most in the 60 s round: if the rename applied the length rule again, the
        // mode would go back to 1.
        EXPECT_EQ (queryValue ("SELECT playModeId FROM samplePads WHERE id = " + juce::String (padId)), "0");
        EXPECT_EQ (pad->getPlayModeId(), Pad::loopMode);
    }
}
