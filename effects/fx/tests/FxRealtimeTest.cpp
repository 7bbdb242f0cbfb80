/*
 * Holds the effects to the rules of an audio thread: no memory allocation, no blocking lock and no
 * non-finite samples while rendering. The first test builds and prepares the effects on the test
 * thread, then renders them on a thread marked real-time and reads the counters around that work.
 * The second one swaps and tweaks effects on one thread while another renders them, sharing the
 * current effect under one lock that the audio side only tries to take. Results cross between the
 * threads through atomics that are checked after the audio thread has been joined.
 */
#include "effects/dsp/DspEffects.h"
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/BitCrusherFx.h"
#include "effects/fx/DspFx.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/NoiseFx.h"
#include "effects/fx/PhaserFx.h"
#include "effects/fx/ReverbFx.h"
#include "effects/fx/TremoloFx.h"
#include "effects/fx/W1LimiterFx.h"
#include "effects/fx/tests/FxTestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

using fxTestSupport::tweakOf;

namespace
{
// One size serves for the scratch, the prepare calls and the rendered blocks; they have to agree,
// so change it here and not at a single use.
constexpr int fxRealtimeBlock = 256;

/** Every kind of effect this folder builds, in the form its owners build it. */
std::vector<core::Ref<fx::Fx>> makeEveryRealtimeEffect (int variant)
{
    std::vector<core::Ref<fx::Fx>> effects;
    effects.emplace_back (new fx::BitCrusherFx (std::make_unique<audio::BitCrusherUnit>()));
    effects.emplace_back (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    effects.emplace_back (new fx::NoiseFx (std::make_unique<audio::NoiseUnit> (3u)));
    effects.emplace_back (new fx::PhaserFx (std::make_unique<audio::PhaserUnit>()));
    effects.emplace_back (new fx::ReverbFx (std::make_unique<audio::ReverbUnit>()));
    effects.emplace_back (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    effects.emplace_back (new fx::BiFilterFx (std::make_unique<audio::BiFilterUnit>()));
    effects.emplace_back (new fx::DspFx (std::make_unique<mofx::DelayDsp>()));
    effects.emplace_back (new fx::DspFx (std::make_unique<mofx::FlangerDsp>()));
    effects.emplace_back (new fx::W1LimiterFx (false));
    effects.emplace_back (new fxTestSupport::TestMacroFx (new fx::PhaserFx (std::make_unique<audio::PhaserUnit>())));
    effects.emplace_back (new fxTestSupport::TestMacroFx (new fx::DspFx (std::make_unique<mofx::LowPassDsp>())));
    for (auto& effect : effects)
    {
        // Even variants play and odd ones are bypassed, which covers both the direct path and the
        // one through the scratch copy.
        effect->setBypassed (variant % 2 == 1);
        for (int i = 0; i < effect->getNumParameters(); ++i)
            effect->setTweak (i, tweakOf (effect->getTweakDescriptor (i).defaultValue));
    }
    return effects;
}

/** Renders blocks through the effect with power changes, bypass changes and beat periods
    as the audio thread's owner makes them; returns false on a non-finite sample. */
bool renderRealtimeBlocks (fx::Fx& effect, unitSignals::StereoSignal& signal, int blocks, int seed)
{
    for (int b = 0; b < blocks; ++b)
    {
        // Block 0 runs stopped and block 1 starts. With 12 blocks the stop is requested before
        // block 10, so block 11 runs stopped again and each power state is rendered.
        if (b == 1)
            effect.requestPower (2);
        if (b == blocks - 2)
            effect.requestPower (0);
        // Seed 0 gives periods of 400, 430, 410 and 440 ms at blocks 0, 3, 6 and 9, with the flag
        // alternating, so the timing moves while the effect plays.
        if (b % 3 == 0)
            effect.setBeatPeriod (400.0 + 10.0 * ((b + seed) % 5), (b % 2) == 0);
        // The buffer only points at the signal's memory, so building it here allocates nothing.
        // The output is written in place and becomes the input of the next block.
        float* rows[2] = { signal.left.data(), signal.right.data() };
        juce::AudioBuffer<float> block (rows, 2, fxRealtimeBlock);
        audio::BlockHolder holder { &block };
        effect.process (holder);
        for (int i = 0; i < fxRealtimeBlock; ++i)
            if (! std::isfinite (signal.left[(std::size_t) i]) || ! std::isfinite (signal.right[(std::size_t) i]))
                return false;
    }
    return true;
}
} // namespace

TEST (FxRealtime, RenderPathsNeitherAllocateNorBlock)
{
    fxTestSupport::ScopedFxScratch scratch (fxRealtimeBlock);
    for (int variant : { 0, 1 })
    {
        auto effects = makeEveryRealtimeEffect (variant);
        // Preparing may allocate, so it is done here, before the counters start on the audio
        // thread.
        for (auto& effect : effects)
            effect->prepare (unitSignals::unitSpec (44100.0, fxRealtimeBlock));
        auto signal = unitSignals::stereoNoise (fxRealtimeBlock, 41, 0.5f);

        // The audio thread of the test: its own thread, marked real-time.
        std::atomic<long> allocations { -1 };
        // The counters start at -1 and the finite flag at false, so the checks fail if the thread
        // never stores its results.
        std::atomic<std::int64_t> blockingLocks { -1 };
        std::atomic<bool> finite { false };
        std::thread audio ([&] {
            core::ScopedRealtimeThread realtime;
            // The lock count is a running total, so the value from before is subtracted at the
            // end.
            const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
            quelbrane_testing::AllocationCounter counter;
            bool allFinite = true;
            // The render call stands before the &&, so the remaining effects are still run after
            // one has failed.
            for (std::size_t e = 0; e < effects.size(); ++e)
                allFinite = renderRealtimeBlocks (*effects[e], signal, 12, (int) e) && allFinite;
            allocations = counter.count();
            blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
            finite = allFinite;
        });
        // Joining first makes the results final and ensures no effect is still rendering when it
        // is released below.
        audio.join();
        EXPECT_EQ (allocations.load(), 0) << "variant " << variant;
        EXPECT_EQ (blockingLocks.load(), 0) << "variant " << variant;
        EXPECT_TRUE (finite.load()) << "variant " << variant;
        for (auto& effect : effects)
            effect->release();
    }
}

TEST (FxRealtime, EffectsBuiltAndTweakedUnderTheOwnersLockWhileTheAudioThreadTryLocks)
{
    fxTestSupport::ScopedFxScratch scratch (fxRealtimeBlock);
    // Guards the current effect: its pointer, its tweaks and its processing. The message side may
    // wait for it, the audio side must not.
    core::CheckedCriticalSection effectLock;
    core::Ref<fx::Fx> current;
    std::atomic<bool> stop { false };
    std::atomic<int> processed { 0 };
    std::atomic<int> skipped { 0 };
    std::atomic<bool> finite { true };
    std::atomic<std::int64_t> blockingLocks { -1 };

    std::thread audio ([&] {
        core::ScopedRealtimeThread realtime;
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        auto signal = unitSignals::stereoNoise (fxRealtimeBlock, 8, 0.5f);
        float* rows[2] = { signal.left.data(), signal.right.data() };
        double period = 500.0;
        while (! stop.load())
        {
            juce::AudioBuffer<float> block (rows, 2, fxRealtimeBlock);
            audio::BlockHolder holder { &block };
            {
                // Audio side of the owner's lock: try only, pass the block on when busy.
                core::CheckedCriticalSection::ScopedTryLockType tryLock (effectLock);
                // The pointer is null until the first effect is swapped in, so that case counts as
                // skipped, just like a busy lock.
                if (tryLock.isLocked() && current != nullptr)
                {
                    // The period climbs by 7 from 500 and passes 600 at 605 after 15 processed
                    // blocks; the next one starts again at 400.
                    period = period > 600.0 ? 400.0 : period + 7.0;
                    current->setBeatPeriod (period, false);
                    current->process (holder);
                    ++processed;
                }
                else
                {
                    ++skipped;
                }
            }
            // The samples belong to this thread alone, so they are checked after the lock is given
            // back and the other side waits less.
            for (int i = 0; i < fxRealtimeBlock; ++i)
            {
                if (! std::isfinite (signal.left[(std::size_t) i]))
                    finite = false;
                // The left output is the next block's input, so it is held within -1 to 1 to keep
                // gain from building up over many blocks.
                signal.left[(std::size_t) i] = std::clamp (signal.left[(std::size_t) i], -1.0f, 1.0f);
            }
            std::this_thread::yield();
        }
        blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    });

    // A fixed seed repeats the same sequence of tweaks, though how they fall between audio blocks
    // still depends on the scheduler.
    std::mt19937 random (12);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (400);
    int built = 0;
    // Both conditions must be met to end: 400 ms have passed and 50 blocks were processed. A slow
    // machine therefore runs longer instead of failing the count.
    while (std::chrono::steady_clock::now() < until || processed.load() < 50)
    {
        // Message thread: build the next effect, prepare it and swap it in under the lock;
        // the one it replaces is released here, after the lock.
        auto candidates = makeEveryRealtimeEffect (built);
        // The index walks through the list of 12 kinds. The same counter sets the variant, so
        // kinds at odd positions start out bypassed, as with 13, which picks position 1.
        core::Ref<fx::Fx> fresh = candidates[(std::size_t) built % candidates.size()];
        candidates.clear();
        // Declared outside the locked scope so that the last reference to the old effect is
        // dropped after the lock, and its destruction does not hold up the audio side.
        core::Ref<fx::Fx> retired;
        {
            const core::CheckedCriticalSection::ScopedLockType lock (effectLock);
            fresh->prepare (unitSignals::unitSpec (44100.0, fxRealtimeBlock));
            retired = current;
            current = fresh;
        }
        ++built;

        for (int k = 0; k < 40; ++k)
        {
            // The lock is taken anew for every tweak, which leaves the audio thread gaps in which
            // its try can succeed.
            const core::CheckedCriticalSection::ScopedLockType lock (effectLock);
            const int n = current->getNumTweaks();
            // The random value lies below 1, so the product should stay below n; the remainder
            // guards against rounding up to n, which would be one past the last tweak.
            const int index = (int) (unit (random) * n) % n;
            // Descriptors of type 0 get exactly 0.0 or 1.0, others any value in between.
            current->setTweak (index, tweakOf (current->getTweakDescriptor (index).type == 0 ? (unit (random) < 0.5 ? 0.0 : 1.0) : unit (random)));
            // Power is requested on at k = 0 and 20 and off at 10 and 30, so each effect is asked
            // to start and stop twice.
            if (k % 10 == 0)
                current->requestPower (k % 20 == 0 ? 2 : 0);
            // This hits k = 0, 15 and 30; three flips leave the effect with the opposite of its
            // starting bypass.
            if (k % 15 == 0)
                current->setBypassed (! current->isBypassed());
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    // The flag ends the loop and the join waits for the last block, so nothing renders any more
    // when the current effect is released.
    stop = true;
    audio.join();
    {
        const core::CheckedCriticalSection::ScopedLockType lock (effectLock);
        current->release();
    }
    // More than one build means at least one effect was replaced while the audio thread was
    // running.
    EXPECT_GT (built, 1);
    EXPECT_GE (processed.load(), 50);
    EXPECT_TRUE (finite.load());
    EXPECT_EQ (blockingLocks.load(), 0);
}
