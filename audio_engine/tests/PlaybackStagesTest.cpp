/*
 * Drives the playback stages one at a time, or in small stacks, and checks positions, gains and
 * loop counts against worked values. Most inputs are ramps whose sample value encodes its media
 * position, so rampPosition turns an output sample back into the frame it came from, while
 * rampValue gives the expected level at a frame. Tests seek first, render a block and then look at
 * samples or the reported position. Since stages keep state between blocks, the order of seeks,
 * renders and mode changes within a test is part of what it checks.
 */
#include "audio_engine/sources/LoopingAudioSource.h"
#include "audio_engine/sources/PlaybackStages.h"
#include "audio_engine/sources/SilentSources.h"
#include "audio_engine/sources/SourceConnectors.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorx;
using fixtures::RampSource;
using fixtures::rampPosition;
using fixtures::rampValue;
using fixtures::render;

TEST (ReversibleAudioSourceAdapter, ReversedReadDeliversTheSamplesBeforeThePositionLastFirst)
{
    // The adapter takes ownership, and the raw pointer is kept to read the seek counter while the
    // adapter lives.
    auto* ramp = new RampSource (10000);
    ReversibleAudioSourceAdapter adapter (ramp, true);
    adapter.setNextReadPosition (5000);
    adapter.setReversed (true);
    EXPECT_EQ (adapter.getNextReadPosition(), 5000);
    auto out = render (adapter, 100);
    EXPECT_EQ (rampPosition (out.getSample (0, 0)), 4999);
    EXPECT_EQ (rampPosition (out.getSample (0, 99)), 4900);
    EXPECT_EQ (adapter.getNextReadPosition(), 4900);

    // The second block covers frames 4800 to 4899, behind the point where the first read ended, so
    // the source has to be moved, and exactly once per block.
    const int seeksBefore = ramp->seeks;
    auto next = render (adapter, 100);
    EXPECT_EQ (rampPosition (next.getSample (0, 0)), 4899);
    EXPECT_EQ (ramp->seeks, seeksBefore + 1);

    // A position is a boundary between frames: 4800 was the last frame played in reverse and is
    // also the first one played forward again.
    adapter.setReversed (false);
    EXPECT_EQ (adapter.getNextReadPosition(), 4800);
    EXPECT_EQ (rampPosition (render (adapter, 10).getSample (0, 0)), 4800);
}

TEST (PositionableResamplingAudioSource, ReportsUnchangedPositionsUntilPrepared)
{
    // Until prepareToPlay supplies an output rate, lengths and positions pass through one to one.
    // Afterwards they are divided by the ratio: 48000 media samples become 44100 output samples,
    // and output position 22050 is half a second.
    PositionableResamplingAudioSource resampler (new RampSource (48000), true, 48000.0);
    EXPECT_EQ (resampler.getTotalLength(), 48000);
    EXPECT_EQ (resampler.getPositionInSeconds(), 0.0);
    resampler.prepareToPlay (512, 44100.0);
    EXPECT_NEAR (resampler.getRatio(), 48000.0 / 44100.0, 1e-12);
    EXPECT_EQ (resampler.getTotalLength(), 44100);
    resampler.setNextReadPosition (44100 / 2);
    EXPECT_EQ (resampler.getNextReadPosition(), 22050);
    EXPECT_NEAR (resampler.getPositionInSeconds(), 0.5, 1e-9);
    EXPECT_EQ (resampler.sourceToOutputSamples (48000), 44100);
    EXPECT_EQ (resampler.outputToSourceSamples (44100), 48000);
}

TEST (PositionableResamplingAudioSource, ConvertsARampToTheOutputRate)
{
    PositionableResamplingAudioSource resampler (new RampSource (1 << 20), true, 88200.0);
    resampler.prepareToPlay (512, 44100.0);
    // The first block is discarded, so the slope is measured on a resampler that is already
    // running. A hundred output samples must then span 200 media samples, give or take two.
    render (resampler, 512);
    auto out = render (resampler, 512);
    // At half the rate each output sample advances two media samples.
    const auto step = rampPosition (out.getSample (0, 300)) - rampPosition (out.getSample (0, 200));
    EXPECT_NEAR (static_cast<double> (step), 200.0, 2.0);
}

class StutterFixture : public ::testing::Test
{
protected:
    // The ramp pointer is assigned inside the initialiser of stutter. That works because ramp is
    // declared first and has no initialiser of its own; declared later with one, it would be
    // overwritten.
    StutterFixture() : stutter (new ReversibleAudioSourceAdapter (ramp = new RampSource (1 << 20), true), true)
    {
        stutter.prepareToPlay (512, 44100.0);
        stutter.setDefaultStutterLength();
    }
    RampSource* ramp;
    StutteringAudioSource stutter;
};

