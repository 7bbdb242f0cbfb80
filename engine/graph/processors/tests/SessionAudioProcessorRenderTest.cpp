#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "effects/fx/LoopRollFx.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::PadAudioProcessor;
using quelbrane_engine::SessionAudioProcessor;
using quelbrane_engine::SessionParameters;
using session_test::SessionRig;

namespace
{
constexpr int sessionRenderBlock = 512;

/** A rig with every grid column on, one pad per column processed and a constant pad in
    each of the first columns, started through the pad-state table. */
struct PlayingSessionRig : SessionRig
{
    explicit PlayingSessionRig (GraphFeatures features = {}, int playingColumns = 1) : SessionRig (features)
    {
        prepare (sessionRenderBlock);
        processor->setParameterValue (SessionParameters::activeColumns, 1.0f, false);
        processor->setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int column = 0; column < playingColumns; ++column)
            loadConstantPad (column, 0, 0.25f * static_cast<float> (column + 1));
        // The pads take their media in their first block; a start before it would be lost.
        render();
        for (int column = 0; column < playingColumns; ++column)
            processor->setPadPlayState (column, 0, true, true);
    }

    /** Renders until the output settles (pads started, fades over). */
    float settle (int blocks = 12)
    {
        for (int i = 0; i < blocks; ++i)
            render();
        return buffer.getSample (0, sessionRenderBlock - 1);
    }
};
} // namespace

TEST (SessionRender, APadStartOnAStoppedClockStartsTheClockAndPlaysOneBlockLater)
{
    SessionRig rig;
    rig.prepare (sessionRenderBlock);
    rig.processor->setParameterValue (SessionParameters::activeColumns, 1.0f, false);
    rig.processor->setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    auto* pad = rig.loadConstantPad (2, 3, 0.5f);
    rig.render();
    rig.render();
    auto& clock = *rig.session.clock;
    ASSERT_FALSE (clock.isRunning());
    EXPECT_FLOAT_EQ (rig.processor->getParameterValueById (SessionParameters::bypassClock), 1.0f);

    ASSERT_TRUE (rig.processor->setPadPlayState (2, 3, true, true));
    rig.render();
    EXPECT_TRUE (clock.isRunning());
    EXPECT_FALSE (pad->isPlaying()) << "the pad waits for the block after the clock started";
    EXPECT_FLOAT_EQ (rig.processor->getParameterValueById (SessionParameters::bypassClock), 0.0f);
    EXPECT_TRUE (rig.processor->isActive());

    rig.render();
    EXPECT_TRUE (pad->isPlaying() || pad->isWaitingQuantize());
    for (int i = 0; i < 8; ++i)
        rig.render();
    EXPECT_TRUE (pad->isPlaying());
    EXPECT_GT (rig.peak(), 0.1f);

    rig.processor->setPadPlayState (2, 3, false, true);
    for (int i = 0; i < 8; ++i)
        rig.render();
    EXPECT_FALSE (pad->isPlaying());
}

// The focused pad may already count as active (it is about to play) while the stopped
// clock is still bypassed: a pad's start must still take the bypass off, or the clock is
// started and stopped again in every block and the pad never sounds (a pack loaded while
// the clock stood still did this).
TEST (SessionRender, APadStartWhileTheFocusedPadCountsAsActiveStillStartsTheClock)
{
    SessionRig rig;
    rig.prepare (sessionRenderBlock);
    rig.processor->setParameterValue (SessionParameters::activeColumns, 1.0f, false);
    rig.processor->setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    auto* pad = rig.loadConstantPad (2, 3, 0.5f);
    rig.render();
    ASSERT_FLOAT_EQ (rig.processor->getParameterValueById (SessionParameters::bypassClock), 1.0f);
    rig.session.focusedActivity.store (true);
    ASSERT_TRUE (rig.processor->setPadPlayState (0, 0, false, true));
    rig.render();
    ASSERT_FALSE (rig.session.clock->isRunning());

    ASSERT_TRUE (rig.processor->setPadPlayState (2, 3, true, true));
    for (int i = 0; i < 10; ++i)
        rig.render();
    EXPECT_TRUE (rig.session.clock->isRunning());
    EXPECT_FLOAT_EQ (rig.processor->getParameterValueById (SessionParameters::bypassClock), 0.0f);
    EXPECT_TRUE (pad->isPlaying());
    EXPECT_GT (rig.peak(), 0.1f);
}

