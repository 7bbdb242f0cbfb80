/*
 * Checks the engine's readers against sources whose samples can be computed: in-memory and sparse
 * caching, asynchronous delivery, silence, pictures, subsections and the counted ownership in
 * MediaFormatTrasher. Many tests wrap a RampReader and compare with rampValue at the same
 * position, so a wrong offset shows as a wrong number. Where work runs in the background, the test
 * pumps messages until a condition holds or a limit passes. The trasher, the loader and the
 * cachedAudioBytes counter are shared by the whole process, so tests have to give back what they
 * take and restore what they change.
 */
#include "audio_engine/formats/ImageAudioFormat.h"
#include "audio_engine/readers/CachedAudioReader.h"
#include "audio_engine/readers/ExtendedAudioFormatReader.h"
#include "audio_engine/readers/MediaFormatTrasher.h"
#include "audio_engine/readers/SilentAudioReader.h"
#include "audio_engine/readers/SparseAudioFormatReader.h"
#include "audio_engine/tests/TestSupport.h"
#include "foundation/core/RealtimeChecks.h"
#include "testing/MessagePump.h"

#include <gtest/gtest.h>

#include <map>
#include <thread>

using namespace vorx;
using fixtures::RampReader;
using fixtures::rampValue;

namespace
{
// Gives up and returns false when the limit passes, so callers assert on the result instead of
// hanging.
bool waitUntilLoaded (CachedAudioReader& reader)
{
    return quelbrane_testing::pumpUntil ([&] { return reader.getLoadedSamples() == reader.lengthInSamples; }, 10000);
}
} // namespace

TEST (CachedAudioReader, DecodesTheWholeMediaInTheBackground)
{
    // The counter covers all cached readers in the process, so only the change against this value
    // means anything.
    const auto before = cachedAudioBytes.load();
    {
        CachedAudioReader reader (new RampReader (200000), -1);
        EXPECT_EQ (reader.lengthInSamples, 200000);
        // 2 channels of 200000 samples at 2 bytes each make 800000 bytes, counted from
        // construction on and not as loading proceeds.
        EXPECT_EQ (cachedAudioBytes.load() - before, 2 * 200000 * 2);
        ASSERT_TRUE (waitUntilLoaded (reader));
        EXPECT_DOUBLE_EQ (reader.getLoadingProgress(), 1.0);
        auto out = fixtures::readAll (reader, 150000, 1000);
        // The cache holds 16-bit samples, so values come back rounded; 1/16384 allows two steps of
        // 1/32768.
        for (int i = 0; i < 1000; i += 97)
            EXPECT_NEAR (out.getSample (0, i), rampValue (150000 + i), 1.0f / 16384.0f);
        // The range runs to 204000 although the media ends at 200000: samples that do not exist do
        // not count as missing.
        EXPECT_TRUE (reader.isRangeLoaded (199000, 5000));
    }
    EXPECT_EQ (cachedAudioBytes.load(), before);
}

TEST (CachedAudioReader, ReadBeyondTheLoadedPartIsSilentAndFails)
{
    CachedAudioReader reader (new RampReader (100000), -1);
    ASSERT_TRUE (waitUntilLoaded (reader));
    juce::AudioBuffer<float> out (2, 100);
    out.clear();
    // JUCE readers with floating-point data write floats through int pointers, hence the casts in
    // the calls below.
    float* rows[] { out.getWritePointer (0), out.getWritePointer (1) };
    // Past the end: nothing loaded there.
    EXPECT_FALSE (reader.readSamples (reinterpret_cast<int**> (rows), 2, 0, 100001, 100));
    EXPECT_EQ (out.getMagnitude (0, 100), 0.0f);
    // A stretch crossing the end: the shortfall lies beyond the media, so it succeeds.
    EXPECT_TRUE (reader.readSamples (reinterpret_cast<int**> (rows), 2, 0, 99950, 100));
    // The media ends at 100000, so a read from 99950 has samples at indices 0 to 49 and silence
    // from 50 on.
    EXPECT_NE (out.getSample (0, 10), 0.0f);
    EXPECT_EQ (out.getSample (0, 60), 0.0f);
    // Before sample 0 is cleared and reading goes on from 0.
    EXPECT_TRUE (reader.readSamples (reinterpret_cast<int**> (rows), 2, 0, -10, 100));
    EXPECT_EQ (out.getSample (0, 9), 0.0f);
    // The read began at -10, so index 20 holds sample 10.
    EXPECT_NEAR (out.getSample (0, 20), rampValue (10), 1.0f / 16384.0f);
}

