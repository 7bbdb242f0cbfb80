/*
 * Checks the bi-filter, the phaser and the tremolo by rendering blocks in place and comparing them
 * with a dry copy, a formula written out here, or a second unit driven differently. The bi-filter
 * tests run once in each of two back-end modes, which the fixture sets before the test body makes
 * any unit; the phaser and tremolo tests run in whatever mode is current. Setters mostly act at
 * the next rendered block, and a bi-filter cut-off set once needs two blocks to arrive, so many
 * tests render a block or set the value twice first. The bounds tests pass their output through
 * checkedPeak, which reports bad samples itself.
 */
#include "effects/units/BiFilterUnit.h"
#include "effects/units/PhaserUnit.h"
#include "effects/units/TremoloUnit.h"
#include "effects/zelp/Backend.h"
#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

namespace filter_units_test
{
constexpr double pi = 3.141592653589793;
const double programRates[] = { 32000.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };

// The same seed gives the same block again, so two units can be fed equal input. One generator
// runs on through the channels, which therefore differ from each other.
juce::AudioBuffer<float> noise (int channels, int samples, unsigned seed, float level = 1.0f)
{
    juce::AudioBuffer<float> block (channels, samples);
    std::mt19937 generator (seed);
    std::uniform_real_distribution<float> draw (-level, level);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            block.setSample (c, i, draw (generator));
    return block;
}

juce::AudioBuffer<float> filled (int channels, int samples, float value)
{
    juce::AudioBuffer<float> block (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, samples);
    return block;
}

// Compares bits, not values: 0 and -0 count as different, and a NaN equals a NaN with the same
// bits. Channel count and length come from a, so b must be at least as large.
bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * static_cast<size_t> (a.getNumSamples())) != 0)
            return false;
    return true;
}

void render (audio::Unit& unit, juce::AudioBuffer<float>& block)
{
    // The holder only points at the caller's block, so the result overwrites the input. Copy the
    // block first if the dry signal is needed afterwards.
    audio::BlockHolder holder { &block };
    unit.process (holder);
}

/** Largest magnitude; fails the test on a NaN, an infinity or a subnormal value. */
float checkedPeak (const juce::AudioBuffer<float>& block)
{
    float peak = 0.0f;
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
        {
            const float x = block.getSample (c, i);
            EXPECT_TRUE (std::isfinite (x)) << "channel " << c << " sample " << i;
            EXPECT_TRUE (x == 0.0f || std::abs (x) >= std::numeric_limits<float>::min()) << "subnormal at " << i;
            // Stops at the first non-finite sample, so one failure does not turn into thousands,
            // and returns infinity so that the caller's upper limit fails as well.
            if (! std::isfinite (x))
                return std::numeric_limits<float>::infinity();
            peak = std::max (peak, std::abs (x));
        }
    return peak;
}

/** The resonant low-pass and high-pass of the audio cookbook, in direct form I with
    double history: an independent model of what the bi-filter's stages run. */
struct ReferenceBiquad
{
    void design (bool highPass, double f, double q, double fs)
    {
        const double w0 = 2.0 * pi * f / fs;
        const double alpha = std::sin (w0) / (2.0 * q);
        const double c = std::cos (w0);
        const double a0 = 1.0 + alpha;
        // Dividing by a0 here saves run() a division. At DC the low-pass has b0 + b1 + b2 = 2 (1 -
        // c) / a0 and 1 + a1 + a2 has the same value, so its gain there is exactly 1; the
        // high-pass reaches 1 at half the rate. The history is left as it is, so a fresh model is
        // needed for a fresh start.
        b0 = (highPass ? (1.0 + c) / 2.0 : (1.0 - c) / 2.0) / a0;
        b1 = (highPass ? -(1.0 + c) : 1.0 - c) / a0;
        b2 = b0;
        a1 = -2.0 * c / a0;
        a2 = (1.0 - alpha) / a0;
    }

    double run (double x)
    {
        const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        // The older values must move first; storing x in x1 before this line would lose the sample
        // that belongs in x2.
        x2 = x1;
        x1 = x;
        y2 = y1;
        y1 = y;
        return y;
    }

    // Until design() is called these taps pass the input straight through.
    double b0 = 1, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
};

/** Amplitude of the component at hz over the last `window` samples of a row. */
double amplitudeAt (const float* row, int length, int window, double hz, double fs)
{
    double s = 0.0, c = 0.0;
    for (int i = length - window; i < length; ++i)
    {
        // Correlating with both sine and cosine makes the result independent of the tone's phase.
        const double phase = 2.0 * pi * hz * i / fs;
        s += row[i] * std::sin (phase);
        c += row[i] * std::cos (phase);
    }
    // A sine of amplitude 0.5 over 48,000 samples sums to s = 12,000 and c = 0, which gives 2 *
    // 12000 / 48000 = 0.5. This is exact only if the window holds whole cycles, as one second does
    // for a tone at a whole number of hertz.
    return 2.0 * std::sqrt (s * s + c * c) / window;
}

/** Runs the tests of a fixture in both back-end modes, since the filters differ by mode. */
class UnitsInBothModes : public ::testing::TestWithParam<int>
{
protected:
    // Runs before the test body, so the units made there get filters of this mode. A failed ASSERT
    // here keeps the body from running in the wrong mode.
    void SetUp() override { ASSERT_TRUE (zelp::Backend::instance()->setMode (GetParam())); }
    // The back end is shared by the whole process, so it is initialised again instead of leaving
    // this test's mode to the next one.
    void TearDown() override { zelp::Backend::initialise(); }
};