TEST_F (StutterFixture, SliceRepeatsSeamlesslyAcrossBlocks)
{
    // 3087 samples are 70 ms at the prepared 44100 Hz.
    ASSERT_EQ (stutter.getStutterLength(), 3087);
    stutter.setNextReadPosition (10000);
    stutter.startStutter();
    EXPECT_TRUE (stutter.isLooping());
    std::vector<float> played;
    // Eight blocks give 4096 samples, so the slice wraps 15 samples into the seventh block and
    // index 4087 falls in the second pass. The reported position must stay at the slice start
    // throughout.
    for (int b = 0; b < 8; ++b)
    {
        auto out = render (stutter, 512);
        played.insert (played.end(), out.getReadPointer (0), out.getReadPointer (0) + 512);
        EXPECT_EQ (stutter.getNextReadPosition(), 10000);
    }
    // Inside the slice (past the 154-sample fade-in) the sample is the slice's own position.
    EXPECT_EQ (rampPosition (played[1000] / 1.0f), 11000);
    // It wraps after 3087 samples.
    EXPECT_EQ (played[1000], played[1000 + 3087]);
    EXPECT_EQ (played[0], 0.0f);
}

TEST_F (StutterFixture, FadesAreATwentiethOfTheSliceUpTo256)
{
    // The fade is the length divided by 20, rounded down and capped at 256: 19 gives none, 3087
    // gives 154, and 9000 would give 450 but stops at 256.
    const std::pair<int, int> cases[] { { 19, 0 }, { 20, 1 }, { 3087, 154 }, { 5120, 256 }, { 9000, 256 } };
    for (auto [length, fade] : cases)
    {
        // A new start each time, so the slice plays from its beginning.
        const juce::int64 start = 20000 + length;
        stutter.setStutterLength (length);
        stutter.setNextReadPosition (start);
        stutter.startStutter();
        auto out = render (stutter, length);
        if (fade == 0)
            EXPECT_EQ (out.getSample (0, 0), rampValue (start)) << length;
        else
        {
            EXPECT_EQ (out.getSample (0, 0), 0.0f) << length;
            // Gain rises as index / fade, so the sample at index fade is the first at full level.
            // For 3087, index 153 has gain 153/154.
            EXPECT_EQ (out.getSample (0, fade), rampValue (start + fade)) << length;
            EXPECT_FLOAT_EQ (out.getSample (0, fade - 1), rampValue (start + fade - 1) * (fade - 1) / fade) << length;
        }
        stutter.stopStutter();
    }
}

TEST_F (StutterFixture, StartingTwiceWithoutASeekKeepsTheReadOffset)
{
    stutter.setNextReadPosition (30000);
    stutter.startStutter();
    render (stutter, 1000);
    // With no seek in between, the second start continues 1000 samples into the slice, at 31000.
    // The seek to 40000 makes the next start a new slice, read at index 200 because the fade-in
    // covers the first 154 samples.
    stutter.startStutter();
    auto out = render (stutter, 10);
    EXPECT_EQ (rampPosition (out.getSample (0, 0)), 31000);
    stutter.setNextReadPosition (40000);
    stutter.startStutter();
    out = render (stutter, 300);
    EXPECT_EQ (rampPosition (out.getSample (0, 200)), 40200);
}

TEST_F (StutterFixture, OffPassesThroughAndKeepsThePlayPosition)
{
    stutter.setNextReadPosition (5000);
    auto out = render (stutter, 512);
    EXPECT_EQ (rampPosition (out.getSample (0, 0)), 5000);
    // With no stutter running, the position moves on by the whole block, unlike the held position
    // during a stutter.
    EXPECT_EQ (stutter.getNextReadPosition(), 5512);
}

TEST_F (StutterFixture, AnEmptySliceStuttersSilence)
{
    // A slice of zero samples has nothing to repeat, so the block must come out silent, not as the
    // media at 5000.
    stutter.setStutterLength (0);
    stutter.setNextReadPosition (5000);
    stutter.startStutter();
    auto out = render (stutter, 512);
    EXPECT_EQ (out.getMagnitude (0, 512), 0.0f);
}

