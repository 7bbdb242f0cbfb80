/*
 * Drives a ScratchAudioSource as a host would and compares the rendered blocks with values known
 * in advance. Test inputs are handed in with an ownership flag, the stage is prepared with a block
 * size and rate, and blocks are then pulled through getNextAudioBlock. The inputs record how they
 * were prepared and released, so a test can check the stage's calls to them as well as its
 * samples. Other cases cover ownership, missing inputs, oversized blocks, unusual channel counts
 * and heap use while rendering.
 */
#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/tests/ScratchTestSupport.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace scratch_source_tests
{
using fixtures::ScratchInput;

/** An input that tells when it is deleted. */
class DeletionProbe : public juce::AudioSource
{
public:
    // Holds a reference to the test's counter, which must outlive the probe; the total can then
    // still be read once the probe is gone.
    explicit DeletionProbe (int& deletions) : count (deletions) {}
    ~DeletionProbe() override { ++count; }
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override { info.clearActiveBufferRegion(); }

private:
    int& count;
};

// Renders one block over the buffer's full length. Clearing it first makes channels the source
// leaves alone read as silence instead of uninitialised memory.
juce::AudioBuffer<float> renderBlock (juce::AudioSource& source, int channels, int numSamples)
{
    juce::AudioBuffer<float> block (channels, numSamples);
    block.clear();
    source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    return block;
}

TEST (ScratchAudioSource, PlaysTheMainInputAndPreparesItForFourBlocks)
{
    auto input = ScratchInput::ramp();
    ScratchAudioSource scratch (&input, false);
    scratch.prepareToPlay (256, 48000.0);
    // Comparing the whole list also proves that the input was prepared just once, for 4 * 256 =
    // 1024 frames.
    EXPECT_EQ (input.prepared, (std::vector<std::pair<int, double>> { { 1024, 48000.0 } }));
    const auto block = renderBlock (scratch, 2, 256);
    for (int i = 0; i < 256; ++i)
    {
        // Exact but for the denormal guard's offset, weighted by the sinc's zero crossings.
        ASSERT_NEAR (block.getSample (0, i), static_cast<float> (i), 1.0e-5f);
        ASSERT_NEAR (block.getSample (1, i), static_cast<float> (i), 1.0e-5f);
    }
    // A smaller block later keeps the larger buffer and prepares the inputs for it.
    scratch.prepareToPlay (64, 48000.0);
    // Four blocks of 64 would need only 256 frames, yet the input is told 1024 again because the
    // buffer doesn't shrink.
    EXPECT_EQ (input.prepared.back(), (std::pair<int, double> { 1024, 48000.0 }));
    scratch.releaseResources();
    EXPECT_EQ (input.releases, 1);
}

TEST (ScratchAudioSource, SwitchingToTheBypassInputKeepsTheHistory)
{
    auto main = ScratchInput::constant (0.25f);
    auto bypass = ScratchInput::constant (0.75f);
    ScratchAudioSource scratch (&main, false);
    scratch.setBypassInput (&bypass, false);
    scratch.prepareToPlay (64, 44100.0);
    renderBlock (scratch, 2, 64);
    scratch.setUseBypass (true);
    const auto block = renderBlock (scratch, 2, 64);
    // At speed 1 the five frames the filter read ahead from the main input play first.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (block.getSample (0, i), 0.25f) << i;
    for (int i = 5; i < 64; ++i)
        EXPECT_EQ (block.getSample (1, i), 0.75f) << i;
    // Neither switching to the bypass input nor releasing the stage calls releaseResources on it,
    // even while it is the one playing.
    EXPECT_EQ (bypass.releases, 0);
    scratch.releaseResources();
    EXPECT_EQ (bypass.releases, 0);
}

// Follows two owned inputs by their deletion count. Handing in the pointer already held must not
// delete it, or the stage would go on with a dangling input. A different input deletes the owned
// one before it, and the stage's destructor deletes the bypass input, which gives 0, 1, 1 and then
// 2.
TEST (ScratchAudioSource, ANewMainInputResetsAndReplacesAnOwnedOne)
{
    int deletions = 0;
    auto* first = new DeletionProbe (deletions);
    auto* bypass = new DeletionProbe (deletions);
    {
        ScratchAudioSource scratch (first, true);
        scratch.setBypassInput (bypass, true);
        scratch.setInput (first, true);
        EXPECT_EQ (deletions, 0);
        auto other = ScratchInput::constant (0.5f);
        scratch.setInput (&other, false);
        EXPECT_EQ (deletions, 1);
        scratch.setBypassInput (bypass, true);
        EXPECT_EQ (deletions, 1);
    }
    EXPECT_EQ (deletions, 2);
}

TEST (ScratchAudioSource, ClearsTheBlockWithoutAnInputOrBeforePrepare)
{
    ScratchAudioSource empty;
    empty.prepareToPlay (64, 44100.0);
    juce::AudioBuffer<float> block (2, 64);
    block.applyGain (0.0f);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), 0.5f, 64);
    // The region covers frames 8 to 39, so frames 7 and 40 must keep their 0.5 while silence is
    // written between them.
    empty.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 8, 32));
    EXPECT_EQ (block.getSample (0, 7), 0.5f);
    EXPECT_EQ (block.getSample (0, 8), 0.0f);
    EXPECT_EQ (block.getSample (1, 39), 0.0f);
    EXPECT_EQ (block.getSample (1, 40), 0.5f);

    auto input = ScratchInput::constant (0.5f);
    ScratchAudioSource unprepared (&input, false);
    // Row 0 is filled again so that the silence checked below must come from this second stage,
    // which has an input but was not prepared.
    juce::FloatVectorOperations::fill (block.getWritePointer (0), 0.5f, 64);
    unprepared.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 64));
    EXPECT_EQ (block.getMagnitude (0, 0, 64), 0.0f);

    juce::AudioSourceChannelInfo noBuffer;
    noBuffer.buffer = nullptr;
    noBuffer.numSamples = 64;
    // Nothing is asserted here: the test passes if the call returns without using the null buffer.
    unprepared.getNextAudioBlock (noBuffer);
}

