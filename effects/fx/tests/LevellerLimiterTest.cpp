/*
 * Exercises a look-ahead limiter and a leveller that wraps another effect, by setting tweaks,
 * running generated stereo signals through them and comparing samples, gains, texts and meter
 * values with figures worked out by hand. The limiter cases share a helper that sets threshold and
 * ceiling and then prepares the effect, so rendering can follow at once. The leveller cases wrap a
 * tremolo, a halving unit or a probe, which shows how gain, bypass and power pass between the
 * outer and the inner effect. Cases that render through the leveller hold the shared scratch for
 * their whole length.
 */
#include "effects/fx/LevellerFx.h"
#include "effects/fx/TremoloFx.h"
#include "effects/fx/W1LimiterFx.h"
#include "effects/fx/tests/FxTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <random>

using fxTestSupport::tweakOf;

namespace
{
// The lowest setting, 10^-1.5 or -30 dB. Threshold and ceiling both start their range here, so the
// inverse map below and the expected values depend on it.
constexpr double limiterTestMinGain = 0.03162277660168379;

/** The tweak value that gives a limiter setting of `value` in 10^-1.5..maximum. */
double limiterTweakFor (double value, double maximum)
{
    // Inverts the linear map from 0..1 to the setting range. A ceiling of 0.5 with a maximum of
    // 2.0 gives (0.5 - 0.0316) / (2.0 - 0.0316), about 0.238.
    return (value - limiterTestMinGain) / (maximum - limiterTestMinGain);
}

// Takes threshold and ceiling as linear gains and turns each into a tweak with its own maximum,
// 1.0 for the threshold and 2.0 for the ceiling. Blocks rendered through the result must not be
// longer than maxBlock.
core::Ref<fx::W1LimiterFx> preparedLimiter (double threshold, double ceiling, int maxBlock = 256)
{
    // The false leaves the timed meter polling off, so no change messages arise while a test
    // renders.
    core::Ref<fx::W1LimiterFx> limiter (new fx::W1LimiterFx (false));
    limiter->setParameterTweak (fx::W1LimiterFx::threshold, tweakOf (limiterTweakFor (threshold, 1.0)));
    limiter->setParameterTweak (fx::W1LimiterFx::ceiling, tweakOf (limiterTweakFor (ceiling, 2.0)));
    limiter->prepare (unitSignals::unitSpec (44100.0, maxBlock));
    return limiter;
}

// Counts change notifications. It has to be removed from the effect before it goes out of scope,
// because a test declares it after the effect and it is therefore destroyed first.
struct LevellerCountingListener : fx::TweakableListener
{
    void tweakableChanged (fx::Tweakable&) override { ++changes; }
    int changes = 0;
};
} // namespace

TEST (W1Limiter, DescriptorsPinsAndName)
{
    core::Ref<fx::W1LimiterFx> limiter (new fx::W1LimiterFx (false));
    EXPECT_EQ (limiter->getName(), "W1Limiter");
    EXPECT_FALSE (limiter->hasTimeTweaks());
    ASSERT_EQ (limiter->getNumTweaks(), 4);
    const char* names[] { "Threshold", "Ceiling", "Release", "LimitAmount" };
    for (int i = 0; i < 4; ++i)
    {
        const auto& d = limiter->getTweakDescriptor (i);
        EXPECT_EQ (d.name, names[i]);
        EXPECT_EQ (d.type, 1);
        // LimitAmount is a meter rather than a setting, and its style differs from that of the
        // three settings.
        EXPECT_EQ (d.style, i == 3 ? 1 : 3);
        EXPECT_EQ (d.defaultValue, 0.0);
    }
    audio::UnitPins pins;
    limiter->describePins (pins);
    ASSERT_EQ (pins.numInputs, 2);
    ASSERT_EQ (pins.numOutputs, 2);
    EXPECT_EQ (pins.inputs[0].name, "w1In_0");
    EXPECT_TRUE (pins.inputs[0].pairedWithNext);
    EXPECT_EQ (pins.outputs[1].name, "w1Out_1");
}