// Both calls: the second makes the previous cut-off equal to the target, so the first
// block after a mode change is designed at the target itself rather than half-way.
void setLowCutoff (audio::BiFilterUnit& unit, double hz)
{
    unit.setLowFrequency (hz);
    unit.setLowFrequency (hz);
}

void setHighCutoff (audio::BiFilterUnit& unit, double hz)
{
    unit.setHighFrequency (hz);
    unit.setHighFrequency (hz);
}
} // namespace filter_units_test

using namespace filter_units_test;

// ---- bi-filter --------------------------------------------------------------------

using BiFilterUnitTest = UnitsInBothModes;
INSTANTIATE_TEST_SUITE_P (BackEndModes, BiFilterUnitTest, ::testing::Values (0, 1));

TEST_P (BiFilterUnitTest, ModeOffFromConstructionLeavesTheSignalUnchanged)
{
    for (const double fs : programRates)
    {
        audio::BiFilterUnit unit;
        unit.prepare ({ fs, 512 });
        // Three blocks in a row, because a stage that wrongly started to fade in would show in the
        // first block and one that stayed on would show in the later ones.
        for (int b = 0; b < 3; ++b)
        {
            auto block = noise (2, 512, static_cast<unsigned> (b + 1));
            const auto dry = block;
            render (unit, block);
            EXPECT_TRUE (identical (block, dry)) << fs;
        }
    }
}

TEST_P (BiFilterUnitTest, SwitchesCrossfadeWithinOneBlockFromDryToLowPassToHighPass)
{
    constexpr int n = 512;
    constexpr double fs = 48000.0;
    audio::BiFilterUnit unit;
    setLowCutoff (unit, 1000.0);
    unit.setLowQ (2.0);
    setHighCutoff (unit, 3000.0);
    unit.setHighQ (1.5);
    unit.prepare ({ fs, n });

    ReferenceBiquad lowPass[2], highPass[2];
    for (int c = 0; c < 2; ++c)
    {
        lowPass[c].design (false, 1000.0, 2.0, fs);
        highPass[c].design (true, 3000.0, 1.5, fs);
    }
    // The two ramps add up to 1 at each sample. With n = 512 the old signal has weight 1 at sample
    // 0, 0.5 at sample 256 and 1/512 at sample 511, so the new one is fully in from the next block
    // on.
    const auto fall = [] (int i) { return 1.0 - static_cast<double> (i) / n; };
    const auto rise = [] (int i) { return static_cast<double> (i) / n; };

    // Off to low-pass: the dry signal fades out while the low-passed one fades in.
    unit.setMode (audio::BiFilterUnit::modeLowPass);
    auto block = noise (2, n, 21);
    auto dry = block;
    render (unit, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double x = dry.getSample (c, i);
            // The low-pass is fed the full dry signal from the first sample; only its output is
            // faded. Its history is therefore already right when the next block uses it without a
            // fade.
            const double expected = x * fall (i) + lowPass[c].run (x) * rise (i);
            // The high-pass model runs although its output is dropped, because later blocks start
            // from the history it builds here. Its input is the dry part as it fades out, cast to
            // float as a sample in the block would be.
            highPass[c].run (static_cast<float> (x * fall (i)));
            ASSERT_NEAR (block.getSample (c, i), expected, 2e-5) << "channel " << c << " sample " << i;
        }
    EXPECT_EQ (unit.getLowStageState(), audio::BiFilterUnit::stageOn);
    EXPECT_EQ (unit.getHighStageState(), audio::BiFilterUnit::stageOff);

    // The next block is fully low-passed.
    block = noise (2, n, 22);
    dry = block;
    render (unit, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double x = dry.getSample (c, i);
            // Dropped again, but the switch to high-pass below starts from this history.
            highPass[c].run (x);
            ASSERT_NEAR (block.getSample (c, i), lowPass[c].run (x), 2e-5) << "channel " << c << " sample " << i;
        }

    // Low-pass to high-pass: the low-pass fades out, the high-passed signal fades in,
    // and no dry part remains.
    unit.setMode (audio::BiFilterUnit::modeHighPass);
    block = noise (2, n, 23);
    dry = block;
    render (unit, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
        {
            const double x = dry.getSample (c, i);
            // The rise is applied to the high-pass twice, once to its input and once to its
            // output. At sample 256 it filters x * 0.5 and its output is halved again, while the
            // low-pass, still fed the full x, is at half weight.
            const double expected = lowPass[c].run (x) * fall (i)
                                    + highPass[c].run (static_cast<float> (x * rise (i))) * rise (i);
            ASSERT_NEAR (block.getSample (c, i), expected, 2e-5) << "channel " << c << " sample " << i;
        }
    // Both states must have settled by the end of the one block that held the fade, not one block
    // later.
    EXPECT_EQ (unit.getLowStageState(), audio::BiFilterUnit::stageOff);
    EXPECT_EQ (unit.getHighStageState(), audio::BiFilterUnit::stageOn);

    block = noise (2, n, 24);
    dry = block;
    render (unit, block);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < n; ++i)
            ASSERT_NEAR (block.getSample (c, i), highPass[c].run (dry.getSample (c, i)), 2e-5) << "sample " << i;
}

TEST_P (BiFilterUnitTest, SwitchingOffFadesBackToTheDrySignal)
{
    constexpr int n = 256;
    audio::BiFilterUnit unit;
    unit.prepare ({ 44100.0, n });
    unit.setMode (audio::BiFilterUnit::modeHighPass);
    auto block = noise (2, n, 31);
    render (unit, block);
    // The next block carries the fade back to dry, so it cannot match its input. The block after
    // that must match to the bit.
    unit.setMode (audio::BiFilterUnit::modeOff);
    block = noise (2, n, 32);
    render (unit, block);
    EXPECT_EQ (unit.getHighStageState(), audio::BiFilterUnit::stageOff);
    block = noise (2, n, 33);
    const auto dry = block;
    render (unit, block);
    EXPECT_TRUE (identical (block, dry));
}

