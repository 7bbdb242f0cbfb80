#pragma once

#include "foundation/core/RealtimeChecks.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

namespace core
{
/** The block count of one render context (an audio callback, a processor, a source
    socket), by which other threads learn that the audio thread has moved on.

    The audio thread wraps each block in a ScopedBlock, so the count is odd while a block
    renders and even between blocks. Objects reach the audio thread through pointers that it
    loads inside a block; whoever replaces such a pointer takes a ticket after the store,
    and once `hasMovedPast` (ticket) holds, no block can still use what the pointer showed
    before: either no block was running when the ticket was taken (the next one loads the
    new pointer), or the block that was running has ended.

    Audio side: two atomic increments per block, no lock, no allocation. One thread renders
    the context at a time, as juce::AudioSource requires; any thread may take tickets.

    Memory orderings (the C++ model's, not a processor's: the program also runs on arm64,
    where an acquire load may be satisfied before an earlier store or read-modify-write
    of the same thread has become visible):
    - The replacing store, the ticket, the block's start and the audio thread's load of the
      pointer are all sequentially consistent (`publish`, `takeTicket`, ScopedBlock and
      `read`). This is the store-buffering pattern: each side writes one location and then
      reads the other's, and only a single total order over all four guarantees that the
      ticket sees the block running or the block sees the new pointer. With a release store
      or an acquire load on either side both may read the old values, and the replaced
      object would be deleted under a block that still uses it.
    - The block's end is a release (part of its sequentially consistent increment) and
      `hasMovedPast` loads with acquire: every use of the old object in the block happens
      before a delete that follows a true answer.
    A pointer published through another atomic (a generation count that tells the audio
    thread to load it) needs the same: that count's increment and its load inside the block
    are sequentially consistent, and the pointer may then be stored before it with release
    and loaded after it with acquire.

        core::RenderEpoch epoch;
        // audio thread
        const core::RenderEpoch::ScopedBlock block (epoch);
        core::RenderEpoch::read (current)->render (...);
        // message thread
        core::RenderEpoch::publish (current, replacement);
        const auto ticket = epoch.takeTicket(); */
class RenderEpoch
{
public:
    using Ticket = std::uint64_t;

    class ScopedBlock
    {
    public:
        explicit ScopedBlock (RenderEpoch& e) noexcept : epoch (e) { epoch.count.fetch_add (1, std::memory_order_seq_cst); }
        ~ScopedBlock() { epoch.count.fetch_add (1, std::memory_order_seq_cst); }
        ScopedBlock (const ScopedBlock&) = delete;
        ScopedBlock& operator= (const ScopedBlock&) = delete;

    private:
        RenderEpoch& epoch;
    };

    RenderEpoch() = default;
    RenderEpoch (const RenderEpoch&) = delete;
    RenderEpoch& operator= (const RenderEpoch&) = delete;

    /** The replacing store of a pointer the audio thread loads inside its blocks. */
    template <typename Pointer>
    static void publish (std::atomic<Pointer>& slot, Pointer replacement) noexcept
    {
        slot.store (replacement, std::memory_order_seq_cst);
    }

    /** The audio thread's load of such a pointer, inside a ScopedBlock. */
    template <typename Pointer>
    static Pointer read (const std::atomic<Pointer>& slot) noexcept
    {
        return slot.load (std::memory_order_seq_cst);
    }

    /** Taken after the replacing store: sequentially consistent with the block's start, so
        either this sees the block running or the block sees the new pointer. */
    Ticket takeTicket() const noexcept { return count.load (std::memory_order_seq_cst); }

    /** True when no block that may have seen the replaced object is still running. The
        acquire pairs with the block's end, so its uses happen before the caller's delete. */
    bool hasMovedPast (Ticket ticket) const noexcept
    {
        return (ticket & 1) == 0 || count.load (std::memory_order_acquire) != ticket;
    }

private:
    std::atomic<Ticket> count { 0 };
};

/** Objects that the audio thread may still be using after they were replaced: each waits
    here until the render context's epoch has moved past it, and is then deleted off the
    audio thread. This is the one hand-back path for replaced sources, readers, filters and
    processors: build the new object on the message thread, store its pointer where the
    audio thread picks it up at its next block, and retire the old one.

    retire and collect belong to non-audio threads (they lock a mutex among themselves and
    delete); the audio thread only marks its blocks on the epoch. An object retired between
    blocks is deleted at once; one retired while a block runs waits for the next retire,
    collect (the owner's message-thread timer or asynchronous update) or the destructor.
    The epoch must outlive this object, and the owner destroys it only once the audio
    thread no longer renders the context (everything still waiting is deleted then). */
class RetiredObjects
{
public:
    explicit RetiredObjects (const RenderEpoch& epoch) noexcept : epoch (epoch) {}
    ~RetiredObjects();
    RetiredObjects (const RetiredObjects&) = delete;
    RetiredObjects& operator= (const RetiredObjects&) = delete;

    /** Call after the pointer that showed the object to the audio thread was replaced.
        The deleter runs (on this thread or a later collector's) once that is safe. */
    template <typename Object, typename Deleter>
    void retire (std::unique_ptr<Object, Deleter> object)
    {
        jassert (! isRealtimeThread());
        if (object == nullptr)
            return;
        const auto ticket = epoch.takeTicket();
        if (epoch.hasMovedPast (ticket))
        {
            object.reset();
            collect();
            return;
        }
        add (std::make_unique<Holder<Object, Deleter>> (ticket, std::move (object)));
    }

    /** Deletes every object the audio thread has moved past; answers how many still wait. */
    int collect();

    int getNumWaiting() const;

private:
    struct Retired
    {
        explicit Retired (RenderEpoch::Ticket t) noexcept : ticket (t) {}
        virtual ~Retired() = default;
        RenderEpoch::Ticket ticket;
    };

    template <typename Object, typename Deleter>
    struct Holder final : Retired
    {
        Holder (RenderEpoch::Ticket t, std::unique_ptr<Object, Deleter> o) : Retired (t), object (std::move (o)) {}
        std::unique_ptr<Object, Deleter> object;
    };

    void add (std::unique_ptr<Retired>);

    const RenderEpoch& epoch;
    mutable CheckedMutex lock;
    std::vector<std::unique_ptr<Retired>> waiting;
};
} // namespace core
