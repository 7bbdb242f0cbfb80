/*
 * Holds the equaliser's four models to a gain law restated in the tests. A table gives each
 * model's knob gains, and helper functions turn a mode, band, knob and kill into the expected
 * descriptor gain and the expected level at the band's centre. One group of tests renders tones
 * and compares levels in decibels; others read the preset's descriptors directly. The rest cover
 * mode selection, change notification and when a new setting reaches the descriptor. Tests whose
 * result depends on the back end's mode share a fixture that sets it and puts it back.
 */
#include "audio_engine/processors/EQAudioProcessor.h"
#include "audio_engine/tests/StripTestSupport.h"
#include "effects/zelp/Backend.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vorx;
using namespace vorx::stripfixtures;

namespace
{
constexpr double lawRate = 44100.0;
constexpr int lawBlock = 512;

/** The band laws and knob mappings of the four models, restated from the models' table. */
struct LawModel
{
    // Knob gains at positions 0, 0.5 and 1, indexed by band: low, mid, high. Positions between
    // them are interpolated linearly.
    float atZero[3], atHalf[3], atOne[3];
    // Compared with the knob gain before mode 0 squares it, so 0.1 there means a descriptor gain
    // of 0.01. In mode 3 it is not a lower limit but the point below which the gain falls faster.
    float floor;
    double centres[3]; // where each band is measured
};

// Indexed by mode number, so the order of the rows matters. Modes 1 and 2 share their numbers;
// they differ in what happens to a band at its floor.
const LawModel lawModels[4] = {
    { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 1.4f, 2.0f, 2.0f }, 0.1f, { 200.0, 2000.0, 5000.0 } },
    { { 0.0501f, 0.0501f, 0.0501f }, { 1.0f, 1.0f, 1.0f }, { 2.0f, 2.0f, 2.0f }, 0.0501f, { 70.0, 1000.0, 12000.0 } },
    { { 0.0501f, 0.0501f, 0.0501f }, { 1.0f, 1.0f, 1.0f }, { 2.0f, 2.0f, 2.0f }, 0.0501f, { 70.0, 1000.0, 12000.0 } },
    // The isolator's bands are measured well inside each band, where the others leak
    // 48 dB or more below it.
    { { 0.0f, 0.0f, 0.0f }, { 1.0f, 1.0f, 1.0f }, { 2.0f, 2.0f, 2.0f }, 0.05f, { 25.0, 1200.0, 18000.0 } },
};

// Two straight lines that meet at knob 0.5, where the result is exactly atHalf. On mode 0's low
// band, knob 0.75 gives 1 + 2 * 0.25 * 0.4 = 1.2.
float lawKnobGain (int mode, int band, float knob)
{
    const auto& m = lawModels[mode];
    if (knob < 0.5f)
        return m.atZero[band] + 2.0f * knob * (m.atHalf[band] - m.atZero[band]);
    return m.atHalf[band] + 2.0f * (knob - 0.5f) * (m.atOne[band] - m.atHalf[band]);
}

/** The band descriptor's gain by the model's law. */
double lawDescriptorGain (int mode, int band, float knob, bool kill)
{
    const double g = lawKnobGain (mode, band, knob);
    const double floor = lawModels[mode].floor;
    // Below the floor the isolator's gain falls with the cube of the knob gain, and the two pieces
    // meet at 0.05. Knob 0.01 gives g = 0.02, so the result is 0.4 * 0.4 * 0.02 = 0.0032; only a
    // kill or a knob at 0 reaches 0.
    if (mode == 3)
        return kill ? 0.0 : g > floor ? g : (g / floor) * (g / floor) * g;
    // A kill in these models means the floor, not silence. Mode 0 squares afterwards: knob 0.1
    // gives 0.2 and then 0.04, while a kill gives 0.1 and then 0.01.
    const double floored = (kill || g <= floor) ? floor : g;
    return mode == 0 ? floored * floored : floored;
}

/** The response at the band's centre: a peaking band (and an isolator band) gives its
    descriptor gain there; a shelf gives the square root, halfway to its plateau in dB. */
double lawCentreResponse (int mode, int band, float knob, bool kill)
{
    const double gain = lawDescriptorGain (mode, band, knob, kill);
    const bool shelf = mode == 0 && band != 1;
    return shelf ? std::sqrt (gain) : gain;
}

/** The amplitude of a tone at the frequency after the equaliser, measured over the last
    half of one second. */
