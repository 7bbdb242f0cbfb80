#pragma once

#include <atomic>
#include <cstdint>

namespace core
{
class RefCounted;

/** Told when a counted object it owns comes down to its last reference.
    Called on whichever thread released the second-to-last reference, without a lock. */
class RefCountedOwner
{
public:
    virtual ~RefCountedOwner() = default;
    virtual void lastReferenceRemains (RefCounted& object) = 0;
};

/** The intrusive reference count that shared objects of the system carry.

    A new object (and a copy of one) starts at count 0 with no owner; `core::Ref`
    takes and releases references, and deletes the object when the last one goes.
    The count is atomic: references may be taken and released on any thread.
*/
class RefCounted
{
public:
    RefCounted() noexcept = default;
    RefCounted (const RefCounted&) noexcept {}
    RefCounted& operator= (const RefCounted&) noexcept { return *this; }
    virtual ~RefCounted();

    void incReferenceCount() noexcept;

    /** Releases one reference; true when this call released the last one, in which
        case the caller deletes the object. */
    bool decReferenceCount() noexcept;

    int getReferenceCount() const noexcept { return count.load (std::memory_order_acquire); }

    void setOwner (RefCountedOwner* newOwner) noexcept { owner.store (newOwner); }
    void clearOwner() noexcept { owner.store (nullptr); }

private:
    std::atomic<RefCountedOwner*> owner { nullptr };
    std::atomic<int32_t> count { 0 };
};

/** A counted pointer over a `RefCounted` object (possibly through a virtual base).

    One Ref object is used by one thread at a time; different Refs to the same
    object may live on different threads.
*/
template <typename T>
class Ref
{
public:
    Ref() noexcept = default;
    Ref (std::nullptr_t) noexcept {}
    Ref (T* object) noexcept : pointer (object) { acquire(); }
    Ref (const Ref& other) noexcept : pointer (other.pointer) { acquire(); }
    Ref (Ref&& other) noexcept : pointer (other.pointer) { other.pointer = nullptr; }

    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref (const Ref<U>& other) noexcept : pointer (other.get()) { acquire(); }

    ~Ref() { release(); }

    Ref& operator= (Ref other) noexcept
    {
        std::swap (pointer, other.pointer);
        return *this;
    }

    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }
    bool isNull() const noexcept { return pointer == nullptr; }

    friend bool operator== (const Ref& a, const Ref& b) noexcept { return a.pointer == b.pointer; }
    friend bool operator== (const Ref& a, const T* b) noexcept { return a.pointer == b; }

private:
    void acquire() noexcept
    {
        if (pointer != nullptr)
            counted()->incReferenceCount();
    }

    void release() noexcept
    {
        if (pointer != nullptr && counted()->decReferenceCount())
            delete pointer;
        pointer = nullptr;
    }

    // The count is mutable state even behind a pointer to const.
    RefCounted* counted() const noexcept { return const_cast<RefCounted*> (static_cast<const RefCounted*> (pointer)); }

    T* pointer = nullptr;
};
} // namespace core
