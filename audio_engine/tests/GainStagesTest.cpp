/*
 * Pins down how the gain, volume and balance stages move to a new target: a linear ramp spread
 * over the next non-empty block, then the constant target. The tests set a target, run blocks of
 * known samples through processBlock in place and compare the output. A stage carries its current
 * gain from block to block, so the order of setting and processing matters, and a second block
 * often shows the settled state. The last tests apply several ramps in one pass and want the same
 * bits as one pass per stage. Change messages arrive through the message queue, so it is pumped
 * before calls are counted.
 */
#include "audio_engine/processors/GainStages.h"
#include "audio_engine/processors/GainRamp.h"
#include "audio_engine/tests/StripTestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <vector>

using namespace vorx;
using vorx::stripfixtures::ChangeCounter;

namespace
{
/** A stereo block of `length` samples, all `value`. */
juce::AudioBuffer<float> constantStripBlock (int length, float value = 1.0f)
{
    // A new AudioBuffer holds undefined samples, so both channels are filled before the block is
    // used.
    juce::AudioBuffer<float> block (2, length);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (block.getWritePointer (c), value, length);
    return block;
}

// Overwrites the block with the stage's output. It does not call prepareToPlay, so a test that
// wants a prepared stage has to do that itself.
void runStripStage (juce::AudioProcessor& stage, juce::AudioBuffer<float>& block)
{
    juce::MidiBuffer midi;
    stage.processBlock (block, midi);
}

// A ramp over one block. Sample 0 still gets `from`, and `to` is first reached by the sample after
// the block.
struct GainRampCase
{
    float from, to;
    int length;
};

class GainStageRamp : public ::testing::TestWithParam<GainRampCase>
{
};
} // namespace

TEST (GainStage, AChangeFromOneToAHalfOverFourSamplesStepsByAnEighth)
{
    // A fresh stage stands at gain 1, which is where the ramp below starts.
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    stage.setGain (0.5f);
    auto block = constantStripBlock (4);
    runStripStage (stage, block);
    // The step is (0.5 - 1) / 4 = -0.125, so the last sample gets 0.625 and not yet 0.5. All these
    // values are exact in binary, which allows EXPECT_EQ.
    const float expected[] = { 1.0f, 0.875f, 0.75f, 0.625f };
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (block.getSample (c, i), expected[i]);

    // The ramp has used up its one block, so the target now applies from the first sample on.
    auto next = constantStripBlock (4);
    runStripStage (stage, next);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (next.getSample (1, i), 0.5f);
}

TEST_P (GainStageRamp, SampleKGetsCurrentPlusKTimesTheStepThenTheNextBlockHoldsTheTarget)
{
    const auto [from, to, length] = GetParam();
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    stage.setGain (from);
    // The stage starts at 1, not at `from`. One whole block has to pass to make `from` the current
    // gain, or the measured ramp would start in the wrong place.
    auto settle = constantStripBlock (16);
    runStripStage (stage, settle);

    stage.setGain (to);
    auto block = constantStripBlock (length);
    runStripStage (stage, block);
    // From 2 to 0 over 5 samples this expects 2, 1.6, 1.2, 0.8 and 0.4. Such steps are not exact
    // in binary, so the comparison allows a few units of rounding.
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < length; ++k)
            EXPECT_FLOAT_EQ (block.getSample (c, k), from + static_cast<float> (k) * (to - from) / static_cast<float> (length)) << k;

    // The held gain is compared exactly: the stage must land on the target itself, not on the
    // rounded end of a sum of steps.
    auto next = constantStripBlock (length);
    runStripStage (stage, next);
    for (int k = 0; k < length; ++k)
        EXPECT_EQ (next.getSample (0, k), to);
}

// Covers ramps down, up, to silence and from silence, equal ends where the step is 0, and lengths
// such as 3, 5 and 7 that are no multiple of four.
INSTANTIATE_TEST_SUITE_P (Changes, GainStageRamp,
                          ::testing::Values (GainRampCase { 1.0f, 0.5f, 4 }, GainRampCase { 0.5f, 2.0f, 8 }, GainRampCase { 2.0f, 0.0f, 5 }, GainRampCase { 0.0f, 1.0f, 3 },
                                             GainRampCase { 0.25f, 0.25f, 7 }, GainRampCase { 1.5f, 1.0f, 512 }));

TEST (GainStage, AtUnityGainTheSamplesAreLeftAlone)
{
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    auto block = constantStripBlock (8, 0.3f);
    // A NaN has to come through as well. It shows that the stage neither clears nor replaces
    // samples at gain 1.
    block.setSample (0, 3, std::numeric_limits<float>::quiet_NaN());
    runStripStage (stage, block);
    EXPECT_EQ (block.getSample (1, 5), 0.3f);
    EXPECT_TRUE (std::isnan (block.getSample (0, 3)));
}

