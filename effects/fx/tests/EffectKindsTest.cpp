/*
 * Checks how effects wrap the thing that makes the sound: an audio unit, a DSP plugin or another
 * effect inside a macro. The unit tests render known signals through a bypassed effect and expect
 * the block back unchanged while a copy of it still runs through the unit, which ties them to the
 * shared scratch buffer being set up first. The plugin tests follow a tweak from its 0 to 1 form
 * into the plugin's own range and back. The macro tests follow names, tails, beat calls, bypass
 * and power from the macro to its inner effect and leveller. The combinator tests feed two
 * sources, one or none and compare the merged value.
 */
#include "effects/dsp/DspEffects.h"
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/DspFx.h"
#include "effects/fx/MacroFx.h"
#include "effects/fx/MicroModulator.h"
#include "effects/fx/ReverbFx.h"
#include "effects/fx/TremoloFx.h"
#include "effects/fx/TweakCombinators.h"
#include "effects/fx/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <stdexcept>

using fxTestSupport::tweakOf;

namespace
{
// Counts notifications so that a test can tell whether a change arrived and how often. It lives on
// the test's stack, so it has to be removed from the effect before the test ends.
struct KindsCountingListener : fx::TweakableListener
{
    void tweakableChanged (fx::Tweakable&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (UnitFx, StartsBypassedAndPassesTheBlockUnchangedWhileItsUnitRuns)
{
    // A bypassed effect runs its unit on a copy held in this scratch, so it has to exist before
    // the first block. Its 128 samples cover the largest block rendered below.
    fxTestSupport::ScopedFxScratch scratch (128);
    auto unit = std::make_unique<fxTestSupport::CountingUnit>();
    // The raw pointer is taken before the move because the effect then owns the unit; it stays
    // usable as long as the effect lives.
    auto* counting = unit.get();
    core::Ref<fxTestSupport::CountingUnitFx> effect (new fxTestSupport::CountingUnitFx (std::move (unit)));
    EXPECT_TRUE (effect->isBypassed());

    auto signal = unitSignals::stereoNoise (1000, 7);
    const auto input = signal;
    unitSignals::renderStereo (*effect, signal, { 128, 100, 37 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
    EXPECT_EQ (counting->samplesSeen, 1000) << "the unit saw every sample on the scratch copy";

    effect->setBypassed (false);
    // The bypassed pass left the signal equal to the input, so this second pass starts from the
    // same samples and the halving at sample 10 can come only from the unit.
    unitSignals::renderStereo (*effect, signal, { 128 });
    EXPECT_FLOAT_EQ (signal.left[10], input.left[10] * 0.5f);
}

TEST (UnitFx, BypassedBlocksLargerThanTheScratchAreWorkedInPiecesAndAtMostFourChannels)
{
    // With 64 samples of scratch, the block of 200 is worked in pieces starting at 0, 64, 128 and
    // 192, the last one holding 8 samples.
    fxTestSupport::ScopedFxScratch scratch (64);
    auto unit = std::make_unique<fxTestSupport::CountingUnit>();
    auto* counting = unit.get();
    core::Ref<fxTestSupport::CountingUnitFx> effect (new fxTestSupport::CountingUnitFx (std::move (unit)));

    juce::AudioBuffer<float> block (6, 200);
    // Each sample encodes its channel and position, so channel 3 at sample 10 holds 3010. That
    // makes the 192 seen later identify channel 0 at sample 192, and a mixed-up channel or offset
    // would show as a wrong value.
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 200; ++i)
            block.setSample (c, i, static_cast<float> (c * 1000 + i));
    // The block owns its memory, so this copy is a deep one and keeps the values from before
    // processing.
    juce::AudioBuffer<float> original (block);
    audio::BlockHolder holder { &block };
    effect->process (holder);

    EXPECT_EQ (counting->samplesSeen, 200);
    // Four is the cap for the copied channels; the other two must still come through untouched,
    // which the loop below checks over all six.
    EXPECT_EQ (counting->channelsSeen, 4);
    EXPECT_EQ (counting->firstSampleSeen, 192.0f) << "the last piece starts at sample 192";
    for (int c = 0; c < 6; ++c)
        for (int i = 0; i < 200; ++i)
            ASSERT_EQ (block.getSample (c, i), original.getSample (c, i));
}

TEST (UnitFx, BypassedWithAnEmptyScratchLeavesTheBlockAndSkipsTheUnit)
{
    // Drops the shared scratch that an earlier test may have left. Without a copy to work on, a
    // bypassed effect must skip the unit, since running it on the real block would change the
    // sound.
    fx::Fx::releaseScratch();
    auto unit = std::make_unique<fxTestSupport::CountingUnit>();
    auto* counting = unit.get();
    core::Ref<fxTestSupport::CountingUnitFx> effect (new fxTestSupport::CountingUnitFx (std::move (unit)));
    auto signal = unitSignals::stereoNoise (256, 3);
    const auto input = signal;
    unitSignals::renderStereo (*effect, signal, { 256 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (counting->samplesSeen, 0);
}

TEST (UnitFx, CombinatorFollowsTheDescriptorType)
{
    core::Ref<fxTestSupport::CountingUnitFx> effect (new fxTestSupport::CountingUnitFx (std::make_unique<fxTestSupport::CountingUnit>()));
    fx::MultiCombinableTweak<2> sources;
    // One source on and one off separates the two rules: a switch gives 1.0, while a value gives
    // (1.0 + 0.0) / 2 = 0.5.
    sources.setSourceValue (1.0, 0);
    sources.setSourceValue (0.0, 1);
    double result = 0.0;
    ASSERT_TRUE (effect->getCombinator (0)->combine (sources, &result));
    EXPECT_EQ (result, 1.0) << "a switch: on when one source is on";
    ASSERT_TRUE (effect->getCombinator (1)->combine (sources, &result));
    EXPECT_EQ (result, 0.5) << "a value: the mean";
}

TEST (DspFx, BuildsOneDescriptorPerPluginParameterAndTimeTweaksOnlyForTimeKinds)
{
    core::Ref<fx::DspFx> lowPass (new fx::DspFx (std::make_unique<mofx::LowPassDsp>()));
    EXPECT_EQ (lowPass->getName(), "LowPass");
    EXPECT_FALSE (lowPass->hasTimeTweaks());
    EXPECT_EQ (lowPass->getNumTweaks(), lowPass->getDsp().parameterCount());

    core::Ref<fx::DspFx> delay (new fx::DspFx (std::make_unique<mofx::DelayDsp>()));
    EXPECT_EQ (delay->getName(), "Delay");
    EXPECT_TRUE (delay->hasTimeTweaks());
    // The four extra tweaks are the time tweaks, which the low-pass above does not get because
    // none of its parameters is time related.
    EXPECT_EQ (delay->getNumTweaks(), delay->getDsp().parameterCount() + 4);
    const int time = delay->findTweak ("Time");
    ASSERT_GE (time, 0);
    EXPECT_EQ (delay->getParameterDescriptor (time).timeRelated, 1);
    EXPECT_EQ (delay->getParameterDescriptor (0).timeRelated, 0);
    // Time tweaks are numbered after the plugin's parameters, so an index at or above the
    // parameter count is a valid tweak but has no parameter descriptor, and asking for one throws.
    EXPECT_GE (delay->findTweak ("TimeSyncOnBeat"), delay->getNumParameters());
    EXPECT_THROW (delay->getParameterDescriptor (delay->getNumParameters()), std::out_of_range);

    const auto* p = lowPass->getDsp().parameter (0);
    // Descriptor defaults are kept in the 0 to 1 form. A range of 0 to 10 with a default of 4
    // would give (4 - 0) / (10 - 0) = 0.4.
    EXPECT_DOUBLE_EQ (lowPass->getParameterDescriptor (0).defaultValue, (p->defaultValue - p->minimum) / (p->maximum - p->minimum));
}

TEST (DspFx, HalfwayTweakSetsTheMiddleOfTheRangeAndReadsBackHalf)
{
    core::Ref<fx::DspFx> lowPass (new fx::DspFx (std::make_unique<mofx::LowPassDsp>()));
    auto& dsp = lowPass->getDsp();
    for (int i = 0; i < dsp.parameterCount(); ++i)
    {
        const auto* p = dsp.parameter (i);
        lowPass->setParameterTweak (i, tweakOf (0.5));
        // The tweak is spread linearly over the plugin's range, so a range of 2 to 6 would give 2
        // + 4 * 0.5 = 4. The read that follows has to undo exactly this mapping.
        EXPECT_FLOAT_EQ (dsp.getParameter (i), p->minimum + (p->maximum - p->minimum) * 0.5f) << p->name;
        EXPECT_DOUBLE_EQ (lowPass->getParameterTweak (i).getDouble(), 0.5) << p->name;
        char text[64] {};
        // The text is made from the value in the plugin's range, not from the 0.5 of the tweak.
        dsp.parameterText (i, dsp.getParameter (i), text, sizeof (text));
        EXPECT_EQ (lowPass->getParameterText (i, 0), juce::String (text));
    }
}

TEST (DspFx, TailLengthReachesThePins)
{
    core::Ref<fx::DspFx> flanger (new fx::DspFx (std::make_unique<mofx::FlangerDsp>()));
    flanger->setTailLength (50);
    audio::UnitPins pins;
    flanger->describePins (pins);
    EXPECT_EQ (pins.tailMs, 50);
}

TEST (MacroFx, IsNamedAfterItsInnerEffectAndReportsItsTail)
{
    // The test keeps its own reference to the filter so that the addresses can be compared below;
    // macro and leveller must share this very object and not a copy.
    core::Ref<fx::Fx> filter (new fx::BiFilterFx (std::make_unique<audio::BiFilterUnit>()));
    core::Ref<fxTestSupport::TestMacroFx> macro (new fxTestSupport::TestMacroFx (filter));
    EXPECT_EQ (macro->getName(), "MacroBiFilter");
    EXPECT_EQ (macro->getLeveller().getName(), "BiFilterModulator");
    EXPECT_EQ (macro->getTailLength(), 10) << "a unit that sets no tail";
    EXPECT_EQ (&macro->getInnerFx(), filter.get());
    EXPECT_EQ (&macro->getLeveller().getInnerFx(), filter.get());

    core::Ref<fx::DspFx> delay (new fx::DspFx (std::make_unique<mofx::DelayDsp>()));
    delay->setTailLength (50);
    core::Ref<fxTestSupport::TestMacroFx> delayMacro (new fxTestSupport::TestMacroFx (delay));
    EXPECT_EQ (delayMacro->getTailLength(), 50);

    // A reverb expects a tail of 0, distinct from the 10 that the filter gives without setting
    // one.
    core::Ref<fxTestSupport::TestMacroFx> reverbMacro (new fxTestSupport::TestMacroFx (new fx::ReverbFx (std::make_unique<audio::ReverbUnit>())));
    EXPECT_EQ (reverbMacro->getTailLength(), 0);
}

TEST (MacroFx, ForwardsBeatOperationsToTheInnerEffectAndBypassToTheLeveller)
{
    core::Ref<fx::Fx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    core::Ref<fxTestSupport::TestMacroFx> macro (new fxTestSupport::TestMacroFx (tremolo));
    KindsCountingListener listener;
    macro->addListener (&listener);

    macro->setBeatPeriod (250.0, false);
    EXPECT_EQ (tremolo->getBeatPeriod (false), 250.0);
    // The period goes to the inner effect alone, whereas the beat multiple below can be read back
    // from the macro as well.
    EXPECT_EQ (macro->getBeatPeriod (false), 0.0) << "the macro itself has no time tweaks";
    macro->setBeatMultiple (2.0);
    EXPECT_EQ (tremolo->getBeatMultiple(), 2.0);
    EXPECT_EQ (macro->getBeatMultiple(), 2.0);
    // One notification is expected for the period and multiple calls together.
    EXPECT_EQ (listener.changes, 1);

    EXPECT_TRUE (macro->isBypassed());
    // Lifting the bypass has to reach the inner effect and the leveller's input gain too,
    // otherwise part of the chain would stay out of the sound.
    macro->setBypassed (false);
    EXPECT_FALSE (tremolo->isBypassed());
    EXPECT_FALSE (macro->isBypassed());
    EXPECT_FALSE (macro->getLeveller().getInputGainUnit().isBypassed());

    // A change of a listed tweak reaches the macro's listeners through its macros list.
    const int before = listener.changes;
    tremolo->setTweak (2, tweakOf (0.25));
    EXPECT_GT (listener.changes, before);
    // The macro's parameters are the inner effect's tweaks in the same order, so index 2 means the
    // same tweak on both sides, for reading and for writing.
    EXPECT_EQ (macro->getNumParameters(), tremolo->getNumTweaks());
    EXPECT_DOUBLE_EQ (macro->getParameterTweak (2).getDouble(), 0.25);
    macro->setParameterTweak (2, tweakOf (0.75));
    EXPECT_DOUBLE_EQ (tremolo->getParameterTweak (2).getDouble(), 0.75);
    // The listener is declared after the macro and so is destroyed before it; removing it first
    // keeps the macro from holding a dangling pointer.
    macro->removeListener (&listener);
}

TEST (MacroFx, PlaysTheInnerEffectBetweenTheLevellerGainsWithOnePowerMachineEach)
{
    fxTestSupport::ScopedFxScratch scratch (256);
    core::Ref<fx::TremoloFx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    tremolo->setParameterTweak (2, tweakOf (0.0)); // depth 0: the tremolo passes the signal
    core::Ref<fxTestSupport::TestMacroFx> macro (new fxTestSupport::TestMacroFx (tremolo));
    macro->setBypassed (false);
    macro->getLeveller().setTweak (0, tweakOf (0.6)); // 0 dB in
    macro->getLeveller().setTweak (1, tweakOf (0.0)); // -9 dB out
    macro->prepare (unitSignals::unitSpec (44100.0, 256));

    macro->requestPower (2);
    // 60 blocks make 15360 samples, about 0.35 seconds at 44100 Hz. Only the last sample is
    // compared, so a gain ramp at the start does not disturb the result.
    unitSignals::StereoSignal signal (256 * 60);
    std::fill (signal.left.begin(), signal.left.end(), 0.5f);
    std::fill (signal.right.begin(), signal.right.end(), 0.5f);
    unitSignals::renderStereo (*macro, signal, { 256 });
    EXPECT_EQ (macro->getPowerState(), fx::Fx::powerRunning);
    EXPECT_EQ (macro->getLeveller().getPowerState(), fx::Fx::powerRunning);
    EXPECT_EQ (tremolo->getPowerState(), fx::Fx::powerRunning);
    // With 0 dB in, no tremolo depth and -9 dB out, 0.5 becomes 0.5 * 0.355, about 0.177.
    EXPECT_NEAR (signal.left.back(), 0.5 * std::pow (10.0, -9.0 / 20.0), 1.0e-5);
}

TEST (TweakCombinators, MergeTwoPresentSourcesOrReportNone)
{
    struct Case
    {
        const char* name;
        core::Ref<fx::CombinableTweak::Combinator> combinator;
        double bothValue;
        bool noneResult;
        double noneValue;
    };
    // For 0.2 and 0.8 the default multiplies to 0.16, the mean gives 0.5 and the rms is the root
    // of 0.34. The switch stays off because 0.8 does not count as on. With no source the calls
    // return false, and the default still writes 1.0, the neutral value of a product.
    const Case cases[] {
        { "default", new fx::DefaultTweakCombinator(), 0.16, false, 1.0 },
        { "mean", new fx::MeanTweakCombinator(), 0.5, false, 0.0 },
        { "enumerable", new fx::EnumerableTweakCombinator (2.0), 1.0, false, 0.0 },
        { "rms", new fx::RMSTweakCombinator(), std::sqrt ((0.04 + 0.64) / 2.0), false, 0.0 },
        { "bool", new fx::BoolTweakCombinator(), 0.0, false, 0.0 },
    };
    for (const auto& c : cases)
    {
        fx::MultiCombinableTweak<2> sources;
        sources.setSourceValue (0.2, 0);
        sources.setSourceValue (0.8, 1);
        double result = 0.0;
        EXPECT_TRUE (c.combinator->combine (sources, &result)) << c.name;
        EXPECT_NEAR (result, c.bothValue, 1.0e-12) << c.name;

        sources.clear();
        // Reset so that the default combinator's 1.0 is proved to be written by the failing call
        // and not left from before.
        result = 0.0;
        EXPECT_EQ (c.combinator->combine (sources, &result), c.noneResult) << c.name;
        EXPECT_EQ (result, c.noneValue) << c.name;
    }
    EXPECT_NEAR (std::sqrt ((0.04 + 0.64) / 2.0), 0.583, 0.001);
}

TEST (TweakCombinators, SwitchIsOnWhenAnyPresentSourceIsOnAndOneSourceAlone)
{
    fx::BoolTweakCombinator combinator;
    fx::MultiCombinableTweak<2> sources;
    double result = 0.0;
    sources.setSourceValue (0.0, 0);
    sources.setSourceValue (1.0, 1);
    EXPECT_TRUE (combinator.combine (sources, &result));
    EXPECT_EQ (result, 1.0);

    sources.clear();
    // Only the second source is present. An absent source must not count as zero: the mean would
    // then be 0.35 and the product 0.
    sources.setSourceValue (0.7, 1);
    fx::MeanTweakCombinator mean;
    EXPECT_TRUE (mean.combine (sources, &result));
    EXPECT_EQ (result, 0.7);
    fx::DefaultTweakCombinator product;
    EXPECT_TRUE (product.combine (sources, &result));
    EXPECT_EQ (result, 0.7);
}

TEST (UnitFx, BypassedTremoloPassesTheBlockWhileItsOscillatorKeepsTime)
{
    fxTestSupport::ScopedFxScratch scratch (512);
    core::Ref<fx::TremoloFx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    // Full depth makes the oscillator change the signal clearly, so an unchanged output proves the
    // bypass and not a harmless setting.
    tremolo->setParameterTweak (2, tweakOf (1.0));
    tremolo->prepare (unitSignals::unitSpec (44100.0, 512));
    ASSERT_TRUE (tremolo->isBypassed());

    auto signal = unitSignals::stereoSine (44100, 44100.0, 220.0, 0.5f);
    const auto input = signal;
    unitSignals::renderStereo (*tremolo, signal, { 512 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
    // 44100 samples at 44100 Hz are 1000 ms. They split into 86 blocks of 512 and a rest of 68,
    // and that short block must advance the clock as well.
    EXPECT_NEAR (tremolo->getTremoloUnit().getClockMs(), 1000.0, 0.1) << "the unit ran on every block's copy";
    EXPECT_LT (tremolo->getTremoloUnit().getLastGain(), 1.0);
}
