#include "engine/graph/processors/tests/PadTestMedia.h"

#include <gtest/gtest.h>

namespace pad_media_test
{
using quelbrane_engine::PadAudioProcessor;
using pad_test::PadRig;
using State = PadAudioProcessor::PlayState;

constexpr double mediaRate = 44100.0;
constexpr int mediaBlock = 256;

// A start asked for before the media arrives waits (deferStart) and is made when setMedia
// installs it: synced exactly when the clock runs or a host leads it.
TEST (PadAudioProcessorMedia, ADeferredStartPlaysTheMediaWhenItArrives)
{
    struct DeferRow
    {
        bool clockRuns, hostLeads, synced;
    };
    for (const auto& row : { DeferRow { false, false, false }, DeferRow { true, false, true }, DeferRow { false, true, true } })
    {
        SCOPED_TRACE (testing::Message() << "clock " << row.clockRuns << ", host " << row.hostLeads);
        PadRig rig (mediaRate, mediaBlock);
        rig.session.hostClockSynced = row.hostLeads;
        if (row.clockRuns)
            rig.session.clock.start (-1.0);
        rig.pad.deferStart();
        rig.pad.start (false);
        rig.renderBlocks (3);
        EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
        rig.loadLevel (static_cast<std::int64_t> (mediaRate * 4));
        rig.renderBlocks (2);
        EXPECT_EQ (rig.pad.getPlayState(), State::playing);
        EXPECT_EQ (rig.pad.getSyncedStart(), row.synced);
    }
}

// Without an open audio device a media waits: the current one stays, unloading answers
// false and keeps it, and the waiting one can be discarded (and is deleted).
TEST (PadAudioProcessorMedia, WithoutADeviceTheMediaWaits)
{
    std::atomic<int> deletions { 0 };
    PadRig rig (mediaRate, mediaBlock);
    rig.pad.setMedia (pad_test::makePadLevelMedia (44100, mediaRate, 0.5f, &deletions), false, 0.0, 0);
    auto* first = rig.pad.getMediaSource();
    ASSERT_NE (first, nullptr);
    rig.render();

    rig.session.audioDeviceOpen = false;
    EXPECT_FALSE (rig.pad.unloadMedia());
    EXPECT_EQ (rig.pad.getMediaSource(), first);
    EXPECT_TRUE (rig.pad.isNotSuspended());

    rig.pad.setMedia (pad_test::makePadLevelMedia (88200, mediaRate, 0.25f, &deletions), false, 0.0, 0);
    rig.render();
    EXPECT_EQ (rig.pad.getMediaSource(), first);
    EXPECT_EQ (rig.pad.getPositionMs(), 0.0); // installing

    rig.pad.discardPendingMedia();
    EXPECT_EQ (deletions.load(), 1);
    EXPECT_EQ (rig.pad.getMediaSource(), first);

    // With the device back, the next media replaces the first, which is deleted.
    rig.session.audioDeviceOpen = true;
    rig.pad.setMedia (pad_test::makePadLevelMedia (88200, mediaRate, 0.25f, &deletions), false, 0.0, 0);
    EXPECT_EQ (deletions.load(), 2);
    EXPECT_NE (rig.pad.getMediaSource(), first);
    EXPECT_DOUBLE_EQ (rig.pad.getLengthMs(), 2000.0);
    EXPECT_TRUE (rig.pad.unloadMedia());
    EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (deletions.load(), 3);
}

TEST (PadAudioProcessorMedia, SpeedTableMapsBothWays)
{
    struct SpeedRow
    {
        double factor, ratio;
    };
    for (const auto& row : { SpeedRow { 0.0, 0.25 }, SpeedRow { 0.125, 0.375 }, SpeedRow { 0.25, 0.5 }, SpeedRow { 0.5, 1.0 },
                             SpeedRow { 0.625, 1.5 }, SpeedRow { 0.75, 2.0 }, SpeedRow { 1.0, 4.0 } })
    {
        EXPECT_DOUBLE_EQ (PadAudioProcessor::speedRatioOf (row.factor), row.ratio) << row.factor;
        EXPECT_DOUBLE_EQ (PadAudioProcessor::speedFactorOf (row.ratio), row.factor) << row.ratio;
    }
    EXPECT_DOUBLE_EQ (PadAudioProcessor::speedRatioOf (-1.0), 0.25);
    EXPECT_DOUBLE_EQ (PadAudioProcessor::speedRatioOf (7.0), 4.0);
    EXPECT_DOUBLE_EQ (PadAudioProcessor::speedFactorOf (0.1), 0.0);
    EXPECT_DOUBLE_EQ (PadAudioProcessor::speedFactorOf (9.0), 1.0);

    PadRig rig (mediaRate, mediaBlock);
    rig.pad.setSpeedMultiplier (2.0);
    EXPECT_FLOAT_EQ (rig.pad.getSpeedFactor(), 0.75f);
    EXPECT_DOUBLE_EQ (rig.pad.getSpeedMultiplier(), 2.0);
    rig.pad.setSpeedFactor (3.0f);
    EXPECT_DOUBLE_EQ (rig.pad.getSpeedMultiplier(), 4.0);
}

TEST (PadAudioProcessorMedia, RepeatAndQuantizeTables)
{
    const double repeatBeats[] { -1.0, 1.0 / 16, 1.0 / 8, 1.0 / 4, 1.0 / 2, 1.0, 2.0, 4.0, 8.0, 16.0 };
    for (int index = 0; index < 10; ++index)
    {
        EXPECT_DOUBLE_EQ (PadAudioProcessor::repeatBeatsOf (index), repeatBeats[index]);
        if (index > 0)
        {
            EXPECT_EQ (PadAudioProcessor::repeatIndexOfBeats (repeatBeats[index]), index);
        }
    }
    EXPECT_EQ (PadAudioProcessor::repeatIndexOfBeats (0.05), 0);
    EXPECT_EQ (PadAudioProcessor::repeatIndexOfBeats (3.0), 6);
    EXPECT_EQ (PadAudioProcessor::repeatIndexOfBeats (64.0), 9);
    EXPECT_EQ (PadAudioProcessor::quantizeIndexOfBeats (4.0), 6);
    EXPECT_EQ (PadAudioProcessor::quantizeIndexOfBeats (64.0005), 10);
    EXPECT_EQ (PadAudioProcessor::quantizeIndexOfBeats (3.0), clocks::quantizeNone);
    EXPECT_EQ (PadAudioProcessor::quantizeIndexOfBeats (0.0), clocks::quantizeNone);
}

// A seek on a stopped pad waits for the next start, which plays from there; a seek on a
// playing pad moves it at the next block.
TEST (PadAudioProcessorMedia, ASeekBeforeAStartIsWhereTheStartPlaysFrom)
{
    PadRig rig (mediaRate, mediaBlock);
    rig.load (static_cast<std::int64_t> (mediaRate * 10));
    rig.render();
    rig.pad.seek (0.5);
    rig.render();
    EXPECT_FLOAT_EQ (rig.pad.getParameterValue (PadAudioProcessor::seekRequestParameter), 0.5f);
    rig.pad.start (false);
    rig.render();
    EXPECT_NEAR (rig.pad.getPositionMs(), 5000.0 + 1000.0 * mediaBlock / mediaRate, 0.5);
    EXPECT_NEAR (rig.pad.getProgress(), 0.5f, 0.01f);

    rig.pad.seek (0.25);
    EXPECT_GT (rig.pad.getPositionMs(), 5000.0);
    rig.render();
    EXPECT_NEAR (rig.pad.getPositionMs(), 2500.0 + 1000.0 * mediaBlock / mediaRate, 0.5);
    // The media's own samples: sample i holds its position.
    const auto heard = rig.played[0].back();
    const auto position = static_cast<std::int64_t> (std::llround (heard * 1048576.0f)) - 1;
    EXPECT_NEAR (static_cast<double> (position), mediaRate * 2.5 + mediaBlock, 16.0);
}

// A media of 46 s is long: its tempo is taken negative and it never counts as a synced
// loop, where a short media of the same tempo and beats of a quantise length does.
TEST (PadAudioProcessorMedia, LongMediaIsNeverASyncedLoop)
{
    struct LongRow
    {
        double seconds;
        int beats;
        bool synced;
    };
    for (const auto& row : { LongRow { 46.0, 92, false }, LongRow { 4.0, 8, true }, LongRow { 45.0, 64, true } })
    {
        PadRig rig (mediaRate, mediaBlock);
        rig.session.clock.start (-1.0);
        rig.pad.setMedia (pad_test::makePadLevelMedia (static_cast<std::int64_t> (mediaRate * row.seconds), mediaRate), false, 120.0, row.beats);
        rig.render();
        rig.pad.start (true);
        rig.renderBlocks (2);
        EXPECT_EQ (rig.pad.isSyncedLoop(), row.synced) << row.seconds;
        EXPECT_FLOAT_EQ (rig.pad.getParameterValue (PadAudioProcessor::mediaBpmParameter), static_cast<float> (120.0 / 999.99));
    }
}

// Without looping, reaching the end stops the pad; while recording it sets "Loop End" and
// tells the listeners instead.
TEST (PadAudioProcessorMedia, TheEndStopsOrReportsALoopEndWhileRecording)
{
    for (const bool recordingOn : { false, true })
    {
        SCOPED_TRACE (recordingOn);
        PadRig rig (mediaRate, mediaBlock);
        pad_test::PadListenerProbe probe;
        rig.pad.addPadListener (&probe);
        rig.loadLevel (static_cast<std::int64_t> (mediaRate));
        rig.pad.setLooping (false);
        rig.render();
        if (recordingOn)
            rig.pad.setRecordingOn();
        else
            rig.pad.start (false);
        rig.renderBlocks (2);
        rig.pad.seek (0.995);
        rig.renderBlocks (6);
        if (recordingOn)
        {
            EXPECT_EQ (rig.pad.getParameterValue (PadAudioProcessor::loopEndParameter), 1.0f);
            EXPECT_GE (probe.loopEnds.load(), 1);
            EXPECT_NE (rig.pad.getPlayState(), State::stopped);
        }
        else
        {
            EXPECT_EQ (rig.pad.getParameterValue (PadAudioProcessor::loopEndParameter), 0.0f);
            EXPECT_EQ (probe.loopEnds.load(), 0);
            EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
        }
        rig.pad.removePadListener (&probe);
    }
}

// With "EditLoopMode" on the pad follows no clock tempo; switching it off restores the
// tempo the clock last gave.
TEST (PadAudioProcessorMedia, EditLoopModeSavesAndRestoresTheClockTempo)
{
    PadRig rig (mediaRate, mediaBlock);
    rig.pad.setClockTempo (120.0);
    EXPECT_EQ (rig.pad.getClockTempo(), 120.0);
    rig.pad.setParameterValue (PadAudioProcessor::editLoopModeParameter, 1.0f, false);
    rig.render();
    EXPECT_EQ (rig.pad.getClockTempo(), 0.0);
    rig.pad.setClockTempo (100.0);
    rig.render();
    EXPECT_EQ (rig.pad.getClockTempo(), 0.0);
    rig.pad.setParameterValue (PadAudioProcessor::editLoopModeParameter, 0.0f, false);
    rig.render();
    EXPECT_EQ (rig.pad.getClockTempo(), 100.0);

    rig.session.clock.setTempo (87.5, false);
    rig.pad.beatClockTempoChanged (rig.session.clock, 0);
    EXPECT_EQ (rig.pad.getClockTempo(), 87.5);
}

// Switching time stretch rebuilds the media and the chain and plays on from where the pad
// was; the old chain is freed on the message thread.
TEST (PadAudioProcessorMedia, SetTimeStretchRebuildsTheChainAndResumes)
{
    std::atomic<int> deletions { 0 };
    PadRig rig (mediaRate, mediaBlock);
    rig.pad.setMedia (pad_test::makePadLevelMedia (static_cast<std::int64_t> (mediaRate * 10), mediaRate, 0.5f, &deletions), false, 0.0, 0);
    rig.render();
    rig.pad.start (false);
    rig.renderBlocks (100);
    const double before = rig.pad.getPositionMs();
    ASSERT_GT (before, 500.0);
    auto* oldMedia = rig.pad.getMediaSource();

    rig.pad.setTimeStretch (true);
    EXPECT_TRUE (rig.pad.isTimeStretching());
    EXPECT_NE (rig.pad.getMediaSource(), oldMedia);
    EXPECT_EQ (deletions.load(), 0); // the reader lives on in the new media
    rig.renderBlocks (3);
    rig.dispatch();
    EXPECT_EQ (rig.pad.getPlayState(), State::playing);
    // Playing on: the position moved on from where it was, not from the range start.
    EXPECT_GT (rig.pad.getPositionMs(), before - 100.0);
    EXPECT_LT (rig.pad.getPositionMs(), before + 200.0);

    // Without media only the flag changes, and the next media gets a chain of that kind.
    rig.pad.unloadMedia();
    EXPECT_EQ (deletions.load(), 1);
    rig.pad.setTimeStretch (false);
    EXPECT_FALSE (rig.pad.isTimeStretching());
}
} // namespace pad_media_test