double renderedToneLevel (EQAudioProcessor& eq, double frequency)
{
    const int length = static_cast<int> (lawRate);
    const auto input = makeTones ({ { frequency, 0.25f } }, lawRate, length);
    const auto output = renderThrough (eq, input, lawBlock);
    // The first half second is left out so that the filters' start-up does not colour the level.
    const int half = length / 2;
    return toneAmplitude (output.getReadPointer (1, half), half, frequency, lawRate);
}

/** Runs each test in the optimised back end's mode, as the program does (the isolator's
    cascaded low- and high-pass filters are fourth order only there). */
class EqualiserInProgramMode : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The back end is one shared instance, so its mode outlives the test. It is saved before
        // the assertion, which lets TearDown restore the right value even when setMode fails.
        previousMode = zelp::Backend::instance()->getMode();
        ASSERT_TRUE (zelp::Backend::instance()->setMode (1));
    }
    void TearDown() override { zelp::Backend::instance()->setMode (previousMode); }

    std::int32_t previousMode = 0;
};

struct LawCase
{
    int mode, band;
    float knob;
    bool kill;
};

// GoogleTest needs unique names made of letters, digits and underscores, hence the knob in whole
// hundredths. The suffix separates the two cases at knob 0.75: Mode0Band2Knob75 and
// Mode0Band2Knob75Killed.
std::string describeLaw (const ::testing::TestParamInfo<LawCase>& info)
{
    const auto& c = info.param;
    return "Mode" + std::to_string (c.mode) + "Band" + std::to_string (c.band) + "Knob" + std::to_string (static_cast<int> (c.knob * 100.0f))
           + (c.kill ? "Killed" : "");
}

class EqualiserGainLaw : public EqualiserInProgramMode, public ::testing::WithParamInterface<LawCase>
{
};

// Yields 60 cases: six per band for modes 0 and 1, four per band for modes 2 and 3. None expects a
// level of 0, which would have no finite value in decibels.
std::vector<LawCase> renderedLawCases()
{
    std::vector<LawCase> cases;
    for (int mode = 0; mode < 4; ++mode)
        for (int band = 0; band < 3; ++band)
        {
            // Below the floor "DJM EQ + ISO KILLS" removes the band (a kill test), and the
            // isolator's floor region lies under the other bands' leakage.
            const std::vector<float> knobs = mode == 0 || mode == 1 ? std::vector<float> { 0.0f, 0.1f, 0.25f, 0.75f, 1.0f }
                                             : mode == 2            ? std::vector<float> { 0.1f, 0.25f, 0.75f, 1.0f }
                                                                    : std::vector<float> { 0.25f, 0.4f, 0.75f, 1.0f };
            for (float knob : knobs)
                cases.push_back ({ mode, band, knob, false });
            if (mode < 2)
                cases.push_back ({ mode, band, 0.75f, true });
        }
    return cases;
}
} // namespace

TEST_P (EqualiserGainLaw, TheBandCentreFollowsTheModelsLaw)
{
    const auto c = GetParam();
    const double centre = lawModels[c.mode].centres[c.band];

    // An equaliser of the same model at its default settings gives the reference, so the input's
    // amplitude and whatever the model does at rest cancel out of the ratio.
    EQAudioProcessor flat (2);
    flat.setMode (c.mode);
    flat.prepareToPlay (lawRate, lawBlock);
    const double reference = renderedToneLevel (flat, centre);

    EQAudioProcessor eq (2);
    eq.setMode (c.mode);
    eq.prepareToPlay (lawRate, lawBlock);
    // Set after prepareToPlay, so the change has to reach the filters while audio is being
    // rendered.
    eq.setGainNormalised (c.band, c.knob);
    eq.setKill (c.band, c.kill);
    const double measured = renderedToneLevel (eq, centre) / reference;

    const double expected = lawCentreResponse (c.mode, c.band, c.knob, c.kill);
    EXPECT_NEAR (toDecibels (measured), toDecibels (expected), 0.1) << "at " << centre << " Hz";
}

INSTANTIATE_TEST_SUITE_P (ModesBandsAndKnobs, EqualiserGainLaw, ::testing::ValuesIn (renderedLawCases()), describeLaw);

