/*
 * Checks the reader that serves an audio buffer as if it were a media file. One test reads ranges
 * out of numbered buffers and traces each destination sample to its source; the other checks the
 * format fields.
 */
#include "engine/graph/processors/AudioBufferReader.h"

#include <gtest/gtest.h>

#include <vector>

namespace audio_buffer_reader_test
{
using quelbrane_engine::AudioBufferReader;

/** Sample i of channel c holds c x 1000 + i + 1, so every copied value names its source. */
juce::AudioBuffer<float> numberedBuffer (int channels, int length)
{
    juce::AudioBuffer<float> buffer (channels, length);
    // The + 1 keeps the first sample from being 0, which stands for silence here. Up to 1000
    // samples per channel, no two channels share a value.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < length; ++i)
            buffer.setSample (c, i, static_cast<float> (c * 1000 + i + 1));
    return buffer;
}

TEST (AudioBufferReader, ReadSamplesCopiesWhatLiesInsideAndZerosTheRest)
{
    struct ReadCase
    {
        const char* label;
        int bufferChannels, length;
        juce::int64 start;
        int count, destChannels;
        bool result;
        int copied; // samples taken from the buffer in each channel it has
    };
    // The result is false as soon as some asked sample has no source: 900 + 200 runs past 1000, so
    // 100 samples are copied and 100 zeroed, and a mono buffer cannot fill a second channel.
    const ReadCase cases[] {
        { "inside", 2, 1000, 100, 200, 2, true, 200 },
        { "upToTheEnd", 2, 1000, 800, 200, 2, true, 200 },
        { "hundredBeforeTheEndAskingTwoHundred", 2, 1000, 900, 200, 2, false, 100 },
        { "entirelyBeyondTheEnd", 2, 1000, 1200, 50, 2, false, 0 },
        { "monoIntoTwoChannels", 1, 1000, 0, 64, 2, false, 64 },
        { "fewerDestinationChannels", 2, 1000, 0, 64, 1, true, 64 },
    };
    constexpr int offset = 3;
    // Neither 0 nor a numbered sample, so a write before the offset or a sample left unwritten
    // shows up.
    constexpr float untouched = -7.0f;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto source = numberedBuffer (c.bufferChannels, c.length);
        AudioBufferReader reader (source, 44100.0);

        std::vector<std::vector<float>> dest (static_cast<std::size_t> (c.destChannels),
                                              std::vector<float> (static_cast<std::size_t> (offset + c.count), untouched));
        std::vector<int*> pointers;
        // The reader interface takes int pointers even for float data; the floats are written
        // through them.
        for (auto& channel : dest)
            pointers.push_back (reinterpret_cast<int*> (channel.data()));

        EXPECT_EQ (reader.readSamples (pointers.data(), c.destChannels, offset, c.start, c.count), c.result);
        for (int ch = 0; ch < c.destChannels; ++ch)
        {
            const auto& channel = dest[static_cast<std::size_t> (ch)];
            for (int i = 0; i < offset; ++i)
                EXPECT_EQ (channel[static_cast<std::size_t> (i)], untouched) << "before the offset, channel " << ch;
            for (int i = 0; i < c.count; ++i)
            {
                const bool fromBuffer = ch < c.bufferChannels && i < c.copied;
                // Channel 1 read from position 100 must begin with 1000 + 100 + 0 + 1 = 1101.
                const float expected = fromBuffer ? static_cast<float> (ch * 1000 + static_cast<int> (c.start) + i + 1) : 0.0f;
                ASSERT_EQ (channel[static_cast<std::size_t> (offset + i)], expected) << "channel " << ch << " sample " << i;
            }
        }
    }
}

TEST (AudioBufferReader, DescribesTheBufferAsThirtyTwoBitFloat)
{
    const auto source = numberedBuffer (3, 512);
    AudioBufferReader reader (source, 96000.0);
    EXPECT_EQ (reader.getFormatName(), "AudioBufferReader");
    // The samples come from memory, so there is no input stream.
    EXPECT_EQ (reader.input, nullptr);
    EXPECT_EQ (reader.numChannels, 3u);
    EXPECT_EQ (reader.lengthInSamples, 512);
    EXPECT_EQ (reader.bitsPerSample, 32u);
    EXPECT_TRUE (reader.usesFloatingPointData);
    EXPECT_EQ (reader.sampleRate, 96000.0);
}
} // namespace audio_buffer_reader_test
