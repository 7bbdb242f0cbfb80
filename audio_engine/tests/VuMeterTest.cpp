/*
 * Tests a level meter by feeding it blocks of known samples and reading back its level, held peak
 * and clip state. The meter works in chunks and measures time in samples fed, so the tests reach a
 * moment by counting silent blocks rather than by waiting. Channel -1 asks for the channels
 * together: the mean level, or whether one of them clips. A meter is prepared before it is fed,
 * since its hold lengths depend on the rate.
 */
#include "audio_engine/processors/VuMeterAudioProcessor.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorx;

namespace
{
/** Feeds the meter one block in which every sample of both channels is `level`, or, with
    `single`, only the first sample is. */
void feedMeterBlock (VuMeterAudioProcessor& meter, int length, float level, bool single = false)
{
    // At least one sample is allocated so that a block of length 0 still has valid channel
    // pointers. The view below refers to this memory and carries the real length.
    juce::AudioBuffer<float> block (2, std::max (1, length));
    block.clear();
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < (single ? std::min (1, length) : length); ++i)
            block.setSample (c, i, level);
    juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), 2, length);
    juce::MidiBuffer midi;
    meter.processBlock (view, midi);
}

// Two channels, a level that halves in 0.4 s, a peak held for 0.8 s and a clip held for 2 s. The
// sample counts in the tests follow from these values.
std::unique_ptr<VuMeterAudioProcessor> makeProgramMeter (double rate, int blockSize)
{
    // Every meter of the program is built this way.
    auto meter = std::make_unique<VuMeterAudioProcessor> (2, 0.4f, 0.8f, 2.0f);
    meter->prepareToPlay (rate, blockSize);
    return meter;
}

struct MeterHoldCase
{
    double rate;
    int blockSize;
};

class VuMeterHold : public ::testing::TestWithParam<MeterHoldCase>
{
};
} // namespace

TEST_P (VuMeterHold, ClipIsHeldTwoSecondsAfterTheLastFullScaleChunk)
{
    const auto [rate, blockSize] = GetParam();
    auto meter = makeProgramMeter (rate, blockSize);
    const int holdSamples = static_cast<int> (std::lround (2.0 * rate));
    ASSERT_EQ (meter->getClipHoldSamples(), holdSamples);

    feedMeterBlock (*meter, blockSize, 1.0f);
    EXPECT_TRUE (meter->isClipping (0));
    // The hold runs from the start of the block's last chunk, which reached 1.0.
    const int lastChunkStart = ((blockSize - 1) / VuMeterAudioProcessor::chunkSize) * VuMeterAudioProcessor::chunkSize;
    // Part of the hold has passed by the end of the block. With 441 samples and chunks of 256 the
    // last chunk starts at 256, so 185 samples have gone by.
    long samplesSinceClip = blockSize - lastChunkStart;
    int blocks = 0;
    while (samplesSinceClip < holdSamples)
    {
        EXPECT_TRUE (meter->isClipping (0)) << samplesSinceClip;
        EXPECT_TRUE (meter->isClipping (-1));
        feedMeterBlock (*meter, blockSize, 0.0f);
        samplesSinceClip += blockSize;
        ++blocks;
    }
    EXPECT_FALSE (meter->isClipping (0)) << samplesSinceClip;
    EXPECT_FALSE (meter->isClipping (-1));
    // The hold can end only at a block boundary and began up to a chunk before the block's end,
    // hence this margin. With 512 samples at 44.1 kHz, 172 silent blocks make 88064 against a hold
    // of 88200.
    EXPECT_NEAR (blocks * blockSize, holdSamples, blockSize + VuMeterAudioProcessor::chunkSize);
}

TEST_P (VuMeterHold, PeakFallsBackToTheLevelPointEightSecondsAfterItsChunk)
{
    const auto [rate, blockSize] = GetParam();
    auto meter = makeProgramMeter (rate, blockSize);
    const int holdSamples = static_cast<int> (std::lround (0.8 * rate));
    ASSERT_EQ (meter->getPeakHoldSamples(), holdSamples);

    // The peak sits in the block's first chunk.
    feedMeterBlock (*meter, blockSize, 0.5f, true);
    // The peak is in the first chunk, so the whole block counts towards its hold, unlike the clip
    // above.
    long samplesSincePeak = blockSize;
    // The bound is exclusive: blocks of 441 reach 80 x 441 = 35280, exactly 0.8 s, and the peak
    // must have fallen by then.
    while (samplesSincePeak < holdSamples)
    {
        EXPECT_EQ (meter->getPeak (0), 0.5f) << samplesSincePeak;
        feedMeterBlock (*meter, blockSize, 0.0f);
        samplesSincePeak += blockSize;
    }
    // The peak drops to the level, which has been decaying during the hold, and not straight to
    // zero.
    EXPECT_EQ (meter->getPeak (0), meter->getLevel (0));
    EXPECT_LT (meter->getPeak (0), 0.5f);
    EXPECT_FALSE (meter->isClipping (-1));
}

// The sizes cover a block shorter than a chunk (64), whole chunks, and a partial last chunk (441 =
// 256 + 185, 1000 = 3 x 256 + 232).
INSTANTIATE_TEST_SUITE_P (BlockSizes, VuMeterHold,
                          ::testing::Values (MeterHoldCase { 44100.0, 512 }, MeterHoldCase { 44100.0, 441 }, MeterHoldCase { 44100.0, 64 }, MeterHoldCase { 48000.0, 256 },
                                             MeterHoldCase { 48000.0, 1000 }, MeterHoldCase { 96000.0, 2048 }));

