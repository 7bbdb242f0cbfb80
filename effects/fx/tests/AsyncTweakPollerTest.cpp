/*
 * Checks how a poller turns counted audio samples into change notifications for the tweakable it
 * is built on. Polls are registered with an interval in milliseconds, prepare supplies the sample
 * rate and starts the count, and advance says for a block whether an interval boundary was passed.
 * Listeners hear of it later, when the message loop runs, so the tests that count notifications
 * pump messages first. Most tests call advance directly to look at the arithmetic alone; two go
 * through process with a real buffer.
 */
#include "effects/fx/AsyncTweakPoller.h"
#include "effects/fx/tests/TweakTestDoubles.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace tweak_test_doubles;

namespace tweak_poller_test
{
TEST (TweakPollers, TenMillisecondsAt44kFiresEverySecond256Block)
{
    LeafTweakable effect ({ "Meter" });
    fx::AsyncTweakPoller poller (effect);
    poller.addPoll (0, 10.0);
    poller.prepare ({ 44100.0, 256 });

    // 10 ms at 44.1 kHz is 441 samples. The running total goes 256, 512, 768, 1024, 1280, 1536, so
    // the boundaries at 441, 882 and 1323 fall in the second, fourth and sixth blocks.
    std::vector<bool> fired;
    for (int block = 0; block < 6; ++block)
        fired.push_back (poller.advance (256));
    EXPECT_EQ (fired, (std::vector<bool> { false, true, false, true, false, true }));

    // 5.8 ms blocks against 10 ms: over time, one firing per boundary passed.
    int firings = 3;
    for (int block = 6; block < 1000; ++block)
        firings += poller.advance (256) ? 1 : 0;
    // 256000 samples last about 5805 ms, which makes 580 firings. A count that went back to zero
    // at a firing would give 500, so the leftover time has to carry over.
    EXPECT_EQ (firings, (int) std::floor (1000 * 256 / 44.1 / 10.0));
}

TEST (TweakPollers, FiringFollowsTheIntervalAcrossRatesAndBlockSizes)
{
    struct Case
    {
        double rate;
        int block;
        double intervalMs;
        int blocks;
        int expectedFirings;
    };
    // The 4410-sample row covers two 50 ms boundaries per block but counts one firing, since
    // advance answers yes or no. The last two rows bracket one second: 689 x 64 = 44096 samples
    // stay below 44100, 690 x 64 = 44160 pass it.
    const Case cases[] = {
        { 48000.0, 480, 10.0, 10, 10 },  // blocks as long as the interval: every block
        { 48000.0, 48, 10.0, 100, 10 },  // 1 ms blocks landing on each boundary: every tenth
        { 48000.0, 48, 10.0, 99, 9 },
        { 44100.0, 4410, 50.0, 10, 10 }, // blocks longer than the interval: every block, once
        { 44100.0, 64, 1000.0, 689, 0 }, // just under one second
        { 44100.0, 64, 1000.0, 690, 1 }, // just over
    };
    for (const auto& c : cases)
    {
        LeafTweakable effect ({ "Meter" });
        fx::AsyncTweakPoller poller (effect);
        poller.addPoll (0, c.intervalMs);
        poller.prepare ({ c.rate, c.block });
        int firings = 0;
        for (int b = 0; b < c.blocks; ++b)
            firings += poller.advance (c.block) ? 1 : 0;
        EXPECT_EQ (firings, c.expectedFirings) << c.rate << " " << c.block << " " << c.intervalMs << " " << c.blocks;
    }
}

TEST (TweakPollers, CountsOnlyBetweenPrepareAndRelease)
{
    LeafTweakable effect ({ "Meter" });
    fx::AsyncTweakPoller poller (effect);
    poller.addPoll (0, 10.0);
    // 1024 samples are about 23 ms, so these blocks would fire if time were counted before
    // prepare.
    for (int b = 0; b < 10; ++b)
        EXPECT_FALSE (poller.advance (1024)) << "not prepared";

    poller.prepare ({ 44100.0, 256 });
    EXPECT_FALSE (poller.advance (256));
    poller.release();
    for (int b = 0; b < 10; ++b)
        EXPECT_FALSE (poller.advance (1024)) << "released";

    // A new prepare starts counting from the start again.
    poller.prepare ({ 44100.0, 256 });
    // The 256 samples counted before release must be gone: if kept, they would make 512 here, past
    // 441, and this block would fire.
    EXPECT_FALSE (poller.advance (256));
    EXPECT_TRUE (poller.advance (256));
}

TEST (TweakPollers, AZeroIntervalNeverFires)
{
    LeafTweakable effect ({ "Meter" });
    fx::AsyncTweakPoller poller (effect);
    poller.addPoll (0, 0.0);
    poller.prepare ({ 44100.0, 256 });
    for (int b = 0; b < 10; ++b)
        EXPECT_FALSE (poller.advance (256));
}

TEST (TweakPollers, AnyFiringEntryFires)
{
    LeafTweakable effect ({ "Meter", "Other" });
    fx::AsyncTweakPoller poller (effect);
    poller.addPoll (0, 1000.0);
    poller.addPoll (1, 10.0);
    EXPECT_EQ (poller.getNumPolls(), 2);
    poller.prepare ({ 44100.0, 256 });
    // The 1000 ms entry is still far from its boundary after 512 samples, so the firing on the
    // second block comes from the 10 ms entry.
    EXPECT_FALSE (poller.advance (256));
    EXPECT_TRUE (poller.advance (256));
}

TEST (TweakPollers, FiringsReachListenersOnceOnTheMessageThread)
{
    LeafTweakable effect ({ "Meter" });
    CountingListener listener;
    effect.addListener (&listener);
    {
        fx::AsyncTweakPoller poller (effect);
        poller.addPoll (0, 10.0);
        juce::AudioBuffer<float> buffer (2, 256);
        buffer.clear();
        poller.prepare ({ 44100.0, 256 });
        audio::BlockHolder holder { &buffer };
        // 8 x 256 = 2048 samples pass four 441-sample boundaries, the last one at 1764.
        for (int b = 0; b < 8; ++b)
            poller.process (holder);
        EXPECT_EQ (listener.changed, 0) << "nothing is told inside the block";
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&listener] { return listener.changed >= 1; }));
        // Pumping on gives a second notification time to arrive before the exact count is checked.
        quelbrane_testing::pumpFor (20);
        EXPECT_EQ (listener.changed, 1) << "four firings, one coalesced update";
        EXPECT_EQ (buffer.getSample (0, 0), 0.0f) << "the poller leaves the audio alone";
        poller.release();
    }
    effect.removeListener (&listener);
}

