/*
 * Checks the memory layout and sample conversion of the audio buffers: rows on 32-byte boundaries,
 * floats turned into 16-bit samples and back, and a pool that lends blocks to cached buffers.
 * Samples go from a ramp reader through readFromReader into 16-bit rows, and copyToBuffer brings
 * them back as floats for comparison. The pool tests build private pools, while the heap test
 * draws on the shared CachedMemoryPool instance, so it needs that pool to have no block in use
 * when it starts.
 */
#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/buffers/CachedMemoryPool.h"
#include "audio_engine/buffers/SampleBuffers.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorx;

TEST (AlignedAudioBuffer, RowsStartOn32ByteBoundariesAndTheViewRefersToThem)
{
    // None of these lengths is a multiple of 8 floats (32 bytes), so rows packed end to end would
    // leave the second one off its boundary: 9 floats end at byte 36.
    for (int samples : { 1, 7, 9, 513, 3087 })
    {
        AlignedAudioBuffer buffer (2, samples);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ (reinterpret_cast<std::uintptr_t> (buffer.getWritePointer (c)) % 32, 0u) << samples;
            EXPECT_EQ (buffer.getBuffer().getReadPointer (c), buffer.getReadPointer (c));
        }
        EXPECT_EQ (buffer.getBuffer().getNumSamples(), samples);
    }
}

TEST (AlignedAudioBuffer, KeepsContentWhenAskedAndReusesMemoryWhenShrinking)
{
    AlignedAudioBuffer buffer (2, 100);
    buffer.getBuffer().setSample (1, 50, 0.75f);
    buffer.setSize (2, 200, true, true);
    EXPECT_EQ (buffer.getBuffer().getSample (1, 50), 0.75f);
    // Sample 150 lies past the old length of 100, so this reads newly added space, which must be
    // zero and not leftover memory.
    EXPECT_EQ (buffer.getBuffer().getSample (1, 150), 0.0f);
    const float* before = buffer.getReadPointer (0);
    buffer.setSize (2, 64, false, false, true);
    EXPECT_EQ (buffer.getReadPointer (0), before);
}

struct RowCase
{
    int samples;
    std::size_t int16Bytes, floatBytes, byteBytes;
};

class SampleBufferRows : public ::testing::TestWithParam<RowCase>
{
};

TEST_P (SampleBufferRows, RowsArePaddedTo32Bytes)
{
    const auto& c = GetParam();
    EXPECT_EQ (AudioBuffer<std::int16_t>::rowBytesFor (c.samples), c.int16Bytes);
    EXPECT_EQ (AudioBuffer<float>::rowBytesFor (c.samples), c.floatBytes);
    EXPECT_EQ (AudioBuffer<std::uint8_t>::rowBytesFor (c.samples), c.byteBytes);
}

// Each size is the samples' bytes rounded up to a multiple of 32: 1000 16-bit samples need 2000
// bytes and get 2016, and 33 floats need 132 and get 160.
INSTANTIATE_TEST_SUITE_P (SampleBuffers, SampleBufferRows, ::testing::Values (RowCase { 1000, 2016, 4000, 1024 }, RowCase { 33, 96, 160, 64 }, RowCase { 1, 32, 32, 32 }));

TEST (CachedAudioSampleBuffer, FloatToSixteenBitsScalesEachSignToItsFullRange)
{
    // Positive values scale by 32767 and negative ones by 32768, and the fraction is dropped: 0.5
    // gives 16383.5 and so 16383, while -0.5 gives exactly -16384. Input past full scale stops at
    // the limit instead of wrapping.
    const std::pair<float, std::int16_t> cases[] { { 1.0f, 32767 }, { 0.5f, 16383 }, { -0.5f, -16384 }, { -1.0f, -32768 }, { 2.0f, 32767 }, { -3.0f, -32768 } };
    for (auto [in, out] : cases)
        EXPECT_EQ (CachedAudioSampleBuffer::toInt16 (in), out) << in;
}

TEST (CachedAudioSampleBuffer, MonoReaderComesOutDualMono)
{
    fixtures::RampReader mono (1000, 44100.0, 1);
    CachedAudioSampleBuffer buffer (2, 1000, -1);
    ASSERT_TRUE (buffer.readFromReader (mono, { 0, true, true, 0, 1000 }));
    for (int i = 0; i < 1000; i += 37)
        EXPECT_EQ (buffer.getChannel (0)[i], buffer.getChannel (1)[i]);
    // Two silent rows would match each other too, so this makes sure audio was really read.
    EXPECT_NE (buffer.getChannel (0)[999], 0);
}

