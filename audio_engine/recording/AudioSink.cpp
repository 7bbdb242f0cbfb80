#include "audio_engine/recording/AudioSink.h"

#include <algorithm>
#include <chrono>
#include <cstring>

namespace vorx
{
namespace
{
    using SinkLock = core::CheckedCriticalSection::ScopedLockType;
    using SinkTryLock = core::CheckedCriticalSection::ScopedTryLockType;
    // The loop's longest sleep without a signal; a safety net only, no wake-up relies on it.
    constexpr auto sinkIdleWait = std::chrono::milliseconds (100);
} // namespace

void AudioSink::audioDeviceIOCallbackWithContext (const float* const* inputs, int numInputs, float* const*, int, int numSamples,
                                                  const juce::AudioIODeviceCallbackContext&)
{
    // A view over the device's own channel memory: no copy, and no allocation for up to 32
    // channels (the buffer's inline pointer room).
    float* none[1] = { nullptr };
    const bool hasInputs = inputs != nullptr && numInputs > 0;
    const juce::AudioBuffer<float> view (hasInputs ? const_cast<float* const*> (inputs) : none, hasInputs ? numInputs : 0, numSamples);
    write (view);
}

void AudioSink::audioDeviceAboutToStart (juce::AudioIODevice* device)
{
    prepare (device->getCurrentSampleRate(), device->getDefaultBufferSize());
}

void AudioSink::prepare (double, int)
{
    prepared = true;
}

//==============================================================================
BufferingAudioSinkThread::Fifo::Fifo (int channels, int capacity)
    : ringLength (capacity + 1), buffer (channels, capacity + 1)
{
    buffer.clear();
}

void BufferingAudioSinkThread::Fifo::setChannels (int channels)
{
    buffer.setSize (channels, ringLength, false, true, false);
    reset();
}

void BufferingAudioSinkThread::Fifo::reset() noexcept
{
    available.store (0, std::memory_order_release);
    writePos = 0;
    readPos = 0;
}

bool BufferingAudioSinkThread::Fifo::write (const float* const* source, int numChannels, int numSamples) noexcept
{
    if (numSamples < 0 || available.load (std::memory_order_acquire) + numSamples > ringLength)
        return false;
    const int first = std::min (numSamples, ringLength - writePos);
    const int channels = std::min (numChannels, buffer.getNumChannels());
    for (int c = 0; c < channels; ++c)
    {
        auto* row = buffer.getWritePointer (c);
        std::memcpy (row + writePos, source[c], sizeof (float) * static_cast<size_t> (first));
        std::memcpy (row, source[c] + first, sizeof (float) * static_cast<size_t> (numSamples - first));
    }
    writePos = (writePos + numSamples) % ringLength;
    available.fetch_add (numSamples, std::memory_order_release);
    return true;
}

bool BufferingAudioSinkThread::Fifo::read (juce::AudioBuffer<float>& dest, int numSamples) noexcept
{
    if (numSamples < 0 || available.load (std::memory_order_acquire) < numSamples)
        return false;
    dest.setSize (buffer.getNumChannels(), numSamples, false, false, true);
    const int first = std::min (numSamples, ringLength - readPos);
    for (int c = 0; c < buffer.getNumChannels(); ++c)
    {
        const auto* row = buffer.getReadPointer (c);
        auto* out = dest.getWritePointer (c);
        std::memcpy (out, row + readPos, sizeof (float) * static_cast<size_t> (first));
        std::memcpy (out + first, row, sizeof (float) * static_cast<size_t> (numSamples - first));
    }
    readPos = (readPos + numSamples) % ringLength;
    available.fetch_sub (numSamples, std::memory_order_release);
    return true;
}

//==============================================================================
BufferingAudioSinkThread::BufferingAudioSinkThread (const juce::String& threadName, int fifoChannels, int fifoCapacity,
                                                    int blockChannels, int blockSizeToUse, int priorityToUse)
    : juce::Thread (threadName),
      fifo (fifoChannels, fifoCapacity),
      blockSize (blockSizeToUse),
      priority (priorityToUse),
      silence (static_cast<size_t> (fifoCapacity + 1), 0.0f),
      block (blockChannels, blockSizeToUse)
{
    selection.reserve (static_cast<size_t> (std::max (12, fifoChannels)));
    block.clear();
}

void BufferingAudioSinkThread::startSink()
{
    // JUCE's priorities are coarse; the sink's 0-10 scale maps onto them.
    const auto level = priority >= 8 ? juce::Thread::Priority::high
                                     : priority <= 3 ? juce::Thread::Priority::low : juce::Thread::Priority::normal;
    startThread (level);
}

BufferingAudioSinkThread::~BufferingAudioSinkThread()
{
    stopLoop();
}

void BufferingAudioSinkThread::stopLoop()
{
    signalThreadShouldExit();
    wakeUp();
    while (! waitForThreadToExit (100))
        wakeUp();
}

void BufferingAudioSinkThread::wakeUp()
{
    signalData();
    notify();
}

void BufferingAudioSinkThread::signalData() noexcept
{
    // Any thread, the audio thread included: no lock, no allocation, a system call only when
    // the flag goes up. The fence pairs with the one in waitForData: either the loop's look
    // after lowering the flag sees what was pushed (or the exit request) before this, or this
    // exchange sees the flag lowered and releases the semaphore the loop is about to wait on.
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (! dataSignalled.exchange (true, std::memory_order_acq_rel))
        dataReady.release();
}

void BufferingAudioSinkThread::waitForData()
{
    // Sink thread. Releases of raises the loop has already looked past would only cause
    // empty turns; taking them here keeps the count small however long the loop stays busy.
    // A release arriving after this is at most one more empty turn.
    while (dataReady.try_acquire())
    {
    }
    dataSignalled.store (false, std::memory_order_relaxed);
    std::atomic_thread_fence (std::memory_order_seq_cst);
    if (threadShouldExit() || hasBlockToRead())
        return;
    (void) dataReady.try_acquire_for (sinkIdleWait);
}

void BufferingAudioSinkThread::setInputChannels (const juce::BigInteger& mask)
{
    const SinkLock pushLock (sinkLock);
    const SinkLock pullLock (readLock);
    selectionMask = mask;
    const int count = mask.countNumberOfSetBits();
    selection.assign (static_cast<size_t> (count), nullptr);
    block.setSize (count, blockSize, false, true, false);
    fifo.setChannels (count);
}

void BufferingAudioSinkThread::setNonRealtime (bool shouldWait, int maxWait)
{
    maxWaitMs = std::max (0, maxWait);
    nonRealtime = shouldWait;
}

void BufferingAudioSinkThread::prepare (double sampleRate, int size)
{
    const SinkLock pushLock (sinkLock);
    const SinkLock pullLock (readLock);
    AudioSink::prepare (sampleRate, size);
    started = false;
    block.clear();
    fifo.reset();
    droppedSamples = 0;
    std::fill (selection.begin(), selection.end(), nullptr);
}

bool BufferingAudioSinkThread::tryPush (const juce::AudioBuffer<float>& source, bool& pushed)
{
    // A failed try-lock means the owner is reconfiguring the sink: the block cannot go in.
    const SinkTryLock lock (sinkLock);
    if (! lock.isLocked())
        return false;
    if (selectionMask.isZero())
    {
        pushed = true;
        return true;
    }
    int i = 0;
    for (int bit = selectionMask.findNextSetBit (0); bit >= 0; bit = selectionMask.findNextSetBit (bit + 1))
        selection[static_cast<size_t> (i++)] = bit < source.getNumChannels() ? source.getReadPointer (bit) : silence.data();
    pushed = fifo.write (selection.data(), i, source.getNumSamples());
    std::fill (selection.begin(), selection.end(), nullptr);
    return true;
}

void BufferingAudioSinkThread::write (const juce::AudioBuffer<float>& source)
{
    const int n = source.getNumSamples();
    if (n <= 0)
        return;
    // Offline, a block longer than the ring can take while the consumer keeps its one block
    // goes in pieces, each waiting for room; in real time a block goes whole or not at all.
    const int piece = std::max (1, fifo.getRingLength() - blockSize);
    if (! nonRealtime.load() || n <= piece)
    {
        if (! pushWaitingOffline (source))
            reportOverflow (n);
        return;
    }
    for (int start = 0; start < n; start += piece)
    {
        const juce::AudioBuffer<float> part (const_cast<float* const*> (source.getArrayOfReadPointers()), source.getNumChannels(), start,
                                             std::min (piece, n - start));
        if (! pushWaitingOffline (part))
        {
            reportOverflow (n - start);
            return;
        }
    }
}

void BufferingAudioSinkThread::reportOverflow (int lostSamples)
{
    droppedSamples += lostSamples;
    handleOverflow();
}

bool BufferingAudioSinkThread::pushWaitingOffline (const juce::AudioBuffer<float>& source)
{
    const int n = source.getNumSamples();
    const auto startMs = juce::Time::getMillisecondCounter();
    for (;;)
    {
        bool pushed = false;
        const bool locked = tryPush (source, pushed);
        if (pushed)
        {
            if (fifo.getAvailable() >= blockSize)
                signalData();
            return true;
        }
        const auto waited = static_cast<int> (juce::Time::getMillisecondCounter() - startMs);
        if (! nonRealtime.load() || n >= fifo.getRingLength() || waited >= maxWaitMs.load())
            return false;
        // Offline rendering: this thread is not a device's, so it may wait for room, or for
        // the owner to finish changing the channels.
        signalData();
        spaceFreed.wait (locked ? 20 : 1);
    }
}

bool BufferingAudioSinkThread::readOneBlock (int numSamples)
{
    return fifo.read (block, numSamples);
}

void BufferingAudioSinkThread::run()
{
    while (! threadShouldExit())
    {
        bool processed = false;
        {
            const SinkLock pullLock (readLock);
            if (! selectionMask.isZero() && hasBlockToRead() && readOneBlock (blockSize))
            {
                spaceFreed.signal();
                processBlock (block);
                processed = true;
            }
        }
        if (! processed)
            waitForData();
    }
}

void BufferingAudioSinkThread::drain()
{
    const SinkLock pullLock (readLock);
    if (selectionMask.isZero())
        return;
    while (fifo.getAvailable() > 0)
    {
        if (! readOneBlock (std::min (fifo.getAvailable(), blockSize)))
            break;
        spaceFreed.signal();
        processBlock (block);
    }
    block.setSize (block.getNumChannels(), blockSize, false, false, true);
}
} // namespace vorx
