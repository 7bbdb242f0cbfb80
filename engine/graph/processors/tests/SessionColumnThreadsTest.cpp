// The session's columns rendered on several threads: the output is the one thread's, bit for
// bit, over a performance with quantised launches and stops; a worker late with its column
// leaves that column out and the block still ends, and offline the block waits for it.

#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/ColumnRenderPool.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/QuelbraneAudioProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#if JUCE_LINUX
 #include <sched.h>
#endif

using quelbrane_engine::ColumnRenderPool;
using quelbrane_engine::PadAudioProcessor;
using quelbrane_engine::SessionParameters;

namespace
{
constexpr int threadsBlock = 512;
constexpr double threadsRate = 44100.0;
constexpr int threadsColumns = 6;
constexpr int threadsRows = 2;
constexpr int threadsLoopBeats = 4;

juce::AudioBuffer<float> threadsLoop (double bpm, int index)
{
    const auto length = static_cast<int> (std::lround (threadsLoopBeats * 60.0 / bpm * threadsRate));
    const double beatSamples = 60.0 / bpm * threadsRate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double decay = std::exp (-4.0 * std::fmod (i, beatSamples) / beatSamples);
        const double t = i / threadsRate;
        const double v = std::sin (juce::MathConstants<double>::twoPi * (98.0 + 11.0 * index) * t)
                         + 0.5 * std::sin (juce::MathConstants<double>::twoPi * (301.0 + 13.0 * index) * t);
        audio.setSample (0, i, static_cast<float> (0.1 * decay * v));
        audio.setSample (1, i, static_cast<float> (0.08 * decay * v));
    }
    return audio;
}

/** A session with the column effects: even columns hold time-stretched loops, odd ones
    resampled loops, all at tempi other than the clock's; each pad has a quantised launcher,
    each column its own strip settings, and every mini effect is on. */
