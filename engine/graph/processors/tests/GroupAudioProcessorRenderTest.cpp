/*
 * Renders a column of pads block by block and compares the result with hand-computed values or
 * with reference processors. Most tests give the pads a known signal, set how many of them are
 * processed, render until the start fades are over, then change one setting and check the block
 * that ramps and the block after it. Constant levels are binary fractions such as 0.125, so their
 * sums are exact and show which pads sounded. Some tests also count allocations and blocking locks
 * during the block.
 */
#include "engine/graph/processors/GroupAudioProcessor.h"

#include "audio_engine/minifx/tests/MiniFxTestSupport.h"
#include "audio_engine/processors/VuMeterAudioProcessor.h"
#include "effects/fx/LoopRollFx.h"
#include "engine/graph/processors/MeterPosition.h"
#include "engine/graph/processors/tests/GroupAudioProcessorTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

namespace group_test
{
namespace
{
    constexpr int groupRenderBlock = ColumnRig::blockSize;

    /** A sine of the given period in samples and peak, the same on both channels. */
    std::function<float (int, juce::int64)> groupSine (double periodSamples, float peak)
    {
        // The phase comes from the absolute position, so the sine runs on across block borders
        // without a jump.
        return [periodSamples, peak] (int, juce::int64 i) {
            return peak * static_cast<float> (std::sin (juce::MathConstants<double>::twoPi * static_cast<double> (i) / periodSamples));
        };
    }

    /** Sample i of a one-block linear ramp from start to end, as the strip computes it. */
    float groupRampAt (int i, float start, float end)
    {
        // The step divides by the block length, so the last sample stops one step short of end and
        // the next block begins on it. A fade from 1 to 0 over N samples ends on 1/N.
        return start + static_cast<float> (i) * ((end - start) / static_cast<float> (groupRenderBlock));
    }

    /** Renders blocks until the pads play steadily (their start fade is over). */
    void groupSettle (ColumnRig& rig, int blocks = 3)
    {
        for (int b = 0; b < blocks; ++b)
            rig.render();
    }
} // namespace

// Plays the same two signals in the column and in two loose pads, then compares the column with
// the sum of the loose ones sample by sample.
TEST (GroupAudioProcessorRender, OutputIsTheSumOfItsPadsAtUnitySettings)
{
    ColumnRig rig (2);
    rig.column->setActivePadLimit (2);
    const auto first = groupSine (100.0, 0.3f);
    const auto second = groupSine (37.0, 0.2f);
    rig.play (0, first);
    rig.play (1, second);

    // The same two pads outside any column, on the same session.
    PadAudioProcessor referenceA ("RefA", true, rig.session), referenceB ("RefB", true, rig.session);
    juce::AudioBuffer<float> outA (2, groupRenderBlock), outB (2, groupRenderBlock);
    for (auto* reference : { &referenceA, &referenceB })
    {
        reference->prepareToPlay (ColumnRig::rate, groupRenderBlock);
        reference->setMedia (rig.session.createMediaSource (std::make_unique<SignalReader> (ColumnRig::rate, 44100, reference == &referenceA ? first : second)),
                             false, 0.0, 0);
        reference->setLooping (true);
        reference->start (false);
    }

    float largest = 0.0f;
    for (int b = 0; b < 12; ++b)
    {
        // The column adds to what the block already holds, so the previous block has to be cleared
        // first.
        for (int c = 0; c < 2; ++c)
            juce::FloatVectorOperations::clear (rig.block.getWritePointer (c), groupRenderBlock);
        // All three processors run inside one session block, which advances the clock once, so the
        // references see the same clock as the column.
        rig.session.renderBlock (groupRenderBlock, [&] {
            rig.column->processBlock (rig.block, rig.midi);
            referenceA.processBlock (outA, rig.midi);
            referenceB.processBlock (outB, rig.midi);
        });
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < groupRenderBlock; ++i)
            {
                const float sum = outA.getSample (c, i) + outB.getSample (c, i);
                largest = std::max (largest, std::abs (sum));
                // The column's first block ramps its gain up from 0; after it the strip at
                // its rest settings passes the sum unchanged (values the filters take as
                // denormal-bound, below 1e-12, become 0).
                const float expected = b == 0 ? sum * groupRampAt (i, 0.0f, 1.0f) : sum;
                const float tolerance = b == 0 ? 1.0e-6f : 1.0e-12f;
                ASSERT_NEAR (rig.block.getSample (c, i), expected, tolerance) << "block " << b << " channel " << c << " sample " << i;
            }
    }
    // Guards against comparing silence with silence. The louder sine peaks at 0.3, so more than
    // 0.4 is reached only when both pads sound.
    EXPECT_GT (largest, 0.4f);
    referenceA.releaseResources();
    referenceB.releaseResources();
}

