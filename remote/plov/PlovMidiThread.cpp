/*
 * Runs queued requests one after another on a thread of its own. add appends under the lock and
 * wakes the loop, which takes the front request and passes it to the module's dispatch;
 * stopAndClear ends the loop and then empties the queue.
 */
#include "remote/plov/PlovMidiThread.h"

namespace plov
{
RemoteDeviceModule::Impl::PlovMidiThread::PlovMidiThread (Impl& moduleToUse)
    : juce::Thread ("PlovMidiThread"), module (moduleToUse)
{
}

RemoteDeviceModule::Impl::PlovMidiThread::~PlovMidiThread()
{
    stopAndClear (5000);
}

void RemoteDeviceModule::Impl::PlovMidiThread::add (std::unique_ptr<Request> request)
{
    {
        const juce::ScopedLock hold (lock);
        requests.push_back (std::move (request));
    }
    notify();
}

void RemoteDeviceModule::Impl::PlovMidiThread::startRequests()
{
    startThread (juce::Thread::Priority::high);
}

void RemoteDeviceModule::Impl::PlovMidiThread::stopAndClear (int timeoutMs)
{
    // The flag is set before the signal, so a loop woken by it finds the exit request instead of
    // going back to waiting.
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (timeoutMs);
    const juce::ScopedLock hold (lock);
    requests.clear();
}

void RemoteDeviceModule::Impl::PlovMidiThread::notify()
{
    wakeUp.signal();
    juce::Thread::notify();
}

int RemoteDeviceModule::Impl::PlovMidiThread::getNumWaiting() const
{
    const juce::ScopedLock hold (lock);
    return (int) requests.size();
}

void RemoteDeviceModule::Impl::PlovMidiThread::run()
{
    while (! threadShouldExit())
    {
        // Taken out under the lock but dispatched after its release, so add never waits for a
        // library call.
        std::unique_ptr<Request> request;
        {
            const juce::ScopedLock hold (lock);
            if (! requests.empty())
            {
                request = std::move (requests.front());
                requests.pop_front();
            }
        }
        if (request == nullptr)
        {
            // Every add and the stop signal the event after changing what this looks at.
            wakeUp.wait (-1);
            continue;
        }
        module.dispatch (*request);
        request.reset();
        sleep (1);
    }
}
} // namespace plov
