#include "audio_engine/warping/TimeStretchKit.h"
#include "audio_engine/tests/NoiseSignal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace vorx;

namespace
{
using test_noise::noiseAt;

/** The kit with the engine always on, pulled in calls of callFrames; input by `inputAt`. */
template <typename Input>
std::vector<float> runEngine (int maxFrames, int callFrames, float stretch, std::int64_t frames, Input inputAt, int& latency, int phase = 0)
{
    auto kit = TimeStretchKit::create ({ maxFrames, 2, 44100.0f, 1, 0.1f, false });
    EXPECT_NE (kit, nullptr);
    if (kit == nullptr)
        return {};
    latency = kit->getUnityLatency();
    kit->setBatchPhase (phase);
    kit->flush();
    std::vector<float> inL (static_cast<size_t> (kit->getMaxInputFrames())), inR (inL.size());
    std::vector<float> outL (static_cast<size_t> (maxFrames)), outR (outL.size());
    float* in[] = { inL.data(), inR.data(), nullptr };
    float* out[] = { outL.data(), outR.data(), nullptr };
    float pitch = 1.0f;
    kit->setStretchAndPitch (stretch, pitch);
    std::vector<float> output; // interleaved, as made
    std::int64_t pulled = 0;
    for (std::int64_t done = 0; done < frames; done += callFrames)
    {
        const int n = kit->getFramesNeeded (callFrames);
        EXPECT_GE (n, 0);
        for (int i = 0; i < n; ++i)
        {
            inL[static_cast<size_t> (i)] = inputAt (pulled + i, 0);
            inR[static_cast<size_t> (i)] = inputAt (pulled + i, 1);
        }
        pulled += n;
        EXPECT_EQ (kit->process (in, n, out, callFrames), callFrames);
        for (int i = 0; i < callFrames; ++i)
        {
            output.push_back (outL[static_cast<size_t> (i)]);
            output.push_back (outR[static_cast<size_t> (i)]);
        }
    }
    return output;
}

struct CallCase
{
    int maxFrames, callFrames;
};
constexpr CallCase callCases[] = { { 128, 128 }, { 128, 125 }, { 256, 7 }, { 512, 511 }, { 64, 1 } };
} // namespace

TEST (TimeStretchKitStereo, TheEngineAtTempoOneCopiesEachChannelOntoItself)
{
    // Noise leaves the splice search nothing to lock onto but the seamless continuation, so
    // each output frame is its input frame, rounded only by the splices' cross-fades.
    for (const auto c : callCases)
    {
        int latency = 0;
        const auto out = runEngine (c.maxFrames, c.callFrames, 1.0f, 44100, noiseAt, latency);
        const auto frames = static_cast<std::int64_t> (out.size() / 2);
        for (std::int64_t k = 0; k < frames; ++k)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_NEAR (out[static_cast<size_t> (2 * k + ch)], noiseAt (k - latency, ch), 1.0e-4f)
                    << "call " << c.callFrames << " frame " << k << " channel " << ch;
    }
}

TEST (TimeStretchKitStereo, StretchedChannelsKeepTheirRelation)
{
    // The right channel is the left one times -0.5: every step of the engine is linear and
    // that factor is exact in floating point, so the right output is exactly -0.5 times the
    // left one, frame by frame, whatever the splices chose.
    const auto inputAt = [] (std::int64_t frame, int ch) {
        const float l = noiseAt (frame, 0) + 0.5f * static_cast<float> (std::sin (0.01 * static_cast<double> (frame)));
        return ch == 0 ? l : -0.5f * l;
    };
    for (const float stretch : { 1.25f, 0.8f, 2.0f })
        for (const auto c : callCases)
        {
            int latency = 0;
            const auto out = runEngine (c.maxFrames, c.callFrames, stretch, 30000, inputAt, latency);
            double energy = 0.0;
            for (size_t k = 0; k + 1 < out.size(); k += 2)
            {
                ASSERT_EQ (out[k + 1], -0.5f * out[k]) << "stretch " << stretch << " call " << c.callFrames << " frame " << k / 2;
                energy += static_cast<double> (out[k]) * out[k];
            }
            EXPECT_GT (energy, 100.0) << "stretch " << stretch << " call " << c.callFrames;
        }
}

TEST (TimeStretchKitStereo, AWholeBlockInOneCallSoundsAsTheSameBlockInQuarters)
{
    // The stretcher hands the kit whole blocks; the engine's output must not depend on how
    // its input and output were cut into calls while the factors hold.
    const auto inputAt = [] (std::int64_t frame, int ch) {
        return noiseAt (frame, ch) * 0.2f + 0.5f * static_cast<float> (std::sin (0.02 * static_cast<double> (frame + 37 * ch)));
    };
    struct SplitCase
    {
        float stretch;
        int block, phase;
    };
    for (const auto c : { SplitCase { 1.25f, 512, 0 }, SplitCase { 0.8f, 512, 3 }, SplitCase { 1.11f, 1024, 5 }, SplitCase { 0.3f, 256, 1 }, SplitCase { 0.25f, 1024, 2 },
                          SplitCase { 4.0f, 512, 0 } })
    {
        int latency = 0;
        const auto whole = runEngine (c.block, c.block, c.stretch, 120 * c.block, inputAt, latency, c.phase);
        const auto quarters = runEngine (c.block / 4, c.block / 4, c.stretch, 120 * c.block, inputAt, latency, c.phase);
        ASSERT_EQ (whole.size(), quarters.size());
        for (size_t k = 0; k < whole.size(); ++k)
            ASSERT_EQ (whole[k], quarters[k]) << "stretch " << c.stretch << " block " << c.block << " frame " << k / 2;
    }
}
