/*
 * Tests a source that plays media at varying speed by splitting the speed between a time stretcher
 * and a resampler: mode 0 resamples, mode 1 stretches first and resamples the rest, and mode 2
 * shares the speed between both. Settings are made between blocks and take effect when the next
 * block renders. Because stretching reads the media ahead of what is heard, a cursor keeps the
 * audible position, and a seek, start, mode switch or turn sets it anew. Ramp media show which
 * samples were played, and tones show pitch and clicks.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/scratch/ScratchGain.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/PlaybackStages.h"
#include "audio_engine/sources/ReversibleAudioTransportSource.h"
#include "audio_engine/tests/TestSupport.h"
#include "audio_engine/tests/WarpingTestSupport.h"
#include "audio_engine/warping/WarpingAudioSource.h"
#include "foundation/core/RealtimeChecks.h"

#include <gtest/gtest.h>

using namespace vorx;
using fixtures::PositionedTone;
using fixtures::rampPosition;

namespace
{
constexpr double warpRate = 44100.0;
constexpr int warpBlock = 256;

/** A cursor that keeps its own position: seeks set it, consumption moves it forward. */
struct CountingCursor : AudioCursor
{
    // The count is added without regard to direction, so tests of backward play look at the seeks
    // and the ramp values instead.
    juce::int64 consume (int samples) override { return position += samples; }
    juce::int64 setPosition (juce::int64 p) override
    {
        // Counting the seeks shows how often the position was set, which the position alone would
        // hide when the same one is set twice.
        ++seeks;
        lastSeek = p;
        return position = p;
    }
    juce::int64 collapse() override { return position; }
    bool isEmpty() const override { return false; }

    juce::int64 position = 0;
    juce::int64 lastSeek = -1;
    int seeks = 0;
};

/** A warping source over a media, rendered block by block as the pad processor does. */
struct WarpRig
{
    // Takes ownership of the media. The source is prepared here for the shared rate and block, so
    // tests can render straight away.
    explicit WarpRig (ReversibleAudioSource* mediaToPlay, bool withTimeStretch = true) : media (mediaToPlay), warping (withTimeStretch)
    {
        warping.setMedia (media.get(), false);
        warping.prepareToPlay (warpBlock, warpRate);
    }

    /** Renders n samples in device blocks, appended to `played`. */
    void render (int n)
    {
        const int start = played.getNumSamples();
        // Keeps what was rendered before and extends it, so indexes into `played` count from the
        // rig's first sample.
        played.setSize (2, start + n, true, false, true);
        for (int done = 0; done < n; done += warpBlock)
            warping.getNextAudioBlock (juce::AudioSourceChannelInfo (&played, start + done, juce::jmin (warpBlock, n - done)));
    }

    // The pointer is good until the next `render`, which may reallocate the buffer.
    const float* channel (int c, int from) const { return played.getReadPointer (c, from); }

    // Declared before `warping` so that it is destroyed after the source that points to it.
    std::unique_ptr<ReversibleAudioSource> media;
    WarpingAudioSource warping;
    juce::AudioBuffer<float> played { 2, 0 };
};

/** A reversible ramp: sample p holds rampValue (p). */
ReversibleAudioSource* makeRampMedia()
{
    // At 1 << 22, 4194304 samples, the ramp has room for a second at twenty times speed, which
    // reads about 882000.
    return new ReversibleAudioSourceAdapter (new fixtures::RampSource (1 << 22), true);
}
} // namespace

