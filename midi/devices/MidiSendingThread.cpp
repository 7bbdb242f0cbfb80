/*
 * Holds outgoing messages in a list sorted by due time and lets one thread hand them to the send
 * function when their moment comes. Callers file messages under the lock and signal the event. The
 * thread takes the front message under the same lock but sends it after releasing it, so a slow
 * send does not hold up queuing.
 */
#include "midi/devices/MidiSendingThread.h"

#include <algorithm>

namespace midi
{
MidiSendingThread::MidiSendingThread (Send sendFunction) : juce::Thread ("MIDI out"), send (std::move (sendFunction)) {}

MidiSendingThread::~MidiSendingThread() { stop(); }

void MidiSendingThread::queue (const juce::MidiBuffer& buffer, double millisecondCounterToStartAt, double samplesPerSecondForBuffer)
{
    {
        const juce::ScopedLock hold (lock);
        for (const auto metadata : buffer)
        {
            // At 44100 samples per second, sample 441 of a buffer starting at 1000 ms is due at
            // 1010 ms.
            const double due = millisecondCounterToStartAt
                               + (samplesPerSecondForBuffer > 0.0 ? 1000.0 * metadata.samplePosition / samplesPerSecondForBuffer : 0.0);
            const auto place = std::upper_bound (pending.begin(), pending.end(), due,
                                                 [] (double t, const Pending& p) { return t < p.dueMs; });
            pending.insert (place, { due, metadata.getMessage() });
        }
    }
    wake.signal();
}

void MidiSendingThread::clear()
{
    const juce::ScopedLock hold (lock);
    pending.clear();
}

void MidiSendingThread::start()
{
    if (! isThreadRunning())
        startThread (juce::Thread::Priority::high);
}

void MidiSendingThread::stop()
{
    signalThreadShouldExit();
    // Signalled after the exit flag, so a waiting thread wakes, sees the flag and leaves without
    // sitting out its wait.
    wake.signal();
    // The thread only waits or sends one message: it ends promptly, and is never killed.
    waitForThreadToExit (-1);
    clear();
}

void MidiSendingThread::run()
{
    while (! threadShouldExit())
    {
        juce::MidiMessage next;
        bool due = false;
        int waitMs = 500;
        {
            const juce::ScopedLock hold (lock);
            if (! pending.empty())
            {
                const double now = juce::Time::getMillisecondCounterHiRes();
                const double dueMs = pending.front().dueMs;
                if (dueMs <= now)
                {
                    // With the limit of 200 ms, a message due at 1000 is still sent at 1199 and
                    // dropped at 1200.
                    due = dueMs > now - lateLimitMs;
                    next = std::move (pending.front().message);
                    pending.erase (pending.begin());
                    if (! due)
                        continue;
                }
                else
                {
                    // Rounded up, so 3.2 ms waits 4: waking early would only mean another round of
                    // the loop.
                    waitMs = std::max (1, static_cast<int> (std::ceil (dueMs - now)));
                }
            }
        }
        if (due)
            send (next);
        else
            wake.wait (waitMs);
    }
}
} // namespace midi
