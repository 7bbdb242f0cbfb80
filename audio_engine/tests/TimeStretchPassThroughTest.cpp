#include "audio_engine/tests/TestSupport.h"
#include "audio_engine/tests/WarpingTestSupport.h"
#include "audio_engine/warping/ElastiqueAudioSource.h"
#include "audio_engine/warping/TimeStretchKit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

using namespace vorx;

namespace
{
/** Stereo test input by frame index: a chord with a different level per channel, or
    white noise (which the engine's splice search cannot lock onto at tempo 1). */
struct Signal
{
    bool noise = false;
    double rate = 44100.0;

    float at (std::int64_t frame, int channel) const
    {
        if (frame < 0)
            return 0.0f;
        if (noise)
        {
            auto x = static_cast<std::uint64_t> (frame) * 2 + static_cast<std::uint64_t> (channel) + 1;
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdULL;
            x ^= x >> 33;
            return static_cast<float> (x >> 40) / static_cast<float> (1 << 24) - 0.5f;
        }
        const double t = static_cast<double> (frame) / rate;
        const double v = 0.3 * std::sin (2.0 * std::numbers::pi * 220.0 * t) + 0.15 * std::sin (2.0 * std::numbers::pi * 277.2 * t)
                         + 0.1 * std::sin (2.0 * std::numbers::pi * 329.6 * t);
        return static_cast<float> (channel == 0 ? v : 0.8 * v);
    }
};

/** One kit driven by pull as the time-stretch stage drives it: the stretch for each call
    comes from `stretchAt` (by output frame), the input from the signal, in calls of
    `callFrames`. Keeps every output frame and the time position after every call. */
struct KitRun
{
    KitRun (bool passThrough, double rate = 44100.0, int maxFrames = 256)
        : kit (TimeStretchKit::create ({ maxFrames, 2, static_cast<float> (rate), 1, 0.1f, passThrough }))
    {
        signal.rate = rate;
        if (kit != nullptr)
        {
            inL.resize (static_cast<size_t> (kit->getMaxInputFrames()));
            inR.resize (inL.size());
        }
        outL.resize (static_cast<size_t> (maxFrames));
        outR.resize (outL.size());
    }

    /** callFrames up to the kit's maximum. */
    void run (std::int64_t frames, int callFrames, const std::function<float (std::int64_t)>& stretchAt)
    {
        float* in[] = { inL.data(), inR.data(), nullptr };
        float* out[] = { outL.data(), outR.data(), nullptr };
        for (std::int64_t done = 0; done < frames; done += callFrames)
        {
            float pitch = 1.0f;
            kit->setStretchAndPitch (stretchAt (static_cast<std::int64_t> (output[0].size())), pitch);
            const int n = kit->getFramesNeeded (callFrames);
            ASSERT_GE (n, 0);
            ASSERT_LE (n, kit->getMaxInputFrames());
            asked.push_back (n);
            for (int i = 0; i < n; ++i)
            {
                inL[static_cast<size_t> (i)] = signal.at (pulled + i, 0);
                inR[static_cast<size_t> (i)] = signal.at (pulled + i, 1);
            }
            pulled += n;
            ASSERT_EQ (kit->process (in, n, out, callFrames), callFrames) << "at output frame " << output[0].size();
            output[0].insert (output[0].end(), outL.begin(), outL.begin() + callFrames);
            output[1].insert (output[1].end(), outR.begin(), outR.begin() + callFrames);
            positions.push_back (kit->getTimePosition());
        }
    }

    /** The input frame that output frame k copies exactly (with the next `length` frames),
        searched within `reach` of `guess`; INT64_MIN when none does. */
    std::int64_t copiedFrom (std::int64_t k, int length, std::int64_t guess, int reach) const
    {
        for (std::int64_t x = guess - reach; x <= guess + reach; ++x)
        {
            bool same = true;
            for (int i = 0; i < length && same; ++i)
                for (int c = 0; c < 2 && same; ++c)
                    same = output[static_cast<size_t> (c)][static_cast<size_t> (k + i)] == signal.at (x + i, c);
            if (same)
                return x;
        }
        return std::numeric_limits<std::int64_t>::min();
    }

    float largestStep (std::int64_t from) const
    {
        float step = 0.0f;
        for (const auto& row : output)
            for (auto i = static_cast<size_t> (from + 1); i < row.size(); ++i)
                step = std::max (step, std::abs (row[i] - row[i - 1]));
        return step;
    }

