/*
 * Drives pads through media ids, rows, paths and swaps, then compares their getters with SQL
 * queries, so that the pad in memory and the stored placement are both checked. The fixture writes
 * the WAV files and rows, and the pads load from them. Places read from rows are "column,row"
 * counted from 0, while ids such as "2L3" count from 1 and name column 1, row 2. Setters on a row
 * may save after a delay, so tests advance the fake timers past it before they query. Calls made
 * on another thread take effect when the message thread delivers them.
 */
#include "database/core/Collection.h"
#include "engine/pads/tests/PadRowsTestSupport.h"
#include "engine/pads/tests/PadTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using quelbrane_engine::Pad;
using PadRows = pad_rows_test::PadRowsFixture;

// An id is a table name, a bar and a row id. Refused forms must leave both the pad and the
// samplePads table as they were, and the two accepted tables are then tried in turn on the same
// pad.
TEST_F (PadRows, MediaIdNamesRowsOfTheTwoTablesOnly)
{
    auto& pad = loop (0, 0);
    const auto path = writeWav ("named.wav").getFullPathName();
    const auto trackId = addTrack (path);
    // No pad loads this placement, so its place can change only if the pad under test wrongly
    // moves the row and does not copy it.
    const auto otherPlace = addPad (trackId, loopGrid, 1, 1);
    // The count is compared after each refused id: it would rise if a placement were added and
    // fall if the text behind the semicolon were run as SQL.
    const auto rowsBefore = queryValue ("SELECT count(*) FROM samplePads");

    // Covers other tables, a missing row, trailing SQL, a negative id, a missing bar, and copy or
    // move commands that name this pad's own place, since 1L1 is column 0, row 0.
    for (const auto* refused : { "samplePacks|1", "sampleGrids|1", "sampleTracks|999999", "sampleTracks|1;DELETE FROM samplePads",
                                 "sampleTracks|-1", "sampleTracks", "duplicate|1L1", "move|1L1" })
    {
        SCOPED_TRACE (refused);
        pad.setMediaId (refused);
        EXPECT_FALSE (pad.hasMedia());
        EXPECT_EQ (pad.getPadRow(), nullptr);
        EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads"), rowsBefore);
    }

    // A track: the pad places it with a new row of its own.
    pad.setMediaId ("sampleTracks|" + juce::String (trackId));
    ASSERT_NE (pad.getPadRow(), nullptr);
    EXPECT_EQ (pad.getMediaPath(), path);
    EXPECT_EQ (placeOfRow (pad.getPadRow()->getId()), "0,0");
    EXPECT_EQ (trackOfRow (pad.getPadRow()->getId()), trackId);
    EXPECT_EQ (pad.getMediaId(), "sampleTracks|" + juce::String (trackId));

    // A placement of another place: its values are copied into this place's row.
    const auto heldRow = pad.getPadRow()->getId();
    pad.setMediaId ("samplePads|" + juce::String (otherPlace));
    // The row this pad already held is overwritten with the copied values, so its id stays the
    // same and no second row competes for the place.
    EXPECT_EQ (pad.getPadRow()->getId(), heldRow);
    EXPECT_EQ (placeOfRow (otherPlace), "1,1");
    // The reported id names the placement that was asked for, not the row that now holds the copy.
    EXPECT_EQ (pad.getMediaId(), "samplePads|" + juce::String (otherPlace));
}

// An empty id is the command to unload. It deletes the placement row but leaves the track row,
// which other placements may use.
TEST_F (PadRows, EmptyMediaIdUnloadsAndRemovesThePlacementKeepingTheTrack)
{
    auto& pad = loop (0, 0);
    const auto padId = place (pad, "a.wav");
    const auto trackId = trackOfRow (padId);

    pad.setMediaId ("");

    EXPECT_FALSE (pad.hasMedia());
    EXPECT_EQ (pad.getPadRow(), nullptr);
    // The empty text means that no row with this id remains.
    EXPECT_EQ (placeOfRow (padId), "");
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks WHERE id = " + juce::String (trackId)), "1");
    EXPECT_EQ (pad.getMediaId(), "");
    EXPECT_EQ (pad.getCachedString (Pad::mediaNameControl), "");
}

// Unlike a samplePads id, the duplicate command names a place, here column 0, row 0, and puts a
// fresh row in the target's place.
TEST_F (PadRows, DuplicateCopiesAnotherPadsPlacementHere)
{
    auto& source = loop (0, 0);
    auto& target = loop (1, 0);
    const auto sourceRow = place (source, "source.wav", 0.5f);
    const auto oldTargetRow = place (target, "old.wav", 0.25f);
    // This gain is set in the source's row so that the copy can be seen to carry the placement's
    // settings and not just its track.
    db().update ("samplePads", { { "gain", 0.7 } }, { { "id", rows_testing::id64 (sourceRow) } });

    target.setMediaId ("duplicate|1L1");

    ASSERT_NE (target.getPadRow(), nullptr);
    const auto copy = target.getPadRow()->getId();
    EXPECT_NE (copy, sourceRow);
    EXPECT_EQ (placeOfRow (copy), "1,0");
    EXPECT_EQ (trackOfRow (copy), trackOfRow (sourceRow));
    EXPECT_EQ (queryValue ("SELECT gain FROM samplePads WHERE id = " + juce::String (copy)), "0.7");
    // The target's earlier placement has to go, because a place in a grid can hold one row.
    EXPECT_EQ (placeOfRow (oldTargetRow), "");
    EXPECT_EQ (placeOfRow (sourceRow), "0,0");
    EXPECT_EQ (target.getMediaPath(), source.getMediaPath());
    // After a duplicate the pad reports its own new row, so the id no longer depends on the
    // source.
    EXPECT_EQ (target.getMediaId(), "samplePads|" + juce::String (copy));

    // Its own place names nothing to copy.
    target.setMediaId ("duplicate|2L1");
    EXPECT_EQ (target.getPadRow()->getId(), copy);
}

