#pragma once

#include "audio_engine/readers/AudioFormatReaderDecorator.h"
#include "audio_engine/readers/GrowingSampleMemory.h"
#include "foundation/core/Singleton.h"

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
    65536 samples per reader.

    A process-wide service (core::Singleton) whose object lives until the program's shutdown
    (or JUCE's shutdown clean-up); its worker runs while something is registered and stops
    after it has been idle for 5 seconds. The worker decides to stop under the same lock
    that add and remove take, and add starts a new worker when the last one has stopped, so
    whoever holds the object may add at any time and nothing is added to an object that is
    going away. add and remove may be called from any thread; remove waits until a chunk
    being loaded (of any reader) is finished, so a cachable is never touched after remove
    returns. */
class SharedCachableLoadingThread : public core::Singleton<SharedCachableLoadingThread>, private juce::Thread
{
public:
    ~SharedCachableLoadingThread() override;

    void add (Cachable*);
    void remove (Cachable*);

    /** Whether a worker is running (it stops when idle and starts again on add). */
    bool isLoading() const;

    static constexpr int defaultIdleMilliseconds = 5000;
    /** How long the worker waits with nothing to load before it stops (tools and tests). */
    void setIdleMilliseconds (int milliseconds) noexcept { idleMilliseconds = milliseconds; }

private:
    friend class core::Singleton<SharedCachableLoadingThread>;
    SharedCachableLoadingThread();
    void run() override;
    bool loadOnePass();

    juce::CriticalSection lock;
    juce::Array<Cachable*> cachables;
    bool workerRunning = false;  // under lock: a worker is on and has not decided to stop
    juce::WaitableEvent wakeUp;
    std::atomic<int> idleMilliseconds { defaultIdleMilliseconds };
};

/** Decodes a whole media into 16-bit memory on the shared loading thread while it is
    already playable: reads return what is loaded and silence for the rest.

    Memory grows with what the decoder really delivers, never from the length the header
    claims: the samples live in a GrowingSampleMemory whose segments are made when loading
    reaches them. A header may claim
    far more than its file holds (a FLAC of 64 KiB may claim hours); loading ends where the
    decoder runs dry (a chunk that reads as silence, or fails, once the source's input is
    exhausted), so such a media holds only what it really has, followed by silence.
    vorx::cachedAudioBytes counts the claimed size while loading (what the cache may still
    take) and what is really held once loading has ended.

    The loading thread makes a segment and writes its samples and then advances
    loadedSamples (release order); readers on any thread read loadedSamples first
    (acquire), so they only touch segments and samples that are in place, without a lock
    and without allocating. */
class CachedAudioReader : public juce::AudioFormatReader, public Cachable
{
public:
    /** Takes ownership of source. A media too long for the cache gives a reader of length
        0 with no channels, which callers treat as too big for memory. */
    CachedAudioReader (juce::AudioFormatReader* source, int poolFlag);
    ~CachedAudioReader() override;

    bool readSamples (int* const* destChannels, int numDestChannels, int startOffsetInDestBuffer,
                      juce::int64 startSampleInFile, int numSamples) override;

    bool loadNextChunk() override;

    double getLoadingProgress() const;
    bool isRangeLoaded (juce::int64 start, juce::int64 numSamples) const;
    juce::int64 getLoadedSamples() const noexcept { return loadedSamples.load (std::memory_order_acquire); }

    /** True once loading has ended: at the claimed length, where the decoder ran dry, or
        when memory ran out. What is loaded then is all there will be. Any thread. */
    bool hasFinishedLoading() const noexcept { return finished.load (std::memory_order_acquire); }

    /** Reads that asked for samples not loaded yet (each came back partly or wholly
        silent): a figure for diagnostics and tests. Any thread. */
    int getEarlyReads() const noexcept { return earlyReads.load (std::memory_order_relaxed); }

    /** Bytes of sample memory the segments made so far take. Any thread. */
    std::int64_t getHeldBytes() const noexcept { return memory != nullptr ? memory->getHeldBytes() : 0; }

    /** Gives the source back to the caller, for a cache that could not be made (length 0):
        whoever tried to cache a media may still stream it. Null for a working cache, whose
        loading thread reads the source. */
    juce::AudioFormatReader* releaseSourceOfFailedCache();

    static constexpr int chunkSamples = 65536;

private:
    bool decoderRanDry (juce::int64 position, int count, bool readOk) const;
    void finishLoading (juce::int64 loaded);

    std::unique_ptr<juce::AudioFormatReader> reader;
    // Made before the loading thread is given this object, never replaced afterwards.
    std::unique_ptr<GrowingSampleMemory> memory;
    std::atomic<juce::int64> loadedSamples { 0 };
    std::atomic<bool> finished { false };
    std::atomic<int> earlyReads { 0 };
    // Written by the loading thread under its lock, read by the destructor after remove
    // (which takes that lock), so the two never meet.
    std::int64_t bytesCounted = 0;
    bool registered = false;
};
} // namespace vorx