// A mute change is spread over one block as a linear ramp, and the block after it is settled.
TEST (GroupAudioProcessorRender, MutingFadesOutOverOneBlockAndUnmutingFadesIn)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    rig.play (0, constant (0.25f));
    groupSettle (rig);
    ASSERT_TRUE (isConstant (rig.block, 0.25f));

    rig.column->setParameterValue (GroupAudioProcessor::muteParameter, 1.0f, false);
    rig.render();
    for (int i = 0; i < groupRenderBlock; ++i)
        ASSERT_NEAR (rig.block.getSample (1, i), 0.25f * groupRampAt (i, 1.0f, 0.0f), 1.0e-6f) << i;
    // Muted: the column adds nothing to the session's block.
    rig.render (0.5f);
    // With a tolerance of 0, even a faint remainder of the pad added to the 0.5 would fail.
    EXPECT_TRUE (isConstant (rig.block, 0.5f, 0.0f));
    EXPECT_TRUE (rig.column->isMuted());

    rig.column->setParameterValue (GroupAudioProcessor::muteParameter, 0.0f, false);
    rig.render();
    // The fade-out was checked on channel 1 and the fade-in is checked on channel 0, so both
    // channels are covered.
    for (int i = 0; i < groupRenderBlock; ++i)
        ASSERT_NEAR (rig.block.getSample (0, i), 0.25f * groupRampAt (i, 0.0f, 1.0f), 1.0e-6f) << i;
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.25f));
}

TEST (GroupAudioProcessorRender, TurningOffFadesThroughItsOwnMuteAndTurningOnRampsTheGainUp)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    rig.play (0, constant (0.25f));
    groupSettle (rig);

    // Turning off takes effect one block late: the next block plays at full level and moves the
    // state to fadeOff, the one after it fades from 1 to 0, and then the column is silent.
    rig.column->turnOff();
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.25f)) << "the turning-off block still plays";
    EXPECT_EQ (rig.column->getFadeState(), GroupAudioProcessor::fadeOff);
    rig.render();
    for (int i = 0; i < groupRenderBlock; ++i)
        ASSERT_NEAR (rig.block.getSample (0, i), 0.25f * groupRampAt (i, 1.0f, 0.0f), 1.0e-6f) << i;
    // Several blocks, to show that the silence holds and the fade does not start over.
    for (int b = 0; b < 3; ++b)
    {
        rig.render (0.5f);
        EXPECT_TRUE (isConstant (rig.block, 0.5f, 0.0f));
    }

    rig.column->turnOn();
    rig.render();
    EXPECT_EQ (rig.column->getFadeState(), GroupAudioProcessor::fadeOn);
    // The gain rises from 0 while the mute fades in: both ramps over the one block.
    for (int i = 0; i < groupRenderBlock; ++i)
    {
        const float ramp = groupRampAt (i, 0.0f, 1.0f);
        // Halfway through the block both ramps stand at 0.5, which gives 0.25 x 0.5 x 0.5 =
        // 0.0625.
        ASSERT_NEAR (rig.block.getSample (1, i), 0.25f * ramp * ramp, 1.0e-6f) << i;
    }
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.25f));
}

TEST (GroupAudioProcessorRender, GainAndVolumeRampOnceThenHold)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    rig.play (0, constant (0.25f));
    groupSettle (rig);

    // The volume multiplies the strip's gain: it ramps from 1 to 0.5 in the next block, and 0.25 x
    // 0.5 = 0.125 holds from then on.
    rig.column->setVolume (0.5f);
    rig.render();
    for (int i = 0; i < groupRenderBlock; ++i)
        ASSERT_NEAR (rig.block.getSample (0, i), 0.25f * groupRampAt (i, 1.0f, 0.5f), 1.0e-6f) << i;
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.125f));
    EXPECT_FLOAT_EQ (rig.column->getCurrentGain(), 0.5f);

    // The full gain setting counts as 2 and makes up for the volume of 0.5, so the level returns
    // to 0.25. The first render carries the ramp and only the second one is checked.
    rig.column->setParameterValue (GroupAudioProcessor::gainParameter, 1.0f, false); // 2 x 1 x 0.5
    rig.render();
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.25f));
    // Gain 0 silences the column whatever the volume is: after the ramp the 0.125 already in the
    // block comes back unchanged.
    rig.column->setParameterValue (GroupAudioProcessor::gainParameter, 0.0f, false);
    rig.render();
    rig.render (0.125f);
    EXPECT_TRUE (isConstant (rig.block, 0.125f, 0.0f));
}