// A host may hand a longer block than the one prepared for: it is rendered in parts, the
// same as the same audio in blocks of the part's size (200 frames for 100 prepared).
TEST (ScratchAudioSource, RendersABlockLongerThanPreparedInParts)
{
    // Two equal inputs, one per stage, so that neither stage takes frames from the other and both
    // start at the same point of the sine.
    auto longInput = ScratchInput::sine (700.0, 44100.0, 0.5f);
    auto shortInput = ScratchInput::sine (700.0, 44100.0, 0.5f);
    ScratchAudioSource longBlocks (&longInput, false), shortBlocks (&shortInput, false);
    for (auto* s : { &longBlocks, &shortBlocks })
    {
        s->prepareToPlay (100, 44100.0);
        s->setSpeed (1.7f, 0.0f);
    }
    const auto whole = renderBlock (longBlocks, 2, 1000);
    for (int part = 0; part < 5; ++part)
    {
        // Five pieces of 200 make up the 1000 frames; for example, frame 50 of part 3 is compared
        // with frame 650 of the long block.
        const auto piece = renderBlock (shortBlocks, 2, 200);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 200; ++i)
                ASSERT_EQ (piece.getSample (c, i), whole.getSample (c, part * 200 + i)) << part << " " << i;
    }
}

TEST (ScratchAudioSource, FillsAMonoBlockWithTheLeftChannelAndLeavesOthersUntouched)
{
    auto input = ScratchInput::sine (500.0, 44100.0, 0.5f);
    ScratchAudioSource scratch (&input, false);
    scratch.prepareToPlay (64, 44100.0);
    const auto mono = renderBlock (scratch, 1, 64);
    // Output frame 10 matches the sine at input frame 10, so the filter's read-ahead adds no delay
    // at speed 1.
    EXPECT_NEAR (mono.getSample (0, 10), 0.5f * std::sin (2.0 * std::numbers::pi * 500.0 / 44100.0 * 10.0), 1.0e-6);

    juce::AudioBuffer<float> wide (3, 64);
    // Only the third channel is filled beforehand, as a marker that must survive the render.
    juce::FloatVectorOperations::fill (wide.getWritePointer (2), 0.125f, 64);
    scratch.getNextAudioBlock (juce::AudioSourceChannelInfo (&wide, 0, 64));
    EXPECT_EQ (wide.getMagnitude (2, 0, 64), 0.125f);
    EXPECT_EQ (wide.getSample (2, 0), 0.125f);
}

