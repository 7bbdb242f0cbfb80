/*
 * Drives VirtualAudioIO by hand, callback by callback, with a fake device supplying the sample
 * rate and block size and counting processors recording what reaches them. A test starts the
 * adapter with audioDeviceAboutToStart before feeding callbacks, since that is where it learns the
 * rate and size. The split tests then compare the output sample for sample with the same processor
 * run in one long block. The remaining tests cover channel mapping, silence, swapping processors
 * before and during running, stop and restart, allocation and locking in the callback, and swaps
 * racing a second thread.
 */
#include "engine/graph/device/VirtualAudioIO.h"
#include "engine/graph/device/tests/DeviceTestProcessors.h"
#include "engine/graph/device/tests/FakeAudioDeviceType.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
using quelbrane_engine::VirtualAudioIO;

/** A two-channel input signal and the adapter's output over it, driven callback by
    callback as a device would. */
struct AdapterRun
{
    static juce::AudioBuffer<float> makeInput (int numSamples)
    {
        juce::AudioBuffer<float> input (2, numSamples);
        // The fixed seed gives the same noise on each run, so a failing sample index can be
        // reproduced. Values lie in [-1, 1).
        juce::Random random (4711);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < numSamples; ++i)
                input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
        return input;
    }

    /** Feeds `input` through the adapter in callbacks of the given sizes, cycling through
        them until the input is used up; answers the output. */
    static juce::AudioBuffer<float> render (VirtualAudioIO& adapter, const juce::AudioBuffer<float>& input,
                                            const std::vector<int>& callbackSizes)
    {
        // The list must not be empty, since its size is a divisor below, and needs a positive size
        // in it, or the position never advances.
        juce::AudioBuffer<float> output (2, input.getNumSamples());
        output.clear();
        int position = 0;
        for (size_t k = 0; position < input.getNumSamples(); ++k)
        {
            // The last callback is cut to what is left. With sizes 100, 512, 37 and 6000 samples,
            // nine full cycles cover 5841, then come 100 and finally 59 instead of 512.
            const int n = juce::jmin (callbackSizes[k % callbackSizes.size()], input.getNumSamples() - position);
            const float* ins[2] = { input.getReadPointer (0, position), input.getReadPointer (1, position) };
            float* outs[2] = { output.getWritePointer (0, position), output.getWritePointer (1, position) };
            adapter.audioDeviceIOCallbackWithContext (ins, 2, outs, 2, n, {});
            position += n;
        }
        return output;
    }

    /** The same processor kind run over the whole input in one block. */
    static juce::AudioBuffer<float> renderInOneBlock (const juce::AudioBuffer<float>& input)
    {
        // The reference is prepared at 48000 Hz whatever the rate of the case, so the comparison
        // holds only while the processor's output does not depend on its rate.
        device_test::RecurrenceProcessor reference;
        reference.prepareToPlay (48000.0, input.getNumSamples());
        // Works on a copy because processBlock overwrites its buffer, and the caller still owns
        // the input.
        juce::AudioBuffer<float> buffer (input);
        juce::MidiBuffer midi;
        reference.processBlock (buffer, midi);
        return buffer;
    }
};

// One row of the split test: the rate and block size the device announces, the callback sizes
// actually delivered, and the block sizes the processor should see first. The last list is
// compared as a prefix of the log, so it need not describe later callbacks.
struct VirtualAudioIOSplitCase
{
    double rate;
    int deviceBufferSize;
    std::vector<int> callbackSizes;
    std::vector<int> firstCallbackBlocks;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the row
// type. Without it a failing row prints as raw bytes.
void PrintTo (const VirtualAudioIOSplitCase& row, std::ostream* os)
{
    *os << row.rate << " Hz, device block " << row.deviceBufferSize;
}

class VirtualAudioIOSplitTest : public testing::TestWithParam<VirtualAudioIOSplitCase>
{
};

TEST_P (VirtualAudioIOSplitTest, CutsTheDeviceBlockIntoFixedSubBlocksAndRendersLikeOneLongBlock)
{
    const auto& row = GetParam();
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, row.rate, row.deviceBufferSize);
    device_test::RecurrenceProcessor processor;
    VirtualAudioIO adapter (2, 2);
    adapter.setProcessor (&processor);
    adapter.audioDeviceAboutToStart (&device);

