/*
 * Queues writes and seeks in memory and performs them later on one shared low-priority thread, so
 * the producer does not wait for the disk. A call appends a request under the stream's queue lock
 * and wakes the thread, which takes one request per registered stream in turn. Flushing, closing
 * and destruction drain the rest on the calling thread through the same serving method. The first
 * failure is kept and makes later writes and seeks return false. A stream must be unregistered
 * before it is torn down, because the thread holds plain pointers.
 */
#include "audio_engine/recording/AsynchronousOutputStream.h"

#include <algorithm>

namespace vorx
{
OutputStreamDecorator::OutputStreamDecorator (juce::OutputStream* innerStream, bool owns)
    : inner (innerStream), ownsInner (owns)
{
    jassert (inner != nullptr);
}

OutputStreamDecorator::~OutputStreamDecorator()
{
    // Flushed even when the stream is not owned, since its owner may go on using it.
    inner->flush();
    if (ownsInner)
        delete inner;
}

//==============================================================================
AsynchronousOutputStream::DataRequest::DataRequest (const void* data, size_t numBytes) : bytes (data, numBytes) {}

bool AsynchronousOutputStream::DataRequest::perform (juce::OutputStream& stream)
{
    return stream.write (bytes.getData(), bytes.getSize());
}

bool AsynchronousOutputStream::PositionRequest::perform (juce::OutputStream& stream)
{
    return stream.setPosition (target);
}

AsynchronousOutputStream::AsynchronousOutputStream (juce::OutputStream* innerStream, bool owns)
    : OutputStreamDecorator (innerStream, owns), position (innerStream->getPosition())
{
    SharedAsynchronousOutputStreamThread::addStream (this);
}

AsynchronousOutputStream::~AsynchronousOutputStream()
{
    // Unregistering comes first: once it returns, the writer thread cannot touch this object, and
    // the loop below performs what is left. This must happen here, because the queue is gone by
    // the time the base destructor runs.
    SharedAsynchronousOutputStreamThread::removeStream (this);
    while (serveOne())
    {
    }
    flushInner();
}

bool AsynchronousOutputStream::write (const void* data, size_t numBytes)
{
    {
        const juce::ScopedLock lock (queueLock);
        if (failed)
            return false;
        // Counts bytes accepted, not bytes written. With the inner stream at 100, queuing 50 bytes
        // makes getPosition() give 150 at once.
        position += static_cast<juce::int64> (numBytes);
        // The request copies the bytes, so the caller may reuse its buffer as soon as this
        // returns.
        queue.push_back (std::make_unique<DataRequest> (data, numBytes));
        pendingBytes += numBytes;
    }
    // Called after queueLock is released. wake() takes the registration lock, which removeStream
    // can hold while it waits for the writer thread, and that thread may itself need this
    // queueLock: nesting them could deadlock.
    SharedAsynchronousOutputStreamThread::wake();
    return true;
}

bool AsynchronousOutputStream::setPosition (juce::int64 newPosition)
{
    {
        const juce::ScopedLock lock (queueLock);
        if (failed || newPosition < 0)
            return false;
        queue.push_back (std::make_unique<PositionRequest> (newPosition));
        position = newPosition;
    }
    SharedAsynchronousOutputStreamThread::wake();
    return true;
}

juce::int64 AsynchronousOutputStream::getPosition()
{
    const juce::ScopedLock lock (queueLock);
    return position;
}

juce::uint64 AsynchronousOutputStream::getPendingBytes() const
{
    const juce::ScopedLock lock (queueLock);
    return pendingBytes;
}

juce::Result AsynchronousOutputStream::getError() const
{
    const juce::ScopedLock lock (queueLock);
    return failed ? juce::Result::fail (error) : juce::Result::ok();
}

void AsynchronousOutputStream::noteError (const juce::String& message)
{
    const juce::ScopedLock lock (queueLock);
    if (! failed)
    {
        failed = true;
        error = message;
    }
}

bool AsynchronousOutputStream::serveOne()
{
    // Held from taking the request until it is performed. Otherwise two threads could take
    // requests 1 and 2 and perform them in the wrong order. Lock order is streamLock, then
    // queueLock.
    const juce::ScopedLock serving (streamLock);
    std::unique_ptr<WriteRequest> request;
    {
        const juce::ScopedLock lock (queueLock);
        if (queue.empty())
            return false;
        request = std::move (queue.front());
        queue.pop_front();
        // Lowered before the write happens, so pendingBytes leaves out the request in progress.
        if (request->isData())
            pendingBytes -= request->size();
    }
    if (! request->perform (*inner))
        noteError (request->isData() ? "Could not write to the file (is the disk full?)" : "Could not seek in the file");
    // True means a request was taken, even if it failed, so draining loops carry on until the
    // queue is empty.
    return true;
}

void AsynchronousOutputStream::flushInner()
{
    const juce::ScopedLock serving (streamLock);
    inner->flush();
    // FileOutputStream buffers its data and flush() returns nothing, so a failed disk write may
    // show up only in its status.
    if (auto* file = dynamic_cast<juce::FileOutputStream*> (inner))
        if (file->getStatus().failed())
            noteError (file->getStatus().getErrorMessage());
}

void AsynchronousOutputStream::flush()
{
    while (serveOne())
    {
    }
    flushInner();
}

juce::Result AsynchronousOutputStream::close()
{
    flush();
    return getError();
}

//==============================================================================
namespace asyncwriter
{
// Streams register and unregister under this lock, and the conditional deletion checks
// for registered streams under it, so no stream can register between that check and the
// deletion. The writer thread never takes it, so waiting for that thread to exit while
// holding it cannot deadlock.
juce::CriticalSection& registrationLock()
{
    static juce::CriticalSection lock;
    return lock;
}
} // namespace asyncwriter

SharedAsynchronousOutputStreamThread::SharedAsynchronousOutputStreamThread() : juce::Thread ("SharedAsynchronousOutputStreamThread")
{
    startThread (juce::Thread::Priority::low);
}

SharedAsynchronousOutputStreamThread::~SharedAsynchronousOutputStreamThread()
{
    // Cooperative stop: a pass performs at most one request per stream before it checks.
    signalThreadShouldExit();
    notify();
    while (! waitForThreadToExit (100))
        notify();
}

bool SharedAsynchronousOutputStreamThread::deleteInstanceIfUnused()
{
    const juce::ScopedLock lock (asyncwriter::registrationLock());
    auto* instance = getInstanceWithoutCreating();
    if (instance == nullptr)
        return true;
    {
        const juce::ScopedLock listed (instance->listLock);
        // The inner scope frees listLock before the deletion: run() needs that lock to finish its
        // pass, and the lock is destroyed with the instance.
        if (! instance->streams.empty())
            return false;
    }
    deleteInstance();
    return true;
}

bool SharedAsynchronousOutputStreamThread::hasInstance()
{
    return getInstanceWithoutCreating() != nullptr;
}

void SharedAsynchronousOutputStreamThread::addStream (AsynchronousOutputStream* stream)
{
    const juce::ScopedLock lock (asyncwriter::registrationLock());
    getInstance().add (stream);
}

void SharedAsynchronousOutputStreamThread::removeStream (AsynchronousOutputStream* stream)
{
    const juce::ScopedLock lock (asyncwriter::registrationLock());
    // Without an instance there is no thread left to wait for.
    if (auto* thread = getInstanceWithoutCreating())
        thread->beginRemoval (stream);
}

void SharedAsynchronousOutputStreamThread::wake()
{
    const juce::ScopedLock lock (asyncwriter::registrationLock());
    if (auto* thread = getInstanceWithoutCreating())
        thread->notify();
}

void SharedAsynchronousOutputStreamThread::add (AsynchronousOutputStream* stream)
{
    const juce::ScopedLock lock (listLock);
    streams.push_back (stream);
}

void SharedAsynchronousOutputStreamThread::beginRemoval (AsynchronousOutputStream* stream)
{
    // The entry goes at once: a later stream at the same address is a new registration.
    const juce::ScopedLock serving (removalLock);
    const juce::ScopedLock lock (listLock);
    streams.erase (std::remove (streams.begin(), streams.end(), stream), streams.end());
}

bool SharedAsynchronousOutputStreamThread::isRemoved (AsynchronousOutputStream* stream) const
{
    const juce::ScopedLock lock (listLock);
    return std::find (streams.begin(), streams.end(), stream) == streams.end();
}

void SharedAsynchronousOutputStreamThread::run()
{
    while (! threadShouldExit())
    {
        {
            const juce::ScopedLock lock (listLock);
            // Works on a copy so that listLock is not held during disk writes. Its pointers may go
            // stale, hence the isRemoved test before each use.
            pass = streams;
        }
        bool served = false;
        for (auto* stream : pass)
        {
            // Taken per stream, so a removal waits for one request at most, not a whole pass.
            const juce::ScopedLock serving (removalLock);
            if (! isRemoved (stream) && stream->serveOne())
                served = true;
        }
        // With 3 requests queued on one stream and 1 on another, the first pass serves both, the
        // next two serve the first stream, and the fourth finds nothing and sleeps. A notify()
        // arriving just before the wait is remembered and ends it at once.
        if (! served)
            wait (500);
    }
}
} // namespace vorx
