/*
 * Feeds noise, sines, silence and stepped values through a BitCrusherUnit and checks the samples
 * against a separate model of its quantiser, hold and shelf. A typical test prepares a unit, sets
 * its controls and lets renderStereo cut the signal into the listed block sizes, overwriting it in
 * place, so the input is copied first where it is needed later. New hold rate, Q and gain values
 * show in the shelf descriptor after the next rendered block, which is why tests render before
 * reading it. The fixture parameter runs every test with the values 0 and 1.
 */
#include "effects/units/BitCrusherUnit.h"
#include "effects/units/tests/UnitSignals.h"
#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace unitSignals;

namespace bit_crusher_test
{
// Adds nothing to the base; the separate type gives these tests a suite name of their own to
// instantiate.
class BitCrusherInBothModes : public UnitsInEachBackendMode
{
};

/** The quantiser's law in double precision: x / q + 0.5, moved half a step further from
    zero (less a hair) and rounded. */
float crusherQuantised (double x, int bits)
{
    // With 8 bits and x = 10.25 / 256, v is 10.75, the push makes it just under 11.25, and the
    // result is 11 / 256. Zero gives v = 0.5, which lands a hair below 1 and rounds to one whole
    // step, so silence does not stay silent.
    const double q = std::pow (0.5, bits);
    const double v = x / q + 0.5;
    return static_cast<float> (std::round (v + (v >= 0.0 ? 0.499999985 : -0.499999985)) * q);
}

/** The sum of the absolute impulse response of a filter made from the descriptor: the
    largest output a full-scale input can draw from it. */
double shelfAbsoluteImpulseSum (const zelp::IIRShelfDesc& designed)
{
    auto desc = designed;
    auto filter = zelp::IIRFilter::create (&desc);
    // 131,072 samples are about 3 s at 44.1 kHz. The sum ignores whatever still rings after that,
    // so a much longer ring would make the bound too small.
    std::vector<float> response (1 << 17, 0.0f);
    response[0] = 1.0f;
    filter->process (response.data(), static_cast<int> (response.size()));
    double sum = 0.0;
    for (float v : response)
        sum += std::abs (v);
    return sum;
}

/** Values a quarter step above a multiple of the step: far from every rounding edge. */
StereoSignal crusherQuarterSteps (int samples, int bits)
{
    StereoSignal s (samples);
    const double q = std::pow (0.5, bits);
    for (int i = 0; i < samples; ++i)
    {
        // 37 and 201 share no factor, so k visits all values from -100 to 100 before repeating.
        // Neighbours lie far apart (-100, -63, -26), so a value held from the wrong sample shows
        // up as a wrong step.
        const int k = (i * 37) % 201 - 100;
        s.left[static_cast<std::size_t> (i)] = static_cast<float> (q * (k + 0.25));
        s.right[static_cast<std::size_t> (i)] = static_cast<float> (-q * (k + 0.25));
    }
    return s;
}
} // namespace bit_crusher_test

using namespace bit_crusher_test;

