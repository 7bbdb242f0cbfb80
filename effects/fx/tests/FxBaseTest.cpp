/*
 * Checks what effects share whatever sound they make: power states, suspend, tweaks, beat timing,
 * unit calls and the scratch buffer. A probe effect records the power state it sees during a
 * block, the values written to it and how often its calls arrive. Requests do not change the state
 * by themselves; the next processed block carries the transition, so the tests alternate requests
 * with silent blocks and then read the record. The last tests cover the process-wide scratch and
 * how one thread can replace it for itself.
 */
#include "effects/fx/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using fxTestSupport::ProbeFx;
using fxTestSupport::processSilentBlock;
using fxTestSupport::tweakOf;

namespace
{
// With a wrapper the probe has time tweaks and answers beat calls; without one it has just its
// three plain parameters.
core::Ref<ProbeFx> makeProbe (bool withWrapper = true)
{
    return core::Ref<ProbeFx> (new ProbeFx (withWrapper));
}
} // namespace

TEST (FxBase, NewEffectProcessesItsFirstBlockStoppedWithoutTransition)
{
    auto probe = makeProbe();
    // The probe stores the state it saw in each block, so seen[0] is the state during the first
    // block, while getPowerState gives the state left after it.
    processSilentBlock (*probe);
    processSilentBlock (*probe);
    EXPECT_EQ (probe->seen[0], fx::Fx::powerStopped);
    EXPECT_EQ (probe->seen[1], fx::Fx::powerStopped);
    EXPECT_EQ (probe->getPowerState(), fx::Fx::powerStopped);
}

TEST (FxBase, PowerRequestsGiveExactlyOneStartingOrStoppingBlock)
{
    struct Case
    {
        std::vector<int> requests;
        int duringBlock;
        int afterBlock;
    };
    // Several requests before a block merge into one transition. Thus 2 then 0 gives a stopping
    // block although the effect never ran, and 0 then 2 gives a starting one. A 1 leaves the
    // effect stopped, and a 5 after a 2 does not cancel the start.
    const Case cases[] {
        { { 2 }, fx::Fx::powerStarting, fx::Fx::powerRunning },
        { { 2, 0 }, fx::Fx::powerStopping, fx::Fx::powerStopped },
        { { 0, 2 }, fx::Fx::powerStarting, fx::Fx::powerRunning },
        { { 1 }, fx::Fx::powerStopped, fx::Fx::powerStopped },
        { { 2, 5 }, fx::Fx::powerStarting, fx::Fx::powerRunning },
    };
    for (const auto& c : cases)
    {
        auto probe = makeProbe();
        for (int mode : c.requests)
            probe->requestPower (mode);
        // The request is recorded as it came in, even for the modes that cause no transition.
        EXPECT_EQ (probe->lastRequest, c.requests.back());
        processSilentBlock (*probe);
        EXPECT_EQ (probe->seen[0], c.duringBlock);
        EXPECT_EQ (probe->getPowerState(), c.afterBlock);
        processSilentBlock (*probe);
        // A starting or stopping state lasts for one block; the second block must already see the
        // settled state.
        EXPECT_EQ (probe->seen[1], c.afterBlock);
    }
}

TEST (FxBase, StopAfterRunningGivesOneStoppingBlock)
{
    auto probe = makeProbe();
    probe->requestPower (2);
    processSilentBlock (*probe);
    processSilentBlock (*probe);
    // The start was used up by the first block and the second one ran, so this request has to give
    // a stopping block of its own before the effect rests.
    probe->requestPower (0);
    processSilentBlock (*probe);
    processSilentBlock (*probe);
    EXPECT_EQ (probe->seen[0], fx::Fx::powerStarting);
    EXPECT_EQ (probe->seen[1], fx::Fx::powerRunning);
    EXPECT_EQ (probe->seen[2], fx::Fx::powerStopping);
    EXPECT_EQ (probe->seen[3], fx::Fx::powerStopped);
}

