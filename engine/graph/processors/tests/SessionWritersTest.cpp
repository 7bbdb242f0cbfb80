// Control threads change the session while its blocks run: pad play states, the preview,
// pad moves, media installs and the drumming grid. None of them may hold up a block: the
// plug-in build's block must never find a lock held and render silence, and the standalone
// program's device thread must never wait on a lock a writer holds. Both builds run here,
// rendered on a thread of the test's own (the plug-in host's or the fake device's).

#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"
#include "engine/graph/processors/tests/StandaloneHostRig.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>
#include <vector>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::SessionParameters;

namespace
{
constexpr int writersBlock = 512;
// Generous: a loaded two-core machine may leave a thread unscheduled for a long while.
constexpr int writersWaitMs = 20000;

enum class WritersBuild
{
    plugin,
    standalone
};

std::string writersBuildName (const testing::TestParamInfo<WritersBuild>& info)
{
    return info.param == WritersBuild::plugin ? "PluginBuild" : "Standalone";
}

/** A drumming grid whose pads take a while to prepare: prepareToPlay runs `onPrepare`. */
class SlowGrid final : public quelbrane_engine::SessionDrummingGrid
{
public:
    void processBlockStep() override { steps.fetch_add (1); }
    quelbrane_engine::PadAudioProcessor* getPadProcessor (int) override { return nullptr; }
    void swapPads (int, int) override { swaps.fetch_add (1); }
    void prepareToPlay (double, int) override
    {
        if (onPrepare)
            onPrepare();
    }
    void releaseResources() override {}

    std::function<void()> onPrepare;
    std::atomic<int> steps { 0 }, swaps { 0 };
};

/** A session processor rendered on a thread of its own, either as the plug-in host calls
    it or through the standalone audio host (fake device, fixed-block adapter). Each block
    on that thread counts the allocations and blocking locks it made. */
class WritersRig
{
public:
    explicit WritersRig (WritersBuild b) : build (b), session (features (b))
    {
        if (build == WritersBuild::plugin)
        {
            // The plug-in renders on its own clock here, not the host's transport.
            session.processor->setHostClockSync (false);
            session.prepare (writersBlock);
        }
        else
            openStandalone();
        processor().setParameterValue (SessionParameters::activeColumns, 0.4f, false);
        processor().setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    }

    ~WritersRig()
    {
        stopRendering();
        standalone.reset();
    }

    quelbrane_engine::SessionAudioProcessor& processor() { return *session.processor; }

    void startRendering()
    {
        renderer = std::thread ([this]
                                {
                                    juce::AudioBuffer<float> buffer (2, writersBlock);
                                    juce::MidiBuffer midi;
                                    // The thread's first block sets up its thread-locals: not counted.
                                    renderOneBlock (buffer, midi);
                                    blocks.fetch_add (1);
                                    while (! stopRequested.load())
                                    {
                                        const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
                                        {
                                            const quelbrane_testing::AllocationCounter counter;
                                            renderOneBlock (buffer, midi);
                                            allocations.fetch_add (counter.count());
                                        }
                                        blockingLocks.fetch_add (core::getBlockingLocksOnRealtimeThreads() - blockingBefore);
                                        blocks.fetch_add (1);
                                        std::this_thread::yield();
                                    }
                                });
    }

    void stopRendering()
    {
        stopRequested = true;
        if (renderer.joinable())
            renderer.join();
    }

    /** Whether n more blocks were rendered within the bounded wait. */
    bool waitBlocks (int n)
    {
        const auto target = blocks.load() + n;
        return quelbrane_testing::waitUntil ([&] { return blocks.load() >= target; }, writersWaitMs);
    }

    juce::CriticalSection* hostDeviceLock()
    {
        return standalone != nullptr ? &const_cast<juce::CriticalSection&> (standalone->audioHost().getDeviceManager().getAudioCallbackLock()) : nullptr;
    }

    const WritersBuild build;
    session_test::SessionRig session;
    std::atomic<int> blocks { 0 };
    std::atomic<long> allocations { 0 };
    std::atomic<std::int64_t> blockingLocks { 0 };
    std::atomic<int> deviceWaits { 0 };

private:
    static GraphFeatures features (WritersBuild build)
    {
        GraphFeatures f;
        f.pluginBuild = build == WritersBuild::plugin;
        f.drumming = true;
        return f;
    }

    void openStandalone()
    {
        standalone = std::make_unique<standalone_test::StandaloneHostRig> (session.processor.get());
        device = standalone->device();
    }

    void renderOneBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        if (build == WritersBuild::plugin)
        {
            buffer.clear();
            processor().processBlock (buffer, midi);
        }
        else if (device != nullptr)
        {
            // JUCE's device manager waits for this lock around each device callback: a
            // block that would find it held counts as one the device thread waited for.
            if (auto* lock = hostDeviceLock(); lock->tryEnter())
                lock->exit();
            else
                deviceWaits.fetch_add (1);
            device->render (writersBlock);
        }
    }

    std::unique_ptr<standalone_test::StandaloneHostRig> standalone;
    device_test::FakeAudioDevice* device = nullptr;

    std::thread renderer;
    std::atomic<bool> stopRequested { false };
};

std::unique_ptr<vorx::MediaSource> constantMedia (session_test::SessionDouble& session, float level)
{
    return session.createMediaSource (std::make_unique<session_test::ConstantReader> (level, 44100 * 4));
}

class SessionWriters : public testing::TestWithParam<WritersBuild>
{
};
} // namespace

