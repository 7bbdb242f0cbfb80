/*
 * Tests the sink's ring buffer alone, then the sink around it, by pushing samples whose values
 * name their position, so a lost, repeated or swapped sample shows up as a wrong number. Several
 * tests leave the sink thread stopped and call drain to hand over what is stored; others start it,
 * push, stop it and then drain. That order matters, as the loop keeps up to one block back, which
 * reaches processBlock only through drain.
 */
#include "audio_engine/recording/AudioSink.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

namespace vorx
{
namespace sinktests
{
/** Collects every block the sink thread hands over, channel by channel. */
class CollectingSink : public BufferingAudioSinkThread
{
public:
    CollectingSink (int capacity, int blockSize, int channels = 2)
        : BufferingAudioSinkThread ("SinkTest", channels, capacity, channels, blockSize, 5), received (static_cast<size_t> (channels))
    {
    }
    // Stops the thread while this class's members and its processBlock still exist; in the base
    // destructor it would be too late.
    ~CollectingSink() override { stopLoop(); }

    void processBlock (const juce::AudioBuffer<float>& block) override
    {
        // Runs on the sink thread while the test thread may be reading through channel(), so both
        // take the lock.
        const std::lock_guard<std::mutex> lock (mutex);
        blockSizes.push_back (block.getNumSamples());
        for (int c = 0; c < block.getNumChannels(); ++c)
            received[static_cast<size_t> (c)].insert (received[static_cast<size_t> (c)].end(), block.getReadPointer (c),
                                                        block.getReadPointer (c) + block.getNumSamples());
        // Signalled after the samples are stored, so a woken test finds them.
        blockArrived.signal();
    }
    void handleOverflow() override { ++overflows; }

    std::vector<float> channel (int c)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return received[static_cast<size_t> (c)];
    }

