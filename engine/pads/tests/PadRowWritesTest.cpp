// Settings changed by controls from other threads reach the pad's samplePads row on the
// message thread, through the relay.

#include "engine/pads/tests/PadTestSupport.h"

#include "database/rows/SamplePad.h"
#include "database/tests/SampleRowsFixture.h"

#include <thread>

namespace pad_row_writes_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;

// Runs pads against real database rows, so that a test can compare what a pad holds with what its
// samplePads row has received before and after the relay delivers.
class PadRowWrites : public rows_testing::SampleRowsFixture
{
protected:
    /** A pad of kind at (column, 0) with a samplePads row of its own (no track). */
    std::unique_ptr<PadHarness> makePad (int column, int kind)
    {
        quelbrane_engine::SessionFeatures features;
        features.drumming = true;
        auto h = std::make_unique<PadHarness> (column, kind, 0, features);
        // The track row exists because a placement refers to one, but it is not attached to the
        // pad, so its missing file does not matter here.
        padId = addPad (addTrack ("/no/such/file.wav"), addGrid(), column, 0);
        h->pad.attachPadRow (db().getPadItem (padId));
        return h;
    }

    std::int64_t padId = -1;
};

// The setters run to completion on another thread, yet the row must stay untouched until the relay
// is delivered on this one.
TEST_F (PadRowWrites, ControlsFromOtherThreadsWriteTheRowOnTheMessageThread)
{
    auto h = makePad (10, Pad::drumPad);
    ASSERT_NE (nullptr, h->pad.getPadRow());
    std::thread remote ([&] {
        h->pad.setPlayModeId (3);
        h->pad.setLinkGroup (2);
        h->pad.setLinkLauncher (true);
        h->pad.setChokeGroup (4);
    });
    // Joining first means the row is read with no setter still running, so the old values below
    // prove queueing and not a lucky race.
    remote.join();
    auto& row = *h->pad.getPadRow();
    EXPECT_NE (3, row.getPlayModeId());
    EXPECT_EQ (0, row.getLinkGroup());
    h->session.relay.deliverAll();
    EXPECT_EQ (3, row.getPlayModeId());
    EXPECT_EQ (2, row.getLinkGroup());
    EXPECT_EQ (1, row.getLinkLauncher());
    EXPECT_EQ (4, row.getChokeGroup());

    // On the message thread the row follows at once; the preview pad's rows never.
    h->pad.setChokeGroup (5);
    EXPECT_EQ (5, row.getChokeGroup());
    // With persistence off the pad still accepts group 6, while the row keeps the 5 written
    // before.
    h->pad.setPersist (false);
    h->pad.setChokeGroup (6);
    EXPECT_EQ (5, row.getChokeGroup());
}

// The playing id is posted through the relay when play comes from another thread; the pause comes
// from this thread and clears it with no delivery.
TEST_F (PadRowWrites, PlayingIdsNameThePadRowAndAreClearedOnPause)
{
    PadStateLog log;
    auto h = makePad (0, Pad::loopPad);
    quelbrane_testing::TempFolder temp;
    h->rig.session.clock.start (-1.0);
    h->pad.loadMedia (pad_session_test::writePadLevelWav (temp.folder, 44100.0, 50000, 0.5f).getFullPathName());
    ASSERT_TRUE (pad_load_wait::waitForPadLoad (h->pad));
    h->pad.setPlayModeId (Pad::loopMode);
    // Drops what loading and the mode change logged, so that the single id counted below comes
    // from the start.
    log.clear();

    std::thread ([&] { h->pad.setPlayPause (true); }).join();
    // Family 6, instance 1 is the address of the loop pad at column 0, row 0.
    EXPECT_TRUE (log.valuesOf (Pad::playingPackTrackIdControl, 6, 1).empty());
    h->session.relay.deliverAll();
    const auto ids = log.valuesOf (Pad::playingPackTrackIdControl, 6, 1);
    ASSERT_EQ (1u, ids.size());
    EXPECT_EQ (control::ControlValue::string ("samplePads|" + juce::String (padId)), ids.front());
    EXPECT_EQ (juce::String ("samplePads|" + juce::String (padId)), h->pad.getPlayingPackTrackId());

    h->renderAndDeliver (2);
    h->pad.setPlayPause (false);
    EXPECT_EQ (juce::String(), h->pad.getPlayingPackTrackId());
}
} // namespace pad_row_writes_test
