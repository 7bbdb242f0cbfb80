/*
 * Checks effects against the audio units they drive: what a tweak value from 0 to 1 sets in the
 * unit, what it reads back as and what text it shows. The mapping tests build an effect around a
 * new unit, keep a reference to that unit and pass a table of rows to a shared checker, which
 * writes through the effect and reads from the unit. The rendering tests send noise, a sine or
 * silence through in 256-sample blocks to observe bypass and power requests. Tempo sync is
 * followed without audio, by writing time tweaks and reading the unit.
 */
#include "effects/fx/BiFilterFx.h"
#include "effects/fx/BitCrusherFx.h"
#include "effects/fx/LoopRollFx.h"
#include "effects/fx/NoiseFx.h"
#include "effects/fx/PhaserFx.h"
#include "effects/fx/ReverbFx.h"
#include "effects/fx/TremoloFx.h"
#include "effects/fx/TweakCombinators.h"
#include "effects/fx/tests/FxTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

using fxTestSupport::tweakOf;

namespace
{
/** One row of a value-map table: a tweak value, the unit setting it must give, the value
    it reads back as and the text it shows (null: not checked). */
struct CatalogueMapRow
{
    int index;
    double x;
    // A function rather than a number, because it is called after the row's tweak is written and
    // must see the new state. The lambdas in the tables capture the unit by reference, so the
    // effect has to stay alive while the rows run.
    std::function<double()> setting;
    double expectedSetting;
    // Differs from x where the map has steps: 0.8 for the crusher's bit resolution selects 14 bits
    // and reads back as 0.75.
    double readBack;
    const char* text;
};

// Rows run in order on one effect and nothing is restored, so code after the call finds each
// parameter as its last row left it.
void checkCatalogueRows (fx::Fx& effect, const std::vector<CatalogueMapRow>& rows)
{
    for (const auto& row : rows)
    {
        SCOPED_TRACE (effect.getName() + " " + effect.getParameterDescriptor (row.index).name + " at " + juce::String (row.x));
        effect.setParameterTweak (row.index, tweakOf (row.x));
        // The tolerance is relative because settings range from hundredths of a hertz to 20000 Hz.
        // The small absolute part leaves room for rounding when the expected value is zero.
        EXPECT_NEAR (row.setting(), row.expectedSetting, std::abs (row.expectedSetting) * 1.0e-9 + 1.0e-12);
        EXPECT_NEAR (effect.getParameterTweak (row.index).getDouble(), row.readBack, 1.0e-9);
        if (row.text != nullptr)
        {
            EXPECT_EQ (effect.getParameterText (row.index, 0), juce::String (row.text));
        }
    }
}

// Takes the expected value from audio::MelRange itself, so the rows using it check the range
// limits and the wiring to the unit, not the mel formula.
double catalogueMelHz (double lo, double hi, double x)
{
    return audio::MelRange (lo, hi).toHz (x);
}

/** Every descriptor: name in order, type 1 unless a switch, style 3, one value. */
void checkCatalogueDescriptors (fx::Fx& effect, const std::vector<const char*>& names, const std::vector<double>& defaults)
{
    // A wrong count ends this helper before names is read out of range, though the calling test
    // carries on. The defaults list has no such check and must be as long as names.
    ASSERT_EQ (effect.getNumParameters(), (int) names.size());
    for (int i = 0; i < effect.getNumParameters(); ++i)
    {
        const auto& d = effect.getParameterDescriptor (i);
        EXPECT_EQ (d.name, juce::String (names[(std::size_t) i]));
        EXPECT_EQ (d.style, 3);
        EXPECT_EQ (d.valueCount, 1);
        EXPECT_EQ (d.defaultValue, defaults[(std::size_t) i]) << d.name;
    }
}
} // namespace

