#pragma once

#include "ui_kit/messages/MessageMemory.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace vorx
{
/** Blocks of one size, recycled: the blocks handed out and the blocks ready to be
    handed out, each kept sorted by address. Each block is one `::operator new`
    of exactly the block size.

    Not locked: its owner serialises every call. */
class MemoryPool
{
public:
    /** Pre-allocates `capacity` free blocks. */
    MemoryPool (int blockSize, int capacity);
    /** Frees the free blocks. Blocks still in use stay with their holders, who
        return them to the heap with `::operator delete`. */
    ~MemoryPool();

    /** The free block with the highest address, or a new one from the heap. */
    void* allocate();
    /** Moves a block in use back to the free blocks; false for a block that is
        not in use here. */
    bool release (void* block);
    /** Frees every free block; blocks in use stay. */
    void purge();

    int getBlockSize() const noexcept { return blockSize; }
    int getNumInUse() const noexcept { return (int) inUse.size(); }
    int getNumFree() const noexcept { return (int) freeBlocks.size(); }
    bool isInUse (const void* block) const;

private:
    const int blockSize;
    std::vector<void*> inUse;
    std::vector<void*> freeBlocks;

    JUCE_DECLARE_NON_COPYABLE (MemoryPool)
};
} // namespace vorx

namespace quelbrane_program
{
/** The program's message memory: the kit's posted messages take their blocks from
    pools of one block size each, so posting a message does not go to the heap once
    a pool has blocks ready. A pool is made for each size on its first
    allocation, pre-filled with `poolCapacity` blocks; the first, for
    `firstBlockSize`, is made with the factory. Released blocks stay in their
    pool until `purge` or the factory's end; a pool grows beyond its capacity
    when more of its blocks are in use at once.

    The program object creates it and installs it (kelt::MessageMemoryFactory::install)
    in its constructor; its destructor takes it out first when it is still
    installed. Blocks still in use then (a message queued at exit) are left to
    their messages, which return them to the heap.

    Any thread: every operation holds the factory's lock for its whole length. */
class MessageMemoryPoolFactory : public kelt::MessageMemoryFactory
{
public:
    /** Blocks each new pool pre-allocates. */
    static constexpr int poolCapacity = 1024;
    /** The block size of the pool made with the factory. */
    static constexpr int firstBlockSize = 28;

    MessageMemoryPoolFactory();
    ~MessageMemoryPoolFactory() override;

    /** From the pool of exactly that size (made when there is none). */
    void* allocate (std::size_t size) override;
    /** Back into the pool that handed the block out; false, touching nothing, for
        a block no pool has in use (one from before the factory, or released twice). */
    bool release (void* block) override;
    /** Frees every pool's free blocks. */
    void purge() override;

    /** Pools in creation order, for diagnostics and tests. */
    int getNumPools() const;
    int getBlockSize (int pool) const;
    int getNumInUse (int pool) const;
    int getNumFree (int pool) const;
    /** The position of the pool of that block size; -1 when there is none. */
    int findPool (int blockSize) const;

private:
    vorx::MemoryPool* findPoolLocked (int blockSize) const;

    mutable juce::CriticalSection lock;
    std::vector<int> blockSizes;
    std::vector<std::unique_ptr<vorx::MemoryPool>> pools;

    JUCE_DECLARE_NON_COPYABLE (MessageMemoryPoolFactory)
};
} // namespace quelbrane_program
