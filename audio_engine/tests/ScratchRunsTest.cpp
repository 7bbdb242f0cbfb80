#include "audio_engine/scratch/ScratchAudioSource.h"
#include "audio_engine/scratch/ScratchMethod.h"
#include "audio_engine/tests/ScratchTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace vorx;

namespace scratch_runs_tests
{
using fixtures::MixedMagnitudeInput;

struct RunStep
{
    float speed;
    float glideMs;
    int frames;
    float gainOverride; // < 0: none
};

struct RunsCase
{
    const char* name;
    int block;
    int curve;
    std::vector<RunStep> steps;
};

/** What rendering leaves: the output and, after each render call, the input frames taken
    so far, the frames consumed, the read position, the speed and the gain. */
struct RunsRender
{
    std::vector<float> left, right;
    std::vector<std::int64_t> taken;
    std::vector<double> advanced, positions;
    std::vector<float> speeds, gains;
};

RunsRender renderSteps (const RunsCase& run, bool wholeRuns)
{
    MixedMagnitudeInput input (true);
    ScratchMethod method;
    method.setWholeRuns (wholeRuns);
    method.setSampleRate (44100);
    method.setSource (&input, true);
    method.setGainCurve (run.curve);
    RunsRender result;
    std::vector<float> out (static_cast<std::size_t> (2 * run.block));
    for (const auto& step : run.steps)
    {
        method.setSpeed (step.speed, step.glideMs);
        if (step.gainOverride >= 0.0f)
            method.setGainSpeedOverride (step.gainOverride);
        else
            method.clearGainSpeedOverride();
        for (int done = 0; done < step.frames; done += run.block)
        {
            const int n = std::min (run.block, step.frames - done);
            EXPECT_EQ (method.render (out.data(), n), n);
            for (int i = 0; i < n; ++i)
            {
                result.left.push_back (out[static_cast<std::size_t> (2 * i)]);
                result.right.push_back (out[static_cast<std::size_t> (2 * i + 1)]);
            }
            result.taken.push_back (input.position);
            result.advanced.push_back (method.takeAdvancedFrames());
            result.positions.push_back (method.getReadPosition());
            result.speeds.push_back (method.getCurrentSpeed());
            result.gains.push_back (method.getGain().getCurrentGain());
        }
    }
    return result;
}

class WholeRuns : public ::testing::TestWithParam<RunsCase> {};

// Rendering a steady speed in runs, each fetched at once, gives what rendering chunk by
// chunk gives, to the last bit, and leaves the same state after every call: glides (which
// still step by chunk), speed changes at once, speed 1 between two frames, stops, the fastest
// speed in runs cut short by the history's size, and gains that settle or never do.
TEST_P (WholeRuns, RenderAsChunkByChunkSampleForSample)
{
    const auto& run = GetParam();
    const auto runs = renderSteps (run, true);
    const auto chunks = renderSteps (run, false);
    ASSERT_EQ (runs.left.size(), chunks.left.size());
    for (std::size_t i = 0; i < runs.left.size(); ++i)
    {
        ASSERT_EQ (runs.left[i], chunks.left[i]) << run.name << " frame " << i;
        ASSERT_EQ (runs.right[i], chunks.right[i]) << run.name << " frame " << i;
    }
    EXPECT_EQ (runs.taken, chunks.taken);
    EXPECT_EQ (runs.advanced, chunks.advanced);
    EXPECT_EQ (runs.positions, chunks.positions);
    EXPECT_EQ (runs.speeds, chunks.speeds);
    EXPECT_EQ (runs.gains, chunks.gains);
}

constexpr float noOverride = -1.0f;

INSTANTIATE_TEST_SUITE_P (Table, WholeRuns, ::testing::Values (
    RunsCase { "SpeedsAtOnce", 512, 0, {
        { 0.73f, 0.0f, 2000, noOverride }, { 1.0f, 0.0f, 2000, noOverride }, { 1.5f, 0.0f, 1500, noOverride },
        { 20.0f, 0.0f, 3000, noOverride }, { 0.25f, 0.0f, 1000, noOverride }, { 0.0f, 0.0f, 600, noOverride },
        { 3.3f, 0.0f, 2000, noOverride }, { 1.0f, 0.0f, 1000, noOverride } } },
    RunsCase { "GlidesBetweenSpeedsInOddBlocks", 509, 4, {
        { 1.3f, 30.0f, 5000, noOverride }, { 0.6f, 20.0f, 4000, noOverride }, { 2.5f, 50.0f, 6000, noOverride },
        { 1.1f, 7.0f, 3000, noOverride } } },
    RunsCase { "ShortBlocksAndFastSpeeds", 13, 0, {
        { 1.0f, 0.0f, 400, noOverride }, { 1.7f, 5.0f, 2000, noOverride }, { 8.0f, 0.0f, 1000, noOverride },
        { 19.5f, 0.0f, 700, noOverride }, { 0.0f, 3.0f, 500, noOverride } } },
    RunsCase { "GainsThatSettleOrNever", 256, 1, {
        { 0.5f, 0.0f, 1500, 0.05f }, { 0.8f, 0.0f, 1500, 1.0e-30f }, { 0.04f, 0.0f, 1500, noOverride },
        { 2.0f, 0.0f, 1500, noOverride } } },
    RunsCase { "LongRendersCutIntoRuns", 4096, 3, {
        { 0.1f, 0.0f, 8192, noOverride }, { 20.0f, 0.0f, 8192, noOverride }, { 6.0f, 0.0f, 8192, noOverride },
        { 0.999f, 0.0f, 8192, noOverride } } }),
    [] (const auto& info) { return std::string (info.param.name); });

struct RequestCase
{
    const char* name;
    float speed;
    int requestsPerBlock;
};

class SteadySpeedRequests : public ::testing::TestWithParam<RequestCase> {};

// A 512-frame block at a steady speed is one request to the input up to speed 8 (each
// request locks the media and runs the stretcher once); at speed 20 runs of about 200
// frames take three.
TEST_P (SteadySpeedRequests, AreOnePerRunOfTheBlock)
{
    const auto& c = GetParam();
    MixedMagnitudeInput input (false);
    ScratchMethod method;
    method.setSource (&input, true);
    // From between two frames, where speed 1 filters instead of copying.
    method.setSpeed (0.73f, 0.0f);
    std::vector<float> out (2 * 512);
    method.render (out.data(), 512);
    method.setSpeed (c.speed, 0.0f);
    method.render (out.data(), 512);
    for (int block = 0; block < 10; ++block)
    {
        const auto before = input.requests.size();
        ASSERT_EQ (method.render (out.data(), 512), 512);
        EXPECT_EQ (static_cast<int> (input.requests.size() - before), c.requestsPerBlock) << c.name << " block " << block;
    }
}

INSTANTIATE_TEST_SUITE_P (Table, SteadySpeedRequests, ::testing::Values (
    RequestCase { "Slow", 0.5f, 1 }, RequestCase { "UnityBetweenFrames", 1.0f, 1 }, RequestCase { "Followed", 1.1f, 1 },
    RequestCase { "Eight", 8.0f, 1 }, RequestCase { "Fastest", 20.0f, 3 }),
    [] (const auto& info) { return std::string (info.param.name); });

// A glide that ends at speed 1 leaves the read position between two frames; it is rounded
// once to the nearest one, so the output is from then on the input itself, delayed by a
// whole number of frames (the mixed magnitudes show any filtering in the last bit), and
// the frames consumed count the rounding, so they stay with the frame being played. Until
// the glide ends the output is what rendering chunk by chunk gives.
TEST (ScratchRuns, AGlideEndingAtUnityCopiesTheInputFromAWholeFrame)
{
    constexpr int block = 512;
    constexpr int blocks = 16;
    constexpr int glideBlocks = 4; // blocks 3 to 6 glide (50 ms are 2,205 frames)
    const auto play = [&] (bool wholeRuns, MixedMagnitudeInput& input, std::vector<float>& out, double& consumed) {
        ScratchMethod method;
        method.setWholeRuns (wholeRuns);
        method.setSampleRate (44100);
        method.setSource (&input, true);
        method.setSpeed (0.9f, 0.0f);
        std::vector<float> part (2 * block);
        for (int b = 0; b < blocks; ++b)
        {
            if (b == 3)
                method.setSpeed (1.0f, 50.0f);
            ASSERT_EQ (method.render (part.data(), block), block);
            out.insert (out.end(), part.begin(), part.end());
            consumed += method.takeAdvancedFrames();
        }
        EXPECT_EQ (method.getCurrentSpeed(), 1.0f);
        if (wholeRuns)
        {
            EXPECT_EQ (method.getReadPosition(), std::floor (method.getReadPosition()));
        }
    };
    MixedMagnitudeInput input (false), referenceInput (false);
    std::vector<float> out, reference;
    double consumed = 0.0, referenceConsumed = 0.0;
    play (true, input, out, consumed);
    play (false, referenceInput, reference, referenceConsumed);

    constexpr int glideEnd = (3 + glideBlocks) * block;
    for (int i = 0; i < 2 * glideEnd; ++i)
        ASSERT_EQ (out[static_cast<std::size_t> (i)], reference[static_cast<std::size_t> (i)]) << "sample " << i;

    // The delay, found at the first frame after the glide's block.
    constexpr int first = 8 * block;
    int delay = -1;
    for (int d = 0; d < 1000 && delay < 0; ++d)
        if (out[2 * first] == input.valueAt (first - d, 0) && out[2 * first + 1] == input.valueAt (first - d, 1))
            delay = d;
    ASSERT_GE (delay, 0) << "the output after the glide is not the input";
    for (int t = first; t < blocks * block; ++t)
        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (out[static_cast<std::size_t> (2 * t + c)], input.valueAt (t - delay, c)) << "frame " << t << " channel " << c;

    // The next frame to play is input frame (frames played - delay); single-precision
    // positions drift by far less than a hundredth of a frame.
    const double played = static_cast<double> (blocks * block - delay);
    EXPECT_NEAR (consumed, played, 0.01);
    EXPECT_GT (std::abs (referenceConsumed - consumed), 0.01) << "the glide happened to end on a whole frame";
}

// The stage's inputs are prepared for four blocks: a run at high speed that needs more is
// fetched in requests no longer than that, and plays the same as one fetched at once.
TEST (ScratchRuns, AFastRunFetchesNoMoreAtOnceThanTheInputsArePreparedFor)
{
    constexpr int block = 64;
    MixedMagnitudeInput stageInput (false), methodInput (false);
    ScratchAudioSource stage (&stageInput, false);
    stage.prepareToPlay (block, 44100.0);
    stage.setSpeed (20.0f, 0.0f);
    ScratchMethod method;
    method.setSampleRate (44100);
    method.setSource (&methodInput, true);
    method.setSpeed (20.0f, 0.0f);

    juce::AudioBuffer<float> played (2, block);
    std::vector<float> interleaved (2 * block);
    for (int b = 0; b < 20; ++b)
    {
        stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&played, 0, block));
        ASSERT_EQ (method.render (interleaved.data(), block), block);
        for (int i = 0; i < block; ++i)
            for (int c = 0; c < 2; ++c)
                ASSERT_EQ (played.getSample (c, i), interleaved[static_cast<std::size_t> (2 * i + c)]) << "block " << b << " frame " << i;
    }
    EXPECT_EQ (stageInput.position, methodInput.position);
    EXPECT_GT (methodInput.requests.front(), 4 * block);
    for (const int request : stageInput.requests)
        EXPECT_LE (request, 4 * block);
}
} // namespace scratch_runs_tests