// A fresh limiter has a release of 200 ms and a threshold of 0 dB, although each descriptor gives
// 0.0 as its default, which would map to 1 ms and -30 dB. The starting values therefore can't be
// read from the descriptors.
TEST (W1Limiter, SettingsMapsAndTexts)
{
    core::Ref<fx::W1LimiterFx> limiter (new fx::W1LimiterFx (false));
    EXPECT_EQ (limiter->getParameterText (2, 0), "200ms");
    EXPECT_EQ (limiter->getParameterText (0, 0), "0.0dB");

    struct Case { int index; double x; double value; const char* text; };
    // Release maps linearly to 0.001..5 seconds, so 0.5 gives 2.5005 s and the text shows whole
    // milliseconds, "2500ms". A ceiling tweak of 1.0 is a gain of 2, or 6 dB, while the threshold
    // stops at 1, or 0 dB.
    const Case cases[] {
        { 0, 0.0, limiterTestMinGain, "-30.0dB" },
        { 0, 1.0, 1.0, "0.0dB" },
        { 1, 1.0, 2.0, "6.0dB" },
        { 1, limiterTweakFor (0.5, 2.0), 0.5, "-6.0dB" },
        { 2, 0.5, 0.001 + 4.999 * 0.5, "2500ms" },
        { 2, 0.0, 0.001, "1ms" },
    };
    for (const auto& c : cases)
    {
        limiter->setTweak (c.index, tweakOf (c.x));
        EXPECT_NEAR (limiter->getSettingValue (c.index), c.value, 1.0e-12) << c.text;
        // Reading back must return the tweak that was set, so the map and its inverse have to
        // agree to within 1e-12.
        EXPECT_NEAR (limiter->getTweak (c.index).getDouble(), c.x, 1.0e-12) << c.text;
        EXPECT_EQ (limiter->getTweakText (c.index, 0), c.text);
    }
    // Index 4 is one past the last parameter and yields an empty text.
    EXPECT_EQ (limiter->getParameterText (4, 0), "");
}

TEST (W1Limiter, LimitAmountCannotBeSet)
{
    core::Ref<fx::W1LimiterFx> limiter (new fx::W1LimiterFx (false));
    const double settings[] { limiter->getSettingValue (0), limiter->getSettingValue (1), limiter->getSettingValue (2) };
    // The write is dropped: the three settings stay as they were, and reading gives the meter,
    // which is 1.0 while nothing is being limited.
    limiter->setTweak (3, tweakOf (0.25));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (limiter->getSettingValue (i), settings[i]);
    EXPECT_EQ (limiter->getTweak (3).getDouble(), 1.0) << "reading gives the meter again";
    EXPECT_EQ (limiter->getTweakText (3, 0), "1.000000");
}

TEST (W1Limiter, SilentForItsLookAheadThenTheQuietInputDelayedBy64Samples)
{
    auto limiter = preparedLimiter (1.0, 1.0);
    auto signal = unitSignals::stereoSine (4096, 44100.0, 441.0, 0.5f);
    // Noise on the right and a sine on the left make a swap or mix of the channels show up as a
    // mismatch.
    signal.right = unitSignals::stereoNoise (4096, 2, 0.5f).right;
    const auto input = signal;
    float lastMeter = 0.0f;
    unitSignals::renderStereo (*limiter, signal, { 256 }, [&] (int start, int) {
        // The first block is left out, so the last value kept comes from a later one.
        if (start > 0)
            lastMeter = limiter->getLimitAmount();
    });
    for (int i = 0; i < 64; ++i)
    {
        ASSERT_EQ (signal.left[(std::size_t) i], 0.0f) << i;
        ASSERT_EQ (signal.right[(std::size_t) i], 0.0f) << i;
    }
    // With threshold and ceiling both 1.0 the make-up gain is 1, and a peak of 0.5 stays under the
    // threshold. What remains is the pure delay: output sample 64 equals input sample 0.
    for (int i = 64; i < 4096; ++i)
    {
        ASSERT_NEAR (signal.left[(std::size_t) i], input.left[(std::size_t) i - 64], 1.0e-6) << i;
        ASSERT_NEAR (signal.right[(std::size_t) i], input.right[(std::size_t) i - 64], 1.0e-6) << i;
    }
    EXPECT_EQ (lastMeter, 1.0f);
    EXPECT_EQ (limiter->getLimitAmount(), 1.0f);
}

