#include "engine/graph/processors/tests/PadTestMedia.h"

#include <gtest/gtest.h>

#include <cmath>

namespace pad_launch_test
{
using pad_test::PadRig;

constexpr std::int64_t launchMediaLength = 400000;

/** The media as the pad's chain plays it from its start: a media source of its own over
    the same material and play range, rendered in one pass. */
std::vector<float> referencePlay (double rate, int blockSize, int numSamples)
{
    auto media = pad_test::makePadTestMedia (launchMediaLength, rate);
    media->prepareToPlay (blockSize, rate);
    media->setRegion ({ 0.0, media->getTotalLengthMs() });
    media->startLooping();
    media->setNextReadPosition (0);
    juce::AudioBuffer<float> out (2, numSamples);
    for (int done = 0; done < numSamples; done += blockSize)
        media->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, done, std::min (blockSize, numSamples - done)));
    return { out.getReadPointer (0), out.getReadPointer (0) + numSamples };
}

struct LaunchRow
{
    double tempo;
    double rate;
    int block;
};

/** The sample at which a launch armed before the block at armedAt must start, for the
    grid of index on a clock started at 0 at this tempo: the first whole sample at or after
    the boundary, or armedAt when the clock stands less than 10 ms past one. */
std::int64_t expectedLaunchSample (const LaunchRow& row, int index, std::int64_t armedAt)
{
    if (index == clocks::quantizeNone)
        return armedAt;
    const long double samplesPerClockMs = 3.0L * row.rate / (25.0L * row.tempo);
    const long double lineMs = clocks::getQuantizeBeats (index) * 500.0L;
    const long double position = armedAt / samplesPerClockMs;
    const long double line = std::ceil (position / lineMs - 1.0e-12L) * lineMs;
    const long double sinceRealMs = (position - (line - lineMs)) * 120.0L / row.tempo;
    if (line - position < 1.0e-9L || sinceRealMs < 10.0L)
        return armedAt;
    return static_cast<std::int64_t> (std::ceil (line * samplesPerClockMs - 1.0e-9L));
}

/** Where to arm: half a step (at most 5,000 samples) before a line a few steps after five
    beats, as the clock's own launch test does. */
std::int64_t armingSample (const LaunchRow& row, int index)
{
    if (index == clocks::quantizeNone)
        return 5 * row.block + 17;
    const double lineMs = clocks::getQuantizeBeats (index) * 500.0;
    const double samplesPerClockMs = 3.0 * row.rate / (25.0 * row.tempo);
    const double line = (std::floor (2500.0 / lineMs) + (index >= 7 ? 1.0 : 3.0)) * lineMs;
    const double boundary = line * samplesPerClockMs;
    return static_cast<std::int64_t> (std::floor (boundary - std::min (0.5 * lineMs * samplesPerClockMs, 5000.3)));
}