    const auto input = AdapterRun::makeInput (6000);
    const auto output = AdapterRun::render (adapter, input, row.callbackSizes);

    const auto blocks = processor.loggedBlockSizes();
    // An assertion rather than an expectation: with a shorter log, the iterator range on the next
    // line would run past the end.
    ASSERT_GE (blocks.size(), row.firstCallbackBlocks.size());
    EXPECT_EQ (std::vector<int> (blocks.begin(), blocks.begin() + (long) row.firstCallbackBlocks.size()), row.firstCallbackBlocks);
    // Together with the prefix check this shows that no sample is dropped or rendered twice across
    // the callbacks.
    EXPECT_EQ (processor.samplesRendered.load(), 6000);
    EXPECT_EQ (processor.oversizedBlocks.load(), 0);
    EXPECT_EQ (processor.blocksWithMidi.load(), 0);
    // A block is cut off while at least two fixed blocks remain, and the rest is rendered whole,
    // so the longest block stays below twice the fixed size. For 700 samples at 48000 Hz that
    // gives 256 and 444, with 512 prepared; a 441-sample device needs only 441.
    EXPECT_EQ (processor.preparedBlock.load(), juce::jmin (row.deviceBufferSize, 2 * VirtualAudioIO::chooseFixedBlockSize (row.rate, row.deviceBufferSize)));

    // Exact float equality is intended: the processor carries its state from block to block, so a
    // lost, repeated or reordered sample would show in the values that follow.
    const auto expected = AdapterRun::renderInOneBlock (input);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (output.getSample (c, i), expected.getSample (c, i)) << "channel " << c << " sample " << i;
}

// The rows sit around the point where a remainder is cut again. At 48000 Hz, 777 samples leave 521
// after the first 256, still at least 512, so another 256 is cut and 265 remain. At 96000 Hz the
// limit is 1024, so 777 stays whole.
INSTANTIATE_TEST_SUITE_P (
    DeviceBlocks, VirtualAudioIOSplitTest,
    testing::Values (VirtualAudioIOSplitCase { 48000.0, 512, { 512 }, { 256, 256 } },
                     VirtualAudioIOSplitCase { 44100.0, 441, { 441 }, { 441 } },
                     VirtualAudioIOSplitCase { 48000.0, 1024, { 1024 }, { 256, 256, 256, 256 } },
                     VirtualAudioIOSplitCase { 48000.0, 700, { 700 }, { 256, 444 } },
                     VirtualAudioIOSplitCase { 22050.0, 300, { 300 }, { 300 } },
                     VirtualAudioIOSplitCase { 48000.0, 1, { 1 }, { 1 } },
                     VirtualAudioIOSplitCase { 48000.0, 777, { 777 }, { 256, 256, 265 } },
                     VirtualAudioIOSplitCase { 96000.0, 777, { 777 }, { 777 } },
                     VirtualAudioIOSplitCase { 88200.0, 1500, { 1500 }, { 512, 988 } },
                     VirtualAudioIOSplitCase { 192000.0, 4096, { 4096 }, { 1024, 1024, 1024, 1024 } },
                     VirtualAudioIOSplitCase { 44100.0, 2048, { 2048 }, { 256, 256, 256, 256, 256, 256, 256, 256 } },
                     // Shorter device blocks than announced, and one longer: rendered in
                     // pieces of the announced size.
                     VirtualAudioIOSplitCase { 48000.0, 512, { 100, 512, 37 }, { 100 } },
                     VirtualAudioIOSplitCase { 48000.0, 512, { 1300 }, { 256, 256, 256, 256, 276 } },
                     VirtualAudioIOSplitCase { 32000.0, 333, { 333, 1000 }, { 333 } }));

