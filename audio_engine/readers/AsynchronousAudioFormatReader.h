#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "audio_engine/readers/AudioFormatReaderDecorator.h"

#include <juce_events/juce_events.h>

#include <deque>
#include <memory>
#include <vector>

namespace vorx
{
class SharedAsynchronousAudioFormatReaderThread;

/** Makes any reader safe to share between the audio thread, the read-ahead thread and the
    shared "AsynchronousAudioReader" worker, and serves chunked read requests whose data is
    handed over on the message thread.

    readSamples may be called from any thread: reads of a non-cached source are serialised
    by readLock; a cached source is read without a lock (it is safe for concurrent reads).
    requestRead and cancelRequests may be called from any thread; callbacks arrive on the
    message thread. */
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

    /** Reads one chunk of the front request; true when something was served. */
    bool serveFrontRequest();
    void handleAsyncUpdate() override;

    juce::CriticalSection readLock, requestLock;
    std::deque<std::unique_ptr<Request>> pendingRequests, completedRequests;
    bool sourceIsCached = false;
    SharedAsynchronousAudioFormatReaderThread& thread;
};

/** The one worker that serves the request queues of every asynchronous reader.
    Readers register and unregister through one FIFO, carried out in order under the
    thread's lock before any reader is touched, so a reader is never served after its
    destructor has queued its removal (and a new reader at a reused address is served). */
class SharedAsynchronousAudioFormatReaderThread : public juce::DeletedAtShutdown, private juce::Thread
{
public:
    static SharedAsynchronousAudioFormatReaderThread& getInstance();
    ~SharedAsynchronousAudioFormatReaderThread() override;

    void add (AsynchronousAudioFormatReader*);
    void remove (AsynchronousAudioFormatReader*);
    void wake() { wakeUp.signal(); }

    /** 2 x 32768-sample chunk buffers; 16 made at start, more on demand. */
    AlignedAudioBuffer* takeBuffer();
    void giveBack (AlignedAudioBuffer*);

private:
    SharedAsynchronousAudioFormatReaderThread();
    void run() override;
    void applyRequests();

    juce::CriticalSection lock;
    std::vector<AsynchronousAudioFormatReader*> readers;
    std::deque<std::pair<AsynchronousAudioFormatReader*, bool>> requests;
    juce::WaitableEvent wakeUp;

    juce::CriticalSection poolLock;
    std::vector<std::unique_ptr<AlignedAudioBuffer>> allBuffers;
    std::vector<AlignedAudioBuffer*> freeBuffers;
};
} // namespace vorx