TEST (CatalogueBitCrusher, ValueMapsTextsAndDescriptors)
{
    core::Ref<fx::BitCrusherFx> crusher (new fx::BitCrusherFx (std::make_unique<audio::BitCrusherUnit>()));
    auto& unit = crusher->getBitCrusherUnit();
    EXPECT_EQ (crusher->getName(), "BitCrusher");
    EXPECT_FALSE (crusher->hasTimeTweaks());
    EXPECT_EQ (crusher->getParametersWrapper(), nullptr);
    checkCatalogueDescriptors (*crusher, { "Wet/Dry", "Filter resonance", "Filter gain", "Down-sampling freq", "Bit resolution" }, { 0.5, 0.5, 0.5, 0.5, 0.5 });
    // Bit resolution moves in sixteenths: 0.8 x 16 = 12.8 takes step 12, not the nearer 13, which
    // holds 14 bits and reads back as 12 / 16 = 0.75. Resonance is linear, 0.1 + 39.9 x 0.5 =
    // 20.05. Gain is in decibels, so 0.5 is 0 dB, a factor of 1, and 1.0 is 12 dB, a factor of
    // about 3.98.
    checkCatalogueRows (*crusher, {
        { 0, 0.25, [&] { return unit.getMix(); }, 0.25, 0.25, "25.00%" },
        { 1, 0.5, [&] { return unit.getShelfQ(); }, 0.1 + 39.9 * 0.5, 0.5, "50%" },
        { 2, 0.5, [&] { return unit.getShelfGain(); }, 1.0, 0.5, "0.0dBFS" },
        { 2, 1.0, [&] { return unit.getShelfGain(); }, std::pow (10.0, 12.0 / 20.0), 1.0, "12.0dBFS" },
        { 3, 0.0, [&] { return unit.getHoldRate(); }, 200.0, 0.0, "200.00Hz" },
        { 3, 0.5, [&] { return unit.getHoldRate(); }, catalogueMelHz (200.0, 16000.0, 0.5), 0.5, nullptr },
        { 4, 1.0, [&] { return unit.getBits(); }, 32, 1.0, "32" },
        { 4, 0.5, [&] { return unit.getBits(); }, 9, 0.5, "9" },
        { 4, 0.0, [&] { return unit.getBits(); }, 1, 0.0, "1" },
        { 4, 0.8, [&] { return unit.getBits(); }, 14, 12.0 / 16.0, "14" },
    });
    // Written straight into the unit, past the effect's map. A count the table lacks reads back as
    // 0.0, the same value that 1 bit gives, so the two cannot be told apart from the tweak.
    unit.setBits (13);
    EXPECT_EQ (crusher->getParameterTweak (4).getDouble(), 0.0) << "a bit count not in the table";
}

TEST (CatalogueLoopRoll, LengthMapsTenToSixThousandMsAndIsATime)
{
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    auto& unit = roll->getLoopRollUnit();
    EXPECT_EQ (roll->getName(), "LoopRoll");
    checkCatalogueDescriptors (*roll, { "Length" }, { 0.5 });
    EXPECT_EQ (roll->getParameterDescriptor (0).timeRelated, 1);
    // The map is linear, 10 + 5990 x, so the middle is 3005 ms.
    checkCatalogueRows (*roll, {
        { 0, 0.0, [&] { return unit.getLengthMs(); }, 10.0, 0.0, "10.00ms" },
        { 0, 1.0, [&] { return unit.getLengthMs(); }, 6000.0, 1.0, "6000.00ms" },
        { 0, 0.5, [&] { return unit.getLengthMs(); }, 3005.0, 0.5, "3005.00ms" },
    });
    // There is one parameter but five tweaks, the others serving its timing. Index 1 is therefore
    // a tweak without being a parameter, and its parameter text is empty.
    EXPECT_EQ (roll->getNumTweaks(), 5);
    EXPECT_GE (roll->findTweak ("LengthSyncOnBeat"), 1);
    EXPECT_EQ (roll->getParameterText (1, 0), "");
}

