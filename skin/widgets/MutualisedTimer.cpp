#include "skin/widgets/MutualisedTimer.h"

namespace sorvane
{
MutualisedTimer::MutualisedTimer() = default;

MutualisedTimer::~MutualisedTimer()
{
    stopTimerForGood();
}

void MutualisedTimer::registerTimer (juce::Timer& timer)
{
    getInstance().add (timer);
}

void MutualisedTimer::unregisterTimer (juce::Timer& timer)
{
    if (auto* shared = getInstanceWithoutCreating())
        shared->remove (timer);
}

bool MutualisedTimer::isRegistered (const juce::Timer& timer) const
{
    const std::lock_guard<std::mutex> guard (lock);
    return timers.count (const_cast<juce::Timer*> (&timer)) != 0;
}

int MutualisedTimer::getNumTimers() const
{
    const std::lock_guard<std::mutex> guard (lock);
    return (int) timers.size();
}

void MutualisedTimer::add (juce::Timer& timer)
{
    // Registering thread -> ticking thread: the timer enters the set under the lock, and
    // the ticking thread calls only what it finds there under the same lock.
    {
        const std::lock_guard<std::mutex> guard (lock);
        timers.insert (&timer);
    }

    // Outside the lock: the timer's dispatch holds its own lock while it calls the tick,
    // which takes this one.
    if (! isTimerRunning())
        startTimer (interval);
}

void MutualisedTimer::remove (juce::Timer& timer)
{
    std::unique_lock<std::mutex> guard (lock);
    timers.erase (&timer);

    // Another thread -> ticking thread: wait until a call of this timer under way has
    // returned (the tick clears `timerBeingCalled` under the lock and notifies), so the
    // caller may delete the timer as soon as this returns. On the ticking thread the call
    // under way is this caller's own stack: nothing to wait for.
    if (std::this_thread::get_id() != tickingThread)
        callEnded.wait (guard, [this, &timer] { return timerBeingCalled != &timer; });
}

void MutualisedTimer::timerCallback()
{
    {
        const std::lock_guard<std::mutex> guard (lock);
        round.assign (timers.begin(), timers.end());
        tickingThread = std::this_thread::get_id();
    }

    for (auto* timer : round)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            // Unregistered since the copy was made (perhaps deleted): not called.
            if (timers.count (timer) == 0)
                continue;
            timerBeingCalled = timer;
        }

        timer->timerCallback();

        {
            const std::lock_guard<std::mutex> guard (lock);
            timerBeingCalled = nullptr;
        }
        callEnded.notify_all();
    }

    const std::lock_guard<std::mutex> guard (lock);
    tickingThread = {};
    round.clear();
}
} // namespace sorvane