TEST (TweakPollers, QuietBlocksAllocateNothing)
{
    LeafTweakable effect ({ "Meter" });
    fx::AsyncTweakPoller poller (effect);
    poller.addPoll (0, 1000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    poller.prepare ({ 44100.0, 256 });
    audio::BlockHolder holder { &buffer };

    core::ScopedRealtimeThread realtime;
    // Created after the poller, buffer and holder, so their set-up stays out of the count. 100 x
    // 256 = 25600 samples do not reach the 44100 of the interval, so no block fires.
    quelbrane_testing::AllocationCounter allocations;
    for (int b = 0; b < 100; ++b)
        poller.process (holder);
    EXPECT_EQ (allocations.count(), 0);
}

TEST (TweakPollers, AnAudioThreadFiresWhileTheMessageThreadListens)
{
    LeafTweakable effect ({ "Meter" });
    CountingListener listener;
    effect.addListener (&listener);
    {
        fx::AsyncTweakPoller poller (effect);
        poller.addPoll (0, 5.0);
        poller.prepare ({ 44100.0, 64 });
        std::atomic<bool> finished { false };
        std::atomic<int> firings { 0 };

        // Audio thread: blocks of 64 samples; message thread: pumps and counts.
        std::thread audioThread ([&] {
            // 2000 x 64 = 128000 samples at 220.5 per interval make about 580 firings. The 40
            // short sleeps spread them out so that the message thread can run in between.
            for (int b = 0; b < 2000; ++b)
            {
                if (poller.advance (64))
                    ++firings;
                if (b % 50 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
            }
            finished = true;
        });
        // This must not become an ASSERT: returning before the join would destroy a joinable
        // std::thread, which terminates the process.
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return finished.load(); }, 20000));
        audioThread.join();
        EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.changed >= 1; }));
        quelbrane_testing::flushPostedMessages();
        EXPECT_GT (firings.load(), 100);
        EXPECT_GE (listener.changed.load(), 1);
        // Firings can merge into one pending update, so the listener may hear fewer than were
        // fired but not more.
        EXPECT_LE (listener.changed.load(), firings.load());
        poller.release();
    }
    effect.removeListener (&listener);
}
} // namespace tweak_poller_test
