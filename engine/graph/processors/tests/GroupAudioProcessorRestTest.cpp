#include "engine/graph/processors/GroupAudioProcessor.h"

#include "audio_engine/minifx/tests/MiniFxTestSupport.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "engine/graph/processors/tests/GroupAudioProcessorTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <memory>

namespace group_rest_test
{
using group_test::ColumnRig;
using quelbrane_engine::GroupAudioProcessor;

namespace
{
    /** A sine of the given period in samples and peak, the same on both channels. */
    std::function<float (int, juce::int64)> restSine (double periodSamples, float peak)
    {
        return [periodSamples, peak] (int, juce::int64 i) {
            return peak * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (i) / periodSamples));
        };
    }

    /** A single echo of the input, echoDelay samples later, added to the dry signal
        whether powered or not (as a delay's echoes ring on after it is switched off). */
    class EchoTestEffect final : public vorx::minifx_test::StereoTestEffect
    {
    public:
        static constexpr int echoMs = 12000;
        static constexpr int echoDelay = static_cast<int> (echoMs / 1000.0 * ColumnRig::rate);

        // Its tail is its echo: switched on, it is warmed up from that much history.
        EchoTestEffect() : StereoTestEffect ("Echo", "Mix", echoMs) {}

        void prepareUnit (const audio::UnitSpec&) override { ring.setSize (2, echoDelay); ring.clear(); }
        void processUnit (audio::BlockHolder& holder) override
        {
            auto& block = *holder.buffer;
            int at = 0;
            for (int i = 0; i < block.getNumSamples(); ++i)
            {
                at = (position + i) % echoDelay;
                for (int c = 0; c < std::min (2, block.getNumChannels()); ++c)
                {
                    const float in = block.getSample (c, i);
                    block.setSample (c, i, in + ring.getSample (c, at));
                    ring.setSample (c, at, in);
                }
            }
            position = (position + block.getNumSamples()) % echoDelay;
            processed += block.getNumSamples();
        }

        std::int64_t processed = 0;

    private:
        juce::AudioBuffer<float> ring;
        int position = 0;
    };

    /** One preset, "Echo", over the echo effect. */
    class EchoTestFactory final : public vorx::MiniFxFactory
    {
    public:
        EchoTestFactory()
        {
            entry.name = "Echo";
            entry.listed = 1;
            entry.slotValue = 1;
            for (auto& list : lists)
                list.addGroup (0, &entry, 1);
        }

        fx::MultiMacroFx<2>* createEffect (std::int32_t kind) override
        {
            if (kind != 0)
                return nullptr;
            lastInner = new EchoTestEffect();
            return new fx::MultiMacroFx<2> (core::Ref<fx::Fx> (lastInner));
        }
        bool loadPreset (fx::MultiMacroFx<2>&, const void*, std::size_t) override { return true; }
        fx::PresetList* getPresetList (int variant) override { return variant == 0 || variant == 1 ? &lists[(std::size_t) variant] : nullptr; }

        fx::PresetEntry entry;
        std::array<fx::PresetList, 2> lists;
        EchoTestEffect* lastInner = nullptr;
    };

    /** A column with a mini effect of its own (selected, off), so its effect's calls can be
        counted: the scaling effects, or the echo. */
    struct EffectColumn
    {
        explicit EffectColumn (bool restAllowed, bool withEcho = false)
            : factory (withEcho ? static_cast<vorx::MiniFxFactory&> (echoFactory) : scalingFactory),
              mini (new vorx::MiniFx (&factory, 1))
        {
            mini->setFactory (&factory, 1);
            mini->prepare ({ ColumnRig::rate, ColumnRig::blockSize });
            rig = std::make_unique<ColumnRig> (1, 0, quelbrane_engine::ColumnEdition {}, mini.get());
            rig->column->setActivePadLimit (1);
            rig->column->setRestAllowed (restAllowed);
        }

        ~EffectColumn()
        {
            rig.reset();
            mini->release();
        }

        std::int64_t effectSamples() const
        {
            if (echoFactory.lastInner != nullptr)
                return echoFactory.lastInner->processed;
            return scalingFactory.lastInner != nullptr ? scalingFactory.lastInner->processed : 0;
        }

        vorx::minifx_test::ScalingTestFactory scalingFactory;
        EchoTestFactory echoFactory;
        vorx::MiniFxFactory& factory;
        core::Ref<vorx::MiniFx> mini;
        std::unique_ptr<ColumnRig> rig;
    };

    /** What a case does to a column: before the pad plays, in each block of the tail after
        it stops, and in each block after the strip first rests (counted from 0). */
    struct RestCase
    {
        const char* name;
        /** The column's effect echoes what it hears 12 s later... */
        bool echo;
        /** ...and is on until the echo has come back (from the set-up to echoOffBlock). */
        bool echoHeard;
        std::function<void (EffectColumn&)> setUp;
        std::function<void (EffectColumn&, int)> duringTail;
        std::function<void (EffectColumn&, int)> wake;
    };

    /** The tail block in which the echo case switches its effect off, after the echo. */
    constexpr int echoOffBlock = EchoTestEffect::echoDelay / ColumnRig::blockSize + 100;

    void startPad (EffectColumn& c) { c.rig->column->getPad (0)->start (false); }
    /** The pad starts in the first block after the rest began. */
    void startPadAtOnce (EffectColumn& c, int b)
    {
        if (b == 0)
            startPad (c);
    }

    const RestCase restCases[] {
        { "FilterTailThenPadStart", false, false,
          [] (EffectColumn& c) { c.rig->column->setParameterValue (GroupAudioProcessor::biFilterParameter, 0.9f, false); },
          [] (EffectColumn&, int) {},
          startPadAtOnce },
        { "FilterSweepEndingThenPadStart", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn& c, int b) {
              if (b < 30)
                  c.rig->column->setParameterValue (GroupAudioProcessor::biFilterParameter, 0.2f + 0.02f * static_cast<float> (b), false);
          },
          startPadAtOnce },
        { "MuteFadeThenUnmuteAndStart", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.rig->column->setParameterValue (GroupAudioProcessor::muteParameter, 1.0f, false);
          },
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.rig->column->setParameterValue (GroupAudioProcessor::muteParameter, 0.0f, false);
              if (b == 3)
                  startPad (c);
          } },
        { "EffectSwitchedOnWhileResting", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn&, int) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
              {
                  c.mini->setXValue (0.5);
                  c.mini->setPower (true, true);
              }
              if (b == 5)
                  startPad (c);
          } },
        { "FilterMovedWhileRestingThenPadStart", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn&, int) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.rig->column->setParameterValue (GroupAudioProcessor::biFilterParameter, 0.85f, false);
              if (b == 5)
                  startPad (c);
          } },
        { "GainChangedWhileRestingThenPadStart", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn&, int) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.rig->column->setParameterValue (GroupAudioProcessor::gainParameter, 0.8f, false);
              if (b == 2)
                  startPad (c);
          } },
        { "TurnedOffAndOnWhileRestingThenPadStart", false, false,
          [] (EffectColumn&) {},
          [] (EffectColumn&, int) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.rig->column->turnOff();
              if (b == 2)
                  c.rig->column->turnOn();
              if (b == 3)
                  startPad (c);
          } },
        // The echo is heard while the effect is on; it is switched off once the echo is over.
        { "EchoComingBackAfterALongGapThenPadStart", true, true,
          [] (EffectColumn& c) { c.mini->setPower (true, true); },
          [] (EffectColumn& c, int b) {
              if (b == echoOffBlock)
                  c.mini->setPower (false, true);
          },
          startPadAtOnce },
        // Switched on, the echo is warmed up from the effect's history of the column.
        { "EffectWithAHistorySwitchedOnWhileResting", true, false,
          [] (EffectColumn&) {},
          [] (EffectColumn&, int) {},
          [] (EffectColumn& c, int b) {
              if (b == 0)
                  c.mini->setPower (true, true);
              if (b == 3)
                  startPad (c);
          } },
    };

    double largestDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
    {
        double largest = 0.0;
        for (int c = 0; c < a.getNumChannels(); ++c)
            for (int i = 0; i < a.getNumSamples(); ++i)
                largest = std::max (largest, std::abs (static_cast<double> (a.getSample (c, i)) - b.getSample (c, i)));
        return largest;
    }
} // namespace

