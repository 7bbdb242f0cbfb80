// Rows launched while the session renders on a thread of its own, block after block as
// fast as it can: however the launch falls between blocks, and however its quantised start
// falls against the grid's boundaries, every pad of the row starts on the same sample. The
// render thread meanwhile allocates nothing and waits on no lock.

#include "engine/graph/processors/PadAudioProcessor.h"
#include "engine/graph/processors/SessionParameters.h"
#include "engine/pads/SessionPadLine.h"
#include "engine/pads/tests/PadLoadWait.h"
#include "engine/session/tests/SessionTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <thread>

namespace session_row_launch_threads_test
{
using quelbrane_engine::Pad;

constexpr double threadsRate = 44100.0;
constexpr int threadsBlock = 64;
constexpr int threadsRow = 3;
constexpr int threadsColumns = 6;

session_rig::SessionTestRig::Options realPartsOptions()
{
    session_rig::SessionTestRig::Options options;
    options.realParts = true;
    return options;
}

/** Renders the session on its own thread and, when asked, notes between two blocks the
    output sample at which each pad of the row began to sound, as soon as all of them play
    (from each processor's elapsed time: read between blocks, the pads are seen at one
    moment of the audio). */
class RowRenderThread
{
public:
    explicit RowRenderThread (session_rig::SessionTestRig& rigToRender) : rig (rigToRender)
    {
        for (int c = 0; c < threadsColumns; ++c)
            processors[static_cast<std::size_t> (c)] = rig.session->getPad (c, threadsRow)->getAudioProcessor();
        thread = std::thread ([this] { run(); });
    }

    ~RowRenderThread() { stop(); }

    void stop()
    {
        running.store (false);
        if (thread.joinable())
            thread.join();
    }

    /** Asks for the start samples of the next launch; taken with takeStarts. */
    void watchForStarts() { noted.store (false); watching.store (true); }
    bool haveStarts() const { return noted.load(); }
    const std::array<std::int64_t, threadsColumns>& takeStarts() const { return starts; }

    long getAllocations() const { return allocations.load(); }
    int getBlocks() const { return blocks.load(); }

private:
    void run()
    {
        juce::AudioBuffer<float> buffer (2, threadsBlock);
        juce::MidiBuffer midi;
        const quelbrane_testing::AllocationCounter counter;
        std::int64_t rendered = 0;
        while (running.load())
        {
            buffer.clear();
            rig.processor().processBlock (buffer, midi);
            rendered += threadsBlock;
            blocks.fetch_add (1);
            if (watching.load() && allPlaying())
            {
                for (int c = 0; c < threadsColumns; ++c)
                {
                    const double elapsedMs = processors[static_cast<std::size_t> (c)]->getElapsedMs();
                    starts[static_cast<std::size_t> (c)] = rendered - std::llround (elapsedMs * threadsRate / 1000.0);
                }
                watching.store (false);
                noted.store (true);
            }
            allocations.store (counter.count());
            std::this_thread::yield();
        }
    }

    bool allPlaying() const
    {
        for (auto* processor : processors)
            if (! processor->isPlaying())
                return false;
        return true;
    }