TEST (WarpingAudioSource, NegativeSpeedAndTheReverseFlagBothPlayBackwardsAtNormalSpeed)
{
    for (const bool withTimeStretch : { false, true })
    {
        WarpRig bySpeed (makeRampMedia(), withTimeStretch), byFlag (makeRampMedia(), withTimeStretch);
        for (auto* rig : { &bySpeed, &byFlag })
        {
            rig->warping.setMode (0);
            rig->warping.setNextReadPosition (100000);
        }
        bySpeed.warping.setSpeed (-1.0);
        byFlag.warping.setReversed (true);
        // The flag shows up as a negative speed, so both ways of reversing share one state.
        EXPECT_EQ (byFlag.warping.getSpeed(), -1.0);
        bySpeed.render (4096);
        byFlag.render (4096);

        // Exact equality is asked for: the two ways must run the same computation, not just sound
        // alike.
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (bySpeed.played.getSample (0, i), byFlag.played.getSample (0, i)) << i;
        // After the resampler's lead-in, one media sample per output sample, downwards.
        EXPECT_EQ (rampPosition (bySpeed.played.getSample (0, 1000)) - rampPosition (bySpeed.played.getSample (0, 3000)), 2000);
        EXPECT_LT (rampPosition (bySpeed.played.getSample (0, 3000)), 100000);
        EXPECT_TRUE (bySpeed.warping.isReversed());
        EXPECT_EQ (bySpeed.warping.getEffectiveSpeed(), -1.0f);
        EXPECT_EQ (bySpeed.warping.getNextReadPosition(), byFlag.warping.getNextReadPosition());
        // 4096 samples down from 100000 is 95904, and 200 samples of slack are allowed for the
        // lead-in.
        EXPECT_LT (bySpeed.warping.getNextReadPosition(), 100000 - 4096 + 200);
    }
}

TEST (WarpingAudioSource, ADirectionChangeTurnsAroundWherePlayStands)
{
    for (const int mode : { 0, 1 })
    {
        WarpRig rig (makeRampMedia());
        CountingCursor cursor;
        rig.warping.setCursor (&cursor);
        rig.warping.setMode (mode);
        rig.warping.setNextReadPosition (50000);
        rig.render (warpBlock * 40);
        // The audible position at the turn. In mode 1 the media has been read beyond it, so the
        // turn has to seek back here instead of reversing from the media's own position.
        const auto turn = rig.warping.getNextReadPosition();
        const int seeks = cursor.seeks;
        rig.warping.setSpeed (-1.0);
        rig.render (warpBlock * 40);
        EXPECT_EQ (cursor.seeks, seeks + 1) << mode;
        EXPECT_EQ (cursor.lastSeek, turn) << mode;
        EXPECT_TRUE (rig.warping.isReversed()) << mode;
        // The media now runs down from the turning point.
        const auto last = rampPosition (rig.played.getSample (0, rig.played.getNumSamples() - 1));
        // Forty blocks are 10240 samples. The last one heard must lie between 7680 and 10752 below
        // the turn, which leaves room for a delayed output.
        EXPECT_LT (last, turn - warpBlock * 30) << mode;
        EXPECT_GT (last, turn - warpBlock * 40 - 512) << mode;
    }
}

TEST (WarpingAudioSource, ASpeedAboveTwentyPlaysAtTwenty)
{
    WarpRig rig (makeRampMedia());
    rig.warping.setMode (0);
    rig.warping.setSpeed (30.0);
    // A second is far longer than the default glide of 50 ms, so the speed has settled before the
    // distance is measured.
    rig.render (44100);
    EXPECT_EQ (rig.warping.getEffectiveSpeed(), 20.0f);
    const auto before = rig.warping.getNextReadPosition();
    rig.render (warpBlock * 10);
    // Ten blocks at the limit of 20 move 20 x 2560 = 51200 samples, where a speed of 30 would give
    // 76800.
    EXPECT_NEAR (static_cast<double> (rig.warping.getNextReadPosition() - before), 20.0 * warpBlock * 10, 2.0);
}

