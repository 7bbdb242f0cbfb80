#include "audio_engine/readers/AsynchronousAudioFormatReader.h"

#include "audio_engine/readers/CachedAudioReader.h"

namespace vorx
{
namespace
{
    // A chunk that keeps failing is delivered as silence rather than retried for ever.
    constexpr int maxFailedReads = 8;
    constexpr int initialBuffers = 16;

    using Lock = core::CheckedCriticalSection::ScopedLockType;
    using TryLock = core::CheckedCriticalSection::ScopedTryLockType;
    using Unlock = core::CheckedCriticalSection::ScopedUnlockType;
} // namespace

AsynchronousChunkPool::AsynchronousChunkPool()
{
    for (int i = 0; i < initialBuffers; ++i)
    {
        allBuffers.push_back (std::make_unique<AlignedAudioBuffer> (2, AsynchronousAudioFormatReader::chunkSamples));
        freeBuffers.push_back (allBuffers.back().get());
    }
    freeBuffers.reserve (allBuffers.size());
}

AlignedAudioBuffer* AsynchronousChunkPool::take()
{
    const Lock sl (lock);
    if (freeBuffers.empty())
    {
        allBuffers.push_back (std::make_unique<AlignedAudioBuffer> (2, AsynchronousAudioFormatReader::chunkSamples));
        freeBuffers.reserve (allBuffers.size());
        return allBuffers.back().get();
    }
    auto* b = freeBuffers.back();
    freeBuffers.pop_back();
    return b;
}

void AsynchronousChunkPool::giveBack (AlignedAudioBuffer* b)
{
    const Lock sl (lock);
    freeBuffers.push_back (b);
}

AsynchronousAudioFormatReader::AsynchronousAudioFormatReader (juce::AudioFormatReader* s, bool owns)
    : AudioFormatReaderDecorator (s, owns), sourceIsCached (dynamic_cast<CachedAudioReader*> (s) != nullptr),
      cachedSource (dynamic_cast<CachedAudioReader*> (s))
{
    const std::lock_guard<std::mutex> registration (SharedAsynchronousAudioFormatReaderThread::registrationLock);
    thread = &SharedAsynchronousAudioFormatReaderThread::getInstance();
    chunks = thread->chunks;
    thread->add (this);
}

AsynchronousAudioFormatReader::~AsynchronousAudioFormatReader()
{
    {
        const std::lock_guard<std::mutex> registration (SharedAsynchronousAudioFormatReaderThread::registrationLock);
        if (thread != nullptr)
            thread->remove (this);
    }
    cancelPendingUpdate();
    const Lock sl (requestLock);
    for (auto* list : { &pendingRequests, &completedRequests })
        for (auto& r : *list)
            if (r->chunk != nullptr)
                chunks->giveBack (r->chunk);
}

void AsynchronousAudioFormatReader::wakeWorker()
{
    if (auto* worker = SharedAsynchronousAudioFormatReaderThread::getInstanceWithoutCreating())
        worker->wake();
}

bool AsynchronousAudioFormatReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    if (sourceIsCached)
        return source->readSamples (dest, numDest, destOffset, start, numSamples);

    if (core::isRealtimeThread())
    {
        // The worker or a read-ahead thread may be inside a slow decoder: the audio thread
        // takes silence for this block instead of waiting. Nor does it wake the worker,
        // whose event takes a lock of its own; reads give the worker nothing to do.
        const TryLock sl (readLock);
        if (! sl.isLocked())
        {
            clearDestination (dest, numDest, destOffset, numSamples);
            return false;
        }
        return source->readSamples (dest, numDest, destOffset, start, numSamples);
    }

    bool ok;
    {
        const Lock sl (readLock);
        ok = source->readSamples (dest, numDest, destOffset, start, numSamples);
    }
    wakeWorker();
    return ok;
}

bool AsynchronousAudioFormatReader::isRangeAvailable (juce::int64 start, juce::int64 numSamples) const
{
    if (auto* cached = dynamic_cast<CachedAudioReader*> (source))
        return cached->isRangeLoaded (start, numSamples);
    return true;
}

void AsynchronousAudioFormatReader::requestRead (Callback* callback, juce::int64 start, int numSamples)
{
    auto request = std::make_unique<Request>();
    request->startSample = start;
    request->numSamples = numSamples;
    request->callback = callback;
    {
        const Lock sl (requestLock);
        pendingRequests.push_back (std::move (request));
    }
    // A cached source is tried here at once; whatever this thread could not deliver (a
    // part still loading) is the worker's to finish, so it must hear of it.
    if (! sourceIsCached || serveFrontRequest() != Service::delivered)
        wakeWorker();
}

void AsynchronousAudioFormatReader::cancelRequests (Callback* callback)
{
    const Lock sl (requestLock);
    for (auto* list : { &pendingRequests, &completedRequests })
        for (auto& r : *list)
            if (r->callback == callback)
                r->cancelled = true;
}

