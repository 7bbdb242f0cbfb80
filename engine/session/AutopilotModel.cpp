#include "engine/session/AutopilotModel.h"

#include "audio_engine/clocks/BeatClock.h"
#include "engine/session/AutopilotGrid.h"

#include <cmath>

namespace quelbrane_engine
{
namespace
{
constexpr double autopilotSamePositionTolerance = 2.220446049250313e-16;
} // namespace

AutopilotModel::AutopilotModel (juce::String modelName, AutopilotGrid& gridToPlay) : name (std::move (modelName)), grid (gridToPlay) {}

double AutopilotModel::quantizeLength (int quantizeIndex) noexcept
{
    return clocks::getQuantizeBeats (quantizeIndex);
}

double AutopilotModel::getRowMinimumQuantize (int row) const noexcept
{
    if (row < 0 || row >= maxGridSize)
        return 0.0;
    return rowMinimumQuantize[static_cast<std::size_t> (row)];
}

void AutopilotModel::start (double newAdvanceBeats)
{
    advanceBeats = newAdvanceBeats;
    rowMinimumQuantize.fill (0.0);

    const int newColumns = juce::jlimit (0, maxGridSize, grid.getGridColumns());
    const int newRows = juce::jlimit (0, maxGridSize, grid.getGridRows());
    columns.store (newColumns, std::memory_order_relaxed);
    rows.store (newRows, std::memory_order_relaxed);

    bool none = true;
    for (int column = 0; column < newColumns; ++column)
    {
        for (int row = 0; row < newRows; ++row)
        {
            if (! grid.hasGridPad (column, row))
                break;
            const int quantizeIndex = grid.getGridPadQuantizeIndex (column, row);
            const double length = quantizeIndex == clocks::quantizeNone ? 1.0 : quantizeLength (quantizeIndex);
            auto& shortest = rowMinimumQuantize[static_cast<std::size_t> (row)];
            if (shortest == 0.0 || shortest >= length)
                shortest = length;
            if (grid.isGridPadLoaded (column, row))
                none = false;
        }
    }
    noPads.store (none, std::memory_order_release);

    if (! none)
    {
        reset();
        stopAllRequest.store (true, std::memory_order_release);
    }
}

void AutopilotModel::stop()
{
    if (noPads.load (std::memory_order_acquire))
        return;
    stopped();
    // The launches and the emptying of the read queue belong to the message thread: the
    // relay carries both out, in that order, before anything handed later.
    stopNonLoopRequest.store (true, std::memory_order_release);
    discardReadQueue.store (true, std::memory_order_release);
    // What this run wrote and has not handed yet is dropped here: the write queue is the
    // block side's own, and a later hand-off would deliver it after the drop.
    queues[static_cast<std::size_t> (writeIndex)].clear();
    lastPosition = -1.0;
}

void AutopilotModel::advance (double position)
{
    if (noPads.load (std::memory_order_acquire))
        return;
    if (std::abs (position - lastPosition) <= autopilotSamePositionTolerance)
        return;
    // Without room for the largest step of any model the step waits for the message thread
    // to take the queue; the position is not stored, so the next block steps again.
    if (queues[static_cast<std::size_t> (writeIndex)].getFreeSpace() < stepRoom)
        return;
    lastPosition = position;
    step (position);
}

void AutopilotModel::pushEvent (int column, int row, bool play, int quantizeIndex) noexcept
{
    queues[static_cast<std::size_t> (writeIndex)].push ({ column, row, play, quantizeIndex });
}

bool AutopilotModel::isPadLoaded (int column, int row) const noexcept
{
    return grid.isGridPadLoaded (column, row);
}

bool AutopilotModel::swapQueuesIfReady() noexcept
{
    // Acquire: the message thread's pops of the read queue happened before this.
    if (! readQueueDrained.load (std::memory_order_acquire))
        return false;
    // Until the relay has dropped what an earlier stop left, nothing new is handed: it
    // would be dropped with it.
    if (discardReadQueue.load (std::memory_order_acquire))
        return false;
    if (queues[static_cast<std::size_t> (writeIndex)].isEmpty())
        return false;
    const int handed = writeIndex;
    writeIndex = 1 - writeIndex;
    readIndex.store (handed, std::memory_order_relaxed);
    // Release: the events written and the new read index are seen by the message thread
    // once it reads the flag false.
    readQueueDrained.store (false, std::memory_order_release);
    return true;
}

bool AutopilotModel::popEvent (Event& event) noexcept
{
    // A stop since the hand-off: what is left belongs to the old run and is dropped by the
    // relay's next round, never delivered.
    if (discardReadQueue.load (std::memory_order_acquire))
        return false;
    if (readQueueDrained.load (std::memory_order_acquire))
        return false;
    auto& queue = queues[static_cast<std::size_t> (readIndex.load (std::memory_order_relaxed))];
    if (queue.pop (event))
    {
        // A stop on another thread between the first look and the pop: the event belongs to
        // the stopped run (nothing is handed while the request is raised), so it is dropped.
        return ! discardReadQueue.load (std::memory_order_acquire);
    }
    readQueueDrained.store (true, std::memory_order_release);
    return false;
}

bool AutopilotModel::carryOutDiscardRequest() noexcept
{
    if (! discardReadQueue.load (std::memory_order_acquire))
        return false;
    if (! readQueueDrained.load (std::memory_order_acquire))
    {
        queues[static_cast<std::size_t> (readIndex.load (std::memory_order_relaxed))].clear();
        readQueueDrained.store (true, std::memory_order_release);
    }
    // Cleared last (release): the block side hands nothing while the request is raised, so
    // the queue emptied above cannot hold anything of a run started after the stop.
    discardReadQueue.store (false, std::memory_order_release);
    return true;
}
} // namespace quelbrane_engine
