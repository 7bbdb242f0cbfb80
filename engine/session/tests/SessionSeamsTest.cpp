#include "database/rows/SamplePackColumn.h"
#include "engine/pads/DrummingGrid.h"
#include "engine/session/MixerChannel.h"
#include "engine/session/tests/PackTestSupport.h"
#include "engine/session/tests/SessionTestRig.h"

#include <gtest/gtest.h>

namespace session_seams_test
{
using session_rig::SessionTestRig;
namespace keys = quelbrane_engine::engine_settings;
} // namespace session_seams_test

using session_seams_test::SessionTestRig;

// A row launch goes to that row's line and answers what the line was before; rows without a
// line answer false and touch none.
TEST (SessionSeams, ARowLaunchReachesTheLineOfThatRowOnly)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    struct Step
    {
        int row;
        bool on, answer;
    };
    const Step steps[] = { { 3, true, false }, { 3, true, true }, { 3, false, true }, { 7, true, false }, { 10, true, false }, { -1, true, false } };
    for (const auto& step : steps)
        EXPECT_EQ (session.launchRow (step.row, step.on), step.answer) << step.row << " " << step.on;

    for (int r = 0; r < 10; ++r)
    {
        const auto states = rig.parts.padLines[static_cast<std::size_t> (r)]->getStates();
        const auto expected = r == 3 ? std::vector<bool> { true, true, false } : r == 7 ? std::vector<bool> { true } : std::vector<bool>();
        EXPECT_EQ (states, expected) << r;
    }
}

// Focus suspension and the envelope selection's reset reach the focused pad of their kind;
// other kinds, and a build without the drumming grid, reach none.
TEST (SessionSeams, FocusSuspensionAndTheEnvelopeResetReachTheFocusedPadOfTheirKind)
{
    for (const bool drumming : { true, false })
    {
        SCOPED_TRACE (drumming ? "with drumming" : "without drumming");
        SessionTestRig rig (drumming ? session_rig::standardSwitches() : session_rig::withoutDrumming());
        auto& session = *rig.session;
        for (const int kind : { 1, 0, 2, -1 })
        {
            session.setFocusSuspended (kind, true);
            session.resetFocusedAdsrSelection (kind);
        }
        session.setFocusSuspended (1, false);

        auto* loop = rig.parts.focusedPads[0];
        EXPECT_TRUE (loop->suspended.load());
        EXPECT_EQ (loop->suspensionChanges.load(), 1);
        EXPECT_EQ (loop->adsrSelectionResets.load(), 1);
        if (auto* drum = rig.parts.focusedPads[1]; drumming)
        {
            ASSERT_NE (drum, nullptr);
            EXPECT_FALSE (drum->suspended.load());
            EXPECT_EQ (drum->suspensionChanges.load(), 2);
            EXPECT_EQ (drum->adsrSelectionResets.load(), 1);
        }
        else
        {
            EXPECT_EQ (drum, nullptr);
        }
    }
}

// A drum pad's channel reaches the grid through the session (bounded by the loaded grid);
// a loop pad is no drum pad of the grid.
TEST (SessionSeams, ADrumPadsChannelReachesTheGrid)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    session.setLoadedGrid (4, 4);
    auto& grid = *session.getDrummingGrid();
    session.assignDrumPad (*grid.getPad (13), 7);
    EXPECT_EQ (grid.getChannel (13), 3);
    session.assignDrumPad (*session.getPad (2, 2), 1);
    EXPECT_EQ (session.getMixerChannelOfPad (*session.getPad (2, 2)), 2);
    session.getPad (10 + 1, 3)->setDrumMixerChannel (2);
    EXPECT_EQ (grid.getChannel (13), 2) << "the pad's own setter routes it";
}

TEST (SessionSeams, RecordingsGoToTheUserFoldersRecordingsFolder)
{
    SessionTestRig rig;
    EXPECT_EQ (rig.session->getRecordingsFolder(), rig.temp.folder.getChildFile ("Samples").getChildFile ("_recordings"));
}

// The recording settings the pads read and write go through the program's settings.
TEST (SessionSeams, RecordingSettingsAreTheSettings)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    auto& settings = *rig.settingsManager;
    for (const int mode : { 1, 0 })
    {
        settings.setValue (session_seams_test::keys::drumPadRecordingMode, settings::PropertyValue (mode));
        EXPECT_EQ (session.getDrumPadRecordingModeSetting(), mode);
    }
    for (const bool on : { false, true })
    {
        session.setOverdubSetting (on);
        EXPECT_EQ (settings.getValue (session_seams_test::keys::recordOverdub).getBool(), on);
        EXPECT_EQ (session.isRecordLengthFromPad(), on);
    }

    SessionTestRig::Options withoutSettings;
    withoutSettings.withSettings = false;
    SessionTestRig bare (session_rig::standardSwitches(), withoutSettings);
    EXPECT_EQ (bare.session->getDrumPadRecordingModeSetting(), 0);
    // Without settings the choice is kept nowhere: the pads go on reading what they read.
    const bool lengthFromPad = bare.session->isRecordLengthFromPad();
    bare.session->setOverdubSetting (! lengthFromPad);
    EXPECT_EQ (bare.session->isRecordLengthFromPad(), lengthFromPad);
}

