#pragma once

#include "foundation/core/RealtimeChecks.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <semaphore>
#include <vector>

namespace vorx
{
/** An audio callback that hands each block of its input channels to a consumer (`write`).
    The outputs are never touched. `write` runs on the audio thread. */
class AudioSink : public juce::AudioIODeviceCallback
{
public:
    ~AudioSink() override = default;

    void audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                           int numSamples, const juce::AudioIODeviceCallbackContext&) override;
    void audioDeviceAboutToStart (juce::AudioIODevice* device) override;
    void audioDeviceStopped() override { prepared = false; }

    virtual void prepare (double sampleRate, int blockSize);
    virtual void write (const juce::AudioBuffer<float>& buffer) = 0;

    bool isPrepared() const noexcept { return prepared; }

protected:
    std::atomic<bool> prepared { false };
};

/** A sink whose consumer is a ring FIFO drained by its own thread in fixed-size blocks
    (`processBlock`). The audio thread only copies samples into preallocated ring memory.

    Nothing is lost silently: when the ring is full a real-time push is refused whole and
    `handleOverflow` is told (getDroppedSamples counts what was lost); in non-real-time mode
    (offline rendering) the pushing thread waits, bounded, for the consumer to make room,
    and a block longer than the ring goes in pieces. `drain` hands the rest, including a
    final partial block, to `processBlock` once the thread has stopped.

    Threads: `write` on the audio thread; `run` on the sink's own thread; `setInputChannels`,
    `prepare`, `drain` and `setNonRealtime` on the owner's thread. */
class BufferingAudioSinkThread : public juce::Thread, public AudioSink
{
public:
    /** Ring of float channels; one producer and one consumer, lock-free between them: the
        producer only moves writePos, the consumer only readPos, and `available` is published
        with release and read with acquire so the samples it counts are visible. */
    class Fifo
    {
    public:
        Fifo (int channels, int capacity);
        /** Resizes to channels rows of the ring length; contents not kept. Not concurrent. */
        void setChannels (int channels);
        void reset() noexcept;
        /** All or nothing; false when it does not fit. Producer side. */
        bool write (const float* const* source, int numChannels, int numSamples) noexcept;
        /** All or nothing into dest (sized to channels × n, which must not allocate for the
            block of the owner); false when fewer samples are stored. Consumer side. */
        bool read (juce::AudioBuffer<float>& dest, int numSamples) noexcept;
        int getAvailable() const noexcept { return available.load (std::memory_order_acquire); }
        int getRingLength() const noexcept { return ringLength; }
        int getNumChannels() const noexcept { return buffer.getNumChannels(); }

    private:
        int ringLength;
        std::atomic<int> available { 0 };
        int writePos = 0;
        int readPos = 0;
        juce::AudioBuffer<float> buffer;
    };

    BufferingAudioSinkThread (const juce::String& threadName, int fifoChannels, int fifoCapacity, int blockChannels, int blockSize,
                              int priority);
    ~BufferingAudioSinkThread() override;

    void run() override;
    /** Wakes the loop (the data signal, then the thread's own event); stopping the thread
        calls it. Owner's thread: the audio thread raises only the lock-free data signal. */
    virtual void wakeUp();

    void audioDeviceAboutToStart (juce::AudioIODevice* device) override { AudioSink::audioDeviceAboutToStart (device); }
    void prepare (double sampleRate, int blockSize) override;
    void write (const juce::AudioBuffer<float>& buffer) override;

    /** Selects the input channels that reach the FIFO. Owner's thread. */
    void setInputChannels (const juce::BigInteger& mask);
    /** In non-real-time mode a full FIFO makes `write` wait (at most maxWaitMs) for room. */
    void setNonRealtime (bool nonRealtime, int maxWaitMs = 10000);
    /** With the thread stopped: hands every stored sample to processBlock, the last block
        short when needed. */
    void drain();
    /** Starts the loop at the sink's priority (0-10, 5 normal). */
    void startSink();
    /** Stops the loop cooperatively: asks it to exit and wakes it, then waits in bounded
        steps (waking it again each time) until it returns after the block in hand. */
    void stopLoop();

    int getBlockSize() const noexcept { return blockSize; }
    int getFifoAvailable() const noexcept { return fifo.getAvailable(); }
    int getFifoRingLength() const noexcept { return fifo.getRingLength(); }
    juce::int64 getDroppedSamples() const noexcept { return droppedSamples.load(); }

    std::atomic<bool> started { false };

protected:
    virtual void processBlock (const juce::AudioBuffer<float>& block) = 0;
    virtual void handleOverflow() = 0;

private:
    bool readOneBlock (int numSamples);
    bool tryPush (const juce::AudioBuffer<float>& source, bool& pushed);
    bool pushWaitingOffline (const juce::AudioBuffer<float>& source);
    void reportOverflow (int lostSamples);
    void signalData() noexcept;
    bool hasBlockToRead() const noexcept { return blockSize < fifo.getAvailable(); }
    void waitForData();

    Fifo fifo;
    const int blockSize;
    const int priority;
    // Owner-side changes (channels, prepare) against the audio thread; the audio thread
    // only try-locks it (a checked lock, so a blocking entry on the audio thread is counted).
    core::CheckedCriticalSection sinkLock;
    // Owner-side changes against the consumer loop.
    core::CheckedCriticalSection readLock;
    juce::BigInteger selectionMask;
    std::vector<const float*> selection;
    std::vector<float> silence;
    juce::AudioBuffer<float> block;
    // Audio thread (or owner) -> sink thread: a semaphore released once each time the flag
    // goes up, so the audio thread wakes the loop without a lock (an event's signal takes a
    // mutex) and without a system call while the flag stays up. The loop lowers the flag
    // before its last look at the FIFO, so a push it does not see releases the semaphore.
    std::counting_semaphore<> dataReady { 0 };
    std::atomic<bool> dataSignalled { false };
    juce::WaitableEvent spaceFreed;
    std::atomic<bool> nonRealtime { false };
    std::atomic<int> maxWaitMs { 10000 };
    std::atomic<juce::int64> droppedSamples { 0 };
};
} // namespace vorx
