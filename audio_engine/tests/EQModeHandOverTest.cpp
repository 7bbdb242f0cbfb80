#include "audio_engine/processors/EQAudioProcessor.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace
{
constexpr double eqModeRate = 44100.0;
constexpr int eqModeBlock = 128;
} // namespace

// Mode changes hand a new preset to the audio thread and retire the old one while blocks
// run: under ThreadSanitizer a preset deleted under a block, or read before its hand-over
// is visible, is a reported race; in any build the blocks stay finite.
TEST (EQModeHandOver, ModesChangedWhileBlocksRunNeverLeaveABlockOnARetiredPreset)
{
    vorx::EQAudioProcessor eq (2);
    eq.prepareToPlay (eqModeRate, eqModeBlock);
    std::atomic<bool> stop { false };
    std::atomic<long> blocks { 0 };
    std::atomic<bool> finite { true };

    std::thread audio ([&] {
        const core::ScopedRealtimeThread renderThread;
        juce::AudioBuffer<float> buffer (2, eqModeBlock);
        juce::MidiBuffer midi;
        std::int64_t sample = 0;
        while (! stop.load())
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < eqModeBlock; ++s)
                    buffer.setSample (c, s, 0.5f * (float) std::sin (0.07 * (double) (sample + s)));
            sample += eqModeBlock;
            eq.processBlock (buffer, midi);
            for (int s = 0; s < eqModeBlock; ++s)
                if (! std::isfinite (buffer.getSample (0, s)))
                    finite = false;
            ++blocks;
        }
    });

    ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return blocks.load() > 0; }));
    for (int change = 0; change < 2000; ++change)
    {
        eq.setMode (change % vorx::EQAudioProcessor::getNumModes());
        eq.setMidKill (change % 3 == 0);
        eq.setLowGainNormalised (0.25f + 0.001f * (float) (change % 500));
        if (change % 100 == 0)
        {
            const auto blocksNow = blocks.load();
            ASSERT_TRUE (quelbrane_testing::waitUntil ([&] { return blocks.load() > blocksNow + 1; }));
        }
    }
    stop = true;
    audio.join();
    eq.releaseResources();

    EXPECT_TRUE (finite.load());
    EXPECT_EQ (eq.getMode(), 1999 % vorx::EQAudioProcessor::getNumModes());
    EXPECT_EQ (eq.getPreset().getMode(), eq.getMode()) << "the last mode's preset is the one in use";
}