TEST (WarpingAudioSource, AModeSwitchSeeksToThePositionAndTakesTheNewSpeedAtOnce)
{
    WarpRig rig (makeRampMedia());
    CountingCursor cursor;
    rig.warping.setCursor (&cursor);
    rig.warping.setMode (0);
    rig.warping.setSpeed (1.0);
    rig.render (warpBlock * 8);
    const auto position = rig.warping.getNextReadPosition();

    // Stretching at speed 3: stretch 2, the rest (1.5) resampled, with no glide.
    const int seeksBefore = cursor.seeks;
    // The mode and the speed are both set before a block is rendered, so they arrive together as a
    // single seek.
    rig.warping.setMode (1);
    rig.warping.setSpeed (3.0);
    rig.render (warpBlock);
    EXPECT_EQ (cursor.seeks, seeksBefore + 1);
    EXPECT_EQ (cursor.lastSeek, position);
    // Exactly 1.5 after one block: a glide from 1.0 would still be on its way.
    EXPECT_EQ (rig.warping.getScratch().getCurrentSpeed(), 1.5f);
    EXPECT_EQ (rig.warping.getWarpResult().stretch, 2.0f);
    // The position went on from where resampling had left it, by what the stretcher gave the
    // resampler: three media samples per output sample, and the resampler's first read-ahead.
    const auto moved = rig.warping.getNextReadPosition() - position;
    // One block at speed 3 takes 768 media samples, and up to 32 more are allowed for read-ahead.
    EXPECT_GE (moved, 3 * warpBlock);
    EXPECT_LE (moved, 3 * warpBlock + 2 * 2 * 8);

    // Within one mode a new speed glides.
    rig.warping.setSpeed (1.0);
    rig.render (warpBlock);
    // One block of 256 samples is much shorter than the glide of 2205, so the resampled part is
    // caught on its way. Its limit of 2 is the speed of 4 over a stretch of 2.
    rig.warping.setSpeed (4.0);
    rig.render (warpBlock);
    const float gliding = rig.warping.getScratch().getCurrentSpeed();
    EXPECT_GT (gliding, 1.0f);
    EXPECT_LT (gliding, 2.0f);
    // A speed change in the same mode and direction plays on without a seek.
    EXPECT_EQ (cursor.seeks, seeksBefore + 1);
}

TEST (WarpingAudioSource, StretchingKeepsThePitchAndSpeedChangesAddNoClick)
{
    WarpRig rig (new PositionedTone (440.0, warpRate));
    rig.warping.setMode (1);
    // These speeds lie within what the stretcher covers alone, so the resampler stays at unity and
    // the tone at 440 Hz.
    const double speeds[] = { 1.0, 1.5, 0.75, 2.0, 0.5, 1.25 };
    for (const double s : speeds)
    {
        rig.warping.setSpeed (s);
        rig.render (warpBlock * 60);
    }
    const auto input = fixtures::makeTone (440.0, 0.5f, warpRate, 4096);
    // The largest difference between neighbouring samples serves as the measure of a click: a
    // break in the waveform would exceed the steepest step of the tone itself.
    const float inputStep = fixtures::largestStep (input.getReadPointer (0), 4096);
    // From the first full sequence on (the stretcher starts from silence).
    const int from = warpBlock * 20;
    for (int c = 0; c < 2; ++c)
        EXPECT_LE (fixtures::largestStep (rig.channel (c, from), rig.played.getNumSamples() - from), inputStep * 1.02f);
    for (int segment = 0; segment < 6; ++segment)
    {
        // The second half of each speed's stretch, clear of the change.
        const int start = segment * warpBlock * 60 + warpBlock * 30;
        EXPECT_NEAR (fixtures::toneFrequency (rig.channel (0, start), warpBlock * 30, warpRate), 440.0, 4.4) << speeds[segment];
    }
    EXPECT_TRUE (rig.warping.isAtUnity());
}

