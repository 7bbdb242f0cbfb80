#pragma once

#include "engine/session/AutopilotEventQueue.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace quelbrane_engine
{
class AutopilotGrid;

/** A pattern the autopilot plays the main grid with: at each step of the beat clock it
    decides which pads start and stop, and leaves those decisions as events for the
    message thread, which launches the pads. Subclasses decide in `step`; this base keeps
    the grid's size, the per-row shortest quantise lengths, the two event queues and the
    requests the message thread carries out (stop the grid, stop the non-LOOP pads, drop
    the events it holds).

    Owned by the autopilot (Autopilot), made by the session.

    Threads:
    - `start`, `stop`, `advance` (and with it `step`), `setAdvanceBeats`,
      `setMaxPlayingPads` and `swapQueuesIfReady` run only while the session's block lock
      is held: on the audio thread inside a block, or on another thread that took the lock.
      So they never overlap each other, and they allocate nothing.
    - `popEvent` and the `take...Request` calls run on the message thread (the relay).
    - Hand-off of the queues: the block side writes only queues[writeIndex], the message
      thread reads only queues[readIndex]. `swapQueuesIfReady` exchanges the roles only
      after reading `readQueueDrained` true (acquire: the message thread's last pops
      happened before), publishes the new read index and then clears the flag (release: the
      events written happened before). `popEvent` reads nothing while the flag is true and
      sets it (release) when it finds its queue empty. So each queue has one owner at a
      time and the message thread always empties one queue before it is handed the next.
    - The requests are atomic flags raised by the block side and cleared by the message
      thread that carries them out. While the drop request is raised nothing is handed and
      `popEvent` delivers nothing (it looks again after its pop, for a stop on another
      thread in between); the relay empties the read queue before it clears the request. */
class AutopilotModel
{
public:
    using Event = AutopilotEvent;

    /** The largest grid a model handles (N). */
    static constexpr int maxGridSize = 10;
    /** Free room a step needs in the write queue: the most any model writes in one step
        (a line of stops and a line of starts; Random's history, kept across restarts, plus
        one start). */
    static constexpr int stepRoom = 2 * maxGridSize;
    /** Play mode of pads the autopilot's stop leaves playing. */
    static constexpr int loopPlayMode = 0;
    /** Quantise index of the stop of the whole grid at start. */
    static constexpr int stopAllQuantizeIndex = 6;
    /** Quantise index of the non-LOOP pads' stop at stop. */
    static constexpr int stopQuantizeIndex = 4;

    AutopilotModel (juce::String modelName, AutopilotGrid& grid);
    virtual ~AutopilotModel() = default;

    AutopilotModel (const AutopilotModel&) = delete;
    AutopilotModel& operator= (const AutopilotModel&) = delete;

    /** Called at start when the grid holds a loaded pad. Empty in the base. */
    virtual void reset() {}
    /** Called at stop of an active model. Empty in the base. */
    virtual void stopped() {}
    /** One step at a new clock position (beats). */
    virtual void step (double position) = 0;

    /** Takes the loaded grid's size and the rows' shortest quantise lengths; a grid without
        a loaded pad leaves the model idle until the next start. */
    void start (double newAdvanceBeats);
    /** Asks the message thread to stop every non-LOOP pad and to drop the events it holds. */
    void stop();
    /** Steps at a position that differs from the last one; nothing while idle. A position
        whose worst-case step would not fit into the write queue waits (it is not stored),
        so no decision is ever dropped. */
    void advance (double position);
    void setAdvanceBeats (double beats) noexcept { advanceBeats = beats; }
    void setMaxPlayingPads (int count) noexcept { maxPlayingPads = count; }

    const juce::String& getName() const noexcept { return name; }
    double getAdvanceBeats() const noexcept { return advanceBeats; }
    int getMaxPlayingPads() const noexcept { return maxPlayingPads; }
    /** Whether the last start found no loaded pad (or no start happened). */
    bool isIdle() const noexcept { return noPads.load (std::memory_order_acquire); }
    /** The grid's size taken at the last start. Any thread. */
    int getColumns() const noexcept { return columns.load (std::memory_order_relaxed); }
    int getRows() const noexcept { return rows.load (std::memory_order_relaxed); }
    /** The shortest quantise length (beats) of a row's pads; 0 for a row outside 0..N - 1. */
    double getRowMinimumQuantize (int row) const noexcept;
    /** Events written and not yet handed to the message thread. Block side. */
    int getPendingEventCount() const noexcept { return queues[static_cast<std::size_t> (writeIndex)].size(); }

    /** Hands the written events to the message thread once it has emptied the last ones.
        Block side. */
    bool swapQueuesIfReady() noexcept;
    /** The oldest handed event; false (and the queue reported drained) when none is left.
        Message thread. */
    bool popEvent (Event& event) noexcept;
    /** Each answers whether the request was raised and clears it. Message thread. */
    bool takeStopAllRequest() noexcept { return stopAllRequest.exchange (false, std::memory_order_acq_rel); }
    bool takeStopNonLoopRequest() noexcept { return stopNonLoopRequest.exchange (false, std::memory_order_acq_rel); }
    /** When a stop asked for it, drops every event handed to the message thread and only
        then clears the request (no hand-off happens while it is raised, so nothing of a
        later run is dropped); answers whether it was asked. Message thread. */
    bool carryOutDiscardRequest() noexcept;

    /** The length in beats of a quantise index (index 11 and outside 0..11: 0). */
    static double quantizeLength (int quantizeIndex) noexcept;

protected:
    /** Appends to the write queue. Block side; `advance` made room for a whole step. */
    void pushEvent (int column, int row, bool play, int quantizeIndex) noexcept;
    bool isPadLoaded (int column, int row) const noexcept;
    AutopilotGrid& getGrid() const noexcept { return grid; }

private:
    double advanceBeats = 8.0;
    int maxPlayingPads = 2;
    const juce::String name;
    double lastPosition = -1.0;
    std::array<AutopilotEventQueue, 2> queues;
    int writeIndex = 0;
    std::atomic<int> readIndex { 1 };
    std::atomic<bool> readQueueDrained { true };
    std::array<double, maxGridSize> rowMinimumQuantize {};
    // Written at start (block side); the relay reads them for the stop of non-LOOP pads.
    std::atomic<int> rows { 0 };
    std::atomic<int> columns { 0 };
    std::atomic<bool> noPads { true };
    std::atomic<bool> stopAllRequest { false };
    std::atomic<bool> stopNonLoopRequest { false };
    std::atomic<bool> discardReadQueue { false };
    AutopilotGrid& grid;
};
} // namespace quelbrane_engine
