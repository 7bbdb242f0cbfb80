/*
 * Checks a unit that adds band-passed noise to a scaled input, running each test in two backend
 * modes. Because the noise depends on a seed, two units with equal seeds and settings can be
 * rendered with different inputs or block splits and compared sample by sample. Other tests
 * measure power around the band, check limits at extreme settings, and confirm that settings
 * survive a rate change and that processing does not allocate. Settings may be made before or
 * after prepare.
 */
#include "effects/units/NoiseUnit.h"
#include "effects/units/tests/UnitSignals.h"
#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace unitSignals;

namespace noise_unit_test
{
// A suite of its own, so that the instantiation at the end can run these tests once for each mode.
class NoiseUnitInBothModes : public UnitsInEachBackendMode
{
};

// Takes the signal by value and returns the rendered copy, so a caller can still compare against
// its input. The unit keeps its state between calls.
StereoSignal noiseUnitOutput (audio::NoiseUnit& unit, StereoSignal input, const std::vector<int>& blocks = { 512 })
{
    renderStereo (unit, input, blocks);
    return input;
}
} // namespace noise_unit_test

using namespace noise_unit_test;

TEST_P (NoiseUnitInBothModes, TheDefaultDryLevelReplacesTheInputByNoise)
{
    audio::NoiseUnit quiet (1234u);
    audio::NoiseUnit loud (1234u);
    quiet.prepare (unitSpec (44100.0, 512));
    loud.prepare (unitSpec (44100.0, 512));

    const auto fromSilence = noiseUnitOutput (quiet, StereoSignal (20000));
    const auto fromLoud = noiseUnitOutput (loud, stereoNoise (20000, 5));
    // Identical output from silence and from noise shows that no input leaks through at the
    // default dry level.
    EXPECT_EQ (fromLoud.left, fromSilence.left);
    EXPECT_EQ (fromLoud.right, fromSilence.right);
    // Two silent outputs would also be equal, so this makes sure there is noise to compare.
    EXPECT_GT (rowRms (fromSilence.left, 5000, 20000), 1.0e-3);
    EXPECT_TRUE (stereoAllFinite (fromSilence));
}

TEST_P (NoiseUnitInBothModes, ADryLevelOfOneKeepsTheInputAndAddsTheSameNoise)
{
    audio::NoiseUnit quiet (77u);
    audio::NoiseUnit loud (77u);
    // Both units need identical settings as well as the same seed, or their noise would differ and
    // the subtraction below would mean nothing.
    for (auto* unit : { &quiet, &loud })
    {
        unit->prepare (unitSpec (48000.0, 512));
        unit->setDryLevel (1.0);
        unit->setBandFrequency (2000.0);
        unit->setNoiseLevel (0.5);
    }
    const auto input = stereoSine (20000, 48000.0, 440.0, 0.8f);
    const auto noiseOnly = noiseUnitOutput (quiet, StereoSignal (20000));
    const auto mixed = noiseUnitOutput (loud, input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.size(); ++i)
            ASSERT_NEAR (mixed.row (c)[static_cast<std::size_t> (i)] - input.row (c)[static_cast<std::size_t> (i)],
                         noiseOnly.row (c)[static_cast<std::size_t> (i)], 1.0e-6)
                << c << " at " << i;
    EXPECT_GT (rowRms (noiseOnly.left, 2000, 20000), 1.0e-3);
}

TEST_P (NoiseUnitInBothModes, TheNoiseIsBandPassedAroundTheBandFrequency)
{
    for (double centre : { 500.0, 4000.0 })
    {
        audio::NoiseUnit unit (99u);
        unit.prepare (unitSpec (44100.0, 512));
        unit.setBandFrequency (centre);
        unit.setBandQ (5.0);
        const auto out = noiseUnitOutput (unit, StereoSignal (44100 * 4));
        const double atCentre = rowBandPower (out.left, 44100.0, centre);
        // A second-order band-pass with Q 5 is about 34 dB down a decade away.
        EXPECT_GT (atCentre, 100.0 * rowBandPower (out.left, 44100.0, centre / 10.0)) << centre;
        // Ten times 4000 Hz would lie above half the rate of 44.1 kHz, so the upper probe is held
        // to 20 kHz.
        EXPECT_GT (atCentre, 100.0 * rowBandPower (out.left, 44100.0, std::min (centre * 10.0, 20000.0))) << centre;
    }
}

