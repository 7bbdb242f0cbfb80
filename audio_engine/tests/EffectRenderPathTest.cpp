/*
 * Renders effects on a thread marked as real-time and checks that their blocks neither allocate
 * nor take a blocking lock, while a listener hears of changes on the message thread. A scene
 * builds and prepares its effect in its constructor, on the test's own thread; a second thread
 * then calls renderBlock with rising block numbers and is joined before the scene is destroyed.
 * That thread reads its own counters and leaves the results in locals, while notifications are
 * counted in atomics that the test polls as it pumps messages. The last test checks the lock
 * counter that the others rely on.
 */
#include "audio_engine/minifx/tests/MiniFxTestSupport.h"
#include "audio_engine/tests/MutexLockCounter.h"
#include "audio_engine/tests/TestSupport.h"
#include "effects/dsp/DspEffects.h"
#include "effects/fx/DspFx.h"
#include "effects/fx/W1LimiterFx.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <memory>
#include <ostream>
#include <thread>

using namespace vorx;

namespace
{
constexpr int effectBlock = 256;
constexpr double effectRate = 44100.0;

/** Counts the notifications of a tweakable and the threads they came on. */
struct NotificationCounter final : fx::TweakableListener
{
    void tweakableChanged (fx::Tweakable&) override
    {
        // Counted before the thread is looked at, so a call on the wrong thread raises both
        // numbers and shows up in offMessageThread instead of as a wait that times out.
        ++calls;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }
    void tweakableDeleted (fx::Tweakable&) override {}

    std::atomic<int> calls { 0 };
    std::atomic<int> offMessageThread { 0 };
};

/** An effect set up on the message thread, whose blocks an audio thread renders and whose
    listeners must hear, on the message thread, what those blocks changed. */
class EffectScene
{
public:
    virtual ~EffectScene() = default;
    /** Audio thread: block b of the render. */
    virtual void renderBlock (int b) = 0;
    virtual fx::Tweakable& heard() = 0;
};

/** A delay whose time follows the beat, with the tempo moving inside the blocks. */
class BeatSyncedDelay final : public EffectScene
{
public:
    BeatSyncedDelay() : delay (new fx::DspFx (std::make_unique<mofx::DelayDsp>())), block (2, effectBlock)
    {
        fx::Fx::prepareScratch ({ effectRate, effectBlock });
        int synced = 0;
        // The tweaks are found by the end of their name, so their order does not matter; the count
        // below keeps the scene from running with no synced time at all.
        for (int i = 0; i < delay->getNumTweaks(); ++i)
            if (delay->getTweakDescriptor (i).name.endsWith ("SyncOnBeat"))
            {
                delay->setTweak (i, fx::MultiTweak<1> (1.0));
                ++synced;
            }
        EXPECT_GT (synced, 0) << "the delay has a time that can follow the beat";
        delay->requestPower (2);
        delay->prepare ({ effectRate, effectBlock });
    }

    ~BeatSyncedDelay() override
    {
        delay->release();
        fx::Fx::releaseScratch();
    }

    void renderBlock (int b) override
    {
        // The period changes with every block, from 400 in steps of 25 up to 550 at b = 6, and
        // falls back to 400 at b = 7. The sine below runs on across blocks, since block 1 starts
        // at sample 256.
        delay->setBeatPeriod (400.0 + 25.0 * (b % 7), false);
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < effectBlock; ++s)
                block.setSample (c, s, 0.25f * (float) std::sin (0.05 * (double) (b * effectBlock + s)));
        audio::BlockHolder holder { &block };
        delay->process (holder);
    }

    fx::Tweakable& heard() override { return *delay; }

private:
    core::Ref<fx::Fx> delay;
    juce::AudioBuffer<float> block;
};

/** A limiter with its meter polled for the interface, driven hard enough to limit. */
class MeteredLimiter final : public EffectScene
{
public:
    MeteredLimiter() : limiter (new fx::W1LimiterFx (true)), block (2, effectBlock)
    {
        fx::Fx::prepareScratch ({ effectRate, effectBlock });
        limiter->requestPower (2);
        limiter->prepare ({ effectRate, effectBlock });
    }

    ~MeteredLimiter() override
    {
        limiter->release();
        fx::Fx::releaseScratch();
    }

    void renderBlock (int b) override
    {
        // The peak of 1.5 lies above full scale (1.0), which gives the limiter something to hold
        // down in every block.
        for (int c = 0; c < 2; ++c)
            for (int s = 0; s < effectBlock; ++s)
                block.setSample (c, s, 1.5f * (float) std::sin (0.03 * (double) (b * effectBlock + s)));
        audio::BlockHolder holder { &block };
        limiter->process (holder);
    }

    fx::Tweakable& heard() override { return *limiter; }

private:
    core::Ref<fx::Fx> limiter;
    juce::AudioBuffer<float> block;
};

/** A mini-effect whose quantised period change lands in the block that takes over an
    effect switch asked for just before it. */