TEST_P (BiFilterUnitTest, CutoffsAtOrAboveHalfTheRateAreDesignedJustBelowIt)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (const double fs : programRates)
        for (const double requested : { fs * 0.5, std::floor (fs * 0.5) - 1.0, 30000.0, 1.0e6 })
        {
            audio::BiFilterUnit unit;
            setLowCutoff (unit, requested);
            setHighCutoff (unit, requested);
            unit.prepare ({ fs, 64 });
            unit.setMode (audio::BiFilterUnit::modeLowPass);
            auto block = noise (2, 64, 5);
            render (unit, block);
            // At 44.1 kHz the cap is 22,049 Hz, so a request for 30 kHz is lowered. At 96 kHz it
            // is 47,999 Hz and the same request stays as it is.
            const double cap = std::floor (fs * 0.5) - 1.0;
            EXPECT_EQ (unit.getLowDescriptor().frequency, std::min (requested, cap)) << fs << " " << requested;
            // The mode is low-pass, yet the high stage must have been designed as well, with the
            // same cap.
            EXPECT_EQ (unit.getHighDescriptor().frequency, std::min (requested, cap)) << fs << " " << requested;
            EXPECT_EQ (unit.getLowFrequency(), requested) << "the user's value is kept";
            checkedPeak (block);
        }
}

TEST_P (BiFilterUnitTest, ANewCutoffLandsHalfWayInTheFirstBlockAndFullyInTheNext)
{
    audio::BiFilterUnit unit;
    setLowCutoff (unit, 1000.0);
    unit.prepare ({ 44100.0, 128 });
    unit.setMode (audio::BiFilterUnit::modeLowPass);
    auto block = noise (2, 128, 6);
    render (unit, block);
    EXPECT_EQ (unit.getLowDescriptor().frequency, 1000.0);

    // Set only once on purpose: the first block is designed at (1000 + 2000) / 2 = 1500 Hz and the
    // next one at 2000 Hz.
    unit.setLowFrequency (2000.0);
    render (unit, block);
    EXPECT_EQ (unit.getLowDescriptor().frequency, 1500.0);
    render (unit, block);
    EXPECT_EQ (unit.getLowDescriptor().frequency, 2000.0);
}

TEST_P (BiFilterUnitTest, BlocksWhereNoControlMovedKeepTheirTaps)
{
    // What moves between the settled blocks, and whether the taps must be designed again.
    struct Case
    {
        const char* what;
        void (*move) (audio::BiFilterUnit&);
        bool redesigns;
    };
    const Case cases[] {
        { "nothing", [] (audio::BiFilterUnit&) {}, false },
        { "the same cut-off again", [] (audio::BiFilterUnit& u) { u.setLowFrequency (1000.0); }, false },
        { "the low cut-off", [] (audio::BiFilterUnit& u) { setLowCutoff (u, 1400.0); }, true },
        { "the low Q", [] (audio::BiFilterUnit& u) { u.setLowQ (0.9); }, true },
        { "the high cut-off", [] (audio::BiFilterUnit& u) { setHighCutoff (u, 5000.0); }, true },
    };
    for (const auto& c : cases)
    {
        // Both units get the same settings and the same input. Only the first one is touched
        // later, so any difference in their output comes from the move.
        audio::BiFilterUnit unit, steady;
        for (auto* u : { &unit, &steady })
        {
            setLowCutoff (*u, 1000.0);
            u->setLowQ (2.0);
            u->prepare ({ 44100.0, 256 });
            u->setMode (audio::BiFilterUnit::modeLowPass);
            // The first blocks contain the fade-in and the first design. After three of them the
            // design count stands still, which makes it a usable starting point.
            for (int b = 0; b < 3; ++b)
            {
                auto block = noise (2, 256, static_cast<unsigned> (b + 30));
                render (*u, block);
            }
        }
        const auto settled = unit.getDesignCount();
        c.move (unit);
        // One noise block is copied, so both units filter identical input, and each of the four
        // passes then filters the result of the one before.
        auto moved = noise (2, 256, 40), unmoved = moved;
        for (int b = 0; b < 4; ++b)
        {
            render (unit, moved);
            render (steady, unmoved);
        }
        if (c.redesigns)
            EXPECT_GT (unit.getDesignCount(), settled) << c.what;
        else
            EXPECT_EQ (unit.getDesignCount(), settled) << c.what;
        // Kept taps filter as the designed ones did: the unit that saw no move agrees to the bit.
        const bool heardMove = c.redesigns && std::strcmp (c.what, "the high cut-off") != 0;
        EXPECT_EQ (identical (moved, unmoved), ! heardMove) << c.what;
    }
}

TEST_P (BiFilterUnitTest, StaysBoundedAndFiniteAtEveryRateUnderSweepsAndSwitches)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (const double fs : programRates)
    {
        audio::BiFilterUnit unit;
        unit.setLowQ (5.0);
        unit.setHighQ (5.0);
        unit.prepare ({ fs, 512 });
        float peak = 0.0f;
        for (int b = 0; b < 200; ++b)
        {
            // Each run of 50 blocks climbs from 50 Hz by equal ratios to 50 * 400 = 20,000 Hz and
            // then drops back. At 32 kHz the top lies above the cap of 15,999 Hz, so the limit is
            // exercised too.
            const double sweep = 50.0 * std::pow (400.0, (b % 50) / 49.0);
            unit.setLowFrequency (sweep);
            unit.setHighFrequency (std::min (sweep, 5250.0));
            // The mode moves on every 7 blocks through 0, 1 and 2. As 7 does not divide 50, the
            // switches meet the sweep at changing cut-offs.
            if (b % 7 == 0)
                unit.setMode ((b / 7) % 3);
            auto block = noise (2, 512, static_cast<unsigned> (b + 100));
            render (unit, block);
            peak = std::max (peak, checkedPeak (block));
        }
        // Full-scale noise through a Q of 5 peaks near 3.5; the crossfades sum two
        // signals that add up to no more than the louder one here.
        EXPECT_LT (peak, 6.0f) << fs;
    }
}

