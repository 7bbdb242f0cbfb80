// The shared reader services outlive no one by accident: readers made or deleted after
// JUCE's shutdown clean-up, or while a service stops, must find a live service or none.

#include "audio_engine/buffers/CachedMemoryPool.h"
#include "audio_engine/buffers/SampleBuffers.h"
#include "audio_engine/readers/AsynchronousAudioFormatReader.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/tests/TestSupport.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <thread>

using namespace vorx;

namespace
{
// Sums the samples over all chunks, so a request delivered in several parts still compares with
// its full length.
struct CompletionCounter : AsynchronousAudioFormatReader::Callback
{
    void onData (const juce::AudioBuffer<float>&, int, int, int numSamples, juce::int64, int) override { delivered += numSamples; }
    void onComplete (juce::int64, int) override { ++completions; }
    int delivered = 0, completions = 0;
};

/** Runs in a child process of its own, which ends with 0 only when every step worked. */
[[noreturn]] void useReadersAcrossShutdownCleanup()
{
    auto before = std::make_unique<AsynchronousAudioFormatReader> (new fixtures::RampReader (1000), true);
    // Deletes the registered JUCE singletons while the first reader is still alive; the second one
    // is made only afterwards.
    juce::DeletedAtShutdown::deleteAll();

    AsynchronousAudioFormatReader after (new fixtures::RampReader (100000), true);
    CompletionCounter counter;
    after.requestRead (&counter, 0, 40000);
    const bool served = quelbrane_testing::pumpUntil ([&] { return counter.completions == 1; }, 10000);
    // The older reader goes only after the newer one was served, so its destructor also runs in
    // the state after the clean-up.
    before.reset();
    // _Exit runs no destructors and no exit handlers, so the result depends on the steps above
    // alone.
    std::_Exit (served && counter.delivered == 40000 ? 0 : 1);
}
} // namespace

TEST (SharedAsynchronousAudioFormatReaderThread, ReadersMadeOrDeletedAfterShutdownCleanupStillWork)
{
    // This style starts the test binary anew for the child instead of only forking, which matters
    // once other threads are running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    EXPECT_EXIT (useReadersAcrossShutdownCleanup(), ::testing::ExitedWithCode (0), "");
}

TEST (SharedCachableLoadingThread, ACachedReaderOutlivesTheLoaderAndTheNextReaderGetsANewOne)
{
    // Forty chunks give the loader enough work that deleting it may well interrupt the loading.
    auto early = std::make_unique<CachedAudioReader> (new fixtures::RampReader (40 * CachedAudioReader::chunkSamples), -1);
    SharedCachableLoadingThread::deleteInstance();
    EXPECT_EQ (SharedCachableLoadingThread::getInstanceWithoutCreating(), nullptr);
    // A reader that signs off must not create a new loader just to do so.
    early.reset();
    EXPECT_EQ (SharedCachableLoadingThread::getInstanceWithoutCreating(), nullptr);

    CachedAudioReader later (new fixtures::RampReader (1000), -1);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return later.getLoadedSamples() == 1000; }));
}

TEST (CachedMemoryPool, ABufferKeepsItsBlockWhenTheProcessPoolIsDeleted)
{
    auto buffer = std::make_unique<CachedAudioSampleBuffer> (2, 1000, 0);
    ASSERT_TRUE (buffer->isFromPool());
    // A pattern to look for once the pool is gone: the last sample must still read 1234.
    std::fill_n (buffer->getChannel (1), 1000, std::int16_t { 1234 });
    CachedMemoryPool::deleteInstance();
    EXPECT_EQ (CachedMemoryPool::getInstanceWithoutCreating(), nullptr);
    EXPECT_EQ (buffer->getChannel (1)[999], 1234);
    // Giving the block back frees it without making a new pool of 200 MiB for it.
    buffer.reset();
    EXPECT_EQ (CachedMemoryPool::getInstanceWithoutCreating(), nullptr);
}

TEST (CachedMemoryPool, ABlockOfADeletedPoolReleasedFromAnotherThreadIsFreedByTheNextPool)
{
    auto buffer = std::make_unique<CachedAudioSampleBuffer> (2, 1000, 0);
    ASSERT_TRUE (buffer->isFromPool());
    CachedMemoryPool::deleteInstance();
    // The new pool has to exist before the block is released, as it is the one that takes care of
    // the old block.
    auto& next = CachedMemoryPool::getInstance();
    // The thread resets the test's own pointer through the reference, and join ensures that this
    // has happened before the counts are read.
    std::thread ([&buffer] { buffer.reset(); }).join();
    // Handles messages already posted, so that clean-up handed to the message thread is done
    // before the check.
    ASSERT_TRUE (quelbrane_testing::flushPostedMessages());
    EXPECT_EQ (next.getNumBlocksInUse(), 0);
    EXPECT_EQ (next.getNumBlocks(), 2);
}