TEST (FxBase, SuspendStopsOnlyAPlayingEffectAndIsRememberedUntilTheNextStart)
{
    auto probe = makeProbe();
    // Suspending a stopped effect must leave no trace: no stopping block and no suspended mark.
    probe->suspend();
    processSilentBlock (*probe);
    EXPECT_EQ (probe->seen[0], fx::Fx::powerStopped);
    EXPECT_FALSE (probe->isSuspended());

    probe->requestPower (2);
    processSilentBlock (*probe);
    probe->suspend();
    EXPECT_TRUE (probe->isSuspended());
    processSilentBlock (*probe);
    EXPECT_EQ (probe->seen[2], fx::Fx::powerStopping);
    processSilentBlock (*probe);
    // The mark outlives the stopping block, so an owner can still tell a suspended effect from one
    // that was simply stopped. It is gone once the next start has been processed.
    EXPECT_TRUE (probe->isSuspended());

    probe->requestPower (2);
    processSilentBlock (*probe);
    EXPECT_EQ (probe->seen[4], fx::Fx::powerStarting);
    EXPECT_FALSE (probe->isSuspended());
}

TEST (FxBase, TimeParameterIsReadWrittenAndShownThroughItsBeatDivisions)
{
    auto probe = makeProbe();
    ASSERT_TRUE (probe->hasTimeTweaks());
    // Three parameters and four time tweaks make seven, with the time tweaks at indices 3 to 6.
    EXPECT_EQ (probe->getNumTweaks(), 7);
    EXPECT_EQ (probe->getTweakDescriptor (1).name, "Time");
    EXPECT_EQ (probe->getTweakDescriptor (5).name, "TimeBeatDivisions");
    EXPECT_EQ (probe->getTweakDescriptor (3).name, "TimeSyncOnBeat");

    probe->setTweak (1, tweakOf (2.0 / 9.0));
    // Index 1 is redirected to the beat divisions at index 5: both give the same object, and the
    // write lands there while the parameter's own value stays 0.
    EXPECT_EQ (&probe->getTweak (1), &probe->getTweak (5));
    EXPECT_DOUBLE_EQ (probe->getTweak (5).getDouble(), 2.0 / 9.0);
    EXPECT_DOUBLE_EQ (probe->values[1].getDouble(), 0.0) << "the parameter's own tweak is not written";
    EXPECT_EQ (probe->getTweakText (1, 0), probe->getTweakText (5, 0));
    EXPECT_EQ (probe->getTweakText (1, 0), "1/16 x 1/4") << "the even table: DiscardOddBeats starts on";
}

TEST (FxBase, WritingAParameterStoresItsFreeValueAndNotifies)
{
    struct CountingListener : fx::TweakableListener
    {
        void tweakableChanged (fx::Tweakable&) override { ++changes; }
        int changes = 0;
    };

    auto probe = makeProbe();
    CountingListener listener;
    probe->addListener (&listener);
    probe->setTweak (0, tweakOf (0.3));
    EXPECT_DOUBLE_EQ (probe->values[0].getDouble(), 0.3);
    EXPECT_EQ (listener.changes, 1);
    EXPECT_EQ (probe->getTweakText (0, 0), "0.300");

    // The free value of the time parameter is pushed when its sync goes off.
    auto& wrapper = probe->probeWrapper();
    // Switching sync on hands the wrapper a synced value, and switching it off makes it fall back
    // to the free one. No free value was written to parameter 1 in this test, so 0.5 is expected.
    probe->setTweak (3, fx::MultiTweak<1> (1.0));
    EXPECT_FALSE (wrapper.lastWasFree);
    probe->setTweak (3, fx::MultiTweak<1> (0.0));
    EXPECT_TRUE (wrapper.lastWasFree);
    EXPECT_EQ (wrapper.lastIndex, 1);
    EXPECT_DOUBLE_EQ (wrapper.lastValue, 0.5) << "the listed value until a free value is written";
    probe->removeListener (&listener);
}

