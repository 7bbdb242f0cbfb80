/*
 * Checks that an asynchronous stream writes its queued requests to the target in order, and what
 * happens at close, at destruction and when the target fails. Tests queue writes and seeks, then
 * wait for the shared writer thread, close the stream or destroy it, before they read the target.
 * A target passed with false stays the test's own and is declared first, so it outlives the
 * stream; one passed with true is given away through release().
 */
#include "audio_engine/recording/AsynchronousOutputStream.h"
#include "testing/TempFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace vorx
{
namespace asyncstreamtests
{
/** A memory stream that refuses every write once it holds `limit` bytes, like a full disk. */
class FillingStream : public juce::MemoryOutputStream
{
public:
    explicit FillingStream (size_t limitBytes) : limit (limitBytes) {}
    // Refuses the whole write, never part of it: with a limit of 1000, two writes of 400 fit and
    // the third, which would make 1200, leaves 800 bytes.
    bool write (const void* data, size_t n) override
    {
        if (getDataSize() + n > limit)
            return false;
        return juce::MemoryOutputStream::write (data, n);
    }
    const size_t limit;
};

// Neighbouring seeds start 31 apart, so swapped chunks show up: seed 0 starts at 0 and seed 1 at
// 31. The mask keeps values within 0 to 127, which fit a signed char, so the bytes repeat every
// 128.
juce::MemoryBlock pattern (int seed, size_t size)
{
    juce::MemoryBlock block (size);
    for (size_t i = 0; i < size; ++i)
        static_cast<char*> (block.getData())[i] = static_cast<char> ((seed * 31 + static_cast<int> (i)) & 0x7f);
    return block;
}

/** Waits, bounded, until the writer thread has performed everything queued. */
bool drainedByWriterThread (AsynchronousOutputStream& stream)
{
    // Gives up after 1000 sleeps of 10 ms, about 10 seconds; the return then reads the count
    // afresh, so a timeout answers false.
    for (int i = 0; i < 1000 && stream.getPendingBytes() > 0; ++i)
        juce::Thread::sleep (10);
    return stream.getPendingBytes() == 0;
}
} // namespace asyncstreamtests

TEST (AsynchronousOutputStream, PositionIncludesQueuedBytesAndFollowsSeeks)
{
    juce::MemoryOutputStream memory;
    // writeString also writes the closing zero byte, so the stream starts at 5; six queued bytes
    // make 11.
    memory.writeString ("head");
    AsynchronousOutputStream stream (&memory, false);
    EXPECT_EQ (stream.getPosition(), 5);
    EXPECT_TRUE (stream.write ("abcdef", 6));
    EXPECT_EQ (stream.getPosition(), 11);
    EXPECT_TRUE (stream.setPosition (2));
    EXPECT_EQ (stream.getPosition(), 2);
}

TEST (AsynchronousOutputStream, DestroyingItWritesEveryQueuedRequestInOrder)
{
    juce::MemoryOutputStream memory;
    {
        AsynchronousOutputStream stream (&memory, false);
        // 200 times 10 bytes make 2000. The seek to 4 overwrites two of them and the seek to 2000
        // appends, so the end size is 2003.
        for (int i = 0; i < 200; ++i)
            stream.write ("0123456789", 10);
        stream.setPosition (4);
        stream.write ("XY", 2);
        stream.setPosition (2000);
        stream.write ("end", 3);
    }
    const auto text = memory.toString();
    ASSERT_EQ (text.length(), 2003);
    EXPECT_EQ (text.substring (0, 12), "0123XY678901");
    EXPECT_EQ (text.substring (1990), "0123456789end");
}

TEST (AsynchronousOutputStream, TheWriterThreadServesSeveralStreamsEachInOrder)
{
    constexpr int numStreams = 4;
    std::vector<std::unique_ptr<juce::MemoryOutputStream>> memories;
    std::vector<std::unique_ptr<AsynchronousOutputStream>> streams;
    for (int s = 0; s < numStreams; ++s)
    {
        memories.push_back (std::make_unique<juce::MemoryOutputStream>());
        streams.push_back (std::make_unique<AsynchronousOutputStream> (memories.back().get(), false));
    }
    for (int chunk = 0; chunk < 50; ++chunk)
        for (int s = 0; s < numStreams; ++s)
        {
            const auto data = asyncstreamtests::pattern (s * 1000 + chunk, 777);
            streams[static_cast<size_t> (s)]->write (data.getData(), data.getSize());
        }
    for (int s = 0; s < numStreams; ++s)
    {
        // Drained before the stream is destroyed, so that the writes prove to be the writer
        // thread's work and not the destructor's.
        ASSERT_TRUE (asyncstreamtests::drainedByWriterThread (*streams[static_cast<size_t> (s)]));
        juce::MemoryBlock expected;
        for (int chunk = 0; chunk < 50; ++chunk)
            expected.append (asyncstreamtests::pattern (s * 1000 + chunk, 777).getData(), 777);
        streams[static_cast<size_t> (s)].reset();
        EXPECT_EQ (memories[static_cast<size_t> (s)]->getMemoryBlock(), expected) << "stream " << s;
    }
}

TEST (AsynchronousOutputStream, AStreamCreatedAfterAnotherWasDestroyedIsStillServed)
{
    juce::MemoryOutputStream first, second;
    // Opens and closes at once without a write. Each round below then opens a new stream on
    // `second`, which goes on where the last one ended, making 3 times 4096 bytes.
    std::make_unique<AsynchronousOutputStream> (&first, false).reset();
    for (int round = 0; round < 3; ++round)
    {
        auto stream = std::make_unique<AsynchronousOutputStream> (&second, false);
        const auto data = asyncstreamtests::pattern (round, 4096);
        stream->write (data.getData(), data.getSize());
        EXPECT_TRUE (asyncstreamtests::drainedByWriterThread (*stream)) << "round " << round;
    }
    EXPECT_EQ (second.getDataSize(), 3u * 4096u);
}

TEST (SharedAsynchronousOutputStreamThread, IsDeletedOnlyOnceNoStreamIsOpenAndComesBackForTheNext)
{
    juce::MemoryOutputStream first, second;
    auto open = std::make_unique<AsynchronousOutputStream> (&first, false);
    // Another owner's stream is open: the thread stays and keeps serving it.
    EXPECT_FALSE (SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused());
    EXPECT_TRUE (SharedAsynchronousOutputStreamThread::hasInstance());
    const auto data = asyncstreamtests::pattern (7, 4096);
    open->write (data.getData(), data.getSize());
    EXPECT_TRUE (asyncstreamtests::drainedByWriterThread (*open));
    open.reset();
    EXPECT_TRUE (SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused());
    EXPECT_FALSE (SharedAsynchronousOutputStreamThread::hasInstance());
    // With no instance left the answer is still true, so true tells that none is left and not that
    // this call deleted one.
    EXPECT_TRUE (SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused());

    auto next = std::make_unique<AsynchronousOutputStream> (&second, false);
    EXPECT_TRUE (SharedAsynchronousOutputStreamThread::hasInstance());
    next->write (data.getData(), data.getSize());
    EXPECT_TRUE (asyncstreamtests::drainedByWriterThread (*next));
    next.reset();
    EXPECT_EQ (first.getMemoryBlock(), data);
    EXPECT_EQ (second.getMemoryBlock(), data);
}

TEST (SharedAsynchronousOutputStreamThread, DeletingItWhileAnotherThreadOpensAndClosesStreamsLosesNothing)
{
    constexpr int rounds = 200;
    juce::MemoryOutputStream target;
    std::atomic<bool> done { false };
    std::thread owner ([&] {
        for (int round = 0; round < rounds; ++round)
        {
            AsynchronousOutputStream stream (&target, false);
            const auto data = asyncstreamtests::pattern (round, 1000);
            stream.write (data.getData(), data.getSize());
            // Even rounds let the writer thread finish the job; odd rounds leave queued bytes to
            // the destructor, so the deletions below can meet both cases.
            if (round % 2 == 0)
                asyncstreamtests::drainedByWriterThread (stream);
        }
        done = true;
    });
    int deletions = 0;
    while (! done.load())
        deletions += SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused() ? 1 : 0;
    // Joined before `target` is read, as it has no lock of its own.
    owner.join();
    EXPECT_TRUE (SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused());
    EXPECT_GT (deletions, 0);
    // An ASSERT, since the comparison below would otherwise read past the end of a short target.
    ASSERT_EQ (target.getDataSize(), static_cast<size_t> (rounds) * 1000u);
    for (int round = 0; round < rounds; ++round)
        ASSERT_EQ (std::memcmp (static_cast<const char*> (target.getData()) + round * 1000, asyncstreamtests::pattern (round, 1000).getData(), 1000), 0)
            << "round " << round;
}

TEST (AsynchronousOutputStream, AFailingDiskIsReportedAtCloseAndRefusesLaterWrites)
{
    asyncstreamtests::FillingStream disk (1000);
    AsynchronousOutputStream stream (&disk, false);
    const auto data = asyncstreamtests::pattern (1, 400);
    // All three are accepted, though the third won't fit (1200 over 1000): the failure shows at
    // close, and writes after it are refused.
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE (stream.write (data.getData(), data.getSize()));
    const auto result = stream.close();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("disk full"));
    EXPECT_FALSE (stream.write (data.getData(), data.getSize()));
    EXPECT_EQ (disk.getDataSize(), 800u);
}