TEST (CachedAudioReader, MediaTooLongForMemoryGivesAnEmptyReader)
{
    const auto before = cachedAudioBytes.load();
    // The cast comes before the addition, which would overflow in int. The length is 10 more than
    // an int can count.
    CachedAudioReader reader (new RampReader (static_cast<juce::int64> (std::numeric_limits<int>::max()) + 10), -1);
    EXPECT_EQ (reader.lengthInSamples, 0);
    EXPECT_EQ (reader.numChannels, 0u);
    EXPECT_EQ (cachedAudioBytes.load(), before);
}

namespace
{
/** Needs a given number of loading steps. */
struct CountingCachable : Cachable
{
    explicit CountingCachable (int n) : total (n) {}
    // Returns true while steps remain: with a total of 3 the calls give true, true, false, so
    // steps equals total once the work is done.
    bool loadNextChunk() override { return ++steps < total; }
    // Atomic, as the loader's thread counts while the test polls.
    std::atomic<int> steps { 0 };
    const int total;
};
} // namespace

/** The loader stops as soon as it is idle, so it stops and starts again all the time. */
class QuicklyIdleLoader : public ::testing::Test
{
protected:
    void SetUp() override { loader.setIdleMilliseconds (1); }
    // The loader is shared by the process, so later tests would inherit the 1 ms limit if it
    // stayed.
    void TearDown() override { loader.setIdleMilliseconds (SharedCachableLoadingThread::defaultIdleMilliseconds); }
    // Taken once and kept for the whole test, so the tests also show that a held reference stays
    // usable after the loader went idle.
    SharedCachableLoadingThread& loader = SharedCachableLoadingThread::getInstance();
};

TEST_F (QuicklyIdleLoader, ALoaderInHandStillLoadsAfterItWentIdle)
{
    CountingCachable first (3), second (3);
    loader.add (&first);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return first.steps == 3; }));
    // Whoever holds the loader may still add after its worker went idle and stopped.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! loader.isLoading(); }));
    loader.add (&second);
    // Must hold as soon as add returns: add itself has to set a stopped loader going again.
    EXPECT_TRUE (loader.isLoading());
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return second.steps == 3; }));
    // The third step is counted before loadNextChunk returns, so the loader may still hold the
    // pointer to this stack object when the wait above ends. For the first object the test waited
    // until loading was over.
    loader.remove (&second);
}

TEST_F (QuicklyIdleLoader, ReadersComeAndGoFromManyThreadsWhileTheIdleLoaderStops)
{
    constexpr int numThreads = 4, readersPerThread = 300;
    std::atomic<int> finished { 0 }, loaded { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&, t] {
            for (int i = 0; i < readersPerThread; ++i)
            {
                // Construction registers the reader with the shared loader, and the end of each
                // pass deletes it, while a limit of 1 ms keeps stopping the worker in between.
                CachedAudioReader reader (new RampReader (100 + t * readersPerThread + i), -1);
                // With a deadline, a reader the loader forgot ends up as a missing count below
                // instead of a thread that spins for ever.
                const auto deadline = juce::Time::getMillisecondCounter() + 5000;
                while (reader.getLoadedSamples() < reader.lengthInSamples && juce::Time::getMillisecondCounter() < deadline)
                    std::this_thread::yield();
                if (reader.getLoadedSamples() == reader.lengthInSamples)
                    ++loaded;
                // Every other reader goes while it may still be registered.
                if (i % 2 == 0)
                    CachedAudioReader gone (new RampReader (5 * CachedAudioReader::chunkSamples), -1);
            }
            // Comes last in the thread, so once all four have counted, the joins below return
            // almost at once.
            ++finished;
        });
    // Pumps instead of joining straight away, so messages are still handled while the threads
    // work.
    const bool done = quelbrane_testing::pumpUntil ([&] { return finished == numThreads; }, 60000);
    // Joining has to come before the assertion: a failed ASSERT returns from the test, and
    // destroying a joinable std::thread terminates the process.
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE (done);
    // Only the first reader of each pass is counted, which makes 4 * 300 = 1200; the short-lived
    // extra ones are not.
    EXPECT_EQ (loaded.load(), numThreads * readersPerThread);
    EXPECT_TRUE (quelbrane_testing::pumpUntil ([&] { return ! loader.isLoading(); }));
}