// The gain depends on the distance to the region's edges in playing order. Going forward, frame
// 1999 is one sample from the end and gets 1/220. In reverse, a block at 1100 starts with frame
// 1099 at 100/220 and ends with frame 1000 at 1/220, while one at 2000 starts with frame 1999 at
// gain 0.
TEST (RegionFader, GainsFollowThePlayDirection)
{
    struct Case
    {
        bool reversed;
        juce::int64 position;
        int length;
        float first, last;
    };
    const Case cases[] {
        { false, 1900, 100, 100.0f / 220, 1.0f / 220 }, // fade-out zone going forward
        { false, 1000, 156, 0.0f, 155.0f / 220 },       // fade-in from the start
        { true, 1100, 100, 100.0f / 220, 1.0f / 220 },  // reversed, approaching the start
        { true, 2000, 156, 0.0f, 155.0f / 220 },        // reversed fade-in from the end
        { false, 1500, 100, 1.0f, 1.0f },               // the middle is untouched
        { false, 900, 50, 1.0f, 1.0f },                 // before the region
    };
    for (const auto& c : cases)
    {
        RegionFader fader (SampleCount (220));
        fader.setRegionStart (SamplePosition (1000));
        fader.setRegionEnd (SamplePosition (2000));
        fader.setReversed (c.reversed);
        std::vector<float> ones (static_cast<std::size_t> (c.length), 1.0f);
        float* rows[] { ones.data(), nullptr };
        fader.process (rows, SampleCount (c.length), SamplePosition (c.position));
        EXPECT_NEAR (ones.front(), c.first, 1e-6f) << c.position;
        EXPECT_NEAR (ones.back(), c.last, 1e-6f) << c.position;
    }
}

TEST (RegionFader, ShortRegionsUseHalfTheirLength)
{
    // A region of 301 samples cannot hold two fades of 220, so each becomes 301 / 2 = 150. The
    // fade-in reaches full gain at index 150, and the last sample, one from the end, has 1/150.
    RegionFader fader (SampleCount (220));
    fader.setRegionStart (SamplePosition (0));
    fader.setRegionEnd (SamplePosition (301));
    std::vector<float> ones (301, 1.0f);
    float* rows[] { ones.data(), nullptr };
    fader.process (rows, SampleCount (301), SamplePosition (0));
    EXPECT_EQ (fader.getFadeLength().value, 150);
    EXPECT_NEAR (ones[149], 149.0f / 150, 1e-6f);
    EXPECT_EQ (ones[150], 1.0f);
    EXPECT_NEAR (ones[300], 1.0f / 150, 1e-6f);
}

class LoopFixture : public ::testing::Test
{
protected:
    // The loop covers frames 1000 to 1999; the end position 2000 is exclusive.
    LoopFixture() : looper (new ReversibleAudioSourceAdapter (new RampSource (100000), true), true)
    {
        looper.setLoopStart (1000);
        looper.setLoopEnd (2000);
        looper.enableLooping();
        render (looper, 0);
    }
    LoopingAudioSource looper;
};

TEST_F (LoopFixture, ForwardBlockWrapsWithFadesAndCountsThePass)
{
    looper.setNextReadPosition (1900);
    render (looper, 64); // the first block after enabling carries no fade-in
    // Returns to 1900 for the block under test. Its 100 frames up to 1999 fade out, then 156
    // frames from 1000 fade in, leaving the position at 1156 after one pass.
    looper.setNextReadPosition (1900);
    auto out = render (looper, 256);
    EXPECT_NEAR (out.getSample (0, 0), rampValue (1900) * 100 / 220, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 99), rampValue (1999) * 1 / 220, 1e-6f);
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
    EXPECT_NEAR (out.getSample (0, 101), rampValue (1001) / 220, 1e-6f);
    EXPECT_EQ (looper.getLoopCount(), 1);
    EXPECT_EQ (looper.getNextReadPosition(), 1156);
}

TEST_F (LoopFixture, ReversedBlockWrapsToTheEndAndCountsDown)
{
    looper.setReversed (true);
    looper.setNextReadPosition (1100);
    render (looper, 64);
    // Frames 1099 down to 1000 fade out over the first 100 samples. Index 100 is then frame 1999
    // at gain 0 and index 101 is frame 1998 at 1/220. A wrap in reverse lowers the count.
    looper.setNextReadPosition (1100);
    auto out = render (looper, 256);
    EXPECT_NEAR (out.getSample (0, 0), rampValue (1099) * 100 / 220, 1e-6f);
    EXPECT_NEAR (out.getSample (0, 99), rampValue (1000) / 220, 1e-6f);
    EXPECT_EQ (out.getSample (0, 100), 0.0f);
    EXPECT_NEAR (out.getSample (0, 101), rampValue (1998) / 220, 1e-6f);
    EXPECT_EQ (looper.getLoopCount(), -1);
}

TEST_F (LoopFixture, BlocksLongerThanTheLoopWrapSeveralTimes)
{
    looper.setNextReadPosition (1500);
    // 500 samples reach the end, two full passes take 2000 more, and the last 100 end at 1100:
    // three wraps.
    render (looper, 2600);
    EXPECT_EQ (looper.getLoopCount(), 3);
    EXPECT_EQ (looper.getNextReadPosition(), 1100);
}