TEST (GroupAudioProcessorRender, OnlyTheProcessedPadsRender)
{
    ColumnRig rig (3);
    const float levels[] { 0.125f, 0.25f, 0.5f };
    for (int p = 0; p < 3; ++p)
        rig.play (p, constant (levels[p]));
    // A limit of n renders the first n pads: 0.125, then + 0.25 = 0.375, then + 0.5 = 0.875. Each
    // subset of these levels has its own sum, so a wrong pad would show.
    const float sums[] { 0.0f, 0.125f, 0.375f, 0.875f };
    for (int limit = 0; limit <= 3; ++limit)
    {
        rig.column->setActivePadLimit (limit);
        // Raising the limit brings in a pad that has not rendered yet, so each step settles before
        // the check.
        groupSettle (rig);
        EXPECT_TRUE (isConstant (rig.block, sums[limit])) << limit << ": " << rig.block.getSample (0, 100);
    }
}

TEST (GroupAudioProcessorRender, RecordingPadsAreLeftToTheSampleRecorder)
{
    ColumnRig rig (2);
    rig.column->setActivePadLimit (2);
    rig.play (0, constant (0.125f));
    rig.play (1, constant (0.25f));
    groupSettle (rig);
    ASSERT_TRUE (isConstant (rig.block, 0.375f));
    rig.column->getPad (1)->setRecordingOn();
    // One render is enough: the recording pad drops out of the sum at once, without a fade.
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.125f));
    // The first pad recording: the second one renders straight into the column's sum.
    rig.column->getPad (1)->setRecordingOff();
    rig.column->getPad (0)->setRecordingOn();
    groupSettle (rig);
    EXPECT_TRUE (isConstant (rig.block, 0.25f));
}

TEST (GroupAudioProcessorRender, DrumColumnRendersOnlyTheSessionsActiveDrumPads)
{
    // With 10 as its second argument the rig builds a drum column. The assertion below guards the
    // rest of the test, which would mean nothing for an ordinary column.
    ColumnRig rig (3, 10);
    ASSERT_TRUE (rig.column->isDrumColumn());
    rig.column->setActivePadLimit (3);
    const float levels[] { 0.125f, 0.25f, 0.5f };
    for (int p = 0; p < 3; ++p)
        rig.play (p, constant (levels[p]));
    rig.render();
    // All three pads are playing and within the limit, yet the session names none of them active,
    // so the column stays silent.
    EXPECT_TRUE (isConstant (rig.block, 0.0f, 0.0f));

    // Pads 0 and 2 leave a gap on purpose: 0.125 + 0.5 = 0.625 shows that the middle pad is
    // skipped, not that the first two were taken.
    rig.drumPads.add (rig.column->getPad (0));
    rig.drumPads.add (rig.column->getPad (2));
    groupSettle (rig);
    EXPECT_TRUE (isConstant (rig.block, 0.625f));

    // Active but recording: still the recorder's.
    rig.column->getPad (2)->setRecordingOn();
    rig.render();
    EXPECT_TRUE (isConstant (rig.block, 0.125f));
    // Shows that the column really put the question to its session hooks.
    EXPECT_GT (rig.drumPads.queries, 0);
}

