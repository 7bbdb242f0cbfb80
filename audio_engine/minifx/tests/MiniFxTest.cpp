/*
 * Drives the mixer on its own and the whole mini-effect block by block, comparing output samples
 * with gains and ramps worked out by hand. Most mini-effect tests use a factory of plain scaling
 * effects over a constant input of 1, so a steady output equals the heard effect's gain and a
 * transition shows as a straight line between two levels. Control calls only ask for a change; the
 * next block, or the one holding the next beat, takes it, so tests check the pending state,
 * render, and check again. Steps that finish on the message thread need the message loop pumped
 * between blocks. The last tests cover which thread announces changes and that rendering does not
 * allocate.
 */
#include "audio_engine/minifx/tests/MiniFxTestSupport.h"

#include "effects/fx/QuelbraneMiniFxFactory.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include "foundation/core/RealtimeChecks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace vorx::minifx_test
{
namespace
{
// 44100 x 60 / 120 = 22050. This is not a multiple of the 512-sample block: the beat falls 34
// samples into block 43, which starts at 22016, so tests can tell a change made in the beat's
// block from one made a block early or late.
constexpr int quarterBeatSamples = 22050; // one beat at 120 bpm and 44.1 kHz

/** Largest step between neighbouring samples of the block's first channel, the step into
    the block from `previous` included. */
float largestStep (const juce::AudioBuffer<float>& block, float previous)
{
    // Sample 0 is read without a check, so the block must hold at least one sample.
    float largest = std::abs (block.getSample (0, 0) - previous);
    for (int s = 1; s < block.getNumSamples(); ++s)
        largest = std::max (largest, std::abs (block.getSample (0, s) - block.getSample (0, s - 1)));
    return largest;
}

bool blockIsConstant (const juce::AudioBuffer<float>& block, float level)
{
    // The comparison is exact on purpose. The test gains 0.5, 0.25 and 0.75 have exact float
    // values, so a steady block matches to the bit, while a ramp still running anywhere in the
    // block fails.
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int s = 0; s < block.getNumSamples(); ++s)
            if (block.getSample (c, s) != level)
                return false;
    return true;
}
} // namespace

// One mode of the mixer with the values its ramp should start from and head for. The last sample
// stops one step short of `last`, because t only reaches (n - 1) / n.
struct MixerCase
{
    TransitionMixer::Mode second; // the mode under test, as input 1
    bool withEffect;
    float first; // at t = 0, after input 0 added the wet signal: block 1.5, dry 1, wet 0.5
    float last;  // where the ramp heads (t = 1)
};

TEST (MiniFxTransitionMixer, EveryModeMovesLinearlyAcrossOneBlock)
{
    // With block 1.5, dry 1 and wet 0.5, toDry gives 1.5 x (1 - t) + 1 x t, from 1.5 to 1.0, and
    // fadeOut gives 1.5 x t + 0.5 x (1 - t), from 0.5 to 1.5. Since input 0 has already raised the
    // block to 1.5, a mode that mixed the wrong one of block and dry would show.
    const MixerCase cases[] {
        { TransitionMixer::toDry, false, 1.5f, 1.0f },  { TransitionMixer::fromDry, false, 1.0f, 1.5f },
        { TransitionMixer::fadeIn, true, 1.5f, 0.5f },  { TransitionMixer::fadeOut, true, 0.5f, 1.5f },
        { TransitionMixer::add, true, 2.0f, 2.0f },     { TransitionMixer::runOnly, true, 1.5f, 1.5f },
    };
    constexpr int n = 256;
    for (const auto& c : cases)
    {
        ScalingTestEffect effect (0.5f, 0);
        TransitionMixer mixer;
        mixer.prepare (2, n);
        juce::AudioBuffer<float> block (2, n);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (block.getWritePointer (ch), 1.0f, n);
        // Starts as the opposite of what the mode should leave behind, so both the clearing by
        // fadeIn and the setting by fadeOut are seen as a change.
        bool hold = c.second == TransitionMixer::fadeIn;
        mixer.setInput (0, { &effect, nullptr, TransitionMixer::add });
        mixer.setInput (1, { c.withEffect ? &effect : nullptr, &hold, c.second });
        mixer.render (block);

        const float t = static_cast<float> (n - 1) / n;
        EXPECT_NEAR (block.getSample (0, 0), c.first, 1e-6) << c.second;
        EXPECT_NEAR (block.getSample (1, n - 1), c.first + (c.last - c.first) * t, 1e-5) << c.second;
        // The expected first value is passed as the previous sample, so only steps inside the
        // block count. For a move of 0.5 over 256 samples the limit is about 0.00195.
        EXPECT_LE (largestStep (block, c.first), std::abs (c.last - c.first) / n + 1e-6) << c.second;
        // Both inputs share one effect, so its count is 512 samples when the second input uses it
        // too and 256 when only the first does.
        EXPECT_EQ (effect.processed, (c.withEffect ? 2 : 1) * n) << c.second;
        if (c.second == TransitionMixer::fadeIn || c.second == TransitionMixer::fadeOut)
        {
            EXPECT_EQ (hold, c.second == TransitionMixer::fadeOut) << c.second;
        }

        // Inputs are spent after one block.
        mixer.render (block);
        EXPECT_EQ (effect.processed, (c.withEffect ? 2 : 1) * n) << c.second;
    }
}