TEST (CatalogueNoise, LevelsFrequencyAndResonanceMapsWithTheirFloors)
{
    core::Ref<fx::NoiseFx> noise (new fx::NoiseFx (std::make_unique<audio::NoiseUnit> (1u)));
    auto& unit = noise->getNoiseUnit();
    EXPECT_EQ (noise->getName(), "Noise");
    EXPECT_FALSE (noise->hasTimeTweaks());
    checkCatalogueDescriptors (*noise, { "Dry level", "Filter frequency", "Filter resonance", "Filter gain", "Mix level" }, { 0.5, 0.5, 0.5, 0.5, 0.5 });
    // Dry level runs from -96 dB to 3 dB and is converted to a factor as 10^(dB / 20). Two names
    // differ from the unit's: "Filter gain" sets its noise level and "Mix level" its noise gain.
    checkCatalogueRows (*noise, {
        { 0, 1.0, [&] { return unit.getDryLevel(); }, std::pow (10.0, 3.0 / 20.0), 1.0, "3.0dBFS" },
        { 0, 0.0, [&] { return unit.getDryLevel(); }, std::pow (10.0, -96.0 / 20.0), 0.0, "-96.0dBFS" },
        { 1, 0.0, [&] { return unit.getBandFrequency(); }, 100.0, 0.0, "100.00Hz" },
        { 1, 1.0, [&] { return unit.getBandFrequency(); }, 14000.0, 1.0, "14000.00Hz" },
        { 2, 0.5, [&] { return unit.getBandQ(); }, 0.1 + 14.9 * 0.5, 0.5, "50%" },
        { 3, 0.5, [&] { return unit.getNoiseLevel(); }, 1.0, 0.5, "0.0dBFS" },
        { 3, 0.0, [&] { return unit.getNoiseLevel(); }, std::pow (10.0, -24.0 / 20.0), 0.0, "-24.0dBFS" },
        { 4, 0.125, [&] { return unit.getNoiseGain(); }, 0.125, 0.125, "12.50%" },
    });
    // A factor of 0 has no finite decibel value, so both the read-back and the text stop at the
    // -96 dB floor. The tweak's own lowest position sets about 1.6e-5, not 0.
    unit.setDryLevel (0.0);
    EXPECT_EQ (noise->getParameterTweak (0).getDouble(), 0.0);
    EXPECT_EQ (noise->getParameterText (0, 0), "-96.0dBFS");

    // With both sources at 0.5, a product gives 0.25 and a sum 1.0. The 0.5 from the second
    // combinator rules out both.
    fx::MultiCombinableTweak<2> sources;
    sources.setSourceValue (0.5, 0);
    sources.setSourceValue (0.5, 1);
    double result = 0.0;
    ASSERT_TRUE (noise->getCombinator (0)->combine (sources, &result));
    EXPECT_EQ (result, 0.25) << "the dry level's sources multiply";
    ASSERT_TRUE (noise->getCombinator (1)->combine (sources, &result));
    EXPECT_EQ (result, 0.5);
}

TEST (CataloguePhaser, MapsAndRateThatFollowsTheBeat)
{
    core::Ref<fx::PhaserFx> phaser (new fx::PhaserFx (std::make_unique<audio::PhaserUnit>()));
    auto& unit = phaser->getPhaserUnit();
    EXPECT_EQ (phaser->getName(), "Phaser");
    checkCatalogueDescriptors (*phaser, { "Feedback", "Depth", "Min frequency", "Max frequency", "Rate" }, { 0.5, 0.5, 0.5, 0.5, 0.5 });
    EXPECT_EQ (phaser->getParameterDescriptor (4).timeRelated, 1);
    EXPECT_EQ (phaser->getParameterDescriptor (3).timeRelated, 0);
    // The limits are floats widened to double. 0.01f differs from 0.01 by about 2.2e-10, more than
    // the 1.1e-11 that the row check allows at this size, so plain double literals would fail.
    const double rateLow = static_cast<double> (0.01f);
    const double rateSpan = static_cast<double> (29.99f);
    checkCatalogueRows (*phaser, {
        { 0, 0.4, [&] { return unit.getFeedback(); }, 0.4, 0.4, "40.00%" },
        { 1, 0.6, [&] { return unit.getMix(); }, 0.6, 0.6, "60.00%" },
        { 2, 0.0, [&] { return unit.getMinFrequency(); }, 80.0, 0.0, "80.00Hz" },
        { 3, 1.0, [&] { return unit.getMaxFrequency(); }, 12000.0, 1.0, "12000.00Hz" },
        { 3, 0.5, [&] { return unit.getMaxFrequency(); }, catalogueMelHz (80.0, 12000.0, 0.5), 0.5, nullptr },
        { 4, 1.0, [&] { return unit.getRate(); }, rateLow + rateSpan, 1.0, "30.00Hz" },
        { 4, 0.0, [&] { return unit.getRate(); }, rateLow, 0.0, " 0.01Hz" },
    });

    // The effect's tweak 4 is "RateBeatDivisions"; sync pushes 1000 / t within 40..100000 ms.
    EXPECT_EQ (phaser->getNumTweaks(), 9);
    const int sync = phaser->findTweak ("RateSyncOnBeat");
    ASSERT_EQ (sync, 5);
    phaser->setTweak (4, tweakOf (5.0 / 9.0)); // beat division "1"
    // Switching sync on replaces the 0.01 Hz left by the last table row with 1000 divided by the
    // synced time. At the lower limit of 40 ms that would be 25 Hz.
    phaser->setTweak (sync, tweakOf (1.0));
    const double synced = phaser->getTimeTweaks()->getSyncedTime (4, false);
    EXPECT_GE (synced, 40.0);
    EXPECT_NEAR (unit.getRate(), 1000.0 / synced, 1.0e-9);
    phaser->setTweak (sync, tweakOf (0.0));
    // 0.5 x 40.016 + 0.01 = 20.018 ms gives about 49.96 Hz. The free value is separate from the
    // rate written by the table, which ended at 0.01 Hz and does not come back.
    EXPECT_NEAR (unit.getRate(), 1000.0 / (0.5 * 40.016006402561025 + 0.01), 1.0e-9) << "the free value";
}

