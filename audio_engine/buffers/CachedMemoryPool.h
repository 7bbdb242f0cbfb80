#pragma once

#include "foundation/core/Singleton.h"

#include <juce_events/juce_events.h>

#include <mutex>
#include <vector>

namespace vorx
{
/** The large blocks that hold cached audio, kept for the program's lifetime so that
    caching many media does not fragment the heap.

    Starts with two blocks of at least 100 MiB and grows to five; `allocate` answers null
    when all five are in use, and callers then fall back to ordinary aligned memory.
    `allocate` may be called from any thread (a mutex guards the block list). `release`
    frees a block at once on the message thread and posts itself a message from any other
    thread, so blocks are only ever marked free on the message thread.

    The process-wide pool is a core::Singleton: made on first use, deleted by the program's
    shutdown hook or by JUCE's shutdown clean-up. Blocks still in use then are not freed
    under their users: they stay theirs, and releasing memory that is no block of the pool
    frees it. Pools of their own (tests, tools) may be made directly.
*/
class CachedMemoryPool : public core::Singleton<CachedMemoryPool>, private juce::MessageListener
{
public:
    static constexpr std::size_t defaultBlockBytes = 104857600;

    explicit CachedMemoryPool (std::size_t minimumBlockBytes = defaultBlockBytes);
    ~CachedMemoryPool() override;

    /** Gives memory back that allocate handed out; memory of a pool that is gone is freed. */
    static void releaseToCurrentPool (void* data);

    void* allocate (std::size_t bytes);
    void release (void* data);

    int getNumBlocks() const;
    int getNumBlocksInUse() const;

    struct DynamicMemoryBlock
    {
        void* data = nullptr;
        std::size_t capacity = 0;
        bool inUse = false;
    };

private:
    void handleMessage (const juce::Message&) override;
    DynamicMemoryBlock* addBlock (std::size_t bytes);
    void markFree (void* data);

    const std::size_t minimumBlockBytes;
    mutable std::mutex lock;
    std::vector<DynamicMemoryBlock> blocks;
};
} // namespace vorx