TEST (MiniFx, PowerOnWaitsForTheBeatAndFadesInWithinThatBlock)
{
    // Declared before the rig, whose mini-effect goes on asking it for effects, so it is destroyed
    // after the rig.
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 1); // "Warm": pre-roll, so it is silent while off
    rig.clock.start();
    rig.mini->setXValue (0.5);
    rig.render();
    rig.render();
    // The second argument false leaves the change to the beat; true, as used in other tests, has
    // it taken without waiting for one.
    rig.mini->setPower (true, false);
    EXPECT_TRUE (rig.mini->isQuantizedChangePending());
    EXPECT_FALSE (rig.mini->isPowerOn());

    // 22050 / 512 rounds down to 43, the index of the block that holds the beat. The clock started
    // before the first block, so rig.position and the clock agree here.
    const auto boundaryBlock = rig.clock.getBoundarySampleAtOrAfter (rig.position, 4, 0.0) / MiniFxRig::blockSize;
    ASSERT_EQ (boundaryBlock, quarterBeatSamples / MiniFxRig::blockSize);
    while (rig.position / MiniFxRig::blockSize < boundaryBlock)
    {
        rig.render();
        ASSERT_TRUE (blockIsConstant (rig.block, 1.0f)) << rig.position;
        ASSERT_FALSE (rig.mini->isPowerOn());
    }
    rig.render();
    EXPECT_TRUE (rig.mini->isPowerOn());
    EXPECT_FALSE (rig.mini->isQuantizedChangePending());
    EXPECT_FLOAT_EQ (rig.block.getSample (0, 0), 1.0f);
    // The fade spans the whole block and does not start at the beat's offset within it: 1 - 0.75 x
    // 511 / 512 is about 0.2515, one step short of the gain 0.25.
    EXPECT_NEAR (rig.block.getSample (0, MiniFxRig::blockSize - 1), 0.25f, 0.01f);
    EXPECT_LE (largestStep (rig.block, 1.0f), 0.75f / MiniFxRig::blockSize + 1e-6f);
    rig.render();
    EXPECT_TRUE (blockIsConstant (rig.block, 0.25f));
}

TEST (MiniFx, PowerToggledBackBeforeTheBeatCancels)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 1);
    rig.clock.start();
    rig.render();
    rig.mini->setPower (true, false);
    rig.render();
    rig.mini->setPower (false, false);
    EXPECT_FALSE (rig.mini->isQuantizedChangePending());
    // 100 blocks are 51200 samples, enough to pass the beats at 22050 and 44100, so a request that
    // was only postponed would show up.
    for (int b = 0; b < 100; ++b)
    {
        rig.render();
        ASSERT_TRUE (blockIsConstant (rig.block, 1.0f));
    }
    EXPECT_FALSE (rig.mini->isPowerOn());
}