TEST (SessionSeams, TheRowGestureIsTheEnvironmentsAndTheRowCountThePacks)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    EXPECT_FALSE (session.isRowGestureHeld());
    rig.rowGestureHeld = true;
    EXPECT_TRUE (session.isRowGestureHeld());
    EXPECT_EQ (session.getLoadedRowCount(), 0);
    session.setLoadedGrid (3, 6);
    EXPECT_EQ (session.getLoadedRowCount(), 6);
    EXPECT_EQ (session.getLoadedColumnCount(), 3);
}

// Switching the preview to immediate carries out a launch waiting for the clock; switching
// it off does not.
TEST (SessionSeams, AnImmediatePreviewCarriesOutAWaitingLaunch)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    session.setPreviewImmediate (false);
    EXPECT_EQ (rig.parts.previewPad->pendingActionsCarriedOut.load(), 0);
    session.setPreviewImmediate (true);
    EXPECT_EQ (rig.parts.previewPad->pendingActionsCarriedOut.load(), 1);
    EXPECT_TRUE (session.isPreviewImmediate());
}

// A pad's column colour is its channel's: the default of the column without a row, the
// row's once the pack gives the column one; detaching the pads drops the channels' rows.
TEST (SessionSeams, PadsTakeTheirChannelsColourAndDetachingDropsTheChannelsRows)
{
    SessionTestRig rig;
    auto& session = *rig.session;
    for (int c = 0; c < 10; ++c)
    {
        EXPECT_EQ (session.getColumnColorId (c), samples::SamplePackColumn::defaultColorIdForColumn (c)) << c;
        EXPECT_FALSE (session.getMixerChannel (c)->hasRow()) << c;
    }
    EXPECT_EQ (session.getColumnColorId (10), -1);
    EXPECT_EQ (session.getColumnColorId (-1), -1);

    const auto made = pack_testing::makeFilledPack (rig, "Coloured", 3, 2);
    session.loadSamplePack (made.packId);
    for (int c = 0; c < 3; ++c)
    {
        ASSERT_TRUE (session.getMixerChannel (c)->hasRow()) << c;
        EXPECT_EQ (session.getColumnColorId (c), session.getMixerChannel (c)->getColorId()) << c;
    }

    session.detachAllPads (true, true);
    for (int c = 0; c < 10; ++c)
        EXPECT_FALSE (session.getMixerChannel (c)->hasRow()) << c;
}

// The edit-snap setting reaches the envelope step of the pads, drum pads included.
TEST (SessionSeams, TheEditSnapSettingReachesEveryPadsEnvelopeStep)
{
    SessionTestRig rig;
    rig.prepare();
    auto* loopPad = rig.loadPadWav (1, 1, 0.25f);
    auto* drumPad = rig.loadPadWav (12, 1, 0.25f);
    ASSERT_NE (loopPad, nullptr);
    ASSERT_NE (drumPad, nullptr);
    constexpr double bpm = 120.0;
    for (auto* pad : { loopPad, drumPad })
        pad->setMediaBpm (bpm);
    const auto stepFor = [] (int snap, const quelbrane_engine::Pad& pad) {
        return quelbrane_engine::Pad::envelopeStepFor (snap, bpm, pad.getMediaDurationMs());
    };
    ASSERT_NE (stepFor (4, *loopPad), stepFor (1, *loopPad)) << "the media makes the snaps differ";

    auto& settings = *rig.settingsManager;
    for (const int snap : { 4, 2, 1 })
    {
        settings.setValue (session_seams_test::keys::adsrEditSnap, settings::PropertyValue (snap));
        for (auto* pad : { loopPad, drumPad })
            EXPECT_EQ (pad->getEnvelopeStep(), stepFor (snap, *pad)) << snap << " " << pad->getColumn();
    }
}

// A preview launch waiting for the clock is carried out when the clock stops.
TEST (SessionSeams, AClockStopCarriesOutAWaitingPreviewLaunch)
{
    SessionTestRig rig;
    auto& controller = *rig.parts.beatController;
    auto& preview = *rig.parts.previewPad;
    controller.runClock (true);
    ASSERT_TRUE (rig.clock().isRunning());
    EXPECT_EQ (preview.pendingActionsCarriedOut.load(), 0) << "a start carries out nothing";

    controller.runClock (false);
    ASSERT_FALSE (rig.clock().isRunning());
    EXPECT_EQ (preview.pendingActionsCarriedOut.load(), 1);
}

// A drum pad that plays alone keeps the session active (its clock is not let go) for as long
// as it plays, as a loop pad does.
TEST (SessionSeams, APlayingDrumPadAloneKeepsTheSessionActive)
{
    SessionTestRig rig;
    const int n = rig.session->getFeatures().getGridSize();
    rig.prepare (128);
    rig.loadPadWav (n, 1, 0.5f, 2.0);
    auto* pad = rig.session->getPad (n, 1);
    ASSERT_NE (pad, nullptr);
    EXPECT_FALSE (rig.session->getAudioProcessor().isActive());
    pad->setPlay (true);
    rig.renderBlocks (8);
    ASSERT_TRUE (rig.session->getAudioProcessor().getGroupProcessor (n)->anyPadActive());
    EXPECT_TRUE (rig.session->getAudioProcessor().isActive());
    // Stopped (on its quantise boundary): nothing plays, the session is idle again.
    pad->setPlay (false);
    for (int b = 0; b < 4000 && rig.session->getAudioProcessor().getGroupProcessor (n)->anyPadActive(); ++b)
        rig.renderBlocks (1);
    ASSERT_FALSE (rig.session->getAudioProcessor().getGroupProcessor (n)->anyPadActive());
    rig.renderBlocks (2);
    EXPECT_FALSE (rig.session->getAudioProcessor().isActive());
}
