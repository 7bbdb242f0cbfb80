/*
 * Carries pad requests to the audio thread: wanted play states, pad moves and launches. The state
 * table and move queue are plain arrays without locking, so one thread must use them, while
 * launches cross threads through a single atomic head.
 */
#include "engine/graph/processors/SessionPadRequests.h"

namespace quelbrane_engine
{
bool PadStateTable::set (int column, int row, bool play, bool changed) noexcept
{
    if (column < 0)
        column = firstDrumColumn;
    if (column >= maxColumns || row < 0 || row >= maxRows)
        return false;
    at (column, row) = { static_cast<std::uint8_t> (play ? 1 : 0), static_cast<std::uint8_t> (changed ? 1 : 0) };
    dirty = true;
    return true;
}

bool PadMoveQueue::queue (const PadMoveRequest& request) noexcept
{
    auto& count = counts[static_cast<std::size_t> (front)];
    if (count >= capacity)
        return false;
    lists[static_cast<std::size_t> (front)][static_cast<std::size_t> (count)] = request;
    ++count;
    pending = true;
    return true;
}

void PadLaunchQueue::push (PadLaunchCommand& command) noexcept
{
    auto* first = head.load (std::memory_order_relaxed);
    // A failed exchange reloads first with the current head, so the link is rewritten on each try.
    // Release order makes the command's contents visible to the acquire in carryOutAll.
    do
        command.nextQueued = first;
    while (! head.compare_exchange_weak (first, &command, std::memory_order_release, std::memory_order_relaxed));
}

void PadLaunchQueue::carryOutAll() noexcept
{
    // The list holds the newest first: reversed, the commands run in the order pushed.
    PadLaunchCommand* oldestFirst = nullptr;
    // Taking the whole list leaves null behind, so a command pushed from here on waits for the
    // next call.
    for (auto* command = head.exchange (nullptr, std::memory_order_acquire); command != nullptr;)
    {
        auto* next = command->nextQueued;
        command->nextQueued = oldestFirst;
        oldestFirst = command;
        command = next;
    }
    while (oldestFirst != nullptr)
    {
        // Read before carrying out: from then on the owner may push the command again.
        auto* next = oldestFirst->nextQueued;
        oldestFirst->carryOut();
        oldestFirst = next;
    }
}
} // namespace quelbrane_engine
