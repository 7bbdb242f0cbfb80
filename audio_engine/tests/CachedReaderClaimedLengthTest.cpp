/*
 * Checks that memory use follows the audio a decoder really delivers and not the length its file
 * header claims. A helper writes one second of stereo FLAC, patches the sample count in its header
 * and reopens it, and the reader then feeds a background-loaded cache, an extended cached reader
 * or a sample memory copy. The tests compare the loaded length, the held bytes and the global
 * counter cachedAudioBytes with the real length. That counter is shared, so it is read before each
 * object is built and again after it is gone, and nothing else may change it in between.
 */
#include "audio_engine/formats/MediaFormats.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/SampleMemoryReadWriter.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace
{
constexpr double claimRate = 44100.0;
constexpr int realSamples = 44100;

/** Rewrites the total-samples field (36 bits) of a FLAC file's STREAMINFO block, which
    follows the "fLaC" marker and the block's 4-byte header. */
bool claimFlacLength (const juce::File& file, juce::int64 totalSamples)
{
    juce::MemoryBlock bytes;
    // 42 bytes cover the marker, the 4-byte block header and the 34-byte STREAMINFO block, so the
    // writes below stay inside the data.
    if (! file.loadFileAsData (bytes) || bytes.getSize() < 42 || bytes.toString().substring (0, 4) != "fLaC")
        return false;
    auto* data = static_cast<juce::uint8*> (bytes.getData());
    constexpr int fieldStart = 8 + 13;
    // The field starts in the middle of a byte: the upper four bits belong to the sample format
    // and are kept, and the lower four take the top of the count. The other 32 bits follow with
    // the highest byte first, so 500000000 is stored as 0, then 1d cd 65 00.
    data[fieldStart] = static_cast<juce::uint8> ((data[fieldStart] & 0xf0) | ((totalSamples >> 32) & 0x0f));
    for (int i = 0; i < 4; ++i)
        data[fieldStart + 1 + i] = static_cast<juce::uint8> ((totalSamples >> (24 - 8 * i)) & 0xff);
    return file.replaceWithData (bytes.getData(), bytes.getSize());
}

/** A second of stereo tone whose channels differ, with a little deterministic noise so
    the FLAC file is tens of KiB. */
juce::AudioBuffer<float> claimTestAudio()
{
    auto audio = fixtures::makeTone (441.0, 0.5f, claimRate, realSamples);
    juce::Random random (7);
    for (int i = 0; i < realSamples; ++i)
    {
        audio.addSample (0, i, (random.nextFloat() - 0.5f) * 0.02f);
        // Set after the noise is added, so the right channel is exactly the left one inverted at
        // half level, and swapped channels would show.
        audio.setSample (1, i, -0.5f * audio.getSample (0, i));
    }
    return audio;
}

/** The claiming FLAC, opened as the reader factory opens it. */
std::unique_ptr<juce::AudioFormatReader> openClaimingFlac (const juce::File& file, const juce::AudioBuffer<float>& audio, juce::int64& claimed)
{
    if (! fixtures::writeWithJuce (file, "flac", audio, claimRate))
        return nullptr;
    // As much as the opener still believes of a compressed file this size, up to 5 x 10^8.
    claimed = juce::jmin<juce::int64> (500000000, file.getSize() * 8192);
    // The tests mean something only if the claim is far off, so it has to exceed 100 times the
    // real length, or 4410000 samples. The file size is read before the patch, which overwrites
    // bytes in place and does not change it.
    if (claimed <= 100 * static_cast<juce::int64> (realSamples) || ! claimFlacLength (file, claimed))
        return nullptr;
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    return std::move (openMediaReader (file.getFullPathName(), formats).reader);
}
} // namespace

TEST (CachedAudioReader, AFlacClaimingFarMoreThanItHoldsTakesMemoryOnlyForItsRealAudio)
{
    fixtures::TempFolder temp;
    const auto audio = claimTestAudio();
    juce::int64 claimed = 0;
    auto opened = openClaimingFlac (temp.file ("claims.flac"), audio, claimed);
    ASSERT_NE (opened, nullptr);
    ASSERT_EQ (opened->lengthInSamples, claimed);

    const auto before = cachedAudioBytes.load();
    {
        CachedAudioReader cache (opened.release(), -1);
        ASSERT_EQ (cache.lengthInSamples, claimed);
        ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return cache.hasFinishedLoading(); }, 30000));

        // Loading stops where the decoder ran dry, within one chunk of the real end.
        const auto loaded = cache.getLoadedSamples();
        EXPECT_GE (loaded, realSamples);
        EXPECT_LE (loaded, realSamples + CachedAudioReader::chunkSamples);
        const std::int64_t realBytes = 2 * 2 * static_cast<std::int64_t> (realSamples);
        // The real audio takes 176400 bytes at two channels of two bytes, and the bound allows
        // twice that plus a chunk. Memory for a claim of 400000000 samples would be 1.6 billion
        // bytes.
        EXPECT_LE (cache.getHeldBytes(), 2 * (realBytes + 2 * 2 * CachedAudioReader::chunkSamples));
        EXPECT_EQ (cachedAudioBytes.load() - before, 2 * 2 * loaded);
        // Progress reaches 1 although only a small part of the claimed length was loaded, so
        // anything waiting for it does not wait forever.
        EXPECT_DOUBLE_EQ (cache.getLoadingProgress(), 1.0);

        // It plays its real audio, then silence.
        const auto played = fixtures::readAll (cache, 0, realSamples + 1000);
        for (int c = 0; c < 2; ++c)
        {
            for (int i = 0; i < realSamples; i += 11)
                ASSERT_NEAR (played.getSample (c, i), audio.getSample (c, i), 2.0f / 32768.0f) << "channel " << c << " sample " << i;
            EXPECT_EQ (played.getMagnitude (c, realSamples, 1000), 0.0f);
        }
        // The range past the decoder's end counts as loaded, since no more data will come for it.
        EXPECT_TRUE (cache.isRangeLoaded (0, cache.lengthInSamples));
    }
    EXPECT_EQ (cachedAudioBytes.load(), before);
}

