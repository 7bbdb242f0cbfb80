#include "audio_engine/warping/ElastiqueAudioSource.h"
#include "audio_engine/warping/TimeStretchKit.h"
#include "audio_engine/tests/NoiseSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

using namespace vorx;

namespace
{
using test_noise::noiseAt;

/** Drives one kit by pull in calls of `callFrames`, rendering the input into the output's
    own rows when `inPlace`; keeps every output frame and the input total after each call. */
struct PlainRun
{
    PlainRun (double rate, int maxFrames, bool inPlace)
        : kit (TimeStretchKit::create ({ maxFrames, 2, static_cast<float> (rate), 1, 0.1f, true })), inPlace (inPlace)
    {
        if (kit != nullptr)
            for (auto& row : in)
                row.resize (static_cast<size_t> (std::max (kit->getMaxInputFrames(), maxFrames)));
        for (auto& row : out)
            row.resize (static_cast<size_t> (maxFrames));
    }

    void run (std::int64_t frames, int callFrames, const std::function<float (std::int64_t)>& stretchAt)
    {
        float* inRows[] = { in[0].data(), in[1].data(), nullptr };
        float* outRows[] = { out[0].data(), out[1].data(), nullptr };
        float* const* target = inPlace ? inRows : outRows;
        for (std::int64_t done = 0; done < frames; done += callFrames)
        {
            float pitch = 1.0f;
            kit->setStretchAndPitch (stretchAt (static_cast<std::int64_t> (output[0].size())), pitch);
            const int n = kit->getFramesNeeded (callFrames);
            ASSERT_GE (n, 0);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    in[c][static_cast<size_t> (i)] = noiseAt (pulled + i, c);
            pulled += n;
            ASSERT_EQ (kit->process (inRows, n, target, callFrames), callFrames);
            for (int c = 0; c < 2; ++c)
                output[c].insert (output[c].end(), target[c], target[c] + callFrames);
            pulledAfter.push_back (pulled);
        }
    }

    /** Whether output frames [from, end) copy the input contiguously from input frame x. */
    bool copiesFrom (std::int64_t from, std::int64_t x) const
    {
        for (int c = 0; c < 2; ++c)
            for (auto k = static_cast<size_t> (from); k < output[c].size(); ++k)
                if (output[c][k] != noiseAt (x + static_cast<std::int64_t> (k) - from, c))
                    return false;
        return true;
    }

    std::unique_ptr<TimeStretchKit> kit;
    bool inPlace;
    std::vector<float> in[2], out[2], output[2];
    std::vector<std::int64_t> pulledAfter;
    std::int64_t pulled = 0;
};

/** The noise as a source that counts the calls it served. */
class CountedNoise : public juce::AudioSource
{
public:
    void prepareToPlay (int, double) override {}
    void releaseResources() override {}
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override
    {
        for (int c = 0; c < info.buffer->getNumChannels(); ++c)
            for (int i = 0; i < info.numSamples; ++i)
                info.buffer->setSample (c, info.startSample + i, noiseAt (position + i, c));
        position += info.numSamples;
        ++calls;
    }

    std::int64_t position = 0;
    int calls = 0;
};

struct PlainCase
{
    double rate;
    int maxFrames, callFrames;
    bool inPlace;
};

const PlainCase plainCases[] = { { 44100.0, 128, 128, false }, { 44100.0, 128, 128, true }, { 48000.0, 256, 77, true },
                                 { 8000.0, 64, 5, false },     { 96000.0, 512, 512, true } };
} // namespace

TEST (TimeStretchPlainPath, AtUnityItTakesOnlyWhatEachCallGivesOut)
{
    for (const auto& c : plainCases)
    {
        PlainRun run (c.rate, c.maxFrames, c.inPlace);
        ASSERT_NE (run.kit, nullptr);
        const int latency = run.kit->getUnityLatency();
        run.run (static_cast<std::int64_t> (c.rate * 2), c.callFrames, [] (std::int64_t) { return 1.0f; });

        // No read-ahead: after each call the input reaches just the last frame given out.
        for (size_t call = 0; call < run.pulledAfter.size(); ++call)
        {
            const auto given = static_cast<std::int64_t> (call + 1) * c.callFrames;
            ASSERT_EQ (run.pulledAfter[call], std::max<std::int64_t> (0, given - latency)) << c.rate << " call " << call;
        }
        EXPECT_TRUE (run.copiesFrom (0, -latency)) << c.rate << " in place " << c.inPlace;
    }
}