TEST (WarpingAudioSource, ResamplingGlidesToANewSpeedOverTheGlideTime)
{
    WarpRig rig (new PositionedTone (440.0, warpRate));
    rig.warping.setMode (0);
    rig.render (warpBlock * 20);
    EXPECT_DOUBLE_EQ (rig.warping.getAppliedGlideMs(), 50.0);
    rig.warping.setSpeed (2.0);
    std::vector<float> speeds;
    for (int b = 0; b < 12; ++b)
    {
        rig.render (warpBlock);
        speeds.push_back (rig.warping.getEffectiveSpeed());
    }
    // 50 ms are 2,205 samples: the speed rises block by block and is there after nine blocks.
    for (size_t b = 1; b < 8; ++b)
        EXPECT_GT (speeds[b], speeds[b - 1]) << b;
    // After eight blocks 2048 of the 2205 samples have passed, so the target cannot have been
    // reached. The ninth block covers 2304 and completes the glide.
    EXPECT_LT (speeds[7], 2.0f);
    EXPECT_EQ (speeds[9], 2.0f);
    rig.render (warpBlock * 20);
    const int settled = rig.played.getNumSamples() - warpBlock * 20;
    // Resampling shifts the pitch with the speed, so 440 Hz at speed 2 is heard as 880 Hz, within
    // 1 %.
    EXPECT_NEAR (fixtures::toneFrequency (rig.channel (0, settled), warpBlock * 20, warpRate), 880.0, 8.8);

    // No step above what the input has at the fastest speed played, at that speed's level.
    const auto input = fixtures::makeTone (440.0, 0.5f, warpRate, 4096);
    const float inputStep = fixtures::largestStep (input.getReadPointer (0), 4096);
    // Resampled play also changes in level with speed, so the limit must include this gain or the
    // louder tone would look like a click.
    const float level = ScratchGain::getCurve (4).gain (2.0);
    EXPECT_GT (level, 1.5f);
    // At speed 2 neighbouring output samples lie two input samples apart, which doubles the step.
    // The gain scales it again, and 2 % is left as tolerance.
    EXPECT_LE (fixtures::largestStep (rig.channel (0, warpBlock * 4), rig.played.getNumSamples() - warpBlock * 4), 2.0f * level * inputStep * 1.02f);
}

TEST (WarpingAudioSource, TheHybridSplitsASpeedBetweenBothStages)
{
    struct HybridCase
    {
        double speed;
        double frequency; // 440 times the resampled part
    };
    // The stretch makes up what the resampler leaves: 1.5 = 4/3 x 1.125 and 0.5 = 2/3 x 0.75. At
    // 1.2 the stretcher does all the work and at 2.0 the resampler does.
    for (const auto c : { HybridCase { 1.5, 440.0 * 4.0 / 3.0 }, HybridCase { 1.2, 440.0 }, HybridCase { 2.0, 880.0 }, HybridCase { 0.5, 440.0 * 2.0 / 3.0 } })
    {
        WarpRig rig (new PositionedTone (440.0, warpRate));
        rig.warping.setMode (2);
        rig.warping.setSpeed (c.speed);
        rig.render (warpBlock * 200);
        // The first half is left out so that the glide to the speed and the start of the stretcher
        // do not blur the frequency.
        const int from = warpBlock * 100;
        EXPECT_NEAR (fixtures::toneFrequency (rig.channel (1, from), warpBlock * 100, warpRate), c.frequency, c.frequency * 0.01) << c.speed;
        EXPECT_EQ (rig.warping.isAtUnity(), c.speed == 1.2) << c.speed;
    }
}

TEST (WarpingAudioSource, StretchedPlayTellsTheCursorWhatWasHeard)
{
    auto* reader = new ExtendedAudioFormatReader (new fixtures::RampReader (1 << 21), true, true, false);
    auto* media = new MediaSource (reader);
    WarpRig rig (media);
    // The region covers the whole media, so the read-ahead does not meet its edge.
    media->setRegion ({ 0.0, media->getTotalLengthMs() });
    PlayerAudioCursor cursor (media);
    rig.warping.setCursor (&cursor);
    rig.warping.setMode (1);
    rig.warping.setSpeed (1.25);
    rig.warping.setNextReadPosition (10000);
    rig.render (warpBlock * 100);
    // Heard: 1.25 media samples per output sample from 10000 (and the resampler's few samples
    // of read-ahead), while the media was read far ahead.
    EXPECT_NEAR (static_cast<double> (rig.warping.getNextReadPosition()), 10000.0 + 1.25 * warpBlock * 100, 8.0);
    EXPECT_GT (media->getNextReadPosition(), rig.warping.getNextReadPosition());
    // The cursor consumes the history as the audio is heard, so the oldest range left starts at
    // the audible position.
    EXPECT_EQ (media->getPlayHistory().front().start, rig.warping.getNextReadPosition());

    // Resampling reads what it plays: the position is the media's own.
    rig.warping.setMode (0);
    rig.render (warpBlock * 10);
    // The switch drops what the stretcher had read ahead, so the two positions meet again.
    EXPECT_EQ (rig.warping.getNextReadPosition(), media->getNextReadPosition());
}

