/*
 * Checks a loop roll unit by feeding it a ramp whose sample values encode their own position, then
 * comparing the output with a formula for the first pass and the crossfaded repeats. A test
 * prepares the unit for a rate and block size, sets a length, engages it and lets renderStereo
 * overwrite the signal block by block. Parameterized cases cover rates, lengths and block splits;
 * single tests cover disengaging, the history limit, repeated prepares, odd lengths, allocation
 * and calls from a second thread. Where the input is noise, the checks are for pass-through,
 * finite samples and peak instead of the formula.
 */
#include "effects/units/LoopRollUnit.h"
#include "effects/units/tests/UnitSignals.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ostream>
#include <string>
#include <thread>

using namespace unitSignals;

namespace loop_roll_test
{
/** Sample i of the ramp input: i x 2^-20 on the left, its negative on the right; exact
    in single precision, so every played sample tells which recorded sample it came from. */
float rollRampValue (int i)
{
    // Dividing by 2^20 only changes the exponent, so no rounding occurs for indices up to 2^24.
    // The longest ramp here has 824,200 samples, which also keeps the values below 1.
    return static_cast<float> (i) / 1048576.0f;
}

StereoSignal rollRamp (int samples)
{
    StereoSignal s (samples);
    for (int i = 0; i < samples; ++i)
    {
        // Opposite signs let a comparison notice swapped or duplicated channels, except at sample
        // 0, where both are zero.
        s.left[static_cast<std::size_t> (i)] = rollRampValue (i);
        s.right[static_cast<std::size_t> (i)] = -rollRampValue (i);
    }
    return s;
}

/** What a roll of loop length L started at sample 0 of the ramp plays at sample t: the
    first pass unchanged, then repeats whose first 256 samples fade from the audio that
    followed the loop end into the loop start with (j / 256)^0.4. */
float expectedRollSample (int t, int loopLength)
{
    // The first pass is the live input, so no fade applies before the loop end.
    if (t < loopLength)
        return rollRampValue (t);
    // Position within the current repeat. With a loop of 4384, t = 4448 gives j = 64, and t = 8768
    // gives j = 0 again at the start of the second repeat.
    const int j = (t - loopLength) % loopLength;
    if (j >= 256)
        return rollRampValue (j);
    // At j = 0 the weight is 0, so the repeat begins with the sample that followed the loop end
    // and the seam has no jump. At j = 64 it is 0.25^0.4, about 0.574. The two weights sum to 1,
    // so the mix cannot exceed the larger of its two sources.
    const auto in = static_cast<float> (std::pow (j / 256.0, 0.4));
    // Reads up to loopLength + 255, which is why a roll needs 256 recorded samples beyond the loop
    // itself.
    return in * rollRampValue (j) + (1.0f - in) * rollRampValue (loopLength + j);
}

/** Index of the first sample that differs from the expected roll, or -1. */
int firstRollMismatch (const StereoSignal& out, int loopLength, int from = 0)
{
    for (int t = 0; t < out.size(); ++t)
    {
        // The tolerance is about a tenth of the ramp step of 2^-20 (9.5e-7), so outside the fades
        // even a one-sample offset is reported. The right channel holds the negated ramp, hence
        // the plus sign.
        const float e = expectedRollSample (t, loopLength);
        if (std::abs (out.left[static_cast<std::size_t> (t)] - e) > 1.0e-7f
            || std::abs (out.right[static_cast<std::size_t> (t)] + e) > 1.0e-7f)
            return from + t;
    }
    return -1;
}

// One rate, length and block split with the loop expected from them. The raw length drops the
// fraction, and the aligned one is rounded down to a multiple of 32: 125.3 ms at 192 kHz is
// 24057.6 samples, so 24057, then 751 x 32 = 24032.
struct LoopRollCase
{
    double rate;
    double lengthMs;
    std::vector<int> blocks;
    int loopLength;
    int loopLengthAligned;
};

// GoogleTest accepts only unique names of letters, digits and underscores here. The length is
// multiplied by ten so that 125.3 ms becomes 1253 without a dot, and the block part separates the
// two cases that share 44.1 kHz and 500 ms.
std::string loopRollCaseName (const ::testing::TestParamInfo<LoopRollCase>& info)
{
    const auto& c = info.param;
    return "At" + std::to_string (static_cast<int> (c.rate)) + "Length" + std::to_string (static_cast<int> (c.lengthMs * 10))
           + "Blocks" + std::to_string (c.blocks.front()) + "x" + std::to_string (c.blocks.size());
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LoopRollCase; otherwise failures would print the raw bytes of the struct.
void PrintTo (const LoopRollCase& c, std::ostream* os)
{
    *os << c.rate << " Hz, " << c.lengthMs << " ms, loop " << c.loopLengthAligned;
}

class LoopRollPlayback : public ::testing::TestWithParam<LoopRollCase>
{
};
} // namespace loop_roll_test

using namespace loop_roll_test;

TEST_P (LoopRollPlayback, PlaysTheFirstPassUnchangedThenCrossfadedRepeats)
{
    const auto& c = GetParam();
    audio::LoopRollUnit unit;
    // The unit is prepared for the largest block in the list, so no block exceeds what it was told
    // to expect.
    unit.prepare (unitSpec (c.rate, *std::max_element (c.blocks.begin(), c.blocks.end())));
    unit.setLengthMs (c.lengthMs);
    unit.engage();

    // Long enough for the first pass, three full repeats and part of another, so errors that build
    // up from one repeat to the next would show.
    auto signal = rollRamp (c.loopLengthAligned * 4 + 1000);
    renderStereo (unit, signal, c.blocks);

    EXPECT_EQ (unit.getPlayer().getLoopLength(), c.loopLength);
    EXPECT_EQ (unit.getPlayer().getLoopLengthAligned(), c.loopLengthAligned);
    EXPECT_TRUE (unit.isRolling());
    // The aligned length is the audible one: at 44.1 kHz and 500 ms the repeat starts at sample
    // 22048, not 22050.
    EXPECT_EQ (firstRollMismatch (signal, c.loopLengthAligned), -1);
}

INSTANTIATE_TEST_SUITE_P (LoopRoll, LoopRollPlayback,
                          ::testing::Values (LoopRollCase { 44100.0, 500.0, { 512 }, 22050, 22048 },
                                             LoopRollCase { 44100.0, 500.0, { 441, 37, 1000, 1 }, 22050, 22048 },
                                             LoopRollCase { 48000.0, 250.0, { 32 }, 12000, 12000 },
                                             LoopRollCase { 96000.0, 500.0, { 1024, 7 }, 48000, 48000 },
                                             LoopRollCase { 32000.0, 10.0, { 64 }, 320, 320 },
                                             LoopRollCase { 44100.0, 10.0, { 300, 5 }, 441, 416 },
                                             LoopRollCase { 192000.0, 125.3, { 256 }, 24057, 24032 }),
                          loopRollCaseName);

TEST (LoopRoll, DisengagingReturnsTheLiveSignalInTheNextBlockAndARollStartsAfresh)
{
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    unit.setLengthMs (100.0); // 4410 samples, 4384 aligned
    unit.engage();
    // 15,360 samples are three and a half loops of 4384, so the unit is disengaged in the middle
    // of a repeat.
    auto rolled = rollRamp (512 * 30);
    renderStereo (unit, rolled, { 512 });
    ASSERT_EQ (firstRollMismatch (rolled, 4384), -1);
    ASSERT_TRUE (unit.getPlayer().isLooping());

    unit.disengage();
    auto live = stereoNoise (512, 3);
    // Rendering overwrites its signal, so the input has to be copied first. Comparing all of the
    // block demands live audio from its very first sample, without a fade out of the roll.
    const auto liveCopy = live;
    renderStereo (unit, live, { 512 });
    EXPECT_EQ (live.left, liveCopy.left);
    EXPECT_EQ (live.right, liveCopy.right);
    EXPECT_FALSE (unit.isRolling());
    EXPECT_EQ (unit.getRecorded(), 0);

    // The next roll records from its own first block: its first pass is the new input.
    unit.engage();
    auto again = rollRamp (4384 * 3);
    renderStereo (unit, again, { 512 });
    EXPECT_EQ (firstRollMismatch (again, 4384), -1);
}

TEST (LoopRoll, ARollLongerThanTheHistoryRepeatsTheCaptured12point8Seconds)
{
    const double rate = 32000.0;
    // The 20 s requested below would be 640,000 samples; the loop is held to these 409,600, and
    // the capacity adds the 256 samples that the crossfade reads past the loop end.
    const int captured = static_cast<int> (rate * 12.8); // 409,600, a multiple of 32
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (rate, 4096));
    ASSERT_EQ (unit.getHistoryCapacity(), captured + 256);
    unit.setLengthMs (20000.0);
    unit.engage();