TEST (GainStage, AtZeroTargetAndCurrentTheChannelsStayCleared)
{
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    stage.setGain (0.0f);
    auto fade = constantStripBlock (64);
    runStripStage (stage, fade);
    // The fade runs from 1 towards 0 in steps of 1/64, so its last sample is 1 - 63/64 = 1/64.
    // Silence begins with the next block, when current gain and target are both 0.
    EXPECT_EQ (fade.getSample (0, 0), 1.0f);
    EXPECT_EQ (fade.getSample (0, 63), 1.0f / 64.0f);

    auto block = constantStripBlock (64, 0.7f);
    runStripStage (stage, block);
    EXPECT_EQ (block.getMagnitude (0, 64), 0.0f);
}

TEST (GainStage, AnEmptyBlockKeepsThePendingRamp)
{
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    stage.setGain (0.5f);
    // A block without samples must not use up the ramp. If it moved the current gain to 0.5, the
    // next block would start at 0.5 instead of 1.
    juce::AudioBuffer<float> empty (2, 0);
    runStripStage (stage, empty);
    auto block = constantStripBlock (4);
    runStripStage (stage, block);
    EXPECT_EQ (block.getSample (0, 0), 1.0f);
    EXPECT_EQ (block.getSample (0, 3), 0.625f);
}

TEST (GainStage, NormalisedGainSpansTheRangeAndGainsStayInsideIt)
{
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    EXPECT_EQ (stage.getName(), "Gain");
    EXPECT_EQ (stage.getGainRange(), juce::Range<float> (0.0f, 2.0f));
    // A quarter of the range 0 to 2 is 0.5. The reset below goes to unity gain, not to an end of
    // the range.
    stage.setNormalisedGain (0.25f);
    EXPECT_EQ (stage.getGain(), 0.5f);
    EXPECT_EQ (stage.getNormalisedGain(), 0.25f);
    stage.resetGain();
    EXPECT_EQ (stage.getGain(), 1.0f);

    const struct
    {
        // Requests outside the range are stored as its nearer end, and NaN is stored as 0, which
        // gives silence.
        float requested, stored;
    } cases[] = { { 5.0f, 2.0f }, { -1.0f, 0.0f }, { std::numeric_limits<float>::quiet_NaN(), 0.0f }, { 1.75f, 1.75f } };
    for (const auto& c : cases)
    {
        stage.setGain (c.requested);
        EXPECT_EQ (stage.getGain(), c.stored) << c.requested;
    }
}

TEST (GainStage, SendsAChangeMessageOnlyWhenTheTargetChanges)
{
    GainStageAudioProcessor stage (2, 2.0f, 0.0f);
    ChangeCounter counter;
    stage.addChangeListener (&counter);
    // The target is 1 already. The flush runs before the count is read, because a message still
    // waiting in the queue would make 0 calls look right.
    stage.setGain (1.0f);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (counter.calls, 0);
    stage.setGain (0.8f);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls == 1; }));
    // The counter is declared after the stage and so is destroyed first. It has to be unregistered
    // before that, or the stage would keep a pointer to a dead listener.
    stage.removeChangeListener (&counter);
}

TEST (VolumeStage, ForwardsToItsInnerGainStageAndTellsBothListeners)
{
    VolumeStageAudioProcessor volume (2);
    EXPECT_EQ (volume.getName(), "Volume");
    EXPECT_EQ (volume.getGainStage().getGainRange(), juce::Range<float> (0.0f, 2.0f));
    ChangeCounter own, inner;
    volume.addChangeListener (&own);
    volume.getGainStage().addChangeListener (&inner);

    // Volume 1 is the starting value, so neither the volume stage nor its inner gain stage may
    // send a message.
    volume.setVolume (1.0f);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (own.calls + inner.calls, 0);

    volume.setVolume (0.5f);
    EXPECT_EQ (volume.getVolume(), 0.5f);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return own.calls == 1 && inner.calls == 1; }));

    // The ramp set by setVolume has to survive prepareToPlay: the block still starts at 1, so
    // sample 1 gets 1 - 1/8 = 0.875.
    volume.prepareToPlay (44100.0, 4);
    auto block = constantStripBlock (4);
    runStripStage (volume, block);
    EXPECT_EQ (block.getSample (0, 1), 0.875f);
    EXPECT_EQ (block.getSample (1, 3), 0.625f);
    volume.removeChangeListener (&own);
    volume.getGainStage().removeChangeListener (&inner);
}

