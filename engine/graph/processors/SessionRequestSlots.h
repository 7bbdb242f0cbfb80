#pragma once

#include "engine/graph/processors/SessionPadRequests.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace quelbrane_engine
{
/** The requests that control threads leave for the session audio processor's next block,
    held in atomic slots so that neither side takes a lock:

    - one play-state slot per pad of the pad-state table (the last request before a block
      wins, as the table's own entries do) and one flag that asks the block to read the
      focused pad's activity afresh;
    - one preview slot (the last request wins);
    - a bounded ring of pad moves, kept in the order they were asked for.

    Writers are any threads (message, MIDI, network, loader, and the audio thread itself
    when the session answers a pad move); the reader is the audio thread alone, at the
    start of its block (`takePadStates`, `takePreview`, `takePadMoves`), which copies what
    it finds into the processor's own state. Fixed size: nothing allocates on either side.

        // any thread
        slots.setPadPlayState (2, 0, true, true);
        // audio thread, at the block start
        slots.takePadStates (padStates); */
class SessionRequestSlots
{
public:
    static constexpr int moveCapacity = PadMoveQueue::capacity;

    struct PreviewRequest
    {
        bool play = false;
        bool immediate = false;
    };

    SessionRequestSlots() noexcept;
    SessionRequestSlots (const SessionRequestSlots&) = delete;
    SessionRequestSlots& operator= (const SessionRequestSlots&) = delete;

    /** Column < 0 counts as the first drum column. False (nothing stored) for a place
        outside the pad-state table. */
    bool setPadPlayState (int column, int row, bool play, bool changed) noexcept;
    void flagPadStatesChanged() noexcept;
    void setPreview (bool play, bool immediate) noexcept;
    /** False when the ring is full (the move is dropped). */
    bool queuePadMove (const PadMoveRequest& request) noexcept;

    /** Audio thread: stores every pad request made since the last call into table (which
        marks it dirty) and marks it dirty for a flag raised meanwhile. */
    void takePadStates (PadStateTable& table) noexcept;
    /** Audio thread: true, with the latest request, when one came since the last call. */
    bool takePreview (PreviewRequest& request) noexcept;
    /** Audio thread: hands every queued move to apply, oldest first; moves queued while it
        runs (by apply itself) wait for the next call. */
    template <typename Apply>
    void takePadMoves (Apply&& apply)
    {
        const auto end = moveTail.load (std::memory_order_acquire);
        for (auto position = moveHead; position != end; ++position)
        {
            auto& cell = moves[static_cast<std::size_t> (position % moveCapacity)];
            // A writer has claimed this place but not yet filled it: it and the later ones
            // wait for the next block, so the order holds.
            if (cell.sequence.load (std::memory_order_acquire) != position + 1)
                break;
            const auto request = cell.request;
            cell.sequence.store (position + moveCapacity, std::memory_order_release);
            moveHead = position + 1;
            apply (request);
        }
    }

private:
    // A pad slot's bits: written marks a request not yet taken.
    static constexpr std::uint8_t playBit = 1, changedBit = 2, writtenBit = 4;
    static constexpr std::uint8_t quantisedBit = 2, stopFlagBit = 4;

    std::array<std::array<std::atomic<std::uint8_t>, PadStateTable::maxRows>, PadStateTable::maxColumns> padSlots {};
    std::atomic<bool> padsWritten { false };
    std::atomic<bool> refreshFlag { false };
    std::atomic<std::uint8_t> previewSlot { 0 };

    // Writers to the audio thread: a bounded ring with one sequence number per cell
    // (Vyukov's queue). A writer claims a place by advancing the tail with a
    // compare-exchange, fills the cell and publishes it through its sequence; the reader
    // takes published cells in order and hands each back through its sequence.
    struct MoveCell
    {
        std::atomic<std::uint64_t> sequence { 0 };
        PadMoveRequest request;
    };
    std::array<MoveCell, moveCapacity> moves;
    std::atomic<std::uint64_t> moveTail { 0 };
    std::uint64_t moveHead = 0; // the audio thread's alone
};
} // namespace quelbrane_engine