TEST (WarpingAudioSource, WithoutTimeStretchEveryModeReadsWhatItPlays)
{
    // Nothing runs ahead of what is heard, so the position is the media's own in every mode.
    for (const int mode : { 0, 1, 2 })
    {
        WarpRig rig (makeRampMedia(), false);
        CountingCursor cursor;
        rig.warping.setCursor (&cursor);
        rig.warping.setMode (mode);
        rig.warping.setSpeed (3.0);
        rig.warping.setNextReadPosition (20000);
        rig.render (warpBlock * 40);
        const auto position = rig.warping.getNextReadPosition();
        EXPECT_EQ (position, rig.media->getNextReadPosition()) << mode;
        // Forty blocks at normal speed would end at 30240, so a larger position shows that the
        // speed of 3 applies in the modes that would otherwise stretch too.
        EXPECT_GT (position, 20000 + warpBlock * 40) << mode;
    }
}

TEST (WarpingAudioSource, PositionsWaitForTheNextBlockAndFollowARateChange)
{
    WarpRig rig (makeRampMedia());
    CountingCursor cursor;
    rig.warping.setCursor (&cursor);
    rig.warping.setMode (0);
    rig.warping.setNextReadPosition (44100);
    // The new position can be read back at once, though the cursor has not been moved yet. That is
    // left to the next block.
    EXPECT_EQ (rig.warping.getNextReadPosition(), 44100);
    EXPECT_DOUBLE_EQ (rig.warping.getPositionMs(), 1000.0);
    EXPECT_EQ (cursor.seeks, 0);
    rig.warping.prepareToPlay (warpBlock, 48000.0);
    // A waiting position keeps its time and not its sample number: one second is 44100 before the
    // change and 48000 after it.
    EXPECT_EQ (rig.warping.getNextReadPosition(), 48000);
    rig.warping.setPositionMs (500.0);
    EXPECT_EQ (rig.warping.getNextReadPosition(), 24000);
    rig.render (warpBlock);
    // Of the two positions set before the block, only the later one reaches the cursor.
    EXPECT_EQ (cursor.seeks, 1);
    EXPECT_EQ (cursor.lastSeek, 24000);

    // A start plays from the position again.
    const auto seeks = cursor.seeks;
    rig.warping.setRunning (true);
    rig.render (warpBlock);
    EXPECT_EQ (cursor.seeks, seeks + 1);
    rig.render (warpBlock);
    // The start asks for one seek, and the blocks after it play on.
    EXPECT_EQ (cursor.seeks, seeks + 1);
}

TEST (WarpingAudioSource, WithoutMediaRendersSilenceAndStillReportsItsSplit)
{
    WarpingAudioSource warping (true);
    warping.prepareToPlay (warpBlock, warpRate);
    warping.setMode (1);
    warping.setSpeed (1.5);
    juce::AudioBuffer<float> out (2, warpBlock);
    // A stray sample makes sure that silence is written and not merely left over.
    out.setSample (0, 9, 1.0f);
    warping.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, warpBlock), 0.0f);
    EXPECT_TRUE (warping.isAtUnity());
    EXPECT_TRUE (warping.isStretchAtUnity());
    // The split follows from mode and speed alone, so it is worked out even with nothing to
    // stretch.
    EXPECT_EQ (warping.getWarpResult().stretch, 1.5f);
}