// The listed common rates have their own fixed size, which the device block does not limit: 96000
// Hz with 64 samples still gives 512. Other rates, 176400 Hz among them, take the device block
// itself, with a minimum of 1 so that cutting always advances. A rate slightly off, such as
// 44100.7, still counts as 44100.
TEST (VirtualAudioIOTest, FixedBlockSizeFollowsTheSampleRate)
{
    struct Row
    {
        double rate;
        int deviceSize;
        int fixed;
    };
    for (const auto& row : { Row { 44100.0, 100, 256 }, Row { 48000.0, 4096, 256 }, Row { 88200.0, 64, 512 },
                             Row { 96000.0, 64, 512 }, Row { 192000.0, 64, 1024 }, Row { 22050.0, 300, 300 },
                             Row { 44100.7, 300, 256 }, Row { 176400.0, 128, 128 }, Row { 8000.0, 0, 1 } })
        EXPECT_EQ (VirtualAudioIO::chooseFixedBlockSize (row.rate, row.deviceSize), row.fixed) << row.rate;
}

TEST (VirtualAudioIOTest, NullDeviceChannelsAreSkipped)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 48000.0, 64);
    // A processor that leaves its block as it is shows where each channel went.
    struct Identity : device_test::RecurrenceProcessor
    {
        // Replaces the base processing entirely, so the block counter has to be raised here for
        // the count at the end of the test.
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override { ++blocks; }
    } identity;
    VirtualAudioIO adapter (2, 2);
    adapter.setProcessor (&identity);
    adapter.audioDeviceAboutToStart (&device);

    // Each input has its own constant and the outputs start at 9, so a swapped channel and one
    // left unwritten both show up.
    std::vector<float> a (64, 0.25f), b (64, -0.5f), c (64, 0.75f);
    std::vector<float> o1 (64, 9.0f), o2 (64, 9.0f), o3 (64, 9.0f);
    const float* inputs[4] = { nullptr, a.data(), nullptr, b.data() };
    float* outputs[5] = { nullptr, o1.data(), nullptr, o2.data(), o3.data() };
    // Null entries do not use up a work channel: a, at device index 1, becomes channel 0 and b, at
    // index 3, becomes channel 1. Outputs are matched the same way, and o3, beyond the adapter's
    // two outputs, must be cleared.
    adapter.audioDeviceIOCallbackWithContext (inputs, 4, outputs, 5, 64, {});
    EXPECT_EQ (o1, a);
    EXPECT_EQ (o2, b);
    EXPECT_EQ (o3, std::vector<float> (64, 0.0f));

    // Only the adapter's input count is taken: a third device input is ignored, and a
    // missing second input leaves its work channel silent.
    const float* threeInputs[3] = { c.data(), a.data(), b.data() };
    adapter.audioDeviceIOCallbackWithContext (threeInputs, 3, outputs, 5, 64, {});
    EXPECT_EQ (o1, c);
    EXPECT_EQ (o2, a);
    const float* oneInput[1] = { b.data() };
    adapter.audioDeviceIOCallbackWithContext (oneInput, 1, outputs, 5, 64, {});
    EXPECT_EQ (o1, b);
    // o2 still held a from the previous callback, so zeros here prove that the work channel was
    // cleared and not left with old samples.
    EXPECT_EQ (o2, std::vector<float> (64, 0.0f));
    // Three callbacks of 64 samples, each short enough to be a single block.
    EXPECT_EQ (identity.blocks.load(), 3);
}

