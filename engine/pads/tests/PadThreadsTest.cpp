// Presses from several control threads at once, with and without a render thread firing
// the armed launches: every press arms or cancels, no launch is lost or doubled, and the
// audio-thread path neither allocates nor waits on a lock.

#include "engine/pads/tests/PadTestSupport.h"

#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/TempFolder.h"

#include <random>
#include <thread>

namespace pad_threads_test
{
using pad_session_test::PadHarness;
using pad_session_test::PadSessionDouble;
using pad_session_test::PadStateLog;
using quelbrane_engine::Pad;
using quelbrane_engine::PadAudioProcessor;

/** Runs body on count threads released together; joins them. */
void runTogether (int count, const std::function<void (int)>& body)
{
    std::atomic<bool> go { false };
    std::vector<std::thread> threads;
    for (int t = 0; t < count; ++t)
        threads.emplace_back ([&, t] {
            while (! go.load())
                std::this_thread::yield();
            body (t);
        });
    go.store (true);
    for (auto& thread : threads)
        thread.join();
}

void expectArmingAgrees (PadHarness& h, bool armed)
{
    EXPECT_EQ (armed, h.pad.isActionArmed());
    EXPECT_EQ (armed, h.pad.isQuantizePending());
    EXPECT_EQ (armed, h.rig.pad.isQuantizedActionArmed());
    EXPECT_EQ (armed ? 1 : -1, h.pad.getTargetState());
}

TEST (PadThreads, ConcurrentPressesArmExactlyWhenTheirCountIsOdd)
{
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    PadHarness h (0, Pad::loopPad, 0);
    h.rig.session.clock.start (-1.0);
    h.loadLevel (temp.folder, 100000);
    h.pad.setPlayModeId (Pad::loopMode);
    h.pad.setOwnQuantize (4, false);

    constexpr int threads = 8;
    constexpr int pressesPerThread = 1000;
    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        const bool armedBefore = h.pad.isActionArmed();
        runTogether (threads, [&] (int) {
            for (int i = 0; i < pressesPerThread; ++i)
                h.pad.handlePress (true);
        });
        expectArmingAgrees (h, armedBefore);

        // One more press, from another thread: the parity flips.
        std::thread ([&] { h.pad.handlePress (true); }).join();
        expectArmingAgrees (h, ! armedBefore);
    }
    h.session.relay.deliverAll();
    EXPECT_FALSE (h.pad.isPlaying()) << "nothing fired: no block was rendered";
    EXPECT_EQ (threads * pressesPerThread * 3 + 3, h.session.exclusiveCalls.load());
}

/** A pad that counts the starts it applies on the audio thread (fired launches). */
class FiringCountPad : public Pad
{
public:
    using Pad::Pad;

    void applyPlayState (bool play) override
    {
        if (play && core::isRealtimeThread())
            ++firedStarts;
        Pad::applyPlayState (play);
    }

    std::atomic<int> firedStarts { 0 };
};

/** Counts the processor's "starting" notifications (state 1 of 7). */
struct StartingProbe : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor* processor, int index, float value) override
    {
        auto* pad = static_cast<PadAudioProcessor*> (processor);
        if (pad->padParameterIndexOf (index) == PadAudioProcessor::playbackStateParameter
            && static_cast<int> (value * 8.0f) == PadAudioProcessor::starting)
            ++starts;
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    std::atomic<int> starts { 0 };
};