TEST (GroupAudioProcessorRender, MeterReadsTheBlocksLevels)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    // The sign flips on each sample while the size stays the same, so the peaks are exactly 0.5 on
    // the left and 0.25 on the right.
    rig.play (0, [] (int channel, juce::int64 i) { return (channel == 0 ? 0.5f : 0.25f) * (i % 2 == 0 ? 1.0f : -1.0f); });
    // A meter of the column's kind fed what the column played.
    vorx::VuMeterAudioProcessor reference (2, 0.4f, 0.8f, 2.0f);
    reference.prepareToPlay (ColumnRig::rate, groupRenderBlock);
    for (int b = 0; b < 4; ++b)
    {
        rig.render();
        reference.processBlock (rig.block, rig.midi);
    }
    auto& meter = rig.column->getMeter();
    // Exact equality holds because both meters have seen the same blocks from the first one on,
    // and the strip at rest settings leaves the signal unchanged after the meter.
    EXPECT_EQ (meter.getLevel (0), reference.getLevel (0));
    EXPECT_EQ (meter.getLevel (1), reference.getLevel (1));
    EXPECT_EQ (meter.getPeak (0), 0.5f);
    EXPECT_EQ (meter.getPeak (1), 0.25f);
    EXPECT_NEAR (meter.getLevel (0), 0.5f, 0.01f);
    EXPECT_FLOAT_EQ (rig.column->getVuLevel(), quelbrane_engine::levelToMeterPosition (reference.getLevel (-1)));
    EXPECT_GT (rig.column->getVuLevel(), 0.6f);

    // The meter reads before the mute: a muted column still shows what it would play.
    rig.column->setParameterValue (GroupAudioProcessor::muteParameter, 1.0f, false);
    // The first render fades out and the second is silent, so a meter placed after the mute would
    // already be falling.
    rig.render();
    rig.render();
    EXPECT_NEAR (meter.getLevel (0), 0.5f, 0.01f);
    EXPECT_TRUE (isConstant (rig.block, 0.0f, 0.0f));
}

TEST (GroupAudioProcessorRender, KeepsPastAudioAndItsSpectrumOnlyWhenAsked)
{
    // The third argument gives the column a ring for past audio; with the default one the ring's
    // capacity is 0, as the next test shows.
    ColumnRig rig (1, 0, { 8, true });
    rig.column->setActivePadLimit (1);
    // Bin 64 of the 2048-point spectrum.
    rig.play (0, groupSine (2048.0 / 64.0, 0.5f));
    groupSettle (rig);
    // The blocks rendered so far left nothing in the ring, because nobody had asked for past
    // audio.
    EXPECT_EQ (rig.column->getRingFill(), 0);

    rig.column->setParameterValue (GroupAudioProcessor::needPastAudioParameter, 1.0f, false);
    for (int b = 0; b < 6; ++b)
        rig.render();
    EXPECT_EQ (rig.column->getRingFill(), 6 * groupRenderBlock);
    std::vector<float> bins (quelbrane_engine::FFTProvider::binCount);
    rig.column->getSpectrum (bins.data(), static_cast<std::int32_t> (bins.size()), 0.0f);
    // Keeping past audio does not by itself compute a spectrum, so all bins are still 0.
    EXPECT_EQ (*std::max_element (bins.begin(), bins.end()), 0.0f);

    // From here only the spectrum is asked for. That request alone must keep the ring filled, as
    // the last check of the test relies on it.
    rig.column->setParameterValue (GroupAudioProcessor::needFftOnPastParameter, 1.0f, false);
    rig.column->setParameterValue (GroupAudioProcessor::needPastAudioParameter, 0.0f, false);
    rig.render();
    rig.column->getSpectrum (bins.data(), static_cast<std::int32_t> (bins.size()), 0.0f);
    EXPECT_EQ (std::max_element (bins.begin(), bins.end()) - bins.begin(), 64);

    // The past audio is what the column played.
    std::vector<float> past (groupRenderBlock);
    // Offset 0 reads the newest block, the one that the last render left in rig.block.
    rig.column->readSamples (past.data(), groupRenderBlock, 0);
    for (int i = 0; i < groupRenderBlock; ++i)
        ASSERT_FLOAT_EQ (past[static_cast<std::size_t> (i)], rig.block.getSample (0, i)) << i;
}

TEST (GroupAudioProcessorRender, OutsideTheVideoEditionNoPastAudioIsKept)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    rig.play (0, constant (0.25f));
    // Asking for the spectrum changes nothing when there is no ring: nothing is stored and the pad
    // still plays at its level.
    rig.column->setParameterValue (GroupAudioProcessor::needFftOnPastParameter, 1.0f, false);
    groupSettle (rig);
    EXPECT_EQ (rig.column->getRingCapacity(), 0);
    EXPECT_EQ (rig.column->getRingFill(), 0);
    EXPECT_TRUE (isConstant (rig.block, 0.25f));
}

