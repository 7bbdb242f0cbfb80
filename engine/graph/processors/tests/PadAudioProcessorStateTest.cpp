#include "engine/graph/processors/tests/PadTestMedia.h"

#include <gtest/gtest.h>

#include <functional>

namespace pad_state_test
{
using quelbrane_engine::PadAudioProcessor;
using pad_test::PadRig;
using State = PadAudioProcessor::PlayState;

constexpr double stateRate = 44100.0;
constexpr int stateBlock = 256;

/** A rig with a long constant media, started and rendered until it plays (state 0). */
struct PlayingPad
{
    PlayingPad()
    {
        rig.loadLevel (stateRate * 10);
        rig.pad.addPadListener (&probe);
        rig.render();
        rig.pad.start (false);
        rig.renderBlocks (2);
    }
    ~PlayingPad() { rig.pad.removePadListener (&probe); }

    PadRig rig { stateRate, stateBlock };
    pad_test::PadListenerProbe probe;
};

struct StateRow
{
    const char* name;
    /** Brings a playing pad to the row's state before the command (may do nothing). */
    std::function<void (PadRig&)> before;
    /** The command; run inside the next block on the audio thread when inBlock. */
    std::function<void (PadRig&)> command;
    bool inBlock;
    /** The state right after the command ran (checked only for commands in a block). */
    int stateAfterCommand;
    /** The states after each following block. */
    std::vector<int> states;
};

// The play state moves as the state table says for each command from each state.
TEST (PadAudioProcessorState, MovesThroughTheStateTableForEveryCommand)
{
    auto nothing = [] (PadRig&) {};
    // A gate release long enough that the fade-out lasts many blocks.
    auto stopInBlock = [] (PadRig& r) {
        r.pad.setPlayMode (PadAudioProcessor::gateMode);
        r.pad.setParameterValue (PadAudioProcessor::releaseParameter, 0.05f, false);
        r.renderWith ([&r] { r.pad.stop (true); });
    };
    const std::vector<StateRow> rows {
        { "start from stopped, audio thread", [] (PadRig& r) { r.pad.stop (true); r.renderBlocks (2); },
          [] (PadRig& r) { r.pad.start (false); }, true, State::starting, { State::playing } },
        { "start from stopped, message thread", [] (PadRig& r) { r.pad.stop (true); r.renderBlocks (2); },
          [] (PadRig& r) { r.pad.start (false); }, false, -1, { State::playing, State::playing } },
        { "stop, audio thread: one block of fade", nothing, [] (PadRig& r) { r.pad.stop (true); }, true, State::stopping, { State::stopped } },
        { "stop, message thread", nothing, [] (PadRig& r) { r.pad.stop (true); }, false, -1, { State::stopped, State::stopped } },
        { "restart: a fade, then a new start", nothing, [] (PadRig& r) { r.pad.requestRestart(); }, false, -1, { State::stopped, State::playing } },
        { "cancelStop turns stopping into starting", nothing,
          [] (PadRig& r) { r.pad.stop (true); r.pad.cancelStop(); }, true, State::starting, { State::playing } },
        { "cancelStop from the message thread, while stopping", stopInBlock, [] (PadRig& r) { r.pad.cancelStop(); }, false, -1, { State::playing } },
        { "range change: changing, changed, resuming, playing", nothing,
          [] (PadRig& r) { r.pad.setParameterValue (PadAudioProcessor::startOffsetParameter, 0.25f, false); }, false, -1,
          { State::changing, State::changed, State::resuming, State::playing } },
        { "end reached without looping", [] (PadRig& r) { r.pad.setLooping (false); }, [] (PadRig& r) { r.pad.seek (0.999); }, false, -1,
          { State::playing, State::stopping, State::stopped } },
        { "recording on starts a stopped pad", [] (PadRig& r) { r.pad.stop (true); r.renderBlocks (2); },
          [] (PadRig& r) { r.pad.setRecordingOn(); }, false, -1, { State::playing } },
        { "recording off leaves a playing pad playing", [] (PadRig& r) { r.pad.setRecordingOn(); r.renderBlocks (2); },
          [] (PadRig& r) { r.pad.setRecordingOff(); }, false, -1, { State::playing, State::playing } },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        PlayingPad playing;
        auto& rig = playing.rig;
        ASSERT_EQ (rig.pad.getPlayState(), State::playing);
        row.before (rig);
        if (row.inBlock)
        {
            int stateAfter = -1;
            rig.renderWith ([&] {
                row.command (rig);
                stateAfter = rig.pad.getPlayState();
            });
            EXPECT_EQ (stateAfter, row.stateAfterCommand);
        }
        else
        {
            // Another thread's command changes nothing before the next block.
            const auto before = rig.pad.getPlayState();
            row.command (rig);
            EXPECT_EQ (rig.pad.getPlayState(), before);
        }
        for (std::size_t b = 0; b < row.states.size(); ++b)
        {
            if (! row.inBlock || b > 0)
                rig.render();
            EXPECT_EQ (rig.pad.getPlayState(), row.states[b]) << "after block " << b;
        }
    }
}

// "Playback State" is 1/7 after a start and 6/7 after a stop, and the pad hears both.
TEST (PadAudioProcessorState, PlaybackStateIsWrittenAndHeardAtStartAndStop)
{
    PlayingPad playing;
    auto& rig = playing.rig;
    EXPECT_FLOAT_EQ (rig.pad.getParameterValue (PadAudioProcessor::playbackStateParameter), 1.0f / 7.0f);
    EXPECT_FLOAT_EQ (playing.probe.lastPlaybackState.load(), 1.0f / 7.0f);
    const int heard = playing.probe.playbackStates.load();
    rig.pad.stop (true);
    rig.renderBlocks (2);
    EXPECT_FLOAT_EQ (rig.pad.getParameterValue (PadAudioProcessor::playbackStateParameter), 6.0f / 7.0f);
    EXPECT_FLOAT_EQ (playing.probe.lastPlaybackState.load(), 6.0f / 7.0f);
    EXPECT_EQ (playing.probe.playbackStates.load(), heard + 1);
}

// A stop fades over one block: full level at its first sample, 1/F of it at its last, and
// silence after; in gate mode the fade lasts "Release" x the media length when that is longer.
TEST (PadAudioProcessorState, StopFadesOverABlockOrTheGateRelease)
{
    struct FadeRow
    {
        int playMode;
        float release;
        int fadeSamples;
    };
    const std::int64_t mediaLength = static_cast<std::int64_t> (stateRate * 10);
    for (const auto& row : { FadeRow { PadAudioProcessor::loopMode, 0.5f, stateBlock },
                             FadeRow { PadAudioProcessor::gateMode, 0.0f, stateBlock },
                             FadeRow { PadAudioProcessor::gateMode, 0.001f, 441 },
                             FadeRow { PadAudioProcessor::gateMode, 0.01f, 4410 } })
    {
        SCOPED_TRACE (testing::Message() << "mode " << row.playMode << ", release " << row.release);
        PlayingPad playing;
        auto& rig = playing.rig;
        // The release value shapes the envelope too: the fade is read off its ratio to a
        // pad that is not stopped.
        PadRig reference (stateRate, stateBlock);
        reference.loadLevel (mediaLength);
        reference.render();
        reference.pad.start (false);
        reference.renderBlocks (2);
        for (auto* r : { &rig, &reference })
        {
            r->pad.setPlayMode (row.playMode);
            r->pad.setParameterValue (PadAudioProcessor::releaseParameter, row.release, false);
            r->render();
            r->played[0].clear();
        }
        rig.pad.stop (true);
        const int blocks = (row.fadeSamples + stateBlock - 1) / stateBlock;
        for (int b = 0; b < blocks + 1; ++b)
        {
            rig.render();
            reference.render();
        }
        const auto& out = rig.played[0];
        const auto& ref = reference.played[0];
        const double fade = row.fadeSamples;
        for (int i = 0; i < blocks * stateBlock; i += 37)
        {
            // Ramps are linear within each block between the gains at its ends.
            const int blockStart = i / stateBlock * stateBlock;
            const double g0 = std::max (0.0, (fade - blockStart) / fade);
            const double g1 = std::max (0.0, (fade - blockStart - stateBlock) / fade);
            const double g = g0 + (g1 - g0) * (i - blockStart) / stateBlock;
            ASSERT_NEAR (out[static_cast<std::size_t> (i)], ref[static_cast<std::size_t> (i)] * g, 1.0e-4) << "sample " << i;
        }
        EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
        for (int i = blocks * stateBlock; i < static_cast<int> (out.size()); ++i)
            ASSERT_EQ (out[static_cast<std::size_t> (i)], 0.0f);
    }
}

// A stop of a pad without media (a pack loads its empty pads stopped) ends within its fade
// even when the blocks are shorter than the block size it was prepared with: a stopping pad
// counts as playing, and the session's clock starts only once no pad does.
TEST (PadAudioProcessorState, AStopWithoutMediaEndsWithinTheFadeAtAnyBlockLength)
{
    constexpr int preparedBlock = 512;
    for (const int blockLength : { 64, 256, preparedBlock })
    {
        SCOPED_TRACE (testing::Message() << "blocks of " << blockLength);
        PadRig rig (stateRate, preparedBlock);
        rig.renderWith ([&rig] { rig.pad.stop (true); }, blockLength);
        const int fadeBlocks = (preparedBlock + blockLength - 1) / blockLength;
        for (int b = 0; b < fadeBlocks && rig.pad.isPlaying(); ++b)
            rig.render (blockLength);
        EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
        EXPECT_FALSE (rig.pad.isPlaying());
        rig.renderBlocks (2);
        EXPECT_EQ (rig.pad.getPlayState(), State::stopped);
    }
}

// A start fades in over its block from silence; a cancelled stop fades back up from where
// the fade-out stood.
TEST (PadAudioProcessorState, StartAndCancelledStopRampUpOverOneBlock)
{
    PadRig rig (stateRate, stateBlock);
    rig.loadLevel (static_cast<std::int64_t> (stateRate * 10));
    rig.render();
    // The range follows "Start Offset" over two blocks (its length, then its start).
    rig.pad.setParameterValue (PadAudioProcessor::startOffsetParameter, 0.5f, false);
    rig.renderBlocks (2);
    rig.played[0].clear();
    rig.pad.start (false);
    rig.render();

    // The media from the range start, with the loop's own fade-in at the start of a pass.
    auto media = pad_test::makePadLevelMedia (static_cast<std::int64_t> (stateRate * 10), stateRate);
    media->prepareToPlay (stateBlock, stateRate);
    media->setRegion ({ 5000.0, 5000.0 });
    media->startLooping();
    media->setNextReadPosition (static_cast<std::int64_t> (stateRate * 5));
    juce::AudioBuffer<float> reference (2, stateBlock);
    media->getNextAudioBlock (juce::AudioSourceChannelInfo (reference));

    const auto& out = rig.played[0];
    EXPECT_EQ (out[0], 0.0f);
    for (int i = 0; i < stateBlock; i += 15)
        EXPECT_NEAR (out[static_cast<std::size_t> (i)], reference.getSample (0, i) * i / stateBlock, 1.0e-5f) << i;
    EXPECT_NEAR (out[stateBlock - 1], 0.5f * (stateBlock - 1) / stateBlock, 1.0e-5f);

    rig.pad.setPlayMode (PadAudioProcessor::gateMode);
    rig.pad.setParameterValue (PadAudioProcessor::releaseParameter, 0.01f, false);
    rig.renderBlocks (2);
    rig.pad.stop (true);
    rig.render();
    const float faded = rig.played[0].back();
    rig.renderWith ([&rig] { rig.pad.cancelStop(); });
    EXPECT_EQ (rig.pad.getPlayState(), State::playing);
    const auto n = rig.played[0].size();
    EXPECT_NEAR (rig.played[0][n - stateBlock], faded, 2.0e-3f);
    EXPECT_NEAR (rig.played[0][n - 1], 0.5f, 3.0e-3f);
}

// Speed 0 (a synced start while the clock stands) silences the pad after a one-block fade.
TEST (PadAudioProcessorState, SpeedZeroFadesOutOverOneBlockThenSilences)
{
    PadRig rig (stateRate, stateBlock);
    rig.loadLevel (static_cast<std::int64_t> (stateRate * 10));
    rig.session.clock.start (-1.0);
    rig.render();
    rig.pad.seek (0.5);
    rig.pad.start (true);
    rig.renderBlocks (3);
    ASSERT_NEAR (rig.played[0].back(), 0.5f, 1.0e-5f);
    rig.session.clock.stop();
    rig.played[0].clear();
    rig.renderBlocks (3);
    const auto& out = rig.played[0];
    EXPECT_NEAR (out[0], 0.5f, 1.0e-3f);
    EXPECT_LT (std::abs (out[stateBlock - 1]), 0.01f);
    for (std::size_t i = stateBlock; i < out.size(); ++i)
        ASSERT_EQ (out[i], 0.0f) << i;
    EXPECT_EQ (rig.pad.getPlayState(), State::playing);
}
} // namespace pad_state_test

namespace pad_state_test
{
// A start of a pad that plays on where it is (a synced restart after recording, a repeated
// launch) keeps its level instead of ramping up from silence.
TEST (PadAudioProcessorState, AStartOfAPlayingPadKeepsItsLevel)
{
    PlayingPad playing;
    auto& rig = playing.rig;
    rig.renderBlocks (4);
    rig.played[0].clear();
    rig.pad.start (false);
    rig.render();
    EXPECT_EQ (rig.pad.getPlayState(), State::playing);
    for (std::size_t i = 0; i < rig.played[0].size(); ++i)
        ASSERT_EQ (rig.played[0][i], 0.5f) << i;
}
} // namespace pad_state_test
