#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/readers/AudioFormatReaderDecorator.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/Singleton.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace vorx
{
class CachedAudioReader;
class SharedAsynchronousAudioFormatReaderThread;

/** The 2 x 32768-sample float buffers that carry a request's chunk from the thread that
    reads it to the message thread that delivers it. Shared by the worker and every
    asynchronous reader, so a chunk in a reader's hands stays valid when the worker is gone.
    16 are made at the start, more on demand; none is freed before the pool is. Any thread. */
class AsynchronousChunkPool
{
public:
    AsynchronousChunkPool();
    AlignedAudioBuffer* take();
    void giveBack (AlignedAudioBuffer*);

private:
    core::CheckedCriticalSection lock;
    std::vector<std::unique_ptr<AlignedAudioBuffer>> allBuffers;
    std::vector<AlignedAudioBuffer*> freeBuffers;
};

/** Makes any reader safe to share between the audio thread, the read-ahead thread and the
    shared "AsynchronousAudioReader" worker, and serves chunked read requests whose data is
    handed over on the message thread.

    readSamples may be called from any thread: reads of a non-cached source are serialised
    by readLock; a cached source is read without a lock (it is safe for concurrent reads).
    On a render thread (core::ScopedRealtimeThread) the read lock is only tried: when
    another thread is reading the source, the block is silence and the read reports false,
    as for samples not loaded yet.

    requestRead and cancelRequests may be called from any thread; callbacks arrive on the
    message thread. A request has one server at a time: the worker, or for a cached source
    the thread that made the request; whoever finds it in service leaves it alone. */
class AsynchronousAudioFormatReader : public AudioFormatReaderDecorator<juce::AudioFormatReader>, private juce::AsyncUpdater
{
public:
    class Callback
    {
    public:
        virtual ~Callback() = default;
        /** A chunk of the request: samples [startInBuffer, +numSamples) of buffer belong at
            offsetInRequest of the request that began at requestStart. */
        virtual void onData (const juce::AudioBuffer<float>& buffer, int startInBuffer, int offsetInRequest, int numSamples,
                             juce::int64 requestStart, int requestLength) = 0;
        virtual void onComplete (juce::int64 requestStart, int requestLength) = 0;
    };

    AsynchronousAudioFormatReader (juce::AudioFormatReader* source, bool ownsSource);
    ~AsynchronousAudioFormatReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool isRangeAvailable (juce::int64 start, juce::int64 numSamples) const;
    bool isSourceCached() const noexcept { return sourceIsCached; }

    void requestRead (Callback* callback, juce::int64 start, int numSamples);
    void cancelRequests (Callback* callback);

    static constexpr int chunkSamples = 32768;

private:
    friend class SharedAsynchronousAudioFormatReaderThread;

    struct Request
    {
        bool cancelled = false;
        juce::int64 startSample = 0;
        int numSamples = 0;
        int samplesRead = 0;
        int samplesDelivered = 0;
        int failedReads = 0;
        AlignedAudioBuffer* chunk = nullptr;
        Callback* callback = nullptr;
    };

    /** What one turn at the front request came to. */
    enum class Service
    {
        idle,      ///< nothing to serve, or someone else is serving it
        retry,     ///< the read failed and the request waits for another turn
        delivered  ///< a chunk (or a cancellation) went to the message thread
    };

    /** Reads one chunk of the front request. */
    Service serveFrontRequest();
    void handleAsyncUpdate() override;
    static void wakeWorker();

    core::CheckedCriticalSection readLock, requestLock;
    std::deque<std::unique_ptr<Request>> pendingRequests, completedRequests;
    bool frontInService = false;  // under requestLock: someone is reading the front request's chunk
    bool sourceIsCached = false;
    const CachedAudioReader* cachedSource = nullptr;  // the source when it is a cache; set once at construction
    std::shared_ptr<AsynchronousChunkPool> chunks;
    SharedAsynchronousAudioFormatReaderThread* thread = nullptr;  // under the thread class's registrationLock
};

/** The one worker that serves the request queues of every asynchronous reader.

    Readers register and unregister through one FIFO, carried out in order under the
    thread's lock before any reader is touched, so a reader is never served after its
    destructor has queued its removal (and a new reader at a reused address is served).

    A process-wide service (core::Singleton): made by the first reader, deleted by the
    program's shutdown or by JUCE's shutdown clean-up. Readers that outlive it are let go
    when it stops (they no longer touch it); readers made later find a new one. */
class SharedAsynchronousAudioFormatReaderThread : public core::Singleton<SharedAsynchronousAudioFormatReaderThread>, private juce::Thread
{
public:
    ~SharedAsynchronousAudioFormatReaderThread() override;

    void wake() { wakeUp.signal(); }

private:
    friend class core::Singleton<SharedAsynchronousAudioFormatReaderThread>;
    friend class AsynchronousAudioFormatReader;

    SharedAsynchronousAudioFormatReaderThread();
    void add (AsynchronousAudioFormatReader*);
    void remove (AsynchronousAudioFormatReader*);
    void run() override;
    void applyRequests();

    /** Guards every reader's link to a thread object, so a reader's destructor and a
        stopping thread never meet halfway. Taken before the thread's lock. */
    inline static std::mutex registrationLock;

    core::CheckedCriticalSection lock;
    std::vector<AsynchronousAudioFormatReader*> readers;
    std::deque<std::pair<AsynchronousAudioFormatReader*, bool>> requests;
    juce::WaitableEvent wakeUp;
    const std::shared_ptr<AsynchronousChunkPool> chunks = std::make_shared<AsynchronousChunkPool>();
};
} // namespace vorx
