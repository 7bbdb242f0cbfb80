/*
 * Turns clock positions into line changes. A step looks up the row at position plus offset,
 * searches on for a row with a loaded pad, then queues the old row's stops before the new row's
 * starts. currentLine and offset carry the run from step to step. The bounce variant replaces only
 * the row rules.
 */
#include "engine/session/AutopilotModelLine.h"

#include "engine/session/AutopilotGrid.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quelbrane_engine
{
namespace
{
// The remainder takes the sign of the value, so a negative one is shifted into range: -1 with
// divisor 4 gives 3. A grid without rows gives 0.
int autopilotLineModulo (std::int64_t value, int divisor) noexcept
{
    if (divisor <= 0)
        return 0;
    const auto rest = value % divisor;
    return static_cast<int> (rest < 0 ? rest + divisor : rest);
}

std::int64_t autopilotLineStepIndex (double beats, double stepLength) noexcept
{
    return static_cast<std::int64_t> (beats / stepLength);
}
} // namespace

AutopilotModelLine::AutopilotModelLine (AutopilotGrid& gridToPlay, std::int64_t seed, juce::String modelName)
    : AutopilotModel (std::move (modelName), gridToPlay), random (seed)
{
}

void AutopilotModelLine::step (double position)
{
    // A step length of 0 or less would divide by zero: the last valid one stays.
    if (getAdvanceBeats() > 0.0)
        stepLength = getAdvanceBeats();

    const int columns = getColumns();
    // Skipping lines without a loaded pad: every line of Lines is met within rows skips and
    // every one of Bounce Lines within 2 x rows; when none holds a loaded pad (pads emptied
    // while running) the offset is put back and the next position tries again.
    const int maxSkips = 2 * std::max (1, getRows());
    const double startOffset = offset;
    std::array<int, maxGridSize> candidates {};
    int candidateCount = 0;
    int line = -1;
    for (int attempt = 0;; ++attempt)
    {
        line = lineIndexAt (position + offset);
        // A search that skips round to the current row ends here too: no events are written, and
        // the skips added so far stay in offset.
        if (line == currentLine)
            return;
        candidateCount = 0;
        for (int column = 0; column < columns; ++column)
            if (isPadLoaded (column, line))
                candidates[static_cast<std::size_t> (candidateCount++)] = column;
        if (candidateCount > 0)
            break;
        if (attempt + 1 >= maxSkips)
        {
            offset = startOffset;
            return;
        }
        offset += stepLength;
    }

    if (currentLine != -1)
        for (int column = 0; column < columns; ++column)
            pushEvent (column, currentLine, false, launchQuantizeIndex);

    std::array<int, maxGridSize> picks {};
    int pickCount = 0;
    // Draws without repeats by closing the gap: taking index 1 of columns 0, 2, 5 leaves 0, 5. A
    // maximum of 0 starts nothing, yet the line still changes.
    while (pickCount < getMaxPlayingPads() && candidateCount > 0)
    {
        const int index = random.nextInt (candidateCount);
        picks[static_cast<std::size_t> (pickCount++)] = candidates[static_cast<std::size_t> (index)];
        std::copy (candidates.begin() + index + 1, candidates.begin() + candidateCount, candidates.begin() + index);
        --candidateCount;
    }
    for (int i = 0; i < pickCount; ++i)
        pushEvent (picks[static_cast<std::size_t> (i)], line, true, launchQuantizeIndex);

    currentLine = line;
}

int AutopilotModelLine::linesIndexAt (double position) const noexcept
{
    double lead = 0.0;
    if (currentLine != -1)
    {
        // Once a line is current, the change comes early by this lead. It must stay below one
        // step, or the row would run a whole step ahead: a 1-beat step with a longer lead uses
        // 0.5.
        lead = quantizeLength (std::max (0, launchQuantizeIndex - 1));
        if (lead >= stepLength)
            lead = stepLength / 2.0;
    }
    return autopilotLineModulo (autopilotLineStepIndex (lead + position, stepLength), getRows());
}

int AutopilotModelLine::lineIndexAt (double position)
{
    return linesIndexAt (position);
}

int AutopilotModelLine::nextLine()
{
    const int rows = getRows();
    return rows > 0 ? (currentLine + 1) % rows : 0;
}

//==============================================================================
AutopilotModelLineBounce::AutopilotModelLineBounce (AutopilotGrid& gridToPlay, std::int64_t seed)
    : AutopilotModelLine (gridToPlay, seed, "Bounce Lines")
{
}

int AutopilotModelLineBounce::lineIndexAt (double position)
{
    const int rows = getRows();
    // One row has no way back up (its period 2 x rows - 2 is 0): Lines' rule keeps row 0.
    if (rows < 2)
        return linesIndexAt (position);
    const double lead = getCurrentLine() == -1 ? 0.0 : getRowMinimumQuantize (nextLine()) / 2.0;
    const int period = 2 * rows - 2;
    // With 4 rows the period is 6, and r from 0 to 5 gives rows 0, 1, 2, 3, 2, 1.
    const int r = autopilotLineModulo (static_cast<std::int64_t> ((lead + position) / getStepLength()), period);
    return r < rows ? r : period - r;
}

// Changes state: it flips goingDown at either end, and lineIndexAt calls it on each lookup once a
// row is current. Repeated calls still agree: with 4 rows, row 3 gives 2 before and after the
// flip.
int AutopilotModelLineBounce::nextLine()
{
    const int rows = getRows();
    if (rows < 2)
        return AutopilotModelLine::nextLine();
    const int current = getCurrentLine();
    if (goingDown)
    {
        if (current + 1 < rows)
            return current + 1;
        goingDown = false;
        return std::max (0, current - 1);
    }
    if (current - 1 >= 0)
        return current - 1;
    goingDown = true;
    return std::min (current + 1, rows);
}
} // namespace quelbrane_engine
