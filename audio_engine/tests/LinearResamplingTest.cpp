/*
 * Holds the linear resampler against JUCE's ResamplingAudioSource and tests its special
 * situations: ratio 1, blocks longer than prepared, silence after sound and rendering before
 * prepareToPlay. The input is a tone whose samples depend only on channel and position, so
 * separate sources give identical streams and the read position tells how much input was taken.
 * Resamplers carry state from block to block, so most tests run a sequence of blocks and compare
 * the whole stream rather than one block.
 */
#include "audio_engine/sources/LinearResamplingAudioSource.h"
#include "audio_engine/sources/PlaybackStages.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorx;

namespace
{
/** Two tones per channel, one low and one near the Nyquist frequency so the low-pass has
    something to remove; reads forward from its position. */
class ToneSource : public juce::PositionableAudioSource
{
public:
    // A pure function of channel and position, so a test can work out any input sample on its own.
    // The tones at 2.9 and 2.5 radians per sample lie close to the Nyquist limit of pi.
    static float value (int channel, juce::int64 p)
    {
        const auto x = static_cast<double> (p);
        return static_cast<float> (channel == 0 ? 0.5 * std::sin (0.013 * x) + 0.3 * std::sin (2.9 * x)
                                                : 0.4 * std::cos (0.021 * x) - 0.2 * std::sin (2.5 * x + 1.0));
    }

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        // Fills as many channels as the buffer has; those after the first share the second tone.
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
        {
            float* row = info.buffer->getWritePointer (c, info.startSample);
            for (int i = 0; i < info.numSamples; ++i)
                row[i] = silent ? 0.0f : value (c, position + i);
        }
        // Moves on even when silent, so the position keeps counting the input taken.
        position += info.numSamples;
    }
    void setNextReadPosition (juce::int64 p) override { position = p; }
    juce::int64 getNextReadPosition() const override { return position; }
    // Far beyond what the tests read, and half the maximum leaves room for adding to it without
    // overflow.
    juce::int64 getTotalLength() const override { return std::numeric_limits<juce::int64>::max() / 2; }
    bool isLooping() const override { return false; }

    juce::int64 position = 0;
    bool silent = false;
};

struct RatioCase
{
    // Used as the test's name, so it may hold only letters and digits.
    const char* name;
    // Input samples taken per output sample: media at 48000 played at 44100 gives about 1.088.
    double ratio;
    std::vector<int> blocks; // block lengths, used in turn
};

class LinearResampling : public ::testing::TestWithParam<RatioCase>
{
};
} // namespace

// JUCE's resampler is the reference: same interpolation, same filter, only the order of the
// arithmetic differs, so the two agree to float rounding, through seeks and odd block lengths.
TEST_P (LinearResampling, MatchesJucesResamplerSampleForSample)
{
    const auto& c = GetParam();
    ToneSource referenceInput, input;
    // With false the reference does not delete its input, which lives on the stack here.
    juce::ResamplingAudioSource reference (&referenceInput, false, 2);
    LinearResamplingAudioSource resampler (&input, 2);
    // The ratio comes before prepareToPlay because JUCE's resampler sizes its buffer from it
    // there.
    reference.setResamplingRatio (c.ratio);
    resampler.setResamplingRatio (c.ratio);
    reference.prepareToPlay (512, 44100.0);
    resampler.prepareToPlay (512, 44100.0);

    float worst = 0.0f;
    int compared = 0;
    for (int b = 0; b < 90; ++b)
    {
        if (b == 60)
        {
            // A seek: both forget what they hold and continue from the new input position.
            referenceInput.setNextReadPosition (123457);
            input.setNextReadPosition (123457);
            reference.flushBuffers();
            resampler.flushBuffers();
        }
        // The lengths repeat in turn: { 512, 1, 77 } gives 512, 1, 77, 512, 1 and so on.
        const int n = c.blocks[static_cast<std::size_t> (b) % c.blocks.size()];
        // The block starts at sample 7. The comparison includes the seven cleared samples before
        // it, so writing ahead of the start sample would show.
        juce::AudioBuffer<float> expected (2, n + 7), actual (2, n + 7);
        expected.clear();
        actual.clear();
        reference.getNextAudioBlock (juce::AudioSourceChannelInfo (&expected, 7, n));
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&actual, 7, n));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n + 7; ++i)
            {
                worst = std::max (worst, std::abs (expected.getSample (ch, i) - actual.getSample (ch, i)));
                ++compared;
            }
        // Equal output is not enough: both must also have taken the same amount of input, or they
        // would drift apart after a ratio change or a seek.
        EXPECT_EQ (input.position, referenceInput.position) << "block " << b;
    }
    // Keeps the test from passing on too few samples, since `worst` starts at 0.
    EXPECT_GT (compared, 10000);
    EXPECT_LT (worst, 1.0e-6f);
}