// A pad launched on any grid is silent up to the boundary's sample and plays its media from
// that very sample (the start ramp running over the rest of that block), at tempi, rates and
// block sizes whose boundaries fall between samples and inside blocks.
TEST (PadAudioProcessorLaunch, StartsOnTheBoundarySampleForEveryQuantizeValue)
{
    const std::vector<LaunchRow> rows { { 120.0, 44100.0, 256 }, { 133.0, 48000.0, 441 }, { 87.5, 96000.0, 512 }, { 174.0, 44100.0, 127 } };
    for (const auto& row : rows)
        for (int index = 0; index <= clocks::quantizeNone; ++index)
        {
            SCOPED_TRACE (testing::Message() << row.tempo << " bpm, " << row.rate << " Hz, block " << row.block << ", index " << index);
            PadRig rig (row.rate, row.block);
            rig.session.clock.setTempo (row.tempo, false);
            rig.session.clock.start (-1.0);
            rig.load (launchMediaLength);
            rig.render(); // takes the chain in

            const auto armedAt = armingSample (row, index);
            ASSERT_GE (armedAt, rig.session.clock.getSampleCount());
            rig.session.clock.advance (static_cast<int> (armedAt - rig.session.clock.getSampleCount()));
            const auto expected = expectedLaunchSample (row, index, armedAt);

            // Without a grid the pad starts at once: its start reaches the next block.
            pad_test::PadLaunchDouble pad (rig.pad);
            rig.pad.createQuantizedAction (pad);
            if (index == clocks::quantizeNone)
                rig.pad.start (true);
            else
                rig.pad.scheduleQuantizedStart (index, 0.0);
            rig.played[0].clear();
            rig.played[1].clear();
            const auto blocksToRender = static_cast<int> ((expected - armedAt) / row.block + 3);
            rig.renderBlocks (blocksToRender);
            ASSERT_EQ (pad.launches.load(), index == clocks::quantizeNone ? 0 : 1);

            const auto k = static_cast<std::size_t> (expected - armedAt);
            const auto& out = rig.played[0];
            for (std::size_t i = 0; i < k; ++i)
                ASSERT_EQ (out[i], 0.0f) << "sample " << i << " before the boundary at " << k;

            // The start ramp runs over the rest of the launch block. The media's own fade-in
            // (its first 256 samples) is stepped per call, so there the values agree to
            // a rounding far below the step to a neighbouring sample; beyond both they are
            // the media's, exactly.
            const auto inBlock = static_cast<int> (k % static_cast<std::size_t> (row.block));
            const int rampLength = row.block - inBlock;
            const auto reference = referencePlay (row.rate, row.block, static_cast<int> (out.size() - k));
            float gain = 0.0f;
            const float increment = 1.0f / static_cast<float> (rampLength);
            for (std::size_t i = 0; k + i < out.size(); ++i)
            {
                if (i < static_cast<std::size_t> (std::max (rampLength, 256)))
                    ASSERT_NEAR (out[k + i], reference[i] * std::min (gain, 1.0f), 1.0e-5f * std::abs (reference[i])) << "media sample " << i << " (output " << k + i << ")";
                else
                    ASSERT_EQ (out[k + i], reference[i]) << "media sample " << i << " (output " << k + i << ")";
                gain += increment;
            }
            ASSERT_NE (out[k + 1], 0.0f);
        }
}

// With a host leading the clock, a launch still starts on its boundary's sample; with the
// host's clock standing, it fires at the next block's start.
TEST (PadAudioProcessorLaunch, AHostLedClockLaunchesTheSameWay)
{
    const LaunchRow row { 133.0, 44100.0, 300 };
    for (const bool hostClockRuns : { true, false })
    {
        SCOPED_TRACE (hostClockRuns);
        PadRig rig (row.rate, row.block);
        rig.session.hostClockSynced = true;
        rig.session.clock.setTempo (row.tempo, false);
        rig.session.clock.start (-1.0);
        rig.load (launchMediaLength);
        rig.render();
        const auto armedAt = armingSample (row, 5);
        rig.session.clock.advance (static_cast<int> (armedAt - rig.session.clock.getSampleCount()));
        if (! hostClockRuns)
            rig.session.clock.stop();
        const auto expected = hostClockRuns ? expectedLaunchSample (row, 5, armedAt) : armedAt;
        pad_test::PadLaunchDouble pad (rig.pad);
        rig.pad.createQuantizedAction (pad);
        rig.pad.scheduleQuantizedStart (5, 0.0);
        rig.played[0].clear();
        rig.renderBlocks (static_cast<int> ((expected - armedAt) / row.block + 2));
        ASSERT_EQ (pad.launches.load(), 1);
        const auto k = static_cast<std::size_t> (expected - armedAt);
        for (std::size_t i = 0; i < k; ++i)
            ASSERT_EQ (rig.played[0][i], 0.0f) << i;
        EXPECT_EQ (rig.pad.getPlayState(), quelbrane_engine::PadAudioProcessor::playing);
        if (hostClockRuns)
        {
            EXPECT_NE (rig.played[0][k + 1], 0.0f);
        }
    }
}