TEST (SessionRender, MasterGainIsTwiceGainTimesVolumeAndRampsOnlyOnAChange)
{
    // The output limiter looks 64 samples ahead, so the block leaves it 64 samples late.
    constexpr int latency = 64;
    PlayingSessionRig rig;
    const float settled = rig.settle();
    ASSERT_GT (settled, 0.01f);
    // Defaults: gain 0.5 (0 dB) and volume 0.7.
    const float unity = settled / 0.7f;
    const auto& out = rig.buffer;

    rig.processor->setMasterVolume (0.35f);
    rig.render();
    const auto rampAt = [&] (int k) { return unity * (0.7f - 0.35f * static_cast<float> (k) / sessionRenderBlock); };
    EXPECT_NEAR (out.getSample (0, latency), rampAt (0), unity * 0.002f);
    EXPECT_NEAR (out.getSample (0, latency + 256), rampAt (256), unity * 0.002f);
    EXPECT_NEAR (out.getSample (0, sessionRenderBlock - 1), rampAt (sessionRenderBlock - 1 - latency), unity * 0.002f);
    rig.render();
    EXPECT_NEAR (out.getSample (0, latency), unity * 0.35f, unity * 0.001f);
    rig.render();
    EXPECT_NEAR (out.getSample (0, 0), unity * 0.35f, unity * 0.001f);
    EXPECT_NEAR (out.getSample (0, sessionRenderBlock - 1), unity * 0.35f, unity * 0.001f);

    rig.processor->setMasterGainDb (6.0205999);
    rig.settle (3);
    EXPECT_NEAR (out.getSample (0, 100), unity * 2.0f * 0.35f, unity * 0.002f);
    EXPECT_NEAR (rig.processor->getPreviousMasterGain(), 0.7f, 1.0e-4f);

    rig.processor->setMasterMute (true);
    rig.render();
    EXPECT_NEAR (out.getSample (0, latency), unity * 0.7f, unity * 0.01f);
    EXPECT_NEAR (out.getSample (0, sessionRenderBlock - 1),
                 unity * 0.7f * static_cast<float> (sessionRenderBlock - (sessionRenderBlock - 1 - latency)) / sessionRenderBlock,
                 unity * 0.002f);
    rig.render();
    EXPECT_EQ (out.getMagnitude (0, latency, sessionRenderBlock - latency), 0.0f);
    rig.render();
    EXPECT_EQ (rig.peak(), 0.0f);
}

TEST (SessionRender, SoloLeavesOnlyTheSoloColumnAudible)
{
    PlayingSessionRig rig ({}, 2);
    const float both = rig.settle();
    rig.processor->setSolo (1, false);
    ASSERT_TRUE (rig.processor->setSolo (1, true));
    const float solo = rig.settle();
    rig.processor->setSolo (1, false);
    const float again = rig.settle();
    // Column 0 plays 0.25, column 1 plays 0.5 (before the strip and master gain).
    EXPECT_NEAR (solo / both, 0.5f / 0.75f, 0.01f);
    EXPECT_NEAR (again, both, both * 0.01f);
}

TEST (SessionRender, LoweringActiveColumnsTurnsTheRestOffAfterOneMoreBlock)
{
    PlayingSessionRig rig ({}, 2);
    const float both = rig.settle();
    auto* second = rig.processor->getGroupProcessor (1);
    rig.processor->setParameterValue (SessionParameters::activeColumns, 0.1f, false);
    rig.render();
    EXPECT_EQ (rig.processor->getActiveColumnCount(), 1);
    // The column past the new count was rendered once more while it fades out.
    EXPECT_NE (second->getFadeState(), quelbrane_engine::GroupAudioProcessor::fadeOn);
    const float one = rig.settle();
    EXPECT_NEAR (one / both, 0.25f / 0.75f, 0.01f);
}