TEST_F (EqualiserInProgramMode, TWClassicKnobsGiveTheDescriptorGainsOfTheirLaw)
{
    // Knob 0 / 0.5 / 1: 0.01 / 1 / 1.96 on the low band, 0.01 / 1 / 4 on the others; a
    // knob at 0 attenuates to 0.01, never to 0.
    const struct
    {
        int band;
        float knob;
        double gain;
    } cases[] = { { 0, 0.0f, 0.01 }, { 0, 0.5f, 1.0 }, { 0, 1.0f, 1.96 }, { 1, 0.0f, 0.01 }, { 1, 0.5f, 1.0 },
                  { 1, 1.0f, 4.0 },  { 2, 0.0f, 0.01 }, { 2, 0.5f, 1.0 }, { 2, 1.0f, 4.0 } };
    for (const auto& c : cases)
    {
        EQAudioProcessor eq (2);
        // No mode is set, so this also relies on a new equaliser starting in mode 0. The expected
        // gains are squares of the knob gains, such as 1.4 * 1.4 = 1.96.
        eq.setGainNormalised (c.band, c.knob);
        eq.prepareToPlay (lawRate, lawBlock);
        EXPECT_NEAR (eq.getPreset().getBandDescriptor (c.band)->gain, c.gain, 1.0e-6) << c.band << " " << c.knob;
    }
}

TEST_F (EqualiserInProgramMode, EveryModelSetsItsDescriptorsByItsLaw)
{
    // Knobs 0.01 and 0.02 are there for the isolator: they give 0.02 and 0.04, both under its 0.05
    // floor. No audio is rendered, so prepareToPlay alone must bring the descriptors up to date.
    for (int mode = 0; mode < 4; ++mode)
        for (int band = 0; band < 3; ++band)
            for (float knob : { 0.0f, 0.01f, 0.02f, 0.1f, 0.3f, 0.5f, 0.6f, 1.0f })
                for (bool kill : { false, true })
                {
                    SCOPED_TRACE (testing::Message() << "mode " << mode << " band " << band << " knob " << knob << " kill " << kill);
                    EQAudioProcessor eq (2);
                    eq.setMode (mode);
                    eq.setGainNormalised (band, knob);
                    eq.setKill (band, kill);
                    eq.prepareToPlay (lawRate, lawBlock);
                    auto& preset = eq.getPreset();
                    const auto& d = *preset.getBandDescriptor (band);
                    const double gain = lawDescriptorGain (mode, band, knob, kill);
                    EXPECT_NEAR (d.gain, gain, 1.0e-6 * std::max (1.0, gain));

                    if (mode == 1 || mode == 2)
                    {
                        // The quality follows the gain in dB: boost or cut coefficient times it.
                        const double boost[] = { 0.0193, 0.0241, 0.0267 }, cut[] = { -0.0143, -0.02, -0.014 };
                        const double decibels = 20.0 * std::log10 (gain);
                        // Both branches come out positive, since a cut has negative decibels and a
                        // negative coefficient. On the mid band a gain of 2 gives 0.0241 * 6.02 =
                        // 0.145. Unity needs its own value because 0 dB would give a quality of 0.
                        const double q = gain == 1.0 ? 1.0 : gain > 1.0 ? boost[band] * decibels : cut[band] * decibels;
                        EXPECT_NEAR (d.q, q, 1.0e-6);
                    }
                    if (mode == 3 && band == 1)
                    {
                        EXPECT_NEAR (d.q, 0.155, 1.0e-7);
                    }

                    // Mode 0 never reports a floor, although its gain stops at 0.01. Mode 3
                    // reports one only at a gain of exactly 0, and modes 1 and 2 at 0.0501.
                    const bool atFloor = mode == 3 ? gain == 0.0 : mode == 0 ? false : std::abs (gain - lawModels[mode].floor) < 1.0e-7;
                    EXPECT_EQ (preset.isBandAtFloor (band), atFloor);
                }
}

