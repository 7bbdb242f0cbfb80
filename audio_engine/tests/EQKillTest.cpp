/*
 * Checks that killing a band silences it, that the change is free of clicks, and that the bands
 * together leave the signal unchanged when none is killed. Most tests render tones through a
 * processor, switch a kill or a knob from a callback given the block number, and compare tone
 * levels between stretches of blocks. The kill is exercised through the whole equaliser and
 * through the kill processor alone, which takes its state from a preset it is given. Further tests
 * cover the band equaliser's gains and filters, blocks longer than prepared for, and a mode change
 * during playback. Fixtures set the shared back end's mode and restore it.
 */
#include "audio_engine/processors/EQAudioProcessor.h"
#include "audio_engine/tests/StripTestSupport.h"
#include "effects/zelp/Backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace vorx;
using namespace vorx::stripfixtures;

namespace
{
constexpr double killRate = 44100.0;
constexpr int killBlock = 512;

/** Runs each test in the optimised back end's mode, as the program does. */
class KillInProgramMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Read before the mode is changed, so TearDown has the right value to restore even if the
        // assertion stops the test.
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (1));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::int32_t previousMode = 0;
};

/** A frequency well inside each band: the equaliser's centres for "DJM EQ + ISO KILLS",
    the middle of the isolator's bands for "ISOLATOR". */
double killProbe (int mode, int band)
{
    const double djm[] = { 70.0, 1000.0, 12000.0 }, isolator[] = { 25.0, 1200.0, 18000.0 };
    return mode == 3 ? isolator[band] : djm[band];
}

// The level of the tone on the left channel from startBlock up to, but not including, endBlock.
// Blocks 20 to 60 mean 20480 samples starting at sample 10240.
double killSegmentLevel (const juce::AudioBuffer<float>& audio, int startBlock, int endBlock, double frequency)
{
    const int start = startBlock * killBlock;
    return toneAmplitude (audio.getReadPointer (0, start), (endBlock - startBlock) * killBlock, frequency, killRate);
}

struct KillCase
{
    int mode, band;
    bool byKnob = false; // the knob turned to 0 instead of the kill switch
};

std::string describeKill (const ::testing::TestParamInfo<KillCase>& info)
{
    return "Mode" + std::to_string (info.param.mode) + "Band" + std::to_string (info.param.band) + (info.param.byKnob ? "ByKnob" : "BySwitch");
}

// Both ways must lead to the same silence. Knob 0.5 is the unity position, so restoring by knob
// returns the band to the level it had before.
void setKilled (EQAudioProcessor& eq, const KillCase& c, bool killed)
{
    if (c.byKnob)
        eq.setGainNormalised (c.band, killed ? 0.0f : 0.5f);
    else
        eq.setKill (c.band, killed);
}

class EqualiserKill : public KillInProgramMode, public ::testing::WithParamInterface<KillCase>
{
};
} // namespace

// In mode 2 the floor gain of 0.0501 is only about 26 dB down, so reaching 40 dB takes the removal
// of the band as well as the equaliser's cut.
TEST_P (EqualiserKill, RemovesItsBandAtLeastFortyDecibels)
{
    const auto c = GetParam();
    const double frequency = killProbe (c.mode, c.band);
    const auto input = makeTones ({ { frequency, 0.5f } }, killRate, 60 * killBlock);

    EQAudioProcessor open (2);
    open.setMode (c.mode);
    open.prepareToPlay (killRate, killBlock);
    const auto heard = renderThrough (open, input, killBlock);

    EQAudioProcessor killed (2);
    killed.setMode (c.mode);
    // Set before prepareToPlay, so this covers a band that is killed from the start; switching
    // during playback has its own test.
    setKilled (killed, c, true);
    killed.prepareToPlay (killRate, killBlock);
    const auto silenced = renderThrough (killed, input, killBlock);

    // The first 20 blocks are skipped in both renderings so that the filters have settled.
    const double drop = toDecibels (killSegmentLevel (silenced, 20, 60, frequency) / killSegmentLevel (heard, 20, 60, frequency));
    EXPECT_LE (drop, -40.0) << "at " << frequency << " Hz";
}