TEST (SessionRender, AFadeRampsOneBlockToSilenceAndStaysSilent)
{
    PlayingSessionRig rig;
    const float level = rig.settle();
    ASSERT_GT (level, 0.01f);
    rig.processor->requestFadeOut();
    rig.render();
    EXPECT_NEAR (rig.buffer.getSample (0, 0), level, level * 0.01f);
    EXPECT_NEAR (rig.buffer.getSample (0, sessionRenderBlock / 2), level * 0.5f, level * 0.01f);
    EXPECT_NEAR (rig.buffer.getSample (0, sessionRenderBlock - 1), 0.0f, level * 0.01f);
    EXPECT_EQ (rig.processor->getFadeState(), SessionAudioProcessor::fadedOut);
    rig.processor->requestFadeOut();
    for (int i = 0; i < 3; ++i)
    {
        rig.render();
        EXPECT_EQ (rig.peak(), 0.0f);
    }
    EXPECT_EQ (rig.processor->getFadeState(), SessionAudioProcessor::fadedOut);
}

TEST (SessionRender, MasterRollTakesItsLengthFromTheTableAndTheClock)
{
    GraphFeatures features;
    features.columnEffects = true;
    PlayingSessionRig rig (features);
    rig.settle (4);
    auto& roll = *rig.processor->getLoopRoll (0);
    EXPECT_EQ (rig.processor->getLastRollLengthMs(), 0.0f);

    rig.processor->setRoll (0, 0.5);
    rig.render();
    // Half a beat at 120 bpm.
    EXPECT_NEAR (rig.processor->getMsPerBeat(), 500.0, 1.0e-6);
    EXPECT_NEAR (rig.processor->getLastRollLengthMs(), 250.0f, 1.0e-3f);
    EXPECT_NEAR (roll.getTweak (0).getDouble(), (250.0 - 10.0) / 5990.0, 1.0e-3);
    rig.render();
    EXPECT_NE (roll.getPowerState(), fx::Fx::powerStopped);

    rig.processor->setRoll (0, 0.0);
    rig.render();
    rig.render();
    EXPECT_EQ (rig.processor->getLastRollLengthMs(), 0.0f);
    EXPECT_EQ (roll.getPowerState(), fx::Fx::powerStopped);
}

TEST (SessionRender, PadMovesSwapPadsAndReportTheirPlayStates)
{
    PlayingSessionRig rig ({}, 1);
    rig.settle();
    auto* playing = rig.processor->getGroupProcessor (0)->getPad (0);
    auto* idle = rig.processor->getGroupProcessor (3)->getPad (4);
    ASSERT_TRUE (playing->isPlaying());
    rig.session.playingRows[0] = 0;

    ASSERT_TRUE (rig.processor->queuePadMove (0, 0, 3, 4));
    rig.render();
    EXPECT_EQ (rig.processor->getGroupProcessor (0)->getPad (0), idle);
    EXPECT_EQ (rig.processor->getGroupProcessor (3)->getPad (4), playing);
    // The pad that played moved to column 3, where nothing plays: the session hears "play".
    ASSERT_EQ (rig.session.padPlayStateCalls.load(), 1);
    EXPECT_EQ (rig.session.padPlayStates[0].column, 3);
    EXPECT_EQ (rig.session.padPlayStates[0].row, 4);
    EXPECT_EQ (rig.session.padPlayStates[0].state, 1);

    // Moved back to a column that plays another row: the session hears "stop".
    rig.session.playingRows[0] = 2;
    ASSERT_TRUE (rig.processor->queuePadMove (3, 4, 0, 0));
    rig.render();
    EXPECT_EQ (rig.processor->getGroupProcessor (0)->getPad (0), playing);
    ASSERT_EQ (rig.session.padPlayStateCalls.load(), 2);
    EXPECT_EQ (rig.session.padPlayStates[1].column, 0);
    EXPECT_EQ (rig.session.padPlayStates[1].row, 0);
    EXPECT_EQ (rig.session.padPlayStates[1].state, 0);

    // Drum pads are swapped by the drumming grid, by index.
    session_test::DrummingGridDouble grid (rig.session.log);
    rig.processor->setDrummingGrid (&grid);
    rig.processor->queuePadMove (10, 2, 11, 3);
    rig.processor->queuePadMove (1, 0, 12, 0);
    rig.render();
    EXPECT_EQ (grid.lastSwapFrom, 2);
    EXPECT_EQ (grid.lastSwapTo, 13);
    EXPECT_EQ (rig.session.padPlayStateCalls.load(), 2);
    rig.processor->setDrummingGrid (nullptr);
}