    std::unique_ptr<TimeStretchKit> kit;
    std::vector<float> inL, inR, outL, outR;
    Signal signal;
    std::vector<float> output[2];
    std::vector<std::int64_t> positions;
    std::vector<int> asked;
    std::int64_t pulled = 0;
};

constexpr float unity = 1.0f;
} // namespace

TEST (TimeStretchPassThrough, AtUnityTheOutputIsTheInputDelayedByTheEnginesLatency)
{
    struct UnityCase
    {
        double rate;
        int maxFrames, callFrames;
        bool noise;
    };
    for (const auto c : { UnityCase { 44100.0, 256, 256, false }, UnityCase { 44100.0, 256, 8, true }, UnityCase { 48000.0, 128, 100, true },
                          UnityCase { 96000.0, 512, 512, false }, UnityCase { 8000.0, 64, 7, true } })
    {
        KitRun plain (true, c.rate, c.maxFrames);
        plain.signal.noise = c.noise;
        ASSERT_NE (plain.kit, nullptr);
        const int latency = plain.kit->getUnityLatency();
        plain.run (static_cast<std::int64_t> (c.rate * 3), c.callFrames, [] (std::int64_t) { return unity; });

        const auto& out = plain.output;
        for (int ch = 0; ch < 2; ++ch)
            for (size_t k = 0; k < out[ch].size(); ++k)
                ASSERT_EQ (out[ch][k], plain.signal.at (static_cast<std::int64_t> (k) - latency, ch)) << c.rate << " frame " << k;
        // It takes what it gives out, a batch at a time, and the position is the output's.
        const std::int64_t ahead = plain.pulled - (static_cast<std::int64_t> (out[0].size()) - latency);
        EXPECT_GE (ahead, 0) << c.rate;
        EXPECT_LE (ahead, plain.kit->getMaxInputFrames()) << c.rate;
        EXPECT_EQ (plain.positions.back(), static_cast<std::int64_t> (out[0].size())) << c.rate;

        // The engine on its own puts a steady chord out at the same frames, but for the
        // rounding of its splice cross-fades and a splice now and then whose search missed
        // the seamless continuation (a jump by a period of the chord).
        KitRun engine (false, c.rate, c.maxFrames);
        ASSERT_EQ (engine.kit->getUnityLatency(), latency) << c.rate;
        engine.run (static_cast<std::int64_t> (c.rate * 3), c.callFrames, [] (std::int64_t) { return unity; });
        std::int64_t matching = 0;
        for (size_t k = 0; k < engine.output[0].size(); ++k)
            matching += std::abs (engine.output[0][k] - engine.signal.at (static_cast<std::int64_t> (k) - latency, 0)) < 1.0e-4f ? 1 : 0;
        EXPECT_GT (static_cast<double> (matching), 0.9 * static_cast<double> (engine.output[0].size())) << c.rate;
        EXPECT_EQ (engine.positions, plain.positions) << c.rate;
    }
}

TEST (TimeStretchPassThrough, SwitchingToAndFromTheEngineAddsNoStepTheEngineDoesNotMake)
{
    // 1.0 -> 1.1 -> 1.0 -> 0.9 -> 1.0 -> 1.5 -> 1.0, a second each.
    const float stretches[] = { 1.0f, 1.0f / 1.1f, 1.0f, 1.0f / 0.9f, 1.0f, 1.0f / 1.5f, 1.0f };
    const auto schedule = [&] (std::int64_t frame) { return stretches[std::min<std::int64_t> (6, frame / 44100)]; };
    for (const int callFrames : { 256, 8, 77 })
    {
        KitRun plain (true), engine (false);
        plain.run (7 * 44100, callFrames, schedule);
        engine.run (7 * 44100, callFrames, schedule);

        // Each switch is an equal-gain fade between two copies of one signal, as each of the
        // engine's own splices is: it may not step further than they do.
        const float engineStep = engine.largestStep (0);
        EXPECT_LE (plain.largestStep (0), engineStep * 1.02f) << callFrames;
        EXPECT_GT (engineStep, 0.0f);

        // Back at unity the plain path copies the input from where the engine stood: within
        // the engine's search window of the time position.
        const int search = 441;
        for (const int second : { 2, 4, 6 })
        {
            const std::int64_t k = second * 44100 + 22050;
            const auto call = static_cast<size_t> (k / callFrames);
            const std::int64_t nominal = plain.positions[call] - (static_cast<std::int64_t> (call + 1) * callFrames - k);
            EXPECT_NE (plain.copiedFrom (k, 2000, nominal, search), std::numeric_limits<std::int64_t>::min()) << callFrames << " second " << second;
        }
        EXPECT_EQ (plain.positions, engine.positions) << callFrames;
    }
}

