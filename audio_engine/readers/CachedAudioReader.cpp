#include "audio_engine/readers/CachedAudioReader.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
std::atomic<std::int64_t> cachedAudioBytes { 0 };

SharedCachableLoadingThread::SharedCachableLoadingThread() : juce::Thread ("SharedCachableLoadingThread") {}

SharedCachableLoadingThread::~SharedCachableLoadingThread()
{
    // Asked to stop and waited for, never killed: it may be inside a decoder.
    signalThreadShouldExit();
    wakeUp.signal();
    waitForThreadToExit (-1);
}

void SharedCachableLoadingThread::add (Cachable* c)
{
    const juce::ScopedLock sl (lock);
    cachables.addIfNotAlreadyThere (c);
    if (! workerRunning)
    {
        // A worker that decided to stop has left the lock and is only returning.
        waitForThreadToExit (-1);
        workerRunning = startThread (juce::Thread::Priority::normal);
    }
    wakeUp.signal();
}

void SharedCachableLoadingThread::remove (Cachable* c)
{
    const juce::ScopedLock sl (lock);
    cachables.removeAllInstancesOf (c);
    cachables.minimiseStorageOverheads();
}

bool SharedCachableLoadingThread::isLoading() const
{
    const juce::ScopedLock sl (lock);
    return workerRunning;
}

bool SharedCachableLoadingThread::loadOnePass()
{
    bool loadedSomething = false;
    int index;
    {
        const juce::ScopedLock sl (lock);
        index = cachables.size() - 1;
    }
    for (; index >= 0 && ! threadShouldExit(); --index)
    {
        const juce::ScopedLock sl (lock);
        if (index >= cachables.size())
            continue;
        auto* c = cachables.getUnchecked (index);
        if (c != nullptr && c->loadNextChunk())
            loadedSomething = true;
        else
            cachables.remove (index);
    }
    return loadedSomething;
}

void SharedCachableLoadingThread::run()
{
    while (! threadShouldExit())
    {
        if (loadOnePass())
        {
            sleep (1);
            continue;
        }
        if (wakeUp.wait (idleMilliseconds.load()))
            continue;
        // Decided under the lock add takes: an add either came first (and is loaded) or
        // finds no worker and starts one.
        const juce::ScopedLock sl (lock);
        if (cachables.isEmpty())
        {
            workerRunning = false;
            return;
        }
    }
    const juce::ScopedLock sl (lock);
    workerRunning = false;
}

CachedAudioReader::CachedAudioReader (juce::AudioFormatReader* source, int poolFlag)
    : juce::AudioFormatReader (nullptr, "Cached"),
      reader (source),
      buffer (source != nullptr ? static_cast<int> (source->numChannels) : 0,
              source != nullptr && source->lengthInSamples <= std::numeric_limits<int>::max() ? static_cast<int> (juce::jmax<juce::int64> (0, source->lengthInSamples)) : 0,
              poolFlag)
{
    numChannels = 0;
    lengthInSamples = 0;
    usesFloatingPointData = true;
    bitsPerSample = 32;

    if (reader == nullptr || reader->lengthInSamples <= 0 || buffer.getNumSamples() != reader->lengthInSamples
        || buffer.getNumChannels() != static_cast<int> (reader->numChannels))
        return;

    sampleRate = reader->sampleRate;
    numChannels = reader->numChannels;
    lengthInSamples = reader->lengthInSamples;
    metadataValues = reader->metadataValues;
    bytesCounted = static_cast<std::int64_t> (numChannels) * lengthInSamples * 2;
    cachedAudioBytes += bytesCounted;
    registered = true;
    SharedCachableLoadingThread::getInstance().add (this);
}

CachedAudioReader::~CachedAudioReader()
{
    if (registered)
        if (auto* thread = SharedCachableLoadingThread::getInstanceWithoutCreating())
            thread->remove (this);
    cachedAudioBytes -= bytesCounted;
}

juce::AudioFormatReader* CachedAudioReader::releaseSourceOfFailedCache()
{
    return registered ? nullptr : reader.release();
}

bool CachedAudioReader::loadNextChunk()
{
    const auto loaded = loadedSamples.load (std::memory_order_relaxed);
    if (loaded < lengthInSamples && reader != nullptr)
    {
        const auto n = static_cast<int> (juce::jmin<juce::int64> (chunkSamples, lengthInSamples - loaded));
        buffer.readFromReader (*reader, { loaded, true, true, static_cast<int> (loaded), n });
        loadedSamples.store (loaded + n, std::memory_order_release);
        return true;
    }
    reader.reset();
    return false;
}

bool CachedAudioReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    const auto loaded = loadedSamples.load (std::memory_order_acquire);
    if (start > loaded)
    {
        clearDestination (dest, numDest, destOffset, numSamples);
        return false;
    }
    if (start < 0)
    {
        const auto silent = static_cast<int> (juce::jmin<juce::int64> (-start, numSamples));
        clearDestination (dest, numDest, destOffset, silent);
        destOffset += silent;
        numSamples -= silent;
        start = 0;
    }
    const auto n = static_cast<int> (juce::jlimit<juce::int64> (0, numSamples, loaded - start));
    clearDestination (dest, numDest, destOffset + n, numSamples - n);
    for (int c = 0; c < numDest && n > 0; ++c)
        if (dest[c] != nullptr && c < buffer.getNumChannels())
            zelp::int16ToFloat (reinterpret_cast<float*> (dest[c]) + destOffset, buffer.getChannel (c) + start, n);

    // A shortfall is only acceptable when everything up to the media's end was there.
    return n > 0 && (n == numSamples || loaded >= lengthInSamples);
}

double CachedAudioReader::getLoadingProgress() const
{
    return lengthInSamples > 0 ? static_cast<double> (getLoadedSamples()) / static_cast<double> (lengthInSamples) : 0.0;
}

bool CachedAudioReader::isRangeLoaded (juce::int64 start, juce::int64 numSamples) const
{
    const auto loaded = getLoadedSamples();
    const auto end = juce::jmin (start + numSamples, lengthInSamples);
    return start <= loaded && end <= loaded;
}
} // namespace vorx