TEST_P (BiFilterUnitTest, CutoffJumpsAcrossTheRangeStayNearTheSteadyLevel)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    // A resonant low-pass swept up to 20 kHz and thrown back to 50 Hz: stepping the taps
    // once per block would turn the signal held in the delay line into a burst at the new
    // resonance.
    for (const double fs : { 44100.0, 96000.0 })
    {
        audio::BiFilterUnit unit;
        unit.setLowQ (5.0);
        unit.setMode (audio::BiFilterUnit::modeLowPass);
        unit.prepare ({ fs, 512 });
        float peak = 0.0f;
        for (int b = 0; b < 300; ++b)
        {
            // At block 50 the cut-off falls from 20,000 to 50 Hz. A single call leaves the
            // half-way step in place, so that block is designed at 10,025 Hz and the large drop
            // follows in the one after it.
            unit.setLowFrequency (50.0 * std::pow (400.0, (b % 50) / 49.0));
            auto block = noise (2, 512, static_cast<unsigned> (b + 200));
            render (unit, block);
            peak = std::max (peak, checkedPeak (block));
        }
        // Full-scale noise through a Q of 5 peaks near 3.5 at any fixed cut-off; stepping
        // the taps per block gave bursts of 100 to 260.
        EXPECT_LT (peak, 6.0f) << fs;
    }
}

TEST_P (BiFilterUnitTest, ExtremeSettingsStayStable)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (const double fs : { 32000.0, 192000.0 })
        for (const double hz : { -100.0, 0.0, 0.5, 1.0e9 })
            for (const double q : { -1.0, 0.0, 1.0e-9, 100.0 })
            {
                audio::BiFilterUnit unit;
                setLowCutoff (unit, hz);
                setHighCutoff (unit, hz);
                unit.setLowQ (q);
                unit.setHighQ (q);
                unit.prepare ({ fs, 256 });
                unit.setMode (audio::BiFilterUnit::modeHighPass);
                for (int b = 0; b < 40; ++b)
                {
                    // A constant input is something a stable high-pass removes, so a level that
                    // keeps growing can only come from the filter itself.
                    auto block = filled (2, 256, 1.0f);
                    render (unit, block);
                    // The limit is deliberately loose, since it only has to tell ringing from
                    // running away. The test ends at the first bad combination, because the
                    // remaining blocks would repeat the failure.
                    if (checkedPeak (block) > 1.0e3f)
                    {
                        ADD_FAILURE() << fs << " Hz rate, cut-off " << hz << ", Q " << q;
                        return;
                    }
                }
            }
}

TEST_P (BiFilterUnitTest, SilenceAfterSoundNeverLeavesSubnormalOutput)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    audio::BiFilterUnit unit;
    setLowCutoff (unit, 200.0);
    unit.prepare ({ 48000.0, 512 });
    unit.setMode (audio::BiFilterUnit::modeLowPass);
    auto block = noise (2, 512, 7);
    render (unit, block);
    // 400 blocks of 512 are about 4.3 s at 48 kHz, long enough for the tail to fall through the
    // whole float range. checkedPeak looks at every block, since subnormals would show up on the
    // way down and not just at the end.
    for (int b = 0; b < 400; ++b)
    {
        block = filled (2, 512, 0.0f);
        render (unit, block);
        checkedPeak (block);
    }
    EXPECT_LT (block.getMagnitude (0, 512), 1.0e-20f) << "both channels";
}

TEST_P (BiFilterUnitTest, ASampleRateChangeKeepsTheUserSettings)
{
    audio::BiFilterUnit unit;
    setLowCutoff (unit, 800.0);
    unit.setLowQ (2.5);
    // One call is enough here, as only the stored value is read back and the high stage is not
    // heard.
    unit.setHighFrequency (3000.0);
    unit.setHighQ (1.2);
    unit.setLevel (0.7);
    unit.setMode (audio::BiFilterUnit::modeLowPass);
    unit.prepare ({ 44100.0, 256 });
    auto block = noise (2, 256, 8);
    render (unit, block);

    unit.prepare ({ 96000.0, 1024 });
    EXPECT_EQ (unit.getLowFrequency(), 800.0);
    EXPECT_EQ (unit.getLowQ(), 2.5);
    EXPECT_EQ (unit.getHighFrequency(), 3000.0);
    EXPECT_EQ (unit.getHighQ(), 1.2);
    EXPECT_EQ (unit.getLevel(), 0.7);
    EXPECT_EQ (unit.getMode(), audio::BiFilterUnit::modeLowPass);

    block = noise (2, 1024, 9);
    render (unit, block);
    EXPECT_EQ (unit.getLowDescriptor().sampleRate, 96000.0);
    // The first block after prepare must be designed at the cut-off itself: a new sample rate
    // starts no new half-way step.
    EXPECT_EQ (unit.getLowDescriptor().frequency, 800.0);
    EXPECT_EQ (unit.getLowDescriptor().q, 2.5);
    EXPECT_EQ (unit.getLowStageState(), audio::BiFilterUnit::stageOn);
}