TEST (MiniFx, PeriodChangeLandsOnTheBeat)
{
    std::array<fx::PresetList, 2> lists;
    quelbrane_engine::QuelbraneMiniFxFactory factory (lists.data());
    MiniFxRig rig (factory, 0);
    // List order of variant 1: kind 0 "Low-Pass", kind 1 "Hi-Pass", kind 2 "Delay", ...
    rig.mini->selectEffect (2);
    rig.render();
    ASSERT_EQ (rig.mini->getHeardPreset()->name, "Delay");
    rig.mini->setPower (true, true);
    rig.clock.start();
    rig.render();
    rig.render();

    rig.mini->setPeriod (2.0, false, false);
    EXPECT_TRUE (rig.mini->isQuantizedChangePending());
    // The period reads back as soon as it is asked for, while the heard effect keeps its old beat
    // multiple until the beat.
    EXPECT_EQ (rig.mini->getPeriod(), 2.0);
    const auto boundary = rig.clock.getBoundarySampleAtOrAfter (rig.clock.getPositionSamples(), 4, 0.0);
    ASSERT_EQ (boundary, quarterBeatSamples);
    // Follows the clock's own position, because rig.position also counts the block rendered before
    // the clock started. The last pass ends at 22016; one more block would reach 22528 and cross
    // the beat, so that one is left to the render after the loop.
    while (rig.clock.getPositionSamples() + MiniFxRig::blockSize <= boundary)
    {
        rig.render ([] (std::int64_t i) { return static_cast<float> (std::sin (0.01 * static_cast<double> (i))); });
        ASSERT_TRUE (rig.mini->isQuantizedChangePending()) << rig.position;
        ASSERT_NE (rig.mini->getHeardEffect()->getBeatMultiple(), 2.0) << rig.position;
    }
    rig.render();
    EXPECT_FALSE (rig.mini->isQuantizedChangePending());
    EXPECT_EQ (rig.mini->getHeardEffect()->getBeatMultiple(), 2.0);
}

TEST (MiniFx, SwitchWhileOnWarmsTheNewEffectUpAndCrossfadesInOneBlock)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0); // "Plain", gain 0.5
    rig.mini->setPower (true, true);
    rig.mini->setXValue (0.5);
    // A rising signal, so that input from the switch block can be told from the constant 1 kept in
    // the history. Block 20 starts at sample 10240, where the ramp is 0.1024.
    auto ramp = [] (std::int64_t i) { return static_cast<float> (i % 100000) * 1.0e-5f; };
    for (int b = 0; b < 20; ++b)
        rig.render();
    ASSERT_TRUE (blockIsConstant (rig.block, 0.5f));

    auto* next = rig.mini->selectEffect (1); // "Warm", gain 0.25, 100 ms pre-roll
    ASSERT_NE (next, nullptr);
    EXPECT_TRUE (rig.mini->isSwitchPending());
    // Read after the selection, since each effect the factory creates replaces this pointer.
    auto* inner = factory.lastInner;
    rig.render (ramp);
    EXPECT_FALSE (rig.mini->isSwitchPending());
    EXPECT_EQ (rig.mini->getHeardEffect(), next);

    // 100 ms at 44.1 kHz is 4410 samples, rounded up to whole blocks (4608): the eight blocks
    // before this one warm it up, then it renders this one.
    EXPECT_EQ (inner->processed, 9 * MiniFxRig::blockSize);
    const auto blockStart = rig.position - MiniFxRig::blockSize;
    for (std::size_t piece = 0; piece < 8; ++piece)
        EXPECT_EQ (inner->firstSamples[piece], 1.0f) << piece; // those blocks were the constant input
    EXPECT_FLOAT_EQ (inner->firstSamples[8], ramp (blockStart));

    // The crossfade starts where the old effect was and ends on the new one.
    EXPECT_NEAR (rig.block.getSample (0, 0), 0.5f * ramp (blockStart), 1e-6);
    rig.render();
    EXPECT_TRUE (blockIsConstant (rig.block, 0.25f));
}