TEST (W1Limiter, FullScaleStepToTwoStaysUnderTheCeilingAndTheMeterReadsHalf)
{
    auto limiter = preparedLimiter (1.0, 1.0, 512);
    unitSignals::StereoSignal signal (1024);
    // The first block is silent and the step begins exactly at the second one. The gain has to
    // come down from 1 to 1 / 2 = 0.5 during the look-ahead, before the delayed step reaches the
    // output, or the peak would exceed 1.
    std::fill (signal.left.begin() + 512, signal.left.end(), 2.0f);
    std::fill (signal.right.begin() + 512, signal.right.end(), -2.0f);
    unitSignals::renderStereo (*limiter, signal, { 512 });
    EXPECT_LE (unitSignals::stereoPeak (signal), 1.0f);
    EXPECT_NEAR (limiter->getLimitAmount(), 0.5f, 1.0e-6);
    // A held input of 2.0 at gain 0.5 settles on the ceiling itself, so the limiter does not
    // reduce more than it needs to.
    EXPECT_NEAR (signal.left.back(), 1.0f, 1.0e-6);
}

TEST (W1Limiter, NeverLetsASampleAboveTheCeilingThrough)
{
    struct Case { double threshold; double ceiling; int block; };
    // The block lengths include 100, which is no multiple of the 64-sample delay, and 64, which
    // equals it. The generators are seeded afresh for each case, so the four cases limit the same
    // signal.
    for (const auto& c : { Case { 1.0, 0.5, 256 }, Case { 0.25, 0.8, 100 }, Case { 0.05, 0.3, 512 }, Case { 1.0, 0.9, 64 } })
    {
        auto limiter = preparedLimiter (c.threshold, c.ceiling, c.block);
        auto signal = unitSignals::stereoNoise (44100, 17, 0.2f);
        std::mt19937 random (5);
        std::uniform_int_distribution<int> where (0, 44100 - 1);
        for (int k = 0; k < 200; ++k)
        {
            const auto i = (std::size_t) where (random);
            // Left spikes alternate in sign and run from 1 to 7 in size. The right channel gets
            // its own spike three samples later, clamped to the last sample, so peaks overlap
            // within the look-ahead and across channels.
            signal.left[i] = (k % 2 == 0 ? 1.0f : -1.0f) * (1.0f + (float) (k % 7));
            signal.right[std::min<std::size_t> (i + 3, 44099)] = 6.0f;
        }
        // A plateau of 300 samples outlasts the 64-sample window, so the reduction has to be held
        // and not merely dipped for one peak.
        for (int i = 20000; i < 20300; ++i)
            signal.left[(std::size_t) i] = 4.0f;
        unitSignals::renderStereo (*limiter, signal, { c.block });
        // The margin of one part in a million allows for float rounding only.
        EXPECT_LE (unitSignals::stereoPeak (signal), static_cast<float> (c.ceiling * (1.0 + 1.0e-6))) << c.threshold << " " << c.ceiling;
    }
}

TEST (W1Limiter, QuietSignalLeavesAsInputTimesCeilingOverThreshold)
{
    auto limiter = preparedLimiter (0.5, 0.25);
    unitSignals::StereoSignal signal (2048);
    signal.left[1000] = 0.2f;
    signal.right[1000] = -0.1f;
    unitSignals::renderStereo (*limiter, signal, { 256 });
    // Below the threshold the gain is ceiling / threshold = 0.25 / 0.5, so 0.2 leaves as 0.1, and
    // it leaves 64 samples after index 1000. The neighbouring samples stay exactly zero, so the
    // impulse isn't smeared.
    EXPECT_NEAR (signal.left[1064], 0.1f, 1.0e-6);
    EXPECT_NEAR (signal.right[1064], -0.05f, 1.0e-6);
    EXPECT_EQ (signal.left[1063], 0.0f);
    EXPECT_EQ (signal.left[1065], 0.0f);
}

