#pragma once

#include "control/values/ControlState.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

namespace control
{
/** A bounded queue of control-state copies from any number of producer
    threads to one consumer (the control centre's state thread).

    `push` is lock-free and, for a state whose value holds no text, free of
    allocation: it claims a slot by compare-and-swap on the write position,
    copies the state into the slot in place and publishes the slot through its
    sequence number (release). The consumer reads slots in position order and
    sees a slot only once it is published (acquire), so each producer's states
    come out in the order it pushed them. Each pushed state carries a ticket
    taken from a counter shared with the centre's other queue, so the consumer
    can interleave the two queues in posting order.

    A full ring refuses the state; the caller decides what to do with it.
*/
class ControlStateRing
{
public:
    explicit ControlStateRing (int capacityPowerOfTwo);
    ~ControlStateRing();

    /** Any thread. Takes a ticket from the counter only when a slot was claimed. */
    bool push (const ControlState& state, std::atomic<uint64_t>& ticketCounter);

    /** Consumer thread only: the oldest published state, with its ticket. */
    bool pop (uint64_t& ticket, std::optional<ControlState>& state);

    int getCapacity() const noexcept { return (int) capacity; }

private:
    struct Slot
    {
        std::atomic<uint64_t> sequence { 0 };
        uint64_t ticket = 0;
        alignas (ControlState) unsigned char storage[sizeof (ControlState)];

        ControlState& state() noexcept { return *std::launder (reinterpret_cast<ControlState*> (storage)); }
    };

    const uint64_t capacity;
    const uint64_t mask;
    std::unique_ptr<Slot[]> slots;
    alignas (64) std::atomic<uint64_t> writePosition { 0 };
    alignas (64) uint64_t readPosition = 0;
};
} // namespace control