TEST (MiniFx, HistoryShorterThanThePreRollWarmsUpWithWhatItHas)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    rig.mini->setPower (true, true);
    rig.mini->setXValue (0.5);
    for (int b = 0; b < 3; ++b)
        rig.render();
    EXPECT_EQ (rig.mini->getHistory().getNumFrames(), 3 * MiniFxRig::blockSize);
    rig.mini->selectEffect (1);
    rig.render();
    // Four blocks in the history: the three before this one warm the effect up.
    EXPECT_EQ (factory.lastInner->processed, 4 * MiniFxRig::blockSize);
    EXPECT_EQ (rig.mini->getHistory().getCapacity(), static_cast<std::int64_t> (MiniFxRig::rate * 12.8));
}

TEST (MiniFx, SwitchWhileOffInstallsTheEffectQuietly)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 1);
    rig.render();
    auto* next = rig.mini->selectEffect (2);
    ASSERT_NE (next, nullptr);
    rig.render();
    EXPECT_EQ (rig.mini->getHeardEffect(), next);
    EXPECT_EQ (rig.mini->getRenderState(), MiniFx::steadyOff);
    EXPECT_TRUE (blockIsConstant (rig.block, 1.0f));
    // This effect has a 100 ms pre-roll too, yet no sample reaches it: while the power is off, the
    // switch does no warm-up.
    EXPECT_EQ (factory.lastInner->processed, 0);
}

TEST (MiniFx, PowerOffFadesToDryInOneBlock)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    rig.mini->setPower (true, true);
    rig.mini->setXValue (0.5);
    for (int b = 0; b < 4; ++b)
        rig.render();
    ASSERT_TRUE (blockIsConstant (rig.block, 0.5f));
    rig.mini->setPower (false, true);
    rig.render();
    EXPECT_FLOAT_EQ (rig.block.getSample (0, 0), 0.5f);
    // 0.5 + 0.5 x 511 / 512 is about 0.999, one step short of dry.
    EXPECT_NEAR (rig.block.getSample (1, MiniFxRig::blockSize - 1), 1.0f, 0.01f);
    EXPECT_LE (largestStep (rig.block, 0.5f), 0.5f / MiniFxRig::blockSize + 1e-6f);
    EXPECT_EQ (rig.mini->getRenderState(), MiniFx::steadyOff);
}

TEST (MiniFx, NeutralEffectFadesOutWhenXComesToRest)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 2); // "Neutral", gain 0.75
    rig.mini->setPower (true, true);
    rig.mini->setXValue (0.5);
    for (int b = 0; b < 4; ++b)
        rig.render();
    ASSERT_TRUE (blockIsConstant (rig.block, 0.75f));
    // Power stays on; moving X to 0 is alone enough to bring this preset back to the dry signal.
    rig.mini->setXValue (0.0);
    rig.render();
    EXPECT_FLOAT_EQ (rig.block.getSample (0, 0), 0.75f);
    EXPECT_NEAR (rig.block.getSample (0, MiniFxRig::blockSize - 1), 1.0f, 0.01f);
    EXPECT_LE (largestStep (rig.block, 0.75f), 0.25f / MiniFxRig::blockSize * 2.0f + 1e-6f);
}

TEST (MiniFx, SelectingTheSelectedEffectChangesNothing)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 1);
    auto* heard = rig.mini->getHeardEffect();
    EXPECT_EQ (rig.mini->selectEffect (1), heard);
    EXPECT_FALSE (rig.mini->isSwitchPending());
    EXPECT_EQ (rig.mini->getSelectedIndex(), 1);
    std::vector<std::pair<juce::String, bool>> names;
    rig.mini->getEffectNames (names);
    ASSERT_EQ (names.size(), 3u);
    // The list gives names in upper case, while the preset itself keeps "Warm".
    EXPECT_EQ (names[1].first, "WARM");
    EXPECT_TRUE (names[1].second);
}

