#pragma once

#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Type.h"

#include <juce_core/juce_core.h>

namespace trelm
{
class Value;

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

/** Strings, compared by character code. The base of the string types, which
    differ in comparison, line handling and the editor the UI kit gives them.

    Text form: the string itself when it reads back as one identifier (an ASCII
    letter, then letters and digits, no keyword of the value scanner), otherwise
    in double quotes, with a backslash before every double quote and backslash
    inside. Parse takes either form; a single-line type turns line breaks into
    spaces, a text type keeps them.

    The editor components belong to the UI kit, which builds on the foundation:
    `createEditor` and `isEditable` answer from what the kit registered for the
    type (`registerTypeUserInterface`), and painting goes through the viewers of
    the UI kit.
*/
class StringType : public CustomCopyableType<juce::String>
{
public:
    /** The text field that edits values of exactly this type (built by the UI kit). */
    class Editor;

    static const StringType& instance();

    bool isComparable (const ValuePayload&) const override;
    bool canCompare (const ValuePayload& a, const ValuePayload& b) const override;
    int compare (const ValuePayload& a, const ValuePayload& b) const override;

    bool isPrettyPrintable (const ValuePayload&) const override;
    juce::String prettyPrint (const ValuePayload& payload) const override;

    bool isSearchable (const ValuePayload&) const override;
    bool matches (const ValuePayload& payload, const TextSearch& search) const override;

    bool isSerializable (const ValuePayload&) const override;
    juce::String toText (const ValuePayload& payload) const override;
    /** Stores into the string the payload holds (a new one when it holds none). */
    bool parse (ValuePayload& payload, TokenStream& tokens) const override;

    /** Stores text that was edited in this type's editor into `value`, cleaned as
        the type requires; tells the value's listeners only when something was
        stored. Called by the UI kit's string editors when their field loses focus.
        `StringType` stores as `Value::set` does (trimmed into a string value,
        untrimmed into a value of another type, line breaks as spaces). */
    virtual void commitEditedText (const juce::String& text, Value& value) const;

    /** Whether values of this type keep line breaks; single-line types make them spaces. */
    virtual bool keepsLineBreaks() const;

protected:
    /** Compares two strings the way this type orders them. */
    virtual int compareStrings (const juce::String& a, const juce::String& b) const;
};

/** Files, written as their full path name in the quoted string form. */
class FileType : public CustomCopyableType<juce::File>
{
public:
    static const FileType& instance();

    bool isSerializable (const ValuePayload&) const override;
    juce::String toText (const ValuePayload& payload) const override;
    bool parse (ValuePayload& payload, TokenStream& tokens) const override;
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