TEST_P (EqualiserKill, KillsAndRestoresWithoutAClick)
{
    const auto c = GetParam();
    const double frequency = killProbe (c.mode, c.band);
    constexpr float amplitude = 0.5f;
    const auto input = makeTones ({ { frequency, amplitude } }, killRate, 100 * killBlock);

    EQAudioProcessor eq (2);
    eq.setMode (c.mode);
    eq.prepareToPlay (killRate, killBlock);
    const auto output = renderThrough (eq, input, killBlock, [&] (int block) {
        if (block == 30)
            setKilled (eq, c, true);
        if (block == 60)
            setKilled (eq, c, false);
    });

    // A one-block fade may add the band's level spread over the block to a step; a click
    // is a step of the order of the level itself.
    const float steady = largestStep (output.getReadPointer (0, 10 * killBlock), 20 * killBlock);
    // Covers blocks 29 to 69 and so both switches, at 30 and 60, while the steady stretch covers
    // blocks 10 to 29. For a 70 Hz tone the steady step is about 0.005 and the fade may add 0.5 /
    // 512, about 0.001; a cut at the tone's peak would step by about 0.5.
    const float transitions = largestStep (output.getReadPointer (0, 29 * killBlock), 41 * killBlock);
    EXPECT_LE (transitions, steady + amplitude / killBlock + 1.0e-5f) << "steady step " << steady;

    const double open = killSegmentLevel (output, 10, 30, frequency);
    // Starts five blocks after the switch, which leaves time for the fade and for the filters to
    // ring out.
    EXPECT_LE (toDecibels (killSegmentLevel (output, 35, 60, frequency) / open), -40.0);
    EXPECT_NEAR (toDecibels (killSegmentLevel (output, 70, 100, frequency) / open), 0.0, 0.05);
}

// Turning the knob to 0 is covered for the low and mid bands, the switch for all three.
INSTANTIATE_TEST_SUITE_P (KillModels, EqualiserKill,
                          ::testing::Values (KillCase { 2, 0 }, KillCase { 2, 1 }, KillCase { 2, 2 }, KillCase { 3, 0 }, KillCase { 3, 1 }, KillCase { 3, 2 },
                                             KillCase { 2, 0, true }, KillCase { 2, 1, true }, KillCase { 3, 0, true }, KillCase { 3, 1, true }),
                          describeKill);

TEST_F (KillInProgramMode, TheKillSwitchOnABandAlreadyAtItsFloorKeepsItSilent)
{
    // "DJM EQ + ISO KILLS": the knob at 0 already removes the band; the switch must not
    // bring it back for a block.
    EQAudioProcessor eq (2);
    eq.setMode (2);
    eq.setLowGainNormalised (0.0f);
    eq.prepareToPlay (killRate, killBlock);
    const auto input = makeTones ({ { 70.0, 0.5f } }, killRate, 40 * killBlock);
    const auto output = renderThrough (eq, input, killBlock, [&] (int block) {
        if (block == 10)
            eq.setLowKill (true);
        if (block == 20)
            eq.setLowKill (false);
    });
    // Takes the peak and not a tone's average, so that even one block of returning sound would
    // show. The limit is 1% of the input, 40 dB down, and the span from block 2 to the end
    // includes both switches.
    EXPECT_LE (output.getMagnitude (0, 2 * killBlock, 38 * killBlock), 0.5f * 0.01f);
}

namespace
{
// One band of one processor. The probe and the block size belong together: an eighth of a block
// must hold a full period of the probe, as 1024 samples do for 60 Hz, whose period is 735.
struct FadeCase
{
    bool killProcessor; // the kill processor alone, else the isolator equaliser
    int band;
    double probe;
    int blockSize;
};

std::string describeFade (const ::testing::TestParamInfo<FadeCase>& info)
{
    return std::string (info.param.killProcessor ? "KillProcessor" : "Isolator") + "Band" + std::to_string (info.param.band);
}

class OneBlockFade : public KillInProgramMode, public ::testing::WithParamInterface<FadeCase>
{
};
} // namespace