TEST (SessionRender, DrumColumnsRenderOncePerBlockWhateverActiveColumnsSays)
{
    GraphFeatures features;
    features.drumming = true;
    SessionRig rig (features);
    rig.prepare (sessionRenderBlock);
    session_test::DrummingGridDouble grid (rig.session.log);
    rig.processor->setDrummingGrid (&grid);

    // A drum pad in the first drum column, and the same media in grid column 0.
    auto drumPad = std::make_unique<PadAudioProcessor> ("DrumPad", false, rig.session);
    auto* drum = drumPad.get();
    {
        const juce::ScopedLock hold (rig.processor->getCallbackLock());
        rig.processor->getGroupProcessor (10)->addPad (std::move (drumPad));
    }
    drum->setMedia (rig.session.createMediaSource (std::make_unique<session_test::ConstantReader> (0.5f, 44100 * 8)), false,
                    120.0, 16);
    grid.pads[0] = drum;
    rig.render();
    rig.processor->setPadPlayState (10, 0, true, true);

    // All twenty columns active: the grid pass must still stop at column 10.
    rig.processor->setParameterValue (SessionParameters::activeColumns, 1.0f, false);
    rig.processor->setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    for (int i = 0; i < 11; ++i)
        rig.render();
    ASSERT_TRUE (drum->isPlaying());
    const float drumLevel = rig.buffer.getSample (0, sessionRenderBlock - 1);
    EXPECT_EQ (grid.steps, 12);

    rig.processor->setPadPlayState (10, 0, false, true);
    rig.loadConstantPad (0, 0, 0.5f);
    rig.render();
    rig.processor->setPadPlayState (0, 0, true, true);
    for (int i = 0; i < 12; ++i)
        rig.render();
    const float gridLevel = rig.buffer.getSample (0, sessionRenderBlock - 1);
    ASSERT_GT (gridLevel, 0.01f);
    EXPECT_NEAR (drumLevel, gridLevel, gridLevel * 0.02f);
    rig.processor->setDrummingGrid (nullptr);
}

TEST (SessionRender, ABlockThatFindsTheLockHeldIsSilentAndCounted)
{
    PlayingSessionRig rig;
    rig.settle();
    ASSERT_GT (rig.peak(), 0.0f);
    std::atomic<bool> held { false }, release { false };
    std::thread other ([&]
                       {
                           const juce::ScopedLock hold (rig.processor->getCallbackLock());
                           held = true;
                           while (! release.load())
                               std::this_thread::yield();
                       });
    while (! held.load())
        std::this_thread::yield();
    rig.render();
    EXPECT_EQ (rig.peak(), 0.0f);
    EXPECT_EQ (rig.processor->getSkippedBlockCount(), 1);
    release = true;
    other.join();
    rig.render();
    EXPECT_GT (rig.peak(), 0.0f);
}