TEST (FxBase, EffectWithoutWrapperIgnoresTheBeatOperations)
{
    auto probe = makeProbe (false);
    EXPECT_FALSE (probe->hasTimeTweaks());
    EXPECT_EQ (probe->getNumTweaks(), 3);
    probe->setBeatPeriod (250.0, false);
    probe->setBeatMultiple (2.0);
    probe->applyBeatPeriod (false);
    // Without time tweaks the setters do nothing, and the getters answer 0.0 for the period and
    // -1.0 for the multiple.
    EXPECT_EQ (probe->getBeatPeriod (false), 0.0);
    EXPECT_EQ (probe->getBeatMultiple(), -1.0);
    // Index 1 is now a plain parameter, so the write stays with it instead of going to a beat
    // division.
    probe->setTweak (1, tweakOf (0.4));
    EXPECT_DOUBLE_EQ (probe->getTweak (1).getDouble(), 0.4);
}

TEST (FxBase, BeatOperationsReachTheTimeTweaks)
{
    auto probe = makeProbe();
    EXPECT_EQ (probe->getBeatPeriod (false), 500.0);
    // A period of zero is ignored and the starting 500 ms stay in force.
    probe->setBeatPeriod (0.0, false);
    EXPECT_EQ (probe->getBeatPeriod (false), 500.0);
    probe->setBeatPeriod (400.0, true);
    EXPECT_EQ (probe->getBeatPeriod (true), 400.0);
    probe->setBeatMultiple (1.0);
    EXPECT_EQ (probe->getBeatMultiple(), 1.0);
}

TEST (FxBase, UnitCallsGoThroughDescribePrepareProcessRelease)
{
    auto probe = makeProbe();
    // The tail is set before the pins are described because describePins copies it out at that
    // moment.
    probe->tail = 37;
    audio::UnitPins pins;
    probe->describePins (pins);
    EXPECT_EQ (pins.numInputs, 2);
    EXPECT_EQ (pins.tailMs, 37);
    probe->prepare (unitSignals::unitSpec (44100.0, 256));
    processSilentBlock (*probe);
    probe->release();
    EXPECT_EQ (probe->prepares, 1);
    EXPECT_EQ (probe->blocks, 1);
    EXPECT_EQ (probe->releases, 1);
}

TEST (FxBase, ScratchHoldsFourChannelsOfTheLargestBlockAndEmptiesOnRelease)
{
    fx::Fx::prepareScratch (unitSignals::unitSpec (48000.0, 300));
    EXPECT_EQ (fx::Fx::getScratch().getNumChannels(), 4);
    EXPECT_EQ (fx::Fx::getScratch().getNumSamples(), 300);
    fx::Fx::releaseScratch();
    // After a release both sizes must read zero, since a bypassed effect relies on that to know
    // there is no copy to work on.
    EXPECT_EQ (fx::Fx::getScratch().getNumSamples(), 0);
    EXPECT_EQ (fx::Fx::getScratch().getNumChannels(), 0);
}

TEST (FxBase, AThreadWithAScratchOfItsOwnLeavesTheSharedOneToTheOthers)
{
    fx::Fx::prepareScratch (unitSignals::unitSpec (48000.0, 300));
    audio::ChannelsBuffer own;
    ASSERT_TRUE (own.allocate (4, 128));
    // The address of the first channel serves as the identity of a scratch, so the checks below
    // show which buffer a thread gets without touching its samples.
    const float* shared = fx::Fx::getScratch().getChannel (0);
    {
        const fx::Fx::ScopedThreadScratch mine (own);
        EXPECT_EQ (fx::Fx::getScratch().getChannel (0), own.getChannel (0));
        const float* seenElsewhere = nullptr;
        // The other thread is joined before its result is read, so the plain pointer needs no lock
        // or atomic.
        std::thread other ([&] { seenElsewhere = fx::Fx::getScratch().getChannel (0); });
        other.join();
        EXPECT_EQ (seenElsewhere, shared) << "another thread keeps the process-wide scratch";
    }
    EXPECT_EQ (fx::Fx::getScratch().getChannel (0), shared) << "the thread's own ends with the scope";
    fx::Fx::releaseScratch();
}
