/*
 * Recycles message memory in two layers: a pool keeps blocks of one size in two address-sorted
 * lists, and the factory picks the pool by exact size. A block moves from the free list to the
 * in-use list on allocation and back on release. The pools have no lock of their own and rely on
 * the factory's, which its public operations take before touching them.
 */
#include "shell/PooledMessageMemory.h"

#include <algorithm>
#include <functional>
#include <new>

namespace vorx
{
namespace
{
// std::less gives a total order on pointers of unrelated blocks, which < does not promise.
void insertSorted (std::vector<void*>& blocks, void* block)
{
    blocks.insert (std::lower_bound (blocks.begin(), blocks.end(), block, std::less<void*>()), block);
}

std::vector<void*>::iterator findSorted (std::vector<void*>& blocks, const void* block)
{
    // The cast only matches the element type for the comparison; the block itself is not written
    // to.
    auto* key = const_cast<void*> (block);
    const auto found = std::lower_bound (blocks.begin(), blocks.end(), key, std::less<void*>());
    // lower_bound gives the first block not below the key, which may be a different block, hence
    // the equality test.
    return found != blocks.end() && *found == key ? found : blocks.end();
}
} // namespace

MemoryPool::MemoryPool (int size, int capacity) : blockSize (std::max (1, size))
{
    // With room reserved up front, neither list reallocates until it holds more than the capacity.
    inUse.reserve ((std::size_t) capacity);
    freeBlocks.reserve ((std::size_t) capacity);
    for (int i = 0; i < capacity; ++i)
        insertSorted (freeBlocks, ::operator new ((std::size_t) blockSize));
}

MemoryPool::~MemoryPool()
{
    purge();
}

void* MemoryPool::allocate()
{
    void* block = nullptr;
    // An empty free list is no failure: the pool grows by one block, which joins the free list
    // when released.
    if (freeBlocks.empty())
        block = ::operator new ((std::size_t) blockSize);
    else
    {
        // The highest address is the last one: taking it moves nothing.
        block = freeBlocks.back();
        freeBlocks.pop_back();
    }
    insertSorted (inUse, block);
    return block;
}

bool MemoryPool::release (void* block)
{
    // The address is only compared, not dereferenced, so a foreign pointer can be asked about and
    // leaves both lists as they were.
    const auto found = findSorted (inUse, block);
    if (found == inUse.end())
        return false;
    inUse.erase (found);
    insertSorted (freeBlocks, block);
    return true;
}

void MemoryPool::purge()
{
    // The list is cleared afterwards so that no freed address can be handed out again.
    for (auto* block : freeBlocks)
        ::operator delete (block);
    freeBlocks.clear();
}

bool MemoryPool::isInUse (const void* block) const
{
    return std::binary_search (inUse.begin(), inUse.end(), const_cast<void*> (block), std::less<void*>());
}
} // namespace vorx

namespace quelbrane_program
{
MessageMemoryPoolFactory::MessageMemoryPoolFactory()
{
    // The two vectors run in parallel: blockSizes[i] is the size of pools[i], so both must grow
    // together and in the same order.
    blockSizes.push_back (firstBlockSize);
    pools.push_back (std::make_unique<vorx::MemoryPool> (firstBlockSize, poolCapacity));
}

MessageMemoryPoolFactory::~MessageMemoryPoolFactory()
{
    // No message may reach a factory that is going: out first, then the pools.
    kelt::MessageMemoryFactory::uninstall (this);

    const juce::ScopedLock sl (lock);
    pools.clear();
    blockSizes.clear();
}

vorx::MemoryPool* MessageMemoryPoolFactory::findPoolLocked (int blockSize) const
{
    // The caller must hold the lock, and the pointer returned is owned by the factory. Only an
    // exact size matches: a request for 30 bytes does not use the 28-byte pool but gets one of its
    // own.
    for (std::size_t i = 0; i < blockSizes.size(); ++i)
        if (blockSizes[i] == blockSize)
            return pools[i].get();
    return nullptr;
}

void* MessageMemoryPoolFactory::allocate (std::size_t size)
{
    // A request for 0 bytes is served as 1, so it still gets a distinct block.
    const auto blockSize = (int) std::max<std::size_t> (size, 1);
    const juce::ScopedLock sl (lock);
    auto* pool = findPoolLocked (blockSize);
    if (pool == nullptr)
    {
        pools.push_back (std::make_unique<vorx::MemoryPool> (blockSize, poolCapacity));
        blockSizes.push_back (blockSize);
        pool = pools.back().get();
    }
    return pool->allocate();
}

bool MessageMemoryPoolFactory::release (void* block)
{
    const juce::ScopedLock sl (lock);
    // The size is not passed in, so the pools are asked in turn. At most one can have the address
    // in use.
    for (auto& pool : pools)
        if (pool->release (block))
            return true;
    return false;
}

void MessageMemoryPoolFactory::purge()
{
    // The emptied pools themselves stay, so their positions and sizes remain valid and the next
    // allocation refills them from the heap.
    const juce::ScopedLock sl (lock);
    for (auto& pool : pools)
        pool->purge();
}

int MessageMemoryPoolFactory::getNumPools() const
{
    const juce::ScopedLock sl (lock);
    return (int) pools.size();
}

int MessageMemoryPoolFactory::getBlockSize (int pool) const
{
    const juce::ScopedLock sl (lock);
    // A position out of range gives 0, which is not a size any pool has.
    return juce::isPositiveAndBelow (pool, (int) pools.size()) ? blockSizes[(std::size_t) pool] : 0;
}

int MessageMemoryPoolFactory::getNumInUse (int pool) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (pool, (int) pools.size()) ? pools[(std::size_t) pool]->getNumInUse() : 0;
}

int MessageMemoryPoolFactory::getNumFree (int pool) const
{
    const juce::ScopedLock sl (lock);
    return juce::isPositiveAndBelow (pool, (int) pools.size()) ? pools[(std::size_t) pool]->getNumFree() : 0;
}

int MessageMemoryPoolFactory::findPool (int blockSize) const
{
    const juce::ScopedLock sl (lock);
    // A position found stays good after the lock is released, because pools are only appended
    // until the factory is destroyed.
    for (std::size_t i = 0; i < blockSizes.size(); ++i)
        if (blockSizes[i] == blockSize)
            return (int) i;
    return -1;
}
} // namespace quelbrane_program