TEST_P (OneBlockFade, AKilledBandFadesOutOverOneBlockIsSkippedThenFadesBackIn)
{
    const auto c = GetParam();
    // Only the kill state is read from the preset by the kill processor; the isolator
    // equaliser is driven through its column equaliser.
    DJM2000EQISOPreset killPreset;
    // Holds a pointer to the preset, which is therefore declared first and destroyed last.
    EQKillAudioProcessor killer (2, 3, &killPreset);
    EQAudioProcessor isolator (2);
    isolator.setMode (3);
    juce::AudioProcessor& processor = c.killProcessor ? static_cast<juce::AudioProcessor&> (killer) : isolator;
    const auto setKill = [&] (bool kill) {
        // Changes only the preset and calls nothing on the processor, which must notice the new
        // state by itself at its next block.
        if (c.killProcessor)
            killPreset.applyGain (c.band, 1.0f, kill);
        else
            isolator.setKill (c.band, kill);
    };
    processor.prepareToPlay (killRate, c.blockSize);

    const int a = c.blockSize;
    const auto input = makeTones ({ { c.probe, 0.5f } }, killRate, 40 * a);
    const auto output = renderThrough (processor, input, a, [&] (int block) {
        if (block == 10)
            setKill (true);
        if (block == 20)
            setKill (false);
    });

    const auto level = [&] (int startSample, int length) { return toneAmplitude (output.getReadPointer (0, startSample), length, c.probe, killRate); };
    // Blocks 2 to 9, after the start and before the kill at block 10.
    const double open = level (2 * a, 8 * a);
    // The fade is linear over the block: the peak of each eighth of it (which holds a whole
    // period), against the level heard before, lies within the ramp's travel over that
    // eighth, give or take the other bands' leakage.
    const int eighth = a / 8;
    // The highest sample of one eighth of a block, as a fraction of the open level. With a whole
    // period inside, the positive peak of the tone is certain to be included.
    const auto relativePeak = [&] (int block, int part) {
        return juce::FloatVectorOperations::findMaximum (output.getReadPointer (0, block * a + part * eighth), eighth) / open;
    };
    // Other bands at 29 dB down contribute about 0.035 of the level, which this margin covers.
    constexpr double leakage = 0.05;
    for (int part = 0; part < 8; ++part)
    {
        // For part 3 the fade-out must peak between 0.45 and 0.675, and the fade-in between 0.325
        // and 0.55. An abrupt switch, or a fade over more than one block, falls outside these
        // limits.
        const double outPeak = relativePeak (10, part), inPeak = relativePeak (20, part);
        EXPECT_GE (outPeak, 1.0 - (part + 1) / 8.0 - leakage) << "fading out, part " << part;
        EXPECT_LE (outPeak, 1.0 - part / 8.0 + leakage) << "fading out, part " << part;
        EXPECT_GE (inPeak, part / 8.0 - leakage) << "fading in, part " << part;
        EXPECT_LE (inPeak, (part + 1) / 8.0 + leakage) << "fading in, part " << part;
    }
    // Blocks 11 to 19, where the killed band is skipped. The limit is looser than 40 dB because
    // these probes let more of the neighbouring bands through.
    EXPECT_LE (toDecibels (level (11 * a, 9 * a) / open), -25.0);
    EXPECT_NEAR (toDecibels (level (22 * a, 18 * a) / open), 0.0, 0.05);
}

// Probes inside each band, where the other bands leak 29 dB or more below it, and blocks
// long enough for an eighth of one to hold a whole period.
INSTANTIATE_TEST_SUITE_P (Bands, OneBlockFade,
                          ::testing::Values (FadeCase { false, 0, 60.0, 8192 }, FadeCase { false, 1, 1200.0, 512 }, FadeCase { false, 2, 12000.0, 512 },
                                             FadeCase { true, 0, 60.0, 8192 }, FadeCase { true, 1, 1200.0, 512 }, FadeCase { true, 2, 12000.0, 512 }),
                          describeFade);