// A move exchanges the places of the rows and keeps their ids. Moving onto an empty pad is the
// same exchange with one side missing.
TEST_F (PadRows, MoveSwapsBothPlacementsAndTheirMedia)
{
    struct Case
    {
        const char* name;
        int firstColumn, firstRow;
        bool secondPlaced;
    };
    // The second case moves onto the place the first case filled.
    for (const auto& c : { Case { "onto an empty pad", 1, 0, false }, Case { "two placed pads", 0, 1, true } })
    {
        SCOPED_TRACE (c.name);
        auto& first = loop (c.firstColumn, c.firstRow);
        auto& second = loop (0, 0);
        // The session keeps its moves across cases, so without this the second case would count
        // two.
        session.moves.clear();
        const auto firstRow = place (first, juce::String (c.name) + ".wav");
        const auto firstPath = first.getMediaPath();
        // Here -1 stands for a pad without a row; the next line checks that the case really starts
        // in the state it describes.
        const auto secondRow = second.getPadRow() != nullptr ? second.getPadRow()->getId() : std::int64_t { -1 };
        ASSERT_EQ (secondRow >= 0, c.secondPlaced);
        const auto secondPath = second.getMediaPath();

        first.setMediaId ("move|1L1");

        ASSERT_EQ (session.moves.size(), 1u);
        // The session is told the source column and row, then the target column and row: the first
        // case gives 1, 0, 0, 0.
        EXPECT_EQ (session.moves[0], (std::array<int, 4> { c.firstColumn, c.firstRow, 0, 0 }));
        EXPECT_EQ (placeOfRow (firstRow), "0,0");
        ASSERT_NE (second.getPadRow(), nullptr);
        // The target holds the very row that was moved, so the id is equal, where a duplicate
        // would give a new one.
        EXPECT_EQ (second.getPadRow()->getId(), firstRow);
        EXPECT_EQ (second.getMediaPath(), firstPath);
        EXPECT_EQ (first.getMediaPath(), secondPath);
        if (c.secondPlaced)
        {
            EXPECT_EQ (placeOfRow (secondRow), juce::String (c.firstColumn) + "," + juce::String (c.firstRow));
            ASSERT_NE (first.getPadRow(), nullptr);
            EXPECT_EQ (first.getPadRow()->getId(), secondRow);
        }
        else
        {
            EXPECT_EQ (first.getPadRow(), nullptr);
            EXPECT_FALSE (first.hasMedia());
        }

        // Each pad hears the row it now holds: a change of the moved row reaches its new pad.
        const auto changed = addTrack (writeWav (juce::String (c.name) + " changed.wav").getFullPathName());
        {
            // A second object on the same row stands in for another holder of the placement. Its
            // save must reach the pad that holds the row now.
            samples::SamplePad elsewhere (db().getPadItem (firstRow));
            elsewhere.setSampleTrackId (changed, false);
            ASSERT_TRUE (elsewhere.saveNow());
        }
        EXPECT_EQ (second.getTrackRow()->getId(), changed);
        // If the old pad were still listening to the moved row, its media would change here as
        // well.
        EXPECT_EQ (first.getMediaPath(), secondPath);
    }
}

// A swap touches two rows and two pads, so a failure in the database must leave the pads' rows and
// media unswapped too.
TEST_F (PadRows, SwapThatCannotMoveTheRowsChangesNothing)
{
    auto& first = loop (0, 0);
    auto& second = loop (0, 1);
    const auto firstRow = place (first, "first.wav");
    const auto firstPath = first.getMediaPath();
    // A placement the second pad does not hold occupies its place: the unique place key
    // stops the move, and the transaction leaves both rows where they were.
    const auto stale = addPad (addTrack (writeWav ("stale.wav").getFullPathName()), loopGrid, 0, 1);

    // The second pad looks empty to the swap, so the conflict shows up only when the database
    // rejects the new place.
    EXPECT_FALSE (first.swapWith (second));

    EXPECT_EQ (placeOfRow (firstRow), "0,0");
    EXPECT_EQ (placeOfRow (stale), "0,1");
    EXPECT_EQ (first.getPadRow()->getId(), firstRow);
    EXPECT_EQ (first.getMediaPath(), firstPath);
    EXPECT_EQ (second.getPadRow(), nullptr);
    // Passing the save delay shows that the failed swap left no pending write that would move the
    // row later.
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
    EXPECT_EQ (placeOfRow (firstRow), "0,0");

    // The pad still hears its row.
    samples::SamplePad elsewhere (db().getPadItem (firstRow));
    // The mode is saved through another object, so the pad can learn of it only if it still
    // listens to its row after the failed swap.
    elsewhere.setPlayModeId (Pad::gateMode, false);
    ASSERT_TRUE (elsewhere.saveNow());
    EXPECT_EQ (first.getPlayModeId(), Pad::gateMode);
}