TEST (VirtualAudioIOTest, WithoutProcessorTheDeviceOutputsSilence)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 48000.0, 128);
    VirtualAudioIO adapter (2, 2);
    adapter.audioDeviceAboutToStart (&device);
    // Outputs start at 3 because a device buffer may hold anything; silence has to be written, not
    // assumed.
    std::vector<float> in (128, 0.5f), o1 (128, 3.0f), o2 (128, 3.0f);
    const float* inputs[2] = { in.data(), in.data() };
    float* outputs[3] = { o1.data(), nullptr, o2.data() };
    adapter.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, 128, {});
    EXPECT_EQ (o1, std::vector<float> (128, 0.0f));
    EXPECT_EQ (o2, std::vector<float> (128, 0.0f));

    // Disconnecting goes back to silence at the next callback.
    device_test::RecurrenceProcessor processor;
    adapter.setProcessor (&processor);
    adapter.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, 128, {});
    EXPECT_NE (o1[5], 0.0f);
    // Besides testing the return to silence, this takes the processor out of the adapter before
    // the end of the test, where it is destroyed first, having been declared later.
    adapter.setProcessor (nullptr);
    adapter.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 3, 128, {});
    EXPECT_EQ (o1, std::vector<float> (128, 0.0f));
    EXPECT_EQ (processor.blocks.load(), 1);
}

TEST (VirtualAudioIOTest, APendingProcessorIsPreparedAndTakesOverAtTheNextCallback)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 96000.0, 2048);
    device_test::RecurrenceProcessor first, second;
    VirtualAudioIO adapter (2, 2);

    // Connected before the device starts: prepared at the start.
    adapter.setProcessor (&first);
    // Nothing can be prepared yet, as rate and block size are known only once the device starts.
    EXPECT_EQ (first.prepares.load(), 0);
    adapter.audioDeviceAboutToStart (&device);
    EXPECT_TRUE (adapter.isRunning());
    EXPECT_EQ (first.prepares.load(), 1);
    EXPECT_EQ (first.preparedRate.load(), 96000.0);
    // Twice the fixed size of 512, which is smaller than the device's 2048.
    EXPECT_EQ (first.preparedBlock.load(), 1024);
    EXPECT_EQ (adapter.getFixedBlockSize(), 512);

    std::vector<float> in (2048, 0.1f), out (2048);
    const float* inputs[1] = { in.data() };
    float* outputs[1] = { out.data() };
    adapter.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 1, 2048, {});
    // 2048 samples at a fixed size of 512 make four blocks.
    EXPECT_EQ (first.blocks.load(), 4);

    // Connected while running: prepared at once, renders from the next callback on.
    adapter.setProcessor (&second);
    EXPECT_EQ (second.prepares.load(), 1);
    EXPECT_EQ (second.preparedBlock.load(), 1024);
    EXPECT_EQ (second.blocks.load(), 0);
    adapter.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 1, 2048, {});
    EXPECT_EQ (first.blocks.load(), 4);
    EXPECT_EQ (second.blocks.load(), 4);

    // Connecting the connected processor again does not prepare it under its own feet.
    adapter.setProcessor (&second);
    EXPECT_EQ (second.prepares.load(), 1);

    adapter.audioDeviceStopped();
    EXPECT_FALSE (adapter.isRunning());
    EXPECT_EQ (second.releases.load(), 1);
    // A replaced processor is not released by the adapter, neither at the swap nor at the stop, so
    // that remains with its owner.
    EXPECT_EQ (first.releases.load(), 0);
}

TEST (VirtualAudioIOTest, StopReleasesTheCurrentAndThePendingProcessor)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 48000.0, 256);
    device_test::RecurrenceProcessor first, second;
    VirtualAudioIO adapter (2, 2);
    adapter.setProcessor (&first);
    adapter.audioDeviceAboutToStart (&device);
    // No callback runs between this and the stop, so the second processor is released without ever
    // having rendered.
    adapter.setProcessor (&second);
    adapter.audioDeviceStopped();
    // Swapped while no callback ran: the replaced processor is no longer the adapter's.
    EXPECT_EQ (first.releases.load(), 0);
    EXPECT_EQ (second.releases.load(), 1);

    // A restart prepares the connected processor again.
    adapter.audioDeviceAboutToStart (&device);
    // Once when connected to the running adapter and once at the restart. The first processor
    // keeps its single prepare from the first start.
    EXPECT_EQ (second.prepares.load(), 2);
    EXPECT_EQ (first.prepares.load(), 1);
}

