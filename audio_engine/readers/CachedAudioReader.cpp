#include "audio_engine/readers/CachedAudioReader.h"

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

CachedAudioReader::CachedAudioReader (juce::AudioFormatReader* source, int poolFlag) : juce::AudioFormatReader (nullptr, "Cached"), reader (source)
{
    // The memory grows in segments of its own (see GrowingSampleMemory), not in pool blocks.
    juce::ignoreUnused (poolFlag);
    numChannels = 0;
    lengthInSamples = 0;
    usesFloatingPointData = true;
    bitsPerSample = 32;

    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->numChannels == 0 || reader->numChannels > static_cast<unsigned int> (CachedAudioSampleBuffer::maxChannels))
    {
        finished.store (true, std::memory_order_release);
        return;
    }

    sampleRate = reader->sampleRate;
    numChannels = reader->numChannels;
    lengthInSamples = reader->lengthInSamples;
    metadataValues = reader->metadataValues;
    memory = std::make_unique<GrowingSampleMemory> (static_cast<int> (numChannels), lengthInSamples);
    // What the claim may take while loading runs, so that the reader factory leaves room
    // for it; cut to what is really held once loading ends.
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

bool CachedAudioReader::decoderRanDry (juce::int64 position, int count, bool readOk) const
{
    // Decoders answer a read past their real end with silence (or a failure) rather than
    // saying so: only once the whole input has gone through is that the end of the media.
    if (reader->input == nullptr || ! reader->input->isExhausted())
        return false;
    return ! readOk || memory->isSilent (position, count);
}

void CachedAudioReader::finishLoading (juce::int64 loaded)
{
    reader.reset();
    const auto held = static_cast<std::int64_t> (numChannels) * loaded * 2;
    cachedAudioBytes -= bytesCounted - held;
    bytesCounted = held;
    finished.store (true, std::memory_order_release);
}

bool CachedAudioReader::loadNextChunk()
{
    const auto loaded = loadedSamples.load (std::memory_order_relaxed);
    if (reader == nullptr || loaded >= lengthInSamples)
    {
        if (! hasFinishedLoading())
            finishLoading (loaded);
        return false;
    }
    if (! memory->prepareFor (loaded))
    {
        // Out of memory: what is loaded stays playable, the rest is silence.
        finishLoading (loaded);
        return false;
    }
    const auto n = static_cast<int> (juce::jmin<juce::int64> (chunkSamples, lengthInSamples - loaded));
    int offset = 0;
    auto& segment = memory->segmentAt (loaded, offset);
    const bool readOk = segment.readFromReader (*reader, { loaded, true, true, offset, n });
    if (decoderRanDry (loaded, n, readOk))
    {
        // A segment made only for this chunk holds nothing of the media.
        memory->dropSegmentStartingAt (loaded);
        finishLoading (loaded);
        return false;
    }
    loadedSamples.store (loaded + n, std::memory_order_release);
    return true;
}

bool CachedAudioReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    // The flag first: once loading has ended, the count read after it is final.
    const bool complete = hasFinishedLoading();
    const auto loaded = loadedSamples.load (std::memory_order_acquire);
    if (start > loaded)
    {
        clearDestination (dest, numDest, destOffset, numSamples);
        if (! complete)
            earlyReads.fetch_add (1, std::memory_order_relaxed);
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
    if (n > 0)
        memory->copyOut (dest, numDest, destOffset, start, n);

    // A shortfall is only acceptable when everything up to the media's end was there.
    const bool whole = n > 0 && (n == numSamples || loaded >= lengthInSamples || complete);
    if (! whole && ! complete)
        earlyReads.fetch_add (1, std::memory_order_relaxed);
    return whole;
}

double CachedAudioReader::getLoadingProgress() const
{
    if (hasFinishedLoading())
        return lengthInSamples > 0 ? 1.0 : 0.0;
    return lengthInSamples > 0 ? static_cast<double> (getLoadedSamples()) / static_cast<double> (lengthInSamples) : 0.0;
}

bool CachedAudioReader::isRangeLoaded (juce::int64 start, juce::int64 numSamples) const
{
    const bool complete = hasFinishedLoading();
    const auto loaded = getLoadedSamples();
    // Once loading has ended, what is loaded is the whole media.
    const auto end = juce::jmin (start + numSamples, complete ? loaded : lengthInSamples);
    return start <= loaded && end <= loaded;
}
} // namespace vorx