TEST (BalanceStage, TheBalanceLawGivesEachSidesGainAfterAOneBlockRamp)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        // The side turned away from falls linearly while the other stays at 1: left is min (1, 2 *
        // (1 - balance)) and right is min (1, 2 * balance). At 0.4 the right gain is 0.8, at 0.75
        // the left gain is 0.5. Values outside 0 to 1 act as the nearer end, and NaN silences both
        // sides.
        float balance, left, right;
    } cases[] = { { 0.0f, 1.0f, 0.0f }, { 0.25f, 1.0f, 0.5f }, { 0.5f, 1.0f, 1.0f }, { 0.75f, 0.5f, 1.0f }, { 1.0f, 0.0f, 1.0f },
                  { 0.4f, 1.0f, 0.8f },  { nan, 0.0f, 0.0f },   { -0.5f, 1.0f, 0.0f }, { 1.5f, 0.0f, 1.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.balance);
        // A new stage for each case makes both channels ramp from the centre's gain of 1.
        BalanceAudioProcessor balance;
        balance.setBalance (c.balance);
        EXPECT_FLOAT_EQ (balance.getLeftTarget(), c.left);
        EXPECT_FLOAT_EQ (balance.getRightTarget(), c.right);

        auto ramp = constantStripBlock (8);
        runStripStage (balance, ramp);
        for (int k = 0; k < 8; ++k)
        {
            EXPECT_FLOAT_EQ (ramp.getSample (0, k), 1.0f + k * (c.left - 1.0f) / 8.0f);
            EXPECT_FLOAT_EQ (ramp.getSample (1, k), 1.0f + k * (c.right - 1.0f) / 8.0f);
        }
        auto steady = constantStripBlock (8);
        runStripStage (balance, steady);
        EXPECT_FLOAT_EQ (steady.getSample (0, 5), c.left);
        EXPECT_FLOAT_EQ (steady.getSample (1, 5), c.right);
    }
}

TEST (BalanceStage, CentredBalanceLeavesTheSamplesAloneAndAnUnchangedBalanceSendsNothing)
{
    BalanceAudioProcessor balance;
    EXPECT_EQ (balance.getName(), "Balance");
    EXPECT_EQ (balance.getBalance(), 0.5f);
    ChangeCounter counter;
    balance.addChangeListener (&counter);
    // 0.5 is the starting balance, so setting it again is no change.
    balance.setBalance (0.5f);
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (counter.calls, 0);

    auto block = constantStripBlock (16, 0.3f);
    runStripStage (balance, block);
    EXPECT_EQ (block.getSample (0, 7), 0.3f);
    EXPECT_EQ (block.getSample (1, 15), 0.3f);

    balance.setBalance (0.75f);
    EXPECT_EQ (balance.getBalance(), 0.75f);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return counter.calls == 1; }));
    balance.removeChangeListener (&counter);
}

namespace
{
// Three stages for one channel, in the order they apply, and the block length.
struct StripPassCase
{
    StripRamp stages[3];
    int length;
};

/** What one pass per stage does: the stage's ramp, its constant gain, or a cleared channel. */
std::vector<float> stageByStage (std::vector<float> samples, const StripRamp (&stages)[3])
{
    const int n = static_cast<int> (samples.size());
    // Each stage finishes the whole block before the next one starts, and each product is rounded
    // to float. The single pass has to multiply in the same order to get the same bits.
    for (const auto& stage : stages)
    {
        // A clear writes positive zero, while -0.25 times 0 gives negative zero. The two compare
        // equal as floats but differ in their bits.
        if (stage.kind == StripRamp::Kind::clear)
            std::fill (samples.begin(), samples.end(), 0.0f);
        else if (stage.kind == StripRamp::Kind::scale && stage.start != stage.end)
            applyGainRamp (samples.data(), n, 0, n, stage.start, stage.end);
        else if (stage.kind == StripRamp::Kind::scale)
            for (auto& x : samples)
                x *= stage.start;
    }
    return samples;
}

class StripPass : public ::testing::TestWithParam<StripPassCase>
{
};

constexpr auto none = StripRamp::Kind::none, clear = StripRamp::Kind::clear, scale = StripRamp::Kind::scale;
} // namespace

TEST_P (StripPass, OnePassGivesEverySampleTheProductsOfOnePassPerStage)
{
    const auto& c = GetParam();
    juce::Random random (17);
    std::vector<float> samples (static_cast<std::size_t> (c.length));
    for (auto& x : samples)
        x = random.nextFloat() * 2.0f - 1.0f;
    samples[0] = -0.25f; // a negative sample, where a clear and a product of zero differ in sign
    // Has to come before applyStripRamps, which overwrites the samples. stageByStage works on its
    // own copy.
    const auto expected = stageByStage (samples, c.stages);
    applyStripRamps (samples.data(), c.length, c.stages, 3);
    for (std::size_t i = 0; i < samples.size(); ++i)
        ASSERT_EQ (std::bit_cast<std::uint32_t> (samples[i]), std::bit_cast<std::uint32_t> (expected[i])) << "sample " << i;
}