    std::mutex mutex;
    std::vector<std::vector<float>> received;
    std::vector<int> blockSizes;
    std::atomic<int> overflows { 0 };
    juce::WaitableEvent blockArrived;
};

/** Channel 0 counts up from start, channel 1 down; every sample names its position. */
juce::AudioBuffer<float> counting (int start, int numSamples, int channels = 2)
{
    // counting (9, 1) gives 9 in channel 0 and -9 in channel 1. Floats hold whole numbers exactly
    // up to 16777216, well above the 400000 used below.
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
        for (int c = 0; c < channels; ++c)
            b.setSample (c, i, static_cast<float> ((c == 0 ? 1 : -1) * (start + i)));
    return b;
}

// Expects the count to start at 0; the sign is -1 for a channel that counts down. A failing ASSERT
// leaves only this helper, not the calling test.
void expectCounting (const std::vector<float>& got, int numSamples, float sign)
{
    ASSERT_EQ (static_cast<int> (got.size()), numSamples);
    for (int i = 0; i < numSamples; ++i)
        ASSERT_EQ (got[static_cast<size_t> (i)], sign * static_cast<float> (i)) << "at " << i;
}

/** What a device thread saw while pushing through the sink's callback. */
struct RealtimePushResult
{
    long allocations = 0;
    std::int64_t blockingLocks = 0;
    bool paced = true;
};

/** Pushes `source` through the device callback from a thread marked real-time, in pieces
    whose sizes cycle through `sizes`. A device never waits for the consumer, but to keep
    the test free of overflows the thread holds back (yielding, bounded) while the ring
    lacks room, as a device's period would. */
RealtimePushResult pushFromRealtimeThread (BufferingAudioSinkThread& sink, const juce::AudioBuffer<float>& source,
                                           const std::vector<int>& sizes)
{
    RealtimePushResult result;
    std::thread device ([&] {
        const core::ScopedRealtimeThread realtime;
        const auto locksBefore = core::getBlockingLocksOnRealtimeThreads();
        const quelbrane_testing::AllocationCounter counter;
        const int room = sink.getFifoRingLength();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
        size_t turn = 0;
        for (int pos = 0; pos < source.getNumSamples() && result.paced;)
        {
            // The last piece is cut to what is left: 400000 samples in a cycle of sizes adding up
            // to 73 leave 33, which go as 1, 7, 3, 13, 5 and then 4 instead of 31.
            const int n = std::min (sizes[turn++ % sizes.size()], source.getNumSamples() - pos);
            // With room for 9 and 5 stored, a piece of 4 goes in at once and one of 5 waits. A
            // piece longer than the ring would wait until the deadline.
            while (sink.getFifoAvailable() + n > room)
            {
                if (std::chrono::steady_clock::now() > deadline)
                {
                    result.paced = false;
                    // Leaves only the wait: this piece is still pushed, and the outer condition
                    // then ends the run.
                    break;
                }
                std::this_thread::yield();
            }
            const float* inputs[] = { source.getReadPointer (0, pos), source.getReadPointer (1, pos) };
            sink.audioDeviceIOCallbackWithContext (inputs, 2, nullptr, 0, n, {});
            pos += n;
        }
        result.allocations = counter.count();
        result.blockingLocks = core::getBlockingLocksOnRealtimeThreads() - locksBefore;
    });
    device.join();
    return result;
}

/** Waits (bounded) until the sink thread has taken every whole block it may take: what is
    left is at most one block, which the loop keeps for more or for the drain. */
bool sinkCaughtUp (const BufferingAudioSinkThread& sink)
{
    for (int i = 0; i < 6000 && sink.getFifoAvailable() > sink.getBlockSize(); ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    return sink.getFifoAvailable() <= sink.getBlockSize();
}

juce::BigInteger mask (std::initializer_list<int> bits)
{
    juce::BigInteger m;
    for (auto b : bits)
        m.setBit (b);
    return m;
}
} // namespace sinktests

TEST (BufferingAudioSinkFifo, TakesExactlyTheFreeSpaceAndRefusesOneSampleMore)
{
    // A capacity of 8 gives a ring of 9, and all 9 places can be filled: 5 and 4 fit, one more is
    // refused and leaves the count at 9.
    BufferingAudioSinkThread::Fifo fifo (1, 8);
    ASSERT_EQ (fifo.getRingLength(), 9);
    const auto data = sinktests::counting (0, 9, 1);
    const float* rows[] = { data.getReadPointer (0) };
    EXPECT_TRUE (fifo.write (rows, 1, 5));
    EXPECT_TRUE (fifo.write (rows, 1, 4));
    EXPECT_EQ (fifo.getAvailable(), 9);
    EXPECT_FALSE (fifo.write (rows, 1, 1));
    EXPECT_EQ (fifo.getAvailable(), 9);
}

TEST (BufferingAudioSinkFifo, ReadsAndWritesAcrossTheRingEndKeepOrder)
{
    BufferingAudioSinkThread::Fifo fifo (1, 8);
    juce::AudioBuffer<float> out (1, 16);
    int next = 0;
    int expected = 0;
    // The sizes add up to 33 on a ring of 9, so the data passes its end several times, and 9 fills
    // it completely. Each round empties it again, so the final read finds nothing.
    for (const int n : { 6, 7, 9, 3, 8 })
    {
        const auto data = sinktests::counting (next, n, 1);
        const float* rows[] = { data.getReadPointer (0) };
        ASSERT_TRUE (fifo.write (rows, 1, n));
        next += n;
        ASSERT_TRUE (fifo.read (out, n));
        for (int i = 0; i < n; ++i)
            ASSERT_EQ (out.getSample (0, i), static_cast<float> (expected++));
    }
    EXPECT_FALSE (fifo.read (out, 1));
}

TEST (BufferingAudioSink, FullFifoInRealTimeRefusesTheBlockWholeAndReportsIt)
{
    sinktests::CollectingSink sink (8, 4);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 4);
    // No thread runs, so nothing makes room: the ring takes the first 9 samples, and the tenth is
    // dropped and counted.
    sink.write (sinktests::counting (0, 9));
    EXPECT_EQ (sink.overflows.load(), 0);
    sink.write (sinktests::counting (9, 1));
    EXPECT_EQ (sink.overflows.load(), 1);
    EXPECT_EQ (sink.getDroppedSamples(), 1);
    sink.drain();
    sinktests::expectCounting (sink.channel (0), 9, 1.0f);
}

TEST (BufferingAudioSink, OneStoredBlockWaitsForMoreThenExactlyOneBlockIsRead)
{
    sinktests::CollectingSink sink (64, 8);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 8);
    sink.write (sinktests::counting (0, 8));
    // Exactly one block of 8 is not more than one block, so the loop leaves it, and stopLoop
    // doesn't hand it over either.
    sink.startThread();
    sink.stopLoop();
    EXPECT_TRUE (sink.channel (0).empty());
    EXPECT_EQ (sink.getFifoAvailable(), 8);

    sink.startThread();
    // The ninth sample tips it over: one block of 8 is read and 1 stays behind.
    sink.write (sinktests::counting (8, 1));
    ASSERT_TRUE (sink.blockArrived.wait (10000));
    sink.stopLoop();
    EXPECT_EQ (sink.channel (0).size(), 8u);
    EXPECT_EQ (sink.getFifoAvailable(), 1);
}