TEST (TimeStretchPassThrough, PositionsAndTheHeardFrameStayWithTheEnginesOverALongRun)
{
    // A minute of tempo changes among unity and tempos near it, at changing lengths.
    juce::Random random (7);
    std::vector<std::pair<std::int64_t, float>> changes;
    const float tempos[] = { 1.0f, 1.1f, 1.0f, 0.9f, 1.0f, 1.3f, 1.0f, 1.02f };
    for (std::int64_t at = 0; at < 60 * 44100; at += 4410 + random.nextInt (88200))
        changes.emplace_back (at, 1.0f / tempos[changes.size() % 8]);
    const auto schedule = [&] (std::int64_t frame) {
        float s = 1.0f;
        for (const auto& [at, stretch] : changes)
            if (at <= frame)
                s = stretch;
        return s;
    };
    KitRun plain (true), engine (false);
    plain.run (60 * 44100, 64, schedule);
    engine.run (60 * 44100, 64, schedule);
    EXPECT_EQ (plain.positions, engine.positions);
    EXPECT_EQ (plain.positions.back(), engine.positions.back());

    // At the end of every unity stretch long enough to settle, the plain path copies the
    // input within the search window of what the time position names: no drift.
    int checked = 0;
    for (size_t i = 0; i + 1 < changes.size(); ++i)
    {
        if (changes[i].second != 1.0f || changes[i + 1].first - changes[i].first < 8820)
            continue;
        const std::int64_t k = changes[i + 1].first - 2100;
        const auto call = static_cast<size_t> (k / 64);
        const std::int64_t nominal = plain.positions[call] - (static_cast<std::int64_t> (call + 1) * 64 - k);
        EXPECT_NE (plain.copiedFrom (k, 1000, nominal, 441), std::numeric_limits<std::int64_t>::min()) << "at " << k;
        ++checked;
    }
    EXPECT_GT (checked, 5);
}

TEST (TimeStretchPassThrough, SwitchesAndUnityCallsAllocateNothing)
{
    KitRun plain (true);
    ASSERT_NE (plain.kit, nullptr);
    // Sized ahead of the counted run.
    plain.output[0].reserve (20 * 44100);
    plain.output[1].reserve (20 * 44100);
    plain.positions.reserve (20 * 44100);
    plain.asked.reserve (20 * 44100);
    const float stretches[] = { 1.0f, 0.25f, 1.0f, 10.0f, 1.0f, 1.0f / 1.1f, 1.0f, 0.5f };
    const std::function<float (std::int64_t)> slowChanges = [&] (std::int64_t frame) { return stretches[(frame / 88200) % 8]; };
    const std::function<float (std::int64_t)> quickChanges = [&] (std::int64_t frame) { return stretches[(frame / 11025) % 8]; };
    fixtures::AllocationCounter counter;
    plain.run (16 * 44100, 8, slowChanges);
    plain.kit->flush();
    plain.run (2 * 44100, 200, quickChanges);
    EXPECT_EQ (counter.count(), 0);
}

TEST (TimeStretchPassThrough, InstancesRefillInDifferentCallsYetStartOnTheSoundsFirstFrame)
{
    for (const float tempo : { 1.25f, 0.8f })
    {
        std::set<std::vector<int>> patterns;
        for (int instance = 0; instance < 8; ++instance)
        {
            KitRun stream (true);
            stream.kit->setBatchPhase (instance);
            stream.kit->flush();
            stream.signal.noise = true;
            stream.run (22050, 8, [&] (std::int64_t) { return 1.0f / tempo; });
            // Which calls asked for input: where each instance completes its batches.
            std::vector<int> refills;
            for (size_t call = 1; call < stream.asked.size(); ++call)
                if (stream.asked[call] > 0)
                    refills.push_back (static_cast<int> (call));
            patterns.insert (refills);

            // The first batch copies the input: the sound's first frame is the first heard.
            for (int k = 0; k < 64; ++k)
                for (int c = 0; c < 2; ++c)
                    ASSERT_EQ (stream.output[static_cast<size_t> (c)][static_cast<size_t> (k)], stream.signal.at (k, c))
                        << tempo << " instance " << instance << " frame " << k;
        }
        EXPECT_GE (patterns.size(), 6u) << tempo;
    }
}