TEST (CatalogueReverb, NineDirectSettingsNoTailAndAFreshRoomAfterBypass)
{
    core::Ref<fx::ReverbFx> reverb (new fx::ReverbFx (std::make_unique<audio::ReverbUnit>()));
    auto& unit = reverb->getReverbUnit();
    EXPECT_EQ (reverb->getName(), "Reverb");
    checkCatalogueDescriptors (*reverb, { "Dry level", "Wet level", "Duration", "Damping", "Stereo Spread", "Freeze", "Room Size", "LP Cutoff", "HP Cutoff" },
                               { 0.5, 0.5, 0.75, 0.25, 1.0, 0.0, 0.5, 1.0, 0.0 });
    // Values reach the unit unscaled, but the names do not line up: "Duration" sets the room size,
    // "Room Size" the size, "LP Cutoff" the high cut and "HP Cutoff" the low cut. Swapping two of
    // these getters would break the row.
    checkCatalogueRows (*reverb, {
        { 0, 0.3, [&] { return unit.getDry(); }, 0.3, 0.3, "0.30" },
        { 1, 0.7, [&] { return unit.getWet(); }, 0.7, 0.7, "0.70" },
        { 2, 0.9, [&] { return unit.getRoomSize(); }, 0.9, 0.9, "0.90" },
        { 3, 0.1, [&] { return unit.getDamping(); }, 0.1, 0.1, "0.10" },
        { 4, 0.5, [&] { return unit.getWidth(); }, 0.5, 0.5, "0.50" },
        { 5, 1.0, [&] { return unit.getFreeze(); }, 1.0, 1.0, "1.00" },
        { 5, 0.0, [&] { return unit.getFreeze(); }, 0.0, 0.0, "0.00" },
        { 6, 0.4, [&] { return unit.getSize(); }, 0.4, 0.4, "0.40" },
        { 7, 0.8, [&] { return unit.getHighCut(); }, 0.8, 0.8, "0.80" },
        { 8, 0.2, [&] { return unit.getLowCut(); }, 0.2, 0.2, "0.20" },
    });
    // The nine parameters are numbered 0 to 8, so 9 is one past the end and yields an empty text.
    EXPECT_EQ (reverb->getParameterText (9, 0), "");

    audio::UnitPins pins;
    reverb->describePins (pins);
    EXPECT_EQ (pins.tailMs, 0);
    EXPECT_EQ (pins.numInputs, 2);
}

TEST (CatalogueReverb, LeavingBypassStartsFromAnEmptyRoom)
{
    // Declared first so that it outlives the effects rendered below; its size matches their block
    // length.
    fxTestSupport::ScopedFxScratch scratch (256);
    const auto unitSetup = unitSignals::unitSpec (44100.0, 256);
    auto makeReverb = [&]
    {
        core::Ref<fx::ReverbFx> reverb (new fx::ReverbFx (std::make_unique<audio::ReverbUnit>()));
        // With dry at 0 and wet at 1 the output is the room alone. The burst then fills the room
        // before the effect is handed back.
        reverb->setParameterTweak (0, tweakOf (0.0));
        reverb->setParameterTweak (1, tweakOf (1.0));
        reverb->setBypassed (false);
        reverb->prepare (unitSetup);
        auto burst = unitSignals::stereoNoise (4096, 11);
        unitSignals::renderStereo (*reverb, burst, { 256 });
        return reverb;
    };
    auto tailEnergy = [] (fx::Fx& effect)
    {
        // Rendering works in place, so after it this buffer holds what the room still gave out
        // while silence went in.
        unitSignals::StereoSignal silence (4096);
        unitSignals::renderStereo (effect, silence, { 256 });
        return unitSignals::rowRms (silence.left, 0, 4096);
    };

    auto kept = makeReverb();
    EXPECT_GT (tailEnergy (*kept), 1.0e-3) << "a room that was never bypassed rings on";

    auto refreshed = makeReverb();
    // In and out of bypass with no block between them is enough to empty the room. The check is
    // for exactly 0.0, so not even a faint remainder may survive.
    refreshed->setBypassed (true);
    refreshed->setBypassed (false);
    EXPECT_EQ (tailEnergy (*refreshed), 0.0);

    auto stillOn = makeReverb();
    // The flag is already false, so there is no change of state and the reverberation must not be
    // cut off.
    stillOn->setBypassed (false);
    EXPECT_GT (tailEnergy (*stillOn), 1.0e-3) << "clearing the flag of an effect that is not bypassed keeps the room";
}