TEST_P (BiFilterUnitTest, BlockSizesDoNotChangeTheResult)
{
    // A steady low-pass gives the same samples whether the signal comes in one block,
    // in uneven smaller ones, or in blocks above the prepared size.
    auto whole = noise (2, 2048, 10);
    const auto input = whole;
    audio::BiFilterUnit reference;
    setLowCutoff (reference, 700.0);
    reference.setMode (audio::BiFilterUnit::modeLowPass);
    reference.prepare ({ 44100.0, 2048 });
    // The fade-in spans the first block, so its slope depends on the block's length. Spending it
    // on 64 samples of silence leaves the stage fully on, with empty history, before the compared
    // signal begins.
    auto warm = filled (2, 64, 0.0f);
    render (reference, warm);
    render (reference, whole);

    for (const int prepared : { 2048, 256 })
    {
        audio::BiFilterUnit unit;
        setLowCutoff (unit, 700.0);
        unit.setMode (audio::BiFilterUnit::modeLowPass);
        unit.prepare ({ 44100.0, prepared });
        auto warmAgain = filled (2, 64, 0.0f);
        render (unit, warmAgain);
        // The sizes add up to 2048. The last two, 512 and 1142, are larger than the prepared 256,
        // and each part must still equal the single-block result exactly.
        const int sizes[] = { 1, 37, 256, 100, 512, 1142 };
        int start = 0;
        for (const int size : sizes)
        {
            juce::AudioBuffer<float> part (2, size);
            for (int c = 0; c < 2; ++c)
                part.copyFrom (c, 0, input, c, start, size);
            render (unit, part);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < size; ++i)
                    ASSERT_EQ (part.getSample (c, i), whole.getSample (c, start + i)) << prepared << " at " << start + i;
            start += size;
        }
        // Catches an edit to the sizes that would leave part of the signal unchecked.
        ASSERT_EQ (start, 2048);
    }
}

TEST_P (BiFilterUnitTest, ProcessingDoesNotAllocate)
{
    audio::BiFilterUnit unit;
    unit.prepare ({ 48000.0, 512 });
    auto block = noise (2, 512, 11);
    // Rendered before the counter is made, so that work done once in the first block is not
    // counted.
    render (unit, block);
    quelbrane_testing::AllocationCounter counter;
    for (int b = 0; b < 12; ++b)
    {
        // Goes through every mode, so the counted blocks include fades as well as new designs.
        unit.setMode (b % 3);
        unit.setLowFrequency (100.0 * (b + 1));
        unit.setHighQ (1.0 + b * 0.3);
        render (unit, block);
    }
    EXPECT_EQ (counter.count(), 0);
}

TEST_P (BiFilterUnitTest, ReleasedItPassesAudioUntilPreparedAgain)
{
    audio::BiFilterUnit unit;
    unit.prepare ({ 44100.0, 128 });
    unit.setMode (audio::BiFilterUnit::modeLowPass);
    auto block = noise (2, 128, 12);
    render (unit, block);
    unit.release();
    block = noise (2, 128, 13);
    const auto dry = block;
    render (unit, block);
    EXPECT_TRUE (identical (block, dry));
    // The mode is not set again, so the low-pass must return from prepare alone. The block still
    // holds the dry noise here, because the released unit passed it on unchanged.
    unit.prepare ({ 44100.0, 128 });
    render (unit, block);
    EXPECT_FALSE (identical (block, dry));
}

// ---- phaser -----------------------------------------------------------------------

namespace filter_units_test
{
/** The phaser's steady response with a frozen sweep: six first-order all-passes of
    coefficient a, the chain's output fed back one sample later, mixed with the dry signal. */
double phaserGain (double a, double feedback, double mix, double hz, double fs)
{
    // One sample of delay at this frequency, as a point on the unit circle; the formulas below
    // evaluate the transfer functions there.
    const std::complex<double> delay = std::polar (1.0, -2.0 * pi * hz / fs);
    // An all-pass has magnitude 1 at any frequency and only turns the phase. Without feedback a
    // mix of 1 therefore gives a gain of 1, and notches appear only when the dry signal is mixed
    // in.
    const std::complex<double> stage = (-a + delay) / (1.0 - a * delay);
    const std::complex<double> chain = std::pow (stage, 6);
    // The extra delay in the denominator is the one sample that the fed-back output arrives late;
    // without it the peaks would sit at other frequencies.
    const std::complex<double> wet = chain / (1.0 - feedback * chain * delay);
    return std::abs ((1.0 - mix) + mix * wet);
}
} // namespace filter_units_test

TEST (PhaserUnit, DisabledItLeavesTheBlockUntouched)
{
    audio::PhaserUnit unit;
    unit.prepare ({ 44100.0, 512 });
    auto block = noise (2, 512, 40);
    const auto dry = block;
    render (unit, block);
    EXPECT_TRUE (identical (block, dry));

    unit.setEnabled (true);
    render (unit, block);
    unit.setEnabled (false);
    block = noise (2, 512, 41);
    const auto dryAgain = block;
    // The first block after switching off must already be dry to the bit, so there is no fade out
    // here, unlike in the bi-filter.
    render (unit, block);
    EXPECT_TRUE (identical (block, dryAgain));
    EXPECT_EQ (unit.getRunState(), 0);
}

TEST (PhaserUnit, MixZeroOutputsTheDrySignalAtEveryRate)
{
    for (const double fs : programRates)
    {
        audio::PhaserUnit unit;
        unit.setMix (0.0);
        unit.setEnabled (true);
        unit.prepare ({ fs, 512 });
        for (int b = 0; b < 4; ++b)
        {
            auto block = noise (2, 512, static_cast<unsigned> (50 + b));
            const auto dry = block;
            render (unit, block);
            // The phaser is enabled and running, so the dry path must scale by exactly 1 and the
            // wet path must add exactly nothing.
            EXPECT_TRUE (identical (block, dry)) << fs;
        }
    }
}

