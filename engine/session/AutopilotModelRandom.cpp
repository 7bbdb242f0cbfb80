/*
 * Draws pads from a pool and records them in a history, oldest first. Drawn pads are not put back;
 * the pool is refilled from loaded pads outside the history only once it is empty. Stops for
 * history entries beyond the maximum are queued before the new start.
 */
#include "engine/session/AutopilotModelRandom.h"

#include <algorithm>

namespace quelbrane_engine
{
AutopilotModelRandom::AutopilotModelRandom (AutopilotGrid& gridToPlay, std::int64_t seed) : AutopilotModel ("Random", gridToPlay), random (seed) {}

void AutopilotModelRandom::reset()
{
    lastBeat = -1;
    launchQuantizeIndex = 4;
}

bool AutopilotModelRandom::isInHistory (int column, int row) const noexcept
{
    for (int i = 0; i < historyCount; ++i)
        if (history[static_cast<std::size_t> (i)].column == column && history[static_cast<std::size_t> (i)].row == row)
            return true;
    return false;
}

void AutopilotModelRandom::refillAvailable() noexcept
{
    availableCount = 0;
    const int columns = getColumns();
    const int rows = getRows();
    for (int column = 0; column < columns; ++column)
        for (int row = 0; row < rows; ++row)
            if (isPadLoaded (column, row) && ! isInHistory (column, row))
                available[static_cast<std::size_t> (availableCount++)] = { column, row };
}

void AutopilotModelRandom::step (double position)
{
    if (getAdvanceBeats() > 0.0)
        interval = static_cast<int> (getAdvanceBeats());
    if (interval <= 0)
        interval = 4;

    // Looks ahead by the launch's quantise length. With an interval of 4, beats 8 and 12 pass but
    // 9 does not, unless it is the first since reset; a sum of 8.5 is still beat 8.
    const int beat = static_cast<int> (quantizeLength (launchQuantizeIndex) + position);
    if (beat % interval != 0 && lastBeat != -1)
        return;
    if (beat == lastBeat)
        return;
    lastBeat = beat;

    if (availableCount == 0)
        refillAvailable();
    // Also the case when the history holds every loaded pad. The beat is already stored, so the
    // next try waits for the next interval.
    if (availableCount == 0)
        return;

    const int index = random.nextInt (availableCount);
    const Place picked = available[static_cast<std::size_t> (index)];
    std::copy (available.begin() + index + 1, available.begin() + availableCount, available.begin() + index);
    --availableCount;

    const auto sameColumn = std::find_if (history.begin(), history.begin() + historyCount,
                                          [&picked] (const Place& place) { return place.column == picked.column; });
    // The column's earlier entry leaves without a stop event. With a maximum of 2 and columns 0
    // and 1 in the history, a pick in column 0 stops nothing; one in column 2 stops the oldest.
    if (sameColumn != history.begin() + historyCount)
    {
        std::copy (sameColumn + 1, history.begin() + historyCount, sameColumn);
        --historyCount;
    }
    history[static_cast<std::size_t> (historyCount++)] = picked;

    while (historyCount > std::max (0, getMaxPlayingPads()))
    {
        const Place oldest = history.front();
        std::copy (history.begin() + 1, history.begin() + historyCount, history.begin());
        --historyCount;
        pushEvent (oldest.column, oldest.row, false, launchQuantizeIndex);
    }
    pushEvent (picked.column, picked.row, true, launchQuantizeIndex);
}
} // namespace quelbrane_engine