TEST (MiniFx, SelectionDuringASwitchIsReplayedAfterIt)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    ASSERT_NE (rig.mini->selectEffect (1), nullptr);
    // The null result means no effect was made yet: the first switch is still pending, so this
    // selection and the X move below are kept for later.
    EXPECT_EQ (rig.mini->selectEffect (2), nullptr);
    rig.mini->setXValue (0.3);
    EXPECT_TRUE (rig.mini->isSwitchPending());
    rig.render();
    EXPECT_EQ (rig.mini->getHeardPreset()->name, "Warm");
    // The replay needs both sides: messages must be pumped for the kept selection to be issued,
    // and a block must be rendered for the new switch to be taken.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&]
    {
        rig.render();
        return rig.mini->getHeardPreset()->name == "Neutral" && ! rig.mini->isSwitchPending();
    }));
    EXPECT_EQ (rig.mini->getSelectedIndex(), 2);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&]
    {
        rig.render();
        return rig.mini->getTweak (MiniFx::valueTweak).getDouble (0) == 0.3;
    }));
    EXPECT_EQ (rig.mini->getHeardEffect()->getTweak (fx::MultiMacroFx<2>::amountTweak).getDouble (0), 0.3);
}

TEST (MiniFx, XAndYReadBackWhatWasSetAndAMoveDuringASwitchOnceItIsTaken)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    EXPECT_EQ (rig.mini->getXValue(), rig.mini->getTweak (MiniFx::valueTweak).getDouble (0));
    EXPECT_EQ (rig.mini->getYValue(), rig.mini->getTweak (MiniFx::valueTweak).getDouble (1));
    rig.mini->setXValue (0.25);
    rig.mini->setYValue (0.75);
    EXPECT_EQ (rig.mini->getXValue(), 0.25);
    EXPECT_EQ (rig.mini->getYValue(), 0.75);

    ASSERT_NE (rig.mini->selectEffect (1), nullptr);
    ASSERT_TRUE (rig.mini->isSwitchPending());
    rig.mini->setXValue (0.6);
    // The move is held back while the switch is pending, so X still reads the old value, and Y
    // must come through the switch unchanged.
    EXPECT_EQ (rig.mini->getXValue(), 0.25);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&]
    {
        rig.render();
        return rig.mini->getXValue() == 0.6;
    }));
    EXPECT_EQ (rig.mini->getYValue(), 0.75);
}

TEST (MiniFx, TweaksDriveTheControlOperations)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    EXPECT_EQ (rig.mini->getNumTweaks(), 3);
    EXPECT_EQ (rig.mini->getTweakDescriptor (1).name, "Fx");
    // The tweak carries the position divided by the number of effects: position 2 of 3 is 2/3,
    // which selects "Neutral".
    rig.mini->setTweak (MiniFx::fxTweak, fx::MultiTweak<1> (2.0 / 3.0));
    rig.render();
    EXPECT_EQ (rig.mini->getHeardPreset()->name, "Neutral");
    EXPECT_DOUBLE_EQ (rig.mini->getTweak (MiniFx::fxTweak).getDouble(), 2.0 / 3.0);
    rig.mini->setTweak (MiniFx::valueTweak, fx::MultiTweak<2> (0.2, 0.4));
    EXPECT_EQ (rig.mini->getTweak (MiniFx::valueTweak).getDouble (1), 0.4);
    rig.mini->setTweak (MiniFx::powerTweak, fx::MultiTweak<1> (1.0));
    EXPECT_TRUE (rig.mini->isQuantizedChangePending() || rig.mini->isPowerOn());
    rig.render();
    EXPECT_TRUE (rig.mini->isPowerOn()); // the clock stands still: the change is taken at once
}