TEST (VirtualAudioIOTest, TheCallbackNeitherAllocatesNorBlocksAndMarksItsThread)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 44100.0, 1024);
    device_test::RecurrenceProcessor processor;
    VirtualAudioIO adapter (2, 2);
    adapter.setProcessor (&processor);
    adapter.audioDeviceAboutToStart (&device);

    std::vector<float> in (4096, 0.2f), o1 (4096), o2 (4096);
    const float* inputs[2] = { in.data(), nullptr };
    float* outputs[2] = { o1.data(), o2.data() };
    // Compared as a difference, so locks counted before this test do not matter.
    const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
    long allocations = 0;
    {
        // The buffers are created before the counter and the count is read inside its scope,
        // keeping the test's own allocations and the checks below out of it. The sizes include one
        // sample and 3000, beyond the announced 1024, so the splitting of long callbacks is
        // covered too.
        const quelbrane_testing::AllocationCounter counter;
        for (int n : { 1024, 512, 1, 700, 3000, 1024 })
            adapter.audioDeviceIOCallbackWithContext (inputs, 2, outputs, 2, n, {});
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingBefore);
    EXPECT_GT (processor.blocks.load(), 0);
    EXPECT_EQ (processor.unmarkedBlocks.load(), 0);
    // The callback ran on this very thread, so its realtime mark must have been taken off again on
    // return.
    EXPECT_FALSE (core::isRealtimeThread());
}

// The caller may change or destroy a processor as soon as setProcessor has returned, so by then
// the device thread must have left it and must not enter it again. A free-running thread plays the
// device while this one swaps two processors back and forth.
TEST (VirtualAudioIOTest, AReplacedProcessorIsNeverRenderedAfterSetProcessorReturns)
{
    auto rules = std::make_shared<device_test::FakeDeviceRules>();
    device_test::FakeAudioDevice device ("Fake Device", rules, 48000.0, 512);
    device_test::RecurrenceProcessor processors[2];
    VirtualAudioIO adapter (2, 2);
    adapter.audioDeviceAboutToStart (&device);

    std::atomic<bool> stop { false };
    std::thread deviceThread ([&] {
        std::vector<float> in (512, 0.1f), out (512);
        const float* inputs[1] = { in.data() };
        float* outputs[1] = { out.data() };
        // Runs without pauses so that swaps are likely to land in the middle of a block.
        while (! stop.load())
            adapter.audioDeviceIOCallbackWithContext (inputs, 1, outputs, 1, 512, {});
    });

    int violations = 0;
    for (int round = 0; round < 200; ++round)
    {
        auto& next = processors[round % 2];
        auto& replaced = processors[(round + 1) % 2];
        adapter.setProcessor (&next);
        // Taken after setProcessor has returned: a block finished before that is allowed, while a
        // later one raises the count during the sleep. The flag check catches a block still in
        // progress. In round 0 the replaced processor was never connected, so real swaps begin
        // with round 1.
        const int blocksAfterSwap = replaced.blocks.load();
        if (replaced.inBlock.load())
            ++violations;
        std::this_thread::sleep_for (std::chrono::microseconds (300));
        if (replaced.blocks.load() != blocksAfterSwap)
            ++violations;
    }
    adapter.setProcessor (nullptr);
    const int totalAfterDisconnect = processors[0].blocks.load() + processors[1].blocks.load();
    // The device thread keeps calling during this wait, which gives a late render the chance to
    // change the total.
    std::this_thread::sleep_for (std::chrono::milliseconds (5));
    stop.store (true);
    // Joined before the checks and before the adapter and processors go out of scope, as the
    // thread uses the adapter by reference.
    deviceThread.join();

    EXPECT_EQ (violations, 0);
    EXPECT_EQ (processors[0].blocks.load() + processors[1].blocks.load(), totalAfterDisconnect);
    // Guards against passing emptily: without a rendered block, the checks above would have tested
    // nothing.
    EXPECT_GT (totalAfterDisconnect, 0);
}
} // namespace
