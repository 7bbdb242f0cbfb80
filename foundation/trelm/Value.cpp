/*
 * Implements a value as a type descriptor plus a payload, with the type doing the copying,
 * destroying, comparing and converting. Constructors that take data build a payload and hand it to
 * the type-and-payload constructor; setters hand theirs to replacePayload, except that a string
 * value is rewritten in place. When the type holds an object, the value listens to it between
 * attach and detach, so the two must bracket each change of type or payload pointer. Listeners are
 * told only after the new state is complete, a type change before a value change.
 */
#include "foundation/trelm/Value.h"

#include "foundation/trelm/BuiltinTypes.h"
#include "foundation/trelm/CustomTypes.h"
#include "foundation/trelm/Types.h"

#include <functional>
#include <ostream>

namespace trelm
{
namespace
{
// Characters are replaced one for one, so a carriage return plus line feed becomes two spaces and
// the length stays the same.
juce::String withLineBreaksAsSpaces (const juce::String& text)
{
    return text.replaceCharacters ("\r\n", "  ");
}

template <typename T>
ValuePayload payloadOf (T v)
{
    ValuePayload p;
    p.set<T> (v);
    return p;
}

// The string is allocated here and owned by no one until the payload reaches a Value, whose type
// then destroys it. Pass the result straight to a constructor or to replacePayload.
ValuePayload newStringPayload (const juce::String& text)
{
    ValuePayload p;
    p.setPointer (new juce::String (withLineBreaksAsSpaces (text)));
    return p;
}

// Values of different types, and payloads a type cannot compare, are ordered by
// address; std::less gives a total order where subtracting addresses would not.
template <typename T>
int compareAddresses (const T* a, const T* b)
{
    if (a == b)
        return 0;
    return std::less<const T*>() (a, b) ? -1 : 1;
}
} // namespace

// The payload keeps its default kind none, so two undefined values compare as equal.
Value::Value() : type (&UndefinedType::instance()) {}
// These delegate to the type-and-payload constructor, so attaching happens in one place.
Value::Value (bool v) : Value (BoolType::instance(), payloadOf (v)) {}
Value::Value (int8_t v) : Value (Int8Type::instance(), payloadOf (v)) {}
Value::Value (uint8_t v) : Value (Uint8Type::instance(), payloadOf (v)) {}
Value::Value (int16_t v) : Value (Int16Type::instance(), payloadOf (v)) {}
Value::Value (uint16_t v) : Value (Uint16Type::instance(), payloadOf (v)) {}
Value::Value (int32_t v) : Value (Int32Type::instance(), payloadOf (v)) {}
Value::Value (uint32_t v) : Value (Uint32Type::instance(), payloadOf (v)) {}
Value::Value (int64_t v) : Value (Int64Type::instance(), payloadOf (v)) {}
Value::Value (uint64_t v) : Value (Uint64Type::instance(), payloadOf (v)) {}
Value::Value (float v) : Value (FloatType::instance(), payloadOf (v)) {}
Value::Value (double v) : Value (DoubleType::instance(), payloadOf (v)) {}
// Ids and indices are stored as their bare number; getId and getIndex wrap it again when reading.
Value::Value (Id v) : Value (IdType::instance(), payloadOf (v.getValue())) {}
Value::Value (Index v) : Value (IndexType::instance(), payloadOf (v.getValue())) {}
Value::Value (const juce::String& v) : Value (StringType::instance(), newStringPayload (v)) {}
Value::Value (const char* v) : Value (juce::String (juce::CharPointer_UTF8 (v))) {}

Value::Value (const Type& t, const ValuePayload& p) : type (&t), payload (p)
{
    attach();
}

// The bases are default-constructed rather than copied, and the listeners member starts out null,
// so nobody who listens to the source hears the copy.
Value::Value (const Value& other) : core::RefCounted(), ObjectListener(), type (other.type)
{
    // The type makes the copy, because copying the bytes of a pointer payload would leave two
    // values destroying the same object. Attaching follows, since it needs the copied payload.
    type->copyPayload (other.payload, payload);
    attach();
}

Value& Value::operator= (const Value& other)
{
    // The copy is complete before this value is touched, which also makes self-assignment work.
    // After the swap the local holds the old content and destroys it on return, so the old payload
    // is still alive while listeners are being notified.
    Value copy (other);
    swap (copy);
    return *this;
}

Value::~Value()
{
    // Detaching reads the payload, so it must come before the payload is destroyed.
    detach();
    type->destroyPayload (payload);
}

// These tests compare descriptor addresses and therefore match the exact type, not its subclasses:
// a value of TimeType answers false to isInt64 although it stores an int64.
bool Value::isBool() const noexcept { return type == &BoolType::instance(); }
bool Value::isInt8() const noexcept { return type == &Int8Type::instance(); }
bool Value::isUint8() const noexcept { return type == &Uint8Type::instance(); }
bool Value::isInt16() const noexcept { return type == &Int16Type::instance(); }
bool Value::isUint16() const noexcept { return type == &Uint16Type::instance(); }
bool Value::isInt32() const noexcept { return type == &Int32Type::instance(); }
bool Value::isUint32() const noexcept { return type == &Uint32Type::instance(); }
bool Value::isInt64() const noexcept { return type == &Int64Type::instance(); }
bool Value::isUint64() const noexcept { return type == &Uint64Type::instance(); }
bool Value::isFloat() const noexcept { return type == &FloatType::instance(); }
bool Value::isDouble() const noexcept { return type == &DoubleType::instance(); }
bool Value::isId() const noexcept { return type == &IdType::instance(); }
bool Value::isIndex() const noexcept { return type == &IndexType::instance(); }
bool Value::isString() const noexcept { return type == &StringType::instance(); }
bool Value::isUndefined() const noexcept { return type == &UndefinedType::instance(); }

// The value must be a string, as the payload is read as a string pointer without a test. The
// reference lasts until the payload is replaced, swapped away or destroyed.
const juce::String& Value::getString() const noexcept
{
    return *StringType::get (payload);
}

void Value::set (bool v) { replacePayload (BoolType::instance(), payloadOf (v)); }
void Value::set (int8_t v) { replacePayload (Int8Type::instance(), payloadOf (v)); }
void Value::set (uint8_t v) { replacePayload (Uint8Type::instance(), payloadOf (v)); }
void Value::set (int16_t v) { replacePayload (Int16Type::instance(), payloadOf (v)); }
void Value::set (uint16_t v) { replacePayload (Uint16Type::instance(), payloadOf (v)); }
void Value::set (int32_t v) { replacePayload (Int32Type::instance(), payloadOf (v)); }
void Value::set (uint32_t v) { replacePayload (Uint32Type::instance(), payloadOf (v)); }
void Value::set (int64_t v) { replacePayload (Int64Type::instance(), payloadOf (v)); }
void Value::set (uint64_t v) { replacePayload (Uint64Type::instance(), payloadOf (v)); }
void Value::set (float v) { replacePayload (FloatType::instance(), payloadOf (v)); }
void Value::set (double v) { replacePayload (DoubleType::instance(), payloadOf (v)); }
void Value::set (Id v) { replacePayload (IdType::instance(), payloadOf (v.getValue())); }
void Value::set (Index v) { replacePayload (IndexType::instance(), payloadOf (v.getValue())); }
void Value::set (const juce::String& v) { setString (v); }
void Value::set (const char* v) { setString (juce::String (juce::CharPointer_UTF8 (v))); }

void Value::set (std::unique_ptr<juce::InputStream> stream)
{
    ValuePayload p;
    InputStreamType::store (p, std::move (stream));
    replacePayload (InputStreamType::instance(), p);
}

void Value::set (const Type& newType, const ValuePayload& newPayload)
{
    replacePayload (newType, newPayload);
}

void Value::setString (const juce::String& v)
{
    // Writing into the existing string object leaves the payload pointer as it is, so references
    // from getString stay valid and show the new text. No detach or type notification is needed
    // here.
    if (isString())
    {
        *StringType::get (payload) = withLineBreaksAsSpaces (v.trim());
        notifyValueChanged();
        return;
    }
    // The new string is built before the call, so v may refer to text that the old payload owns.
    replacePayload (StringType::instance(), newStringPayload (v));
}

// Also for an unchanged type the old payload is detached and destroyed first, so a
// value never stays a listener of an object it no longer holds.
void Value::replacePayload (const Type& newType, const ValuePayload& newPayload)
{
    // Must be worked out before the type is overwritten below.
    const bool typeChanges = type != &newType;
    // Detach and destroy have to run with the old type on the old payload. The new payload must
    // therefore not hold a pointer that this value already owns, or it would refer to a destroyed
    // object.
    detach();
    type->destroyPayload (payload);
    type = &newType;
    payload = newPayload;
    attach();

    if (typeChanges)
        notifyTypeChanged();
    notifyValueChanged();
}

void Value::swap (Value& other)
{
    if (&other != this)
    {
        const bool typesDiffer = type != other.type;
        // Objects know their listener by the value's address. Both values let go before the
        // payloads change places and attach again afterwards, so that each listens to the object
        // it now holds.
        detach();
        other.detach();
        std::swap (type, other.type);
        payload.swap (other.payload);
        attach();
        other.attach();

        if (typesDiffer)
        {
            // Both values already have their new content when the first listener runs, so a
            // listener may look at either one.
            notifyTypeChanged();
            other.notifyTypeChanged();
        }
    }
    notifyValueChanged();
    other.notifyValueChanged();
}

int Value::compare (const Value& other) const
{
    // Different types have different addresses, so this result is never 0: an int32 5 and an int64
    // 5 are unequal.
    if (type != other.type)
        return compareAddresses (type, other.type);

    if (type->canCompare (payload, other.payload))
        return type->compare (payload, other.payload);

    // A pointer payload compares by the object it points to, so two values sharing one object are
    // equal. An inline payload compares by where its bytes lie, so it equals only itself.
    return compareAddresses (payload.getDataPointer(), other.payload.getDataPointer());
}

ValueEditor* Value::createEditor() const { return type->createEditor (payload); }
bool Value::isOwnEditor (const ValueEditor& editor) const { return type->isOwnEditor (payload, editor); }
Index Value::getCount() const { return type->getCount (payload); }
Index Value::indexOf() const { return type->indexOf (payload); }
bool Value::getLogic() const { return type->getLogic (payload); }
void Value::getRange (NumericRange& range) const { type->getRange (payload, range); }
double Value::toDouble() const { return type->toDouble (payload); }
OwnedPointer<NumberFormatter> Value::getFormatter() const { return type->getFormatter (payload); }

void Value::setIndex (Index index)
{
    // The type edits the payload in place and the type pointer stays, so a value notification is
    // enough. It is sent even if the index is the same as before.
    type->setIndex (payload, index);
    notifyValueChanged();
}

void Value::setLogic (bool v)
{
    type->setLogic (payload, v);
    notifyValueChanged();
}

bool Value::fromDouble (double v)
{
    // A refused number sends no notification; the caller learns of it from the result.
    if (! type->fromDouble (payload, v))
        return false;
    notifyValueChanged();
    return true;
}

void Value::addValueListener (ValueListener* listener)
{
    // Created with the first listener, so a value nobody listens to carries just a null pointer.
    if (listeners == nullptr)
        listeners = std::make_unique<core::Notifier<Value, ValueListener>>();
    listeners->addListener (listener);
}

void Value::removeValueListener (ValueListener* listener)
{
    if (listeners != nullptr)
        listeners->removeListener (listener);
}

void Value::notifyValueChanged()
{
    if (listeners == nullptr)
        return;
    core::NullaryNotification<Value, ValueListener, &ValueListener::valueChanged> notification;
    listeners->notify (this, notification);
}

void Value::notifyTypeChanged()
{
    if (listeners == nullptr)
        return;
    core::NullaryNotification<Value, ValueListener, &ValueListener::valueTypeChanged> notification;
    listeners->notify (this, notification);
}

// Called when the held object reports a change. The type pointer has not changed, yet both
// notifications go out, in the same order as for a replaced payload.
void Value::objectChanged (Object*)
{
    notifyTypeChanged();
    notifyValueChanged();
}

// Registers this value with the object in its payload, for types that hold one. Each attach needs
// a detach made with the same type and payload.
void Value::attach()
{
    if (type->holdsObject())
        type->attachObjectListener (payload, *this);
}

void Value::detach()
{
    if (type->holdsObject())
        type->detachObjectListener (payload, *this);
}

std::ostream& operator<< (std::ostream& stream, const Value& value)
{
    const auto& type = *value.getType();
    const auto& payload = value.getPayload();
    if (type.isSerializable (payload))
        return stream << type.toText (payload);

    // For an inline payload this is the address of the bytes inside the value, and for kind none
    // it is 0.
    const auto address = reinterpret_cast<juce::pointer_sized_int> (payload.getDataPointer());
    return stream << "(" << Types::instance().getNameOf (&type) << " instance at 0x"
                  << juce::String::toHexString (address) << ")";
}
} // namespace trelm
