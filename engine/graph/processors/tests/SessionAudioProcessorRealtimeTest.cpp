/*
 * Exercises the session processor where threads meet: replacing its mini effects while audio runs,
 * and rendering without allocations or blocking locks. A reload goes through three stages:
 * reloadMiniEffects offers a new set, the next processBlock swaps it in, and dispatchPendingChange
 * delivers the message on which the old set is deleted. Some tests step through these stages by
 * hand with render calls, while another lets a real render thread run against the test's thread.
 * The last test changes controls between blocks and measures only the blocks themselves.
 */
#include "engine/graph/processors/tests/SessionAudioProcessorTestSupport.h"

#include "audio_engine/minifx/MiniFx.h"
#include "engine/graph/processors/MetronomeAudioProcessor.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <thread>

using quelbrane_engine::GraphFeatures;
using quelbrane_engine::SessionParameters;
using session_test::SessionRig;

namespace
{
constexpr int sessionRealtimeBlock = 256;

// Column effects must be on for the reload tests, since without them reloadMiniEffects refuses and
// getMiniFx gives null.
GraphFeatures sessionEffectsFeatures (bool drumming = false)
{
    GraphFeatures features;
    features.columnEffects = true;
    features.drumming = drumming;
    return features;
}

/** Renders on a thread of its own until stopped, as the device would. */
class SessionRenderThread
{
public:
    explicit SessionRenderThread (quelbrane_engine::SessionAudioProcessor& p) : processor (p)
    {
        // Started in the constructor's body, when the atomics that the thread reads are already
        // initialised.
        worker = std::thread ([this]
                              {
                                  // Created once, outside the loop, so that the loop itself does
                                  // not set up new buffers for each block.
                                  juce::AudioBuffer<float> buffer (2, sessionRealtimeBlock);
                                  juce::MidiBuffer midi;
                                  while (! stopRequested.load())
                                  {
                                      processor.processBlock (buffer, midi);
                                      // Counted only after processBlock has returned, so blocks
                                      // holds finished blocks.
                                      blocks.fetch_add (1);
                                      std::this_thread::yield();
                                  }
                              });
    }
    ~SessionRenderThread() { stop(); }

    // May be called more than once: the joinable check makes the destructor's call do nothing
    // after an explicit stop. The join guarantees that processBlock is no longer running when this
    // returns.
    void stop()
    {
        stopRequested = true;
        if (worker.joinable())
            worker.join();
    }

    /** Waits until n more blocks were rendered. */
    void waitBlocks (int n)
    {
        // A block already under way counts towards n, so one block may have begun before the call.
        // Call this only while the thread runs, or the wait never ends.
        const auto target = blocks.load() + n;
        while (blocks.load() < target)
            std::this_thread::yield();
    }

    quelbrane_engine::SessionAudioProcessor& processor;
    std::atomic<bool> stopRequested { false };
    std::atomic<int> blocks { 0 };
    std::thread worker;
};

/** The session's reload message handler: deletes the retired set, as the session does. */
void deleteRetiredOnEachMessage (SessionRig& rig)
{
    // Looks up rig.processor when the message arrives, so no message may be delivered once the
    // processor has been reset.
    rig.session.messages.reaction = [&rig] { rig.processor->deleteRetiredMiniEffects(); };
}
} // namespace

TEST (SessionMiniFxReload, BeforePrepareTheNewSetTakesOverAtOnce)
{
    SessionRig rig (sessionEffectsFeatures());
    deleteRetiredOnEachMessage (rig);
    auto* oldMaster = rig.processor->getMiniFx (0);
    // The processor was never prepared, so no block is needed for the swap and the new set is
    // visible right after the call.
    ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
    auto* newMaster = rig.processor->getMiniFx (0);
    EXPECT_NE (newMaster, oldMaster);
    // Index 0 is the master's effect and column c uses index c + 1, so column 4 shares index 5.
    EXPECT_EQ (rig.processor->getGroupProcessor (4)->getMiniFx(), rig.processor->getMiniFx (5));
    // The swap alone sends nothing; the message waits for dispatchPendingChange.
    EXPECT_EQ (rig.session.messages.received, 0);
    rig.processor->dispatchPendingChange();
    EXPECT_EQ (rig.session.messages.received, 1);
    EXPECT_FALSE (rig.processor->isMiniFxReloadInFlight());
}

TEST (SessionMiniFxReload, WithoutColumnEffectsThereIsNothingToReload)
{
    SessionRig rig;
    EXPECT_FALSE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
    EXPECT_EQ (rig.processor->getMiniFx (0), nullptr);
}

TEST (SessionMiniFxReload, TheAudioThreadSwapsAtItsNextBlockAndTheOldSetGoesAfterIt)
{
    SessionRig rig (sessionEffectsFeatures());
    deleteRetiredOnEachMessage (rig);
    rig.prepare (sessionRealtimeBlock);
    rig.render();
    auto* oldMaster = rig.processor->getMiniFx (0);
    ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
    EXPECT_EQ (rig.processor->getMiniFx (0), oldMaster) << "the current set stays until the next block";
    EXPECT_TRUE (rig.processor->isMiniFxReloadInFlight());

    // A second reload while the first is in flight waits for it.
    ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
    rig.render();
    auto* firstNew = rig.processor->getMiniFx (0);
    EXPECT_NE (firstNew, oldMaster);
    EXPECT_EQ (rig.processor->getGroupProcessor (0)->getMiniFx(), rig.processor->getMiniFx (1));
    // Delivers the first message, whose reaction deletes the old set; only then can the waiting
    // reload start.
    rig.processor->dispatchPendingChange();
    EXPECT_EQ (rig.session.messages.received, 1);
    EXPECT_TRUE (rig.processor->isMiniFxReloadInFlight()) << "the waiting reload started";

    rig.render();
    // Comparing addresses is meaningful here, because the first new set was still in use when its
    // successor was made.
    EXPECT_NE (rig.processor->getMiniFx (0), firstNew);
    rig.processor->dispatchPendingChange();
    EXPECT_EQ (rig.session.messages.received, 2);
    EXPECT_FALSE (rig.processor->isMiniFxReloadInFlight());
}

