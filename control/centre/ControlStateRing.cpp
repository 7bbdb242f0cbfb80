/*
 * Hands copies of control states from many pushing threads to one popping thread through a fixed
 * array of slots. A slot's sequence number says whose turn it is: equal to a position, the slot is
 * free for that push; one higher, it holds a state for that pop. Neither side waits for the other,
 * since push reports a full ring and pop an empty one by returning false.
 */
#include "control/centre/ControlStateRing.h"

#include <juce_core/juce_core.h>

#include <new>

namespace control
{
ControlStateRing::ControlStateRing (int capacityPowerOfTwo)
    : capacity ((uint64_t) capacityPowerOfTwo), mask ((uint64_t) capacityPowerOfTwo - 1), slots (new Slot[(size_t) capacityPowerOfTwo])
{
    jassert (juce::isPowerOfTwo (capacityPowerOfTwo));
    for (uint64_t i = 0; i < capacity; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

ControlStateRing::~ControlStateRing()
{
    // States never taken by the consumer are destroyed with the ring.
    uint64_t ticket = 0;
    std::optional<ControlState> state;
    while (pop (ticket, state))
        state.reset();
}

bool ControlStateRing::push (const ControlState& state, std::atomic<uint64_t>& ticketCounter)
{
    auto position = writePosition.load (std::memory_order_relaxed);
    Slot* slot = nullptr;
    for (;;)
    {
        slot = &slots[position & mask];
        const auto sequence = slot->sequence.load (std::memory_order_acquire);
        // With capacity 4, position 5 maps to slot 1: sequence 5 means free, 2 means the state of
        // position 1 is still there (difference -3, full), and 6 means another producer has
        // already filled position 5.
        const auto difference = (int64_t) (sequence - position);
        if (difference == 0)
        {
            // On failure the exchange loads the current write position into `position`, so the
            // next round looks at the right slot.
            if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                break;
        }
        else if (difference < 0)
        {
            return false;
        }
        else
        {
            position = writePosition.load (std::memory_order_relaxed);
        }
    }

    // The slot is ours until we publish it; the consumer stops at it meanwhile.
    slot->ticket = ticketCounter.fetch_add (1, std::memory_order_relaxed);
    new (slot->storage) ControlState (state);
    slot->sequence.store (position + 1, std::memory_order_release);
    return true;
}

bool ControlStateRing::pop (uint64_t& ticket, std::optional<ControlState>& state)
{
    auto& slot = slots[readPosition & mask];
    if (slot.sequence.load (std::memory_order_acquire) != readPosition + 1)
        return false;

    ticket = slot.ticket;
    state.emplace (slot.state());
    slot.state().~ControlState();
    // Stored only after the destructor has run, because the next producer constructs its state in
    // the same storage.
    slot.sequence.store (readPosition + capacity, std::memory_order_release);
    ++readPosition;
    return true;
}
} // namespace control
