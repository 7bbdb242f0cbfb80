#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/SourceConnectors.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace
{
struct RenderCase
{
    bool streamed;
    bool reversed;
    bool stutter;
    double outputRate;
};

class RenderPath : public ::testing::TestWithParam<RenderCase>
{
};
} // namespace

TEST_P (RenderPath, AllocatesNothingOnceRunning)
{
    const auto& c = GetParam();
    auto* file = new fixtures::RampReader (400000);
    auto* reader = c.streamed ? static_cast<ExtendedAudioFormatReader*> (new ExtendedStreamedAudioFormatReader (file))
                              : new ExtendedAudioFormatReader (file, true, true, false);
    MediaSource source (reader);
    ReversibleAudioSourceConnector connector;
    connector.prepareToPlay (512, c.outputRate);
    connector.setSource (&source, true);
    source.setRegion ({ 100.0, 600.0 });
    source.startLooping();
    source.setReversed (c.reversed);
    source.setNextReadPosition (c.reversed ? 20000 : 5000);
    source.setStuttering (c.stutter);

    juce::AudioBuffer<float> block (2, 512);
    juce::AudioSourceChannelInfo info (block);
    for (int i = 0; i < 20; ++i)
        connector.getNextAudioBlock (info);

    long allocations = 0;
    float energy = 0.0f;
    {
        fixtures::AllocationCounter counter;
        for (int i = 0; i < 400; ++i)
        {
            connector.getNextAudioBlock (info);
            energy += block.getMagnitude (0, 512);
        }
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (energy, 0.0f);
    connector.setSource (nullptr, false);
}

INSTANTIATE_TEST_SUITE_P (Chain, RenderPath,
                          ::testing::Values (RenderCase { false, false, false, 44100.0 }, RenderCase { false, true, false, 48000.0 },
                                             RenderCase { false, false, true, 44100.0 }, RenderCase { true, false, false, 44100.0 },
                                             RenderCase { true, true, false, 48000.0 }, RenderCase { true, false, true, 32000.0 }));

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
    EXPECT_EQ (source.getTotalLength(), 88200);
    source.setNextReadPosition (20000);
    juce::AudioBuffer<float> played (2, 512 * 40);
    for (int b = 0; b < 40; ++b)
    {
        juce::AudioBuffer<float> block (played.getArrayOfWritePointers(), 2, b * 512, 512);
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (block));
    }
    EXPECT_NEAR (fixtures::estimateFrequency (played.getReadPointer (0, 512), 512 * 39, 44100.0), 441.0, 1.0);
    EXPECT_NEAR (fixtures::peakLevel (played.getReadPointer (1, 512), 512 * 39), 0.5f, 0.01f);
    EXPECT_EQ (source.getNextReadPosition(), 20000 + 512 * 40);
}
