#pragma once

#include <cstddef>

namespace kelt
{
/** Where the memory of the kit's posted messages (MessageListener::Message and
    every class derived from it) comes from.

    Without an installed factory a message takes its memory from the heap. A
    program that posts many messages installs one, for example a pool that
    recycles blocks, and from then on every message made takes its block from it
    and gives it back there when it is deleted:

        static quelbrane_program::MessageMemoryPoolFactory pool;
        kelt::MessageMemoryFactory::install (&pool);
        ...
        kelt::MessageMemoryFactory::install (nullptr);   // before the factory goes

    JUCE's own messages (async updates, callAsync, timers) are allocated inside
    JUCE, which offers no hook for it: they keep using the heap.

    Every block a factory hands out must be one that `::operator delete` can free
    (`::operator new` of exactly the asked size), so that a message made before
    the factory was installed, or still alive when it was taken out, is simply
    returned to the heap: `release` answers false for a block that is not the
    factory's, and the caller frees it.

    Threads: messages are made on any thread and deleted on any thread (mostly
    the message thread); `install` and every allocation and release through it
    hold one process-wide lock, so a factory is never called after `install`
    has replaced it. The factory's own operations must be safe to call from any
    thread. */
class MessageMemoryFactory
{
public:
    virtual ~MessageMemoryFactory() = default;

    /** A block of at least `size` bytes; never null (throws std::bad_alloc like new). */
    virtual void* allocate (std::size_t size) = 0;
    /** Takes back a block this factory handed out and that is in use (true);
        false, touching nothing, for any other block. */
    virtual bool release (void* block) = 0;
    /** Gives the heap back what the factory keeps but does not use. */
    virtual void purge() = 0;

    /** Makes the factory the one messages use from now on; null: the heap. The
        factory is not owned and must stay alive until it is replaced. */
    static void install (MessageMemoryFactory* factory);
    static MessageMemoryFactory* getInstalled();
    /** Takes the factory out when it is the installed one; false otherwise. */
    static bool uninstall (MessageMemoryFactory* factory);

    /** What a message's operator new and delete call. */
    static void* allocateMessage (std::size_t size);
    static void releaseMessage (void* block) noexcept;
};
} // namespace kelt