TEST (GroupAudioProcessorRender, MiniEffectProcessesTheColumnSum)
{
    vorx::minifx_test::ScalingTestFactory factory;
    core::Ref<vorx::MiniFx> mini (new vorx::MiniFx (&factory, 1));
    mini->setFactory (&factory, 1);
    mini->prepare ({ ColumnRig::rate, ColumnRig::blockSize });
    mini->setPower (true, true);
    mini->setXValue (0.5);
    {
        // This scope ends the rig, and with it the column that uses the effect, before the effect
        // is released.
        ColumnRig rig (1, 0, {}, mini.get());
        rig.column->setActivePadLimit (1);
        rig.play (0, constant (0.25f));
        groupSettle (rig, 4);
        EXPECT_TRUE (isConstant (rig.block, 0.125f)) << rig.block.getSample (0, 10); // "Plain" halves

        // Taking the effect away works from the next block on, and the level goes straight back
        // from 0.125 to 0.25.
        rig.column->setMiniFx (nullptr);
        rig.render();
        EXPECT_TRUE (isConstant (rig.block, 0.25f));
    }
    mini->release();
}

TEST (GroupAudioProcessorRender, ALongerBlockThanPreparedIsRenderedInPieces)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    rig.play (0, constant (0.25f));
    groupSettle (rig);

    // Three full pieces and a remainder of 100 samples, so the shorter last piece is covered too.
    juce::AudioBuffer<float> longBlock (2, 3 * groupRenderBlock + 100);
    longBlock.clear();
    long allocations = 0;
    rig.session.renderBlock (longBlock.getNumSamples(), [&] {
        // The counter lives only around processBlock, so the allocation of the long block itself
        // is not counted.
        const quelbrane_testing::AllocationCounter counter;
        rig.column->processBlock (longBlock, rig.midi);
        allocations = counter.count();
    });
    EXPECT_EQ (allocations, 0);
    // The capacity is still one block, which shows that the column split the work and did not grow
    // its buffers.
    EXPECT_EQ (rig.column->getBufferCapacity(), groupRenderBlock);
    EXPECT_TRUE (isConstant (longBlock, 0.25f));
}

