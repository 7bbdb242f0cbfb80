#pragma once

#include <juce_events/juce_events.h>

#include <vector>

namespace control
{
/** A controller's deferred road for events of one type: `post` keeps the event under the
    queue's lock and asks for an update; the message thread then hands every kept event,
    oldest first, to `processEvent` without the lock. Events delivered at once bypass the
    list and call `processEvent` on their own thread.

    post: any thread. processEvent: the thread that delivers the event. */
template <typename EventType>
class EventQueue : private juce::AsyncUpdater
{
public:
    ~EventQueue() override { cancelPendingUpdate(); }

    /** Keeps a copy for the message thread. */
    void post (const EventType& event)
    {
        {
            const juce::ScopedLock hold (lock);
            pending.push_back (event);
        }
        triggerAsyncUpdate();
    }

    virtual void processEvent (const EventType& event) = 0;

protected:
    EventQueue() = default;

    void handleAsyncUpdate() override
    {
        std::vector<EventType> taken;
        {
            const juce::ScopedLock hold (lock);
            taken.swap (pending);
        }
        for (const auto& event : taken)
            processEvent (event);
    }

    /** Drops what is still kept (the owner's teardown). */
    void discardPending()
    {
        cancelPendingUpdate();
        const juce::ScopedLock hold (lock);
        pending.clear();
    }

private:
    juce::CriticalSection lock;
    std::vector<EventType> pending;

    JUCE_DECLARE_NON_COPYABLE (EventQueue)
};
} // namespace control
