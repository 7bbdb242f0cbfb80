/*
 * Carries control requests to the audio thread through atomics. A newer pad or preview request
 * overwrites the one waiting in its slot, while pad moves queue in a ring whose cells carry
 * sequence numbers that tell a writer whether a cell is free. The take methods empty a slot by
 * exchanging it with 0, so a request is acted on once.
 */
#include "engine/graph/processors/SessionRequestSlots.h"

namespace quelbrane_engine
{
SessionRequestSlots::SessionRequestSlots() noexcept
{
    // Sequence i marks cell i as free for position i. Were all left at 0, cell 1 would give a
    // writer a lag of -1 and look full.
    for (std::size_t i = 0; i < moves.size(); ++i)
        moves[i].sequence.store (i, std::memory_order_relaxed);
}

bool SessionRequestSlots::setPadPlayState (int column, int row, bool play, bool changed) noexcept
{
    if (column < 0)
        column = PadStateTable::firstDrumColumn;
    if (column >= PadStateTable::maxColumns || row < 0 || row >= PadStateTable::maxRows)
        return false;
    // writtenBit sets a stop request with nothing changed (4) apart from an empty slot (0).
    const auto bits = static_cast<std::uint8_t> (writtenBit | (play ? playBit : 0) | (changed ? changedBit : 0));
    padSlots[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)].store (bits, std::memory_order_relaxed);
    // Raised after the slot: a block that clears the flag before this store sees it set
    // again and takes the slot next time; one that clears it after sees the slot.
    padsWritten.store (true, std::memory_order_release);
    return true;
}

void SessionRequestSlots::flagPadStatesChanged() noexcept { refreshFlag.store (true, std::memory_order_release); }

void SessionRequestSlots::setPreview (bool play, bool immediate) noexcept
{
    // One word for the whole request, so the block never sees half of one.
    const auto bits = static_cast<std::uint8_t> (writtenBit | (play ? playBit : 0) | (immediate ? 0 : quantisedBit));
    previewSlot.store (bits, std::memory_order_release);
}

bool SessionRequestSlots::queuePadMove (const PadMoveRequest& request) noexcept
{
    auto position = moveTail.load (std::memory_order_relaxed);
    for (;;)
    {
        auto& cell = moves[static_cast<std::size_t> (position % moveCapacity)];
        const auto sequence = cell.sequence.load (std::memory_order_acquire);
        // At 0 the cell is free for this position; below 0 it still holds a move from the lap
        // before, so the ring is full; above 0 another writer has got ahead. With capacity N, cell
        // 0 goes from 0 to 1 when filled and to N when taken.
        const auto lag = static_cast<std::int64_t> (sequence - position);
        if (lag == 0)
        {
            // A failed exchange loads the current tail into position, so the loop retries from
            // there.
            if (moveTail.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                cell.request = request;
                cell.sequence.store (position + 1, std::memory_order_release);
                return true;
            }
        }
        else if (lag < 0)
        {
            return false;
        }
        else
        {
            position = moveTail.load (std::memory_order_relaxed);
        }
    }
}

void SessionRequestSlots::takePadStates (PadStateTable& table) noexcept
{
    if (refreshFlag.exchange (false, std::memory_order_acq_rel))
        table.setDirty (true);
    if (! padsWritten.exchange (false, std::memory_order_acq_rel))
        return;
    for (int column = 0; column < PadStateTable::maxColumns; ++column)
        for (int row = 0; row < PadStateTable::maxRows; ++row)
        {
            auto& slot = padSlots[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)];
            // The plain load spares empty slots the costlier exchange.
            if (slot.load (std::memory_order_relaxed) == 0)
                continue;
            const auto bits = slot.exchange (0, std::memory_order_relaxed);
            if ((bits & writtenBit) != 0)
                table.set (column, row, (bits & playBit) != 0, (bits & changedBit) != 0);
        }
}

bool SessionRequestSlots::takePreview (PreviewRequest& request) noexcept
{
    const auto bits = previewSlot.exchange (0, std::memory_order_acq_rel);
    if ((bits & writtenBit) == 0)
        return false;
    request.play = (bits & playBit) != 0;
    request.immediate = (bits & quantisedBit) == 0;
    return true;
}
} // namespace quelbrane_engine
