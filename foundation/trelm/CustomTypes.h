#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Type.h"

#include <juce_core/juce_core.h>

namespace trelm
{
/** A type whose payload points to a heap T owned by the payload: copying makes a new
    T equal to the source's, destroying deletes it. */
template <typename T>
class CustomCopyableType : public EmptyType
{
public:
    void copyPayload (const ValuePayload& source, ValuePayload& destination) const override
    {
        const auto* object = get (source);
        destination.setPointer (object != nullptr ? new T (*object) : nullptr);
    }

    void destroyPayload (ValuePayload& payload) const override
    {
        delete get (payload);
        payload.clear();
    }

    /** The object a payload of this type points to. */
    static T* get (const ValuePayload& payload) noexcept { return static_cast<T*> (payload.getPointer()); }
};

class StringType : public CustomCopyableType<juce::String>
{
public:
    static const StringType& instance();
};

class FileType : public CustomCopyableType<juce::File>
{
public:
    static const FileType& instance();
};

/** A type whose payload points to a counted holder that owns one T: copies share the
    holder, and the last payload destroyed deletes it and the T with it. */
template <typename T>
class SharedPointerType : public EmptyType
{
public:
    class RefCountedCustomData : public core::RefCounted
    {
    public:
        explicit RefCountedCustomData (std::unique_ptr<T> ownedObject) : object (std::move (ownedObject)) {}
        T* get() const noexcept { return object.get(); }

    private:
        std::unique_ptr<T> object;
    };

    /** Makes the payload hold a new holder of `object`, with one reference. */
    static void store (ValuePayload& payload, std::unique_ptr<T> object)
    {
        auto* holder = new RefCountedCustomData (std::move (object));
        holder->incReferenceCount();
        payload.setPointer (holder);
    }

    static RefCountedCustomData* getHolder (const ValuePayload& payload) noexcept
    {
        return static_cast<RefCountedCustomData*> (payload.getPointer());
    }

    /** The object a payload of this type shares, or null. */
    static T* get (const ValuePayload& payload) noexcept
    {
        auto* holder = getHolder (payload);
        return holder != nullptr ? holder->get() : nullptr;
    }

    void copyPayload (const ValuePayload& source, ValuePayload& destination) const override
    {
        auto* holder = getHolder (source);
        if (holder != nullptr)
            holder->incReferenceCount();
        destination.setPointer (holder);
    }

    void destroyPayload (ValuePayload& payload) const override
    {
        auto* holder = getHolder (payload);
        if (holder != nullptr && holder->decReferenceCount())
            delete holder;
        payload.clear();
    }
};

class InputStreamType : public SharedPointerType<juce::InputStream>
{
public:
    static const InputStreamType& instance();
};

/** A type for a 32-bit number or borrowed handle that the type does not own; it is
    copied as it is and kept with the int32 kind. */
class CustomDataType : public EmptyType
{
public:
    static const CustomDataType& instance();

    void copyPayload (const ValuePayload& source, ValuePayload& destination) const override;
    void destroyPayload (ValuePayload& payload) const override;
};
} // namespace trelm