TEST (AsynchronousOutputStream, OwnedFileStreamHoldsEveryByteAfterDestruction)
{
    quelbrane_testing::TempFolder temp;
    const auto file = temp.file ("stem.raw");
    const auto data = asyncstreamtests::pattern (7, 100000);
    {
        auto fileStream = std::make_unique<juce::FileOutputStream> (file);
        ASSERT_TRUE (fileStream->openedOk());
        AsynchronousOutputStream stream (fileStream.release(), true);
        // 100 writes of 1000 bytes. The end of the scope deletes the file stream, so the file is
        // closed before it is read back.
        for (size_t at = 0; at < data.getSize(); at += 1000)
            stream.write (static_cast<const char*> (data.getData()) + at, 1000);
        EXPECT_TRUE (stream.close().wasOk());
    }
    juce::MemoryBlock read;
    ASSERT_TRUE (file.loadFileAsData (read));
    EXPECT_EQ (read, data);
}
} // namespace vorx

namespace vorx
{
TEST (AsynchronousOutputStream, ARealDeviceWithNoSpaceLeftIsReportedAtClose)
{
    // On Linux this device can be opened, but a write to it fails with no space left.
    const juce::File full ("/dev/full");
    if (! full.exists())
        GTEST_SKIP() << "no /dev/full on this system";
    auto device = std::make_unique<juce::FileOutputStream> (full);
    ASSERT_TRUE (device->openedOk());
    AsynchronousOutputStream stream (device.release(), true);
    const auto data = asyncstreamtests::pattern (3, 70000);
    EXPECT_TRUE (stream.write (data.getData(), data.getSize()));
    const auto result = stream.close();
    EXPECT_TRUE (result.failed());
    EXPECT_FALSE (result.getErrorMessage().isEmpty());
}
} // namespace vorx
