#include "audio_engine/readers/SharedSampleMemoryWritingThread.h"

#include "audio_engine/readers/SampleMemoryReadWriter.h"

namespace vorx
{
namespace
{
    // The worker stops within one write step; this bounds every wait for it.
    constexpr int workerExitTimeoutMs = 10000;
} // namespace

SharedSampleMemoryWritingThread::SharedSampleMemoryWritingThread() : juce::Thread ("SharedSampleMemoryWritingThread") {}

SharedSampleMemoryWritingThread::~SharedSampleMemoryWritingThread()
{
    // Asked to stop, never killed: it may be inside an encoder.
    signalThreadShouldExit();
    wakeEvent.signal();
    waitForThreadToExit (workerExitTimeoutMs);
}

void SharedSampleMemoryWritingThread::add (SampleMemoryReadWriter* item)
{
    const juce::ScopedLock sl (lock);
    items.addIfNotAlreadyThere (item);
    if (! workerRunning)
    {
        // A worker that decided to stop has left the lock and is only returning.
        waitForThreadToExit (workerExitTimeoutMs);
        // Below normal, as the writes of recorded samples always were.
        workerRunning = startThread (juce::Thread::Priority::low);
    }
    wakeEvent.signal();
}

void SharedSampleMemoryWritingThread::remove (SampleMemoryReadWriter* item)
{
    const juce::ScopedLock sl (lock);
    items.removeAllInstancesOf (item);
}

bool SharedSampleMemoryWritingThread::isRunning() const
{
    const juce::ScopedLock sl (lock);
    return workerRunning;
}

bool SharedSampleMemoryWritingThread::writeOnePass()
{
    bool wroteSomething = false;
    int index;
    {
        const juce::ScopedLock sl (lock);
        index = items.size() - 1;
    }
    for (; index >= 0 && ! threadShouldExit(); --index)
    {
        const juce::ScopedLock sl (lock);
        if (index >= items.size())
            continue;
        // The step ends a finished write and posts its completion; the item is gone from
        // the list before the message thread can deliver it.
        if (items.getUnchecked (index)->writeNextChunk())
            wroteSomething = true;
        else
            items.remove (index);
    }
    return wroteSomething;
}

void SharedSampleMemoryWritingThread::run()
{
    while (! threadShouldExit())
    {
        if (writeOnePass())
        {
            sleep (1);
            continue;
        }
        if (wakeEvent.wait (idleMilliseconds.load()))
            continue;
        // Decided under the lock add takes: an add either came first (and is written) or
        // finds no worker and starts one.
        const juce::ScopedLock sl (lock);
        if (items.isEmpty())
        {
            workerRunning = false;
            return;
        }
    }
    const juce::ScopedLock sl (lock);
    workerRunning = false;
}
} // namespace vorx