// A launch fires once, at the boundary, even while blocks run several boundaries of a fine
// grid: the countdown is loaded from the block start, not from where the clock already is.
TEST (PadAudioProcessorLaunch, AFineGridInsideALargeBlockFiresOnItsFirstBoundary)
{
    const LaunchRow row { 160.0, 44100.0, 2048 };
    PadRig rig (row.rate, row.block);
    rig.session.clock.setTempo (row.tempo, false);
    rig.session.clock.start (-1.0);
    rig.load (launchMediaLength);
    rig.render();
    const std::int64_t armedAt = 5 * 2048 + 300;
    rig.session.clock.advance (static_cast<int> (armedAt - rig.session.clock.getSampleCount()));
    pad_test::PadLaunchDouble pad (rig.pad);
    rig.pad.createQuantizedAction (pad);
    rig.pad.scheduleQuantizedStart (0, 0.0);
    rig.played[0].clear();
    rig.renderBlocks (2);
    const auto expected = expectedLaunchSample (row, 0, armedAt);
    ASSERT_EQ (pad.launches.load(), 1);
    const auto k = static_cast<std::size_t> (expected - armedAt);
    ASSERT_LT (k, static_cast<std::size_t> (row.block));
    for (std::size_t i = 0; i < k; ++i)
        ASSERT_EQ (rig.played[0][i], 0.0f);
    EXPECT_NE (rig.played[0][k + 1], 0.0f);
}

// With the clock stopped an armed launch fires at the next block's start, whatever the
// clock's last move was (a clock that ran and stopped, or one that never ran).
TEST (PadAudioProcessorLaunch, AStoppedClockFiresAtTheBlockStart)
{
    for (const bool ranBefore : { false, true })
    {
        PadRig rig (44100.0, 256);
        if (ranBefore)
        {
            rig.session.clock.start (-1.0);
            rig.renderBlocks (3);
            rig.session.clock.stop();
        }
        rig.load (launchMediaLength);
        rig.render();
        pad_test::PadLaunchDouble pad (rig.pad);
        rig.pad.createQuantizedAction (pad);
        rig.pad.scheduleQuantizedStart (4, 0.0);
        rig.render();
        EXPECT_EQ (pad.launches.load(), 1) << ranBefore;
        EXPECT_EQ (rig.pad.getPlayState(), quelbrane_engine::PadAudioProcessor::playing) << ranBefore;
    }
}

// A time-stretching pad starts on the boundary's sample too: silence before it, sound
// within the stretcher's own latency after it.
TEST (PadAudioProcessorLaunch, ATimeStretchingPadIsSilentBeforeItsBoundary)
{
    const LaunchRow row { 120.0, 44100.0, 512 };
    PadRig rig (row.rate, row.block, true);
    rig.session.clock.setTempo (row.tempo, false);
    rig.session.clock.start (-1.0);
    rig.load (launchMediaLength, 0.0, 0, true);
    rig.render();
    const auto armedAt = armingSample (row, 4);
    rig.session.clock.advance (static_cast<int> (armedAt - rig.session.clock.getSampleCount()));
    const auto expected = expectedLaunchSample (row, 4, armedAt);
    pad_test::PadLaunchDouble pad (rig.pad);
    rig.pad.createQuantizedAction (pad);
    rig.pad.scheduleQuantizedStart (4, 0.0);
    rig.played[0].clear();
    rig.renderBlocks (static_cast<int> ((expected - armedAt) / row.block + 8));
    ASSERT_EQ (pad.launches.load(), 1);
    const auto k = static_cast<std::size_t> (expected - armedAt);
    for (std::size_t i = 0; i < k; ++i)
        ASSERT_EQ (rig.played[0][i], 0.0f);
    float level = 0.0f;
    for (std::size_t i = k; i < rig.played[0].size(); ++i)
        level = std::max (level, std::abs (rig.played[0][i]));
    EXPECT_GT (level, 0.0f);
}
} // namespace pad_launch_test
