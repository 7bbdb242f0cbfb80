#pragma once

#include <juce_events/juce_events.h>

#include <cstdint>
#include <memory>

namespace task
{
/** Posts one update to the message thread from any thread: a burst of triggers
    costs one message, delivered as one `handleAsyncUpdate` call there.

    A message still queued when the updater is destroyed is dropped by JUCE.
*/
class ThreadSafeAsyncUpdater
{
public:
    ThreadSafeAsyncUpdater();
    virtual ~ThreadSafeAsyncUpdater();

    /** Called on the message thread (or in `handleUpdateNowIfNeeded`'s caller). */
    virtual void handleAsyncUpdate() = 0;

    void triggerAsyncUpdate();
    void cancelPendingUpdate() noexcept;
    bool isUpdatePending() const noexcept;
    /** Delivers a pending update at once on the calling thread. */
    void handleUpdateNowIfNeeded();

    class ThreadSafeAsyncUpdaterInternal : public juce::MessageListener
    {
    public:
        explicit ThreadSafeAsyncUpdaterInternal (ThreadSafeAsyncUpdater& u) : updater (u) {}
        void handleMessage (const juce::Message&) override { updater.handleUpdateNowIfNeeded(); }

    private:
        ThreadSafeAsyncUpdater& updater;
    };

private:
    std::unique_ptr<ThreadSafeAsyncUpdaterInternal> receiver;
    int32_t pending = 0;
};
} // namespace task
