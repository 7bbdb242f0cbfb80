#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace quelbrane_engine
{
/** A drum pad hit waiting for its time stamp. */
struct DrumHit
{
    std::int32_t padIndex = 0;
    bool pressed = false;
};

/** A bounded queue of hits from any number of threads (message, MIDI, audio) to one reader,
    the audio thread. Neither side blocks or allocates: each slot carries a sequence number
    that a writer claims by compare-and-swap on the write position, and publishes with a
    release store that the reader's acquire load pairs with, so a hit is read whole and
    only once. A full queue refuses the hit. */
template <std::size_t capacity>
class HitQueue
{
    static_assert ((capacity & (capacity - 1)) == 0, "capacity must be a power of two");

public:
    HitQueue()
    {
        for (std::size_t i = 0; i < capacity; ++i)
            cells[i].sequence.store (i, std::memory_order_relaxed);
    }

    /** Any thread. False when the queue is full. */
    bool push (const DrumHit& hit)
    {
        std::size_t position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            Cell& cell = cells[position & mask];
            const std::size_t sequence = cell.sequence.load (std::memory_order_acquire);
            const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);
            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    cell.hit = hit;
                    cell.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = writePosition.load (std::memory_order_relaxed);
        }
    }

    /** The reading thread only: whether a hit waits to be popped. */
    bool hasWaiting() const noexcept { return cells[readPosition & mask].sequence.load (std::memory_order_acquire) == readPosition + 1; }

    /** The reading thread only. False when nothing waits. */
    bool pop (DrumHit& hit)
    {
        Cell& cell = cells[readPosition & mask];
        if (cell.sequence.load (std::memory_order_acquire) != readPosition + 1)
            return false;
        hit = cell.hit;
        cell.sequence.store (readPosition + capacity, std::memory_order_release);
        ++readPosition;
        return true;
    }

private:
    static constexpr std::size_t mask = capacity - 1;

    struct Cell
    {
        std::atomic<std::size_t> sequence { 0 };
        DrumHit hit;
    };

    std::array<Cell, capacity> cells;
    std::atomic<std::size_t> writePosition { 0 };
    std::size_t readPosition = 0;
};
} // namespace quelbrane_engine