namespace
{
struct FlatSumCase
{
    const char* name;
    int mode;             // 3 the isolator equaliser, 2 the DJM equaliser and its kill processor
    std::int32_t backEnd; // the back end mode the filters are made and designed in
    double lowHz, highHz; // the isolator's band frequencies (0: the model's own)
    int blockSize;
};

// The back end's mode comes from the case and is set before the test body creates its equaliser,
// so the filters are made and designed in that mode.
class UnkilledBandsSumFlat : public ::testing::TestWithParam<FlatSumCase>
{
protected:
    void SetUp() override
    {
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam().backEnd));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::int32_t previousMode = 0;
};

/** The largest distance in dB from 0 of the magnitude of the impulse response's spectrum
    at 400 frequencies spread evenly in octaves from 10 Hz to 21 kHz. */
double largestDeviationDecibels (const float* response, int length, double rate)
{
    double largest = 0.0;
    for (int k = 0; k < 400; ++k)
    {
        // Runs from 10 Hz at k = 0 to 21000 Hz at k = 399, just under half the sample rate. Points
        // spaced in octaves do not fall on the bins of a fast transform, so each one is summed
        // directly over the response.
        const double frequency = 10.0 * std::pow (21000.0 / 10.0, k / 399.0);
        std::complex<double> sum;
        for (int n = 0; n < length; ++n)
            sum += static_cast<double> (response[n]) * std::polar (1.0, -juce::MathConstants<double>::twoPi * frequency * n / rate);
        largest = std::max (largest, std::abs (toDecibels (std::abs (sum))));
    }
    return largest;
}
} // namespace

TEST_P (UnkilledBandsSumFlat, TheSpectrumOfTheImpulseResponseStaysAtTheInputsLevel)
{
    const auto c = GetParam();
    EQAudioProcessor eq (2);
    eq.setMode (c.mode);
    // Leaves the model's own frequencies in place when the case gives 0.
    if (c.lowHz > 0.0)
    {
        eq.setLowFrequency (c.lowHz);
        eq.setHighFrequency (c.highHz);
    }
    eq.prepareToPlay (killRate, c.blockSize);

    constexpr int length = 16384;
    juce::AudioBuffer<float> impulse (2, length);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    // The spectrum of an impulse response is the frequency response itself, so one rendering
    // checks the whole range. Cutting it off at 16384 samples is valid only if the tail is
    // negligible, which is checked first.
    const auto response = renderThrough (eq, impulse, c.blockSize);
    // The response has died away long before the end.
    EXPECT_LE (response.getMagnitude (0, length - 1024, 1024), 1.0e-7f);
    EXPECT_LE (largestDeviationDecibels (response.getReadPointer (0), length, killRate), 0.01);
    // Both channels received the same impulse, so they must agree exactly; a difference would mean
    // that filter state or coefficients are not the same on both sides.
    for (int i = 0; i < length; ++i)
        ASSERT_EQ (response.getSample (0, i), response.getSample (1, i)) << i;
}

// The crossed case puts the low frequency, 6000 Hz, above the high one, 700 Hz, and the sum must
// still be flat. Block sizes 333 and 127 do not divide the length, so the rendering does not fall
// into whole blocks.
INSTANTIATE_TEST_SUITE_P (
    Table, UnkilledBandsSumFlat,
    ::testing::Values (FlatSumCase { "IsolatorOptimised", 3, 1, 0.0, 0.0, 512 }, FlatSumCase { "IsolatorGeneric", 3, 0, 0.0, 0.0, 512 },
                       FlatSumCase { "IsolatorOddBlocks", 3, 1, 0.0, 0.0, 333 },
                       FlatSumCase { "IsolatorMovedBands", 3, 1, 90.0, 9000.0, 512 },
                       FlatSumCase { "IsolatorCrossedBands", 3, 0, 6000.0, 700.0, 127 },
                       FlatSumCase { "KillProcessorOptimised", 2, 1, 0.0, 0.0, 512 }, FlatSumCase { "KillProcessorGeneric", 2, 0, 0.0, 0.0, 64 }),
    [] (const ::testing::TestParamInfo<FlatSumCase>& info) { return std::string (info.param.name); });