TEST (CatalogueTremolo, KindRateDepthInvertAndTheirTexts)
{
    core::Ref<fx::TremoloFx> tremolo (new fx::TremoloFx (std::make_unique<audio::TremoloUnit>()));
    auto& unit = tremolo->getTremoloUnit();
    EXPECT_EQ (tremolo->getName(), "Tremolo");
    checkCatalogueDescriptors (*tremolo, { "Kind", "Rate", "Depth", "Invert" }, { 0.0, 0.5, 0.5, 0.0 });
    EXPECT_EQ (tremolo->getParameterDescriptor (3).type, 0);
    // Unlike the phaser's rate, this one is not marked as time related, although the effect has
    // time tweaks and a "RateSyncOnBeat" tweak, used below.
    EXPECT_EQ (tremolo->getParameterDescriptor (1).timeRelated, 0);
    // Kind snaps to four shapes a third apart: 0.4 gives shape 1 and reads back as 1/3, 0.7 gives
    // shape 2 and reads back as 2/3.
    checkCatalogueRows (*tremolo, {
        { 0, 1.0, [&] { return unit.getShape(); }, 3, 1.0, "sawtooth" },
        { 0, 0.0, [&] { return unit.getShape(); }, 0, 0.0, "square" },
        { 0, 0.4, [&] { return unit.getShape(); }, 1, 1.0 / 3.0, "sine" },
        { 0, 0.7, [&] { return unit.getShape(); }, 2, 2.0 / 3.0, "triangle" },
        { 1, 1.0, [&] { return unit.getRate(); }, 50.0, 1.0, "50.00Hz" },
        { 1, 0.5, [&] { return unit.getRate(); }, 0.01 + 49.99 * 0.5, 0.5, "25.01Hz" },
        { 2, 0.3, [&] { return unit.getDepth(); }, 0.3, 0.3, "30.00%" },
        { 3, 1.0, [&] { return unit.getInvert() ? 1.0 : 0.0; }, 1.0, 1.0, "true" },
        { 3, 0.0, [&] { return unit.getInvert() ? 1.0 : 0.0; }, 0.0, 0.0, "false" },
    });

    double result = 0.0;
    fx::MultiCombinableTweak<2> sources;
    sources.setSourceValue (1.0, 0);
    // The result starts at 0.0, so reading 1.0 afterwards shows that combine wrote it.
    EXPECT_TRUE (tremolo->getCombinator (3)->combine (sources, &result));
    EXPECT_EQ (result, 1.0);

    // Sync off pushes the free value: 1000 / (20.004000800160032 x + 0.01) Hz.
    const int sync = tremolo->findTweak ("RateSyncOnBeat");
    ASSERT_EQ (sync, 4);
    tremolo->setTweak (sync, tweakOf (1.0));
    EXPECT_NEAR (unit.getRate(), 1000.0 / tremolo->getTimeTweaks()->getSyncedTime (1, false), 1.0e-9);
    tremolo->setTweak (sync, tweakOf (0.0));
    // 0.5 x 20.004 + 0.01 = 10.012 ms gives about 99.88 Hz; the 50 Hz top of the direct rate map
    // does not limit this path.
    EXPECT_NEAR (unit.getRate(), 1000.0 / (0.5 * 20.004000800160032 + 0.01), 1.0e-9);
}