struct ThreadsSession
{
    explicit ThreadsSession (int threads) : rig (features())
    {
        auto& processor = *rig.processor;
        processor.setRenderThreadCount (threads);
        // Offline the device thread waits for every worker: a machine busy elsewhere cannot
        // leave a column out, and the output depends on the arithmetic alone.
        processor.setNonRealtime (true);
        rig.prepare (threadsBlock, threadsRate);
        processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false);
        processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int c = 0; c < threadsColumns; ++c)
        {
            auto& column = *processor.getGroupProcessor (c);
            for (int r = 0; r < threadsRows; ++r)
            {
                const int index = c * threadsRows + r;
                const double bpm = 94.0 + 5.0 * (index % 5);
                loops.push_back (std::make_unique<juce::AudioBuffer<float>> (threadsLoop (bpm, index)));
                auto& pad = *column.getPad (r);
                pad.setClockTempo (120.0);
                pad.setMedia (rig.session.createMediaSource (std::make_unique<quelbrane_engine::AudioBufferReader> (*loops.back(), threadsRate)),
                              c % 2 == 0, bpm, threadsLoopBeats);
                auto& launcher = *launchers.emplace_back (std::make_unique<session_test::SyncedLauncher>());
                launcher.pad = &pad;
                pad.createQuantizedAction (launcher);
            }
            column.setGainDb (-3.0 + c);
            column.setEqBand (0, 0.3f + 0.07f * static_cast<float> (c));
            column.setParameterValue (quelbrane_engine::GroupAudioProcessor::biFilterParameter, 0.2f + 0.1f * static_cast<float> (c), false);
        }
        for (int i = 0; i <= processor.getColumnProcessorCount(); ++i)
        {
            auto& mini = *processor.getMiniFx (i);
            mini.selectEffect (repeatableEffect (mini, i));
            mini.setXValue (0.6);
            mini.setYValue (0.4);
            mini.setPower (true, true);
        }
        rig.render();
    }

    static quelbrane_engine::GraphFeatures features()
    {
        quelbrane_engine::GraphFeatures made;
        made.columnEffects = true;
        return made;
    }

    /** The effects in turn from the n-th on, passing over Bliss: its flanger's random
        modulation is seeded with the time of day, so two sessions would differ by it alone. */
    static int repeatableEffect (const vorx::MiniFx& mini, int n)
    {
        std::vector<std::pair<juce::String, bool>> names;
        mini.getEffectNames (names);
        const int effects = static_cast<int> (names.size());
        for (int k = 0; k < effects; ++k)
        {
            const int index = 1 + (n + k) % std::max (1, effects - 1);
            if (index < effects && ! names[static_cast<std::size_t> (index)].first.equalsIgnoreCase ("Bliss"))
                return index;
        }
        return 0;
    }

    PadAudioProcessor& pad (int column, int row) { return *rig.processor->getGroupProcessor (column)->getPad (row); }

    int countPlaying()
    {
        int playing = 0;
        for (int c = 0; c < threadsColumns; ++c)
            for (int r = 0; r < threadsRows; ++r)
                playing += pad (c, r).isPlaying() ? 1 : 0;
        return playing;
    }

    void betweenBlocks()
    {
        rig.processor->dispatchPendingChange();
        for (int c = 0; c < threadsColumns; ++c)
        {
            rig.processor->getGroupProcessor (c)->dispatchPendingChange();
            for (int r = 0; r < threadsRows; ++r)
                pad (c, r).dispatchPendingChange();
        }
    }

    /** The performance, block by block: what the performer does before block b. */
    void act (int b)
    {
        auto& processor = *rig.processor;
        if (b == 0)
            for (int c = 0; c < threadsColumns; c += 2)
                processor.setPadPlayState (c, 0, true, true);
        if (b == 30)
            for (int c = 1; c < threadsColumns; c += 2)
                pad (c, 0).scheduleQuantizedStart (4, 0.0);
        if (b == 90)
            for (int c = 0; c < threadsColumns; ++c)
                pad (c, 1).scheduleQuantizedStart (2, 0.0);
        if (b == 160)
            processor.setPadPlayState (2, 0, false, true);
        if (b == 200)
            pad (3, 1).stop (true);
        if (b == 240)
            processor.setRoll (2, 0.25);
        if (b == 280)
            processor.setRoll (2, 0.0);
    }

    /** Renders the performance and answers every sample of every block, in order. */
    std::vector<float> perform (int blocks)
    {
        std::vector<float> out;
        out.reserve (static_cast<std::size_t> (blocks * threadsBlock * 2));
        for (int b = 0; b < blocks; ++b)
        {
            act (b);
            auto& block = rig.render();
            for (int ch = 0; ch < 2; ++ch)
                out.insert (out.end(), block.getReadPointer (ch), block.getReadPointer (ch) + threadsBlock);
            betweenBlocks();
            if (b == 120)
                playingMidway = countPlaying();
        }
        return out;
    }

    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> loops;
    session_test::SessionRig rig;
    std::vector<std::unique_ptr<session_test::SyncedLauncher>> launchers;
    int playingMidway = 0;
};

/** Holds the column a worker claims until released, and tells which thread rendered what.
    The device thread, in its own first column, waits (bounded) until a worker has claimed
    the other, so that the late column is the worker's. */
struct StallingObserver final : ColumnRenderPool::Observer
{
    void columnStarting (int column, int thread) noexcept override
    {
        if (inside[static_cast<std::size_t> (column)].fetch_add (1) != 0)
            doubleEntries.fetch_add (1);
        if (! armed.load())
            return;
        if (thread != 0)
        {
            stalledColumn.store (column);
            workerInside.store (true);
            waitFor (released, std::chrono::seconds (10));
            return;
        }
        waitFor (workerInside, std::chrono::seconds (2));
        if (releaseAfterDeviceColumn)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
            released.store (true);
        }
    }

    void columnFinished (int column, int) noexcept override { inside[static_cast<std::size_t> (column)].fetch_sub (1); }

    static void waitFor (std::atomic<bool>& flag, std::chrono::milliseconds bound)
    {
        const auto end = std::chrono::steady_clock::now() + bound;
        while (! flag.load() && std::chrono::steady_clock::now() < end)
            std::this_thread::yield();
    }

    bool workerHolds() const { return stalledColumn.load() >= 0; }

    std::array<std::atomic<int>, ColumnRenderPool::maxColumns> inside {};
    std::atomic<int> doubleEntries { 0 };
    std::atomic<bool> armed { false }, released { false };
    std::atomic<bool> workerInside { false };
    std::atomic<int> stalledColumn { -1 };
    bool releaseAfterDeviceColumn = false;
};

