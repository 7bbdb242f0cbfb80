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
} // namespace quelbrane_engine