TEST (CatalogueBiFilter, ModeCutoffsResonancesAndCombinators)
{
    core::Ref<fx::BiFilterFx> filter (new fx::BiFilterFx (std::make_unique<audio::BiFilterUnit>()));
    auto& unit = filter->getBiFilterUnit();
    EXPECT_EQ (filter->getName(), "BiFilter");
    EXPECT_FALSE (filter->hasTimeTweaks());
    checkCatalogueDescriptors (*filter, { "Wet/Dry", "Active filter", "Low filter cutoff", "Low filter reso", "High filter cutoff", "High filter reso" },
                               { 0.5, 0.5, 0.5, 0.5, 0.5, 0.5 });
    // This is 0.707 as a float widened to double. Added to the span of 4.292999982833862 it
    // reaches 5.0 at the top of the map.
    const double resoLow = 0.7070000171661377;
    // Mode numbers do not follow the tweak's order: low-pass (1) sits at 0, none (0) at 0.5 and
    // high-pass (2) at 1. None covers a narrow band around the middle: 0.495 is still inside it,
    // while 0.52 is already high-pass.
    checkCatalogueRows (*filter, {
        { 0, 0.8, [&] { return unit.getLevel(); }, 0.8, 0.8, "80.00%" },
        { 1, 0.5, [&] { return unit.getMode(); }, 0, 0.5, "None" },
        { 1, 0.2, [&] { return unit.getMode(); }, 1, 0.0, "LPF" },
        { 1, 0.52, [&] { return unit.getMode(); }, 2, 1.0, "HPF" },
        { 1, 0.495, [&] { return unit.getMode(); }, 0, 0.5, "None" },
        { 2, 1.0, [&] { return unit.getLowFrequency(); }, 20000.0, 1.0, "20000.00Hz" },
        { 2, 0.0, [&] { return unit.getLowFrequency(); }, 50.0, 0.0, "50.00Hz" },
        { 3, 0.0, [&] { return unit.getLowQ(); }, resoLow, 0.0, "0%" },
        { 3, 1.0, [&] { return unit.getLowQ(); }, 5.0, 1.0, "100%" },
        { 4, 1.0, [&] { return unit.getHighFrequency(); }, 5250.0, 1.0, "5250.00Hz" },
        { 5, 0.5, [&] { return unit.getHighQ(); }, resoLow + 4.292999982833862 * 0.5, 0.5, "50%" },
    });

    fx::MultiCombinableTweak<2> sources;
    sources.setSourceValue (0.2, 0);
    sources.setSourceValue (0.8, 1);
    struct Case { int tweak; double value; };
    // Sources of 0.2 and 0.8 tell the rules apart: level adds them to 1.0, the two resonances
    // multiply to 0.16, and mode and both cutoffs average to 0.5.
    for (const auto& c : { Case { 0, 1.0 }, Case { 1, 0.5 }, Case { 3, 0.16 }, Case { 5, 0.16 }, Case { 2, 0.5 }, Case { 4, 0.5 } })
    {
        double result = 0.0;
        ASSERT_TRUE (filter->getCombinator (c.tweak)->combine (sources, &result)) << c.tweak;
        EXPECT_NEAR (result, c.value, 1.0e-12) << c.tweak;
    }
}

TEST (CatalogueBiFilter, FiltersTheBlockItselfWhateverTheBypassFlag)
{
    fxTestSupport::ScopedFxScratch scratch (256);
    core::Ref<fx::BiFilterFx> filter (new fx::BiFilterFx (std::make_unique<audio::BiFilterUnit>()));
    // The effect starts out bypassed and the flag is not cleared below, so the filtering measured
    // at the end happens in spite of it.
    ASSERT_TRUE (filter->isBypassed());
    filter->setParameterTweak (1, tweakOf (0.0)); // low-pass
    filter->setParameterTweak (2, tweakOf (0.0)); // at 50 Hz
    filter->prepare (unitSignals::unitSpec (44100.0, 256));
    auto signal = unitSignals::stereoSine (44100, 44100.0, 5000.0, 0.5f);
    unitSignals::renderStereo (*filter, signal, { 256 });
    // The first half second is left out so that the filter can settle. A sine with a peak of 0.5
    // has an RMS of about 0.35, so staying under 0.01 means the 5 kHz tone is nearly gone.
    EXPECT_LT (unitSignals::rowRms (signal.left, 22050, 44100), 0.01);
}