TEST (GroupAudioProcessorRender, BlocksAllocateNothingAndTakeNoBlockingLock)
{
    vorx::minifx_test::ScalingTestFactory factory;
    core::Ref<vorx::MiniFx> mini (new vorx::MiniFx (&factory, 1));
    mini->setFactory (&factory, 1);
    mini->prepare ({ ColumnRig::rate, ColumnRig::blockSize });
    mini->setPower (true, true);
    mini->setXValue (0.5);
    core::Ref<fx::LoopRollFx> roll (new fx::LoopRollFx (std::make_unique<audio::LoopRollUnit>()));
    roll->prepare ({ ColumnRig::rate, ColumnRig::blockSize });
    {
        // Past audio, mini effect and loop roll are all switched in, so that the blocks below run
        // through each of these parts.
        ColumnRig rig (3, 0, { 10, true }, mini.get(), roll.get());
        auto& column = *rig.column;
        column.setActivePadLimit (3);
        rig.play (0, groupSine (100.0, 0.3f));
        rig.play (1, constant (0.125f));
        rig.play (2, groupSine (51.0, 0.2f));
        column.setParameterValue (GroupAudioProcessor::needFftOnPastParameter, 1.0f, false);
        groupSettle (rig, 4);

        // The lock count is cumulative, so it is compared with its value before the loop.
        // renderBlock marks this thread as the audio thread, which is what makes its blocking
        // locks count.
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        long allocations = 0;
        // The changes below repeat at different intervals (7, 11, 12, 16 and 20 blocks among
        // them), so they meet in many combinations during the 64 blocks.
        for (int b = 0; b < 64; ++b)
        {
            // Changes the mixer channel makes between blocks.
            column.setParameterValue (GroupAudioProcessor::biFilterParameter, 0.3f + 0.01f * static_cast<float> (b % 40), true);
            column.setEqBand (b % 3, 0.4f + 0.005f * static_cast<float> (b));
            // The roll is off for blocks 0 to 7, on for 8 to 15, and so on, so its start and its
            // end are both rendered several times.
            column.setParameterValue (GroupAudioProcessor::rollParameter, (b / 8) % 2 == 1 ? 1.0f : 0.0f, false);
            column.setParameterValue (GroupAudioProcessor::rollValueParameter, 0.1f * static_cast<float> (b % 10), false);
            column.setParameterValue (GroupAudioProcessor::muteParameter, b % 16 == 5 ? 1.0f : 0.0f, false);
            column.setMuteRequest (b % 20 == 7);

            rig.session.renderBlock (groupRenderBlock, [&] {
                // Starts after the mixer changes above, which belong to a control thread and are
                // not part of what is counted.
                const quelbrane_testing::AllocationCounter counter;
                // What the session does on the audio thread around the column.
                if (b % 12 == 3)
                    column.getPad (1)->stop (true);
                // Pad 1 stops at block 3 and starts again at block 9 of each twelve, so its fades
                // fall inside the counted blocks.
                if (b % 12 == 9)
                    column.getPad (1)->start (false);
                // Off at block 20 and on again at block 30, which leaves time for the fade-out and
                // some silent blocks.
                if (b == 20)
                    column.turnOff();
                if (b == 30)
                    column.turnOn();
                column.setTargetTempo (b < 40 ? 120.0 : 93.0);
                column.requestPadsResync (b % 7 == 0);
                // The last pad leaves the processed range for a single block (4, 15, 26 and so on)
                // and then returns.
                column.setActivePadLimit (b % 11 == 4 ? 2 : 3);
                column.processBlock (rig.block, rig.midi);
                allocations += counter.count();
            });
        }
        EXPECT_EQ (allocations, 0);
        EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    }
    roll->release();
    mini->release();
}
TEST (GroupAudioProcessorRender, AColumnWithoutPadsStillRunsItsStripSoTheFilterTailDecays)
{
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    // Well away from the rest setting of 0.5, so the filter is engaged and has memory that can
    // sound on.
    rig.column->setParameterValue (GroupAudioProcessor::biFilterParameter, 0.9f, false);
    rig.play (0, groupSine (37.0, 0.5f));
    groupSettle (rig, 6);
    // Without a clearly audible signal first, the tail measured below would prove nothing.
    ASSERT_GT (rig.block.getMagnitude (0, groupRenderBlock), 0.05f);

    // The pad leaves the processed range at once: only the filter's memory sounds on.
    rig.column->setActivePadLimit (0);
    rig.render();
    const float tail = rig.block.getMagnitude (0, groupRenderBlock);
    // If the strip were skipped for want of pads, this block would be silent and the check would
    // fail.
    EXPECT_GT (tail, 1.0e-3f);
    for (int b = 0; b < 40; ++b)
        rig.render();
    // Forty more blocks must bring the tail below a thousandth of its first level, so the filter's
    // memory runs out instead of being frozen.
    EXPECT_LT (rig.block.getMagnitude (0, groupRenderBlock), tail * 1.0e-3f);
}

TEST (GroupAudioProcessorRender, MixerChannelCallsFromAnotherThreadNeverStallTheBlock)
{
    ColumnRig rig (2);
    auto& column = *rig.column;
    column.setActivePadLimit (2);
    rig.play (0, constant (0.125f));
    rig.play (1, groupSine (64.0, 0.25f));
    groupSettle (rig);

    // A controller thread moves the mixer channel while the audio thread renders.
    std::atomic<bool> done { false };
    std::atomic<int> moves { 0 };
    // Each pass changes several settings and reads some back, with no lock shared with the render
    // loop. It runs until done is set, so the changes can fall at any point of a block.
    std::thread controller ([&] {
        float levels = 0.0f;
        for (int k = 0; ! done.load(); ++k)
        {
            column.setVolume (0.5f + 0.5f * static_cast<float> (k % 2));
            column.setParameterValue (GroupAudioProcessor::biFilterParameter, 0.3f + 0.002f * static_cast<float> (k % 200), false);
            column.setEqBand (k % 3, 0.3f + 0.001f * static_cast<float> (k % 300));
            column.setMuteRequest (k % 50 == 25);
            // Sweeps from -6 to +6 dB in steps of 1 dB.
            column.setGainDb (static_cast<double> (k % 13) - 6.0);
            levels += column.getVuLevel() + column.getEqBand (k % 3);
            (void) column.takeHostChanged();
            moves.fetch_add (1);
            std::this_thread::yield();
        }
        EXPECT_GE (levels, 0.0f);
    });

    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    // At least 300 blocks, and more until the controller has made 50 passes. Otherwise a thread
    // that starts late could let the loop finish with hardly any overlap.
    for (int b = 0; b < 300 || moves.load() < 50; ++b)
        rig.session.renderBlock (groupRenderBlock, [&] {
            const quelbrane_testing::AllocationCounter counter;
            column.processBlock (rig.block, rig.midi);
            allocations += counter.count();
        });
    // Must come before the join, which would otherwise wait for a loop that does not end.
    done.store (true);
    controller.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);

    // Back at rest settings the column plays its pads' sum again.
    column.setMuteRequest (false);
    column.setParameterValue (GroupAudioProcessor::muteParameter, 0.0f, false);
    column.setVolume (1.0f);
    column.setGainDb (0.0);
    column.setParameterValue (GroupAudioProcessor::biFilterParameter, 0.5f, false);
    for (int band = 0; band < 3; ++band)
        column.setEqBand (band, 0.5f);
    // Replaces the sine of pad 1 with a constant, so the expected sum is the flat 0.125 + 0.25 =
    // 0.375.
    rig.play (1, constant (0.25f));
    // More blocks than usual, because the gain ramps have to finish and the filters' memory of the
    // earlier settings has to fade. The wider tolerance below allows for what is left of it.
    groupSettle (rig, 8);
    EXPECT_TRUE (isConstant (rig.block, 0.375f, 1.0e-5f)) << rig.block.getSample (0, 0);
}
} // namespace group_test

