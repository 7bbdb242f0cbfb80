// The sample recorder armed with a quantise starts its take on the boundary's own sample.

#include "engine/graph/processors/tests/RecordSampleTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using recsample_test::RecordSampleRig;

constexpr double quantisedStartRate = 44100.0;
constexpr int quantisedStartBeatIndex = 4; // one beat
constexpr std::int64_t quantisedStartBeatSamples = 22050; // one beat at 120 bpm

struct QuantisedStartCase
{
    int blockSize;
    int blocksBeforeArming;
    // The host's block when it is longer than the prepared one (0: the prepared size).
    int hostBlock = 0;
};

class RecordSampleQuantisedStart : public ::testing::TestWithParam<QuantisedStartCase>
{
};

TEST_P (RecordSampleQuantisedStart, TakeStartsOnTheBoundarySampleAndCompletionIsToldOnce)
{
    auto param = GetParam();
    RecordSampleRig rig (quantisedStartRate, param.blockSize, param.hostBlock);
    if (param.hostBlock > 0)
        param.blockSize = param.hostBlock;
    rig.session.clock.start (0.0);
    for (int i = 0; i < param.blocksBeforeArming; ++i)
        rig.renderBlock (param.blockSize);
    const auto armedAt = rig.inputPosition;
    // The next whole beat after the arming is where the take must begin.
    const auto boundary = (armedAt / quantisedStartBeatSamples + 1) * quantisedStartBeatSamples;

    int told = 0;
    bool written = false;
    quelbrane_engine::PadAudioProcessor* toldPad = nullptr;
    rig.recorder.setCompletionCallback ([&] (quelbrane_engine::PadAudioProcessor& pad, bool ok) {
        ++told;
        written = ok;
        toldPad = &pad;
    });
    // The writer owns and deletes the stream once written; the file's bytes land in a block
    // of the test's own.
    juce::MemoryBlock fileBytes;
    auto* memory = new juce::MemoryOutputStream (fileBytes, false);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::unique_ptr<juce::OutputStream> (memory), 1, false, false,
                                                 quantisedStartBeatIndex));
    rig.recorder.beginRecording();

    // Before the boundary the pad stays with its column and nothing is taken.
    while (rig.inputPosition + param.blockSize <= boundary)
    {
        rig.renderBlock (param.blockSize);
        EXPECT_FALSE (rig.pad.isRecording());
    }
    const auto takes = recsample_test::recordTakes (rig, param.blockSize, 2);
    ASSERT_EQ (takes.size(), 2u);
    const auto& take = takes.back();
    ASSERT_EQ (take.getNumSamples(), quantisedStartBeatSamples);
    const auto expected = rig.inputSpan (boundary, static_cast<int> (quantisedStartBeatSamples));
    // Off by one sample the ramp differs by at least 1/4000; the pad's silent take may add
    // a denormal guard far below that.
    EXPECT_LT (recsample_test::maxDifference (take, 0, expected, 0, take.getNumSamples()), 1.0e-6f);
    const auto before = rig.inputSpan (boundary - 1, 1);
    EXPECT_GT (recsample_test::maxDifference (take, 0, before, 0, 1), 1.0e-4f);

    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        rig.renderBlock (param.blockSize);
        rig.recorder.dispatchPendingChange();
        return told > 0;
    }));
    for (int i = 0; i < 5; ++i)
    {
        rig.renderBlock (param.blockSize);
        rig.recorder.dispatchPendingChange();
    }
    EXPECT_EQ (told, 1);
    EXPECT_TRUE (written);
    EXPECT_EQ (toldPad, &rig.pad);
    EXPECT_GT (fileBytes.getSize(), static_cast<size_t> (quantisedStartBeatSamples * 4));
}

INSTANTIATE_TEST_SUITE_P (Table, RecordSampleQuantisedStart,
                          ::testing::Values (QuantisedStartCase { 64, 10 }, QuantisedStartCase { 441, 7 }, QuantisedStartCase { 512, 3 },
                                             QuantisedStartCase { 512, 50 }, QuantisedStartCase { 256, 3, 2048 },
                                             QuantisedStartCase { 441, 1, 4000 }));

TEST (RecordSampleQuantisedEnd, EndedBeforeItsBoundaryLeavesNoTakeAndTellsNothingWritten)
{
    RecordSampleRig rig (quantisedStartRate, 512);
    rig.session.clock.start (0.0);
    rig.renderBlock (512);
    int told = 0;
    bool written = true;
    rig.recorder.setCompletionCallback ([&] (quelbrane_engine::PadAudioProcessor&, bool ok) {
        ++told;
        written = ok;
    });
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::MemoryOutputStream>(), 1, false, false,
                                                 quantisedStartBeatIndex));
    rig.recorder.beginRecording();
    rig.renderBlock (512);
    rig.recorder.endRecording();

    EXPECT_EQ (told, 1);
    EXPECT_FALSE (written);
    EXPECT_FALSE (rig.recorder.isBusy());
    EXPECT_FALSE (rig.recorder.isRecordingOn());
    rig.renderSamples (quantisedStartBeatSamples * 2, 512);
    EXPECT_FALSE (rig.pad.isRecording());
    EXPECT_EQ (rig.pad.getMediaSource(), nullptr);
}

TEST (RecordSampleMediaBeats, AContinuousTakeOverAMediaOfUnknownBeatsHasTheAskedLength)
{
    for (const auto& [mediaBeats, expectedBeats] : { std::pair { 0, 2 }, std::pair { 4, 4 } })
    {
        SCOPED_TRACE (mediaBeats);
        RecordSampleRig rig (quantisedStartRate, 512);
        juce::AudioBuffer<float> prior (2, 4096);
        prior.clear();
        rig.pad.setMedia (rig.makeMedia (prior, quantisedStartRate), true, 120.0, mediaBeats);
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 2, true, false));
        EXPECT_EQ (rig.recorder.getTakeBeats(), expectedBeats);
        EXPECT_EQ (rig.recorder.getTakeLength(), expectedBeats * quantisedStartBeatSamples);
        rig.recorder.cancelRecording();
    }
}

TEST (RecordSampleQuantisedStartRealtime, TheBoundaryBlockAllocatesNothing)
{
    RecordSampleRig rig (quantisedStartRate, 441);
    rig.session.clock.start (0.0);
    // Past the boundary at sample 0, so the take waits for the one at 22,050.
    rig.renderBlock (441);
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, false, false, quantisedStartBeatIndex));
    rig.recorder.beginRecording();
    long allocations = 0;
    std::optional<quelbrane_testing::AllocationCounter> counter;
    rig.insideBlock = [&] { counter.emplace(); };
    rig.afterBlock = [&] {
        allocations += counter->count();
        counter.reset();
    };
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
    // The boundary (sample 22,050) lies inside the 50th block of 441.
    while (rig.inputPosition < quantisedStartBeatSamples + 441 * 3)
        ASSERT_TRUE (rig.renderBlock (441));
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_TRUE (rig.pad.isRecording());
}
} // namespace