TEST (CatalogueRendering, PhaserRunsFromItsStartingBlockToItsStoppingBlock)
{
    fxTestSupport::ScopedFxScratch scratch (256);
    core::Ref<fx::PhaserFx> phaser (new fx::PhaserFx (std::make_unique<audio::PhaserUnit>()));
    auto& unit = phaser->getPhaserUnit();
    phaser->setBypassed (false);
    phaser->setParameterTweak (1, tweakOf (1.0));
    phaser->prepare (unitSignals::unitSpec (44100.0, 256));

    auto signal = unitSignals::stereoNoise (2048, 5);
    // A copy is needed because rendering overwrites signal. It serves as the reference and as the
    // same input for the second run.
    auto input = signal;
    unitSignals::renderStereo (*phaser, signal, { 256 });
    EXPECT_FALSE (unit.isEnabled());
    EXPECT_EQ (signal.left, input.left) << "a phaser that was never started passes the block";

    // Clearing bypass and preparing did not start the phaser; this request does. The enabled state
    // is read after a block has run, both here and for the stop below.
    phaser->requestPower (2);
    signal = input;
    unitSignals::renderStereo (*phaser, signal, { 256 });
    EXPECT_TRUE (unit.isEnabled());
    EXPECT_NE (signal.left, input.left);

    phaser->requestPower (0);
    fxTestSupport::processSilentBlock (*phaser, 256);
    EXPECT_FALSE (unit.isEnabled());
}

TEST (CatalogueRendering, LoopRollEngagesOnStartDisengagesOnStopAndIgnoresBypass)
{
    fxTestSupport::ScopedFxScratch scratch (256);
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    auto& unit = roll->getLoopRollUnit();
    ASSERT_TRUE (roll->isBypassed());
    roll->setParameterTweak (0, tweakOf (0.0)); // 10 ms = 441 samples
    roll->prepare (unitSignals::unitSpec (44100.0, 256));

    roll->requestPower (2);
    auto signal = unitSignals::stereoNoise (256 * 8, 9);
    const auto input = signal;
    unitSignals::renderStereo (*roll, signal, { 256 });
    EXPECT_TRUE (unit.isRolling());
    EXPECT_EQ (signal.left[100], input.left[100]) << "the first pass plays the audio as it came";
    // Sample 1500 lies beyond 3 x 441 = 1323, in the fourth pass, while sample 100 above lies
    // within the first 441.
    EXPECT_NE (signal.left[1500], input.left[1500]) << "later passes repeat the first 10 ms";

    roll->requestPower (0);
    auto after = unitSignals::stereoNoise (256, 10);
    const auto afterInput = after;
    unitSignals::renderStereo (*roll, after, { 256 });
    EXPECT_FALSE (unit.isRolling());
    // The first block after the stop request already equals its input exactly, so nothing of the
    // loop is faded out into it.
    EXPECT_EQ (after.left, afterInput.left);
}

TEST (CatalogueRendering, BeatTimesFollowATempoChangeOnlyWhileSyncIsOn)
{
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    auto& unit = roll->getLoopRollUnit();
    // Sets 10 + 5990 x 0.25 = 1507.5 ms.
    roll->setParameterTweak (0, tweakOf (0.25)); // set directly, as the session's rolls do
    roll->setBeatPeriod (250.0, false);
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 1507.5) << "sync is off: the tempo change leaves the length";

    const int sync = roll->findTweak ("LengthSyncOnBeat");
    ASSERT_EQ (roll->findTweak ("LengthBeatDivisions"), 3);
    // With sync off this write selects the beat division but leaves the unit's length alone. The
    // division takes effect once sync is switched on below.
    roll->setTweak (0, tweakOf (5.0 / 9.0)); // through its beat divisions: "1"
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 1507.5);
    roll->setBeatMultiple (1.0);
    // One beat of 250 ms times a multiple of 1 gives 250 ms, and from here a new beat period
    // reaches the unit at once.
    roll->setTweak (sync, tweakOf (1.0));
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 250.0);
    roll->setBeatPeriod (500.0, false);
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 500.0);

    roll->setTweak (sync, tweakOf (0.0));
    // 10 + 5990 x 0.5 = 3005 ms. The 1507.5 ms set directly at the start is not restored by a
    // round trip through sync.
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 3005.0) << "the listed free value: the length tweak is its beat divisions";
    roll->setBeatPeriod (400.0, false);
    EXPECT_DOUBLE_EQ (unit.getLengthMs(), 3005.0);
}
