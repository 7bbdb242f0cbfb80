#pragma once

#include <v8-array-buffer.h>

#include <atomic>
#include <cstddef>
#include <memory>

namespace sorvane
{
/** The memory of a script engine's array buffers and typed arrays, with a bound: the
    engine's heap bound does not count it, so without one a script could take all the
    machine's memory before the watchdog stops it. An allocation past the bound fails, which
    the script sees as a RangeError it may catch.

    Made with its engine and deleted after the engine's isolate. Threads: any (V8 frees
    buffers from its own threads too). */
class ScriptArrayBufferAllocator : public v8::ArrayBuffer::Allocator
{
public:
    explicit ScriptArrayBufferAllocator (size_t maxBytes);
    ~ScriptArrayBufferAllocator() override;

    void* Allocate (size_t length) override;
    void* AllocateUninitialized (size_t length) override;
    void Free (void* data, size_t length) override;
    void* Reallocate (void* data, size_t oldLength, size_t newLength) override;

    size_t getBytesInUse() const noexcept { return inUse.load(); }

private:
    /** Takes the bytes from the budget; false, taking nothing, when they would pass it. */
    bool reserve (size_t length);

    const size_t maxBytes;
    std::atomic<size_t> inUse { 0 };
    std::unique_ptr<v8::ArrayBuffer::Allocator> system;
};
} // namespace sorvane
