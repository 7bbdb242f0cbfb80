/*
 * Renders noise, impulses, tones and silence through the reverb unit and checks both the resulting
 * samples and the state of the model behind it. A test prepares a unit, applies settings, pushes a
 * signal through renderStereo in a chosen list of block sizes, then inspects the signal, which is
 * processed in place, or unit.getModel(). A unit keeps its tank between renders, so consecutive
 * renders in one test continue the same tail. Size and freeze changes on a running unit glide,
 * which is why several tests render a settling stretch before they compare.
 */
#include "effects/units/ReverbUnit.h"
#include "effects/units/tests/UnitSignals.h"
#include "testing/AllocationCounter.h"
#include "testing/DenormalModeScope.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace unitSignals;

namespace reverb_unit_test
{
// Adds nothing to its base. It gives the suite a name of its own, which the instantiation at the
// end binds to the parameters 0 and 1, so each TEST_P here runs twice.
class ReverbInBothModes : public UnitsInEachBackendMode
{
};

/** The reverb effect's defaults (Dry 0.5, Wet 0.5, Duration 0.75, Damping 0.25, Spread 1,
    Freeze 0, Room Size 0.5, LP 1, HP 0). */
void setReverbEffectDefaults (audio::ReverbUnit& unit)
{
    unit.setDry (0.5);
    unit.setWet (0.5);
    // The effect's Duration lands in setRoomSize, while its Room Size lands in setSize further
    // down. The two are separate parameters and easy to swap.
    unit.setRoomSize (0.75);
    unit.setDamping (0.25);
    unit.setWidth (1.0);
    unit.setFreeze (0.0);
    // Comb lengths scale by size * 1.8 + 0.1, so 0.5 gives exactly 1.0 and the combs keep their
    // base lengths, 1116 samples for the first at 44100 Hz.
    unit.setSize (0.5);
    unit.setHighCut (1.0);
    unit.setLowCut (0.0);
}

// Call this after setReverbEffectDefaults, which would otherwise set dry and wet back to 0.5.
// Room, damping, size, cuts and freeze stay as they were.
void setReverbWetOnly (audio::ReverbUnit& unit)
{
    unit.setDry (0.0);
    unit.setWet (1.0);
    unit.setWidth (1.0);
}

// Compares with exact zero, so even a tiny leak counts as the first sample. A row of zeros gives
// -1, which cannot be mistaken for an index.
int firstNonZeroSample (const std::vector<float>& row)
{
    for (std::size_t i = 0; i < row.size(); ++i)
        if (row[i] != 0.0f)
            return static_cast<int> (i);
    return -1;
}

// Both rows hold noise for the first burst samples and silence up to total. burst must not exceed
// total, because the copies write into rows of total samples without a check.
StereoSignal reverbBurstThenSilence (int burst, int total, std::uint32_t seed)
{
    StereoSignal s (total);
    const auto b = stereoNoise (burst, seed, 0.5f);
    std::copy (b.left.begin(), b.left.end(), s.left.begin());
    std::copy (b.right.begin(), b.right.end(), s.right.begin());
    return s;
}

// Plays one second of a 1 kHz tone and measures the left row over its second half, which leaves
// half a second for glides and for the tank to build up. The unit is not cleared first, so an
// earlier tail still sounds at the start.
double reverbWetRms (audio::ReverbUnit& unit, double rate)
{
    auto signal = stereoSine (static_cast<int> (rate), rate, 1000.0, 0.5f);
    renderStereo (unit, signal, { 512 });
    return rowRms (signal.left, signal.size() / 2, signal.size());
}
} // namespace reverb_unit_test

using namespace reverb_unit_test;

TEST_P (ReverbInBothModes, WetZeroAndDryOneReturnTheInput)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    setReverbEffectDefaults (unit);
    unit.setWet (0.0);
    unit.setDry (1.0);
    // The longest decay gives the muted wet path the most to leak, so a wet gain that is merely
    // small would break the exact comparison.
    unit.setRoomSize (1.0);
    auto signal = stereoNoise (30000, 2);
    const auto input = signal;
    renderStereo (unit, signal, { 512, 99 });
    EXPECT_EQ (signal.left, input.left);
    EXPECT_EQ (signal.right, input.right);

    // Covers two cases at once: a block with a single channel, and one of 4096 samples although
    // the unit was prepared for 512.
    juce::AudioBuffer<float> mono (1, 4096);
    for (int i = 0; i < 4096; ++i)
        mono.setSample (0, i, std::sin (0.01f * i));
    // The copy owns its samples, so processing mono in place leaves the reference alone.
    juce::AudioBuffer<float> monoInput (mono);
    audio::BlockHolder holder { &mono };
    unit.process (holder);
    for (int i = 0; i < 4096; ++i)
        ASSERT_EQ (mono.getSample (0, i), monoInput.getSample (0, i));
}

