#include "control/centre/ControlCenterImpl.h"

#include <algorithm>
#include <thread>

namespace control
{
ControlCenter::Impl::Impl (ControlCenter& centre) : juce::Thread ("ControlCenterImplControlStateOut"), owner (centre)
{
}

ControlCenter::Impl::~Impl()
{
    stop();
}

void ControlCenter::Impl::start()
{
    // Priority 5 of the 0..10 scale is the middle one.
    startThread (juce::Thread::Priority::normal);
}

void ControlCenter::Impl::stop()
{
    exitRequested = true;
    wake();
    // Never killed: the thread ends after the delivery in progress.
    stopThread (-1);
}

void ControlCenter::Impl::post (const ControlState& state)
{
    if (exitRequested.load())
        return drop();

    // Counted before the state is in a queue, so the undelivered count never
    // goes below zero; taken back when the state is refused.
    ++posted;
    if (core::isRealtimeThread())
    {
        // The audio thread: a value without text copies without touching the
        // heap, into a ring no other kind of producer fills. A text value would
        // allocate, and a full ring leaves nothing but refusing.
        if (state.getValue().hasText() || ! realtimeRing.push (state, tickets))
        {
            --posted;
            return drop();
        }
    }
    else if (state.getValue().hasText() || ! ring.push (state, tickets))
    {
        // Text values, and a full ring, take the locked queue: the producer
        // holds the lock for one copy. While registration holds the states the
        // queue is the hold, and bounded.
        const std::lock_guard<core::CheckedMutex> lock (stateQueueLock);
        if (owner.registrationActive.load() && (int) inQueue.size() >= ControlCenter::maxHeldStates)
        {
            --posted;
            return drop();
        }
        inQueue.push_back ({ tickets.fetch_add (1, std::memory_order_relaxed), state });
        inQueueHasStates.store (true, std::memory_order_release);
    }
    published.fetch_add (1);
    wake();
}

void ControlCenter::Impl::drop() noexcept
{
    dropped.fetch_add (1, std::memory_order_relaxed);
    // Refused while registering: the outputs' current states follow the held ones.
    if (owner.registrationActive.load())
        owner.droppedWhileRegistering.store (true);
}

void ControlCenter::Impl::wake() noexcept
{
    // Every waker changes a sequentially consistent flag or count first (the
    // published count, the registration flag, the exit flag) and the state
    // thread sets `sleeping` before it reads them: so either it sees the change,
    // or this sees it asleep and releases it, once.
    if (sleeping.load() && sleeping.exchange (false))
        wakeSignal.release();
}

bool ControlCenter::Impl::mayCollect() const noexcept
{
    // While registration runs the queues are the hold: they fill and refuse
    // what does not fit, so the hold never grows past them.
    return ! owner.registrationActive.load();
}

bool ControlCenter::Impl::hasWork() const noexcept
{
    return exitRequested.load() || (published.load() != collected && mayCollect()) || (! held.empty() && ! owner.registrationActive.load())
        || (held.empty() && owner.droppedWhileRegistering.load() && ! owner.registrationActive.load());
}

void ControlCenter::Impl::waitForWork (int timeoutMs)
{
    sleeping.store (true);
    bool signalled = false;
    if (! hasWork())
        signalled = timeoutMs < 0 ? (wakeSignal.acquire(), true) : wakeSignal.try_acquire_for (std::chrono::milliseconds (timeoutMs));
    // When a producer cleared the flag it has released (or will release) the
    // semaphore once: take that release so the next sleep starts from zero.
    if (! signalled && ! sleeping.exchange (false))
        wakeSignal.acquire();
}

size_t ControlCenter::Impl::collect()
{
    if (! mayCollect())
        return 0;

    std::vector<TicketedState> batch;
    if (inQueueHasStates.load (std::memory_order_acquire))
    {
        {
            const std::lock_guard<core::CheckedMutex> lock (stateQueueLock);
            std::swap (inQueue, outQueue);
            inQueueHasStates.store (false, std::memory_order_relaxed);
        }
        for (auto& s : outQueue)
            batch.push_back (std::move (s));
        outQueue.clear();
    }

    uint64_t ticket = 0;
    std::optional<ControlState> state;
    while (ring.pop (ticket, state))
        batch.push_back ({ ticket, *state });
    while (realtimeRing.pop (ticket, state))
        batch.push_back ({ ticket, *state });

    if (batch.empty())
        return 0;
    collected += batch.size();
    auto byTicket = [] (const TicketedState& a, const TicketedState& b) { return a.ticket < b.ticket; };
    std::sort (batch.begin(), batch.end(), byTicket);
    const auto oldSize = (std::ptrdiff_t) held.size();
    for (auto& s : batch)
        held.push_back (std::move (s));
    std::inplace_merge (held.begin(), held.begin() + oldSize, held.end(), byTicket);
    return batch.size();
}

void ControlCenter::Impl::run()
{
    while (! exitRequested.load())
    {
        const auto got = collect();

        // Held while registration runs: delivered, in order, once it has ended.
        if (held.empty() || owner.registrationActive.load())
        {
            // A count ahead of the queues means a producer is between claiming
            // a ring slot and publishing it: give it the processor.
            if (got == 0 && published.load() != collected && mayCollect())
                std::this_thread::yield();
            else if (held.empty() && published.load() == collected && ! owner.registrationActive.load()
                     && owner.droppedWhileRegistering.exchange (false))
                owner.refreshStatesAfterDrops();
            else
                waitForWork (-1);
            continue;
        }

        while (! held.empty() && held.front().ticket == nextTicket && ! exitRequested.load())
        {
            const ControlState state (std::move (held.front().state));
            held.pop_front();
            ++nextTicket;
            if (owner.deliverState (state))
                ++delivered;
            ++finished;
        }

        // A later ticket arrived before an earlier one was published: the
        // producer of the earlier one is between taking it and publishing.
        if (! held.empty() && held.front().ticket != nextTicket)
            waitForWork (1);
    }
}

//==============================================================================
void ControlCenter::postControlState (const ControlState& state)
{
    impl->post (state);
}

bool ControlCenter::passesDeliveryChecks (const ControlState& state)
{
    ControlDescription description;
    description.enabled = true;
    findControlDescription (state.getAddress(), description);
    return description.enabled && isEnabled (state.getAddress());
}

bool ControlCenter::deliverState (const ControlState& state)
{
    {
        // The checks walk the chain: its controllables stay until they are done.
        const std::lock_guard<core::CheckedMutex> inUse (controllablesInUseLock);
        const juce::ScopedValueSetter<bool> marked (usingControllables, true);
        if (! passesDeliveryChecks (state))
            return false;
    }
    stateListeners.call ([&state] (StateChangeListener& listener) { listener.controlStateChanged (state); });
    return true;
}

void ControlCenter::refreshStatesAfterDrops()
{
    const std::lock_guard<core::CheckedMutex> inUse (controllablesInUseLock);
    const juce::ScopedValueSetter<bool> marked (usingControllables, true);
    refreshStates (0);
}

void ControlCenter::addStateChangeListener (StateChangeListener* listener)
{
    stateListeners.add (listener);
}

void ControlCenter::removeStateChangeListener (StateChangeListener* listener)
{
    stateListeners.remove (listener);
}

void ControlCenter::stopStateDelivery()
{
    impl->stop();
}

bool ControlCenter::isDeliveringStates() const
{
    return impl->isDelivering();
}

int64_t ControlCenter::getNumDroppedStates() const
{
    return impl->getNumDropped();
}

int ControlCenter::getNumUndeliveredStates() const
{
    return impl->getNumUndelivered();
}

int64_t ControlCenter::getNumDeliveredStates() const
{
    return impl->getNumDelivered();
}

void ControlCenter::refreshStates (int32_t sourceId)
{
    {
        const std::lock_guard<core::CheckedMutex> lock (registrationLock);
        if (registrationActive.load())
        {
            // Run once registration has ended, over the whole catalogue.
            deferredRefreshes.push_back (sourceId);
            return;
        }
    }

    auto post = [this, sourceId] (const ControlAddress& address, const ControlValue& value) {
        ControlState state (address, value, 0);
        state.setSource (sourceId);
        postControlState (state);
    };

    const int count = impl->catalogue.size();
    for (int i = 0; i < count; ++i)
    {
        const auto entry = impl->catalogue.getEntry (i);
        if (! entry.description.isOutput())
            continue;
        ControlValue value;
        if (getControlValue (entry.description.address, value) && isEnabled (entry.description.address))
            post (entry.description.address, value);
    }

    auto refreshBank = [&post] (Controllable& bank) {
        const int channels = bank.getNumControls();
        for (int i = 0; i < channels; ++i)
        {
            ControlDescription description;
            ControlValue value;
            if (bank.getControlDescription (i, description) && description.isOutput()
                && bank.getControlValue (description.address, value) && value.hasType())
                post (description.address, value);
        }
    };
    refreshBank (impl->modifiers);
    refreshBank (impl->registers);
}

void ControlCenter::modifierChanged (Channel<Mod> channel, const ControlValue& value)
{
    postControlState (ControlState (ControlAddress (channel), value));
}

void ControlCenter::registerChanged (Channel<Reg> channel, const ControlValue& value)
{
    postControlState (ControlState (ControlAddress (channel), value));
}
} // namespace control