TEST_F (KillInProgramMode, EachIsolatorBandAloneIsSixDecibelsDownAtItsCrossovers)
{
    // Linkwitz-Riley crossovers at the low and high bands' frequencies (250 and 4,800 Hz):
    // a band alone passes half the amplitude there and all of it well inside its range.
    const struct
    {
        int band;
        // Half the amplitude is 20 * log10(0.5) = -6.02 dB, and two such bands in phase add up to
        // the full level. The mid band has a wider tolerance: at 1100 Hz fourth-order crossovers
        // on both sides take about 0.05 dB together.
        double frequency, decibels, tolerance;
    } cases[] = { { 0, 250.0, -6.02, 0.05 }, { 0, 40.0, 0.0, 0.05 },   { 1, 250.0, -6.02, 0.1 }, { 1, 1100.0, 0.0, 0.1 },
                  { 1, 4800.0, -6.02, 0.1 }, { 2, 4800.0, -6.02, 0.05 }, { 2, 19000.0, 0.0, 0.05 } };
    for (const auto& c : cases)
    {
        EQAudioProcessor eq (2);
        eq.setMode (3);
        // Kills the two other bands, so only the one under test is heard.
        for (int other = 0; other < 3; ++other)
            eq.setKill (other, other != c.band);
        eq.prepareToPlay (killRate, killBlock);
        const auto input = makeTones ({ { c.frequency, 0.25f } }, killRate, 60 * killBlock);
        const auto output = renderThrough (eq, input, killBlock);
        EXPECT_NEAR (toDecibels (killSegmentLevel (output, 20, 60, c.frequency) / 0.25), c.decibels, c.tolerance)
            << "band " << c.band << " at " << c.frequency << " Hz";
    }
}

TEST (KillProcessor, SumsAtUnityAndRemovesAKilledBand)
{
    DJM2000EQISOPreset preset;
    EQKillAudioProcessor killer (2, 3, &preset);
    EXPECT_EQ (killer.getName(), "Equalizer");
    killer.prepareToPlay (killRate, killBlock);
    const auto input = makeTones ({ { 1200.0, 0.25f } }, killRate, 40 * killBlock);
    const auto whole = renderThrough (killer, input, killBlock);
    EXPECT_NEAR (toDecibels (killSegmentLevel (whole, 20, 40, 1200.0) / 0.25), 0.0, 0.01);

    // The mid band at its floor counts as killed.
    preset.applyMidGain (1.0f, true);
    killer.prepareToPlay (killRate, killBlock);
    const auto killed = renderThrough (killer, input, killBlock);
    EXPECT_LE (toDecibels (killSegmentLevel (killed, 20, 40, 1200.0) / 0.25), -40.0);
}

// setBandGain takes the gain first and the band second. Band 3 is the first index past the end;
// it, 6 and -1 must leave all three gains at their initial third.
TEST (BandEqualiser, IgnoresBandGainsOutsideItsBands)
{
    ClassicEQPreset preset;
    EqualizerAudioProcessor equaliser (2, 3, &preset);
    EXPECT_EQ (equaliser.getName(), "Equalizer");
    EXPECT_FLOAT_EQ (equaliser.getBandGain (1), 1.0f / 3.0f);
    equaliser.setBandGain (0.5f, -1);
    equaliser.setBandGain (0.5f, 6);
    equaliser.setBandGain (0.5f, 3);
    for (int band = 0; band < 3; ++band)
        EXPECT_FLOAT_EQ (equaliser.getBandGain (band), 1.0f / 3.0f);
    equaliser.setBandGain (0.5f, 2);
    EXPECT_EQ (equaliser.getBandGain (2), 0.5f);
}