TEST (TimeStretchPassThrough, AStagesBatchPhaseReachesItsEngineAtPrepareAndAtTheNextReset)
{
    // Two stages over the same tone, pulled in 8-frame chunks: when each one takes input
    // shows where its engine completes its batches.
    const auto pullTimes = [] (ElastiqueAudioSource& stage, fixtures::PositionedTone& tone, juce::AudioBuffer<float>& out) {
        std::vector<juce::int64> rendered;
        stage.setStretch (0.8f);
        for (int block = 0; block < 16; ++block)
        {
            stage.beginBlock();
            for (int done = 0; done < 256; done += 8)
            {
                stage.getNextAudioBlock (juce::AudioSourceChannelInfo (&out, block * 256 + done, 8));
                rendered.push_back (tone.rendered);
            }
            stage.endBlock();
        }
        return rendered;
    };
    auto* toneA = new fixtures::PositionedTone (330.0, 44100.0);
    auto* toneB = new fixtures::PositionedTone (330.0, 44100.0);
    ElastiqueAudioSource a (toneA, true), b (toneB, true);
    b.setBatchPhase (4);
    a.prepareToPlay (1024, 44100.0);
    b.prepareToPlay (1024, 44100.0);
    juce::AudioBuffer<float> outA (2, 4096), outB (2, 4096);
    EXPECT_NE (pullTimes (a, *toneA, outA), pullTimes (b, *toneB, outB));
    // The sound starts on its frame in both.
    for (int k = 0; k < 64; ++k)
        ASSERT_EQ (outA.getSample (0, k), outB.getSample (0, k)) << k;

    // The same phase given afterwards takes effect at the next reset: both pull alike again.
    a.setBatchPhase (4);
    toneA->setNextReadPosition (0);
    toneB->setNextReadPosition (0);
    toneA->rendered = toneB->rendered = 0;
    a.reset();
    b.reset();
    EXPECT_EQ (pullTimes (a, *toneA, outA), pullTimes (b, *toneB, outB));
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (outA.getSample (0, i), outB.getSample (0, i)) << i;
}

TEST (TimeStretchPassThrough, AStageConsumesTheFramesTheEnginePathConsumesThroughTempoChanges)
{
    // The cursor moves by what takeConsumedFrames answers: with the engine passed by at unity
    // it must move exactly as with the engine running all along, block by block.
    auto* plainTone = new fixtures::PositionedTone (330.0, 44100.0);
    auto* engineTone = new fixtures::PositionedTone (330.0, 44100.0);
    ElastiqueAudioSource plain (plainTone, true);
    ElastiqueAudioSource engine (engineTone, true, [] (const TimeStretchKit::Settings& s) {
        auto settings = s;
        settings.passThroughAtUnity = false;
        return TimeStretchKit::create (settings);
    });
    plain.prepareToPlay (2048, 44100.0);
    engine.prepareToPlay (2048, 44100.0);
    juce::AudioBuffer<float> out (2, 512);
    const float tempos[] = { 1.0f, 1.2f, 1.0f, 0.85f, 1.0f, 1.0f, 1.33f, 1.0f };
    juce::int64 plainConsumed = 0, engineConsumed = 0;
    for (int block = 0; block < 2000; ++block)
    {
        for (auto* stage : { &plain, &engine })
        {
            stage->setStretch (tempos[(block / 50) % 8]);
            stage->beginBlock();
            for (int done = 0; done < 512; done += 8)
                stage->getNextAudioBlock (juce::AudioSourceChannelInfo (&out, done, 8));
            stage->endBlock();
        }
        plainConsumed += plain.takeConsumedFrames();
        engineConsumed += engine.takeConsumedFrames();
        ASSERT_EQ (plainConsumed, engineConsumed) << "block " << block;
        if (block == 1000)
        {
            plain.reset();
            engine.reset();
        }
    }
    EXPECT_GT (plainConsumed, 2000 * 512);
}