TEST (MediaFormatTrasher, RegisteringANameTwiceSharesTheFirstReader)
{
    auto& trasher = MediaFormatTrasher::getInstance();
    // The cast gives the variable the base pointer type, which registerOrShare needs because it
    // may replace the caller's pointer.
    auto* first = static_cast<ExtendedAudioFormatReader*> (new ExtendedSilentAudioFormatReader (new SilentAudioReader (10.0)));
    auto* second = static_cast<ExtendedAudioFormatReader*> (new ExtendedSilentAudioFormatReader (new SilentAudioReader (10.0)));
    EXPECT_TRUE (trasher.registerOrShare ("/media/a.wav", first));
    // Keeps hold of the second reader, as the next call redirects the variable second to the first
    // reader.
    auto* mine = second;
    EXPECT_FALSE (trasher.registerOrShare ("/media/a.wav", second));
    EXPECT_EQ (second, first);
    EXPECT_EQ (first->useCount.load(), 2);
    // The rejected reader was never registered, so its maker still has to release it.
    trasher.release (mine);

    // The count goes from 2 to 1, back to 2 with acquire, then to 1 and 0 with the two releases
    // below. The name stays registered until the count reaches 0.
    trasher.release (first);
    EXPECT_TRUE (trasher.isRegistered ("/media/a.wav"));
    EXPECT_EQ (trasher.acquire ("/media/a.wav"), first);
    trasher.release (first);
    trasher.release (first);
    EXPECT_FALSE (trasher.isRegistered ("/media/a.wav"));
    EXPECT_EQ (trasher.acquire ("/media/a.wav"), nullptr);
}

TEST (MediaFormatTrasher, UnregisteredStreamedReadersLiveByTheirCount)
{
    auto& trasher = MediaFormatTrasher::getInstance();
    auto* ramp = new RampReader (1000);
    auto* streamed = new ExtendedStreamedAudioFormatReader (ramp);
    // This reader is in no registry, so the test sets the number of users by hand.
    streamed->useCount = 2;
    trasher.release (streamed);
    EXPECT_EQ (streamed->useCount.load(), 1);
    // The source must still be alive after the first of two releases. The comparison is exact
    // because nothing is rounded to 16 bits on this path.
    EXPECT_EQ (fixtures::readAll (*streamed, 10, 1).getSample (0, 0), rampValue (10));
    trasher.release (streamed);
}

TEST (MediaFormatTrasher, RebindMovesATemporaryNameToTheFile)
{
    auto& trasher = MediaFormatTrasher::getInstance();
    auto* reader = static_cast<ExtendedAudioFormatReader*> (new ExtendedSilentAudioFormatReader (new SilentAudioReader (10.0)));
    ASSERT_TRUE (trasher.registerOrShare ("SampleMemory_1", reader));
    // The reader and its users stay the same; only the name it is found under changes.
    EXPECT_EQ (trasher.rebind (reader, "/rec/take.wav"), nullptr);
    EXPECT_FALSE (trasher.isRegistered ("SampleMemory_1"));
    EXPECT_EQ (trasher.getNameOf (reader), "/rec/take.wav");
    // A real name is kept.
    EXPECT_EQ (trasher.rebind (reader, "/rec/other.wav"), nullptr);
    EXPECT_EQ (trasher.getNameOf (reader), "/rec/take.wav");
    // One release is enough, so neither of the rebind calls has added a user.
    trasher.release (reader);
    EXPECT_FALSE (trasher.isRegistered ("/rec/take.wav"));
}

namespace
{
/** Says when it is deleted. */
struct WatchedReader : SilentAudioReader
{
    explicit WatchedReader (bool& deletedFlag) : SilentAudioReader (10.0), deleted (deletedFlag) {}
    ~WatchedReader() override { deleted = true; }
    // Refers to a flag in the test, which must therefore outlive the reader.
    bool& deleted;
};
} // namespace