class MiniFxSwitchMeetsPeriod final : public EffectScene
{
public:
    MiniFxSwitchMeetsPeriod() : rig (factory, 0)
    {
        rig.mini->setPower (true, true);
        rig.clock.start();
        rig.render();
        rig.mini->setPeriod (2.0, false, false);
        EXPECT_TRUE (rig.mini->isQuantizedChangePending());
        const auto boundary = rig.clock.getBoundarySampleAtOrAfter (rig.clock.getPositionSamples(), 4, 0.0);
        // Renders on while a whole further block would still end at or before the boundary, so the
        // boundary falls inside the next block. With blocks of 512 from position 0 and a boundary
        // at 1300, say, it stops at 1024, because 1536 is past it.
        while (rig.clock.getPositionSamples() + minifx_test::MiniFxRig::blockSize <= boundary)
            rig.render();
        EXPECT_TRUE (rig.mini->isQuantizedChangePending()) << "the change waits for the next block";
        // Asked for only after the loop: a block rendered in between could take the switch over,
        // and the two changes would no longer meet in the first block of the audio thread.
        rig.mini->selectEffect (1);
        EXPECT_TRUE (rig.mini->isSwitchPending());
    }

    void renderBlock (int) override { rig.renderBlock(); }

    fx::Tweakable& heard() override { return *rig.mini; }

    // Declared before the rig, which is constructed with it and is destroyed first.
    minifx_test::ScalingTestFactory factory;
    minifx_test::MiniFxRig rig;
};

struct EffectRenderCase
{
    const char* name;
    // A function and not a ready scene, so that an effect is built when its test runs and not
    // while the cases are being registered.
    std::function<std::unique_ptr<EffectScene>()> make;
    int blocks;
};

void PrintTo (const EffectRenderCase& c, std::ostream* os) { *os << c.name; }

class EffectRenderPath : public ::testing::TestWithParam<EffectRenderCase>
{
};
} // namespace

TEST_P (EffectRenderPath, NeitherAllocatesNorLocksNorPostsAndListenersHearOnTheMessageThread)
{
    auto scene = GetParam().make();
    NotificationCounter listener;
    scene->heard().addListener (&listener);

    // Starting at -1 makes the checks for 0 fail if the audio thread never stored its results.
    long allocations = -1, mutexLocks = -1;
    std::int64_t checkedLocks = -1;
    std::thread audioThread ([&] {
        const core::ScopedRealtimeThread realtime;
        // The counts start once the thread is running and marked, so neither its creation nor the
        // building of the scene is included.
        const auto checkedBefore = core::getBlockingLocksOnRealtimeThreads();
        fixtures::AllocationCounter allocationCounter;
        fixtures::MutexLockCounter mutexCounter;
        for (int b = 0; b < GetParam().blocks; ++b)
            scene->renderBlock (b);
        mutexLocks = mutexCounter.count();
        allocations = allocationCounter.count();
        checkedLocks = core::getBlockingLocksOnRealtimeThreads() - checkedBefore;
    });
    // The join is what makes the plain locals written by the audio thread readable here.
    audioThread.join();

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (checkedLocks, 0);
    EXPECT_EQ (mutexLocks, 0) << "a blocking lock (JUCE's message queue's, say) on the audio thread";
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.calls.load() > 0; }));
    EXPECT_EQ (listener.offMessageThread.load(), 0);
    scene->heard().removeListener (&listener);
}

INSTANTIATE_TEST_SUITE_P (
    Effects, EffectRenderPath,
    ::testing::Values (EffectRenderCase { "BeatSyncedDelay", [] { return std::make_unique<BeatSyncedDelay>(); }, 40 },
                       EffectRenderCase { "MeteredLimiter", [] { return std::make_unique<MeteredLimiter>(); }, 40 },
                       EffectRenderCase { "MiniFxSwitchMeetsPeriodChange", [] { return std::make_unique<MiniFxSwitchMeetsPeriod>(); }, 4 }),
    [] (const ::testing::TestParamInfo<EffectRenderCase>& info) { return std::string (info.param.name); });

TEST (MutexLockCounter, SeesAJuceCriticalSectionTakenOnTheCallingThreadOnly)
{
    if (! fixtures::MutexLockCounter::isCounting())
        GTEST_SKIP() << "ThreadSanitizer owns the system's mutex functions";
    juce::CriticalSection section;
    long counted = 0;
    {
        fixtures::MutexLockCounter counter;
        // Joined before the next step, so the try-lock below finds the section free; the lock
        // taken over there must not show in this thread's count.
        std::thread other ([&] { const juce::ScopedLock lock (section); });
        other.join();
        EXPECT_EQ (counter.count(), 0);
        {
            const juce::ScopedTryLock attempt (section);
        }
        EXPECT_EQ (counter.count(), 0) << "a try-lock is allowed";
        {
            const juce::ScopedLock lock (section);
        }
        counted = counter.count();
    }
    EXPECT_EQ (counted, 1);
}