// Ratios on both sides of 1, some very close to it: 1.00005 takes one extra input sample in about
// 20000 output samples. Lengths such as 1000, 1500 and 2048 exceed the 512 that was prepared.
INSTANTIATE_TEST_SUITE_P (Ratios, LinearResampling,
                          ::testing::Values (RatioCase { "MediaAt48kOn44k1", 48000.0 / 44100.0, { 512 } },
                                             RatioCase { "MediaAt44k1On48k", 44100.0 / 48000.0, { 512 } },
                                             RatioCase { "Unity", 1.0, { 512, 100 } },
                                             RatioCase { "JustAboveUnity", 1.00005, { 512, 1, 77 } },
                                             RatioCase { "JustBelowUnity", 0.99995, { 512, 3 } },
                                             RatioCase { "HalfSpeed", 0.5, { 256, 512, 13 } },
                                             RatioCase { "DoubleSpeed", 2.0, { 512, 1000 } },
                                             RatioCase { "MediaAt96kOn32k", 3.0, { 480, 2048, 1 } },
                                             RatioCase { "OddRatioLongBlocks", 1.37, { 1500, 7, 512 } }),
                          [] (const auto& info) { return std::string (info.param.name); });

// Media at the output's rate is handed through as it is, whatever the block lengths.
TEST (LinearResampling, AtRatioOneGivesTheInputItself)
{
    ToneSource input;
    LinearResamplingAudioSource resampler (&input, 2);
    resampler.setResamplingRatio (1.0);
    resampler.prepareToPlay (512, 44100.0);
    juce::int64 expectedPosition = 0;
    for (const int n : { 512, 1, 77, 1000, 13, 512 })
    {
        juce::AudioBuffer<float> actual (2, n);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (&actual, 0, n));
        // Exact equality: no filter, interpolation or delay may touch the samples at ratio 1, not
        // even in the block of 1000, which is longer than prepared.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ASSERT_EQ (actual.getSample (ch, i), ToneSource::value (ch, expectedPosition + i)) << "block of " << n << ", sample " << i;
        expectedPosition += n;
    }
}

TEST (LinearResampling, ABlockLongerThanPreparedAllocatesNothingAndContinuesTheStream)
{
    PositionableResamplingAudioSource longBlocks (new ToneSource(), true, 48000.0);
    PositionableResamplingAudioSource shortBlocks (new ToneSource(), true, 48000.0);
    longBlocks.prepareToPlay (256, 44100.0);
    shortBlocks.prepareToPlay (256, 44100.0);

    juce::AudioBuffer<float> one (2, 256 * 8), parts (2, 256 * 8);
    // A block of the prepared length first, so the long read below has to continue a stream that
    // is already running.
    longBlocks.getNextAudioBlock (juce::AudioSourceChannelInfo (&one, 0, 256));
    long allocations = 0;
    {
        // The count is read inside this scope, before the assertions, which may allocate memory
        // themselves.
        fixtures::AllocationCounter counter;
        // 1792 samples, seven times the prepared length.
        longBlocks.getNextAudioBlock (juce::AudioSourceChannelInfo (&one, 256, 256 * 7));
        allocations = counter.count();
    }
    // The same 2048 samples in eight blocks of the prepared length serve as the reference.
    for (int b = 0; b < 8; ++b)
        shortBlocks.getNextAudioBlock (juce::AudioSourceChannelInfo (&parts, 256 * b, 256));

    EXPECT_EQ (allocations, 0);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 256 * 8; ++i)
            ASSERT_NEAR (one.getSample (ch, i), parts.getSample (ch, i), 1.0e-6f) << "channel " << ch << " sample " << i;
}

