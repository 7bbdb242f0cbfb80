/*
 * Loads FLAC files with intact metadata and damaged audio into a pad, and checks that the failure
 * is reported and leaves nothing installed. Each case encodes a good file in memory, finds where
 * its metadata ends, spoils only the bytes after that point and writes the result to a temporary
 * folder. Loading runs in the background, so the tests pump messages until the pad no longer
 * reports a load before they look at its state.
 */
#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/pads/Pad.h"
#include "engine/pads/tests/PadTestSupport.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

using quelbrane_engine::Pad;

namespace
{
/** A second of stereo tone as a FLAC file, whole. */
juce::MemoryBlock unreadableMediaFlacBytes()
{
    juce::AudioBuffer<float> audio (2, 44100);
    for (int i = 0; i < audio.getNumSamples(); ++i)
        for (int c = 0; c < 2; ++c)
            audio.setSample (c, i, 0.5f * std::sin (2.0f * juce::MathConstants<float>::pi * 441.0f * static_cast<float> (i) / 44100.0f));
    juce::MemoryBlock bytes;
    {
        // The writer takes over this stream, and its destruction at the end of the block completes
        // the FLAC data, so bytes must not be read before then.
        auto* stream = new juce::MemoryOutputStream (bytes, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (juce::FlacAudioFormat().createWriterFor (stream, 44100.0, 2, 16, {}, 0));
        if (writer == nullptr)
        {
            // A failed createWriterFor leaves the stream with the caller, so it has to be deleted
            // here.
            delete stream;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    return bytes;
}

/** Where the metadata blocks end and the first audio frame begins. */
size_t unreadableMediaFirstFrame (const juce::MemoryBlock& bytes)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // Skips the four-byte stream marker; the first metadata block header follows it.
    size_t offset = 4;
    for (bool last = false; ! last && offset + 4 <= bytes.getSize();)
    {
        // The top bit of a block header's first byte marks the last metadata block.
        last = (data[offset] & 0x80) != 0;
        // The other three header bytes hold the body length, high byte first, without the header
        // itself: 00 00 22 is 34 bytes, which moves the offset from 4 to 4 + 4 + 34 = 42.
        offset += 4 + ((size_t) data[offset + 1] << 16 | (size_t) data[offset + 2] << 8 | data[offset + 3]);
    }
    return offset;
}

struct UnreadableMediaCase
{
    const char* name;
    bool garbageBody;  // else cut off inside the first frame
};

class PadUnreadableMedia : public ::testing::TestWithParam<UnreadableMediaCase>
{
protected:
    juce::File writeMedia()
    {
        auto bytes = unreadableMediaFlacBytes();
        const auto body = unreadableMediaFirstFrame (bytes);
        // Makes sure that there is frame data to spoil, and that cutting at 20 bytes really
        // shortens the file.
        EXPECT_LT (body + 64, bytes.getSize());
        auto* data = static_cast<juce::uint8*> (bytes.getData());
        if (GetParam().garbageBody)
        {
            // The fixed seed gives the same garbage on each run, so a failure can be repeated.
            juce::Random random (11);
            for (auto i = body; i < bytes.getSize(); ++i)
                data[i] = static_cast<juce::uint8> (random.nextInt (256));
        }
        else
        {
            bytes.setSize (body + 20);
        }
        const auto file = temp.file ("unreadable.flac");
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    }

    quelbrane_testing::TempFolder temp;
    pad_session_test::PadHarness h { 0, Pad::loopPad, 0 };
};
} // namespace

TEST_P (PadUnreadableMedia, LeavesThePadEmptyAndReportsTheError)
{
    const auto file = writeMedia();
    h.pad.loadMedia (file.getFullPathName());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! h.pad.isMediaLoading(); }, 20000));
    // Pumps a little longer, so that a second report arriving late would show up in failedLoads
    // below.
    quelbrane_testing::pumpFor (20);

    EXPECT_FALSE (h.pad.hasMedia());
    EXPECT_TRUE (h.pad.getMediaPath().isEmpty());
    EXPECT_TRUE (h.pad.getMediaPathText().isEmpty());
    EXPECT_EQ (h.rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (h.pad.getLastLoadError(), 3);
    // The session hears it once, so that the performer is told.
    EXPECT_EQ (h.session.failedLoads, juce::StringArray ("1-1|" + file.getFullPathName() + "|3"));
}

TEST_P (PadUnreadableMedia, AGoodMediaLoadedAfterwardsLoadsAsUsual)
{
    // The failed load has to end before the good one starts, or this would test replacing a
    // running load instead of recovering from a failed one.
    h.pad.loadMedia (writeMedia().getFullPathName());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! h.pad.isMediaLoading(); }, 20000));
    const auto good = pad_session_test::writePadLevelWav (temp.folder, 44100.0, 44100, 0.5f);
    h.pad.loadMedia (good.getFullPathName());
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! h.pad.isMediaLoading(); }, 20000));
    EXPECT_TRUE (h.pad.hasMedia());
    EXPECT_EQ (h.pad.getMediaPath(), good.getFullPathName());
    EXPECT_NE (h.rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (h.pad.getLastLoadError(), 0);
}

INSTANTIATE_TEST_SUITE_P (CorruptFlac, PadUnreadableMedia,
                          ::testing::Values (UnreadableMediaCase { "GarbageAfterAValidHeader", true },
                                             UnreadableMediaCase { "CutOffInsideTheFirstFrame", false }),
                          [] (const ::testing::TestParamInfo<UnreadableMediaCase>& info) { return std::string (info.param.name); });