TEST (BandEqualiser, RebuiltFiltersPassAudioUnchangedUntilTheirNextBand)
{
    ClassicEQPreset preset;
    EqualizerAudioProcessor equaliser (2, 3, &preset);
    equaliser.prepareToPlay (killRate, killBlock);
    const auto input = makeTones ({ { 2000.0, 0.25f } }, killRate, 8 * killBlock);

    auto& descriptor = *preset.getBandDescriptor (1);
    // The order matters: applyMidGain writes the gain into the descriptor held here by reference,
    // design works out the coefficients from it, and setBand hands the result to the equaliser.
    preset.applyMidGain (2.0f, false);
    zelp::IIRFilter::design (descriptor);
    equaliser.setBand (descriptor, static_cast<float> (descriptor.gain), 1);
    const auto boosted = renderThrough (equaliser, input, killBlock);
    // The preset squares the knob gain of 2, so the tone rises from 0.25 to 0.25 * 4 = 1.
    EXPECT_NEAR (killSegmentLevel (boosted, 4, 8, 2000.0), 1.0, 0.01);

    equaliser.rebuildFilters();
    const auto passed = renderThrough (equaliser, input, killBlock);
    // Exact from the first sample, so neither the old coefficients nor their state may survive the
    // rebuild.
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (passed.getSample (1, i), input.getSample (1, i)) << i;
}

TEST_F (KillInProgramMode, BlocksLongerThanPreparedRenderAsIfPreparedForThem)
{
    const auto input = makeTones ({ { 90.0, 0.3f }, { 1500.0, 0.2f }, { 9000.0, 0.1f } }, killRate, 30 * 1000);
    juce::AudioBuffer<float> outputs[2];
    // Both equalisers receive blocks of 1000 samples, but the second was prepared for 256. Gains
    // and kills change between blocks, so a fade or ramp that ran over 256-sample parts instead of
    // the whole block would make the outputs differ.
    const int prepared[] = { 1000, 256 };
    for (int i = 0; i < 2; ++i)
    {
        EQAudioProcessor eq (2);
        eq.setMode (3);
        eq.prepareToPlay (killRate, prepared[i]);
        outputs[i] = renderThrough (eq, input, 1000, [&] (int block) {
            eq.setLowGainNormalised (0.3f + 0.02f * static_cast<float> (block % 10));
            // Kills the high band at blocks 3, 10, 17 and 24 and restores it one block later, so
            // fades in both directions are compared.
            eq.setHighKill (block % 7 == 3);
        });
    }
    for (int i = 0; i < input.getNumSamples(); ++i)
        ASSERT_EQ (outputs[0].getSample (0, i), outputs[1].getSample (0, i)) << i;
}

TEST_F (KillInProgramMode, AModeChangeTakesEffectWholeAtTheNextBlock)
{
    EQAudioProcessor eq (2);
    eq.prepareToPlay (killRate, killBlock);
    const auto input = makeTones ({ { 1200.0, 0.25f } }, killRate, 40 * killBlock);
    const auto output = renderThrough (eq, input, killBlock, [&] (int block) {
        if (block == 10)
        {
            // Mode and kill change together between two blocks, with no new prepareToPlay. The
            // kill must apply to the new model.
            eq.setMode (3);
            eq.setMidKill (true);
        }
    });
    EXPECT_NEAR (killSegmentLevel (output, 2, 10, 1200.0), 0.25, 0.001);
    EXPECT_LE (toDecibels (killSegmentLevel (output, 12, 40, 1200.0) / 0.25), -40.0);
    // The level checks leave out blocks 10 and 11, where the switch happens; this loop covers them
    // too and catches filters that become unstable there.
    for (int i = 0; i < output.getNumSamples(); ++i)
        ASSERT_TRUE (std::isfinite (output.getSample (0, i))) << i;
}