TEST_P (NoiseUnitInBothModes, ASeedMakesTheNoiseReproducibleWhateverTheBlocks)
{
    audio::NoiseUnit first (42u);
    audio::NoiseUnit second (42u);
    audio::NoiseUnit other (43u);
    for (auto* unit : { &first, &second, &other })
        unit->prepare (unitSpec (44100.0, 1024));

    const auto a = noiseUnitOutput (first, StereoSignal (10000), { 512 });
    // Equality with the run in blocks of 512 requires generator and filter state to carry over
    // block borders exactly, even for a block of three samples.
    const auto b = noiseUnitOutput (second, StereoSignal (10000), { 1024, 3, 100 });
    const auto c = noiseUnitOutput (other, StereoSignal (10000), { 512 });
    EXPECT_EQ (a.left, b.left);
    EXPECT_EQ (a.right, b.right);
    EXPECT_NE (a.left, c.left);
}

TEST_P (NoiseUnitInBothModes, StaysFiniteAndBoundedAtEveryRate)
{
    // With subnormal numbers kept instead of flushed by the processor, the check below can see any
    // that the unit itself leaves in its output.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : unitTestRates)
    {
        for (double centre : { 100.0, 14000.0, 1.0e6 })
        {
            audio::NoiseUnit unit (5u);
            unit.prepare (unitSpec (rate, 512));
            unit.setDryLevel (1.41);        // +3 dB, the top of the effect's range
            unit.setNoiseLevel (15.85);     // +24 dB
            unit.setBandQ (15.0);
            unit.setBandFrequency (centre); // a million Hz is held below half the rate
            const auto out = noiseUnitOutput (unit, stereoNoise (static_cast<int> (rate), 3));
            EXPECT_TRUE (stereoAllFinite (out)) << rate << " " << centre;
            EXPECT_FALSE (stereoHasSubnormal (out)) << rate << " " << centre;
            // Full-scale input at +3 dB plus unit-stereoPeak stereoNoise (0..1) at +24 dB through a
            // 0 dB band-pass.
            EXPECT_LE (stereoPeak (out), 1.41f + 15.85f * 2.0f) << rate << " " << centre;
        }
    }
}

TEST_P (NoiseUnitInBothModes, ASampleRateChangeKeepsTheSettingsAndRedesignsTheBand)
{
    audio::NoiseUnit unit (8u);
    // Set before the first prepare, so the values have to be stored without a known sample rate.
    unit.setDryLevel (0.5);
    unit.setBandFrequency (3000.0);
    unit.setBandQ (2.0);
    unit.setNoiseLevel (0.25);
    unit.setNoiseGain (0.75);
    unit.prepare (unitSpec (44100.0, 512));
    noiseUnitOutput (unit, StereoSignal (2048));

    unit.prepare (unitSpec (96000.0, 1024));
    // Renders a block before the band is read, so the result holds whether the redesign happens in
    // prepare or in processing.
    const auto out = noiseUnitOutput (unit, StereoSignal (4096), { 1024 });
    EXPECT_EQ (unit.getDryLevel(), 0.5);
    EXPECT_EQ (unit.getBandFrequency(), 3000.0);
    EXPECT_EQ (unit.getBandQ(), 2.0);
    EXPECT_EQ (unit.getNoiseLevel(), 0.25);
    EXPECT_EQ (unit.getNoiseGain(), 0.75);
    EXPECT_EQ (unit.getBandDescriptor().sampleRate, 96000.0);
    EXPECT_EQ (unit.getBandDescriptor().frequency, 3000.0);
    EXPECT_EQ (unit.getBandDescriptor().q, 2.0);
    EXPECT_TRUE (stereoAllFinite (out));
}

TEST_P (NoiseUnitInBothModes, ProcessingAndRedesigningAllocateNothing)
{
    audio::NoiseUnit unit (3u);
    unit.prepare (unitSpec (44100.0, 512));
    noiseUnitOutput (unit, StereoSignal (512));

    StereoSignal signal (44100);
    const std::vector<int> blockSizes { 512, 100 };
    int blocks = 0;
    // Moves the band on each call, through 200 to 1150 Hz and Q 0.5 to 3.5, so that redesigning
    // the filter falls inside the counted stretch.
    const StereoBlockHook change = [&] (int, int) {
        unit.setBandFrequency (200.0 + 50.0 * (blocks % 20));
        unit.setBandQ (0.5 + blocks % 4);
        unit.setDryLevel ((blocks % 2) * 0.5);
        ++blocks;
    };
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        renderStereo (unit, signal, blockSizes, change);
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    // The input is silent, so any level here proves that noise was really produced while counting.
    EXPECT_GT (rowRms (signal.left, 0, signal.size()), 0.0);
}

// The suite runs only through this instantiation; the parameters 0 and 1 select the backend mode.
INSTANTIATE_TEST_SUITE_P (Noise, NoiseUnitInBothModes, ::testing::Values (0, 1), backendModeName);
