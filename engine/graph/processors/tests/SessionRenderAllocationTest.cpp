// A whole session rendered block after block while the performer acts between the blocks:
// time-stretched loops at other tempi than the clock launched on quantise boundaries and
// stopped, a new mini-effect set swapped in, sample-recorder takes installed into a pad, with
// the metronome and every mini effect on, and columns left resting on silence woken by a
// launch. Whatever the audio thread does in those blocks
// must neither allocate nor wait on a lock; the message thread's share (building effects,
// arming a recording, freeing what the audio thread handed back) runs between the blocks
// and is not counted. Each case runs with the columns on the device thread alone and on a
// pool of render threads, whose workers' column renders are counted too.

#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "audio_engine/quantize/QuantizedActionTarget.h"
#include "engine/graph/processors/AudioBufferReader.h"
#include "engine/graph/processors/ColumnRenderPool.h"
#include "engine/graph/processors/GroupAudioProcessor.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "engine/graph/processors/RecordSampleAudioProcessor.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <vector>

using quelbrane_engine::PadAudioProcessor;
using quelbrane_engine::SessionParameters;

namespace
{
constexpr int sessionAllocBlock = 512;
constexpr double sessionAllocRate = 44100.0;
constexpr int sessionAllocColumns = 4;
constexpr int sessionAllocRows = 3;
constexpr int sessionAllocLoopBeats = 4;

/** Counts what the pool's workers allocate inside the columns they render, and how many
    columns each render thread took. */
struct SessionAllocWorkers final : quelbrane_engine::ColumnRenderPool::Observer
{
    void columnStarting (int, int thread) noexcept override
    {
        if (thread != 0 && counting.load())
            counter().emplace();
    }

    void columnFinished (int, int thread) noexcept override
    {
        // The device thread's own counter covers its columns; its first look at the
        // thread-local counter would register the counter's destructor, an allocation of
        // the test's own inside the counted block.
        if (thread != 0 && counter().has_value())
        {
            allocations.fetch_add (counter()->count());
            counter().reset();
        }
        if (counting.load())
            columnsBy[static_cast<std::size_t> (thread)].fetch_add (1);
    }

    static std::optional<quelbrane_testing::AllocationCounter>& counter()
    {
        thread_local std::optional<quelbrane_testing::AllocationCounter> perThread;
        return perThread;
    }

    long workerColumns() const
    {
        long columns = 0;
        for (std::size_t t = 1; t < columnsBy.size(); ++t)
            columns += columnsBy[t].load();
        return columns;
    }

    // Set around the counted blocks only, as the device thread's counter.
    std::atomic<bool> counting { false };
    std::atomic<long> allocations { 0 };
    std::array<std::atomic<long>, quelbrane_engine::ColumnRenderPool::maxThreads> columnsBy {};
};

/** A loop of beats at bpm: a two-tone chord with a beat-long decay. */
juce::AudioBuffer<float> sessionAllocLoop (double bpm, int index)
{
    const auto length = static_cast<int> (std::lround (sessionAllocLoopBeats * 60.0 / bpm * sessionAllocRate));
    const double beatSamples = 60.0 / bpm * sessionAllocRate;
    juce::AudioBuffer<float> audio (2, length);
    for (int i = 0; i < length; ++i)
    {
        const double decay = std::exp (-3.0 * std::fmod (i, beatSamples) / beatSamples);
        const double t = i / sessionAllocRate;
        const double v = std::sin (juce::MathConstants<double>::twoPi * (110.0 + 7.0 * index) * t)
                         + std::sin (juce::MathConstants<double>::twoPi * (165.0 + 7.0 * index) * t);
        audio.setSample (0, i, static_cast<float> (0.1 * decay * v));
        audio.setSample (1, i, static_cast<float> (-0.1 * decay * v));
    }
    return audio;
}

/** A session with the column effects: the first columns hold time-stretched loops at 96 to
    114 bpm against the clock's 120, each pad with a quantised launcher; every mini effect
    is switched on and the metronome clicks. The message thread's share between blocks is
    `betweenBlocks`. */
struct SessionAllocRig
{
    explicit SessionAllocRig (int threads) : rig (features())
    {
        auto& processor = *rig.processor;
        processor.setRenderThreadCount (threads);
        rig.prepare (sessionAllocBlock, sessionAllocRate);
        if (auto* pool = processor.getRenderPool())
            pool->setObserver (&workers);
        rig.session.messages.reaction = [this] { rig.processor->deleteRetiredMiniEffects(); };
        processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false);
        processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
        for (int c = 0; c < sessionAllocColumns; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
            {
                const int index = c * sessionAllocRows + r;
                const double bpm = 96.0 + 6.0 * (index % 4);
                loops.push_back (std::make_unique<juce::AudioBuffer<float>> (sessionAllocLoop (bpm, index)));
                auto& pad = *processor.getGroupProcessor (c)->getPad (r);
                pad.setClockTempo (120.0);
                pad.setMedia (rig.session.createMediaSource (std::make_unique<quelbrane_engine::AudioBufferReader> (*loops.back(), sessionAllocRate)),
                              true, bpm, sessionAllocLoopBeats);
                auto& launcher = *launchers.emplace_back (std::make_unique<session_test::SyncedLauncher>());
                launcher.pad = &pad;
                pad.createQuantizedAction (launcher);
            }
        for (int i = 0; i <= processor.getColumnProcessorCount(); ++i)
            switchOn (*processor.getMiniFx (i), i);
        processor.getMetronome()->setEnabled (true, 4);
        rig.render();
    }