TEST (BufferingAudioSink, OfflinePushesFasterThanTheConsumerLoseNothingAndDrainKeepsTheTail)
{
    constexpr int total = 48000 + 37;
    sinktests::CollectingSink sink (300, 128);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 256);
    // Offline, write waits for room instead of refusing, which a ring of about 300 needs against
    // 48037 samples pushed without a pause.
    sink.setNonRealtime (true);
    sink.startSink();
    for (int pos = 0; pos < total; pos += 97)
        sink.write (sinktests::counting (pos, std::min (97, total - pos)));
    sink.stopLoop();
    sink.drain();
    EXPECT_EQ (sink.overflows.load(), 0);
    sinktests::expectCounting (sink.channel (0), total, 1.0f);
    sinktests::expectCounting (sink.channel (1), total, -1.0f);
    // Cut into blocks of 128, 48037 samples make 375 whole ones and a tail of 37; the test only
    // asks that the last is no longer than a block.
    EXPECT_LT (sink.blockSizes.back(), 128 + 1);
}

TEST (BufferingAudioSink, ABlockLongerThanTheRingGoesInPiecesOfflineAndIsRefusedWholeInRealTime)
{
    struct Row
    {
        bool offline;
        int expectedReceived;
        int expectedOverflows;
    };
    constexpr int length = 1000;
    // Offline all 1000 samples arrive and 0 are dropped; in real time none arrive, 1000 are
    // dropped and that counts as one overflow. A fresh sink per row keeps the counts apart.
    for (const auto row : { Row { true, length, 0 }, Row { false, 0, 1 } })
    {
        sinktests::CollectingSink sink (300, 128);
        sink.setInputChannels (sinktests::mask ({ 0, 1 }));
        sink.prepare (44100.0, length);
        sink.setNonRealtime (row.offline);
        sink.startSink();
        sink.write (sinktests::counting (0, length));
        sink.stopLoop();
        sink.drain();
        EXPECT_EQ (sink.overflows.load(), row.expectedOverflows) << (row.offline ? "offline" : "real time");
        EXPECT_EQ (sink.getDroppedSamples(), length - row.expectedReceived);
        sinktests::expectCounting (sink.channel (0), row.expectedReceived, 1.0f);
    }
}

TEST (BufferingAudioSink, SelectedChannelsReachTheFifoInBitOrderMissingOnesAsSilence)
{
    sinktests::CollectingSink sink (64, 8);
    // The input has channels 0 and 1. Bit 1 picks the descending one for sink channel 0; bit 3 has
    // no input, so sink channel 1 gets five zeros.
    sink.setInputChannels (sinktests::mask ({ 1, 3 }));
    sink.prepare (44100.0, 8);
    sink.write (sinktests::counting (0, 5));
    sink.drain();
    sinktests::expectCounting (sink.channel (0), 5, -1.0f);
    EXPECT_EQ (sink.channel (1), std::vector<float> (5, 0.0f));
}

TEST (BufferingAudioSink, NoChannelSelectedStoresNothing)
{
    sinktests::CollectingSink sink (64, 8);
    // No channel mask is set, so the five samples are passed over without counting as an overflow.
    sink.prepare (44100.0, 8);
    sink.write (sinktests::counting (0, 5));
    EXPECT_EQ (sink.getFifoAvailable(), 0);
    EXPECT_EQ (sink.overflows.load(), 0);
}

TEST (BufferingAudioSink, PrepareEmptiesTheFifo)
{
    sinktests::CollectingSink sink (64, 8);
    sink.setInputChannels (sinktests::mask ({ 0 }));
    sink.prepare (44100.0, 8);
    sink.write (sinktests::counting (0, 5));
    // Set by hand, to show that prepare resets it along with the fifo.
    sink.started = true;
    sink.prepare (48000.0, 8);
    EXPECT_EQ (sink.getFifoAvailable(), 0);
    EXPECT_FALSE (sink.started.load());
    EXPECT_TRUE (sink.isPrepared());
}