    // Covers the first pass, one full repeat and the start of a second. That is more input than
    // the history holds, so the recorded count must stop at the capacity.
    auto signal = rollRamp (captured * 2 + 5000);
    renderStereo (unit, signal, { 4096 });

    EXPECT_EQ (unit.getPlayer().getLoopLengthAligned(), captured);
    EXPECT_EQ (unit.getRecorded(), captured + 256);
    EXPECT_EQ (firstRollMismatch (signal, captured), -1);
}

TEST (LoopRoll, HistoryAndRollSurviveBlockSizeChangesAndPreparesAtTheSameRate)
{
    // 200 ms is 8820 samples, which rounds down to 275 x 32 = 8800.
    const int loop = 8800; // 200 ms at 44.1 kHz, already aligned
    auto steady = rollRamp (loop * 5);
    audio::LoopRollUnit reference;
    reference.prepare (unitSpec (44100.0, 512));
    reference.setLengthMs (200.0);
    reference.engage();
    renderStereo (reference, steady, { 512 });
    ASSERT_EQ (firstRollMismatch (steady, loop), -1);

    auto changing = rollRamp (loop * 5);
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (44100.0, 2048));
    unit.setLengthMs (200.0);
    unit.engage();
    int blockIndex = 0;
    const int maxBlocks[] = { 2048, 4096, 2500, 3000 };
    // Each seventh hook call prepares the unit again at the same rate with another maximum: 4096
    // on call 7, 2500 on call 14, then 3000 and 2048. None is below 2048, the largest block
    // rendered.
    renderStereo (unit, changing, { 512, 100, 2048, 3, 64, 777 }, [&] (int, int) {
        if (++blockIndex % 7 == 0)
            unit.prepare (unitSpec (44100.0, maxBlocks[(blockIndex / 7) % 4]));
    });

    // Exact equality, not a tolerance: neither block splits nor a prepare in the middle of a roll
    // may change a single bit.
    EXPECT_EQ (changing.left, steady.left);
    EXPECT_EQ (changing.right, steady.right);
}