    ~SessionAllocRig()
    {
        if (auto* pool = rig.processor->getRenderPool())
            pool->setObserver (nullptr);
    }

    /** With a pool: its workers rendered columns, and allocated nothing in them. */
    void expectWorkersCovered() const
    {
        if (rig.processor->getRenderThreadCount() == 1)
            return;
        EXPECT_GT (workers.workerColumns(), 0) << "the workers rendered columns";
        EXPECT_EQ (workers.allocations.load(), 0);
    }

    static quelbrane_engine::GraphFeatures features()
    {
        quelbrane_engine::GraphFeatures made;
        made.columnEffects = true;
        return made;
    }

    static void switchOn (vorx::MiniFx& mini, int index)
    {
        const int effects = mini.getNumEffects();
        if (effects > 1)
            mini.selectEffect (1 + index % (effects - 1));
        mini.setXValue (0.7);
        mini.setYValue (0.3);
        mini.setPower (true, true);
    }

    PadAudioProcessor& pad (int column, int row) { return *rig.processor->getGroupProcessor (column)->getPad (row); }

    /** What the message thread does between blocks: the relays of the processors whose
        audio-thread hand-backs these tests meet. */
    void betweenBlocks()
    {
        rig.processor->dispatchPendingChange();
        rig.processor->getSampleRecorder()->dispatchPendingChange();
        for (int c = 0; c < sessionAllocColumns + 2; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
                pad (c, r).dispatchPendingChange();
    }

    /** One block with the allocations the rendering thread made in it counted. */
    void countedRender()
    {
        {
            const quelbrane_testing::AllocationCounter counter;
            workers.counting.store (true);
            rig.render();
            workers.counting.store (false);
            allocations += counter.count();
        }
        betweenBlocks();
    }

    void countedRenders (int blocks)
    {
        for (int i = 0; i < blocks; ++i)
            countedRender();
    }

    int countPlaying() const
    {
        int playing = 0;
        for (int c = 0; c < sessionAllocColumns; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
                playing += rig.processor->getGroupProcessor (c)->getPad (r)->isPlaying() ? 1 : 0;
        return playing;
    }

    // The loops outlive the rig, whose pads read them.
    std::vector<std::unique_ptr<juce::AudioBuffer<float>>> loops;
    session_test::SessionRig rig;
    std::vector<std::unique_ptr<session_test::SyncedLauncher>> launchers;
    long allocations = 0;
    SessionAllocWorkers workers;
};

/** The columns on the device thread alone, and on three render threads. */
class SessionRenderAllocation : public testing::TestWithParam<int>
{
};

/** A quantised launch of a whole column: the quantise index and the blocks it may take. */
struct SessionAllocLaunchCase
{
    int quantizeIndex;
    int blocksToFire;
};
} // namespace

TEST_P (SessionRenderAllocation, QuantisedLaunchesAndStopsOfTempoFollowingLoopsAllocateNothing)
{
    SessionAllocRig rig (GetParam());
    auto& processor = *rig.rig.processor;
    // The first column starts through the pad-state table; its first start starts the clock.
    for (int r = 0; r < sessionAllocRows; ++r)
        processor.setPadPlayState (0, r, true, true);
    for (int i = 0; i < 24; ++i)
        rig.rig.render();
    ASSERT_TRUE (rig.rig.session.clock->isRunning());
    ASSERT_EQ (rig.countPlaying(), sessionAllocRows);

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    // A quarter beat, a beat and a bar (at 120 bpm a beat is 500 ms, a block 11.6 ms).
    const SessionAllocLaunchCase cases[] = { { 2, 12 }, { 4, 45 }, { 6, 174 } };
    for (const auto& launch : cases)
    {
        SCOPED_TRACE (launch.quantizeIndex);
        for (int c = 1; c < sessionAllocColumns; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
                ASSERT_TRUE (rig.pad (c, r).scheduleQuantizedStart (launch.quantizeIndex, 0.0));
        int blocks = 0;
        while (rig.countPlaying() < sessionAllocColumns * sessionAllocRows && blocks < launch.blocksToFire + 3)
        {
            rig.countedRender();
            ++blocks;
        }
        EXPECT_EQ (rig.countPlaying(), sessionAllocColumns * sessionAllocRows) << "every launch fired on its boundary";
        rig.countedRenders (8);

        // Stops: the first column through the pad-state table, the others from the
        // message thread's command slot; the fades run in the counted blocks.
        for (int r = 0; r < sessionAllocRows; ++r)
            processor.setPadPlayState (0, r, false, true);
        for (int c = 1; c < sessionAllocColumns; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
                rig.pad (c, r).stop (true);
        rig.countedRenders (6);
        EXPECT_EQ (rig.countPlaying(), 0);
        for (int r = 0; r < sessionAllocRows; ++r)
            processor.setPadPlayState (0, r, true, true);
        rig.countedRenders (4);
    }
    // Launchers are made column by column; the first column's were never armed.
    for (std::size_t i = 0; i < rig.launchers.size(); ++i)
        EXPECT_EQ (rig.launchers[i]->fired, i < sessionAllocRows ? 0 : 3) << "launcher " << i;
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    rig.expectWorkersCovered();
    EXPECT_GT (rig.rig.peak(), 0.0f);
}

TEST_P (SessionRenderAllocation, MiniEffectSetsSwappedInWhilePadsPlayAllocateNothing)
{
    SessionAllocRig rig (GetParam());
    auto& processor = *rig.rig.processor;
    for (int c = 0; c < sessionAllocColumns; ++c)
        for (int r = 0; r < sessionAllocRows; ++r)
            processor.setPadPlayState (c, r, true, true);
    for (int i = 0; i < 24; ++i)
        rig.rig.render();
    ASSERT_EQ (rig.countPlaying(), sessionAllocColumns * sessionAllocRows);

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    for (int reload = 0; reload < 4; ++reload)
    {
        auto* before = processor.getMiniFx (0);
        // Built and prepared on the message thread; the next block swaps the set in.
        ASSERT_TRUE (processor.reloadMiniEffects (&rig.rig.session.messages, new juce::Message()));
        for (int i = 0; i <= processor.getColumnProcessorCount(); ++i)
            SessionAllocRig::switchOn (*processor.getMiniFx (i), i + reload);
        rig.countedRender();
        EXPECT_NE (processor.getMiniFx (0), before) << "the new set took over at the block's start";
        EXPECT_EQ (processor.getGroupProcessor (3)->getMiniFx(), processor.getMiniFx (4));
        EXPECT_FALSE (processor.isMiniFxReloadInFlight()) << "the retired set went on the message thread";
        rig.countedRenders (6);
    }
    EXPECT_EQ (rig.rig.session.messages.received, 4);
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    rig.expectWorkersCovered();
}

TEST_P (SessionRenderAllocation, SampleRecorderTakesInstalledIntoAPadAllocateNothing)
{
    SessionAllocRig rig (GetParam());
    auto& processor = *rig.rig.processor;
    for (int c = 0; c < sessionAllocColumns; ++c)
        processor.setPadPlayState (c, 0, true, true);
    for (int i = 0; i < 24; ++i)
        rig.rig.render();
    ASSERT_EQ (rig.countPlaying(), sessionAllocColumns);

    // A continuous recording of one-beat takes into an empty pad of another column: every
    // finished take is installed into the pad on the audio thread.
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("take.wav");
    auto& target = rig.pad (sessionAllocColumns, 0);
    processor.writePadRecording (target, file.createOutputStream(), 1, true, clocks::quantizeNone);
    ASSERT_TRUE (processor.getSampleRecorder()->isBusy()) << "armed";
    processor.setSampleRecording (true);

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    const vorx::MediaSource* seen = target.getMediaSource();
    int installs = 0;
    for (int block = 0; block < 400 && installs < 4; ++block)
    {
        rig.countedRender();
        if (target.getMediaSource() != seen)
        {
            seen = target.getMediaSource();
            ++installs;
        }
    }
    EXPECT_GE (installs, 4);
    EXPECT_TRUE (target.isPlaying()) << "the pad loops the last take";

    // The stop completes the take in progress on the message thread and writes the last
    // complete one on the writer's thread, while blocks go on.
    processor.setSampleRecording (false);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] {
        rig.countedRender();
        return ! processor.getSampleRecorder()->isBusy();
    }));
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    rig.expectWorkersCovered();
    EXPECT_GT (file.getSize(), 44) << "the last complete take was written";
}

TEST_P (SessionRenderAllocation, ColumnsRestingOnSilenceAndWokenByALaunchAllocateNothing)
{
    SessionAllocRig rig (GetParam());
    auto& processor = *rig.rig.processor;
    for (int i = 0; i <= processor.getColumnProcessorCount(); ++i)
        processor.getMiniFx (i)->setPower (false, true);
    const auto holdBlocks = static_cast<int> (std::ceil (quelbrane_engine::GroupAudioProcessor::tailHoldMs / 1000.0 * sessionAllocRate / sessionAllocBlock));
    const auto restingColumns = [&] {
        int resting = 0;
        for (int c = 0; c < sessionAllocColumns; ++c)
            resting += processor.getGroupProcessor (c)->isResting() ? 1 : 0;
        return resting;
    };

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    for (int b = 0; b < holdBlocks + 40 && restingColumns() < sessionAllocColumns; ++b)
        rig.countedRender();
    ASSERT_EQ (restingColumns(), sessionAllocColumns);
    const auto restedPadBlocks = [&] {
        std::int64_t rested = 0;
        for (int c = 0; c < sessionAllocColumns; ++c)
            for (int r = 0; r < sessionAllocRows; ++r)
                rested += rig.pad (c, r).getRestedBlockCount();
        return rested;
    };
    const auto restedBefore = restedPadBlocks();
    rig.countedRenders (8);
    // The stopped pads rest too, in every one of those blocks.
    EXPECT_EQ (restedPadBlocks() - restedBefore, 8 * sessionAllocColumns * sessionAllocRows);

    for (int r = 0; r < sessionAllocRows; ++r)
        processor.setPadPlayState (0, r, true, true);
    int blocks = 0;
    while (rig.countPlaying() < sessionAllocRows && blocks < 400)
    {
        rig.countedRender();
        ++blocks;
    }
    rig.countedRenders (4);
    EXPECT_EQ (rig.countPlaying(), sessionAllocRows);
    EXPECT_FALSE (processor.getGroupProcessor (0)->isResting());
    EXPECT_TRUE (processor.getGroupProcessor (1)->isResting());
    EXPECT_EQ (rig.allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    rig.expectWorkersCovered();
}

INSTANTIATE_TEST_SUITE_P (RenderThreads, SessionRenderAllocation, testing::Values (1, 3));