TEST (TimeStretchPlainPath, BackFromTheEngineItPassesWhatItHoldsThenTheInputUnbroken)
{
    // Unity, a stretch through the engine, then unity again: the plain path resumes where the
    // engine stood with input already held, hands that out and then the input call by call.
    const auto schedule = [] (double rate) {
        return [rate] (std::int64_t frame) { return frame >= static_cast<std::int64_t> (rate * 0.5) && frame < static_cast<std::int64_t> (rate) ? 1.0f / 1.1f : 1.0f; };
    };
    for (const auto& c : plainCases)
    {
        PlainRun run (c.rate, c.maxFrames, c.inPlace);
        ASSERT_NE (run.kit, nullptr);
        run.run (static_cast<std::int64_t> (c.rate * 2.5), c.callFrames, schedule (c.rate));

        // The output's last unbroken copy of the input, found backwards from the end, where
        // the input stops one frame past the output.
        const auto& out = run.output;
        const auto length = static_cast<std::int64_t> (out[0].size());
        const std::int64_t shift = run.pulled - length;
        std::int64_t from = length;
        while (from > 0 && out[0][static_cast<size_t> (from - 1)] == noiseAt (from - 1 + shift, 0)
               && out[1][static_cast<size_t> (from - 1)] == noiseAt (from - 1 + shift, 1))
            --from;
        EXPECT_LT (from, static_cast<std::int64_t> (c.rate * 1.1)) << c.rate << " in place " << c.inPlace;

        // The copy spans a call that began with input held from before the return.
        bool heldSome = false;
        for (size_t call = 1; call < run.pulledAfter.size(); ++call)
        {
            const auto start = static_cast<std::int64_t> (call) * c.callFrames;
            if (start >= from)
                heldSome = heldSome || run.pulledAfter[call - 1] > start + shift;
        }
        EXPECT_TRUE (heldSome) << c.rate << " in place " << c.inPlace;
    }
}

TEST (TimeStretchPlainPath, AStagePassingByAtUnityPullsEachBlockInOneCall)
{
    struct StageCase
    {
        double rate;
        int preparedBlock, block;
    };
    bool callsShorterThanBlock = false;
    for (const auto& c : { StageCase { 44100.0, 512, 512 }, StageCase { 48000.0, 1024, 300 }, StageCase { 96000.0, 2048, 2048 } })
    {
        CountedNoise noise;
        ElastiqueAudioSource stage (&noise, false);
        stage.prepareToPlay (c.preparedBlock, c.rate);
        // Where the kit's own call is shorter than the block, passing by still pulls once.
        callsShorterThanBlock = callsShorterThanBlock || stage.getStretcher().getMaxFramesPerCall() < c.block;
        juce::AudioBuffer<float> out (2, c.block);
        std::vector<float> heard[2];
        std::vector<int> callsPerBlock;
        const auto render = [&] (int blocks, float tempo) {
            stage.setStretch (tempo);
            for (int b = 0; b < blocks; ++b)
            {
                const int before = noise.calls;
                stage.beginBlock();
                stage.getNextAudioBlock (juce::AudioSourceChannelInfo (out));
                stage.endBlock();
                callsPerBlock.push_back (noise.calls - before);
                for (int ch = 0; ch < 2; ++ch)
                    heard[ch].insert (heard[ch].end(), out.getReadPointer (ch), out.getReadPointer (ch) + c.block);
            }
        };
        const int steady = static_cast<int> (c.rate / c.block);
        render (steady, 1.0f);
        render (steady / 4, 1.1f);
        render (2 * steady, 1.0f);

        // Over the last second every block took at most one pull, and the output is the
        // input unbroken, ending one frame short of what was pulled.
        for (auto b = callsPerBlock.size() - static_cast<size_t> (steady); b < callsPerBlock.size(); ++b)
            ASSERT_LE (callsPerBlock[b], 1) << c.rate << " block " << b;
        const auto length = static_cast<std::int64_t> (heard[0].size());
        for (std::int64_t k = length - steady * c.block; k < length; ++k)
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (heard[ch][static_cast<size_t> (k)], noiseAt (noise.position - length + k, ch)) << c.rate << " frame " << k;
    }
    EXPECT_TRUE (callsShorterThanBlock);
}
