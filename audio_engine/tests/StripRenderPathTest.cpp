/*
 * Runs a chain of gain, balance, equaliser, volume and meter stages on a thread marked as realtime
 * and checks that rendering does not allocate. The first test moves the controls on the audio
 * thread between blocks and also counts blocking locks. The second moves them from another thread,
 * equaliser mode included, and checks that the output stays finite. Both run once for each
 * starting equaliser mode.
 */
#include "audio_engine/processors/EQAudioProcessor.h"
#include "audio_engine/processors/GainStages.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "audio_engine/tests/StripTestSupport.h"
#include "effects/zelp/Backend.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace vorx;

namespace
{
/** A pad strip and a column equaliser as their owners drive them: setters on the audio
    thread just before each stage's block, stages in a fixed order. */
struct StripUnderTest
{
    explicit StripUnderTest (int eqMode)
    {
        eq.setMode (eqMode);
        for (juce::AudioProcessor* stage : stages())
            stage->prepareToPlay (44100.0, 512);
    }

    const std::vector<juce::AudioProcessor*>& stages() const { return order; }

    // The controls repeat with different periods, so their combinations keep changing from block
    // to block. At index 7 the gain is 0.67, the balance 0.64, the volume 0.8 and the low gain
    // 0.41, with the mid killed (7 > 6) and the high not (7 % 4 is 3).
    void renderBlock (juce::AudioBuffer<float>& block, int index)
    {
        gain.setGain (index % 3 == 0 ? 1.0f : 0.6f + 0.01f * static_cast<float> (index % 17));
        balance.setBalance (0.5f + 0.02f * static_cast<float> (index % 9));
        volume.setVolume (index % 5 == 0 ? 1.0f : 0.8f);
        eq.setLowGainNormalised (0.2f + 0.03f * static_cast<float> (index % 11));
        eq.setMidKill (index % 13 > 6);
        eq.setHighKill (index % 4 == 1);
        for (auto* stage : stages())
            stage->processBlock (block, midi);
    }

    GainStageAudioProcessor gain { 2, 2.0f, 0.0f };
    BalanceAudioProcessor balance;
    EQAudioProcessor eq { 2 };
    VolumeStageAudioProcessor volume { 2 };
    VuMeterAudioProcessor meter { 2, 0.4f, 0.8f, 2.0f };
    juce::MidiBuffer midi;
    const std::vector<juce::AudioProcessor*> order { &gain, &balance, &eq, &volume, &meter };
};

class StripRenderPath : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // The backend is one shared instance, so the mode found here is put back in TearDown for
        // the tests that follow.
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (1));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::int32_t previousMode = 0;
};
} // namespace

TEST_P (StripRenderPath, NeitherAllocatesNorWaitsForALock)
{
    StripUnderTest strip (GetParam());
    auto block = stripfixtures::makeTones ({ { 100.0, 0.4f }, { 3000.0, 0.3f } }, 44100.0, 512);
    long allocations = 0;
    std::int64_t blockingLocks = 0;
    {
        const core::ScopedRealtimeThread audioThread;
        // Twenty blocks run before counting starts, so one-time work in the first blocks is left
        // out; the 400 after them are measured.
        for (int i = 0; i < 20; ++i)
            strip.renderBlock (block, i);
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        quelbrane_testing::AllocationCounter counter;
        for (int i = 20; i < 420; ++i)
            strip.renderBlock (block, i);
        allocations = counter.count();
        blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (blockingLocks, 0);
    // A level above zero shows that signal reached the last stage, so the zero counts do not come
    // from a chain that did nothing.
    EXPECT_GT (strip.meter.getLevel (-1), 0.0f);
}

TEST_P (StripRenderPath, TakesModeChangesAndControlsFromAnotherThreadWithoutAllocating)
{
    StripUnderTest strip (GetParam());
    std::atomic<bool> stop { false };
    std::atomic<int> modeChanges { 0 };
    // A control thread: knobs, kills and model changes while the audio thread renders.
    std::thread control ([&] {
        for (int i = 0; !stop.load(); ++i)
        {
            strip.eq.setMidGainNormalised (static_cast<float> (i % 100) / 100.0f);
            strip.eq.setLowKill (i % 3 == 0);
            strip.eq.setHighFrequencyNormalised (0.1f + static_cast<float> (i % 50) / 100.0f);
            strip.gain.setNormalisedGain (static_cast<float> (i % 10) / 10.0f);
            if (i % 50 == 0)
            {
                // Every 50 rounds the next of the four modes is set, beginning with the one the
                // strip already has: from 2 the order is 2, 3, 0, 1.
                strip.eq.setMode ((GetParam() + i / 50) % 4);
                ++modeChanges;
            }
            std::this_thread::yield();
        }
    });

    auto input = stripfixtures::makeTones ({ { 100.0, 0.4f }, { 3000.0, 0.3f } }, 44100.0, 512);
    long allocations = 0;
    bool finite = true;
    {
        const core::ScopedRealtimeThread audioThread;
        quelbrane_testing::AllocationCounter counter;
        // 2000 blocks may be done before the control thread has got far, so rendering goes on
        // until eight mode settings, two rounds of all four, have been made.
        for (int i = 0; i < 2000 || modeChanges.load() < 8; ++i)
        {
            auto block = input;
            // The copy above is the test's own; only the stages are counted.
            const long before = counter.count();
            // The stages are run directly and not through renderBlock, which would set the same
            // controls from this thread as well.
            for (auto* stage : strip.stages())
                stage->processBlock (block, strip.midi);
            allocations += counter.count() - before;
            // One bad block is enough: once false, the flag stays false.
            finite = finite && std::isfinite (block.getMagnitude (0, 512));
        }
    }
    // The control thread works on the strip by reference and must have ended before the strip goes
    // out of scope.
    stop = true;
    control.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (finite);
}

INSTANTIATE_TEST_SUITE_P (EqualiserModes, StripRenderPath, ::testing::Values (0, 1, 2, 3));