/** Two columns of constant pads (0.25 and 0.5) on two render threads. */
struct StallRig
{
    StallRig()
    {
        rig.processor->setRenderThreadCount (2);
        rig.prepare (threadsBlock, threadsRate);
        rig.processor->setParameterValue (SessionParameters::activeColumns, 0.2f, false);
        rig.processor->setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int c = 0; c < 2; ++c)
        {
            rig.loadConstantPad (c, 0, c == 0 ? 0.25f : 0.5f)->setLooping (true);
            rig.processor->setPadPlayState (c, 0, true, true);
        }
        for (int b = 0; b < 40; ++b)
            rig.render();
        bothLevel = last();
        rig.processor->getRenderPool()->setObserver (&observer);
    }

    ~StallRig()
    {
        observer.released.store (true);
        rig.processor->setRenderThreadCount (1);
    }

    /** The block's last sample: the output limiter delays by its look-ahead, so the end of
        the block is what the columns gave in it. */
    float last() const { return rig.buffer.getSample (0, threadsBlock - 1); }

    session_test::SessionRig rig;
    StallingObserver observer;
    float bothLevel = 0.0f;
};
} // namespace

TEST (SessionColumnThreads, OutputIsTheSameBitForBitWithOneTwoAndFourThreads)
{
    constexpr int blocks = 320;
    const std::array<int, 3> threadCounts { 1, 2, 4 };
    std::vector<std::unique_ptr<ThreadsSession>> sessions;
    for (const int threads : threadCounts)
        sessions.push_back (std::make_unique<ThreadsSession> (threads));

    auto& one = *sessions.front();
    const auto reference = one.perform (blocks);
    ASSERT_EQ (one.rig.processor->getRenderPool(), nullptr) << "one thread renders alone, as before";
    ASSERT_GE (one.playingMidway, threadsColumns) << "the launches fired";
    float peak = 0.0f;
    for (const float sample : reference)
        peak = std::max (peak, std::abs (sample));
    ASSERT_GT (peak, 0.01f);
    for (std::size_t i = 0; i < one.launchers.size(); ++i)
        ASSERT_EQ (one.launchers[i]->fired, i % threadsRows == 1 || (i / threadsRows) % 2 == 1 ? 1 : 0) << "launcher " << i;

    for (std::size_t s = 1; s < sessions.size(); ++s)
    {
        const int threads = threadCounts[s];
        SCOPED_TRACE (threads);
        auto& many = *sessions[s];
        const auto out = many.perform (blocks);
        ASSERT_EQ (out.size(), reference.size());
        std::size_t firstDifference = 0;
        while (firstDifference < out.size() && std::memcmp (&out[firstDifference], &reference[firstDifference], sizeof (float)) == 0)
            ++firstDifference;
        EXPECT_EQ (firstDifference, out.size()) << "first differing sample in block " << firstDifference / (2 * threadsBlock);

        auto* pool = many.rig.processor->getRenderPool();
        ASSERT_NE (pool, nullptr);
        EXPECT_EQ (pool->getThreadCount(), threads);
        std::int64_t byWorkers = 0;
        for (int t = 1; t < threads; ++t)
            byWorkers += pool->getRenderedCount (t);
        EXPECT_GT (byWorkers, 0) << "workers rendered columns";
        EXPECT_GT (pool->getRenderedCount (0), 0) << "the device thread rendered columns";
        EXPECT_EQ (many.rig.processor->getLateColumnCount(), 0);
    }
}

