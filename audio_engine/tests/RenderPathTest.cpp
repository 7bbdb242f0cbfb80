/*
 * Checks playback from a reader through MediaSource to the output block, in two ways. The
 * parameterised test runs nine mixes of reader kind and play mode on a thread marked as realtime,
 * pulling blocks through a connector while allocations and blocking locks are counted. The second
 * test pulls a tone straight from the source and measures pitch, level and read position. Both
 * first wait for the reader to report itself complete, since background loading would otherwise
 * mix with the measurement.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/SourceConnectors.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace
{
enum class Media
{
    inMemory, // whole in memory, read through the asynchronous reader
    cached,   // decoded into the cache in the background
    streamed  // read from disk through the read-ahead buffering stage
};

struct RenderCase
{
    Media media;
    bool reversed;
    bool stutter;
    double outputRate;
};

std::string describe (const ::testing::TestParamInfo<RenderCase>& info)
{
    const auto& c = info.param;
    const char* media = c.media == Media::inMemory ? "InMemory" : c.media == Media::cached ? "Cached" : "Streamed";
    const char* play = c.stutter ? "Stuttering" : c.reversed ? "Reversed" : "Forward";
    // Gives names such as InMemoryReversedAt48000. googletest takes only letters, digits and
    // underscores here, so the rate is cut to a whole number to keep the decimal point out;
    // stutter wins over reversed.
    return std::string (media) + play + "At" + std::to_string (static_cast<int> (c.outputRate));
}

class RenderPath : public ::testing::TestWithParam<RenderCase>
{
protected:
    static ExtendedAudioFormatReader* makeReader (Media media)
    {
        auto* file = new fixtures::RampReader (400000);
        switch (media)
        {
            case Media::inMemory: return new ExtendedAudioFormatReader (file, true, true, false);
            case Media::cached: return new ExtendedCachedAudioFormatReader (file, -1);
            case Media::streamed: return new ExtendedStreamedAudioFormatReader (file);
        }
        return nullptr;
    }
};
} // namespace

TEST_P (RenderPath, NeitherAllocatesNorWaitsForALockOnceRunning)
{
    const auto& c = GetParam();
    auto* reader = makeReader (c.media);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { bool complete = false; reader->getLoadedFraction (complete); return complete; }, 10000));
    MediaSource source (reader);
    ReversibleAudioSourceConnector connector;
    connector.prepareToPlay (512, c.outputRate);
    connector.setSource (&source, true);
    source.setRegion ({ 100.0, 600.0 });
    source.startLooping();
    source.setReversed (c.reversed);
    // Both starts lie inside the region: 100 to 600 ms is 4,800 to 28,800 samples at 48 kHz and
    // 3,200 to 19,200 at 32 kHz, where only the start at 5,000 is used.
    source.setNextReadPosition (c.reversed ? 20000 : 5000);
    source.setStuttering (c.stutter);

    juce::AudioBuffer<float> block (2, 512);
    juce::AudioSourceChannelInfo info (block);
    long allocations = 0;
    std::int64_t blockingLocks = 0;
    float energy = 0.0f;
    {
        const core::ScopedRealtimeThread renderThread;
        // Taken before the warm-up, so blocking locks in the first 20 blocks count too, whereas
        // allocations are counted only for the 400 blocks after them.
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        for (int i = 0; i < 20; ++i)
            connector.getNextAudioBlock (info);

        fixtures::AllocationCounter counter;
        // 204,800 samples are about 8.5 times the 24,000 of the region at 48 kHz, so the loop's
        // wrap falls inside the measured stretch.
        for (int i = 0; i < 400; ++i)
        {
            connector.getNextAudioBlock (info);
            energy += block.getMagnitude (0, 512);
        }
        allocations = counter.count();
        blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingLocks, 0);
    // Guards against a pass for the wrong reason: a chain that gave only silence could also do
    // without allocations and locks.
    EXPECT_GT (energy, 0.0f);
    connector.setSource (nullptr, false);
}

INSTANTIATE_TEST_SUITE_P (Chain, RenderPath,
                          ::testing::Values (RenderCase { Media::inMemory, false, false, 44100.0 }, RenderCase { Media::inMemory, true, false, 48000.0 },
                                             RenderCase { Media::inMemory, false, true, 44100.0 }, RenderCase { Media::cached, false, false, 44100.0 },
                                             RenderCase { Media::cached, true, false, 48000.0 }, RenderCase { Media::cached, false, true, 32000.0 },
                                             RenderCase { Media::streamed, false, false, 44100.0 }, RenderCase { Media::streamed, true, false, 48000.0 },
                                             RenderCase { Media::streamed, false, true, 32000.0 }),
                          describe);

TEST (MediaSourceOverAFile, PlaysACachedToneAtTheOutputRateWithItsPitchAndLevel)
{
    fixtures::TempFolder temp;
    const auto file = temp.file ("tone.wav");
    ASSERT_TRUE (fixtures::writeWithJuce (file, "wav", fixtures::makeTone (441.0, 0.5f, 48000.0, 96000), 48000.0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    auto* cached = new ExtendedCachedAudioFormatReader (formats.createReaderFor (file), -1);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { bool complete = false; cached->getLoadedFraction (complete); return complete; }, 10000));

    MediaSource source (cached);
    source.prepareToPlay (512, 44100.0);
    source.setRegion ({ 0.0, source.getTotalLengthMs() });
    // 96,000 samples at 48 kHz are 2 s, or 88,200 at the output rate. The length counts output
    // samples, so prepareToPlay has to come first.
    EXPECT_EQ (source.getTotalLength(), 88200);
    source.setNextReadPosition (20000);
    juce::AudioBuffer<float> played (2, 512 * 40);
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> block (played.getArrayOfWritePointers(), 2, b * 512, 512);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }
    // The first block is left out. Without rate conversion the 48 kHz tone would show up at 441 x
    // 44100 / 48000 = 405 Hz, far outside the tolerance.
    EXPECT_NEAR (fixtures::estimateFrequency (played.getReadPointer (0, 512), 512 * 39, 44100.0), 441.0, 1.0);
    EXPECT_NEAR (fixtures::peakLevel (played.getReadPointer (1, 512), 512 * 39), 0.5f, 0.01f);
    EXPECT_EQ (source.getNextReadPosition(), 20000 + 512 * 40);
}
