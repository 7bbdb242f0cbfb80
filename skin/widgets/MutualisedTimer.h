#pragma once

#include "foundation/core/Singleton.h"
#include "foundation/core/TimerSource.h"

#include <juce_events/juce_events.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace sorvane
{
/** One timer that many widgets share: every `interval` milliseconds it calls the
    `timerCallback` of each registered `juce::Timer`, in address order. The timers belong
    to the widgets and are never started, stopped or deleted here; a widget registers its
    timer to be ticked and unregisters it at the latest in its destructor.

    Made by the first registration, it lives until shutdown (or `deleteInstance`); it keeps
    ticking when no timer is registered. It ticks on its timer source's thread: the
    message thread in the program.

    Threads: registration and unregistration from any thread. A timer unregistered during
    a tick, by itself, by another timer's callback (a widget deleting another) or by
    another thread, is not called again, from that tick on. Unregistering from a thread
    other than the ticking one waits for a call of that timer under way to end, so once
    it returns the timer may be deleted; such a caller must not hold anything the
    callback waits for. */
class MutualisedTimer : private core::PumpedTimer, public core::Singleton<MutualisedTimer>
{
public:
    /** The period of the ticks, in milliseconds. */
    static constexpr int interval = 50;

    MutualisedTimer();
    ~MutualisedTimer() override;

    /** Makes the shared instance when there is none, adds the timer (once) and starts the
        ticks when they are not running. */
    static void registerTimer (juce::Timer& timer);
    /** Removes the timer; nothing when there is no shared instance. */
    static void unregisterTimer (juce::Timer& timer);

    bool isRegistered (const juce::Timer& timer) const;
    int getNumTimers() const;

private:
    void add (juce::Timer& timer);
    void remove (juce::Timer& timer);
    void timerCallback() override;

    // Guards `timers`, `timerBeingCalled` and `tickingThread`. A timer is called only
    // while it is in `timers`, and `remove` from another thread waits on `callEnded` while
    // it is the one being called: a pointer in the set is therefore never called once its
    // owner has unregistered it.
    mutable std::mutex lock;
    std::condition_variable callEnded;
    std::set<juce::Timer*> timers;
    const juce::Timer* timerBeingCalled = nullptr;
    std::thread::id tickingThread;

    // The timers of the current tick, copied out of the lock; touched by the ticking thread only.
    std::vector<juce::Timer*> round;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MutualisedTimer)
};
} // namespace sorvane
