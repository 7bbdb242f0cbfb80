/*
 * Renders the same looped passage through MediaSource and through a chain of separate stages, and
 * requires the two outputs to agree sample by sample. In the reference chain, samples pass from
 * the reader through smoothing, reversing, looping and stuttering to the resampler. A table of
 * rates, directions, regions and stutter settings feeds one parameterised test. Both sides need
 * the same region, direction and seek before the first block is compared.
 */
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/sources/LoopingAudioSource.h"
#include "audio_engine/sources/MediaSource.h"
#include "audio_engine/sources/PlaybackStages.h"
#include "audio_engine/tests/TestSupport.h"

#include <gtest/gtest.h>

using namespace vorx;

namespace
{
constexpr double mediaRate = 48000.0;
// About 8.3 s at 48 kHz. The furthest region in the table ends at 3.006 s, sample 144288, so it
// lies well inside the media.
constexpr juce::int64 mediaLength = 400000;

struct ChainCase
{
    const char* name;
    double outputRate;
    bool reversed;
    MediaRegion region;
    bool stutter;
};

/** The chain put together by hand from its stages, topped with JUCE's own resampler: the
    plain form of what MediaSource renders. */
struct ReferenceChain
{
    // Every stage is built on the address of the member before it, so the declaration order below
    // is also the order of construction and must follow the chain.
    explicit ReferenceChain (const ChainCase& c)
        : reader (mediaLength, mediaRate),
          smoothing (&reader, false),
          reverser (&smoothing, false),
          looper (&reverser, false),
          stutterer (&looper, false),
          resampler (&stutterer, false, 2),
          ratio (mediaRate / c.outputRate)
    {
        stutterer.setDefaultStutterLength();
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (512, c.outputRate);
        const int start = juce::roundToInt (mediaRate * c.region.startMs / 1000.0);
        // The end is rounded from the summed milliseconds, not from the length alone: 1000 ms plus
        // 150 ms gives a loop from 48000 to 55200. The jmax below keeps the end from falling
        // before the start.
        const int end = juce::roundToInt ((c.region.startMs + c.region.lengthMs) * mediaRate / 1000.0);
        looper.setLoopStart (start);
        looper.setLoopEnd (start + juce::jmax (0, end - start));
        looper.enableLooping();
        reverser.setReversed (c.reversed);
    }

    void setNextReadPosition (juce::int64 p)
    {
        // Drops input buffered from the old position, which would otherwise be heard first after
        // the seek.
        resampler.flushBuffers();
        // The position arrives in output samples. At 44100 Hz, 48069 becomes media sample 52320;
        // the added 0.5 turns the truncating cast into rounding.
        stutterer.setNextReadPosition (static_cast<juce::int64> (static_cast<double> (p) * ratio + 0.5));
    }

    fixtures::RampReader reader;
    SmoothingAudioFormatReaderSource smoothing;
    ReversibleAudioSourceAdapter reverser;
    LoopingAudioSource looper;
    StutteringAudioSource stutterer;
    juce::ResamplingAudioSource resampler;
    double ratio;
};

class PlaybackChain : public ::testing::TestWithParam<ChainCase>
{
};
} // namespace

// The media source's chain must sound as the plain chain does, at every rate, in both
// directions, across loop wraps with their fades, and while stuttering.
TEST_P (PlaybackChain, RendersWhatThePlainChainRenders)
{
    const auto& c = GetParam();
    MediaSource source (new ExtendedAudioFormatReader (new fixtures::RampReader (mediaLength, mediaRate), true, true, false));
    source.prepareToPlay (512, c.outputRate);
    source.setRegion (c.region);
    source.startLooping();
    source.setReversed (c.reversed);
    ReferenceChain reference (c);

    const juce::int64 startOutput = juce::roundToInt ((c.region.startMs + c.region.lengthMs * 0.6) / 1000.0 * c.outputRate);
    source.setNextReadPosition (startOutput);
    reference.setNextReadPosition (startOutput);
    // Stuttering starts after the seek on both sides, so both slices begin at the same position.
    if (c.stutter)
    {
        source.setStuttering (true);
        reference.stutterer.startStutter();
    }

    float worst = 0.0f, level = 0.0f;
    juce::AudioBuffer<float> actual (2, 512), expected (2, 512);
    for (int b = 0; b < 60; ++b)
    {
        source.getNextAudioBlock (juce::AudioSourceChannelInfo (actual));
        reference.resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (expected));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                worst = std::max (worst, std::abs (actual.getSample (ch, i) - expected.getSample (ch, i)));
                level = std::max (level, std::abs (expected.getSample (ch, i)));
            }
    }
    // The limit below scales with the level, so the reference must carry real signal. With a peak
    // of 0.5 the largest difference allowed is just under 5e-7.
    EXPECT_GT (level, 0.01f);
    // A few float roundings of the signal's level, no more.
    EXPECT_LT (worst, 1.0e-6f * level);
}

// The ratios run from 0.5 at 96000 Hz to 1.5 at 32000 Hz. There, one block takes 768 media samples
// and wraps the 288-sample loop more than once.
INSTANTIATE_TEST_SUITE_P (Chain, PlaybackChain,
                          ::testing::Values (ChainCase { "DownForward", 44100.0, false, { 1000.0, 150.0 }, false },
                                             ChainCase { "DownReversed", 44100.0, true, { 1000.0, 150.0 }, false },
                                             ChainCase { "UnityForward", 48000.0, false, { 2000.0, 40.0 }, false },
                                             ChainCase { "UpReversed", 96000.0, true, { 500.0, 300.0 }, false },
                                             ChainCase { "FarDownShortLoop", 32000.0, false, { 3000.0, 6.0 }, false },
                                             ChainCase { "ShortLoopReversed", 44100.0, true, { 3000.0, 6.0 }, false },
                                             ChainCase { "StutterForward", 44100.0, false, { 1000.0, 500.0 }, true },
                                             ChainCase { "StutterReversedUp", 88200.0, true, { 1000.0, 500.0 }, true }),
                          [] (const auto& info) { return std::string (info.param.name); });
