#pragma once

#include "engine/session/AutopilotModel.h"

#include <cstdint>

namespace quelbrane_engine
{
/** "Lines": plays the grid one row at a time, moving down a row at every step of the
    advance length. At each new line it stops every pad of the old line and starts up to the
    maximum number of playing pads, picked at random among the line's loaded pads; the line
    changes a little before each step boundary so that the launches, quantised to 4 beats,
    land on it. A line without a loaded pad is skipped (the offset moves one step further
    for the rest of the run); when no line holds one, the step ends without events and the
    next position tries again.

    Threads: as AutopilotModel (block side, no allocation). */
class AutopilotModelLine : public AutopilotModel
{
public:
    AutopilotModelLine (AutopilotGrid& grid, std::int64_t seed, juce::String modelName = "Lines");

    void step (double position) override;
    /** A new run starts from no line, so its first step launches the line it falls on
        even when the last run ended on that line. */
    void reset() override
    {
        offset = 0.0;
        currentLine = -1;
    }

    /** The row the line is on at a position (beats). */
    virtual int lineIndexAt (double position);
    /** The row after the current one. */
    virtual int nextLine();

    int getCurrentLine() const noexcept { return currentLine; }
    double getOffset() const noexcept { return offset; }

protected:
    double getStepLength() const noexcept { return stepLength; }
    /** Lines' rule: the step index modulo rows, lead added. */
    int linesIndexAt (double position) const noexcept;

private:
    double offset = 0.0;
    int currentLine = -1;
    double stepLength = 16.0;
    int launchQuantizeIndex = 6;
    juce::Random random;
};

/** "Bounce Lines": as Lines, but the rows are visited down and back up (0, 1, ...,
    rows - 1, rows - 2, ..., 1, 0, 1, ...); the lead before a boundary is half the next
    row's shortest quantise length. A grid of one row follows Lines' rule.

    Threads: as AutopilotModel. */
class AutopilotModelLineBounce final : public AutopilotModelLine
{
public:
    AutopilotModelLineBounce (AutopilotGrid& grid, std::int64_t seed);

    int lineIndexAt (double position) override;
    int nextLine() override;

    bool isGoingDown() const noexcept { return goingDown; }

private:
    bool goingDown = true;
};
} // namespace quelbrane_engine