TEST (CachedAudioSampleBuffer, RightChannelAloneGoesToRowZeroAndIsCopied)
{
    fixtures::RampReader stereo (1000);
    CachedAudioSampleBuffer buffer (2, 1000, -1);
    ASSERT_TRUE (buffer.readFromReader (stereo, { 100, false, true, 0, 500 }));
    // The ramp's right channel is negative.
    EXPECT_LT (buffer.getChannel (0)[400], 0);
    EXPECT_EQ (buffer.getChannel (0)[400], buffer.getChannel (1)[400]);
}

TEST (CachedAudioSampleBuffer, StereoRoundTripKeepsSamplesToSixteenBitPrecision)
{
    fixtures::RampReader stereo (4096);
    CachedAudioSampleBuffer buffer (2, 4096, -1);
    ASSERT_TRUE (buffer.readFromReader (stereo, { 0, true, true, 0, 4096 }));
    juce::AudioBuffer<float> out (2, 4096);
    buffer.copyToBuffer ({ 0, 0, 0, 0, 4096 }, out);
    buffer.copyToBuffer ({ 1, 0, 1, 0, 4096 }, out);
    for (int i = 0; i < 4096; i += 101)
    {
        // The tolerance is two 16-bit steps of 1/32768.
        EXPECT_NEAR (out.getSample (0, i), fixtures::rampValue (i), 1.0f / 16384.0f);
        EXPECT_NEAR (out.getSample (1, i), -fixtures::rampValue (i), 1.0f / 16384.0f);
    }
}

TEST (CachedMemoryPool, FirstAllocationAddsAThirdBlockAndTheSixthConcurrentGetsNone)
{
    CachedMemoryPool pool (4096);
    EXPECT_EQ (pool.getNumBlocks(), 2);
    std::vector<void*> taken;
    taken.push_back (pool.allocate (1000));
    EXPECT_EQ (pool.getNumBlocks(), 3);
    for (int i = 0; i < 4; ++i)
        taken.push_back (pool.allocate (1000));
    EXPECT_EQ (pool.getNumBlocks(), 5);
    for (auto* p : taken)
    {
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (reinterpret_cast<std::uintptr_t> (p) % 32, 0u);
    }
    EXPECT_EQ (pool.allocate (1000), nullptr);
    pool.release (taken[2]);
    // With all five blocks taken, the released one is the only one free, so its address comes
    // back. The list therefore still names five blocks in use, and the loop below releases each
    // exactly once.
    EXPECT_EQ (pool.allocate (1000), taken[2]);
    // A block in use belongs to its taker: handed back, the pool frees it when it goes.
    for (auto* p : taken)
        pool.release (p);
    EXPECT_EQ (pool.getNumBlocksInUse(), 0);
}

TEST (CachedAudioSampleBuffer, TakesHeapMemoryWhenThePoolIsExhausted)
{
    std::vector<std::unique_ptr<CachedAudioSampleBuffer>> pooled;
    for (int i = 0; i < 5; ++i)
    {
        pooled.push_back (std::make_unique<CachedAudioSampleBuffer> (2, 1000, 0));
        EXPECT_TRUE (pooled.back()->isFromPool()) << i;
    }
    CachedAudioSampleBuffer extra (2, 1000, 0);
    EXPECT_FALSE (extra.isFromPool());
    EXPECT_EQ (extra.getNumSamples(), 1000);
    EXPECT_EQ (reinterpret_cast<std::uintptr_t> (extra.getChannel (1)) % 32, 0u);
    pooled.clear();
    // The extra buffer is still alive here, but it holds heap memory and does not count.
    EXPECT_EQ (CachedMemoryPool::getInstance().getNumBlocksInUse(), 0);
}

TEST (CachedMemoryPool, GrowsABlockThatIsTooSmall)
{
    CachedMemoryPool pool (4096);
    void* big = pool.allocate (100000);
    ASSERT_NE (big, nullptr);
    // Writing all 100000 bytes would overrun a block left at its initial 4096.
    std::memset (big, 1, 100000);
    EXPECT_EQ (pool.getNumBlocksInUse(), 1);
    pool.release (big);
    EXPECT_EQ (pool.getNumBlocksInUse(), 0);
}