namespace
{
/** Counts the mini-effect's change notifications and those that arrived on a thread other
    than the message thread. */
struct MiniFxChangeCounter final : fx::TweakableListener
{
    void tweakableChanged (fx::Tweakable&) override
    {
        // The counts are atomic because a notification on the wrong thread would arrive while the
        // test thread reads them.
        ++calls;
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offMessageThread;
    }
    std::atomic<int> calls { 0 }, offMessageThread { 0 };
};
} // namespace

// Power changes taken inside a block (a quantised change and the fades' edges) are
// announced from the message thread, never from the audio thread, while the control side
// keeps switching power and moving X on the message thread.
TEST (MiniFx, ChangesTakenInsideABlockAreAnnouncedOnTheMessageThread)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    MiniFxChangeCounter counter;
    rig.mini->addListener (&counter);
    rig.clock.start();

    // A quantised power change fires inside a block on the audio thread.
    rig.mini->setPower (true, false);
    ASSERT_TRUE (rig.mini->isQuantizedChangePending());
    // Taken after setPower, so a notification from the request itself is not mistaken for the one
    // owed to the change inside the block.
    const int before = counter.calls.load();
    std::thread quantised ([&]
    {
        // Marks this thread as a realtime one for the program's own checks while it renders.
        const core::ScopedRealtimeThread audioThread;
        // 50 blocks are 25600 samples, past the beat at 22050, so the limit only ends the loop if
        // the change never comes.
        for (int b = 0; b < 50 && ! rig.mini->isPowerOn(); ++b)
            rig.renderBlock();
    });
    quantised.join();
    ASSERT_TRUE (rig.mini->isPowerOn());
    // No messages have been pumped since the count was taken, so any increase here would have come
    // straight from the audio thread.
    EXPECT_EQ (counter.calls.load(), before);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls.load() > before; }));

    // Immediate switches and X moves on the message thread while a block loop runs.
    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const core::ScopedRealtimeThread audioThread;
        while (running.load())
            rig.renderBlock();
    });
    // Each pass flips the power and gives X a value not used before, from 0.1 up to 0.499, so no
    // pass is without a change to announce. Pumping every 50 passes delivers queued notifications
    // while blocks are still being rendered.
    for (int k = 0; k < 400; ++k)
    {
        rig.mini->setPower (k % 2 == 0, true);
        rig.mini->setXValue (0.1 + 0.001 * k);
        if (k % 50 == 0)
            quelbrane_testing::pumpFor (1);
    }
    running.store (false);
    audio.join();
    // Lets notifications still queued arrive before the listener is removed. The counter is
    // declared after the rig and so destroyed before it, which is why it must not stay registered.
    quelbrane_testing::pumpFor (120);
    rig.mini->removeListener (&counter);

    EXPECT_EQ (counter.offMessageThread.load(), 0);
    EXPECT_GE (counter.calls.load(), 400);
}

TEST (MiniFx, RenderingAllocatesNothing)
{
    ScalingTestFactory factory;
    MiniFxRig rig (factory, 0);
    rig.clock.start();
    rig.mini->setXValue (0.5);
    for (int b = 0; b < 10; ++b)
        rig.render();
    // Both requests are made before counting starts, since selecting creates the new effect on the
    // heap; only the blocks that carry the changes out are measured.
    rig.mini->setPower (true, false);
    rig.mini->selectEffect (1);
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        // The 10 blocks before and these 60 reach sample 35840, so the count covers the effect
        // switch with its warm-up, the power change at the beat 22050 and steady rendering after
        // it.
        for (int b = 0; b < 60; ++b)
            rig.renderBlock();
        // Read inside the counter's scope, with the expectations kept outside it, so that
        // allocations by the test framework or by string comparisons are not counted.
        allocations = counter.count();
    }
    EXPECT_TRUE (rig.mini->isPowerOn());
    EXPECT_EQ (rig.mini->getHeardPreset()->name, "Warm");
    EXPECT_EQ (allocations, 0);
}
} // namespace vorx::minifx_test
