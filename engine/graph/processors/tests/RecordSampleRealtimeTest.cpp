#include "engine/graph/processors/tests/RecordSampleTestRig.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <thread>

namespace
{
using recsample_test::RecordSampleRig;

TEST (RecordSampleRealtime, OverdubbingTakeAfterTakeAndStoppingAllocatesNothingAndNeverWaitsOnTheAudioThread)
{
    RecordSampleRig rig (44100.0, 256);
    // The pad plays a media of its own when the recording begins: it is overdubbed, then
    // handed back to the recorder when the first take replaces it.
    juce::AudioBuffer<float> prior (2, 22528);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < prior.getNumSamples(); ++i)
            prior.setSample (ch, i, 0.1f * std::sin (0.02f * static_cast<float> (i)));
    rig.pad.setMedia (rig.makeMedia (prior, 44100.0), true, 120.0, 1);
    auto stream = std::make_unique<juce::MemoryOutputStream>();
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::move (stream), 1, true, false));
    rig.recorder.beginRecording();

    long allocations = 0;
    std::optional<quelbrane_testing::AllocationCounter> counter;
    rig.insideBlock = [&] { counter.emplace(); };
    rig.afterBlock = [&] {
        allocations += counter->count();
        counter.reset();
    };
    const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();

    int installs = 0;
    const vorx::MediaSource* seen = rig.pad.getMediaSource();
    const auto render = [&] {
        // Blocks of 100 against takes of 22,528 samples: takes end inside blocks.
        ASSERT_TRUE (rig.renderBlock (100));
        if (rig.pad.getMediaSource() != seen)
        {
            seen = rig.pad.getMediaSource();
            ++installs;
        }
        // The message thread's share between blocks: freeing the handed-back media.
        rig.recorder.dispatchPendingChange();
    };
    while (installs < 5)
        render();
    rig.recorder.endRecording();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] {
        render();
        return ! rig.recorder.isBusy();
    }));

    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), locksBefore);
    EXPECT_GE (installs, 6);
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 1);
}

TEST (RecordSampleRealtime, RecordingsArmedStoppedAndCancelledWhileAnotherThreadRendersHandOverCleanly)
{
    RecordSampleRig rig (44100.0, 256);
    std::atomic<int> installs { 0 };
    std::atomic<bool> stopRendering { false };
    const vorx::MediaSource* seen = nullptr;
    // Inside the block, under the callback lock: the pad's media is read where it changes.
    rig.afterBlock = [&] {
        if (rig.pad.getMediaSource() != seen)
        {
            seen = rig.pad.getMediaSource();
            ++installs;
        }
    };
    std::thread renderer ([&] {
        while (! stopRendering.load())
        {
            rig.renderBlock (100);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    for (int round = 0; round < 3; ++round)
    {
        SCOPED_TRACE (round);
        ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, std::make_unique<juce::MemoryOutputStream>(), 1, true, false));
        const int before = installs.load();
        rig.recorder.beginRecording();
        // The relay timer hands the recorder's requests to this (message) thread meanwhile.
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return installs.load() >= before + 3; }, 20000));
        rig.recorder.endRecording();
        ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! rig.recorder.isBusy(); }, 20000));
    }
    // A recording dropped while blocks run, before its first take replaced the pad's media
    // (the last recording's take): the pad keeps that one, and the recorder keeps it alive.
    ASSERT_TRUE (rig.recorder.startPadRecording (&rig.pad, nullptr, 1, true, false));
    rig.recorder.beginRecording();
    quelbrane_testing::pumpFor (20);
    rig.recorder.cancelRecording();
    stopRendering.store (true);
    renderer.join();
    EXPECT_FALSE (rig.recorder.isBusy());
    EXPECT_FALSE (rig.pad.isRecording());
    EXPECT_NE (rig.pad.getMediaSource(), nullptr);
    EXPECT_EQ (rig.recorder.getNumTakesHeld(), 1);
}
} // namespace