TEST (PadThreads, PressesOnSixteenPadsWhileARenderThreadFiresThem)
{
    constexpr int padCount = 16;
    constexpr int threadBlock = 256;
    constexpr double threadRate = 44100.0;
    quelbrane_testing::TempFolder temp;
    PadStateLog log;
    graph_test::FakeGraphSession graph;
    graph.clock.prepare (threadRate);
    graph.clock.start (-1.0);
    quelbrane_engine::SessionFeatures features;
    PadSessionDouble session (graph, features);
    const auto media = pad_session_test::writePadLevelWav (temp.folder, threadRate, 200000, 0.25f);

    std::vector<std::unique_ptr<PadAudioProcessor>> processors;
    std::vector<std::unique_ptr<FiringCountPad>> pads;
    std::vector<std::unique_ptr<StartingProbe>> probes;
    for (int i = 0; i < padCount; ++i)
    {
        processors.push_back (std::make_unique<PadAudioProcessor> ("pad", false, graph));
        processors.back()->prepareToPlay (threadRate, threadBlock);
        pads.push_back (std::make_unique<FiringCountPad> (session, i % 10, Pad::loopPad, i / 10));
        pads.back()->setAudioProcessor (processors.back().get());
        pads.back()->loadMedia (media.getFullPathName());
        ASSERT_TRUE (pad_load_wait::waitForPadLoad (*pads.back()));
        processors.back()->setTimeStretch (false);
        pads.back()->setPlayModeId (Pad::loopMode);
        pads.back()->setOwnQuantize (1, false); // an eighth of a beat: about eleven blocks
        probes.push_back (std::make_unique<StartingProbe>());
        processors.back()->addPadListener (probes.back().get());
    }

    juce::AudioBuffer<float> buffer (2, threadBlock);
    juce::MidiBuffer midi;
    // Made once: a std::function built per block would allocate on the render thread.
    const std::function<void()> processAll = [&] {
        for (auto& processor : processors)
            processor->processBlock (buffer, midi);
    };
    const auto renderOne = [&] { graph.renderBlock (threadBlock, processAll); };
    // Warm-up, with one launch fired and stopped on the render path, so that what is made
    // once per thread (the state ring of the render thread) exists before counting.
    std::atomic<long> allocations { 0 };
    std::atomic<bool> counting { false }, stopRendering { false };
    std::atomic<int> blocks { 0 };
    std::thread render ([&] {
        while (! stopRendering.load())
        {
            const quelbrane_testing::AllocationCounter counter;
            renderOne();
            if (counting.load())
                allocations += counter.count();
            ++blocks;
        }
    });
    pads[0]->handlePress (true);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return pads[0]->isPlaying(); }));
    pads[0]->handlePress (true);
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return ! pads[0]->isPlaying() && ! pads[0]->isActionArmed(); }));
    session.relay.deliverAll();

    const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
    counting.store (true);
    std::atomic<bool> pressing { true };
    // Presses go on over several boundaries of rendered time, however slowly the render
    // thread runs (a sanitizer slows it far more than the pressing threads).
    const int pressesUntilBlock = blocks.load() + 60;
    std::thread presses ([&] {
        runTogether (4, [&] (int t) {
            std::mt19937 random (static_cast<unsigned> (17 + t));
            for (int i = 0; i < 20000 && (i < 400 || blocks.load() < pressesUntilBlock); ++i)
            {
                pads[static_cast<std::size_t> (random() % padCount)]->handlePress (true);
                std::this_thread::sleep_for (std::chrono::microseconds (random() % 300));
            }
        });
        pressing.store (false);
    });
    while (pressing.load())
    {
        session.relay.deliverAll(); // the message thread's share meanwhile
        std::this_thread::sleep_for (std::chrono::milliseconds (2));
    }
    presses.join();

    // Past the last boundary any press could have armed (an eighth of a beat and a few blocks).
    const int after = blocks.load() + 40;
    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return blocks.load() > after; }));
    counting.store (false);
    stopRendering.store (true);
    render.join();
    session.relay.deliverAll();

    EXPECT_EQ (0, allocations.load()) << "the render thread allocated";
    EXPECT_EQ (blockingBefore, core::getBlockingLocksOnRealtimeThreads()) << "the render thread waited on a lock";
    int fired = 0;
    for (int i = 0; i < padCount; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_FALSE (pads[static_cast<std::size_t> (i)]->isActionArmed());
        EXPECT_FALSE (pads[static_cast<std::size_t> (i)]->isQuantizePending());
        EXPECT_FALSE (processors[static_cast<std::size_t> (i)]->isQuantizedActionArmed());
        EXPECT_EQ (pads[static_cast<std::size_t> (i)]->firedStarts.load(), probes[static_cast<std::size_t> (i)]->starts.load())
            << "each fired launch starts its processor once";
        EXPECT_EQ (pads[static_cast<std::size_t> (i)]->isPlaying(), processors[static_cast<std::size_t> (i)]->isPlaying());
        fired += pads[static_cast<std::size_t> (i)]->firedStarts.load();
    }
    EXPECT_GT (fired, padCount) << "launches fired while presses came";

    for (int i = 0; i < padCount; ++i)
        processors[static_cast<std::size_t> (i)]->removePadListener (probes[static_cast<std::size_t> (i)].get());
    pads.clear();
}
} // namespace pad_threads_test