// The low-pass tail after the input stops must end in true zeros, never in denormals.
TEST (LinearResampling, ATailDiesToExactZeros)
{
    // If the processor flushed denormals to zero, it would hide a tail that never quite ends.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double ratio : { 48000.0 / 44100.0, 44100.0 / 48000.0 })
    {
        ToneSource input;
        LinearResamplingAudioSource resampler (&input, 2);
        resampler.setResamplingRatio (ratio);
        resampler.prepareToPlay (512, 44100.0);
        juce::AudioBuffer<float> out (2, 512);
        resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        // Makes sure the filter holds real signal before the input goes silent.
        EXPECT_GT (out.getMagnitude (0, 512), 0.1f);

        input.silent = true;
        // Each block overwrites the last, so the check below sees the third one. The tail has the
        // first two, 1024 samples, to die out.
        for (int b = 0; b < 3; ++b)
            resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                ASSERT_EQ (out.getSample (ch, i), 0.0f) << "ratio " << ratio << " channel " << ch << " sample " << i;
    }
}

TEST (LinearResampling, RendersSilenceUntilPrepared)
{
    ToneSource input;
    LinearResamplingAudioSource resampler (&input, 2);
    juce::AudioBuffer<float> out (2, 64);
    // Filled with ones, so the silence has to be written and cannot be left over from the buffer.
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (out.getWritePointer (ch), 1.0f, 64);
    resampler.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
    EXPECT_EQ (out.getMagnitude (0, 64), 0.0f);
    // An unprepared resampler must not take input either, or playback would later start too far
    // on.
    EXPECT_EQ (input.position, 0);
}

// At ratio 1 a stereo output takes the input straight in, while an output with a channel
// more goes through the resampler's own buffer: both must give the same samples and leave
// the input at the same place, block after block and across ratio changes either way.
TEST (LinearResampling, AtRatioOneTheDirectRenderMatchesTheBufferedOne)
{
    struct Step
    {
        double ratio;
        int frames;
    };
    // Starts with lengths at ratio 1 from 1 to 1000, then leaves ratio 1 in both directions and
    // returns to it. At 0.5, 129 frames advance the input by 64.5 samples, so the step after it
    // begins between two input samples.
    const std::vector<Step> steps { { 1.0, 512 }, { 1.0, 1 }, { 1.0, 3 }, { 1.0, 4 }, { 1.0, 77 }, { 1.0, 1000 }, { 1.0, 600 },
                                    { 0.5, 129 }, { 1.0, 256 },  { 1.0, 256 },  { 2.0, 100 }, { 1.0, 512 }, { 1.00005, 300 },
                                    { 1.0, 512 }, { 0.99995, 50 }, { 1.0, 512 }, { 1.0, 2 } };
    ToneSource directInput, bufferedInput;
    // Both are built for two channels. Only the output's channel count decides which path is
    // taken.
    LinearResamplingAudioSource direct (&directInput, 2), buffered (&bufferedInput, 2);
    direct.prepareToPlay (512, 44100.0);
    buffered.prepareToPlay (512, 44100.0);
    int index = 0;
    for (const auto& step : steps)
    {
        direct.setResamplingRatio (step.ratio);
        buffered.setResamplingRatio (step.ratio);
        // Eight cleared samples on either side of the block reveal writes outside it. The third
        // channel is there to force the buffered path and is not compared.
        juce::AudioBuffer<float> stereo (2, step.frames + 16), three (3, step.frames + 16);
        stereo.clear();
        three.clear();
        direct.getNextAudioBlock (juce::AudioSourceChannelInfo (&stereo, 8, step.frames));
        buffered.getNextAudioBlock (juce::AudioSourceChannelInfo (&three, 8, step.frames));
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < step.frames + 16; ++i)
                ASSERT_EQ (stereo.getSample (ch, i), three.getSample (ch, i)) << "step " << index << ", channel " << ch << ", sample " << i;
        ASSERT_EQ (directInput.position, bufferedInput.position) << "step " << index;
        ++index;
    }
}
