#pragma once

#include <utility>

namespace trelm
{
/** A move-only owning pointer that may be returned, moved and destroyed where T is
    only declared: the deleting function is chosen where the object is handed over,
    where T is complete. This lets type descriptors hand out formatters without every
    user of a type including the formatter classes.

        OwnedPointer<NumberFormatter> f (new DecimalNumberFormatter (3));
*/
template <typename T>
class OwnedPointer
{
public:
    OwnedPointer() noexcept = default;
    OwnedPointer (std::nullptr_t) noexcept {}

    template <typename U>
    explicit OwnedPointer (U* object) noexcept
        : pointer (object), deleter (object != nullptr ? &deleteAs<U> : nullptr)
    {
    }

    OwnedPointer (OwnedPointer&& other) noexcept
        : pointer (std::exchange (other.pointer, nullptr)), deleter (std::exchange (other.deleter, nullptr))
    {
    }

    OwnedPointer& operator= (OwnedPointer&& other) noexcept
    {
        if (this != &other)
        {
            reset();
            pointer = std::exchange (other.pointer, nullptr);
            deleter = std::exchange (other.deleter, nullptr);
        }
        return *this;
    }

    OwnedPointer (const OwnedPointer&) = delete;
    OwnedPointer& operator= (const OwnedPointer&) = delete;

    ~OwnedPointer() { reset(); }

    void reset() noexcept
    {
        if (pointer != nullptr)
            deleter (pointer);
        pointer = nullptr;
        deleter = nullptr;
    }

    T* get() const noexcept { return pointer; }
    T* operator->() const noexcept { return pointer; }
    T& operator*() const noexcept { return *pointer; }
    explicit operator bool() const noexcept { return pointer != nullptr; }

private:
    template <typename U>
    static void deleteAs (T* object) noexcept
    {
        delete static_cast<U*> (object);
    }

    T* pointer = nullptr;
    void (*deleter) (T*) = nullptr;
};
} // namespace trelm