    session_rig::SessionTestRig& rig;
    std::array<quelbrane_engine::PadAudioProcessor*, threadsColumns> processors {};
    std::array<std::int64_t, threadsColumns> starts {};
    std::atomic<bool> running { true };
    std::atomic<bool> watching { false };
    std::atomic<bool> noted { false };
    std::atomic<long> allocations { 0 };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};

struct ThreadedRowCase
{
    const char* name;
    int quantizeIndex;
    int launches;
};

void PrintTo (const ThreadedRowCase& c, std::ostream* out) { *out << c.name; }

class SessionRowLaunchOnRenderThread : public ::testing::TestWithParam<ThreadedRowCase>
{
protected:
    SessionRowLaunchOnRenderThread() : rig (session_rig::withoutDrumming(), realPartsOptions())
    {
        rig.prepare (threadsBlock, threadsRate);
        rig.session->setLoadedGrid (threadsColumns, 10);
        rig.processor().setParameterValue (quelbrane_engine::SessionParameters::activeColumns, 1.0f, false);
        rig.processor().setParameterValue (quelbrane_engine::SessionParameters::activePadsPerColumn, 1.0f, false);
        const auto media = rig.writeWav ("row.wav", 8.0, 0.1f);
        for (int c = 0; c < threadsColumns; ++c)
        {
            auto& pad = *rig.session->getPad (c, threadsRow);
            pad.loadMedia (media.getFullPathName());
            EXPECT_TRUE (pad_load_wait::waitForPadLoad (pad));
            pad.setPlayModeId (Pad::loopMode);
            pad.setOwnQuantize (GetParam().quantizeIndex, false);
            pad.getAudioProcessor()->setTimeStretch (false);
        }
        rig.session->startClockOnPlay();
        for (int i = 0; i < 8; ++i)
            rig.render();
    }

    quelbrane_engine::SessionPadLine& line() { return *rig.session->getPadLinePart (threadsRow); }

    /** Whether a pad of the row, or its processor (fading out), still plays. */
    bool anyPlaying()
    {
        for (int c = 0; c < threadsColumns; ++c)
            if (auto& pad = *rig.session->getPad (c, threadsRow); pad.isPlaying() || pad.getAudioProcessor()->isPlaying())
                return true;
        return false;
    }

    /** Runs the message thread's share (the pads' relay) until the condition holds or a
        generous limit passes; answers the condition. */
    bool waitFor (const std::function<bool()>& condition)
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        while (! condition() && std::chrono::steady_clock::now() < limit)
        {
            rig.advanceTimers (10.0);
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
        }
        return condition();
    }

    session_rig::SessionTestRig rig;
};

TEST_P (SessionRowLaunchOnRenderThread, EveryPadOfEachRowStartsOnTheSameSample)
{
    ASSERT_TRUE (rig.clock().isRunning());
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    RowRenderThread render (rig);

    int split = 0;
    for (int launch = 0; launch < GetParam().launches; ++launch)
    {
        SCOPED_TRACE (testing::Message() << "launch " << launch);
        render.watchForStarts();
        EXPECT_FALSE (line().setLineState (true));
        ASSERT_TRUE (waitFor ([&] { return render.haveStarts(); }));
        const auto starts = render.takeStarts();
        for (int c = 1; c < threadsColumns; ++c)
        {
            EXPECT_EQ (starts[static_cast<std::size_t> (c)], starts[0]) << "column " << c;
            split += starts[static_cast<std::size_t> (c)] != starts[0] ? 1 : 0;
        }

        // The row stops again (its pads all play, so the launch stops them).
        EXPECT_TRUE (line().setLineState (true));
        ASSERT_TRUE (waitFor ([&] { return ! anyPlaying(); }));
    }
    render.stop();

    EXPECT_EQ (split, 0) << "pads that started apart from their row's first";
    EXPECT_EQ (render.getAllocations(), 0) << "the render thread allocated";
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads() - locksBefore, 0) << "the render thread waited on a lock";
    EXPECT_GT (render.getBlocks(), GetParam().launches);
}

INSTANTIATE_TEST_SUITE_P (Table, SessionRowLaunchOnRenderThread,
                          ::testing::Values (ThreadedRowCase { "AtOnce", Pad::quantizeNone, 60 },
                                             // A sixteenth of a beat: launches keep meeting its boundaries.
                                             ThreadedRowCase { "OnASixteenth", 0, 40 },
                                             ThreadedRowCase { "OnAQuarterBeat", 2, 25 }),
                          [] (const ::testing::TestParamInfo<ThreadedRowCase>& info) { return std::string (info.param.name); });
} // namespace session_row_launch_threads_test