// Mixes ramps, constant gains, clears and idle stages. Lengths such as 511, 37, 9 and 1 leave a
// remainder for a loop that works on groups of samples.
INSTANTIATE_TEST_SUITE_P (StageMixes, StripPass,
                          ::testing::Values (StripPassCase { { { scale, 1.0f, 0.5f }, { scale, 1.5f, 1.5f }, { scale, 0.0f, 1.0f } }, 512 },
                                             StripPassCase { { { scale, 0.7f, 0.7f }, { none }, { scale, 1.0f, 0.3f } }, 37 },
                                             StripPassCase { { { none }, { scale, 2.0f, 0.0f }, { none } }, 512 },
                                             StripPassCase { { { scale, 0.3f, 1.7f }, { scale, 1.2f, 0.1f }, { scale, 0.9f, 0.2f } }, 511 },
                                             StripPassCase { { { scale, 1.9f, 1.9f }, { scale, 0.35f, 0.35f }, { scale, 0.6f, 0.6f } }, 64 },
                                             StripPassCase { { { scale, 1.0f, 0.0f }, { clear }, { scale, 1.0f, 0.5f } }, 512 },
                                             StripPassCase { { { clear }, { scale, 0.5f, 0.5f }, { none } }, 9 },
                                             StripPassCase { { { none }, { none }, { scale, 0.25f, 0.25f } }, 1 }));

TEST (StripStages, TheRampsTheStagesHandOutAreTheOnesTheirBlocksApply)
{
    // Through blocks of changing targets (to silence and back), a pass of the handed-out
    // ramps leaves the same samples as running each stage's block.
    GainStageAudioProcessor gainA (2, 2.0f, 0.0f), gainB (2, 2.0f, 0.0f);
    // The A stages process blocks and the B twins only hand out their ramps. Both get the same
    // targets, so they must stay in step throughout.
    VolumeStageAudioProcessor volumeA (2), volumeB (2);
    BalanceAudioProcessor balanceA, balanceB;
    // Block by block the gain holds 1, ramps to 1.4, holds it, fades to 0, stays silent and rises
    // to 0.8.
    const float gains[] { 1.0f, 1.4f, 1.4f, 0.0f, 0.0f, 0.8f };
    const float volumes[] { 1.0f, 0.5f, 0.0f, 0.0f, 1.0f, 1.0f };
    const float balances[] { 0.5f, 0.2f, 0.9f, 0.9f, 0.5f, 0.5f };
    juce::Random random (5);
    for (int block = 0; block < static_cast<int> (std::size (gains)); ++block)
    {
        for (auto* g : { &gainA, &gainB })
            g->setGain (gains[block]);
        for (auto* v : { &volumeA, &volumeB })
            v->setVolume (volumes[block]);
        for (auto* b : { &balanceA, &balanceB })
            b->setBalance (balances[block]);
        juce::AudioBuffer<float> byStages (2, 128);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 128; ++i)
                byStages.setSample (ch, i, random.nextFloat() * 2.0f - 1.0f);
        // Copied before the A stages run, so both paths start from the same noise.
        juce::AudioBuffer<float> inOnePass (byStages);
        runStripStage (gainA, byStages);
        runStripStage (volumeA, byStages);
        runStripStage (balanceA, byStages);

        // Taking a ramp moves the stage on to its target, as processing a block would, so it is
        // done once per block and with the same length. Gain and volume share one ramp between the
        // channels, while balance has one for each.
        const StripRamp gain = gainB.takeBlockRamp (128), volume = volumeB.getGainStage().takeBlockRamp (128);
        StripRamp balance[2];
        balanceB.takeBlockRamps (128, 2, balance);
        for (int ch = 0; ch < 2; ++ch)
        {
            // The same order as the A stages above, since rounding depends on it.
            const StripRamp stages[3] { gain, volume, balance[ch] };
            applyStripRamps (inOnePass.getWritePointer (ch), 128, stages, 3);
            for (int i = 0; i < 128; ++i)
                ASSERT_EQ (std::bit_cast<std::uint32_t> (inOnePass.getSample (ch, i)), std::bit_cast<std::uint32_t> (byStages.getSample (ch, i)))
                    << "block " << block << " channel " << ch << " sample " << i;
        }
    }
}