TEST (MediaFormatTrasher, AnUnregisteredReaderWithTwoUsersLivesUntilTheSecondRelease)
{
    auto& trasher = MediaFormatTrasher::getInstance();
    bool deleted = false;
    // The wrapper owns the watched source, so the flag turns true when the whole chain is gone.
    auto* reader = new ExtendedSilentAudioFormatReader (new WatchedReader (deleted));
    reader->useCount = 2;
    trasher.release (reader);
    EXPECT_FALSE (deleted);
    EXPECT_EQ (reader->useCount.load(), 1);
    trasher.release (reader);
    EXPECT_TRUE (deleted);
}

TEST (MediaFormatTrasher, ReadersOfADeletedTrasherGoWithTheirLastUser)
{
    bool deleted = false;
    auto* reader = static_cast<ExtendedAudioFormatReader*> (new ExtendedSilentAudioFormatReader (new WatchedReader (deleted)));
    // Both pointers name the same reader. Registering it again under its name succeeds and adds a
    // user, whereas a different reader under a taken name gets false.
    auto* second = reader;
    ASSERT_TRUE (MediaFormatTrasher::getInstance().registerOrShare ("/media/kept.wav", reader));
    ASSERT_TRUE (MediaFormatTrasher::getInstance().registerOrShare ("/media/kept.wav", second));
    // Two users still hold the reader, so deleting the registry must not delete it.
    MediaFormatTrasher::deleteInstance();
    EXPECT_FALSE (deleted);

    auto& next = MediaFormatTrasher::getInstance();
    EXPECT_FALSE (next.isRegistered ("/media/kept.wav"));
    // The new trasher does not know this reader, so only its use count decides: 2 to 1 here, 1 to
    // 0 with the second release.
    next.release (reader);
    EXPECT_FALSE (deleted);
    next.release (second);
    EXPECT_TRUE (deleted);
}

TEST (SparseAudioFormatReader, LoadsWholeBlocksAndEvictsTheLeastRecentlyUsed)
{
    auto* ramp = new RampReader (70 * 32768);
    SparseAudioFormatReader sparse (ramp, true);
    ASSERT_EQ (sparse.getBlockSize(), 32768);
    // Covers samples 32758 to 32777 and so touches blocks 0 and 1, which gives the two loads
    // expected below.
    auto out = fixtures::readAll (sparse, 32768 - 10, 20);
    EXPECT_EQ (sparse.getNumBlockLoads(), 2);
    EXPECT_EQ (out.getSample (0, 0), rampValue (32758));
    // Channel 1 of the ramp is channel 0 negated, so swapped channels would show.
    EXPECT_EQ (out.getSample (1, 19), -rampValue (32777));

    // Blocks 2 to 63 join the two already loaded, which fills all 64 buffers without an eviction.
    for (int b = 2; b < 64; ++b)
        fixtures::readAll (sparse, b * 32768, 1);
    fixtures::readAll (sparse, 0, 1); // block 0 is now the most recent, block 1 the least
    // Still 64: reading block 0 again was served from memory and only renewed its place in the
    // order of use.
    EXPECT_EQ (sparse.getNumBlockLoads(), 64);
    // Block 64 is the 65th one and needs a buffer, so block 1, the longest unused, has to go.
    fixtures::readAll (sparse, 64 * 32768, 1);
    EXPECT_FALSE (sparse.isBlockResident (1));
    EXPECT_TRUE (sparse.isBlockResident (0));
    EXPECT_TRUE (sparse.isBlockResident (64));
}

struct SparseSizeCase
{
    juce::int64 length;
    int channels;
    // Expected number of buffers: one for each block of the media, but at most 64.
    int blockBuffers;
    // Expected size of a buffer: a full block, or the whole media where that is shorter than a
    // block.
    int bufferSamples;
};

class SparseMemory : public ::testing::TestWithParam<SparseSizeCase>
{
};

