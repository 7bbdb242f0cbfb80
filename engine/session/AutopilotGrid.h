#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The main grid as the autopilot sees it: the loaded grid's size, the pads' media,
    quantise and play mode, a way to launch a pad, and the lock that keeps other threads
    out of a session block. The session implements it; model tests give a double. Only the
    loop grid (grid 0) is ever addressed, never the drumming grid.

    Threads:
    - The size and pad questions may be asked on any thread, the audio thread included:
      they read fixed structures and atomics, take no lock and allocate nothing.
    - `launchGridPad` runs on the message thread only (the autopilot's relay).
    - `getBlockLock` is held by every session block; other threads take it to change the
      autopilot's state between blocks. `isRenderingThread` answers whether the caller is
      inside a block (it holds the lock already). */
class AutopilotGrid
{
public:
    virtual ~AutopilotGrid() = default;

    /** N: the grid's fixed size (10, 8 in the video edition). */
    virtual int getGridCapacity() const noexcept = 0;
    /** The loaded grid's columns and rows (each at most N); 0 without a pack. */
    virtual int getGridColumns() const noexcept = 0;
    virtual int getGridRows() const noexcept = 0;
    /** Whether a pad exists at (column, row) of grid 0. */
    virtual bool hasGridPad (int column, int row) const noexcept = 0;
    /** Whether the pad at (column, row) exists and holds media. */
    virtual bool isGridPadLoaded (int column, int row) const noexcept = 0;
    /** Whether the pad at (column, row) exists and its media is still being loaded. */
    virtual bool isGridPadMediaLoading (int column, int row) const noexcept = 0;
    /** The pad's quantise index (11 none); 11 without a pad. */
    virtual int getGridPadQuantizeIndex (int column, int row) const noexcept = 0;
    /** The pad's play mode (0 LOOP); -1 without a pad. */
    virtual int getGridPadPlayMode (int column, int row) const noexcept = 0;
    /** Sets the pad's target state and launches it quantised; nothing without a pad.
        Message thread. */
    virtual void launchGridPad (int column, int row, bool play, int quantizeIndex) = 0;

    virtual juce::CriticalSection& getBlockLock() = 0;
    virtual bool isRenderingThread() const noexcept = 0;
};
} // namespace quelbrane_engine