TEST (SessionMiniFxReload, ReloadsWhileAudioRunsAndATeardownWithOneInFlight)
{
    SessionRig rig (sessionEffectsFeatures());
    deleteRetiredOnEachMessage (rig);
    rig.prepare (sessionRealtimeBlock);
    {
        // Scoped so that the render thread, which holds a reference to the processor, is gone
        // before the processor is reset.
        SessionRenderThread audio (*rig.processor);
        for (int round = 0; round < 3; ++round)
        {
            ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
            ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
            // Two reloads per round with one message each: 2, 4 and then 6.
            const int expected = 2 * (round + 1);
            while (rig.session.messages.received < expected)
            {
                // Each reload needs a block to take its set and then a dispatch to finish it, so
                // the loop alternates the two until both messages are in.
                audio.waitBlocks (1);
                rig.processor->dispatchPendingChange();
            }
        }
        EXPECT_FALSE (rig.processor->isMiniFxReloadInFlight());
        // One more whose set the audio thread has not taken when the processor goes.
        ASSERT_TRUE (rig.processor->reloadMiniEffects (&rig.session.messages, new juce::Message()));
        // Nothing dispatches after the last reload, so its message stays undelivered and the count
        // remains 6.
        audio.stop();
    }
    EXPECT_EQ (rig.session.messages.received, 6);
    rig.processor.reset();
    // Nothing of the reload in flight outlives the processor.
    quelbrane_testing::pumpFor (60);
    EXPECT_EQ (rig.session.messages.received, 6);
}

TEST (SessionRealtime, AFullSessionRendersWithoutAllocatingOrBlocking)
{
    SessionRig rig (sessionEffectsFeatures (true));
    session_test::DrummingGridDouble grid (rig.session.log);
    rig.prepare (sessionRealtimeBlock);
    rig.processor->setDrummingGrid (&grid);
    auto& processor = *rig.processor;
    processor.setParameterValue (SessionParameters::activeColumns, 0.5f, false);
    processor.setParameterValue (SessionParameters::activePadsPerColumn, 1.0f, false);
    for (int column = 0; column < 4; ++column)
        rig.loadConstantPad (column, column, 0.1f);
    processor.getPreviewPadProcessor()->setMedia (
        rig.session.createMediaSource (std::make_unique<session_test::ConstantReader> (0.2f, 44100 * 8)), false, 120.0, 16);
    processor.getMetronome()->setEnabled (true, 4);
    rig.session.recorderRecording = true;
    // Lets the pads take in their media, as a start before that block would be lost.
    rig.render();
    for (int column = 0; column < 4; ++column)
        processor.setPadPlayState (column, column, true, true);
    // Warm-up: pads start, fades run once, effects reach their steady state.
    for (int i = 0; i < 20; ++i)
        rig.render();

    long allocations = 0;
    const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
    // The counter lives only around the render, so allocations made by the setters in the switch
    // are not counted.
    const auto counted = [&]
    {
        const quelbrane_testing::AllocationCounter counter;
        rig.render();
        allocations += counter.count();
    };
    // Forty steps run each of the eight cases five times.
    for (int step = 0; step < 40; ++step)
    {
        switch (step % 8)
        {
            case 0: processor.setSolo (2, true); break;
            case 1: processor.setSolo (2, false); break;
            // Roll 0 is switched off again in case 6, while roll 2 stays on to the end.
            case 2: processor.setRoll (0, 0.5); processor.setRoll (2, 1.0); break;
            case 3: processor.setPreviewState (true, true); break;
            // The first move swaps two grid pads, the second two drum pads, which go to the
            // drumming grid by index: (10, 1) is 1 and (11, 2) is 12.
            case 4: processor.queuePadMove (0, 0, 5, 5); processor.queuePadMove (10, 1, 11, 2); break;
            case 5: processor.setParameterValue (SessionParameters::activeColumns, 0.2f, false); break;
            case 6: processor.setParameterValue (SessionParameters::activeColumns, 1.0f, false); processor.setRoll (0, 0.0); break;
            // The volume alternates, 0.5 at steps 7, 23 and 39 and 0.7 at 15 and 31, so each call
            // is a real change and causes a ramp.
            case 7: processor.setPreviewState (false, true); processor.setMasterVolume (step % 16 == 7 ? 0.5f : 0.7f); break;
            default: break;
        }
        // Two blocks per step: the first takes the change in, the second covers what follows it,
        // such as a column that has just faded out.
        counted();
        counted();
    }
    EXPECT_EQ (allocations, 0);
    // Compared with the count taken before the loop, so locks counted during setup do not matter.
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingBefore);
    EXPECT_GT (rig.session.recorderCallback.samplesFed.load(), 0);
    // The grid is declared after the rig and so destroyed first; the processor must let go of it
    // before that.
    processor.setDrummingGrid (nullptr);
}