// Memory follows what the reader can use, never the declared length alone: a header that
// claims 2^62 samples must neither throw nor take memory for blocks that will never be read.
TEST_P (SparseMemory, BlockMemoryIsBoundedAndReadingWorksAnywhere)
{
    const auto& c = GetParam();
    auto make = [&] { return std::make_unique<SparseAudioFormatReader> (new RampReader (c.length, 44100.0, c.channels), true); };
    std::unique_ptr<SparseAudioFormatReader> sparse;
    ASSERT_NO_THROW (sparse = make());
    EXPECT_EQ (sparse->lengthInSamples, c.length);
    EXPECT_EQ (sparse->getNumBlockBuffers(), c.blockBuffers);
    EXPECT_EQ (sparse->getBlockBufferSamples(), c.bufferSamples);
    // The start, the middle and the last sample; with 2^62 samples the position arithmetic has to
    // hold far beyond the range of int.
    for (auto position : { juce::int64 { 0 }, c.length / 2, c.length - 1 })
        EXPECT_EQ (fixtures::readAll (*sparse, position, 1).getSample (0, 0), rampValue (position)) << position;
}

// 1000 samples need one buffer of just that size. 3 * 32768 + 5 needs a fourth block for the last
// 5 samples. From 70 blocks on, the count stays at 64 however long the media claims to be.
INSTANTIATE_TEST_SUITE_P (Lengths, SparseMemory,
                          ::testing::Values (SparseSizeCase { 1000, 2, 1, 1000 }, SparseSizeCase { 3 * 32768 + 5, 2, 4, 32768 },
                                             SparseSizeCase { 70 * 32768, 2, 64, 32768 }, SparseSizeCase { juce::int64 { 1 } << 40, 2, 64, 32768 },
                                             SparseSizeCase { juce::int64 { 1 } << 62, 1, 64, 32768 }));

TEST (SparseAudioFormatReader, BlockMemoryBeyondItsBudgetMakesAnEmptyReaderInsteadOfThrowing)
{
    // A million channels of 32768-sample blocks would be 128 GiB.
    std::unique_ptr<SparseAudioFormatReader> sparse;
    ASSERT_NO_THROW (sparse = std::make_unique<SparseAudioFormatReader> (new RampReader (1 << 20, 44100.0, 1 << 20), true));
    // The refusal shows in the reader's own fields, so code that makes one has to look at the
    // length and not wait for an exception.
    EXPECT_EQ (sparse->lengthInSamples, 0);
    EXPECT_EQ (sparse->numChannels, 0u);
    EXPECT_EQ (sparse->getNumBlockBuffers(), 0);
    auto out = fixtures::readAll (*sparse, 0, 10);
    EXPECT_EQ (out.getMagnitude (0, 10), 0.0f);
}

TEST (SparseAudioFormatReader, PartsOutsideTheMediaAreSilent)
{
    SparseAudioFormatReader sparse (new RampReader (1000), true);
    // Index 5 holds sample 0, so index 1004 holds sample 999 and index 1005 is the first one past
    // the end.
    auto out = fixtures::readAll (sparse, -5, 1010);
    EXPECT_EQ (out.getSample (0, 4), 0.0f);
    EXPECT_EQ (out.getSample (0, 6), rampValue (1));
    EXPECT_EQ (out.getSample (0, 1004), rampValue (999));
    EXPECT_EQ (out.getSample (0, 1005), 0.0f);
}

namespace
{
struct RecordingCallback : AsynchronousAudioFormatReader::Callback
{
    void onData (const juce::AudioBuffer<float>& buffer, int startInBuffer, int offsetInRequest, int numSamples, juce::int64 requestStart, int) override
    {
        chunks.push_back (numSamples);
        // The chunk may begin anywhere in the buffer, so startInBuffer has to be used and not
        // index 0.
        firstValues.push_back (buffer.getSample (0, startInBuffer));
        offsets.push_back (offsetInRequest);
        juce::ignoreUnused (requestStart);
    }
    void onComplete (juce::int64, int length) override { completed = length; }
    std::vector<int> chunks, offsets;
    std::vector<float> firstValues;
    // A value of -1 means that onComplete has not been called.
    int completed = -1;
};
} // namespace