TEST (W1Limiter, MeterIsPolledEveryTenMillisecondsOnlyWhenAsked)
{
    for (bool meter : { true, false })
    {
        core::Ref<fx::W1LimiterFx> limiter (new fx::W1LimiterFx (meter));
        LevellerCountingListener listener;
        limiter->addListener (&listener);
        limiter->prepare (unitSignals::unitSpec (44100.0, 256));
        for (int b = 0; b < 4; ++b)
            fxTestSupport::processSilentBlock (*limiter, 256);
        // Notifications arrive through the message loop, so it has to be pumped. With polling on,
        // the wait ends at the first change. With it off, 30 ms covers about three polling periods
        // without one.
        if (meter)
            EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return listener.changes > 0; }));
        else
        {
            quelbrane_testing::pumpFor (30);
            EXPECT_EQ (listener.changes, 0);
        }
        limiter->removeListener (&listener);
    }
}

TEST (LevellerFx, GainMapsTextsAndDescriptors)
{
    core::Ref<fx::TremoloFx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    core::Ref<fx::LevellerFx> leveller (new fx::LevellerFx (tremolo));
    EXPECT_EQ (leveller->getName(), "TremoloModulator");
    EXPECT_EQ (leveller->getParametersWrapper(), nullptr);
    ASSERT_EQ (leveller->getNumTweaks(), 2);
    EXPECT_EQ (leveller->getTweakDescriptor (0).name, "Input gain");
    EXPECT_EQ (leveller->getTweakDescriptor (1).name, "Output gain");
    EXPECT_EQ (leveller->getTweakDescriptor (1).defaultValue, 1.0);

    struct Case { double x; double gain; const char* text; };
    // The gain map is linear in decibels, -9 + 15x: 0.6 gives 0 dB, 0 gives -9 dB and 1 gives +6
    // dB.
    for (const auto& c : { Case { 0.6, 1.0, "0.0dB" }, Case { 0.0, std::pow (10.0, -9.0 / 20.0), "-9.0dB" }, Case { 1.0, std::pow (10.0, 6.0 / 20.0), "6.0dB" } })
    {
        for (int i = 0; i < 2; ++i)
        {
            leveller->setTweak (i, tweakOf (c.x));
            const auto& unit = i == 0 ? leveller->getInputGainUnit() : leveller->getOutputGainUnit();
            EXPECT_NEAR (unit.getGain(), c.gain, 1.0e-12) << c.text;
            EXPECT_NEAR (leveller->getTweak (i).getDouble(), c.x, 1.0e-12) << c.text;
            EXPECT_EQ (leveller->getTweakText (i, 0), c.text);
        }
    }
    // The result is 0 rather than 0.6, the tweak that stands for 0 dB.
    EXPECT_EQ (fx::LevellerFx::normalFor (0.0), 0.0);
    EXPECT_EQ (leveller->getParameterText (2, 0), "");

    fx::MultiCombinableTweak<2> sources;
    sources.setSourceValue (0.2, 0);
    sources.setSourceValue (0.8, 1);
    double result = 0.0;
    ASSERT_TRUE (leveller->getCombinator (0)->combine (sources, &result));
    // Two sources combine as their root mean square: (0.04 + 0.64) / 2 = 0.34, whose root is about
    // 0.583.
    EXPECT_NEAR (result, std::sqrt (0.34), 1.0e-12);
}

