#pragma once

#include "foundation/core/RealtimeChecks.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace control
{
/** A listener list that several threads may call, add to and remove from at once.

    Listeners are called outside the list's lock, on a snapshot of the list
    taken when the call starts, in the order they were added. A listener may
    therefore take its time, wait for another thread (the message thread, say)
    or add and remove listeners, without blocking anyone who adds or removes
    listeners meanwhile. A listener added during a call is first called by the
    next call; one removed during a call is skipped if its turn has not come.

        listeners.call ([&] (StateChangeListener& l) { l.controlStateChanged (state); });

    Removal keeps one promise: once `remove` has returned, the listener is
    never called again and no other thread is inside it, so its owner may
    destroy it. To keep it, `remove` waits for the calls of that listener in
    progress on other threads (only those, never the rest of the list), also
    when the removing thread is itself inside a call of that listener (a
    listener removing itself): its own call is not waited for, which would wait
    for itself, nor is another thread's that is removing the same listener from
    inside its own call, which would wait for this one. A listener must not
    wait for the thread that removes it.

    Any thread but the audio thread: a call copies the list. The lock is a
    checked one, so a render-path test sees it if the audio thread ever takes it. */
template <typename Listener>
class ConcurrentListenerList
{
public:
    ConcurrentListenerList() = default;
    ConcurrentListenerList (const ConcurrentListenerList&) = delete;
    ConcurrentListenerList& operator= (const ConcurrentListenerList&) = delete;

    void add (Listener* listener)
    {
        if (listener == nullptr)
            return;
        const std::lock_guard<core::CheckedMutex> lock (mutex);
        if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
            listeners.push_back (listener);
    }

    void remove (Listener* listener)
    {
        std::unique_lock<core::CheckedMutex> lock (mutex);
        std::erase (listeners, listener);
        const auto self = std::this_thread::get_id();
        const bool fromInside = isRunningOn (listener, self);
        if (fromInside)
        {
            // Threads that remove the listener from inside it wait for every other
            // thread's call but each other's, which would never end.
            removingFromInside.push_back ({ listener, self });
            ended.notify_all();
        }
        ended.wait (lock, [&] {
            return std::none_of (running.begin(), running.end(), [&] (const Running& r) {
                return r.listener == listener && r.thread != self
                       && std::find (removingFromInside.begin(), removingFromInside.end(), r) == removingFromInside.end();
            });
        });
        if (fromInside)
            removingFromInside.erase (std::find (removingFromInside.begin(), removingFromInside.end(), Running { listener, self }));
    }

    bool contains (Listener* listener) const
    {
        const std::lock_guard<core::CheckedMutex> lock (mutex);
        return std::find (listeners.begin(), listeners.end(), listener) != listeners.end();
    }

    int size() const
    {
        const std::lock_guard<core::CheckedMutex> lock (mutex);
        return (int) listeners.size();
    }

    /** Calls `callback (listener)` for each listener, on the calling thread. */
    template <typename Callback>
    void call (Callback&& callback)
    {
        std::vector<Listener*> snapshot;
        {
            const std::lock_guard<core::CheckedMutex> lock (mutex);
            snapshot = listeners;
        }
        const auto self = std::this_thread::get_id();
        for (auto* listener : snapshot)
        {
            {
                const std::lock_guard<core::CheckedMutex> lock (mutex);
                if (std::find (listeners.begin(), listeners.end(), listener) == listeners.end())
                    continue;
                running.push_back ({ listener, self });
            }
            callback (*listener);
            {
                const std::lock_guard<core::CheckedMutex> lock (mutex);
                running.erase (std::find (running.begin(), running.end(), Running { listener, self }));
            }
            ended.notify_all();
        }
    }

private:
    struct Running
    {
        Listener* listener;
        std::thread::id thread;
        bool operator== (const Running&) const = default;
    };

    bool isRunningOn (Listener* listener, std::thread::id thread) const
    {
        return std::find (running.begin(), running.end(), Running { listener, thread }) != running.end();
    }

    mutable core::CheckedMutex mutex;
    std::condition_variable_any ended;
    std::vector<Listener*> listeners;
    // The calls in progress: which listener, on which thread (nested calls add one each).
    std::vector<Running> running;
    // The threads inside `remove` of a listener whose call they are in.
    std::vector<Running> removingFromInside;
};
} // namespace control