TEST_P (SessionWriters, EveryWriterHammeringNeverSilencesOrHoldsUpABlock)
{
    WritersRig rig (GetParam());
    auto& processor = rig.processor();
    ASSERT_TRUE (GetParam() == WritersBuild::plugin || rig.hostDeviceLock() != nullptr);
    auto* firstPad = rig.session.loadConstantPad (0, 0, 0.25f);
    auto* secondPad = rig.session.loadConstantPad (1, 0, 0.25f);
    auto* preview = processor.getPreviewPadProcessor();
    preview->setMedia (constantMedia (rig.session.session, 0.1f), false, 120.0, 16);
    SlowGrid grid;
    bool gridSeen = true;

    rig.startRendering();
    ASSERT_TRUE (rig.waitBlocks (2));

    constexpr int rounds = 150;
    std::vector<std::thread> writers;
    writers.emplace_back ([&]
                          {
                              for (int i = 0; i < rounds; ++i)
                              {
                                  processor.setPadPlayState (i % 2, 0, i % 3 != 0, true);
                                  processor.flagPadStatesChanged();
                              }
                          });
    writers.emplace_back ([&]
                          {
                              for (int i = 0; i < rounds; ++i)
                                  processor.setPreviewState (i % 2 == 0, i % 4 == 0);
                          });
    writers.emplace_back ([&]
                          {
                              for (int i = 0; i < rounds; ++i)
                                  processor.queuePadMove (2, 1, 3, 1);
                          });
    writers.emplace_back ([&]
                          {
                              for (int i = 0; i < rounds / 3; ++i)
                              {
                                  auto* pad = i % 2 == 0 ? firstPad : secondPad;
                                  pad->setMedia (constantMedia (rig.session.session, 0.25f), false, 120.0, 16);
                              }
                          });
    writers.emplace_back ([&]
                          {
                              for (int i = 0; i < rounds / 3; ++i)
                              {
                                  // Each grid set takes part in at least one block.
                                  const int steps = grid.steps.load();
                                  processor.setDrummingGrid (&grid);
                                  gridSeen = quelbrane_testing::waitUntil ([&] { return grid.steps.load() > steps; }, writersWaitMs)
                                             && gridSeen;
                                  processor.setDrummingGrid (nullptr);
                              }
                          });
    for (auto& writer : writers)
        writer.join();
    ASSERT_TRUE (rig.waitBlocks (4));
    rig.stopRendering();

    EXPECT_EQ (processor.getSkippedBlockCount(), 0);
    EXPECT_EQ (rig.deviceWaits.load(), 0);
    EXPECT_EQ (rig.blockingLocks.load(), 0);
    EXPECT_EQ (rig.allocations.load(), 0);
    EXPECT_TRUE (gridSeen) << "every grid set took part in a block";
}

TEST_P (SessionWriters, PreparingADrummingGridLeavesTheBlocksRunning)
{
    WritersRig rig (GetParam());
    auto& processor = rig.processor();
    rig.startRendering();
    ASSERT_TRUE (rig.waitBlocks (2));

    // The grid's pads take as long to prepare as the renderer needs for eight blocks.
    SlowGrid grid;
    std::atomic<bool> blocksRanMeanwhile { false };
    grid.onPrepare = [&] { blocksRanMeanwhile = rig.waitBlocks (8); };
    processor.setDrummingGrid (&grid);
    EXPECT_TRUE (blocksRanMeanwhile.load());
    ASSERT_TRUE (rig.waitBlocks (2));
    EXPECT_GT (grid.steps.load(), 0) << "the next blocks see the grid";

    processor.setDrummingGrid (nullptr);
    const int stepsAfter = grid.steps.load();
    ASSERT_TRUE (rig.waitBlocks (2));
    EXPECT_EQ (grid.steps.load(), stepsAfter) << "no block uses the grid once the setter returned";
    rig.stopRendering();
    EXPECT_EQ (processor.getSkippedBlockCount(), 0);
}

INSTANTIATE_TEST_SUITE_P (Builds, SessionWriters, testing::Values (WritersBuild::plugin, WritersBuild::standalone),
                          writersBuildName);

TEST (SessionWritersStandalone, WritersNeverWaitForTheDeviceCallbackLock)
{
    // JUCE's device manager holds this lock around every device callback: a writer that
    // took it would keep the device thread waiting, and wait for it in turn.
    WritersRig rig (WritersBuild::standalone);
    auto& processor = rig.processor();
    auto* deviceLock = rig.hostDeviceLock();
    ASSERT_NE (deviceLock, nullptr);
    auto* pad = rig.session.loadConstantPad (0, 0, 0.25f);
    SlowGrid grid;

    std::atomic<bool> held { false }, release { false };
    std::thread deviceCallback ([&]
                                {
                                    const juce::ScopedLock hold (*deviceLock);
                                    held = true;
                                    // Longer than the writers are waited for below.
                                    quelbrane_testing::waitUntil ([&] { return release.load(); }, 3 * writersWaitMs);
                                });
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return held.load(); }));

    std::atomic<bool> written { false };
    std::thread writer ([&]
                        {
                            processor.setPadPlayState (0, 0, true, true);
                            processor.flagPadStatesChanged();
                            processor.setPreviewState (true, true);
                            processor.queuePadMove (1, 0, 2, 0);
                            pad->setMedia (constantMedia (rig.session.session, 0.5f), false, 120.0, 16);
                            processor.setDrummingGrid (&grid);
                            processor.setDrummingGrid (nullptr);
                            written = true;
                        });
    const bool writersDone = quelbrane_testing::waitUntil ([&] { return written.load(); }, writersWaitMs);
    release = true;
    deviceCallback.join();
    writer.join();
    EXPECT_TRUE (writersDone);
}

