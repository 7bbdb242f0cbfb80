#pragma once

#include "audio_engine/buffers/SampleBuffers.h"
#include "audio_engine/readers/AudioFormatReaderDecorator.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace vorx
{
/** Bytes of audio held in memory by cached readers; the reader factory reads it before it
    decides whether another media may be cached. Written by cached readers on any thread. */
extern std::atomic<std::int64_t> cachedAudioBytes;

/** Something the shared loading thread fills step by step. */
class Cachable
{
public:
    virtual ~Cachable() = default;
    /** Loads one step; true while more remains. Called on the loading thread under its lock. */
    virtual bool loadNextChunk() = 0;
};

/** The one thread, "SharedCachableLoadingThread", that decodes cached media in turns of
    65536 samples per reader. Exists while something is registered, plus 5 seconds.
    add and remove may be called from any thread; remove waits until a chunk being loaded
    (of any reader) is finished, so a cachable is never touched after remove returns. */
class SharedCachableLoadingThread : public juce::DeletedAtShutdown, private juce::Thread, private juce::Timer
{
public:
    static SharedCachableLoadingThread* getInstance();
    /** Null when no thread object exists now. */
    static SharedCachableLoadingThread* getInstanceWithoutCreating();

    void add (Cachable*);
    void remove (Cachable*);

    ~SharedCachableLoadingThread() override;

private:
    SharedCachableLoadingThread();
    void run() override;
    void timerCallback() override;

    juce::CriticalSection lock;
    juce::Array<Cachable*> cachables;
    juce::WaitableEvent wakeUp;
};

/** Decodes a whole media into 16-bit memory on the shared loading thread while it is
    already playable: reads return what is loaded and silence for the rest.

    The loading thread writes the buffer and then advances loadedSamples (release order);
    readers on any thread read loadedSamples first (acquire), so they only copy samples
    that are in place, without a lock and without allocating. */
class CachedAudioReader : public juce::AudioFormatReader, public Cachable
{
public:
    /** Takes ownership of source. A media too long for the buffer gives a reader of length
        0 with no channels, which callers treat as too big for memory. */
    CachedAudioReader (juce::AudioFormatReader* source, int poolFlag);
    ~CachedAudioReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool loadNextChunk() override;

    double getLoadingProgress() const;
    bool isRangeLoaded (juce::int64 start, juce::int64 numSamples) const;
    juce::int64 getLoadedSamples() const noexcept { return loadedSamples.load (std::memory_order_acquire); }

    static constexpr int chunkSamples = 65536;

private:
    std::unique_ptr<juce::AudioFormatReader> reader;
    CachedAudioSampleBuffer buffer;
    std::atomic<juce::int64> loadedSamples { 0 };
    std::int64_t bytesCounted = 0;
    bool registered = false;
};
} // namespace vorx