TEST_F (LoopFixture, EnablingFromOffSkipsTheFadeInOfTheNextBlockOnly)
{
    looper.disableLooping();
    looper.setNextReadPosition (1000);
    // Turning looping on must not dip the sound already playing, so frame 1010 comes out at full
    // level. After the next seek the same frame gets 10/220.
    looper.enableLooping();
    auto out = render (looper, 100);
    EXPECT_EQ (out.getSample (0, 10), rampValue (1010));
    looper.setNextReadPosition (1000);
    out = render (looper, 100);
    EXPECT_NEAR (out.getSample (0, 10), rampValue (1010) * 10 / 220, 1e-6f);
}

TEST_F (LoopFixture, ABlockStartingBeforeTheRegionIsNotFaded)
{
    looper.setNextReadPosition (900);
    auto out = render (looper, 200);
    // Frame 1050 would have gain 50/220 if the fade-in applied, but the block entered from 900, so
    // it keeps its full value.
    EXPECT_EQ (out.getSample (0, 150), rampValue (1050));
    EXPECT_EQ (looper.getLoopCount(), 0);
}

TEST_F (LoopFixture, AnEmptyRegionHoldsThePlayHeadInSilence)
{
    // Start and end now coincide, so a wrap could never make progress; the play head has to stay
    // put.
    looper.setLoopEnd (1000);
    looper.setNextReadPosition (1000);
    auto out = render (looper, 100);
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    EXPECT_EQ (looper.getNextReadPosition(), 1000);
}

TEST (SmoothingAudioFormatReaderSource, FadesTheMediaInAndOut)
{
    // The fade is 256 samples, or half the media when that is shorter: 300 samples give 150. The
    // very last sample is left with a gain of 1 / fade.
    const std::pair<juce::int64, int> cases[] { { 100000, 256 }, { 300, 150 } };
    for (auto [length, fade] : cases)
    {
        fixtures::RampReader reader (length);
        SmoothingAudioFormatReaderSource smoothing (&reader, false);
        smoothing.prepareToPlay (512, 44100.0);
        smoothing.setNextReadPosition (0);
        auto head = render (smoothing, 512);
        EXPECT_EQ (head.getSample (0, 0), 0.0f);
        EXPECT_NEAR (head.getSample (0, fade - 1), rampValue (fade - 1) * (fade - 1) / fade, 1e-6f);
        smoothing.setNextReadPosition (length - 256);
        auto tail = render (smoothing, 256);
        EXPECT_NEAR (tail.getSample (0, 255), rampValue (length - 1) / fade, 1e-6f) << length;
    }
}

TEST (SilentSources, IgnorePositionsAndClearOnlyUnclearedBlocks)
{
    auto& silent = SilentReversibleAudioSource::getInstance();
    silent.setNextReadPosition (1000);
    EXPECT_EQ (silent.getNextReadPosition(), 0);
    EXPECT_FALSE (silent.isReversed());
    juce::AudioBuffer<float> block (2, 64);
    // A new AudioBuffer holds undefined samples, so they are zeroed first. The single 1.0 then
    // makes the block one that needs clearing.
    block.applyGain (0.0f);
    block.setSample (0, 3, 1.0f);
    silent.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 64));
    EXPECT_EQ (block.getSample (0, 3), 0.0f);
}

TEST (ReversibleAudioSourceConnector, SwapsAtTheNextBlockAndInheritsTheDirection)
{
    ReversibleAudioSourceConnector connector;
    EXPECT_EQ (connector.getTotalLength(), 0);
    EXPECT_FALSE (connector.isReversed());
    EXPECT_EQ (render (connector, 64).getMagnitude (0, 64), 0.0f);

    connector.prepareToPlay (256, 44100.0);
    RampSource a (1000), b (2000);
    // The source a is replaced before any block is rendered, so its position stays 0. The
    // direction set while a was connected must carry over to b.
    connector.setSource (&a, true);
    EXPECT_EQ (connector.getTotalLength(), 1000);
    connector.setReversed (true);
    connector.setSource (&b, true);
    EXPECT_TRUE (b.isReversed());
    connector.setNextReadPosition (500);
    auto out = render (connector, 10);
    EXPECT_EQ (rampPosition (out.getSample (0, 0)), 500);
    EXPECT_EQ (a.position, 0);
    // Both ramps are destroyed before the connector, which was declared earlier, so it is detached
    // from them here.
    connector.setSource (nullptr, false);
    EXPECT_EQ (render (connector, 10).getMagnitude (0, 10), 0.0f);
}