TEST_P (BitCrusherInBothModes, MixZeroReturnsTheInputUnchanged)
{
    audio::BitCrusherUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    // The other controls are set far from neutral, so that any trace of the wet path in the output
    // would break the exact comparison.
    unit.setMix (0.0);
    unit.setBits (3);
    unit.setHoldRate (1234.0);
    unit.setShelfGain (3.98);
    unit.setShelfQ (20.0);
    auto signal = stereoNoise (20000, 4);
    const auto input = signal;
    renderStereo (unit, signal, { 512, 77 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);
}

TEST_P (BitCrusherInBothModes, MixOneTurnsSilenceIntoOneStepFromTheFirstHoldOn)
{
    for (int bits : { 1, 4, 8, 12, 16, 24, 32 })
    {
        audio::BitCrusherUnit unit;
        unit.prepare (unitSpec (44100.0, 256));
        unit.setMix (1.0);
        unit.setBits (bits);
        StereoSignal silence (4000);
        renderStereo (unit, silence, { 256 });

        // An exact power of two, still a normal float at 32 bits, so the output can be compared
        // without a tolerance.
        const float step = std::ldexp (1.0f, -bits);
        int firstHold = 0;
        while (firstHold < silence.size() && silence.left[static_cast<std::size_t> (firstHold)] == 0.0f)
            ++firstHold;
        // 4000 Hz at 44100 Hz: the phase first passes 1 within 44100 / 4000 samples.
        EXPECT_GE (firstHold, 1) << bits;
        EXPECT_LE (firstHold, 12) << bits;
        for (int i = firstHold; i < silence.size(); ++i)
        {
            ASSERT_EQ (silence.left[static_cast<std::size_t> (i)], step) << bits << " at " << i;
            ASSERT_EQ (silence.right[static_cast<std::size_t> (i)], step) << bits << " at " << i;
        }
    }
}

TEST_P (BitCrusherInBothModes, TakesAValueEveryPeriodOfTheHoldRate)
{
    struct CrusherHoldCase
    {
        double ratio;
        int period;
    };
    const int bits = 8;
    // The ratios are powers of two, so the phase adds up without rounding and passes 1 exactly
    // every 1, 4 or 8 samples.
    for (const CrusherHoldCase c : { CrusherHoldCase { 1.0, 1 }, CrusherHoldCase { 0.25, 4 }, CrusherHoldCase { 0.125, 8 } })
    {
        audio::BitCrusherUnit unit;
        unit.prepare (unitSpec (48000.0, 64));
        unit.setMix (1.0);
        unit.setBits (bits);
        unit.setHoldRate (48000.0 * c.ratio);
        auto signal = crusherQuarterSteps (3000, bits);
        const auto input = signal;
        // Blocks of 7 and 5 samples end inside a hold period, so both the phase and the held value
        // must carry over from block to block.
        renderStereo (unit, signal, { 7, 32, 64, 5 });

        for (int i = 0; i < signal.size(); ++i)
        {
            // The first sample keeps the old value: the phase must pass 1.
            const int taken = (i / c.period) * c.period;
            for (int ch = 0; ch < 2; ++ch)
            {
                // With a period of 4, samples 0 to 3 are 0 and samples 4 to 7 repeat input 4: k is
                // 48, so the left channel holds 49 / 256. No shelf control is set here, so the
                // test also relies on the default shelf passing values to well within a quarter
                // step.
                const float expected = i < c.period ? 0.0f : crusherQuantised (input.row (ch)[static_cast<std::size_t> (taken)], bits);
                ASSERT_EQ (signal.row (ch)[static_cast<std::size_t> (i)], expected) << "ratio " << c.ratio << " at " << i;
            }
        }
    }
}

TEST_P (BitCrusherInBothModes, TheShelfFollowsHoldRateQAndGainAtTheNextBlock)
{
    audio::BitCrusherUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    StereoSignal block (512);
    renderStereo (unit, block, { 512 });
    EXPECT_EQ (unit.getShelfDescriptor().frequency, 4000.0);

    // The exact comparison after a single block means the shelf jumps straight to the new hold
    // rate, with no half-way design in between.
    unit.setHoldRate (2500.0);
    renderStereo (unit, block, { 512 });
    EXPECT_EQ (unit.getShelfDescriptor().frequency, 2500.0);
    EXPECT_EQ (unit.getShelfDescriptor().sampleRate, 44100.0);

    unit.setShelfQ (2.0);
    unit.setShelfGain (0.5);
    renderStereo (unit, block, { 512 });
    EXPECT_EQ (unit.getShelfDescriptor().q, 2.0);
    EXPECT_EQ (unit.getShelfDescriptor().gain, 0.5);
}

TEST_P (BitCrusherInBothModes, TheShelfGainLiftsOnlyWhatLiesAboveTheHoldRate)
{
    // Holding every fourth sample at 44.1 kHz puts the shelf at 11,025 Hz; 24 bits make
    // the steps negligible, so the peaks show the shelf.
    const auto peakThrough = [] (double shelfGain, double hz) {
        audio::BitCrusherUnit unit;
        unit.prepare (unitSpec (44100.0, 512));
        unit.setMix (1.0);
        unit.setBits (24);
        unit.setHoldRate (44100.0 * 0.25);
        unit.setShelfQ (0.707);
        unit.setShelfGain (shelfGain);
        // A level of 0.2 lifted four times is 0.8, which stays below full scale.
        auto signal = stereoSine (44100, 44100.0, hz, 0.2f);
        renderStereo (unit, signal, { 512 });
        return stereoPeak (signal, 4000);
    };
    EXPECT_NEAR (peakThrough (4.0, 200.0) / peakThrough (1.0, 200.0), 1.0, 0.05);
    // Dividing by the render at gain 1 cancels what holding does to a 16 kHz tone. Near the corner
    // the shelf has not reached its full gain of 4, so 2.5, the middle between 1 and 4, is enough
    // to show the lift.
    EXPECT_GT (peakThrough (4.0, 16000.0) / peakThrough (1.0, 16000.0), 2.5);
}

TEST_P (BitCrusherInBothModes, StaysFiniteAndBoundedAtEveryRate)
{
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : unitTestRates)
    {
        for (double hold : { 200.0, 16000.0 })
        {
            audio::BitCrusherUnit unit;
            unit.prepare (unitSpec (rate, 512));
            unit.setMix (1.0);
            unit.setShelfQ (40.0);
            unit.setShelfGain (3.98);
            unit.setHoldRate (hold);
            auto signal = stereoNoise (static_cast<int> (rate), 9);
            int blocks = 0;
            // Switches between the coarsest and the finest resolution every 20 blocks, so the step
            // jumps between 0.5 and 2^-32 while the filter is ringing.
            renderStereo (unit, signal, { 512 }, [&] (int, int) { unit.setBits ((blocks++ / 20) % 2 == 0 ? 1 : 32); });
            EXPECT_TRUE (stereoAllFinite (signal)) << rate << " " << hold;
            EXPECT_FALSE (stereoHasSubnormal (signal)) << rate << " " << hold;
            // A 12 dB shelf with Q 40 rings strongly near its corner, but a full-scale
            // input never takes it past its absolute impulse-response sum; holding adds
            // at most one step of the coarsest resolution (0.5) on top.
            const double bound = shelfAbsoluteImpulseSum (unit.getShelfDescriptor()) + 0.5;
            // Guards the bound itself: the sum cannot be smaller than the shelf's gain of 3.98 at
            // the top of the band, so a smaller value would mean that the model filter did not
            // run.
            EXPECT_GT (bound, 3.98) << rate << " " << hold;
            EXPECT_LE (stereoPeak (signal), bound) << rate << " " << hold;
        }
    }
}