TEST_P (ReverbInBothModes, TheRightSideIs23SamplesLaterAt44100Hz)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    setReverbEffectDefaults (unit);
    // Dry has to be 0 here, or the impulse itself would be the first non-zero sample, at index 0.
    setReverbWetOnly (unit);
    unit.setDamping (0.0);
    StereoSignal impulse (8192);
    // Both sides get the same impulse, so a difference in arrival can come only from the unit, not
    // from the input.
    impulse.left[0] = impulse.right[0] = 0.5f;
    renderStereo (unit, impulse, { 512 });

    // The shortest comb is 1116 samples at room size 0.5; nothing reaches the output
    // before it, and the right side's combs are 23 samples longer.
    EXPECT_EQ (firstNonZeroSample (impulse.left), 1116);
    EXPECT_EQ (firstNonZeroSample (impulse.right), 1116 + 23);
}

TEST_P (ReverbInBothModes, FreezeMutesTheInputAndHoldsTheTank)
{
    const double rate = 44100.0;
    // Fills the tank with 100 ms of noise and 100 ms of silence, then freezes it. Both units get
    // the same seed and block size, so they enter the comparison with the same tank.
    const auto frozenAfterBurst = [&] (audio::ReverbUnit& unit) {
        unit.prepare (unitSpec (rate, 512));
        setReverbEffectDefaults (unit);
        setReverbWetOnly (unit);
        auto burst = reverbBurstThenSilence (4410, 8820, 6);
        renderStereo (unit, burst, { 512 });
        unit.setFreeze (1.0);
        // The freeze glide passes 0.5 after 50 ms; 200 ms of silence completes it.
        StereoSignal settle (8820);
        renderStereo (unit, settle, { 512 });
    };
    audio::ReverbUnit quiet;
    audio::ReverbUnit loud;
    frozenAfterBurst (quiet);
    frozenAfterBurst (loud);

    StereoSignal fromSilence (static_cast<int> (rate * 4));
    auto fromLoud = stereoNoise (static_cast<int> (rate * 4), 7);
    renderStereo (quiet, fromSilence, { 512 });
    // One unit hears noise in blocks of 300 and the other silence in blocks of 512. Exact equality
    // therefore shows both that the input is muted and that a frozen tank does not depend on the
    // block size.
    renderStereo (loud, fromLoud, { 300 });
    EXPECT_EQ (fromLoud.left, fromSilence.left);
    EXPECT_EQ (fromLoud.right, fromSilence.right);

    const int window = static_cast<int> (rate / 2);
    const double early = rowRms (fromSilence.left, 0, window);
    const double late = rowRms (fromSilence.left, fromSilence.size() - window, fromSilence.size());
    // Rules out a tank that is simply silent, for which the ratio on the next line would mean
    // nothing.
    EXPECT_GT (early, 1.0e-3);
    EXPECT_NEAR (late / early, 1.0, 0.05);

    // Without freeze the same tail dies away.
    audio::ReverbUnit decaying;
    decaying.prepare (unitSpec (rate, 512));
    setReverbEffectDefaults (decaying);
    setReverbWetOnly (decaying);
    // The same burst by its seed, followed by 4.1 s of silence: 176400 + 8820 - 4410 = 180810
    // samples. At the end the level must be below a hundredth of the frozen one.
    auto tail = reverbBurstThenSilence (4410, static_cast<int> (rate * 4) + 8820, 6);
    renderStereo (decaying, tail, { 512 });
    EXPECT_LT (rowRms (tail.left, tail.size() - window, tail.size()), early * 0.01);
}

TEST_P (ReverbInBothModes, ThawingLetsTheInputInAgain)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (48000.0, 512));
    setReverbEffectDefaults (unit);
    setReverbWetOnly (unit);
    unit.setFreeze (1.0);
    StereoSignal settle (9600);
    renderStereo (unit, settle, { 512 });
    // Exact zero is required, so the glide has to land on its end value and not just come close.
    // 9600 samples are 200 ms at 48 kHz, twice the glide.
    EXPECT_EQ (unit.getModel().getInputGain(), 0.0f);
    auto ignored = stereoNoise (9600, 1);
    renderStereo (unit, ignored, { 512 });
    // The tank was empty when it froze, so there is nothing to hold, and any output could come
    // only from the noise leaking in.
    EXPECT_EQ (stereoPeak (ignored), 0.0f);

    unit.setFreeze (0.0);
    auto heard = stereoNoise (19200, 2);
    renderStereo (unit, heard, { 512 });
    EXPECT_EQ (unit.getModel().getInputGain(), 0.015f);
    EXPECT_GT (stereoPeak (heard), 0.01f);
}