TEST (WarpingAudioSource, UnitySpeedMeansNoResamplingOutsideMode0)
{
    struct UnityCase
    {
        int mode;
        double speed;
        bool unity;
    };
    // Left unprepared and without a time stretcher, as the answer depends just on the mode and
    // speed passed in.
    WarpingAudioSource warping (false);
    // Mode 0 answers false even at 1.0. Mode 1 stretches 1.7 whole but leaves 1.5 of 3.0 to the
    // resampler, and mode 2 leaves 4/3 of 1.5. The last case shows that direction does not count
    // and that a mode outside 0 to 2 is accepted.
    for (const auto c : { UnityCase { 0, 1.0, false }, UnityCase { 1, 1.0, true }, UnityCase { 1, 1.7, true }, UnityCase { 1, 3.0, false },
                          UnityCase { 2, 1.2, true }, UnityCase { 2, 1.5, false }, UnityCase { 7, -1.0, true } })
        EXPECT_EQ (warping.isUnitySpeed (c.mode, c.speed), c.unity) << c.mode << " " << c.speed;
}

TEST (WarpingAudioSource, RoundsTheGlideToWholeSamples)
{
    struct GlideCase
    {
        double rate, ms, applied;
    };
    // 10.01 ms at 44.1 kHz are 441.4 samples, applied as 441 or 10 ms. 0.01 ms at 48 kHz are 0.48
    // samples and become no glide, while 7.3 ms at 96 kHz are 700.8 and become 701.
    for (const auto c : { GlideCase { 44100.0, 50.0, 50.0 }, GlideCase { 44100.0, 10.01, 441.0 / 44.1 }, GlideCase { 48000.0, 0.01, 0.0 },
                          GlideCase { 96000.0, 7.3, 701.0 / 96.0 } })
    {
        WarpingAudioSource warping (false);
        warping.prepareToPlay (warpBlock, c.rate);
        warping.setGlideTime (c.ms);
        EXPECT_NEAR (warping.getAppliedGlideMs(), c.applied, 1e-9) << c.rate << " " << c.ms;
        EXPECT_NEAR (warping.getScratch().getDefaultGlideMs(), c.applied, 1e-5) << c.rate << " " << c.ms;
    }
}

TEST (WarpingAudioSource, APadsRenderPathNeitherAllocatesNorBlocks)
{
    auto* reader = new ExtendedAudioFormatReader (new fixtures::RampReader (1 << 21), true, true, false);
    auto* media = new MediaSource (reader);
    WarpRig rig (media);
    media->setRegion ({ 1000.0, 20000.0 });
    media->startLooping();
    PlayerAudioCursor cursor (media);
    rig.warping.setCursor (&cursor);
    ReversibleAudioTransportSource transport (&rig.warping);
    transport.prepareToPlay (warpBlock, warpRate);
    transport.start (true);
    rig.warping.setRunning (true);

    juce::AudioBuffer<float> block (2, warpBlock);
    // A fixed seed gives the same sequence of changes on each run, so a failure can be repeated.
    juce::Random random (4);
    long allocations = 0;
    std::int64_t blockingLocks = 0;
    {
        // Marks this thread as realtime, so that blocking locks taken on it are counted.
        const core::ScopedRealtimeThread audioThread;
        // The lock count keeps running across uses, so the test needs the value from before its
        // own blocks.
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        for (int b = 0; b < 20; ++b)
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        // Counting allocations starts after 20 blocks, whereas the lock count includes them.
        fixtures::AllocationCounter counter;
        for (int b = 0; b < 3000; ++b)
        {
            // Modes, speeds either way, seeks, gains, stops and starts as a performance brings them.
            if (b % 50 == 0)
                rig.warping.setMode (random.nextInt (3));
            // Gives speeds from -1 up to 3, so both directions and the stretcher's limit of 2 are
            // crossed.
            if (b % 20 == 0)
                rig.warping.setSpeed ((random.nextFloat() * 4.0 - 1.0));
            if (b % 300 == 0)
                rig.warping.setNextReadPosition (44100 + random.nextInt (400000));
            if (b % 70 == 0)
                transport.setGain (random.nextFloat());
            // The restart comes ten blocks later, so the fade-out, stopped blocks and the fade-in
            // are rendered as well.
            if (b % 500 == 250)
                transport.stop (true);
            if (b % 500 == 260)
                transport.start (true);
            transport.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
        }
        // The totals are copied out and compared after the scope ends, so the expectations' own
        // work is not done on a thread marked realtime.
        allocations = counter.count();
        blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingLocks, 0);
}