TEST (CachedAudioReader, AnHonestFlacIsHeldWholeAtItsOwnSize)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("honest.flac");
    const auto audio = claimTestAudio();
    ASSERT_TRUE (fixtures::writeWithJuce (file, "flac", audio, claimRate));
    juce::AudioFormatManager formats;
    registerMediaFormats (formats);
    auto opened = openMediaReader (file.getFullPathName(), formats);
    ASSERT_NE (opened.reader, nullptr);

    CachedAudioReader cache (opened.reader.release(), -1);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return cache.hasFinishedLoading(); }, 30000));
    EXPECT_EQ (cache.getLoadedSamples(), realSamples);
    // One channel takes 88200 bytes of 16-bit samples, which padding to 32 bytes makes 88224.
    EXPECT_EQ (cache.getHeldBytes(), 2 * static_cast<std::int64_t> (CachedAudioSampleBuffer::rowBytesFor (realSamples)));
    const auto played = fixtures::readAll (cache, realSamples - 100, 100);
    EXPECT_NEAR (played.getSample (0, 99), audio.getSample (0, realSamples - 1), 2.0f / 32768.0f);
}

TEST (ExtendedCachedAudioFormatReader, AMediaWhoseDecoderRanDryIsCompleteWhereItEnded)
{
    fixtures::TempFolder temp;
    juce::int64 claimed = 0;
    auto opened = openClaimingFlac (temp.file ("claims.flac"), claimTestAudio(), claimed);
    ASSERT_NE (opened, nullptr);
    ExtendedCachedAudioFormatReader reader (opened.release(), -1);
    bool complete = false;
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] {
        reader.getLoadedFraction (complete);
        return complete;
    }, 30000));
    // The fraction ends at exactly 1 even though the loaded range below stops near the real end,
    // so it is not simply the loaded samples divided by the claimed length.
    EXPECT_EQ (reader.getLoadedFraction (complete).getEnd(), 1.0);
    EXPECT_LE (reader.getLoadedRange().getEnd(), realSamples + CachedAudioReader::chunkSamples);
}

TEST (SampleMemory, ACopyOfAFlacClaimingFarMoreThanItHoldsFillsOnlyItsRealAudio)
{
    fixtures::TempFolder temp;
    const auto audio = claimTestAudio();
    juce::int64 claimed = 0;
    auto opened = openClaimingFlac (temp.file ("claims.flac"), audio, claimed);
    ASSERT_NE (opened, nullptr);

    const auto before = cachedAudioBytes.load();
    {
        SampleMemoryReadWriterFromReader copy (opened.release(), 0, claimed, claimRate, 0, false);
        ASSERT_EQ (copy.lengthInSamples, claimed);
        // Filled step by step here: a copy that believed the claim would take thousands.
        int steps = 0;
        while (steps < 100 && copy.loadNextChunk())
            ++steps;
        // Fewer than 100 steps means that loadNextChunk itself reported the end, and not that the
        // loop gave up.
        ASSERT_LT (steps, 100);

        const auto filled = copy.getLoadedSamples();
        EXPECT_GE (filled, realSamples);
        EXPECT_LE (filled, realSamples + SampleMemoryReadWriterFromReader::plainFillChunk);
        const std::int64_t realBytes = 2 * 2 * static_cast<std::int64_t> (realSamples);
        EXPECT_LE (copy.getHeldBytes(), 2 * (realBytes + 2 * 2 * SampleMemoryReadWriterFromReader::plainFillChunk));
        EXPECT_EQ (copy.getMemoryBytes(), 2 * 2 * filled);
        EXPECT_EQ (cachedAudioBytes.load() - before, 2 * 2 * filled);

        const auto played = fixtures::readAll (copy, 0, realSamples + 1000);
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_NEAR (played.getMagnitude (c, 0, realSamples), audio.getMagnitude (c, 0, realSamples), 0.01f) << c;
            // The check for silence starts 100 samples after the real end, which leaves a small
            // margin at the edge.
            EXPECT_EQ (played.getMagnitude (c, realSamples + 100, 900), 0.0f) << c;
        }
    }
    EXPECT_EQ (cachedAudioBytes.load(), before);
}