TEST (LevellerFx, ReachesItsTargetGainWithinItsTimeConstant)
{
    // Declared first, so the shared scratch is released only after the local references to the
    // effects are gone.
    fxTestSupport::ScopedFxScratch scratch (256);
    core::Ref<fx::TremoloFx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    // The expected values contain the leveller's gain alone, so they hold only while the tremolo
    // leaves the level unchanged.
    tremolo->setParameterTweak (2, tweakOf (0.0));
    tremolo->setBypassed (false);
    core::Ref<fx::LevellerFx> leveller (new fx::LevellerFx (tremolo));
    leveller->prepare (unitSignals::unitSpec (44100.0, 256));
    leveller->setTweak (0, tweakOf (0.6));
    leveller->setTweak (1, tweakOf (1.0)); // +6 dB

    const double target = std::pow (10.0, 6.0 / 20.0);
    unitSignals::StereoSignal signal (256 * 24);
    std::fill (signal.left.begin(), signal.left.end(), 0.25f);
    std::fill (signal.right.begin(), signal.right.end(), 0.25f);
    unitSignals::renderStereo (*leveller, signal, { 256 });
    // Each block closes a quarter of the remaining distance: 1 - 0.75^k of the way.
    for (int k = 1; k <= 24; ++k)
    {
        // The last sample of each block is compared, where the gain has finished its move for that
        // block. After the first block the gain is 1 + 0.9953 * 0.25, about 1.249, and 0.25 leaves
        // as about 0.312.
        const double expected = 0.25 * (1.0 + (target - 1.0) * (1.0 - std::pow (0.75, k)));
        ASSERT_NEAR (signal.left[(std::size_t) (k * 256 - 1)], expected, 1.0e-5) << k;
    }
    // The distance left after four blocks is 0.75^4, about 0.316, which is below 1/e, about 0.368.
    // After three blocks it would still be 0.42.
    EXPECT_LT (1.0 - (signal.left[4 * 256 - 1] / 0.25 - 1.0) / (target - 1.0), std::exp (-1.0)) << "past 1/e within four blocks";
    EXPECT_NEAR (signal.left.back(), 0.25 * target, 0.25 * target * 0.01);
}

TEST (LevellerFx, BypassPassesTheBlockWhileTheInnerUnitRunsOnTheScratchCopy)
{
    fxTestSupport::ScopedFxScratch scratch (128);
    auto unit = std::make_unique<fxTestSupport::CountingUnit>();
    // Ownership moves into the effect below, and this plain pointer stays usable as long as that
    // effect lives.
    auto* counting = unit.get();
    core::Ref<fxTestSupport::CountingUnitFx> inner (new fxTestSupport::CountingUnitFx (std::move (unit)));
    core::Ref<fx::LevellerFx> leveller (new fx::LevellerFx (inner));
    leveller->setTweak (0, tweakOf (0.0));
    leveller->setTweak (1, tweakOf (0.0));
    leveller->prepare (unitSignals::unitSpec (44100.0, 128));

    // One call on the leveller has to reach both the inner effect and the output gain unit.
    leveller->setBypassed (true);
    EXPECT_TRUE (inner->isBypassed());
    EXPECT_TRUE (leveller->isBypassed());
    EXPECT_TRUE (leveller->getOutputGainUnit().isBypassed());
    auto signal = unitSignals::stereoNoise (1000, 21);
    const auto input = signal;
    unitSignals::renderStereo (*leveller, signal, { 128, 77 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
    // The caller's block comes back bit for bit, yet the inner unit has processed all 1000
    // samples, so it keeps running while bypassed.
    EXPECT_EQ (counting->samplesSeen, 1000);

    leveller->setBypassed (false);
    EXPECT_FALSE (inner->isBypassed());
    signal = input;
    unitSignals::renderStereo (*leveller, signal, { 128 });
    // The halving alone would give just 0.5 of the input level. The strict comparison therefore
    // also needs the two gains, each set to -9 dB, to have come down by the last hundred samples.
    EXPECT_LT (unitSignals::rowRms (signal.left, 900, 1000), unitSignals::rowRms (input.left, 900, 1000) * 0.5);
}

TEST (LevellerFx, PowerRequestsReachTheInnerEffect)
{
    core::Ref<fxTestSupport::ProbeFx> inner (new fxTestSupport::ProbeFx());
    core::Ref<fx::LevellerFx> leveller (new fx::LevellerFx (inner));
    // The request reaches the inner effect at once, but the power state moves on with processing:
    // the inner unit sees starting during the block, and the leveller reads running after it.
    leveller->requestPower (2);
    EXPECT_EQ (inner->lastRequest, 2);
    fxTestSupport::processSilentBlock (*leveller);
    EXPECT_EQ (inner->seen[0], fx::Fx::powerStarting);
    EXPECT_EQ (leveller->getPowerState(), fx::Fx::powerRunning);
    leveller->requestPower (0);
    fxTestSupport::processSilentBlock (*leveller);
    EXPECT_EQ (inner->seen[1], fx::Fx::powerStopping);
}
