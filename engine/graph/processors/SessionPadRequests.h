#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace quelbrane_engine
{
/** The play states the session wants for its pads, which the session audio processor
    applies at the start of its next block: one entry {state, changed} per pad, indexed by
    column and row. Columns 0..9 are grid columns; 10 and above are drumming-grid columns
    (a negative column counts as 10).

    Fixed size, so neither side allocates. Owned by the session audio processor and touched
    by the audio thread only: other threads' requests arrive through SessionRequestSlots,
    which the block copies in at its start, and row launches write it from inside the block. */
class PadStateTable
{
public:
    static constexpr int firstDrumColumn = 10;
    static constexpr int maxColumns = 20;
    static constexpr int maxRows = 10;

    struct Entry
    {
        std::uint8_t play = 0;
        std::uint8_t changed = 0;
    };

    /** Stores an entry and marks the table dirty; false (nothing stored) for a place
        outside the table. */
    bool set (int column, int row, bool play, bool changed) noexcept;

    Entry& at (int column, int row) noexcept { return entries[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)]; }
    const Entry& at (int column, int row) const noexcept { return entries[static_cast<std::size_t> (column)][static_cast<std::size_t> (row)]; }

    bool isDirty() const noexcept { return dirty; }
    void setDirty (bool on) noexcept { dirty = on; }

private:
    std::array<std::array<Entry, maxRows>, maxColumns> entries {};
    bool dirty = false;
};

/** A request to move the pad at one place to another (and the other one back). */
struct PadMoveRequest
{
    int sourceColumn = 0;
    int sourceRow = 0;
    int targetColumn = 0;
    int targetRow = 0;
};

/** Pad moves waiting for the audio thread: requests go into the front list; at the start of
    a block the audio thread exchanges front and back and drains the back list. Both lists
    have a fixed capacity, so nothing is allocated on either side; a full front list
    refuses further requests until the next block has taken it.

    Owned by the session audio processor and touched by the audio thread only: other
    threads' moves arrive through SessionRequestSlots, which the block copies in at its start. */
class PadMoveQueue
{
public:
    static constexpr int capacity = 64;

    /** Appends to the front list and raises pending; false when the list is full. */
    bool queue (const PadMoveRequest& request) noexcept;

    bool isPending() const noexcept { return pending; }

    /** Clears pending, exchanges the lists and hands every request of the new back list to
        apply, in order; the back list is empty afterwards. */
    template <typename Apply>
    void drain (Apply&& apply)
    {
        pending = false;
        std::swap (front, back);
        auto& list = lists[static_cast<std::size_t> (back)];
        const auto n = counts[static_cast<std::size_t> (back)];
        counts[static_cast<std::size_t> (back)] = 0;
        for (int i = 0; i < n; ++i)
            apply (list[static_cast<std::size_t> (i)]);
    }

    int getFrontCount() const noexcept { return counts[static_cast<std::size_t> (front)]; }

private:
    std::array<std::array<PadMoveRequest, capacity>, 2> lists {};
    std::array<int, 2> counts {};
    int front = 0;
    int back = 1;
    bool pending = false;
};

/** A launch of several pads that must take effect together: its requests are gathered
    off the audio thread, then the whole command is handed over at once and the audio
    thread carries it out at the start of one block, before any pad renders, so every pad
    it names takes its start, stop or quantised arming in that same block and on the
    same sample. The command is its owner's (preallocated); the queue only links it. */
class PadLaunchCommand
{
public:
    virtual ~PadLaunchCommand() = default;

    /** Carries out every request, in the order they were made, and gives the command
        back to its owner. The audio thread inside its block (or, where no block is
        coming, the thread that made the command). Never blocks, allocates nothing. */
    virtual void carryOut() noexcept = 0;

private:
    friend class PadLaunchQueue;
    // Written by the pushing thread before its compare-and-swap publishes the command,
    // read by the audio thread after its exchange takes the list.
    PadLaunchCommand* nextQueued = nullptr;
};

/** Launch commands on their way to the audio thread: an intrusive list whose head is one
    atomic pointer. Any control thread pushes with a compare-and-swap on the head (never
    waits, allocates nothing); the audio thread takes the whole list with one exchange at
    the start of a block and carries the commands out oldest first. A command is pushed
    again only after it has been carried out, and the audio thread never unlinks single
    commands, so the head is free of the ABA problem.

    Owned by the session audio processor; the commands' owners keep them alive while they
    are queued (they outlive the blocks). */
class PadLaunchQueue
{
public:
    /** Any thread. */
    void push (PadLaunchCommand& command) noexcept;
    /** Audio thread, at the start of a block. */
    void carryOutAll() noexcept;
    bool isEmpty() const noexcept { return head.load (std::memory_order_acquire) == nullptr; }

private:
    std::atomic<PadLaunchCommand*> head { nullptr };
};
} // namespace quelbrane_engine