TEST (AsynchronousAudioFormatReader, DeliversARequestInChunksOnTheMessageThread)
{
    AsynchronousAudioFormatReader reader (new RampReader (100000), true);
    RecordingCallback callback;
    reader.requestRead (&callback, 1000, 70000);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return callback.completed == 70000; }));
    // The request is cut into chunks of 32768 samples, and the last one takes the rest: 70000 - 2
    // * 32768 = 4464.
    EXPECT_EQ (callback.chunks, (std::vector<int> { 32768, 32768, 4464 }));
    EXPECT_EQ (callback.offsets, (std::vector<int> { 0, 32768, 65536 }));
    // The second chunk starts at sample 33768 of the media, the request's start plus its offset.
    EXPECT_EQ (callback.firstValues[1], rampValue (1000 + 32768));
}

TEST (AsynchronousAudioFormatReader, CancelledRequestsNeverCallBack)
{
    auto* ramp = new RampReader (100000);
    AsynchronousAudioFormatReader reader (ramp, true);
    RecordingCallback callback, other;
    // Deliveries happen on this (message) thread, so nothing is delivered before the cancel.
    reader.requestRead (&callback, 0, 70000);
    reader.cancelRequests (&callback);
    // A second request behind the cancelled one: once it completes, the reader has demonstrably
    // gone on working after the cancel.
    reader.requestRead (&other, 0, 100);
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return other.completed == 100; }));
    // Leaves time for a late delivery of the cancelled request to turn up.
    quelbrane_testing::pumpFor (50);
    EXPECT_TRUE (callback.chunks.empty());
    EXPECT_EQ (callback.completed, -1);
}

TEST (AsynchronousAudioFormatReader, AFailingChunkIsGivenUpInsteadOfRetriedForEver)
{
    auto* ramp = new RampReader (100000);
    // Set before the reader takes the source, so no other thread can be reading yet.
    ramp->failReads = true;
    AsynchronousAudioFormatReader reader (ramp, true);
    RecordingCallback callback;
    reader.requestRead (&callback, 0, 100);
    // The request completes with its full length although nothing could be read, so a caller that
    // waits for completion is not left hanging.
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return callback.completed == 100; }));
    // The failed chunk is still delivered, and it begins with silence.
    EXPECT_EQ (callback.firstValues[0], 0.0f);
}

namespace
{
/** Records every delivery by the start of its request; callbacks come on the message thread. */
struct DeliveryLog : AsynchronousAudioFormatReader::Callback
{
    struct Chunk
    {
        int offset, numSamples;
        float first, last;
    };

    void onData (const juce::AudioBuffer<float>& buffer, int startInBuffer, int offsetInRequest, int numSamples, juce::int64 requestStart, int) override
    {
        // The request's start serves as the key, so requests that are under way at the same time
        // must each have a different start.
        chunks[requestStart].push_back ({ offsetInRequest, numSamples, buffer.getSample (0, startInBuffer), buffer.getSample (0, startInBuffer + numSamples - 1) });
    }
    void onComplete (juce::int64 requestStart, int) override { ++completions[requestStart]; }

    std::map<juce::int64, std::vector<Chunk>> chunks;
    std::map<juce::int64, int> completions;
};
} // namespace

