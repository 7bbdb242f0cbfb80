#pragma once

#include <array>
#include <cstddef>

namespace quelbrane_engine
{
/** One pad launch decided by an autopilot model: start (play true) or stop the pad at
    (column, row) of the main grid, quantised by the quantise index. */
struct AutopilotEvent
{
    int column = 0;
    int row = 0;
    bool play = false;
    int quantizeIndex = 0;
};

/** A fixed-capacity first-in first-out list of autopilot events: it never allocates, so
    the audio thread may fill it.

    Not thread-safe by itself: each queue has one owner at a time (the thread holding the
    session's block lock writes one, the message thread reads the other), and ownership
    changes only through the model's hand-off, which orders the accesses (AutopilotModel). */
class AutopilotEventQueue
{
public:
    static constexpr int capacity = 256;

    /** False when full (the event is not stored). */
    bool push (const AutopilotEvent& event) noexcept
    {
        if (count == capacity)
            return false;
        events[static_cast<std::size_t> ((head + count) % capacity)] = event;
        ++count;
        return true;
    }

    /** Takes the oldest event; false when empty. */
    bool pop (AutopilotEvent& event) noexcept
    {
        if (count == 0)
            return false;
        event = events[static_cast<std::size_t> (head)];
        head = (head + 1) % capacity;
        --count;
        return true;
    }

    void clear() noexcept
    {
        head = 0;
        count = 0;
    }

    int size() const noexcept { return count; }
    int getFreeSpace() const noexcept { return capacity - count; }
    bool isEmpty() const noexcept { return count == 0; }

private:
    std::array<AutopilotEvent, capacity> events {};
    int head = 0;
    int count = 0;
};
} // namespace quelbrane_engine