TEST_P (BitCrusherInBothModes, BlockSizesDoNotChangeTheResult)
{
    const auto crushed = [] (const std::vector<int>& blocks) {
        audio::BitCrusherUnit unit;
        unit.prepare (unitSpec (44100.0, 1024));
        unit.setMix (0.7);
        unit.setBits (6);
        // 44100 / 3333 is not a whole number, so holds fall at changing distances, and a phase
        // restarted at a block edge would shift them.
        unit.setHoldRate (3333.0);
        unit.setShelfGain (2.0);
        auto signal = stereoNoise (30000, 21);
        renderStereo (unit, signal, blocks);
        return signal;
    };
    const auto steady = crushed ({ 512 });
    const auto changing = crushed ({ 1024, 1, 33, 500, 31 });
    EXPECT_EQ (changing.left, steady.left);
    EXPECT_EQ (changing.right, steady.right);
}

TEST_P (BitCrusherInBothModes, ASampleRateChangeKeepsTheSettingsAndRedesignsTheShelf)
{
    audio::BitCrusherUnit unit;
    unit.setMix (0.25);
    unit.setShelfQ (2.0);
    unit.setShelfGain (2.0);
    unit.setBits (6);
    unit.setHoldRate (3000.0);
    // The controls were set before the first prepare and are not set again, so both prepare calls
    // have to leave them alone.
    unit.prepare (unitSpec (44100.0, 512));
    auto first = stereoNoise (4096, 1);
    renderStereo (unit, first, { 512 });

    unit.prepare (unitSpec (96000.0, 1024));
    auto second = stereoNoise (4096, 2);
    renderStereo (unit, second, { 1024 });
    EXPECT_EQ (unit.getMix(), 0.25);
    EXPECT_EQ (unit.getShelfQ(), 2.0);
    EXPECT_EQ (unit.getShelfGain(), 2.0);
    EXPECT_EQ (unit.getBits(), 6);
    EXPECT_EQ (unit.getHoldRate(), 3000.0);
    EXPECT_EQ (unit.getShelfDescriptor().sampleRate, 96000.0);
    EXPECT_EQ (unit.getShelfDescriptor().frequency, 3000.0);
    EXPECT_TRUE (stereoAllFinite (second));

    unit.setMix (0.0);
    auto identity = stereoNoise (2048, 3);
    const auto input = identity;
    renderStereo (unit, identity, { 1024 });
    EXPECT_EQ (identity.left, input.left);
}

TEST_P (BitCrusherInBothModes, ProcessingAndRedesigningAllocateNothing)
{
    audio::BitCrusherUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    auto warmUp = stereoNoise (512, 1);
    renderStereo (unit, warmUp, { 512 });

    auto signal = stereoNoise (44100, 2);
    const std::vector<int> blockSizes { 512, 200 };
    int blocks = 0;
    // The hook and the list of sizes are built before the counter exists, because a vector
    // allocates when it is made.
    const StereoBlockHook change = [&] (int, int) {
        unit.setHoldRate (1000.0 + 100.0 * (blocks % 10));
        unit.setShelfQ (1.0 + blocks % 3);
        unit.setBits (1 + blocks % 32);
        unit.setMix ((blocks % 5) * 0.25);
        ++blocks;
    };
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        renderStereo (unit, signal, blockSizes, change);
        // Read while the counter is still in scope, so that only the rendering and the setter
        // calls are counted.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
}

TEST_P (BitCrusherInBothModes, AnUnpreparedOrReleasedCrusherLeavesTheBlockAlone)
{
    audio::BitCrusherUnit unit;
    // Fully wet, so any processing by a unit that is not prepared would change the noise.
    unit.setMix (1.0);
    auto signal = stereoNoise (1024, 8);
    const auto input = signal;
    renderStereo (unit, signal, { 512 });
    EXPECT_EQ (signal.left, input.left);

    unit.prepare (unitSpec (44100.0, 512));
    unit.release();
    renderStereo (unit, signal, { 512 });
    EXPECT_EQ (signal.left, input.left);
}

INSTANTIATE_TEST_SUITE_P (BitCrusher, BitCrusherInBothModes, ::testing::Values (0, 1), backendModeName);
