#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/core/RefCounted.h"
#include "foundation/trelm/Id.h"
#include "foundation/trelm/Index.h"
#include "foundation/trelm/OwnedPointer.h"
#include "foundation/trelm/Object.h"
#include "foundation/trelm/ValuePayload.h"

#include <juce_core/juce_core.h>

#include <iosfwd>
#include <memory>

namespace trelm
{
class NumberFormatter;
class Type;
class Value;
class ValueEditor;
struct NumericRange;

/** Hears when a value changes its type or its content. */
class ValueListener
{
public:
    virtual ~ValueListener() = default;
    virtual void valueTypeChanged (Value* value) = 0;
    virtual void valueChanged (Value* value) = 0;
};

/** A typed value: a pointer to a process-wide type descriptor plus a small payload,
    with listeners that hear when the value or its type changes.

    All behaviour comes from the type; a value can change type when it is set or
    assigned. Values are counted so that editors and viewers can share one through
    `core::Ref`, and are also held directly in lists and maps.

        Value v (5);                // an int32 value
        v.set (juce::String ("x")); // listeners hear type changed, then value changed

    A value, its payload and its listeners are used by one thread at a time;
    notifications are delivered synchronously on that thread. Listeners must remove
    themselves before the value is destroyed.
*/
class Value : public core::RefCounted, public ObjectListener
{
public:
    Value();
    Value (bool v);
    Value (int8_t v);
    Value (uint8_t v);
    Value (int16_t v);
    Value (uint16_t v);
    Value (int32_t v);
    Value (uint32_t v);
    Value (int64_t v);
    Value (uint64_t v);
    Value (float v);
    Value (double v);
    Value (Id v);
    Value (Index v);
    /** Line feeds and carriage returns become spaces; the text is not trimmed. */
    Value (const juce::String& v);
    /** A string value; without it a C text would silently become a truth value. */
    Value (const char* v);

    /** A value of any type: takes over `payload`, which must have been written for
        `type` (the type destroys it with the value). */
    Value (const Type& type, const ValuePayload& payload);

    /** Copies type and payload; listeners stay with the source. */
    Value (const Value& other);

    /** Copy and swap: this value's listeners hear the change, and stay with it. */
    Value& operator= (const Value& other);

    ~Value() override;

    const Type* getType() const noexcept { return type; }
    const ValuePayload& getPayload() const noexcept { return payload; }

    bool isBool() const noexcept;
    bool isInt8() const noexcept;
    bool isUint8() const noexcept;
    bool isInt16() const noexcept;
    bool isUint16() const noexcept;
    bool isInt32() const noexcept;
    bool isUint32() const noexcept;
    bool isInt64() const noexcept;
    bool isUint64() const noexcept;
    bool isFloat() const noexcept;
    bool isDouble() const noexcept;
    bool isId() const noexcept;
    bool isIndex() const noexcept;
    bool isString() const noexcept;
    bool isUndefined() const noexcept;
    bool isDefined() const noexcept { return ! isUndefined(); }

    // Each getter reads the payload as its kind; ask the matching test first.
    bool getBool() const noexcept { return payload.getBool(); }
    int8_t getInt8() const noexcept { return payload.getInt8(); }
    uint8_t getUint8() const noexcept { return payload.getUint8(); }
    int16_t getInt16() const noexcept { return payload.getInt16(); }
    uint16_t getUint16() const noexcept { return payload.getUint16(); }
    int32_t getInt32() const noexcept { return payload.getInt32(); }
    uint32_t getUint32() const noexcept { return payload.getUint32(); }
    int64_t getInt64() const noexcept { return payload.getInt64(); }
    uint64_t getUint64() const noexcept { return payload.getUint64(); }
    float getFloat() const noexcept { return payload.getFloat(); }
    double getDouble() const noexcept { return payload.getDouble(); }
    Id getId() const noexcept { return Id (payload.getUint64()); }
    Index getIndex() const noexcept { return Index (payload.getInt64()); }
    const juce::String& getString() const noexcept;

    // Setting keeps the type when it already is the one of the data (no type
    // notification), otherwise changes it and sends type changed; value changed is
    // sent every time, also when the data equals the old value.
    void set (bool v);
    void set (int8_t v);
    void set (uint8_t v);
    void set (int16_t v);
    void set (uint16_t v);
    void set (int32_t v);
    void set (uint32_t v);
    void set (int64_t v);
    void set (uint64_t v);
    void set (float v);
    void set (double v);
    void set (Id v);
    void set (Index v);
    /** A string value keeps its string object and takes the text trimmed; a value of
        another type gets an untrimmed copy. Line breaks become spaces in both. */
    void set (const juce::String& v);
    void set (const char* v);
    /** Takes the stream over; the value's type becomes `InputStreamType`. */
    void set (std::unique_ptr<juce::InputStream> stream);

    /** Sets a value of any type: takes over `newPayload`, written for `newType`. */
    void set (const Type& newType, const ValuePayload& newPayload);

    /** Exchanges type and payload with `other`; listeners stay. Type changes are
        told to this value, then to the other; then value changes in the same order. */
    void swap (Value& other);

    /** Below 0, 0 or above 0. Values of different types are never equal and are
        ordered by their types; a type that cannot compare two of its payloads orders
        them by their data addresses (two undefined values are equal). */
    int compare (const Value& other) const;

    friend bool operator== (const Value& a, const Value& b) { return a.compare (b) == 0; }
    friend bool operator!= (const Value& a, const Value& b) { return a.compare (b) != 0; }
    friend bool operator< (const Value& a, const Value& b) { return a.compare (b) < 0; }
    friend bool operator<= (const Value& a, const Value& b) { return a.compare (b) <= 0; }
    friend bool operator> (const Value& a, const Value& b) { return a.compare (b) > 0; }
    friend bool operator>= (const Value& a, const Value& b) { return a.compare (b) >= 0; }

    // The type's operations on this value's payload; none asks the facet test first.
    virtual ValueEditor* createEditor() const;
    virtual bool isOwnEditor (const ValueEditor& editor) const;
    virtual Index getCount() const;
    virtual Index indexOf() const;
    virtual void setIndex (Index index);
    virtual bool getLogic() const;
    virtual void setLogic (bool v);
    virtual void getRange (NumericRange& range) const;
    virtual double toDouble() const;
    virtual bool fromDouble (double v);
    virtual OwnedPointer<NumberFormatter> getFormatter() const;

    void addValueListener (ValueListener* listener);
    void removeValueListener (ValueListener* listener);
    void notifyValueChanged();
    void notifyTypeChanged();

private:
    void objectChanged (Object* object) override;

    void attach();
    void detach();
    void replacePayload (const Type& newType, const ValuePayload& newPayload);
    void setString (const juce::String& v);

    const Type* type;
    ValuePayload payload;
    std::unique_ptr<core::Notifier<Value, ValueListener>> listeners;
};

/** Writes the value's text form, or, for a type that cannot write its values,
    "(" + the type's registered name + " instance at 0x" + the data address + ")". */
std::ostream& operator<< (std::ostream& stream, const Value& value);
} // namespace trelm