TEST (LoopRoll, ASampleRateChangeKeepsTheLengthAndStartsTheRollAgainAtTheNewRate)
{
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    unit.setLengthMs (500.0);
    unit.engage();
    // Ends 7952 samples into the first repeat, so the rate changes while the loop is playing.
    auto before = rollRamp (30000);
    renderStereo (unit, before, { 512 });
    ASSERT_EQ (firstRollMismatch (before, 22048), -1);

    // Neither setLengthMs nor engage is called again, so both requests have to outlive the
    // prepare. The same 500 ms now means 48,000 samples, and recording starts over with the new
    // ramp.
    unit.prepare (unitSpec (96000.0, 1024));
    EXPECT_EQ (unit.getLengthMs(), 500.0);
    EXPECT_EQ (unit.getHistoryCapacity(), 256 + static_cast<int> (96000.0 * 12.8));

    auto after = rollRamp (48000 * 3 + 100);
    renderStereo (unit, after, { 1024 });
    EXPECT_EQ (unit.getPlayer().getLoopLengthAligned(), 48000);
    EXPECT_EQ (firstRollMismatch (after, 48000), -1);
}

TEST (LoopRoll, AnUnpreparedRollPassesTheBlockUnchanged)
{
    audio::LoopRollUnit unit;
    // A rate of zero leaves the unit unprepared, and the engage below must then have no audible
    // effect.
    unit.prepare (unitSpec (0.0, 512));
    EXPECT_FALSE (unit.isPrepared());
    unit.setLengthMs (50.0);
    unit.engage();
    auto signal = stereoNoise (4096, 11);
    const auto copy = signal;
    renderStereo (unit, signal, { 512 });
    EXPECT_EQ (signal.left, copy.left);
    EXPECT_FALSE (unit.isRolling());

    unit.prepare (unitSpec (44100.0, 512));
    // The engage request was made earlier and is never withdrawn. 50 ms at 44.1 kHz aligns to 2176
    // samples, so a roll still running after release would alter the later part of these 4096.
    unit.release();
    renderStereo (unit, signal, { 512 });
    EXPECT_EQ (signal.left, copy.left);
}

