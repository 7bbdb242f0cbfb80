#pragma once

#include <atomic>
#include <functional>

namespace core
{
/** An asynchronous update that the audio thread may trigger.

    JUCE's AsyncUpdater posts a message when triggered, which takes the message queue's
    lock and may grow the queue: not for a real-time thread. Here a trigger only raises an
    atomic flag (no lock, no allocation, no message), and one process-wide message-thread
    timer, running while any updater exists, delivers every raised flag as one call of the
    updater's callback within `relayIntervalMs`. Triggers before the delivery coalesce
    into it.

    Held as the owner's last member, so it goes (and waits for its delivery) before the
    members its callback uses:

        core::RealtimeAsyncUpdater meterUpdate { [this] { meter.repaint(); } };
        meterUpdate.triggerAsyncUpdate(); // audio thread

    Threads: triggerAsyncUpdate, cancelPendingUpdate and isUpdatePending from any thread.
    Construct and destroy off the audio thread (registration takes the relay's lock); the
    destructor waits for a delivery of this updater in progress on another thread, so the
    callback must not wait for a thread that makes or deletes an updater. Deliveries come
    on the message thread (or in `handleUpdateNowIfNeeded`'s caller); with no message
    manager when the updater is made, nothing is delivered but by that call. */
class RealtimeAsyncUpdater final
{
public:
    static constexpr int relayIntervalMs = 20;

    explicit RealtimeAsyncUpdater (std::function<void()> callback);
    ~RealtimeAsyncUpdater();
    RealtimeAsyncUpdater (const RealtimeAsyncUpdater&) = delete;
    RealtimeAsyncUpdater& operator= (const RealtimeAsyncUpdater&) = delete;

    /** Any thread, the audio thread included: one atomic store. The release pairs with
        the delivery's exchange, so what the trigger's thread wrote before is seen there. */
    void triggerAsyncUpdate() noexcept { pending.store (true, std::memory_order_release); }
    void cancelPendingUpdate() noexcept { pending.store (false, std::memory_order_relaxed); }
    bool isUpdatePending() const noexcept { return pending.load (std::memory_order_acquire); }

    /** Delivers a pending update at once on the calling thread (not the audio thread). */
    void handleUpdateNowIfNeeded();

private:
    const std::function<void()> callback;
    std::atomic<bool> pending { false };
};
} // namespace core
