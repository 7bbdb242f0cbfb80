#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/tests/ScratchTestSupport.h"
#include "effects/zelp/Backend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace vorx;

namespace scratch_channel_copy_tests
{
using fixtures::MixedMagnitudeInput;

using CopyStep = fixtures::SpeedStep;

struct CopyCase
{
    const char* name;
    int block;
    int channels;
    std::vector<CopyStep> steps;
};

/** What the stage leaves: the block's rows (with the frames around the rendered region),
    the requests to the input and, after each block, the frames consumed, the read
    position and the gain. */
struct StageRender
{
    std::vector<float> rows[2];
    std::vector<int> requests;
    std::vector<double> consumed, positions;
    std::vector<float> gains;
};

constexpr int margin = 7;     // frames before and after the rendered region of each block
constexpr float untouched = -123.25f;

StageRender renderStage (const CopyCase& run, bool intoChannels)
{
    MixedMagnitudeInput input (true);
    ScratchAudioSource stage (&input, false);
    stage.setCopyIntoChannels (intoChannels);
    stage.prepareToPlay (run.block, 44100.0);
    juce::AudioBuffer<float> buffer (run.channels, run.block + 2 * margin);
    StageRender result;
    for (const auto& step : run.steps)
    {
        stage.setSpeed (step.speed, step.glideMs);
        if (step.gainOverride >= 0.0f)
            stage.setGainSpeedOverride (step.gainOverride);
        else
            stage.clearGainSpeedOverride();
        for (int done = 0; done < step.frames; done += run.block)
        {
            const int n = std::min (run.block, step.frames - done);
            for (int c = 0; c < run.channels; ++c)
                juce::FloatVectorOperations::fill (buffer.getWritePointer (c), untouched, buffer.getNumSamples());
            stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, margin, n));
            for (int c = 0; c < run.channels; ++c)
                result.rows[c].insert (result.rows[c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n + 2 * margin);
            result.consumed.push_back (stage.getMethod().takeAdvancedFrames());
            result.positions.push_back (stage.getMethod().getReadPosition());
            result.gains.push_back (stage.getMethod().getGain().getCurrentGain());
        }
    }
    result.requests = input.requests;
    return result;
}

/** The case and the sample primitives' mode (0 plain, 1 optimised): their denormal guards
    differ, and each must give the same frames whether it runs on rows or interleaved. */
class CopyIntoChannels : public ::testing::TestWithParam<std::tuple<CopyCase, int>>
{
protected:
    void SetUp() override
    {
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (std::get<1> (GetParam())));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::int32_t previousMode = 0;
};

// A run copied straight into the block's channels gives what rendering it interleaved and
// taking the channels apart gives, to the last bit, asks the input for the same frames, and
// leaves the same history: the glides and filtered runs after a copy sound as before.
TEST_P (CopyIntoChannels, RendersAsInterleavedToTheLastBit)
{
    const auto& run = std::get<0> (GetParam());
    const auto rows = renderStage (run, true);
    const auto interleaved = renderStage (run, false);
    for (int c = 0; c < run.channels; ++c)
    {
        const auto& got = rows.rows[c];
        const auto& want = interleaved.rows[c];
        ASSERT_EQ (got.size(), want.size());
        for (std::size_t i = 0; i < got.size(); ++i)
            ASSERT_EQ (got[i], want[i]) << run.name << " channel " << c << " sample " << i;
    }
    EXPECT_EQ (rows.requests, interleaved.requests);
    EXPECT_EQ (rows.consumed, interleaved.consumed);
    EXPECT_EQ (rows.positions, interleaved.positions);
    EXPECT_EQ (rows.gains, interleaved.gains);
}

constexpr float noOverride = -1.0f;

INSTANTIATE_TEST_SUITE_P (Table, CopyIntoChannels, ::testing::Combine (::testing::Values (
    CopyCase { "CopiesAroundAStop", 512, 2, {
        { 1.0f, 0.0f, 6000, noOverride }, { 0.0f, 0.0f, 1000, noOverride }, { 1.0f, 0.0f, 2000, noOverride } } },
    CopyCase { "CopyThenGlide", 256, 2, {
        { 1.0f, 0.0f, 3000, noOverride }, { 1.4f, 30.0f, 4000, noOverride }, { 0.6f, 0.0f, 2000, noOverride } } },
    CopyCase { "GlideThenCopy", 1000, 2, {
        { 0.8f, 0.0f, 2000, noOverride }, { 1.0f, 40.0f, 6000, noOverride }, { 2.5f, 0.0f, 3000, noOverride },
        { 1.0f, 25.0f, 4000, noOverride } } },
    CopyCase { "ShortBlocksOntoUnityBetweenFrames", 64, 2, {
        { 0.73f, 0.0f, 1000, noOverride }, { 1.0f, 0.0f, 2000, noOverride }, { 0.0f, 0.0f, 500, noOverride },
        { 1.0f, 0.0f, 1500, noOverride }, { 20.0f, 0.0f, 700, noOverride }, { 1.0f, 3.0f, 2000, noOverride } } },
    CopyCase { "GainsThatRampOverCopies", 256, 2, {
        { 1.0f, 0.0f, 1500, 0.3f }, { 1.0f, 0.0f, 1500, 1.0e-30f }, { 1.0f, 0.0f, 1500, noOverride } } },
    CopyCase { "MonoBlock", 512, 1, {
        { 1.0f, 0.0f, 3000, noOverride }, { 0.5f, 20.0f, 3000, noOverride }, { 1.0f, 10.0f, 3000, noOverride },
        { 1.0f, 0.0f, 2000, 0.7f } } }),
    ::testing::Values (0, 1)),
    [] (const auto& info) { return std::string (std::get<0> (info.param).name) + "_Mode" + std::to_string (std::get<1> (info.param)); });
} // namespace scratch_channel_copy_tests