TEST (PhaserUnit, AFrozenSweepGivesTheAllPassChainsResponse)
{
    struct Case { double feedback; double mix; double hz; };
    const Case cases[] = {
        { 0.0, 1.0, 300.0 }, { 0.0, 1.0, 4000.0 },
        { 0.0, 0.5, 200.0 }, { 0.0, 0.5, 1000.0 }, { 0.0, 0.5, 2500.0 }, { 0.0, 0.5, 9000.0 },
        { 0.5, 0.5, 200.0 }, { 0.5, 0.5, 1000.0 }, { 0.5, 0.5, 2500.0 },
        { -0.7, 0.8, 700.0 }, { 0.9, 0.3, 1500.0 },
    };
    constexpr double fs = 48000.0;
    constexpr int length = 96000;
    for (const auto& c : cases)
    {
        audio::PhaserUnit unit;
        // A rate of 0 holds the sweep at its starting phase, so the all-pass coefficient stays
        // constant and a steady response exists.
        unit.setRate (0.0);
        unit.setMinFrequency (400.0);
        unit.setMaxFrequency (4000.0);
        unit.setFeedback (c.feedback);
        unit.setMix (c.mix);
        unit.setEnabled (true);
        unit.prepare ({ fs, length });

        juce::AudioBuffer<float> block (2, length);
        for (int i = 0; i < length; ++i)
            for (int ch = 0; ch < 2; ++ch)
                block.setSample (ch, i, static_cast<float> (0.5 * std::sin (2.0 * pi * c.hz * i / fs)));
        render (unit, block);

        // Sine at phase 0: d sits in the middle of the range.
        const float d = (0.0f + 1.0f) * (4000.0f / 24000.0f - 400.0f / 24000.0f) * 0.5f + 400.0f / 24000.0f;
        // d is (0.16667 - 0.01667) * 0.5 + 0.01667 = 0.09167, the middle of the range as a
        // fraction of half the rate, and so a is about 0.832.
        const double a = (1.0f - d) / (d + 1.0f);
        const double expected = phaserGain (a, c.feedback, c.mix, c.hz, fs);
        // The block lasts 2 s and only its second half is measured, which leaves one second for
        // the feedback to settle. Dividing by the input amplitude of 0.5 turns the level into a
        // gain.
        const double measured = amplitudeAt (block.getReadPointer (0), length, 48000, c.hz, fs) / 0.5;
        EXPECT_NEAR (measured, expected, 2e-3 + expected * 1e-3) << "feedback " << c.feedback << " mix " << c.mix << " at " << c.hz << " Hz";
    }
}

TEST (PhaserUnit, StaysBoundedAtEveryRateEvenWithFullFeedback)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (const double fs : programRates)
    {
        audio::PhaserUnit unit;
        unit.setEnabled (true);
        unit.setRate (5.0);
        unit.prepare ({ fs, 512 });
        float peak = 0.0f;
        for (int b = 0; b < 100; ++b)
        {
            auto block = noise (2, 512, static_cast<unsigned> (b + 60));
            render (unit, block);
            peak = std::max (peak, checkedPeak (block));
        }
        // Feedback 0.5 and mix 0.5: at most 0.5 + 0.5 / (1 - 0.5) in steady state.
        EXPECT_LT (peak, 2.0f) << fs;

        // At full feedback the loop would integrate a constant input without bound.
        unit.setFeedback (1.0);
        // The peak is carried over from the noise part, so the limit below covers both.
        for (int b = 0; b < 400; ++b)
        {
            // At DC each all-pass has a gain of (1 - a) / (1 - a) = 1, so the whole chain returns
            // the input and the feedback alone decides how far the loop builds up. That makes a
            // constant the hardest input for it.
            auto block = filled (2, 512, 1.0f);
            render (unit, block);
            peak = std::max (peak, checkedPeak (block));
        }
        // Steady state at DC: 0.5 + 0.5 / (1 - maxFeedback); the moving sweep overshoots
        // that a little.
        EXPECT_LE (peak, static_cast<float> (0.5 + 0.5 / (1.0 - audio::PhaserUnit::maxFeedback)) * 1.25f) << fs;
        EXPECT_EQ (unit.getFeedback(), 1.0) << "the user's value is kept";
    }
}

TEST (PhaserUnit, SilenceAfterSoundEndsInExactZeros)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    audio::PhaserUnit unit;
    unit.setEnabled (true);
    unit.setFeedback (0.9);
    unit.prepare ({ 44100.0, 512 });
    auto block = noise (2, 512, 70);
    render (unit, block);
    // 800 blocks are about 9.3 s. A plain decay would creep through the subnormal range, so
    // reaching exact zeros without one on the way means that the tail is cut off while it is still
    // a normal number.
    for (int b = 0; b < 800; ++b)
    {
        block = filled (2, 512, 0.0f);
        render (unit, block);
        checkedPeak (block);
    }
    EXPECT_EQ (block.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_EQ (block.getMagnitude (1, 0, 512), 0.0f);
}

