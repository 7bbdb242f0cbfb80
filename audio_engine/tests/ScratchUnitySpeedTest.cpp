#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/scratch/ScratchMethod.h"
#include "audio_engine/tests/ScratchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace vorx;

namespace scratch_unity_speed_tests
{
using fixtures::MixedMagnitudeInput;

// On a whole frame at speed 1 every tap but the centre falls on a zero crossing of the
// filter: interpolated in full, the output is the input to the last bit, for any length
// of render call.
class FullInterpolationAtSpeedOne : public ::testing::TestWithParam<int> {};

TEST_P (FullInterpolationAtSpeedOne, IsTheInputExactly)
{
    MixedMagnitudeInput input (false);
    ScratchMethod method;
    method.setUnitySpeedCopy (false);
    method.setSource (&input, true);
    const int part = GetParam();
    std::vector<float> out (static_cast<std::size_t> (2 * part));
    std::int64_t frame = 0;
    for (int done = 0; done < 3000; done += part)
    {
        ASSERT_EQ (method.render (out.data(), part), part);
        for (int i = 0; i < part; ++i, ++frame)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (out[static_cast<std::size_t> (2 * i + c)], input.valueAt (frame, c)) << "frame " << frame << " channel " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, FullInterpolationAtSpeedOne, ::testing::Values (512, 509, 8, 3, 1));

using UnityStep = fixtures::SpeedStep;

struct UnityRun
{
    const char* name;
    int block;
    int curve;
    std::vector<UnityStep> steps;
};

/** What a run through the stage leaves: the output, the requests to the input and, after
    each block, the frames consumed, the read position, the speed and the gain. */
struct UnityRender
{
    std::vector<float> left, right;
    std::vector<int> requests;
    std::vector<double> advanced, positions;
    std::vector<float> speeds, gains;
};

UnityRender renderUnityRun (const UnityRun& run, bool copyAtUnitySpeed)
{
    MixedMagnitudeInput input (true);
    ScratchAudioSource stage (&input, false);
    stage.getMethod().setUnitySpeedCopy (copyAtUnitySpeed);
    stage.prepareToPlay (run.block, 44100.0);
    stage.setGainCurve (run.curve);
    UnityRender result;
    juce::AudioBuffer<float> block (2, run.block);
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
            stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&block, 0, n));
            result.left.insert (result.left.end(), block.getReadPointer (0), block.getReadPointer (0) + n);
            result.right.insert (result.right.end(), block.getReadPointer (1), block.getReadPointer (1) + n);
            auto& method = stage.getMethod();
            result.advanced.push_back (method.takeAdvancedFrames());
            result.positions.push_back (method.getReadPosition());
            result.speeds.push_back (method.getCurrentSpeed());
            result.gains.push_back (method.getGain().getCurrentGain());
        }
    }
    result.requests = input.requests;
    return result;
}

class UnitySpeedCopy : public ::testing::TestWithParam<UnityRun> {};

// Copying at speed 1 leaves the stage as interpolating would: the runs render the same
// samples, read the input in the same requests and go on identically after each change of
// speed, glide or gain.
TEST_P (UnitySpeedCopy, RendersAsTheFullInterpolationSampleForSample)
{
    const auto& run = GetParam();
    const auto copied = renderUnityRun (run, true);
    const auto interpolated = renderUnityRun (run, false);
    ASSERT_EQ (copied.left.size(), interpolated.left.size());
    for (std::size_t i = 0; i < copied.left.size(); ++i)
    {
        ASSERT_EQ (copied.left[i], interpolated.left[i]) << run.name << " frame " << i;
        ASSERT_EQ (copied.right[i], interpolated.right[i]) << run.name << " frame " << i;
    }
    EXPECT_EQ (copied.requests, interpolated.requests);
    EXPECT_EQ (copied.advanced, interpolated.advanced);
    EXPECT_EQ (copied.positions, interpolated.positions);
    EXPECT_EQ (copied.speeds, interpolated.speeds);
    EXPECT_EQ (copied.gains, interpolated.gains);
}

constexpr float noOverride = -1.0f;

INSTANTIATE_TEST_SUITE_P (Table, UnitySpeedCopy, ::testing::Values (
    UnityRun { "UpToOneAndAHalfBackAndGlide", 512, 0, {
        { 1.0f, 0.0f, 2000, noOverride }, { 1.5f, 0.0f, 1500, noOverride }, { 1.0f, 0.0f, 2000, noOverride },
        { 0.7f, 20.0f, 3000, noOverride }, { 1.0f, 10.0f, 3000, noOverride } } },
    UnityRun { "GlideOutOfUnityInOddBlocks", 509, 0, {
        { 1.0f, 0.0f, 3000, noOverride }, { 2.0f, 50.0f, 5000, noOverride }, { 1.0f, 0.0f, 1000, noOverride } } },
    UnityRun { "StopsAndFastRunsInShortBlocks", 13, 0, {
        { 1.0f, 0.0f, 400, noOverride }, { 0.0f, 0.0f, 100, noOverride }, { 1.0f, 0.0f, 400, noOverride },
        { 20.0f, 0.0f, 64, noOverride }, { 1.0f, 0.0f, 400, noOverride }, { 1.25f, 0.0f, 333, noOverride },
        { 1.0f, 0.0f, 400, noOverride } } },
    UnityRun { "GainOverrideAndLastCurve", 256, 4, {
        { 1.0f, 0.0f, 1000, 0.05f }, { 1.0f, 0.0f, 1000, noOverride }, { 1.0f, 0.0f, 1000, 1.0f },
        { 1.5f, 5.0f, 1000, noOverride }, { 1.0f, 0.0f, 1000, noOverride } } },
    UnityRun { "SingleFrames", 1, 0, {
        { 1.0f, 0.0f, 50, noOverride }, { 1.5f, 0.0f, 30, noOverride }, { 1.0f, 0.0f, 50, noOverride } } }),
    [] (const auto& info) { return std::string (info.param.name); });
} // namespace scratch_unity_speed_tests