TEST (VuMeter, LevelHalvesInPointFourSecondsOfSilence)
{
    // 0.4 s at 48 kHz is exactly 75 blocks of one 256-sample chunk.
    auto meter = makeProgramMeter (48000.0, 256);
    feedMeterBlock (*meter, 256, 0.5f, true);
    // The chunk that brings a new maximum is not decayed itself, so the level is exactly 0.5 and
    // the 75 silent blocks account for the whole fall.
    EXPECT_EQ (meter->getLevel (0), 0.5f);
    for (int i = 0; i < 75; ++i)
        feedMeterBlock (*meter, 256, 0.0f);
    // The per-sample factor is kept as a float, whose rounding, raised to the 19,200th
    // power, moves the half-life by up to about 0.1 %.
    EXPECT_NEAR (meter->getLevel (0), 0.25f, 0.25f * 1.5e-3f);
    EXPECT_NEAR (meter->getReleaseFactor(), std::pow (0.5, 1.0 / (0.4 * 48000.0)), 1.0e-7);
}

TEST (VuMeter, LevelSnapsToZeroBelowTheSilenceThreshold)
{
    auto meter = makeProgramMeter (48000.0, 256);
    feedMeterBlock (*meter, 256, 0.5f, true);
    // 0.5 x 0.5^(t / 19200) falls below 0.00001 at t = 19200 log2 (50000), about 299,700 samples.
    for (int i = 0; i < 280000 / 256; ++i)
        feedMeterBlock (*meter, 256, 0.0f);
    // After 1093 blocks, 279808 samples, the level is about 0.00002, still twice the threshold.
    // The next 156 blocks bring the total to 319744, past the crossing.
    EXPECT_GT (meter->getLevel (0), VuMeterAudioProcessor::silenceLevel);
    for (int i = 0; i < 40000 / 256; ++i)
        feedMeterBlock (*meter, 256, 0.0f);
    EXPECT_EQ (meter->getLevel (0), 0.0f);
    EXPECT_EQ (meter->getPeak (0), 0.0f);
}

TEST (VuMeter, InputBelowTheSilenceThresholdCountsAsSilence)
{
    auto meter = makeProgramMeter (44100.0, 256);
    feedMeterBlock (*meter, 256, 0.000009f);
    EXPECT_EQ (meter->getLevel (0), 0.0f);
    feedMeterBlock (*meter, 256, 0.00002f);
    // Above the threshold the value is taken as it is, so exact equality holds.
    EXPECT_EQ (meter->getLevel (0), 0.00002f);
}

TEST (VuMeter, MeanLevelsAndAnyChannelClipping)
{
    auto meter = makeProgramMeter (44100.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    block.clear();
    // Both in the last chunk, so the levels have not started to fall yet.
    block.setSample (0, 400, -0.8f);
    block.setSample (1, 300, 1.0f);
    juce::MidiBuffer midi;
    meter->processBlock (block, midi);

    const auto levels = meter->getLevels();
    ASSERT_EQ (levels.size(), 3u);
    // The mean comes first, (0.8 + 1.0) / 2, and the channels follow. The level uses the
    // magnitude, so -0.8 reads as 0.8.
    EXPECT_FLOAT_EQ (levels[0], 0.9f);
    EXPECT_FLOAT_EQ (levels[1], 0.8f);
    EXPECT_FLOAT_EQ (levels[2], 1.0f);
    EXPECT_FLOAT_EQ (meter->getLevel (-1), 0.9f);
    EXPECT_FALSE (meter->isClipping (0));
    EXPECT_TRUE (meter->isClipping (1));
    EXPECT_TRUE (meter->isClipping (-1));
    EXPECT_EQ (block.getSample (1, 300), 1.0f);
}

TEST (VuMeter, APreparationAtAnotherRateKeepsTheRemainingHoldInSeconds)
{
    auto meter = makeProgramMeter (44100.0, 256);
    feedMeterBlock (*meter, 256, 0.5f, true);
    const long remainingAt44k = meter->getPeakHoldSamples() - 256;
    meter->prepareToPlay (88200.0, 256);
    // Of 35280 samples 35024 are left, which is 70048 at twice the rate. The loop feeds 273
    // blocks, 69888 samples, and the one after it crosses the end.
    const long remaining = std::lround (remainingAt44k * 2.0);
    long fed = 0;
    while (fed + 256 < remaining)
    {
        feedMeterBlock (*meter, 256, 0.0f);
        fed += 256;
        ASSERT_EQ (meter->getPeak (0), 0.5f) << fed;
    }
    feedMeterBlock (*meter, 256, 0.0f);
    EXPECT_LT (meter->getPeak (0), 0.5f);
}

TEST (VuMeter, AnEmptyBlockOnlyEndsExpiredHolds)
{
    auto meter = makeProgramMeter (44100.0, 256);
    feedMeterBlock (*meter, 256, 1.0f);
    // No samples means no time has passed, so neither the level nor the running holds may change.
    feedMeterBlock (*meter, 0, 0.0f);
    EXPECT_TRUE (meter->isClipping (0));
    EXPECT_EQ (meter->getLevel (0), 1.0f);
    EXPECT_EQ (meter->getPeak (0), 1.0f);
}

TEST (VuMeter, ReleaseResetsEveryMeter)
{
    auto meter = makeProgramMeter (44100.0, 256);
    feedMeterBlock (*meter, 256, 1.0f);
    // Clears level, peak and clip at once, although the holds had barely begun.
    meter->releaseResources();
    EXPECT_EQ (meter->getLevel (-1), 0.0f);
    EXPECT_EQ (meter->getPeak (1), 0.0f);
    EXPECT_FALSE (meter->isClipping (-1));
    EXPECT_EQ (meter->getName(), "VuMeter");
    EXPECT_EQ (meter->getTotalNumOutputChannels(), 0);
}