// The two files differ in level, 0.5 against 0.25, so that the final peak tells which media a
// processor is really rendering.
TEST_F (PadRows, SwapHandsPlayingMediaOnWhileTheAudioThreadRenders)
{
    auto& first = loop (0, 0);
    auto& second = loop (0, 1);
    place (first, "loud.wav", 0.5f);
    place (second, "quiet.wav", 0.25f);
    session.graph.clock.start (-1.0);
    first.applyPlayState (true);

    // One thread renders both processors block after block, as the column does, while the
    // message thread swaps: each processor takes its new media at a block's start.
    std::atomic<bool> rendering { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        // The buffers belong to the audio thread alone; the main thread makes its own pair after
        // the join.
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        while (rendering.load())
        {
            session.graph.renderBlock (blockSize, [&] {
                for (auto* pad : { &first, &second })
                {
                    // One buffer serves both pads, so it is cleared before each of them to keep
                    // one pad's samples out of the other's input.
                    buffer.clear();
                    processorOf (*pad).processBlock (buffer, midi);
                }
            });
            ++blocks;
            // A device's callbacks leave the lock free between blocks.
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
    });
    // Playback has to be running before the first swap, or there would be no play state to hand
    // over.
    ASSERT_TRUE (deliverUntil ([&] { return first.isPlaying(); }));
    for (int i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        ASSERT_TRUE (first.swapWith (second));
        // The loud media change pads with each swap: after i = 0 they are on the second pad, after
        // i = 1 back on the first, and after i = 4 on the second again.
        auto& holder = i % 2 == 0 ? second : first;
        auto& other = i % 2 == 0 ? first : second;
        // Playing may resume some blocks after the swap, so the test keeps delivering until it
        // does; the other pad must not be playing by then.
        EXPECT_TRUE (deliverUntil ([&] { return holder.isPlaying(); }));
        EXPECT_FALSE (other.isPlaying());
    }
    // The audio thread has to end before the blocks below are rendered from this thread, so that a
    // processor is never run by two threads at once.
    rendering.store (false);
    audio.join();
    // The last swap's media may still be on their way from the reader factory.
    ASSERT_TRUE (deliverUntil ([&] { return ! first.isMediaLoading() && ! second.isMediaLoading(); }));

    // Five swaps: the loud media that played now sits, playing, on the other pad.
    EXPECT_TRUE (second.getMediaPath().endsWith ("loud.wav"));
    EXPECT_TRUE (first.getMediaPath().endsWith ("quiet.wav"));
    EXPECT_TRUE (second.isPlaying());
    EXPECT_FALSE (first.isPlaying());
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    // The media sound from the first block at their new place: each pad took over the
    // other's reader, already read into memory (a copy read anew would be silent meanwhile).
    float peak = 0.0f;
    for (int i = 0; i < 2; ++i)
    {
        buffer.clear();
        session.graph.renderBlock (blockSize, [&] { processorOf (second).processBlock (buffer, midi); });
        // The highest level of the two blocks is kept, so a ramp at the start of the first one
        // does not fail the check.
        peak = std::max (peak, buffer.getMagnitude (0, 0, blockSize));
    }
    // The tolerance admits 0.45 to 0.55, so the quiet media at 0.25 or a silent reader would both
    // fail.
    EXPECT_NEAR (peak, 0.5f, 0.05f);
}

// The target is packed into one integer with the column in the upper 16 bits and the row in the
// lower: (1 << 16) | 2 is column 1, row 2.
TEST_F (PadRows, SendToDrumPadCopiesTheLoopPlacementIntoTheDrumGrid)
{
    auto& source = loop (0, 1);
    auto& target = drum (1, 2);
    const auto sourceRow = place (source, "kick.wav");

    // This loop pad holds no placement, so it has nothing to send and the drum pad stays empty.
    loop (1, 0).sendToDrumPad ((1 << 16) | 2);
    EXPECT_EQ (target.getPadRow(), nullptr);

    source.sendToDrumPad ((1 << 16) | 2);

    ASSERT_NE (target.getPadRow(), nullptr);
    const auto copy = target.getPadRow()->getId();
    EXPECT_NE (copy, sourceRow);
    // The copy has to change grid as well as place, since the same column and row also exist in
    // the loop grid.
    EXPECT_EQ (queryValue ("SELECT sampleGridId FROM samplePads WHERE id = " + juce::String (copy)), juce::String (drumGrid));
    EXPECT_EQ (placeOfRow (copy), "1,2");
    EXPECT_EQ (trackOfRow (copy), trackOfRow (sourceRow));
    // Sending copies: the loop pad's own row stays where it was.
    EXPECT_EQ (placeOfRow (sourceRow), "0,1");
    EXPECT_EQ (target.getMediaPath(), source.getMediaPath());

    // A position without a drum pad, or a drum pad sending, changes nothing.
    source.sendToDrumPad ((9 << 16) | 9);
    // Drum pad 0,0 exists and is empty, so a copy sent by the drum pad would show up there.
    target.sendToDrumPad ((0 << 16) | 0);
    EXPECT_EQ (drum (0, 0).getPadRow(), nullptr);
}