TEST_P (ReverbInBothModes, SizeChangesGlideOver100msWhateverTheBlockSize)
{
    // 441 divides the 2205 samples of each half exactly, while 64 and 1000 leave a short last
    // block, so the glide must count samples and not blocks.
    for (int block : { 64, 441, 1000 })
    {
        audio::ReverbUnit unit;
        unit.prepare (unitSpec (44100.0, 1024));
        setReverbEffectDefaults (unit);
        StereoSignal first (block);
        // Rendering a block first makes the size change reach a unit that is already running, and
        // the assertion below confirms the starting point of the glide.
        renderStereo (unit, first, { block });
        ASSERT_EQ (unit.getModel().getCombDelay (0), 1116.0f);

        unit.setSize (1.0); // scale 1.9: 1116 -> 2120.4 over 4410 samples
        // 2205 samples are half of the 4410-sample glide, so the delay should be midway: (1116 +
        // 2120.4) / 2 = 1618.2.
        StereoSignal half (2205);
        renderStereo (unit, half, { block });
        EXPECT_NEAR (unit.getModel().getCombDelay (0), (1116.0f + 2120.4f) / 2.0f, 0.5f) << block;
        StereoSignal rest (2205);
        renderStereo (unit, rest, { block });
        EXPECT_FLOAT_EQ (unit.getModel().getCombDelay (0), 1116.0f * 1.9f) << block;
        // The last comb starts from 1617 samples and must arrive at 3072.3 at the same moment as
        // the first, so the combs share one glide duration.
        EXPECT_FLOAT_EQ (unit.getModel().getCombDelay (7), 1617.0f * 1.9f) << block;
        EXPECT_TRUE (stereoAllFinite (half));
    }
}

TEST_P (ReverbInBothModes, RoomDampingAndFreezeChangesKeepTheCutsAndTheSize)
{
    const double rate = 44100.0;
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (rate, 512));
    setReverbEffectDefaults (unit);
    setReverbWetOnly (unit);
    unit.setSize (0.2);
    const double before = reverbWetRms (unit, rate);
    EXPECT_NEAR (unit.getModel().getLowCutHz(), 10.0, 1.0e-9);

    unit.setRoomSize (0.6);
    unit.setDamping (0.5);
    unit.setFreeze (0.0);
    // Going to 48 kHz and back makes the model recompute whatever depends on the rate, yet ends at
    // the original rate so that before and after can be compared.
    unit.prepare (unitSpec (48000.0, 512));
    unit.prepare (unitSpec (rate, 512));
    const double after = reverbWetRms (unit, rate);

    EXPECT_NEAR (unit.getModel().getLowCutHz(), 10.0, 1.0e-9);
    // A cut of 1.0 would map to half the rate, 22050 Hz, but the model holds it at 0.49 of the
    // rate, here 21609 Hz.
    EXPECT_NEAR (unit.getModel().getHighCutHz(), rate * 0.49, 1.0e-6);
    EXPECT_EQ (unit.getModel().getParameters().size, 0.2f);
    EXPECT_FLOAT_EQ (unit.getModel().getCombDelayTarget (0), 1116.0f * (0.2f * 1.8f + 0.1f));
    EXPECT_GT (before, 1.0e-3);
    // A high-pass sent near half the rate would leave almost nothing of a 1 kHz tone.
    EXPECT_GT (after, before * 0.25);
}

