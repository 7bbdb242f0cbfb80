#pragma once

#include "audio_engine/buffers/AlignedAudioBuffer.h"
#include "foundation/core/RealtimeChecks.h"
#include "foundation/core/RetiredObjects.h"
#include "foundation/core/Singleton.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <deque>
#include <vector>

namespace vorx
{
/** A ring of samples with a read window (what the audio thread may copy) and a write
    window (where the filling thread works); commit() makes them equal. One slot always
    stays empty so that a full ring differs from an empty one. */
class BidirectionalRingBuffer
{
public:
    BidirectionalRingBuffer (int numChannels, int capacity);

    void setSize (int numChannels, int capacity);
    void reset();
    int getCapacity() const noexcept { return size() - 1; }
    int readable() const noexcept { return (readEnd - readStart + size()) % size(); }
    int freeSpace() const noexcept { return size() - ((writeEnd - writeStart + size()) % size()) - 1; }

    /** Drops up to n samples at the low (makeRoomAtEnd) or high end; returns how many. */
    int makeRoomAtEnd (int n);
    int makeRoomAtStart (int n);
    /** Reads n samples of source from position into the write window, after or before it. */
    void append (juce::PositionableAudioSource& source, juce::int64 position, int n);
    void prepend (juce::PositionableAudioSource& source, juce::int64 position, int n);
    void commit() noexcept;
    /** Copies n samples starting offset samples after the read window's start (the caller
        keeps them inside the read window). */
    void read (int offset, int n, juce::AudioBuffer<float>& destination, int destStart) const
    {
        readFrom (readStart, offset, n, destination, destStart);
    }
    /** As read, for a read window whose start index was taken earlier. */
    void readFrom (int windowStart, int offset, int n, juce::AudioBuffer<float>& destination, int destStart) const;
    int getReadStart() const noexcept { return readStart; }

private:
    int size() const noexcept { return samples.getNumSamples(); }
    void readInto (juce::PositionableAudioSource& source, juce::int64 position, int ringIndex, int n);

    int readStart = 0, readEnd = 0, writeStart = 0, writeEnd = 0;
    AlignedAudioBuffer samples;
};

/** Keeps a window of a streamed media's audio in memory, about half behind and half ahead
    of the play position, so forward and reversed playback are served without touching the
    disk on the audio thread. The shared "BidirectionalAudioBuffering" thread fills it;
    what is not buffered yet plays as silence.

    Threads: the audio thread calls getNextAudioBlock and setNextReadPosition (a loop wrap
    or reversed play positions the stage from there); neither takes a lock nor allocates.
    The block copies from the read window the filler last published: the filler writes
    the other of two window slots and flips an index, and it rewrites a slot, or samples
    that have left the window, only once the audio thread has passed the block in which it
    may still have used them (a core::RenderEpoch over the blocks). The control thread
    prepares and releases; the shared thread fills. The stage's lock orders the filler and
    the control thread, taken after the shared thread's lock. */
class BidirectionalBufferingAudioSource : public juce::PositionableAudioSource
{
public:
    BidirectionalBufferingAudioSource (juce::PositionableAudioSource* source, bool deleteSourceWhenDeleted,
                                       int numChannels, int minimumBufferSize);
    ~BidirectionalBufferingAudioSource() override;

    void prepareToPlay (int blockSize, double rate) override;
    void releaseResources() override;
    void getNextAudioBlock (const juce::AudioSourceChannelInfo&) override;
    void setNextReadPosition (juce::int64) override;
    juce::int64 getNextReadPosition() const override;
    juce::int64 getTotalLength() const override { return source->getTotalLength(); }
    bool isLooping() const override { return source->isLooping(); }

    /** The stretch the read window holds, in source samples. */
    juce::Range<juce::int64> getBufferedRange() const;

    /** One fill step of the shared thread; true when it read something. */
    bool fillStep();

private:
    using ScopedLock = core::CheckedCriticalSection::ScopedLockType;

    /** The read window as the audio thread sees it. */
    struct PublishedWindow
    {
        juce::int64 start = 0, end = 0;
        int ringStart = 0;
    };

    /** Under the lock: shows the audio thread the current read window. */
    void publishWindow();
    void publish (PublishedWindow);
    /** Off the audio thread: returns once no block can still use a window published before
        the last one. Bounded by one block's copy, which never waits for anything. */
    void waitForTheAudioThread() const;
    /** Under the lock: empties the audio thread's window, then waits until it has left it. */
    void withdrawWindow();
    void copyBuffered (const PublishedWindow&, const juce::AudioSourceChannelInfo&);

    juce::PositionableAudioSource* source;
    bool deleteSourceWhenDeleted;
    int minimumBufferSize;
    BidirectionalRingBuffer ring;
    core::CheckedCriticalSection lock;
    juce::int64 bufferedStart = 0, bufferedEnd = 0;
    // Written by the audio thread (each block, loop wraps) and by positioning on other
    // threads; read by the filler under the lock. Atomic, so no side waits for the other.
    std::atomic<juce::int64> nextPosition { 0 };
    double sampleRate = 0.0;
    int numChannels;

    // The audio thread reads windows[publishedIndex] inside a block marked on audioBlocks;
    // the filler and the control thread write the other slot under the lock and flip.
    PublishedWindow windows[2];
    std::atomic<int> publishedIndex { 0 };
    core::RenderEpoch audioBlocks;
    core::RenderEpoch::Ticket lastPublication = 0;
};

/** The one thread that fills every buffering source. Registration goes through one FIFO
    carried out under the thread's lock before any source is touched, and the lock is held
    through each pass, so a source is never touched after its removal was queued.

    A process-wide service made on first use (core::Singleton). The audio thread finds it
    with getInstanceWithoutCreating and wakes it; both are lock-free. add and remove wait
    for a pass in progress to end, so they belong to the control and message threads. */
class SharedBidirectionalBufferingAudioSourceThread : public core::Singleton<SharedBidirectionalBufferingAudioSourceThread>,
                                                      private juce::Thread
{
public:
    ~SharedBidirectionalBufferingAudioSourceThread() override;

    void add (BidirectionalBufferingAudioSource*);
    void remove (BidirectionalBufferingAudioSource*);
    /** Any thread, the audio thread included. */
    void wake() noexcept;

private:
    friend class core::Singleton<SharedBidirectionalBufferingAudioSourceThread>;
    SharedBidirectionalBufferingAudioSourceThread();
    void run() override;
    void applyRequests();
    void waitForWork();

    std::vector<BidirectionalBufferingAudioSource*> sources;
    std::deque<std::pair<BidirectionalBufferingAudioSource*, bool>> requests;
    core::CheckedCriticalSection lock;
    // 1 while a wake is pending. The audio thread sets it and notifies, which is an atomic
    // operation and a futex wake, never a mutex (as a waitable event's signal would take).
    std::atomic<int> wakePending { 0 };
};
} // namespace vorx