// Play mode, mixer channel and repeat are not given by the caller. They are derived from the
// track's length and tempo, the kind of pad and its column, then stored in the new row.
TEST_F (PadRows, NewPlacementTakesItsSettingsFromTheTrackAndThePlace)
{
    // The values up to beats set up the track and the place; playMode, channel and repeat are what
    // the new row must contain. A bpm of 0.0 means a track without a tempo.
    struct Case
    {
        const char* name;
        bool drumPad;
        int gridColumn, row;
        double seconds;
        double bpm;
        int beats;
        int playMode;
        int channel;
        const char* repeat;
    };
    // 64 beats at 85 bpm last 45.18 s: longer tracks play once.
    const Case cases[] = {
        { "long loop", false, 1, 0, 60.0, 120.0, 4, 1, 1, "0.0" },
        { "short loop", false, 0, 1, 20.0, 120.0, 4, 0, 0, "0.0" },
        { "short drum, left half", true, 0, 0, 20.0, 120.0, 4, 3, 0, "0.0" },
        { "long drum, right half", true, 1, 2, 60.0, 120.0, 4, 1, 1, "0.0" },
        { "loop without tempo repeats its beats", false, 0, 0, 2.0, 0.0, 4, 0, 0, "0.7" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The half depends on how many columns are loaded: column 1 is in the right half of two
        // columns but in the left half of eight. The right half plays on the last loaded column,
        // here 2 - 1 = 1.
        session.loadedColumns = c.drumPad && c.gridColumn == 1 ? 2 : 8;
        auto& pad = c.drumPad ? drum (c.gridColumn, c.row) : loop (c.gridColumn, c.row);
        // Starts from an empty pad, so the row read below is created by applyElement and not one
        // that was kept.
        pad.unload (true);
        const auto trackId = addTrack (writeWav (juce::String (c.name) + ".wav").getFullPathName(),
                                       { { "duration", c.seconds }, { "bpm", c.bpm }, { "beats", c.beats } });

        EXPECT_TRUE (pad.applyElement (db().getTrackItem (trackId), true));

        ASSERT_NE (pad.getPadRow(), nullptr);
        const auto id = juce::String (pad.getPadRow()->getId());
        EXPECT_EQ (queryValue ("SELECT sampleGridId FROM samplePads WHERE id = " + id), juce::String (c.drumPad ? drumGrid : loopGrid));
        EXPECT_EQ (placeOfRow (pad.getPadRow()->getId()), juce::String (c.gridColumn) + "," + juce::String (c.row));
        EXPECT_EQ (queryValue ("SELECT playModeId FROM samplePads WHERE id = " + id), juce::String (c.playMode));
        EXPECT_EQ (queryValue ("SELECT mixerChannel FROM samplePads WHERE id = " + id), juce::String (c.channel));
        // The repeat is compared as text with one decimal, which hides rounding in the stored
        // fraction.
        EXPECT_EQ (juce::String (queryValue ("SELECT repeat FROM samplePads WHERE id = " + id).getDoubleValue(), 1), c.repeat);
    }
}

// The same track id that would replace the media of an audio pad is attached beside the clip when
// the pad holds visual media.
TEST_F (PadRows, AudioTrackOnAVisualPadBecomesItsSubstituteUntilUnloaded)
{
    auto& pad = loop (0, 0);
    const auto padId = place (pad, "clip.wav", 0.5f, { { "mediaTypeId", samples::SampleTrack::videoMedia } });
    const auto clipPath = pad.getMediaPath();
    ASSERT_TRUE (pad.isVisualMedia());
    const auto soundPath = writeWav ("sound.wav", 0.25f).getFullPathName();
    const auto sound = addTrack (soundPath, { { "mediaTypeId", samples::SampleTrack::audioMedia } });

    // This is the ordinary way to place a track; the media types of the clip and the new track
    // decide that it becomes a substitute.
    pad.setMediaId ("sampleTracks|" + juce::String (sound));
    EXPECT_TRUE (waitForMedia (pad));

    EXPECT_TRUE (pad.hasAudioSubstitute());
    ASSERT_NE (pad.getSubstituteRow(), nullptr);
    EXPECT_EQ (pad.getSubstituteRow()->getId(), sound);
    EXPECT_EQ (pad.getAudioSubstitutePath(), soundPath);
    // The clip stays the pad's media, so the path of the substitute has to be read through its own
    // getter.
    EXPECT_EQ (pad.getMediaPath(), clipPath);
    // The substitute's id is saved with the delay, so the query would come too early without this
    // step.
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
    EXPECT_EQ (queryValue ("SELECT audioSubstituteSampleTrackId FROM samplePads WHERE id = " + juce::String (padId)), juce::String (sound));
    EXPECT_EQ (pad.getCachedString (Pad::audioSubstituteMediaNameControl), "sound.wav");

    pad.unloadAudioSubstitute();
    EXPECT_TRUE (waitForMedia (pad));

    EXPECT_FALSE (pad.hasAudioSubstitute());
    EXPECT_EQ (pad.getSubstituteRow(), nullptr);
    EXPECT_EQ (pad.getAudioSubstitutePath(), "");
    EXPECT_EQ (pad.getMediaPath(), clipPath);
    EXPECT_TRUE (pad.hasMedia());
    // No timer is advanced here, so the removal must already be stored; -1 in the column means no
    // substitute.
    EXPECT_EQ (queryValue ("SELECT audioSubstituteSampleTrackId FROM samplePads WHERE id = " + juce::String (padId)), "-1");
    EXPECT_EQ (pad.getCachedString (Pad::audioSubstituteMediaPathControl), "");
}

// The description comes from the track row if there is one, else from the file path, else it is
// empty.
TEST_F (PadRows, RefreshPostsTheMediaDescriptionOfEachState)
{
    auto& pad = loop (0, 0);
    const auto keyId = samples::Collection::getInstance().getKeyId ("Am");
    const auto padId = place (pad, "described.wav", 0.5f, { { "keyId", rows_testing::id64 (keyId) }, { "mediaTypeId", 1 } });
    const auto trackId = trackOfRow (padId);
    const auto loosePath = writeWav ("loose.wav").getFullPathName();

    // The cases build on one another: the first uses the placement made above, and the later two
    // unload what the case before left, so their order matters.
    struct Case
    {
        const char* name;
        std::function<void()> arrange;
        juce::String mediaName, mediaId, mediaPath, key;
        int mediaType;
    };
    // With a track the name is the row's own, "described.wav". Without one it is taken from the
    // file name without its extension, and the id gets the "filesystem" prefix.
    const Case cases[] = {
        { "with a track", [] {}, "described.wav", "sampleTracks|" + juce::String (trackId),
          temp.folder.getChildFile ("described.wav").getFullPathName(), "Am", 1 },
        { "a file without a track", [&] { pad.unload (false); pad.loadMedia (loosePath); }, "loose", "filesystem|" + loosePath, loosePath, "", 0 },
        { "nothing", [&] { pad.unload (false); }, "", "", "", "", 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.arrange();
        pad.refreshMediaStates();
        EXPECT_EQ (pad.getCachedString (Pad::mediaNameControl), c.mediaName);
        EXPECT_EQ (pad.getMediaId(), c.mediaId);
        EXPECT_EQ (pad.getMediaPathText(), c.mediaPath);
        EXPECT_EQ (pad.getCachedString (Pad::mediaKeyControl), c.key);
        EXPECT_EQ (pad.getMediaTypeId(), c.mediaType);
    }
    // After the last case the pad is empty, where the instrument is -1 and the play mode is the
    // value for none.
    EXPECT_EQ (pad.getMediaInstrumentId(), -1);
    EXPECT_EQ (pad.getPlayModeId(), Pad::noPlayMode);
}

// A new name, key or instrument is shown by the pad and saved in the track row after the delay.
// The row stores a key as an id, so the key text must be found in the key table.
TEST_F (PadRows, DescriptionSettersWriteTheTrackRowAndRefuseUnknownKeys)
{
    auto& pad = loop (0, 0);
    const auto trackId = trackOfRow (place (pad, "described.wav"));
    const auto trackValue = [&] (const char* column) {
        return queryValue ("SELECT " + juce::String (column) + " FROM sampleTracks WHERE id = " + juce::String (trackId));
    };
    // Taken before any setter runs, so that even the valid key is shown to add no row.
    const auto keyRows = queryValue ("SELECT count(*) FROM sampleKey");

    pad.setMediaName ("Renamed");
    pad.setMediaKey ("Am");
    pad.setMediaInstrumentId (3);
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
    EXPECT_EQ (trackValue ("name"), "Renamed");
    EXPECT_EQ (pad.getCachedString (Pad::mediaNameControl), "Renamed");
    EXPECT_EQ (trackValue ("keyId"), juce::String (samples::Collection::getInstance().getKeyId ("Am")));
    EXPECT_EQ (pad.getCachedString (Pad::mediaKeyControl), "Am");
    EXPECT_EQ (trackValue ("instrumentId"), "3");
    EXPECT_EQ (pad.getMediaInstrumentId(), 3);

    // A key the table is not seeded with neither adds a row nor changes the track.
    pad.setMediaKey ("H#m'; DROP TABLE sampleKey; --");
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
    EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleKey"), keyRows);
    // The refused key must not reach the cached state either, or the pad would show a key that its
    // track does not have.
    EXPECT_EQ (pad.getCachedString (Pad::mediaKeyControl), "Am");
}

// Both calls are queued in order, and nothing may change until the message thread delivers them.
TEST_F (PadRows, SettersFromAControlThreadRunOnTheMessageThread)
{
    auto& pad = loop (0, 0);
    const auto trackId = trackOfRow (place (pad, "named.wav"));
    std::thread control ([&] {
        pad.setMediaName ("FromMidi");
        pad.setMediaId ("");
    });
    control.join();
    // The thread has ended, yet the old name and the media are still there: the setters only
    // queued their work.
    EXPECT_EQ (pad.getTrackRow()->getName(), "named.wav");
    EXPECT_TRUE (pad.hasMedia());

    pad.deliverDeferred();

    // The rename is delivered just before the unload lets go of the track row. It is in the
    // database without any timer advance, so the unload does not lose the pending name.
    EXPECT_EQ (queryValue ("SELECT name FROM sampleTracks WHERE id = " + juce::String (trackId)), "FromMidi");
    EXPECT_FALSE (pad.hasMedia());
    EXPECT_EQ (pad.getPadRow(), nullptr);
}

// The channel is kept in the placement row, and a request outside the grid is moved to the nearest
// end.
TEST_F (PadRows, DrumMixerChannelIsClampedStoredAndOnlyForDrumPads)
{
    // A placement without a channel takes its half's default: column 1 of two is the right
    // half, which sounds on the pack's last column.
    auto& pad = drum (1, 2);
    session.loadedColumns = 2;
    // A mixerChannel of -1 marks a placement that has not been given a channel yet.
    const auto padId = addPad (addTrack (writeWav ("snare.wav").getFullPathName()), drumGrid, 1, 2, { { "mixerChannel", -1 } });
    ASSERT_TRUE (pad.applyElement (db().getPadItem (padId), false));
    ASSERT_TRUE (waitForMedia (pad));
    const auto channelOf = [&] { return queryValue ("SELECT mixerChannel FROM samplePads WHERE id = " + juce::String (padId)); };
    EXPECT_EQ (pad.getMixerChannel(), 1);
    // The default is also written back, so the row no longer contains -1.
    EXPECT_EQ (channelOf(), "1");
    const int n = session.features.getGridSize();
    // The upper limit comes from the grid size, not from the loaded columns: 3 is accepted
    // although two columns are loaded, -4 becomes 0 and 99 becomes n - 1.
    for (const auto& [asked, stored] : { std::pair { 3, 3 }, std::pair { -4, 0 }, std::pair { 99, n - 1 } })
    {
        SCOPED_TRACE (asked);
        pad.setDrumMixerChannel (asked);
        EXPECT_EQ (pad.getMixerChannel(), stored);
        EXPECT_EQ (channelOf(), juce::String (stored));
    }
    auto& loopPad = loop (0, 0);
    const auto loopRow = place (loopPad, "loop.wav");
    const auto loopChannel = [&] { return queryValue ("SELECT mixerChannel FROM samplePads WHERE id = " + juce::String (loopRow)); };
    const auto before = loopChannel();
    loopPad.setDrumMixerChannel (5);
    EXPECT_EQ (loopChannel(), before);
    // A loop pad ignores the request both in its row and in what it reports.
    EXPECT_NE (loopPad.getMixerChannel(), 5);
}

// A direct call with an absolute path to an existing file creates two rows, first the track and
// then its placement at the pad's place.
TEST_F (PadRows, LocalFileDropAddsATrackAndPlacesIt)
{
    auto& pad = loop (1, 0);
    const auto file = writeWav ("dropped.wav");

    // A relative path is refused because it names no definite file; the next path is absolute, but
    // nothing exists there.
    EXPECT_FALSE (pad.setMediaPath ("relative/dropped.wav"));
    EXPECT_FALSE (pad.setMediaPath (temp.folder.getChildFile ("absent.wav").getFullPathName()));
    ASSERT_TRUE (pad.setMediaPath (file.getFullPathName()));

    ASSERT_NE (pad.getTrackRow(), nullptr);
    // The new track is named after the file without its extension, and its duration of one second
    // is that of the audio file.
    EXPECT_EQ (pad.getTrackRow()->getName(), "dropped");
    EXPECT_NEAR (pad.getTrackRow()->getDuration(), 1.0, 1.0e-6);
    ASSERT_NE (pad.getPadRow(), nullptr);
    EXPECT_EQ (placeOfRow (pad.getPadRow()->getId()), "1,0");
    EXPECT_EQ (pad.getMediaPath(), file.getFullPathName());
}

// A placement belongs here only if grid, column and row all match. Otherwise its values are copied
// and the source row stays in its place.
TEST_F (PadRows, PlacementOfAnotherPlaceOrGridIsCopiedHere)
{
    auto& pad = loop (0, 0);
    struct Case
    {
        const char* name;
        bool drumGridRow;
        int column, row;
    };
    // Each case differs from the pad's own place in a single part; the drum row even has the same
    // column and row, so the grid must be compared too.
    const Case cases[] = {
        { "other row", false, 0, 1 },
        { "other column", false, 1, 0 },
        { "drum grid", true, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto trackId = addTrack (writeWav (juce::String (c.name) + ".wav").getFullPathName());
        const auto source = addPad (trackId, c.drumGridRow ? drumGrid : loopGrid, c.column, c.row, { { "gain", 0.3 } });

        EXPECT_TRUE (pad.applyElement (db().getPadItem (source), false));

        ASSERT_NE (pad.getPadRow(), nullptr);
        const auto held = pad.getPadRow()->getId();
        EXPECT_NE (held, source);
        // Grid, column and row are the pad's own and the mixer channel is 0, while the gain of 0.3
        // comes from the source.
        EXPECT_EQ (queryValue ("SELECT sampleGridId || ',' || columnNo || ',' || rowNo || ',' || mixerChannel || ',' || gain FROM samplePads "
                               "WHERE id = " + juce::String (held)),
                   juce::String (loopGrid) + ",0,0,0,0.3");
        EXPECT_EQ (trackOfRow (held), trackId);
        EXPECT_EQ (placeOfRow (source), juce::String (c.column) + "," + juce::String (c.row));
        EXPECT_EQ (pad.getTrackRow()->getId(), trackId);
    }
    // Three placements were applied in a row, so a single remaining row shows that the earlier
    // copies did not pile up.
    EXPECT_EQ (queryValue ("SELECT count(*) FROM samplePads WHERE sampleGridId = " + juce::String (loopGrid) + " AND columnNo = 0 AND rowNo = 0"), "1");
    // A row from another table and a null item are both refused with false.
    EXPECT_FALSE (pad.applyElement (db().getItem ("samplePacks", 1), false));
    EXPECT_FALSE (pad.applyElement (nullptr, false));
}

// Text that arrives as a control command may name database rows but not files or web addresses,
// although a direct setMediaPath call accepts a local file.
TEST_F (PadRows, PathsFromTheControlChainAreRefusedAndRowIdsAccepted)
{
    pad_session_test::PadStateLog log;
    auto& pad = loop (0, 0);
    pad.registerControls();
    log.root.setNextControllable (&pad);
    log.finishRegistration();
    const auto file = writeWav ("outside.wav").getFullPathName();
    const auto image = temp.folder.getChildFile ("cover.png");
    // The file has to exist, so that the refusal cannot be explained by a missing image.
    ASSERT_TRUE (image.replaceWithText ("not read"));
    const auto tracksBefore = queryValue ("SELECT count(*) FROM sampleTracks");

    // Sends a text to the pad at column 0, row 0, then settles the control centre and delivers
    // deferred work, so the outcome can be checked as soon as this returns.
    const auto send = [&] (int number, const juce::String& text) {
        const control::ControlAddress address (control::ControlFamily (6), control::ControlInstance (1), control::ControlSubIndex (0),
                                               control::ControlNumber (static_cast<std::uint16_t> (number)));
        log.centre->performAction (control::ControlCommand (address, control::ControlAction (control::ControlAction::SetString,
                                                                                              control::ControlValue::string (text))),
                                   log.centre->getModifiers());
        log.settle();
        for (auto& p : pads)
            p->deliverDeferred();
    };
    struct Case
    {
        int number;
        juce::String text;
    };
    const Case refused[] = {
        { Pad::mediaIdControl, "filesystem|" + file },
        { Pad::mediaIdControl, "filesystem|http://127.0.0.1:9/stream.mp3" },
        { Pad::mediaPathControl, file },
        { Pad::mediaPathControl, "https://127.0.0.1:9/a.mp3" },
        { Pad::artworkPathControl, image.getFullPathName() },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.text);
        // Clears the earlier states, so that the answer examined below belongs to this command.
        log.clear();
        send (c.number, c.text);
        EXPECT_FALSE (pad.hasMedia());
        EXPECT_EQ (pad.getTrackRow(), nullptr);
        EXPECT_EQ (queryValue ("SELECT count(*) FROM sampleTracks"), tracksBefore);
        // The refusal is answered with what the pad holds (nothing here).
        const auto answers = log.valuesOf (c.number, 6, 1);
        // A sender needs an answer even to a refused command, or it would go on showing the text
        // it sent.
        ASSERT_FALSE (answers.empty());
        EXPECT_EQ (answers.back().getString(), "");
    }

    // A row id through the same chain is taken.
    const auto trackId = addTrack (file);
    // This track points to the same file that was refused as a path, so what counts is the form of
    // the id and not the file.
    send (Pad::mediaIdControl, "sampleTracks|" + juce::String (trackId));
    ASSERT_NE (pad.getTrackRow(), nullptr);
    EXPECT_EQ (pad.getTrackRow()->getId(), trackId);
    EXPECT_EQ (pad.getMediaPath(), file);
}

// Drum pads count columns from 0 in their grid, but the session numbers them from 10, so the two
// must not be mixed up when a move is reported.
TEST_F (PadRows, DrumPadsMoveWithinTheDrumGridAndTheSessionCountsTheirColumnsAfterTen)
{
    auto& first = drum (0, 0);
    auto& second = drum (1, 2);
    const auto firstRow = place (first, "kick.wav");
    const auto firstPath = first.getMediaPath();

    first.setMediaId ("move|2L3");

    ASSERT_EQ (session.moves.size(), 1u);
    // The drum columns 0 and 1 become 10 and 11; the rows are passed unchanged.
    EXPECT_EQ (session.moves[0], (std::array<int, 4> { 10, 0, 11, 2 }));
    EXPECT_EQ (placeOfRow (firstRow), "1,2");
    // The row has to stay in the drum grid, because a loop pad can have the same column and row.
    EXPECT_EQ (queryValue ("SELECT sampleGridId FROM samplePads WHERE id = " + juce::String (firstRow)), juce::String (drumGrid));
    EXPECT_EQ (second.getMediaPath(), firstPath);
    EXPECT_FALSE (first.hasMedia());

    // A loop place named by a drum pad is a place of the drum grid: there is no drum pad at 3L1.
    second.setMediaId ("move|3L1");
    EXPECT_EQ (session.moves.size(), 1u);
    EXPECT_EQ (second.getMediaPath(), firstPath);
}

// The setters are called while the message thread is delivering, so the queue is filled and
// emptied at the same time. Whatever is merged or delayed, the last value must win.
TEST_F (PadRows, ControlThreadsQueueSettersWhileTheMessageThreadDelivers)
{
    auto& pad = loop (0, 0);
    const auto trackId = trackOfRow (place (pad, "named.wav"));
    constexpr int calls = 200;
    std::atomic<bool> done { false };
    std::thread control ([&] {
        for (int i = 1; i <= calls; ++i)
        {
            pad.setMediaName ("Name " + juce::String (i));
            // The hue climbs from 0.005 to exactly 1.0 in the last call, so a final value below
            // 1.0 would reveal a lost or reordered call.
            pad.setVideoHue (i / static_cast<double> (calls));
            // A getter on the control thread reads what the message thread stored.
            const double hue = pad.getVideoHue();
            EXPECT_TRUE (hue >= 0.0 && hue <= 1.0);
        }
        done.store (true);
    });
    EXPECT_TRUE (deliverUntil ([&] { return done.load(); }));
    control.join();
    // Calls queued after the loop's last delivery may still be waiting. With the thread joined,
    // this delivery takes the remainder.
    pad.deliverDeferred();

    EXPECT_EQ (pad.getTrackRow()->getName(), "Name " + juce::String (calls));
    EXPECT_EQ (pad.getCachedString (Pad::mediaNameControl), "Name " + juce::String (calls));
    EXPECT_EQ (pad.getVideoHue(), 1.0);
    timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);
    EXPECT_EQ (queryValue ("SELECT name FROM sampleTracks WHERE id = " + juce::String (trackId)), "Name " + juce::String (calls));
}

// The danger is a reload that reads an older envelope from the database over the one in memory. It
// is tried with either row being written, before and after the envelope itself is saved.
TEST_F (PadRows, AnEnvelopeJustSetSurvivesLaterWritesOfThePadsRows)
{
    // A background estimate saving the track's tempo, or another holder of the placement
    // saving it, reloads the pad's rows: the envelope the performer just set stays.
    struct Case
    {
        const char* name;
        bool writeTrack;
        bool beforeTheSave;
    };
    const Case cases[] = { { "track row after the save", true, false }, { "track row before the save", true, true },
                           { "pad row after the save", false, false }, { "pad row before the save", false, true } };
    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.name);
        // Every case gets a pad of its own, one of them a drum pad, so no envelope or pending save
        // carries over; the array must have as many pads as there are cases.
        Pad* const pads[] = { &loop (0, 0), &loop (0, 1), &loop (1, 0), &drum (0, 0) };
        auto& pad = *pads[i];
        const auto padId = place (pad, juce::String (c.name) + ".wav");
        const auto trackId = trackOfRow (padId);
        auto edited = pad.getEnvelope();
        edited.setValue (quelbrane_engine::ClampedSampleEnvelope::attackValue, 0.3f);
        edited.setValue (quelbrane_engine::ClampedSampleEnvelope::releaseValue, 0.4f);
        pad.setEnvelope (edited);
        // If the timers are left alone here, the envelope is still unsaved when the other write
        // arrives, so the stored row contains the old values at that moment.
        if (! c.beforeTheSave)
            timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);

        if (c.writeTrack)
        {
            samples::SampleTrack elsewhere (db().getTrackItem (trackId));
            // The other holder changes just the tempo, and in the other branch just the gain, so
            // it has no reason to alter the envelope.
            elsewhere.setBpm (97.0, false);
            ASSERT_TRUE (elsewhere.saveNow());
        }
        else
        {
            samples::SamplePad elsewhere (db().getPadItem (padId));
            elsewhere.setGain (0.9, false);
            ASSERT_TRUE (elsewhere.saveNow());
        }
        pad.deliverDeferred();
        // Lets any pending save finish, so that a late write of old values would show in the
        // checks below.
        timers.advance (samples::CollectionGenericElement::defaultSaveDelayMs + 1000);

        EXPECT_NEAR (pad.getEnvelope().getAttack(), 0.3, 1.0e-6);
        EXPECT_NEAR (pad.getEnvelope().getRelease(), 0.4, 1.0e-6);
        // The row object is checked as well as the pad, since a stale value there could be written
        // back by a later save.
        EXPECT_NEAR (pad.getPadRow()->getAttack(), 0.3, 1.0e-6);
    }
}