TEST (ScratchAudioSource, ForwardsSpeedGlideAndGainSettingsToItsResampler)
{
    auto input = ScratchInput::constant (0.5f);
    ScratchAudioSource scratch (&input, false);
    scratch.prepareToPlay (64, 44100.0);
    scratch.setDefaultGlideMs (0.0f);
    EXPECT_EQ (scratch.getDefaultGlideMs(), 0.0f);
    // With a default glide of 0 ms the speed is in force at once, before any block is rendered.
    scratch.setSpeed (0.05f);
    EXPECT_EQ (scratch.getCurrentSpeed(), 0.05f);
    scratch.setGainCurve (3);
    // One block is rendered and dropped so that the gain can settle; the last frame of the next
    // one is then compared with 0.5 * 0.125 = 0.0625.
    renderBlock (scratch, 2, 64);
    // The windowed sinc passes a constant within 0.05 % at fractional positions.
    EXPECT_NEAR (renderBlock (scratch, 2, 64).getSample (0, 63), 0.5f * 0.125f, 0.5f * 0.125f * 5.0e-4f);
    // The gain now follows speed 1 and returns to full level, while the audio still moves at 0.05.
    scratch.setGainSpeedOverride (1.0f);
    renderBlock (scratch, 2, 64);
    EXPECT_NEAR (renderBlock (scratch, 2, 64).getSample (0, 63), 0.5f, 0.5f * 5.0e-4f);
    scratch.clearGainSpeedOverride();
    scratch.resetMethod();
    EXPECT_EQ (scratch.getMethod().getReadPosition(), 101.0);
    // The reset moves the read position back but keeps the count of consumed frames: the four
    // blocks of 64 at speed 0.05 advanced about 12.8 input frames, which can still be taken.
    EXPECT_GT (scratch.getMethod().takeAdvancedFrames(), 0.0);
}

TEST (ScratchAudioSource, NeitherAllocatesWhileRendering)
{
    auto main = ScratchInput::sine (300.0, 44100.0, 0.5f);
    auto bypass = ScratchInput::sine (200.0, 44100.0, 0.5f);
    // Request recording is turned off so that the inputs' own bookkeeping can't add to the
    // allocation count.
    main.recordRequests = bypass.recordRequests = false;
    ScratchAudioSource scratch (&main, false);
    scratch.setBypassInput (&bypass, false);
    scratch.setDefaultGlideMs (50.0f);
    scratch.prepareToPlay (512, 44100.0);
    // The buffer is created and one block rendered before counting starts, which keeps setup costs
    // out of the result.
    juce::AudioBuffer<float> block (2, 1500);
    scratch.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, 512));
    long allocations = 0;
    {
        fixtures::AllocationCounter counter;
        const float speeds[] { 1.0f, 20.0f, 0.0f, 0.3f, 7.5f, -1.0f, 2.0f };
        for (int b = 0; b < 70; ++b)
        {
            // Seven speeds, two glide times and five gain curves share no common factor, so the 70
            // passes meet every combination once.
            scratch.setSpeed (speeds[b % 7], b % 2 == 0 ? 0.0f : 30.0f);
            scratch.setGainCurve (b % 5);
            scratch.setUseBypass (b % 3 == 0);
            // Blocks of 1500 frames exceed the 512 prepared, so rendering in parts is measured
            // too.
            scratch.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, b % 4 == 0 ? 1500 : 333));
            scratch.getMethod().takeAdvancedFrames();
        }
        // The count is copied out before the counter's scope ends, which leaves the test macros
        // below outside the measured stretch.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (std::isfinite (block.getMagnitude (0, 1500)));
}
} // namespace scratch_source_tests
