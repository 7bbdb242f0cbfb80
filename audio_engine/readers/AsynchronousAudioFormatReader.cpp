#include "audio_engine/readers/AsynchronousAudioFormatReader.h"

#include "audio_engine/readers/CachedAudioReader.h"

namespace vorx
{
namespace
{
    // A chunk that keeps failing is delivered as silence rather than retried for ever.
    constexpr int maxFailedReads = 8;
    constexpr int initialBuffers = 16;
} // namespace

AsynchronousAudioFormatReader::AsynchronousAudioFormatReader (juce::AudioFormatReader* s, bool owns)
    : AudioFormatReaderDecorator (s, owns),
      sourceIsCached (dynamic_cast<CachedAudioReader*> (s) != nullptr),
      thread (SharedAsynchronousAudioFormatReaderThread::getInstance())
{
    thread.add (this);
}

AsynchronousAudioFormatReader::~AsynchronousAudioFormatReader()
{
    thread.remove (this);
    cancelPendingUpdate();
    const juce::ScopedLock sl (requestLock);
    for (auto* list : { &pendingRequests, &completedRequests })
        for (auto& r : *list)
            if (r->chunk != nullptr)
                thread.giveBack (r->chunk);
}

bool AsynchronousAudioFormatReader::readSamples (int* const* dest, int numDest, int destOffset, juce::int64 start, int numSamples)
{
    bool ok;
    if (sourceIsCached)
    {
        ok = source->readSamples (dest, numDest, destOffset, start, numSamples);
    }
    else
    {
        const juce::ScopedLock sl (readLock);
        ok = source->readSamples (dest, numDest, destOffset, start, numSamples);
    }
    thread.wake();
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
        const juce::ScopedLock sl (requestLock);
        pendingRequests.push_back (std::move (request));
    }
    if (! sourceIsCached || ! serveFrontRequest())
        thread.wake();
}

void AsynchronousAudioFormatReader::cancelRequests (Callback* callback)
{
    const juce::ScopedLock sl (requestLock);
    for (auto* list : { &pendingRequests, &completedRequests })
        for (auto& r : *list)
            if (r->callback == callback)
                r->cancelled = true;
}

bool AsynchronousAudioFormatReader::serveFrontRequest()
{
    Request* request = nullptr;
    {
        const juce::ScopedLock sl (requestLock);
        if (pendingRequests.empty())
            return false;
        if (pendingRequests.front()->cancelled)
        {
            completedRequests.push_back (std::move (pendingRequests.front()));
            pendingRequests.pop_front();
            triggerAsyncUpdate();
            return true;
        }
        request = pendingRequests.front().get();
    }

    // Only this thread serves a request while it is at the front, so reading it unlocked is safe.
    auto* chunk = thread.takeBuffer();
    const int n = juce::jmin (request->numSamples - request->samplesRead, chunkSamples);
    auto& buffer = chunk->getBuffer();
    bool ok;
    {
        const juce::ScopedLock sl (readLock);
        ok = source->read (&buffer, 0, n, request->startSample + request->samplesRead, true, true);
    }

    {
        const juce::ScopedLock sl (requestLock);
        if (! ok && ++request->failedReads < maxFailedReads)
        {
            // Counted as work, so the worker comes back for the next try.
            thread.giveBack (chunk);
            return true;
        }
        if (! ok)
            buffer.clear (0, n);
        request->chunk = chunk;
        request->samplesRead += n;
        for (auto it = pendingRequests.begin(); it != pendingRequests.end(); ++it)
            if (it->get() == request)
            {
                completedRequests.push_back (std::move (*it));
                pendingRequests.erase (it);
                break;
            }
    }
    triggerAsyncUpdate();
    // On the message thread the delivery happens at once.
    if (auto* mm = juce::MessageManager::getInstanceWithoutCreating(); mm != nullptr && mm->isThisTheMessageThread())
        handleUpdateNowIfNeeded();
    return true;
}

void AsynchronousAudioFormatReader::handleAsyncUpdate()
{
    const juce::ScopedLock sl (requestLock);
    while (! completedRequests.empty())
    {
        auto request = std::move (completedRequests.front());
        completedRequests.pop_front();
        if (request->cancelled)
        {
            if (request->chunk != nullptr)
                thread.giveBack (request->chunk);
            continue;
        }
        const int fresh = request->samplesRead - request->samplesDelivered;
        {
            const juce::ScopedUnlock unlock (requestLock);
            if (request->chunk != nullptr)
                request->callback->onData (request->chunk->getBuffer(), 0, request->samplesDelivered, fresh, request->startSample, request->numSamples);
        }
        request->samplesDelivered = request->samplesRead;
        if (request->chunk != nullptr)
            thread.giveBack (std::exchange (request->chunk, nullptr));

        if (request->samplesRead < request->numSamples)
        {
            pendingRequests.push_back (std::move (request));
            thread.wake();
        }
        else
        {
            const juce::ScopedUnlock unlock (requestLock);
            request->callback->onComplete (request->startSample, request->numSamples);
        }
    }
}

SharedAsynchronousAudioFormatReaderThread& SharedAsynchronousAudioFormatReaderThread::getInstance()
{
    static juce::CriticalSection creationLock;
    static SharedAsynchronousAudioFormatReaderThread* instance = nullptr;
    const juce::ScopedLock sl (creationLock);
    if (instance == nullptr)
        instance = new SharedAsynchronousAudioFormatReaderThread();
    return *instance;
}

SharedAsynchronousAudioFormatReaderThread::SharedAsynchronousAudioFormatReaderThread() : juce::Thread ("AsynchronousAudioReader")
{
    for (int i = 0; i < initialBuffers; ++i)
    {
        allBuffers.push_back (std::make_unique<AlignedAudioBuffer> (2, AsynchronousAudioFormatReader::chunkSamples));
        freeBuffers.push_back (allBuffers.back().get());
    }
    startThread (juce::Thread::Priority::high);
}

SharedAsynchronousAudioFormatReaderThread::~SharedAsynchronousAudioFormatReaderThread()
{
    signalThreadShouldExit();
    wakeUp.signal();
    waitForThreadToExit (-1);
}

void SharedAsynchronousAudioFormatReaderThread::add (AsynchronousAudioFormatReader* r)
{
    {
        const juce::ScopedLock sl (lock);
        requests.emplace_back (r, true);
    }
    wakeUp.signal();
}

void SharedAsynchronousAudioFormatReaderThread::remove (AsynchronousAudioFormatReader* r)
{
    {
        const juce::ScopedLock sl (lock);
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
            const juce::ScopedLock sl (lock);
            applyRequests();
            if (i >= readers.size() || threadShouldExit())
                break;
            served = readers[i]->serveFrontRequest() || served;
        }
        if (served)
            sleep (1);
        else
            wakeUp.wait (-1);
    }
}

AlignedAudioBuffer* SharedAsynchronousAudioFormatReaderThread::takeBuffer()
{
    const juce::ScopedLock sl (poolLock);
    if (freeBuffers.empty())
    {
        allBuffers.push_back (std::make_unique<AlignedAudioBuffer> (2, AsynchronousAudioFormatReader::chunkSamples));
        return allBuffers.back().get();
    }
    auto* b = freeBuffers.back();
    freeBuffers.pop_back();
    return b;
}

void SharedAsynchronousAudioFormatReaderThread::giveBack (AlignedAudioBuffer* b)
{
    const juce::ScopedLock sl (poolLock);
    freeBuffers.push_back (b);
}
} // namespace vorx