TEST (BufferingAudioSink, DeviceCallbackPushesItsInputsWithoutAllocatingAndLeavesOutputsAlone)
{
    sinktests::CollectingSink sink (4096, 64);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 256);
    const auto input = sinktests::counting (0, 256);
    juce::AudioBuffer<float> output (2, 256);
    output.clear();
    // A mark in the output: the callback must neither clear nor overwrite it.
    output.setSample (0, 3, 0.25f);
    long allocations = 0;
    {
        // The scope holds only the callback, and the count is copied out, so that nothing the
        // checks allocate is counted.
        quelbrane_testing::AllocationCounter counter;
        sink.audioDeviceIOCallbackWithContext (input.getArrayOfReadPointers(), 2, output.getArrayOfWritePointers(), 2, 256, {});
        allocations = counter.count();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (output.getSample (0, 3), 0.25f);
    sink.drain();
    sinktests::expectCounting (sink.channel (0), 256, 1.0f);
    sinktests::expectCounting (sink.channel (1), 256, -1.0f);
}

TEST (BufferingAudioSink, PushesFromARealtimeThreadNeitherAllocateNorBlockAndTheSinkThreadWritesThemAll)
{
    constexpr int total = 64 * 1000;
    sinktests::CollectingSink sink (4096, 256);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 64);
    sink.startSink();
    // 1000 pushes of 64 against blocks of 256. The source buffer is built before the device thread
    // starts counting, so its allocation stays out of the result.
    const auto pushed = sinktests::pushFromRealtimeThread (sink, sinktests::counting (0, total), { 64 });
    ASSERT_TRUE (pushed.paced) << "the sink thread stopped taking blocks";
    EXPECT_EQ (pushed.allocations, 0);
    EXPECT_EQ (pushed.blockingLocks, 0);
    // The sink thread, woken by the pushes alone, has written all but what it must keep.
    EXPECT_TRUE (sinktests::sinkCaughtUp (sink));
    sink.stopLoop();
    // At most one block may still be stored, so at least 64000 - 256 = 63744 samples have been
    // written.
    EXPECT_GE (static_cast<int> (sink.channel (0).size()), total - 256);
    sink.drain();
    EXPECT_EQ (sink.overflows.load(), 0);
    sinktests::expectCounting (sink.channel (0), total, 1.0f);
    sinktests::expectCounting (sink.channel (1), total, -1.0f);
}

TEST (BufferingAudioSink, ManySmallPushesAreAllWrittenInOrderWithNothingLostOrStuck)
{
    // A ring of a few blocks and pushes of odd sizes well under a block: the sink thread
    // runs dry and goes back to waiting thousands of times, each time racing the next push.
    constexpr int total = 400000;
    constexpr int blockSize = 32;
    // The ring holds 129 and the longest push is 31, so the device holds back only with at least
    // 99 stored. That is more than a block of 32, so the loop can free room and the two don't wait
    // for each other.
    sinktests::CollectingSink sink (4 * blockSize, blockSize);
    sink.setInputChannels (sinktests::mask ({ 0, 1 }));
    sink.prepare (44100.0, 16);
    sink.startSink();
    const auto pushed = sinktests::pushFromRealtimeThread (sink, sinktests::counting (0, total), { 1, 7, 3, 13, 5, 31, 2, 11 });
    ASSERT_TRUE (pushed.paced) << "the sink thread stopped taking blocks";
    EXPECT_TRUE (sinktests::sinkCaughtUp (sink));
    sink.stopLoop();
    sink.drain();
    EXPECT_EQ (sink.overflows.load(), 0);
    EXPECT_EQ (sink.getDroppedSamples(), 0);
    sinktests::expectCounting (sink.channel (0), total, 1.0f);
    sinktests::expectCounting (sink.channel (1), total, -1.0f);
}

TEST (BufferingAudioSink, StoppingWhileIdleOrWhileFedReturnsAndRestartsCleanly)
{
    sinktests::CollectingSink sink (4096, 32);
    sink.setInputChannels (sinktests::mask ({ 0 }));
    sink.prepare (44100.0, 16);
    int next = 0;
    for (int round = 0; round < 50; ++round)
    {
        sink.startSink();
        // Odd rounds stop with a block waiting, even rounds with the loop asleep.
        if (round % 2 == 1)
        {
            // 40 is more than a block of 32, so the loop may or may not take one before it stops.
            // What stays adds up over the rounds, at most 25 times 40 = 1000 samples, which the
            // ring of 4096 can hold.
            sink.write (sinktests::counting (next, 40, 1));
            next += 40;
        }
        sink.stopLoop();
        EXPECT_FALSE (sink.isThreadRunning());
    }
    sink.drain();
    sinktests::expectCounting (sink.channel (0), next, 1.0f);
}
} // namespace vorx
