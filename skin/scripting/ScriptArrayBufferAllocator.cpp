/*
 * Keeps one atomic count of bytes handed out and charges each request to it before the system
 * allocator is asked, so threads allocating at once cannot pass the bound together. Bytes go back
 * when that allocator fails or a block is freed.
 */
#include "skin/scripting/ScriptArrayBufferAllocator.h"

namespace sorvane
{
ScriptArrayBufferAllocator::ScriptArrayBufferAllocator (size_t maxBytesToUse)
    : maxBytes (maxBytesToUse), system (v8::ArrayBuffer::Allocator::NewDefaultAllocator())
{
}

ScriptArrayBufferAllocator::~ScriptArrayBufferAllocator() = default;

bool ScriptArrayBufferAllocator::reserve (size_t length)
{
    auto used = inUse.load();
    do
    {
        // Written without used + length, which could wrap. With a bound of 100 and 90 in use, 10
        // bytes pass and 11 fail, since 90 > 89.
        if (length > maxBytes || used > maxBytes - length)
            return false;
    } while (! inUse.compare_exchange_weak (used, used + length));
    return true;
}

void* ScriptArrayBufferAllocator::Allocate (size_t length)
{
    if (! reserve (length))
        return nullptr;
    auto* data = system->Allocate (length);
    if (data == nullptr)
        inUse -= length;
    return data;
}

void* ScriptArrayBufferAllocator::AllocateUninitialized (size_t length)
{
    if (! reserve (length))
        return nullptr;
    auto* data = system->AllocateUninitialized (length);
    if (data == nullptr)
        inUse -= length;
    return data;
}

void ScriptArrayBufferAllocator::Free (void* data, size_t length)
{
    system->Free (data, length);
    inUse -= length;
}

void* ScriptArrayBufferAllocator::Reallocate (void* data, size_t oldLength, size_t newLength)
{
    if (newLength > oldLength && ! reserve (newLength - oldLength))
        return nullptr;
    auto* moved = system->Reallocate (data, oldLength, newLength);
    // A failed growth returns just the extra bytes reserved above; the old length stays counted.
    if (moved == nullptr && newLength > oldLength)
        inUse -= newLength - oldLength;
    else if (moved != nullptr && newLength < oldLength)
        inUse -= oldLength - newLength;
    return moved;
}
} // namespace sorvane