TEST (LoopRoll, LengthsBelowOneSliceLoopTheShortestLoopWithoutStalling)
{
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    unit.engage();
    // Zero, negative, 22 samples (0.5 ms) and not-a-number all have to end at one alignment slice.
    // The unit stays engaged throughout, so each new length meets a roll in progress.
    for (double ms : { 0.0, -5.0, 0.5, std::nan ("") })
    {
        unit.setLengthMs (ms);
        auto signal = stereoNoise (44100, 5);
        renderStereo (unit, signal, { 512, 31 });
        EXPECT_EQ (unit.getPlayer().getLoopLengthAligned(), audio::LoopRollPlayer::loopAlignment) << ms;
        EXPECT_TRUE (stereoAllFinite (signal));
        EXPECT_LE (stereoPeak (signal), 1.0f);
    }
}

TEST (LoopRoll, StaysWithinTheInputsPeakAtEveryRate)
{
    for (double rate : unitTestRates)
    {
        audio::LoopRollUnit unit;
        unit.prepare (unitSpec (rate, 1024));
        for (double ms : { 10.0, 333.0, 6000.0 })
        {
            unit.setLengthMs (ms);
            auto signal = stereoNoise (static_cast<int> (rate * 1.5), 17);
            int blocks = 0;
            // The counter is raised in the first condition, so the second sees the next value:
            // calls 0 to 39 of each 45 are engaged, and call 40 disengages. The 6 s length exceeds
            // the 1.5 s signal, so that roll stays in its first pass.
            renderStereo (unit, signal, { 1024, 300 }, [&] (int, int) {
                // Engaged for 40 blocks, released for 5: seams, repeats and fresh rolls.
                if (blocks++ % 45 == 0)
                    unit.engage();
                else if (blocks % 45 == 41)
                    unit.disengage();
            });
            EXPECT_TRUE (stereoAllFinite (signal)) << rate << " " << ms;
            EXPECT_LE (stereoPeak (signal), 1.0f) << rate << " " << ms;
        }
    }
}

TEST (LoopRoll, RollingAllocatesNothing)
{
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (48000.0, 512));
    unit.setLengthMs (50.0);
    // Rendered before counting starts, so one-time setup in the first block is not counted.
    auto warmUp = stereoNoise (512, 1);
    renderStereo (unit, warmUp, { 512 });

    auto signal = stereoNoise (48000, 2);
    // The sizes and the hook are built outside the counted scope, because creating a vector
    // allocates.
    const std::vector<int> blockSizes { 512, 100 };
    int blocks = 0;
    const StereoBlockHook drive = [&] (int, int) {
        if (blocks == 0 || blocks == 60)
            unit.engage();
        if (blocks == 50)
            unit.disengage();
        if (blocks == 70)
            unit.setLengthMs (20.0);
        ++blocks;
    };
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        renderStereo (unit, signal, blockSizes, drive);
        // Read inside the scope and checked after it, so allocations made by the assertions cannot
        // count.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (unit.isRolling());
}

TEST (LoopRoll, RequestsFromAnotherThreadTakeEffectAtBlockStarts)
{
    audio::LoopRollUnit unit;
    unit.prepare (unitSpec (44100.0, 256));
    std::atomic<bool> running { true };
    std::thread effectSide ([&] {
        for (int i = 0; running.load(); ++i)
        {
            unit.setLengthMs (10.0 + i % 500);
            if (i % 2 == 0)
                unit.engage();
            else
                unit.disengage();
        }
        // The last requests are fixed, whatever the loop did before. After the join they are
        // visible to the rendering thread, so the block rendered next has a definite expected
        // result.
        unit.setLengthMs (100.0);
        unit.disengage();
    });
    auto signal = stereoNoise (44100 * 2, 13);
    renderStereo (unit, signal, { 256 });
    running = false;
    effectSide.join();

    EXPECT_TRUE (stereoAllFinite (signal));
    EXPECT_LE (stereoPeak (signal), 1.0f);
    auto live = stereoNoise (256, 14);
    const auto input = live;
    renderStereo (unit, live, { 256 });
    EXPECT_FALSE (unit.isRolling());
    EXPECT_EQ (live.left, input.left);
    EXPECT_EQ (unit.getLengthMs(), 100.0);
}

TEST (LoopRoll, DescribesOnePinPerChannelAndTheDefaultTail)
{
    audio::LoopRollUnit unit;
    audio::UnitPins pins;
    unit.describePins (pins);
    // An assertion that ends the test, since the next line reads the second input.
    ASSERT_EQ (pins.numInputs, 2);
    EXPECT_EQ (pins.inputs[1].name, "Input1");
    EXPECT_EQ (pins.outputs[0].name, "Output0");
    EXPECT_EQ (pins.tailMs, 10);
}