TEST_P (ReverbInBothModes, ASampleRateChangeKeepsEverySetting)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    unit.setDry (0.3);
    unit.setWet (0.7);
    unit.setWidth (0.4);
    unit.setRoomSize (0.9);
    unit.setDamping (0.1);
    unit.setFreeze (1.0);
    unit.setSize (0.8);
    unit.setLowCut (0.01);
    unit.setHighCut (0.5);
    StereoSignal block (512);
    renderStereo (unit, block, { 512 }); // the freeze glide is still running

    // The 512 samples above are under 12 ms, so this call arrives in mid-glide. The input gain is
    // expected to be exactly 0 afterwards, so a rate change must finish the freeze glide.
    unit.prepare (unitSpec (96000.0, 1024));
    const auto& model = unit.getModel();
    EXPECT_EQ (model.getSampleRate(), 96000);
    EXPECT_EQ (model.getDry(), 0.3f);
    EXPECT_EQ (model.getWet(), 0.7f);
    EXPECT_EQ (model.getWidth(), 0.4f);
    EXPECT_EQ (model.getParameters().roomSize, 0.9f);
    EXPECT_EQ (model.getParameters().damping, 0.1f);
    EXPECT_EQ (model.getParameters().freeze, 1.0f);
    EXPECT_EQ (model.getInputGain(), 0.0f);
    EXPECT_EQ (model.getParameters().size, 0.8f);
    // The cuts are compared with double literals while the other parameters are compared with
    // floats. Storing lowCut as a float would fail here, since 0.01f is not equal to 0.01.
    EXPECT_EQ (model.getParameters().lowCut, 0.01);
    EXPECT_EQ (model.getParameters().highCut, 0.5);
    // A cut maps linearly from 10 Hz to half the rate: 0.01 gives 0.01 * 47990 + 10 = 489.9 Hz,
    // and 0.5 gives 24005 Hz.
    EXPECT_NEAR (model.getLowCutHz(), 0.01 * (48000 - 10) + 10.0, 1.0e-9);
    EXPECT_NEAR (model.getHighCutHz(), 0.5 * (48000 - 10) + 10.0, 1.0e-9);
    // The integer division is intended: the base length 1116 * 96000 / 44100 is cut to 2429 whole
    // samples before the scale 1.54 applies, giving 3740.66.
    EXPECT_FLOAT_EQ (model.getCombDelayTarget (0), static_cast<float> (1116 * 96000 / 44100) * (0.8f * 1.8f + 0.1f));
    EXPECT_EQ (unit.getFreeze(), 1.0);
    EXPECT_EQ (unit.getHighCut(), 0.5);
}

TEST_P (ReverbInBothModes, TailsSurviveBlockSizeChangesAndPreparesAtTheSameRate)
{
    const auto reverberate = [] (const std::vector<int>& blocks, bool reprepare) {
        audio::ReverbUnit unit;
        unit.prepare (unitSpec (44100.0, 512));
        setReverbEffectDefaults (unit);
        auto signal = reverbBurstThenSilence (3000, 44100, 12);
        int index = 0;
        renderStereo (unit, signal, blocks, [&] (int, int) {
            if (reprepare && ++index % 5 == 0)
                unit.prepare (unitSpec (44100.0, 4096 / (1 + index % 3)));
        });
        return signal;
    };
    const auto steady = reverberate ({ 512 }, false);
    const auto changing = reverberate ({ 1024, 3, 512, 77, 1 }, true);
    EXPECT_EQ (changing.left, steady.left);
    EXPECT_EQ (changing.right, steady.right);
    // The burst ends at sample 3000, so this stretch is pure tail. A level above 1e-4 shows that
    // the equal signals above were not just silence.
    EXPECT_GT (rowRms (steady.left, 30000, 44100), 1.0e-4);
}

TEST_P (ReverbInBothModes, StaysBoundedAtEveryRateAndItsTailNeverTurnsDenormal)
{
    // With denormals kept, the processor does not flush tiny values to zero by itself, so the
    // checks below see what the unit's own arithmetic leaves behind.
    const quelbrane_testing::DenormalModeScope denormals (quelbrane_testing::DenormalModeScope::denormalsKept);
    for (double rate : unitTestRates)
    {
        audio::ReverbUnit unit;
        unit.prepare (unitSpec (rate, 512));
        unit.setDry (1.0);
        unit.setWet (1.0);
        unit.setWidth (1.0);
        unit.setRoomSize (1.0);
        unit.setDamping (0.0);
        unit.setSize (1.0);
        unit.setHighCut (1.0);
        auto loud = stereoNoise (static_cast<int> (rate * 2), 31);
        renderStereo (unit, loud, { 512 });
        EXPECT_TRUE (stereoAllFinite (loud)) << rate;
        // Full-scale stereoNoise on both inputs, the largest room without damping, wet and dry
        // at 1: the tank's gain stays well under this.
        EXPECT_LE (stereoPeak (loud), 8.0f) << rate;

        // Moves to a shorter decay, so that the tail can fall below 1e-5 within the ten seconds of
        // silence.
        unit.setRoomSize (0.5);
        unit.setDamping (0.5);
        unit.setSize (0.5);
        StereoSignal silence (static_cast<int> (rate * 10));
        renderStereo (unit, silence, { 512 });
        EXPECT_FALSE (stereoHasSubnormal (silence)) << rate;
        EXPECT_LT (stereoPeak (silence, silence.size() - static_cast<int> (rate)), 1.0e-5f) << rate;
        // Each state value must be exactly zero or at least 2^-27, about 7.5e-9, which is far
        // above the range where floats become subnormal.
        EXPECT_GE (unit.getModel().smallestNonZeroState(), std::ldexp (1.0f, -27)) << rate;
    }
}