namespace group_test
{
TEST (GroupAudioProcessorStrip, RenderStripGivesWhatTheColumnAddsForThePadsSum)
{
    // The column rendering its pad, beside a column without pads whose strip is handed
    // the same pad's output: every block must agree to the bit.
    ColumnRig rig (1);
    rig.column->setActivePadLimit (1);
    // Built with 0 pads, so what it puts out can come only from the sum handed to renderStrip.
    GroupAudioProcessor bare ("Col2", 1, 0, nullptr, nullptr, rig.session, rig.drumPads);
    bare.prepareToPlay (ColumnRig::rate, ColumnRig::blockSize);
    PadAudioProcessor pad ("Lone", false, rig.session);
    pad.prepareToPlay (ColumnRig::rate, ColumnRig::blockSize);

    // The first sine runs twice as fast on channel 1 as on channel 0, so swapped or shared
    // channels would show.
    const auto signal = [] (int c, juce::int64 i) {
        return 0.4f * static_cast<float> (std::sin (0.013 * static_cast<double> (i) * (c + 1)) + 0.3 * std::sin (0.21 * static_cast<double> (i)));
    };
    rig.play (0, signal);
    pad.setMedia (rig.session.createMediaSource (std::make_unique<SignalReader> (ColumnRig::rate, 44100, signal)), false, 0.0, 0);
    pad.setLooping (true);
    pad.start (false);
    // Both columns get the same settings away from rest, so the strip has a real effect on the
    // signal.
    for (auto* column : { rig.column.get(), &bare })
    {
        column->setGainDb (3.0);
        column->setEqBand (0, 0.7f);
        column->setEqBand (1, 0.4f);
        column->setEqBand (2, 0.6f);
        column->setParameterValue (GroupAudioProcessor::biFilterParameter, 0.3f, false);
    }

    juce::AudioBuffer<float> sum (2, ColumnRig::blockSize);
    for (int b = 0; b < 6; ++b)
    {
        juce::AudioBuffer<float> raw;
        // processBlock adds to the block, so it starts from silence, while renderStrip works in
        // place on the pad's output in sum.
        rig.block.clear();
        rig.session.renderBlock (ColumnRig::blockSize, [&] {
            rig.column->processBlock (rig.block, rig.midi);
            pad.processBlock (sum, rig.midi);
            // Copied before renderStrip overwrites sum, to tell afterwards whether the strip did
            // anything.
            raw.makeCopyOf (sum);
            bare.renderStrip (sum, rig.midi);
        });
        bool same = true, changed = false;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < ColumnRig::blockSize; ++i)
            {
                same = same && rig.block.getSample (c, i) == sum.getSample (c, i);
                // Without this, two strips that both passed the pad through untouched would count
                // as agreeing.
                changed = changed || sum.getSample (c, i) != raw.getSample (c, i);
            }
        EXPECT_TRUE (same) << "block " << b;
        EXPECT_TRUE (changed) << "block " << b;
    }
    // renderStrip feeds the meter as well, even in a column that has no pads.
    EXPECT_GT (bare.getMeter().getLevel (0), 0.0f);
    bare.releaseResources();
    pad.releaseResources();
}
} // namespace group_test