TEST (SessionRender, PreviewPadIsAddedAfterTheLimiterAtTheMasterGain)
{
    SessionRig rig;
    rig.prepare (sessionRenderBlock);
    auto* preview = rig.processor->getPreviewPadProcessor();
    preview->setMedia (rig.session.createMediaSource (std::make_unique<session_test::ConstantReader> (0.5f, 44100 * 8)), false,
                       120.0, 16);
    rig.render();
    rig.processor->setPreviewState (true, true);
    for (int i = 0; i < 10; ++i)
        rig.render();
    ASSERT_TRUE (preview->isPlaying());
    const float level = rig.buffer.getSample (0, sessionRenderBlock - 1);
    EXPECT_GT (level, 0.01f);

    // A host block longer than the prepared one is rendered in pieces, never by growing.
    juce::AudioBuffer<float> large (2, sessionRenderBlock * 3);
    juce::MidiBuffer midi;
    rig.processor->processBlock (large, midi);
    EXPECT_NEAR (large.getSample (0, sessionRenderBlock * 3 - 1), level, level * 0.01f);
    EXPECT_NEAR (large.getSample (1, sessionRenderBlock + 7), level, level * 0.01f);

    rig.processor->setPreviewState (false, true);
    for (int i = 0; i < 4; ++i)
        rig.render();
    EXPECT_FALSE (preview->isPlaying());
}

TEST (SessionRender, APreviewStartedBeforeItsNewMediaReachedABlockPlays)
{
    // A preview loaded and started between two blocks: the session's block starts it before
    // the preview's own block has taken the media in.
    SessionRig rig;
    rig.prepare (sessionRenderBlock);
    rig.render();
    auto* preview = rig.processor->getPreviewPadProcessor();
    preview->setMedia (rig.session.createMediaSource (std::make_unique<session_test::ConstantReader> (0.5f, 44100 * 8)), false,
                       120.0, 16);
    rig.processor->setPreviewState (true, true);
    for (int i = 0; i < 4; ++i)
        rig.render();
    EXPECT_TRUE (preview->isPlaying());
    EXPECT_GT (rig.buffer.getSample (0, sessionRenderBlock - 1), 0.01f);
}

TEST (SessionRender, DrumColumnsFollowActiveAndSoloStateByTheirPlaceAmongTheDrumColumns)
{
    GraphFeatures features;
    features.drumming = true;
    SessionRig rig (features);
    rig.prepare (sessionRenderBlock);
    session_test::DrummingGridDouble grid (rig.session.log);
    rig.processor->setDrummingGrid (&grid);
    using Column = quelbrane_engine::GroupAudioProcessor;
    const auto fadeOf = [&] (int column) { return rig.processor->getGroupProcessor (column)->getFadeState(); };

    // Two of twenty active: the first two grid columns and the first two drum columns play.
    rig.processor->setParameterValue (SessionParameters::activeColumns, 0.1f, false);
    rig.render();
    rig.render();
    for (int j : { 0, 1 })
    {
        EXPECT_EQ (fadeOf (j), Column::fadeOn) << j;
        EXPECT_EQ (fadeOf (10 + j), Column::fadeOn) << j;
    }
    EXPECT_EQ (fadeOf (12), Column::fadeOff);
    EXPECT_EQ (fadeOf (19), Column::fadeOff);

    // Solo of column 1: drum column 1 (Hand2) stays on with it, Hand1 goes off like Col1.
    rig.processor->setSolo (1, true);
    rig.render();
    rig.render();
    EXPECT_EQ (fadeOf (0), Column::fadeOff);
    EXPECT_EQ (fadeOf (1), Column::fadeOn);
    EXPECT_EQ (fadeOf (10), Column::fadeOff);
    EXPECT_EQ (fadeOf (11), Column::fadeOn);
    rig.processor->setDrummingGrid (nullptr);
}

// The focused pad's activity is taken up only by a block that finds the pad-state table
// changed: flagging it without an entry (from another thread, as the session does) is enough.
TEST (SessionRender, FlaggedPadStatesMakeTheNextBlockAskTheFocusedPadAfresh)
{
    SessionRig rig;
    rig.prepare (sessionRenderBlock);
    rig.session.focusedActivity = true;
    rig.render();
    rig.render();
    ASSERT_FALSE (rig.processor->isActive()) << "nothing plays and the table never changed";

    std::thread control ([&] { rig.processor->flagPadStatesChanged(); });
    control.join();
    rig.render();
    EXPECT_TRUE (rig.processor->isActive());

    rig.session.focusedActivity = false;
    rig.render();
    EXPECT_FALSE (rig.processor->isActive());
}