TEST (PhaserUnit, ASampleRateChangeKeepsTheUserSettings)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    audio::PhaserUnit unit;
    unit.setFeedback (0.3);
    unit.setMix (0.8);
    unit.setMinFrequency (200.0);
    unit.setMaxFrequency (6000.0);
    unit.setRate (2.0);
    unit.setEnabled (true);
    unit.prepare ({ 44100.0, 256 });
    auto block = noise (2, 256, 80);
    render (unit, block);
    unit.prepare ({ 192000.0, 256 });
    EXPECT_EQ (unit.getFeedback(), 0.3);
    EXPECT_EQ (unit.getMix(), 0.8);
    EXPECT_EQ (unit.getMinFrequency(), 200.0);
    EXPECT_EQ (unit.getMaxFrequency(), 6000.0);
    EXPECT_EQ (unit.getRate(), 2.0);
    EXPECT_TRUE (unit.isEnabled());
    block = noise (2, 256, 81);
    render (unit, block);
    // With feedback 0.3 and mix 0.8 the steady gain is at most 0.2 + 0.8 / 0.7, about 1.34, so 3
    // leaves room for the moving sweep and the new rate.
    EXPECT_LT (checkedPeak (block), 3.0f);
}

TEST (PhaserUnit, EachStereoChannelIsWhatTheChannelAloneGives)
{
    // The stereo phaser sweeps once for both channels; each must come out as a phaser given
    // that channel alone makes it, through changes of rate, range, feedback and mix, blocks
    // that end inside a slice and a restart.
    audio::PhaserUnit stereo, left, right;
    for (auto* unit : { &stereo, &left, &right })
    {
        unit->setRate (3.0);
        unit->setFeedback (0.7);
        unit->setEnabled (true);
        unit->prepare ({ 44100.0, 512 });
    }
    const int sizes[] { 512, 77, 512, 31, 300 };
    for (int b = 0; b < 40; ++b)
    {
        const int n = sizes[b % 5];
        // All three units get the same calls before the same block, so their sweeps stay in step
        // and only the channel layout differs.
        for (auto* unit : { &stereo, &left, &right })
        {
            if (b % 8 == 3)
                unit->setRate (0.5 + b);
            if (b % 8 == 5)
            {
                // The range narrows from 200 to 8950 Hz at block 5 down to 520 to 8630 Hz at block
                // 37, so the minimum stays below the maximum.
                unit->setMinFrequency (150.0 + 10.0 * b);
                unit->setMaxFrequency (9000.0 - 10.0 * b);
                unit->setMix (0.25 + 0.01 * b);
            }
            // Off for block 20 alone, so block 21 has to restart all three units from the same
            // state.
            unit->setEnabled (b != 20);
        }
        auto block = noise (2, n, static_cast<unsigned> (b));
        juce::AudioBuffer<float> leftBlock (1, n), rightBlock (1, n);
        leftBlock.copyFrom (0, 0, block, 0, 0, n);
        // The right channel becomes channel 0 of its own mono block, which is why it is compared
        // with index 0 below.
        rightBlock.copyFrom (0, 0, block, 1, 0, n);
        render (stereo, block);
        render (left, leftBlock);
        render (right, rightBlock);
        ASSERT_EQ (std::memcmp (block.getReadPointer (0), leftBlock.getReadPointer (0), sizeof (float) * static_cast<size_t> (n)), 0) << b;
        ASSERT_EQ (std::memcmp (block.getReadPointer (1), rightBlock.getReadPointer (0), sizeof (float) * static_cast<size_t> (n)), 0) << b;
    }
}

TEST (PhaserUnit, ProcessingDoesNotAllocate)
{
    audio::PhaserUnit unit;
    unit.setEnabled (true);
    unit.prepare ({ 48000.0, 512 });
    auto block = noise (2, 512, 90);
    render (unit, block);
    quelbrane_testing::AllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        unit.setRate (0.5 + b);
        unit.setMinFrequency (100.0 + b);
        // The fifth block is rendered while disabled, so the count also covers stopping and
        // starting again.
        unit.setEnabled (b != 4);
        render (unit, block);
    }
    EXPECT_EQ (counter.count(), 0);
}

// ---- tremolo ----------------------------------------------------------------------

TEST (TremoloUnit, DepthZeroLeavesTheSignalBitExact)
{
    for (const double fs : programRates)
        for (int shape = 0; shape < 4; ++shape)
            for (const bool invert : { false, true })
            {
                audio::TremoloUnit unit;
                unit.setShape (shape);
                unit.setRate (7.0);
                unit.setDepth (0.0);
                unit.setInvert (invert);
                unit.prepare ({ fs, 512 });
                for (int b = 0; b < 3; ++b)
                {
                    // 500 samples are 15 slices of 32 and 20 left over, so a partly filled slice
                    // at the end of the block is covered too.
                    auto block = noise (2, 500, static_cast<unsigned> (b + 1));
                    const auto dry = block;
                    render (unit, block);
                    ASSERT_TRUE (identical (block, dry)) << fs << " shape " << shape;
                }
            }
}