// The same column twice, one allowed to rest and one kept running on silence, through each
// case: both must sound and meter the same in every block, and the resting one must really
// have stopped its processors.
TEST (GroupAudioProcessorRest, ARestingStripSoundsAndMetersAsTheRunningOne)
{
    const auto holdBlocks = static_cast<int> (std::ceil (GroupAudioProcessor::tailHoldMs / 1000.0 * ColumnRig::rate / ColumnRig::blockSize));
    for (const auto& testCase : restCases)
    {
        SCOPED_TRACE (testCase.name);
        EffectColumn resting (true, testCase.echo), running (false, testCase.echo);
        const auto both = [&] (const std::function<void (EffectColumn&)>& act) { act (resting); act (running); };
        double worst = 0.0, worstMeter = 0.0;
        const auto render = [&] {
            resting.rig->render();
            running.rig->render();
            worst = std::max (worst, largestDifference (resting.rig->block, running.rig->block));
            worstMeter = std::max (worstMeter, static_cast<double> (std::abs (resting.rig->column->getMeter().getLevel (-1)
                                                                              - running.rig->column->getMeter().getLevel (-1))));
        };

        both (testCase.setUp);
        both ([] (EffectColumn& c) { c.rig->play (0, restSine (37.0, 0.5f)); });
        for (int b = 0; b < 20; ++b)
            render();
        ASSERT_GT (resting.rig->block.getMagnitude (0, ColumnRig::blockSize), 0.05f);
        both ([] (EffectColumn& c) { c.rig->column->getPad (0)->stop (true); });

        const auto echoBlocks = EchoTestEffect::echoDelay / ColumnRig::blockSize;
        int restedAt = -1;
        float echoPeak = 0.0f;
        for (int b = 0; b < holdBlocks + echoOffBlock + 200 && restedAt < 0; ++b)
        {
            both ([&] (EffectColumn& c) { testCase.duringTail (c, b); });
            render();
            if (b > echoBlocks / 2)
                echoPeak = std::max (echoPeak, running.rig->block.getMagnitude (0, ColumnRig::blockSize));
            if (resting.rig->column->isResting())
                restedAt = b;
        }
        ASSERT_GE (restedAt, holdBlocks + (testCase.echoHeard ? echoOffBlock : 0)) << "the strip must sound on for its whole hold";
        if (testCase.echoHeard)
        {
            EXPECT_GT (echoPeak, 0.1f);
        }
        EXPECT_FALSE (running.rig->column->isResting());

        // While resting, the strip's effect is no longer called.
        const auto effectBefore = resting.effectSamples();
        for (int b = 0; b < 8; ++b)
            render();
        EXPECT_TRUE (resting.rig->column->isResting());
        EXPECT_EQ (resting.effectSamples(), effectBefore);
        // (An effect that is warmed up from the history when switched on is not run while
        // off, resting or not.)
        if (! testCase.echo)
        {
            EXPECT_GT (running.effectSamples(), effectBefore);
        }

        // Long enough after waking for whatever an echo took in before the rest to come back.
        const int afterBlocks = testCase.echo ? echoOffBlock : 40;
        for (int b = 0; b < afterBlocks; ++b)
        {
            both ([&] (EffectColumn& c) { testCase.wake (c, b); });
            render();
        }
        EXPECT_FALSE (resting.rig->column->isResting());
        EXPECT_GT (resting.rig->block.getMagnitude (0, ColumnRig::blockSize), 0.01f);
        EXPECT_LE (worst, 1.0e-9);
        EXPECT_LE (worstMeter, 1.0e-9);
    }
}

// The resting block and the block that wakes the strip keep the audio thread's rules.
TEST (GroupAudioProcessorRest, RestingAndWakingAllocateNothingAndTakeNoBlockingLock)
{
    EffectColumn column (true);
    column.rig->play (0, group_test::constant (0.25f));
    column.rig->column->getPad (0)->stop (true);
    const auto holdBlocks = static_cast<int> (std::ceil (GroupAudioProcessor::tailHoldMs / 1000.0 * ColumnRig::rate / ColumnRig::blockSize));
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    int restingBlocks = 0;
    for (int b = 0; b < holdBlocks + 40; ++b)
    {
        if (b == holdBlocks + 20)
            startPad (column);
        column.rig->session.renderBlock (ColumnRig::blockSize, [&] {
            const quelbrane_testing::AllocationCounter counter;
            column.rig->column->processBlock (column.rig->block, column.rig->midi);
            allocations += counter.count();
        });
        restingBlocks += column.rig->column->isResting() ? 1 : 0;
    }
    EXPECT_GT (restingBlocks, 0);
    EXPECT_FALSE (column.rig->column->isResting());
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
}
} // namespace group_rest_test