TEST (SessionColumnThreads, ALateWorkersColumnIsLeftOutAndTheBlockCompletes)
{
    StallRig stall;
    auto& processor = *stall.rig.processor;
    ASSERT_GT (stall.bothLevel, 0.1f);
    stall.observer.armed.store (true);

    stall.rig.render();
    ASSERT_TRUE (stall.observer.workerHolds());
    const int late = stall.observer.stalledColumn.load();
    EXPECT_EQ (processor.getLateColumnCount(), 1);
    const float expected = late == 0 ? 0.5f : 0.25f;
    EXPECT_NEAR (stall.last(), expected * stall.bothLevel / 0.75f, 0.02f * stall.bothLevel) << "the device thread's column alone";

    // Still held: the next block leaves it out again, before touching it.
    stall.observer.armed.store (false);
    stall.rig.render();
    EXPECT_EQ (processor.getLateColumnCount(), 2);
    EXPECT_NEAR (stall.last(), expected * stall.bothLevel / 0.75f, 0.02f * stall.bothLevel);
    EXPECT_TRUE (processor.getRenderPool()->isHeld (late));

    stall.observer.released.store (true);
    StallingObserver::waitFor (stall.observer.released, std::chrono::seconds (1));
    for (int b = 0; b < 200 && processor.getRenderPool()->isHeld (late); ++b)
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    for (int b = 0; b < 4; ++b)
        stall.rig.render();
    EXPECT_EQ (processor.getLateColumnCount(), 2);
    // The limiter has eased off in the blocks with one column: the level is back near both.
    EXPECT_NEAR (stall.last(), stall.bothLevel, 0.05f * stall.bothLevel) << "the column is back";
    EXPECT_EQ (stall.observer.doubleEntries.load(), 0) << "never two threads inside one column";
}

TEST (SessionColumnThreads, OfflineTheBlockWaitsForALateWorker)
{
    StallRig stall;
    auto& processor = *stall.rig.processor;
    processor.setNonRealtime (true);
    stall.observer.releaseAfterDeviceColumn = true;
    stall.observer.armed.store (true);

    stall.rig.render();
    EXPECT_TRUE (stall.observer.workerHolds()) << "a worker had the column";
    EXPECT_EQ (processor.getLateColumnCount(), 0);
    EXPECT_NEAR (stall.last(), stall.bothLevel, 0.02f * stall.bothLevel) << "both columns";
    EXPECT_FALSE (processor.getRenderPool()->anyHeld());
    EXPECT_EQ (stall.observer.doubleEntries.load(), 0);
}

TEST (SessionColumnThreads, ThePluginPassesTheHostsOfflineFlagToTheSession)
{
    session_test::SessionRig rig;
    quelbrane_engine::QuelbraneAudioProcessor inner (rig.processor.get(), rig.processor->getFeatures());
    for (const bool offline : { true, false })
    {
        inner.setNonRealtime (offline);
        EXPECT_EQ (rig.processor->isNonRealtime(), offline);
    }
}

#if JUCE_LINUX
TEST (SessionColumnThreads, TheDefaultCountFollowsTheCoresTheProcessMayUse)
{
    // Pinned to two cores (as taskset or a container's CPU set does), the default leaves
    // one core to the device thread's own column share instead of starting a worker per
    // core of the machine.
    cpu_set_t before;
    ASSERT_EQ (sched_getaffinity (0, sizeof (before), &before), 0);
    if (CPU_COUNT (&before) < 3)
        GTEST_SKIP() << "needs three cores to pin to two";
    cpu_set_t two;
    CPU_ZERO (&two);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET (cpu, &before))
        {
            CPU_SET (cpu, &two);
            ++taken;
        }
    ASSERT_EQ (sched_setaffinity (0, sizeof (two), &two), 0);
    const int usable = SessionAudioProcessor::usableCoreCount();
    const int threads = SessionAudioProcessor::defaultRenderThreadCount();
    sched_setaffinity (0, sizeof (before), &before);

    EXPECT_EQ (usable, 2);
    EXPECT_EQ (threads, 1);
    EXPECT_EQ (SessionAudioProcessor::usableCoreCount(), CPU_COUNT (&before));
}
#endif