TEST (TremoloUnit, GainFollowsTheSelectedShapeFromSliceToSlice)
{
    // At 32 kHz a 32-sample slice is exactly 1 ms, so slice k ends at k ms.
    constexpr double fs = 32000.0;
    constexpr double rate = 3.0;
    constexpr double depth = 0.6;
    // Uses the generators themselves for the wave values. The test thus checks the phase, the
    // depth, the inversion and the ramp, not the wave shapes.
    const auto shapeValue = [] (int shape, double phase) {
        switch (shape)
        {
            case 0: return mofx::SquareLfoGenerator().value (phase);
            case 1: return mofx::SineLfoGenerator().value (phase);
            case 2: return mofx::TriangleLfoGenerator().value (phase);
            default: return mofx::SawtoothLfoGenerator().value (phase);
        }
    };
    for (int shape = 0; shape < 4; ++shape)
        for (const bool invert : { false, true })
        {
            audio::TremoloUnit unit;
            unit.setShape (shape);
            unit.setRate (rate);
            unit.setDepth (depth);
            unit.setInvert (invert);
            unit.prepare ({ fs, 1024 });

            // The first slice ramps away from a gain of 1, the value a prepared unit starts with.
            double lastGain = 1.0;
            for (int b = 0; b < 20; ++b)
            {
                auto block = filled (2, 1024, 1.0f);
                render (unit, block);
                for (int slice = 0; slice < 32; ++slice)
                {
                    // A block of 1024 samples lasts 32 ms. The gain belongs to the end of the
                    // slice, hence the added 1: slice 0 of block 0 aims at the value for 1 ms,
                    // where the phase is 0.003.
                    const double t = b * 32.0 + slice + 1.0;
                    const double phase = std::fmod (t * rate / 1000.0, 1.0);
                    const double v = shapeValue (shape, phase);
                    // With a depth of 0.6 the gain runs from 0.4 to 1, and a wave value of 0.5
                    // gives 0.7. Inverting mirrors the wave within that range, so the gain still
                    // does not exceed 1.
                    const double gain = 1.0 - depth + (invert ? 1.0 - v : v) * depth;
                    for (int j = 0; j < 32; ++j)
                    {
                        // The ramp starts at the old gain and stops one step short of the new one:
                        // sample 31 is 31/32 of the way, and the next slice begins exactly on the
                        // target.
                        const double expected = lastGain + (gain - lastGain) * j / 32.0;
                        ASSERT_NEAR (block.getSample (1, slice * 32 + j), expected, 2e-6)
                            << "shape " << shape << " invert " << invert << " at " << t << " ms";
                    }
                    lastGain = gain;
                }
            }
        }
}

TEST (TremoloUnit, TheDefaultRateRunsWithoutASetterCall)
{
    audio::TremoloUnit unit;
    unit.prepare ({ 48000.0, 480 });
    float lowest = 1.0f, highest = 0.0f;
    // 200 blocks of 10 ms give the LFO 2 s to reach both of its ends.
    for (int b = 0; b < 200; ++b)
    {
        auto block = filled (1, 480, 1.0f);
        render (unit, block);
        // Sample 479 is the last one of a slice, still one ramp step short of its target. Reading
        // exactly 0.5 and 1 there means that the gain rests at these levels rather than just
        // passing them.
        lowest = std::min (lowest, block.getSample (0, 479));
        highest = std::max (highest, block.getSample (0, 479));
    }
    EXPECT_EQ (lowest, 0.5f);
    EXPECT_EQ (highest, 1.0f);
}

TEST (TremoloUnit, EveryChannelOfTheBlockIsModulatedAndNothingExceedsTheInput)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (const double fs : programRates)
    {
        audio::TremoloUnit unit;
        unit.setShape (audio::TremoloUnit::shapeSine);
        unit.setRate (11.0);
        unit.setDepth (1.0);
        unit.prepare ({ fs, 512 });
        for (int b = 0; b < 50; ++b)
        {
            // Three channels, so a unit that handled only a stereo pair would leave the last one
            // untouched.
            auto block = noise (3, 512, static_cast<unsigned> (b + 3));
            const auto dry = block;
            render (unit, block);
            checkedPeak (block);
            for (int c = 0; c < 3; ++c)
                for (int i = 0; i < 512; ++i)
                    ASSERT_LE (std::abs (block.getSample (c, i)), std::abs (dry.getSample (c, i))) << fs;
            if (b == 10)
            {
                // An untouched block would also satisfy the limit above, so one block is checked
                // for an actual change.
                EXPECT_FALSE (identical (block, dry));
            }
        }
    }
}

TEST (TremoloUnit, PrepareRestartsTheClockAndKeepsTheUserSettings)
{
    audio::TremoloUnit unit;
    unit.setShape (audio::TremoloUnit::shapeTriangle);
    unit.setRate (4.0);
    unit.setDepth (0.8);
    unit.setInvert (true);
    unit.prepare ({ 44100.0, 441 });
    auto block = noise (2, 441, 4);
    render (unit, block);
    // 441 samples at 44.1 kHz are 10 ms. The clock adds up floating-point steps, hence the small
    // tolerance, while the reset values below are compared exactly.
    EXPECT_NEAR (unit.getClockMs(), 10.0, 1e-9);

    unit.prepare ({ 88200.0, 882 });
    EXPECT_EQ (unit.getClockMs(), 0.0);
    EXPECT_EQ (unit.getLastGain(), 1.0);
    EXPECT_EQ (unit.getShape(), audio::TremoloUnit::shapeTriangle);
    EXPECT_EQ (unit.getRate(), 4.0);
    EXPECT_EQ (unit.getDepth(), 0.8);
    EXPECT_TRUE (unit.getInvert());
    block = noise (2, 882, 5);
    render (unit, block);
    EXPECT_NEAR (unit.getClockMs(), 10.0, 1e-9);

    // A number past the last shape is limited to the sawtooth instead of being stored as given.
    unit.setShape (9);
    EXPECT_EQ (unit.getShape(), audio::TremoloUnit::shapeSawtooth);
    unit.release();
    EXPECT_EQ (unit.getClockMs(), 0.0);
}

TEST (TremoloUnit, ProcessingDoesNotAllocate)
{
    audio::TremoloUnit unit;
    unit.prepare ({ 48000.0, 512 });
    auto block = noise (2, 512, 6);
    render (unit, block);
    quelbrane_testing::AllocationCounter counter;
    for (int b = 0; b < 8; ++b)
    {
        // Goes through all four shapes twice while the rate changes as well, so no change of wave
        // may allocate.
        unit.setShape (b % 4);
        unit.setRate (1.0 + b);
        render (unit, block);
    }
    EXPECT_EQ (counter.count(), 0);
}