TEST (EqualiserModes, NamesCountAndFallBackToTheClassicModel)
{
    const char* names[] = { "TW classic", "DJM", "DJM EQ + ISO KILLS", "ISOLATOR" };
    EXPECT_EQ (EQAudioProcessor::getNumModes(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (EQAudioProcessor::getModeName (i), names[i]);
    EXPECT_EQ (EQAudioProcessor::getModeName (4), "");
    EXPECT_EQ (EQAudioProcessor::getModeName (-1), "");

    EQAudioProcessor eq (2);
    EXPECT_EQ (eq.getName(), "EQGain");
    const struct
    {
        int requested, mode;
        bool split, kills;
        double lowFrequency;
    } cases[] = { { 1, 1, false, false, 70.0 }, { 2, 2, false, true, 70.0 }, { 3, 3, true, false, 250.0 }, { 7, 0, false, false, 200.0 }, { -2, 0, false, false, 200.0 } };
    // The same equaliser runs through the rows in order. Request 7 arrives while mode 3 is active,
    // so it must fall back to mode 0 and not keep the current one, and the low frequency must
    // return from 250 to 200 Hz.
    for (const auto& c : cases)
    {
        eq.setMode (c.requested);
        EXPECT_EQ (eq.getMode(), c.mode);
        auto& preset = eq.getPreset();
        EXPECT_EQ (preset.getMode(), c.mode);
        EXPECT_EQ (preset.isBandSplit(), c.split);
        EXPECT_EQ (preset.hasKills(), c.kills);
        EXPECT_EQ (eq.getFrequency (0), c.lowFrequency);
    }
}

TEST (EqualiserSetters, StoreMarkAndNotifyOnlyOnAChange)
{
    EQAudioProcessor eq (2);
    ChangeCounter counter;
    eq.addChangeListener (&counter);

    // Unchanged values: the defaults of "TW classic".
    eq.setLowGain (1.0f);
    eq.setMidKill (false);
    eq.setHighFrequency (5000.0);
    eq.setLowQ (std::nextafter (0.9999, 2.0)); // within 2^-52 of the stored quality
    // Change messages are delivered asynchronously, so a count of 0 means nothing until the queue
    // has been emptied.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (counter.calls, 0);

    // Each value must differ from the one stored, or no message comes. Normalised frequencies
    // scale by 22050 Hz, so 0.25 gives 5512.5. The cast of 0.01f matters because the comparison is
    // exact and that float is not the double 0.01.
    const struct
    {
        std::function<void()> set;
        std::function<bool()> check;
    } changes[] = {
        { [&] { eq.setLowGain (0.5f); }, [&] { return eq.getGain (0) == 0.5f; } },
        { [&] { eq.setMidKill (true); }, [&] { return eq.getKill (1); } },
        { [&] { eq.setHighQNormalised (0.5f); }, [&] { return eq.getQ (2) == 0.2 + 2.8 * 0.5; } },
        { [&] { eq.setMidFrequencyNormalised (0.25f); }, [&] { return eq.getFrequency (1) == 0.25 * 22050.0; } },
        { [&] { eq.setHighFrequencyNormalised (0.5f); }, [&] { return eq.getFrequency (2) == 0.5 * 22050.0; } },
        { [&] { eq.setLowFrequencyNormalised (0.01f); }, [&] { return eq.getFrequency (0) == static_cast<double> (0.01f) * 22050.0; } },
        { [&] { eq.setMidGainNormalised (1.0f); }, [&] { return eq.getGain (1) == 2.0f && eq.getGainNormalised (1) == 1.0f; } },
    };
    for (const auto& change : changes)
    {
        const int before = counter.calls;
        change.set();
        EXPECT_TRUE (change.check());
        // Waits after each setter, because messages still pending would merge into one callback
        // and the count would fall short.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls == before + 1; }));
    }
    // The counter is declared after the equaliser and so is destroyed first; it must not stay
    // registered.
    eq.removeChangeListener (&counter);
}

TEST_F (EqualiserInProgramMode, AFrequencyOrQualityChangeIsDesignedAtTheNextBlock)
{
    EQAudioProcessor eq (2);
    eq.prepareToPlay (48000.0, lawBlock);
    eq.setMidGainNormalised (1.0f);
    eq.setMidFrequency (3000.0);
    eq.setMidQ (2.0);
    juce::AudioBuffer<float> block (2, lawBlock);
    block.clear();
    juce::MidiBuffer midi;
    // The setters ran after prepareToPlay, so this block is what carries them into the descriptor.
    // Silence will do, as only the descriptor is read; its gain is the knob gain 2 squared.
    eq.processBlock (block, midi);
    const auto& d = *eq.getPreset().getBandDescriptor (1);
    EXPECT_EQ (d.frequency, 3000.0);
    EXPECT_EQ (d.q, 2.0);
    EXPECT_EQ (d.sampleRate, 48000.0);
    EXPECT_EQ (d.gain, 4.0);
}
