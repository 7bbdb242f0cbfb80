/*
 * Hands out large aligned blocks from a short list and takes them back by pointer. allocate picks
 * a free block under the mutex, adds or enlarges one where needed, and marks it in use. A returned
 * pointer goes through release to markFree, directly or by way of a posted message, and memory
 * that matches no block in the list is freed instead.
 */
#include "audio_engine/buffers/CachedMemoryPool.h"

#include "effects/zelp/Primitives.h"

namespace vorx
{
namespace
{
    constexpr std::size_t maxBlocks = 5;

    struct ReleaseMessage : juce::Message
    {
        explicit ReleaseMessage (void* d) : data (d) {}
        void* data;
    };

    void* allocateAligned (std::size_t bytes)
    {
        return bytes <= static_cast<std::size_t> (std::numeric_limits<int>::max()) ? zelp::allocBytes (static_cast<int> (bytes), 32) : nullptr;
    }
} // namespace

CachedMemoryPool::CachedMemoryPool (std::size_t minimumBytes) : minimumBlockBytes (minimumBytes)
{
    // The list never grows past maxBlocks, so this reserve keeps push_back from moving the
    // entries.
    blocks.reserve (maxBlocks);
    addBlock (minimumBlockBytes);
    addBlock (minimumBlockBytes);
}

CachedMemoryPool::~CachedMemoryPool()
{
    // A block in use belongs to its buffer until the buffer lets it go (releaseToCurrentPool).
    for (auto& b : blocks)
        if (! b.inUse)
            zelp::free (b.data);
}

void CachedMemoryPool::releaseToCurrentPool (void* data)
{
    if (auto* pool = getInstanceWithoutCreating())
        pool->release (data);
    else
        zelp::free (data);
}

CachedMemoryPool::DynamicMemoryBlock* CachedMemoryPool::addBlock (std::size_t bytes)
{
    const auto capacity = std::max (minimumBlockBytes, bytes);
    void* data = allocateAligned (capacity);
    if (data == nullptr)
        return nullptr;
    blocks.push_back ({ data, capacity, false });
    return &blocks.back();
}

void* CachedMemoryPool::allocate (std::size_t bytes)
{
    std::lock_guard<std::mutex> guard (lock);
    // Adds the third block on the first request even if the first two are free, and sized for that
    // request: with the default minimum, asking for 150 MiB creates a block of 150 MiB, which is
    // then picked. If this fails, the blocks already there are still tried.
    if (blocks.size() < 3)
        addBlock (bytes);

    DynamicMemoryBlock* pick = nullptr;
    for (auto& b : blocks)
    {
        if (b.inUse)
            continue;
        // Prefer the closest fit: the largest block not above the request, or the smallest above it.
        if (pick == nullptr || (b.capacity <= bytes && b.capacity > pick->capacity) || (b.capacity > bytes && b.capacity < pick->capacity))
            pick = &b;
    }
    if (pick == nullptr && blocks.size() < maxBlocks)
        pick = addBlock (bytes);
    if (pick == nullptr)
        return nullptr;

    // The replacement is allocated before the old memory is freed, so a failure leaves the block
    // usable at its old size. With 100 and 120 MiB free, in that order, a request for 130 picks
    // the 120 and enlarges it to 130 for good.
    if (pick->capacity < bytes)
    {
        void* bigger = allocateAligned (bytes);
        if (bigger == nullptr)
            return nullptr;
        zelp::free (pick->data);
        pick->data = bigger;
        pick->capacity = bytes;
    }
    pick->inUse = true;
    return pick->data;
}

void CachedMemoryPool::release (void* data)
{
    if (data == nullptr)
        return;
    // Without a message manager no message could be delivered, so the block is marked free at
    // once.
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    if (mm == nullptr || mm->isThisTheMessageThread())
        markFree (data);
    else
        postMessage (new ReleaseMessage (data));
}

void CachedMemoryPool::handleMessage (const juce::Message& message)
{
    if (auto* m = dynamic_cast<const ReleaseMessage*> (&message))
        markFree (m->data);
}

// The inner scope drops the lock before memory that is not in the list is freed.
void CachedMemoryPool::markFree (void* data)
{
    {
        std::lock_guard<std::mutex> guard (lock);
        for (auto& b : blocks)
            if (b.data == data)
            {
                b.inUse = false;
                return;
            }
    }
    // Not ours: a block of a pool that was deleted while it was in use.
    zelp::free (data);
}

int CachedMemoryPool::getNumBlocks() const
{
    std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (blocks.size());
}

int CachedMemoryPool::getNumBlocksInUse() const
{
    std::lock_guard<std::mutex> guard (lock);
    return static_cast<int> (std::count_if (blocks.begin(), blocks.end(), [] (const auto& b) { return b.inUse; }));
}
} // namespace vorx