TEST_P (ReverbInBothModes, ClearStartsTheReverberationAfresh)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    setReverbEffectDefaults (unit);
    setReverbWetOnly (unit);
    auto burst = reverbBurstThenSilence (2000, 6000, 4);
    renderStereo (unit, burst, { 512 });
    // Proves that a tail was still sounding well after the burst ended at 2000, so the silence
    // after clear() is due to clear().
    ASSERT_GT (stereoPeak (burst, 4000), 0.0f);

    unit.clear();
    StereoSignal after (44100);
    renderStereo (unit, after, { 512 });
    EXPECT_EQ (stereoPeak (after), 0.0f);
}

TEST_P (ReverbInBothModes, ProcessingAndSettingAllocateNothing)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    setReverbEffectDefaults (unit);
    auto warmUp = stereoNoise (512, 1);
    renderStereo (unit, warmUp, { 512 });

    auto signal = stereoNoise (44100 * 2, 2);
    // The block sizes and the hook are built before the counter starts, because the vector
    // allocates and would be counted against the unit.
    const std::vector<int> blockSizes { 512, 128 };
    int blocks = 0;
    const StereoBlockHook change = [&] (int, int) {
        unit.setSize ((blocks % 10) * 0.1);
        unit.setRoomSize (0.5 + (blocks % 5) * 0.1);
        unit.setDamping ((blocks % 3) * 0.3);
        unit.setLowCut ((blocks % 4) * 0.01);
        unit.setHighCut (1.0 - (blocks % 4) * 0.1);
        unit.setFreeze (blocks % 50 < 25 ? 0.0 : 1.0);
        unit.setWet ((blocks % 2) * 0.5);
        // Clears at blocks 0, 40, 80 and so on, so clear() too is held to allocating nothing while
        // the other settings keep moving.
        if (blocks % 40 == 0)
            unit.clear();
        ++blocks;
    };
    long allocations = 0;
    {
        quelbrane_testing::AllocationCounter counter;
        renderStereo (unit, signal, blockSizes, change);
        // The count is read inside the scope and checked outside it, so the test framework's own
        // allocations stay out of the figure.
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_TRUE (stereoAllFinite (signal));
}

TEST_P (ReverbInBothModes, SettersOnAnotherThreadReachTheModelAtTheNextBlock)
{
    audio::ReverbUnit unit;
    unit.prepare (unitSpec (44100.0, 512));
    std::atomic<bool> running { true };
    std::thread effectSide ([&] {
        for (int i = 0; running.load(); ++i)
        {
            unit.setSize ((i % 10) * 0.1);
            unit.setRoomSize (0.5 + (i % 5) * 0.1);
            unit.setLowCut ((i % 3) * 0.01);
            unit.setWet ((i % 2) * 0.5 + 0.25);
        }
        // These values are written after the loop has ended, so they are the last ones however far
        // the loop got.
        unit.setSize (0.3);
        unit.setRoomSize (0.8);
        unit.setLowCut (0.02);
        unit.setWet (0.6);
    });
    auto signal = stereoNoise (44100, 3);
    renderStereo (unit, signal, { 256 });
    running = false;
    // Joining before the next render guarantees that the final values are in place when that block
    // starts, and that reading the model below does not race with the setters.
    effectSide.join();
    StereoSignal block (256);
    renderStereo (unit, block, { 256 });

    EXPECT_TRUE (stereoAllFinite (signal));
    EXPECT_EQ (unit.getModel().getParameters().size, 0.3f);
    EXPECT_EQ (unit.getModel().getParameters().roomSize, 0.8f);
    EXPECT_EQ (unit.getModel().getParameters().lowCut, 0.02);
    EXPECT_EQ (unit.getModel().getWet(), 0.6f);
}

// A plain test without the mode parameter: the unit is never prepared, so its description must not
// depend on prepare().
TEST (Reverb, DescribesA100msTail)
{
    audio::ReverbUnit unit;
    audio::UnitPins pins;
    unit.describePins (pins);
    EXPECT_EQ (pins.numInputs, 2);
    EXPECT_EQ (pins.numOutputs, 2);
    EXPECT_EQ (pins.tailMs, 100);
}

INSTANTIATE_TEST_SUITE_P (Reverb, ReverbInBothModes, ::testing::Values (0, 1), backendModeName);