TEST (AsynchronousAudioFormatReader, RequestsOnACachedSourceFromManyThreadsAreEachDeliveredOnceAndWhole)
{
    // Cached and fully loaded first, so that reads need no waiting and the calling threads can
    // serve requests themselves.
    auto* cached = new CachedAudioReader (new RampReader (400000), -1);
    ASSERT_TRUE (waitUntilLoaded (*cached));
    AsynchronousAudioFormatReader reader (cached, true);
    DeliveryLog log;

    // The calling threads serve the front request themselves while the shared worker
    // serves the same queue: every request must still have exactly one server.
    constexpr int numThreads = 4, requestsPerThread = 40, requestLength = 70000;
    std::vector<std::thread> threads;
    for (int t = 0; t < numThreads; ++t)
        threads.emplace_back ([&reader, &log, t] {
            // i * 7 is at most 273 and the threads are 1000 apart, so all 160 starts differ, as
            // the log's keys require.
            for (int i = 0; i < requestsPerThread; ++i)
                reader.requestRead (&log, t * 1000 + i * 7, requestLength);
        });
    for (auto& t : threads)
        t.join();
    ASSERT_TRUE (quelbrane_testing::pumpUntil ([&] { return static_cast<int> (log.completions.size()) == numThreads * requestsPerThread; }, 30000));
    // A request served twice would send its surplus calls late; this gives them time to arrive.
    quelbrane_testing::pumpFor (50);

    for (auto& [start, chunks] : log.chunks)
    {
        EXPECT_EQ (log.completions[start], 1) << start;
        ASSERT_EQ (chunks.size(), 3u) << start;
        int offset = 0;
        for (auto& chunk : chunks)
        {
            // Each chunk has to begin where the one before it ended, which rules out gaps, repeats
            // and a wrong order.
            EXPECT_EQ (chunk.offset, offset) << start;
            EXPECT_EQ (chunk.numSamples, juce::jmin (AsynchronousAudioFormatReader::chunkSamples, requestLength - offset)) << start;
            // The source is a 16-bit cache, so the comparison needs the same tolerance as for a
            // cached reader.
            EXPECT_NEAR (chunk.first, rampValue (start + offset), 1.0f / 16384.0f) << start;
            EXPECT_NEAR (chunk.last, rampValue (start + offset + chunk.numSamples - 1), 1.0f / 16384.0f) << start;
            offset += chunk.numSamples;
        }
    }
    EXPECT_EQ (static_cast<int> (log.chunks.size()), numThreads * requestsPerThread);
}

namespace
{
/** A ramp whose reads off the render thread stop inside the source until the gate opens
    (or a bounded time passes), holding whatever lock the reader above took. */
struct GatedReader : RampReader
{
    using RampReader::RampReader;
    // Reads off the render thread report that they are inside and then wait at the gate. When the
    // wait runs out they set opened themselves, so a test that took too long can be told from one
    // that opened the gate. Render thread reads pass straight through.
    bool readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples) override
    {
        if (! core::isRealtimeThread())
        {
            entered.signal();
            if (! gate.wait (3000))
                opened = true;
        }
        return RampReader::readSamples (dest, numDest, destOffset, start, numSamples);
    }
    void open()
    {
        // Set before the signal, so the flag is already true when the waiting read goes on.
        opened = true;
        gate.signal();
    }
    juce::WaitableEvent entered, gate;
    std::atomic<bool> opened { false };
};
} // namespace

TEST (AsynchronousAudioFormatReader, ARenderThreadReadGivesSilenceInsteadOfWaitingForTheReadLock)
{
    auto* gated = new GatedReader (100000);
    AsynchronousAudioFormatReader reader (gated, true);
    // This thread reads through the asynchronous reader and stops in the source, which keeps the
    // read lock taken.
    std::thread other ([&reader] { fixtures::readAll (reader, 0, 100); });
    // Without this wait the render read could come first and find the lock free.
    ASSERT_TRUE (gated->entered.wait (5000));

    juce::AudioBuffer<float> block (2, 256);
    bool busyRead = true, freeRead = false, returnedWhileBusy = false;
    {
        // Marks this thread as a render thread for the scope, which is what isRealtimeThread
        // reports to the gated source.
        core::ScopedRealtimeThread render;
        const auto blockingBefore = core::getBlockingLocksOnRealtimeThreads();
        for (int c = 0; c < 2; ++c)
            block.clear (c, 0, 256), block.applyGainRamp (c, 0, 256, 1.0f, 1.0f);
        busyRead = reader.read (&block, 0, 256, 1000, true, true);
        // A read that waited for the lock could only return after the gate's wait had run out, and
        // opened would then be true.
        returnedWhileBusy = ! gated->opened;
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
        gated->open();
        // The lock is free for certain only when the other thread has ended, so the join comes
        // before the second read.
        other.join();
        freeRead = reader.read (&block, 0, 256, 1000, true, true);
        EXPECT_EQ (block.getSample (0, 10), rampValue (1010));
        // Neither read may have taken a blocking lock on this thread, not even the one that
        // succeeded.
        EXPECT_EQ (core::getBlockingLocksOnRealtimeThreads(), blockingBefore);
    }
    EXPECT_TRUE (returnedWhileBusy);
    EXPECT_FALSE (busyRead);
    EXPECT_TRUE (freeRead);
}