AsynchronousAudioFormatReader::Service AsynchronousAudioFormatReader::serveFrontRequest()
{
    Request* request = nullptr;
    {
        const Lock sl (requestLock);
        // The front request is someone else's while they read its chunk.
        if (pendingRequests.empty() || frontInService)
            return Service::idle;
        if (pendingRequests.front()->cancelled)
        {
            completedRequests.push_back (std::move (pendingRequests.front()));
            pendingRequests.pop_front();
            triggerAsyncUpdate();
            return Service::delivered;
        }
        request = pendingRequests.front().get();
        frontInService = true;
    }

    // While in service the request stays at the front (others only append or mark), and
    // nobody else touches its counts, so it is read unlocked here.
    auto* chunk = chunks->take();
    const int n = juce::jmin (request->numSamples - request->samplesRead, chunkSamples);
    auto& buffer = chunk->getBuffer();
    bool ok;
    {
        const Lock sl (readLock);
        ok = source->read (&buffer, 0, n, request->startSample + request->samplesRead, true, true);
    }

    // A cache still filling will have the samples: its misses are no failures, and the
    // worker keeps coming back until the chunk is there or loading has ended. The flag is
    // the loading thread's, set (release) only after its last samples are in place, so a
    // miss seen after it is final.
    const bool sourceStillLoading = cachedSource != nullptr && ! cachedSource->hasFinishedLoading();
    {
        const Lock sl (requestLock);
        frontInService = false;
        if (! ok && (sourceStillLoading || ++request->failedReads < maxFailedReads))
        {
            chunks->giveBack (chunk);
            return Service::retry;
        }
        if (! ok)
            buffer.clear (0, n);
        request->chunk = chunk;
        request->samplesRead += n;
        jassert (pendingRequests.front().get() == request);
        completedRequests.push_back (std::move (pendingRequests.front()));
        pendingRequests.pop_front();
    }
    triggerAsyncUpdate();
    // On the message thread the delivery happens at once.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        handleUpdateNowIfNeeded();
    return Service::delivered;
}

void AsynchronousAudioFormatReader::handleAsyncUpdate()
{
    const Lock sl (requestLock);
    while (! completedRequests.empty())
    {
        auto request = std::move (completedRequests.front());
        completedRequests.pop_front();
        if (request->cancelled)
        {
            if (request->chunk != nullptr)
                chunks->giveBack (request->chunk);
            continue;
        }
        const int fresh = request->samplesRead - request->samplesDelivered;
        {
            const Unlock unlock (requestLock);
            if (request->chunk != nullptr)
                request->callback->onData (request->chunk->getBuffer(), 0, request->samplesDelivered, fresh, request->startSample, request->numSamples);
        }
        request->samplesDelivered = request->samplesRead;
        if (request->chunk != nullptr)
            chunks->giveBack (std::exchange (request->chunk, nullptr));

        if (request->samplesRead < request->numSamples)
        {
            pendingRequests.push_back (std::move (request));
            wakeWorker();
        }
        else
        {
            const Unlock unlock (requestLock);
            request->callback->onComplete (request->startSample, request->numSamples);
        }
    }
}

SharedAsynchronousAudioFormatReaderThread::SharedAsynchronousAudioFormatReaderThread() : juce::Thread ("AsynchronousAudioReader")
{
    startThread (juce::Thread::Priority::high);
}

SharedAsynchronousAudioFormatReaderThread::~SharedAsynchronousAudioFormatReaderThread()
{
    signalThreadShouldExit();
    wakeUp.signal();
    waitForThreadToExit (-1);

    // Readers still registered outlive this object: they are let go, so their destructors
    // never reach it; their chunks live on in the shared pool.
    const std::lock_guard<std::mutex> registration (registrationLock);
    const Lock sl (lock);
    applyRequests();
    for (auto* reader : readers)
        reader->thread = nullptr;
    readers.clear();
}

void SharedAsynchronousAudioFormatReaderThread::add (AsynchronousAudioFormatReader* r)
{
    {
        const Lock sl (lock);
        requests.emplace_back (r, true);
    }
    wakeUp.signal();
}

void SharedAsynchronousAudioFormatReaderThread::remove (AsynchronousAudioFormatReader* r)
{
    {
        const Lock sl (lock);
        requests.emplace_back (r, false);
    }
    wakeUp.signal();
}

void SharedAsynchronousAudioFormatReaderThread::applyRequests()
{
    for (auto [reader, adding] : requests)
    {
        auto it = std::lower_bound (readers.begin(), readers.end(), reader);
        const bool present = it != readers.end() && *it == reader;
        if (adding && ! present)
            readers.insert (it, reader);
        else if (! adding && present)
            readers.erase (it);
    }
    requests.clear();
}

void SharedAsynchronousAudioFormatReaderThread::run()
{
    while (! threadShouldExit())
    {
        bool served = false;
        for (std::size_t i = 0;; ++i)
        {
            const Lock sl (lock);
            applyRequests();
            if (i >= readers.size() || threadShouldExit())
                break;
            // A retry is work too: the worker comes back for it after its pause.
            served = readers[i]->serveFrontRequest() != AsynchronousAudioFormatReader::Service::idle || served;
        }
        if (served)
            sleep (1);
        else
            wakeUp.wait (-1);
    }
}
} // namespace vorx
