#include "audio_engine/sources/LoopingAudioSource.h"
#include "engine/graph/processors/tests/RecordSampleTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using recsample_test::maxDifference;
using recsample_test::RecordSampleRig;

struct RecordSampleJoinCase
{
    double rate;
    int preparedBlock;
    int block;
};

/** Every pass of a media fades in over its first samples and out over its last (the media
    source's smoothing and looping stages), so comparisons leave these out. */
constexpr int recordSampleEdgeFade = vorx::SmoothingAudioFormatReaderSource::maxFadeSamples;

/** Normalised correlation of two series: 1 when one is the other scaled. What the pad
    renders may run a sample or two off the take while it keeps the loop on the clock (its
    phase alignment nudges its speed), so the tests compare shapes, not samples. */
double recordSampleCorrelation (const std::vector<float>& a, const std::vector<float>& b)
{
    double ab = 0.0, aa = 0.0, bb = 0.0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    {
        ab += static_cast<double> (a[i]) * b[i];
        aa += static_cast<double> (a[i]) * a[i];
        bb += static_cast<double> (b[i]) * b[i];
    }
    return aa > 0.0 && bb > 0.0 ? ab / std::sqrt (aa * bb) : 0.0;
}

/** A sine of 20 whole cycles per take of one beat at 120 bpm, so the material itself joins
    smoothly from the end of a take to the start of the next. */
void recordSampleUseSine (RecordSampleRig& rig, int length)
{
    const double step = juce::MathConstants<double>::twoPi * 20.0 / length;
    rig.input = [step] (int, std::int64_t i) { return static_cast<float> (0.2 * std::sin (step * static_cast<double> (i))); };
}

TEST (RecordSampleJoin, ThePadPlaysEachTakeFromTheJoinOnWithoutAGapOrAStep)
{
    // Takes of exactly one beat (the prepared block divides it); the blocks of the first two
    // cases end takes inside a block.
    const RecordSampleJoinCase cases[] = { { 44100.0, 441, 100 }, { 48000.0, 480, 37 }, { 44100.0, 315, 315 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, prepared " + juce::String (c.preparedBlock) + ", blocks of " + juce::String (c.block));
        RecordSampleRig rig (c.rate, c.preparedBlock);
        const int length = static_cast<int> (c.rate / 2.0);
        recordSampleUseSine (rig, length);
        rig.keepOutput = true;
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
        ASSERT_EQ (rig.recorder.getTakeLength(), length);
        rig.recorder.beginRecording();
        const auto takes = recsample_test::recordTakes (rig, c.block, 4);
        ASSERT_EQ (takes.size(), 4u);

        const float materialStep = 0.2f * static_cast<float> (juce::MathConstants<double>::twoPi * 20.0 / length);
        for (size_t t = 2; t < takes.size(); ++t)
        {
            // Take t is every earlier take's input played by the pad, plus its own.
            std::vector<float> recorded, expected;
            for (int i = recordSampleEdgeFade; i < length - recordSampleEdgeFade; ++i)
            {
                recorded.push_back (takes[t].getSample (0, i));
                float sum = 0.0f;
                for (size_t k = 1; k <= t; ++k)
                    sum += rig.input (0, static_cast<std::int64_t> (k - 1) * length + i);
                expected.push_back (sum);
            }
            EXPECT_GT (recordSampleCorrelation (recorded, expected), 0.99) << "take " << t;

            // What the pad rendered over the take's span (the blocks, overwritten with it):
            // the previous take from its first sample, no silent block, no step beyond the
            // material's own and the passes' fades.
            const float amplitude = static_cast<float> (t - 1) * 0.2f;
            const float largestStep = 2.0f * (static_cast<float> (t - 1) * materialStep + amplitude / static_cast<float> (recordSampleEdgeFade - 40));
            std::vector<float> heard, previous;
            // A block is silent when it holds far less than the take, faded in over its first
            // samples and out over its last, would give.
            float blockPeak = 0.0f, blockExpectedPeak = 0.0f;
            for (int i = 1; i < length; ++i)
            {
                const auto s = static_cast<std::int64_t> (t - 1) * length + i;
                if (s % c.block == 0)
                {
                    ASSERT_GE (blockPeak, 0.5f * blockExpectedPeak - 1.0e-3f) << "silent block before take " << t << " sample " << i;
                    blockPeak = blockExpectedPeak = 0.0f;
                }
                if (! recsample_test::overwrittenWithPad (s, c.block, length) || ! recsample_test::overwrittenWithPad (s - 1, c.block, length))
                    continue;
                const float sample = rig.output[0][static_cast<size_t> (s)];
                const float fade = juce::jmin (1.0f, static_cast<float> (juce::jmin (i, length - i)) / static_cast<float> (recordSampleEdgeFade));
                blockPeak = juce::jmax (blockPeak, std::abs (sample));
                blockExpectedPeak = juce::jmax (blockExpectedPeak, fade * std::abs (takes[t - 1].getSample (0, i)));
                ASSERT_LE (std::abs (sample - rig.output[0][static_cast<size_t> (s - 1)]), largestStep) << "take " << t << " sample " << i;
                heard.push_back (sample);
                previous.push_back (takes[t - 1].getSample (0, i));
            }
            EXPECT_GT (recordSampleCorrelation (heard, previous), 0.99) << "take " << t;
        }
        rig.recorder.cancelRecording();
    }
}

TEST (RecordSampleJoin, ThePadLoopsASingleTakeFromItsStartInTheBlockThatEndsIt)
{
    RecordSampleRig rig (48000.0, 480);
    const int length = 24000;
    recordSampleUseSine (rig, length);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, false, false));
    rig.recorder.beginRecording();
    rig.renderSamples (length, 480);
    std::vector<float> heard;
    rig.afterBlock = [&] { heard.insert (heard.end(), rig.padBlock.getReadPointer (0), rig.padBlock.getReadPointer (0) + rig.padBlock.getNumSamples()); };
    // The block that installs the take: the pad's column renders it from its first sample.
    for (int b = 0; b < 60; ++b)
    {
        rig.renderBlock (480);
        rig.recorder.dispatchPendingChange();
    }
    EXPECT_FALSE (rig.recorder.isBusy());
    const auto take = rig.readPadMedia();
    ASSERT_EQ (take.getNumSamples(), length);
    ASSERT_EQ (heard.size(), static_cast<size_t> (60 * 480));
    // The block that ends the recording restarts the pad (its recording switch went off),
    // which may ramp that block in; it is not silent, and from the next block on the pad
    // plays the take sample for sample, looping it.
    float firstPeak = 0.0f;
    for (size_t i = 0; i < 480; ++i)
        firstPeak = juce::jmax (firstPeak, std::abs (heard[i]));
    EXPECT_GT (firstPeak, 0.05f);
    std::vector<float> looped (heard.begin() + 480, heard.end()), expected;
    for (size_t i = 480; i < heard.size(); ++i)
        expected.push_back (take.getSample (0, static_cast<int> (i % static_cast<size_t> (length))));
    EXPECT_GT (recordSampleCorrelation (looped, expected), 0.99);
}
} // namespace