TEST (SilentAudioReader, LengthFollowsTheDurationAndReadsLeaveTheRestUntouched)
{
    SilentAudioReader reader (1000.0);
    // The constructor takes milliseconds: 1000 of them at 44100 Hz are 44100 samples.
    EXPECT_EQ (reader.lengthInSamples, 44100);
    EXPECT_EQ (reader.numChannels, 2u);
    EXPECT_EQ (reader.sampleRate, 44100.0);
    EXPECT_EQ (getReadGranularity (&reader), 1);
    // Filled with 7 so that written samples, which become 0, differ from untouched ones.
    std::vector<int> left (100, 7), right (100, 7);
    int* rows[] { left.data(), right.data() };
    // Writes 50 samples from offset 10, that is indices 10 to 59; their neighbours 9 and 60 must
    // keep the 7.
    EXPECT_TRUE (reader.readSamples (rows, 2, 10, 0, 50));
    EXPECT_EQ (left[9], 7);
    EXPECT_EQ (left[10], 0);
    EXPECT_EQ (right[59], 0);
    EXPECT_EQ (right[60], 7);
}

TEST (SilentAudioReader, ModelGivesTheShape)
{
    RampReader model (5000, 48000.0, 1);
    // Rate and channels come from the model, the length from the arguments; 100 and the model's
    // full 5000 samples are kept as the place in the source.
    SilentAudioReader silent (model, 100, 300, {});
    EXPECT_EQ (silent.getFormatName(), "SilentAudioReader");
    EXPECT_EQ (silent.sampleRate, 48000.0);
    EXPECT_EQ (silent.numChannels, 1u);
    EXPECT_EQ (silent.lengthInSamples, 300);
    EXPECT_EQ (silent.getSourceStart(), 100);
    EXPECT_EQ (silent.getSourceLength(), 5000);
}

TEST (ImageAudioFormat, AnyPictureIsAShortSilentClip)
{
    ImageAudioFormat format;
    // Just the leading bytes with no picture behind them: the format must make a reader without
    // decoding an image.
    const unsigned char png[] { 0x89, 'P', 'N', 'G', 13, 10, 26, 10 };
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (new juce::MemoryInputStream (png, sizeof (png), true), true));
    ASSERT_NE (reader, nullptr);
    EXPECT_EQ (reader->lengthInSamples, 1323);
    EXPECT_EQ (reader->numChannels, 2u);
    EXPECT_EQ (reader->getFormatName(), "Image Audio format");
    std::unique_ptr<juce::AudioFormatReader> longer (format.createImageReader (new juce::MemoryInputStream ("BM\0\0", 4, true), true, 2.5));
    // The third argument is a duration in seconds: 2.5 * 44100 = 110250.
    EXPECT_EQ (longer->lengthInSamples, 110250);
    EXPECT_TRUE (format.canHandleFile (juce::File ("/pics/photo.JPEG")));
    EXPECT_FALSE (format.canHandleFile (juce::File ("/pics/photo.gif")));
    // Content that is no picture gives null; the true hands the stream over for deletion in that
    // case too.
    EXPECT_EQ (format.createReaderFor (new juce::MemoryInputStream ("text", 4, true), true), nullptr);
}

TEST (DecoratedAudioSubsectionReader, ReadsItsStretchAndHandsExtendedSourcesBack)
{
    auto* extended = new ExtendedStreamedAudioFormatReader (new RampReader (10000));
    // One use for the clip and one for the test itself.
    extended->useCount = 2;
    {
        DecoratedAudioSubsectionReader clip (extended, 2000, 500);
        EXPECT_EQ (clip.lengthInSamples, 500);
        EXPECT_EQ (clip.getSubsectionStart(), 2000);
        // Position 10 of the clip is sample 2010 of the source.
        EXPECT_EQ (fixtures::readAll (clip, 10, 1).getSample (0, 0), rampValue (2010));
    }
    // The clip's destructor gave back its one use instead of deleting the source, so the test
    // still has to release its own.
    EXPECT_EQ (extended->useCount.load(), 1);
    MediaFormatTrasher::getInstance().release (extended);
}
