#pragma once

#include "foundation/trelm/Id.h"
#include "foundation/trelm/Type.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <type_traits>

namespace trelm
{
/** The type of an undefined value: its payload is always of kind none, and it writes
    itself as "?" (which cannot be read back). */
class UndefinedType : public EmptyType
{
public:
    static const UndefinedType& instance();

    void copyPayload (const ValuePayload& source, ValuePayload& destination) const override;
    void destroyPayload (ValuePayload& payload) const override;

    bool isPrettyPrintable (const ValuePayload&) const override;
    juce::String prettyPrint (const ValuePayload&) const override;
    bool isSerializable (const ValuePayload&) const override;
    juce::String toText (const ValuePayload&) const override;
    bool parse (ValuePayload&, TokenStream&) const override;
};

/** A type whose values are held inline as the payload kind of T. Copying writes the
    destination's kind and value; there is nothing to destroy. Values compare only
    with payloads of exactly this kind; reals order a NaN below every number. */
template <typename T>
class BuiltinType : public EmptyType
{
public:
    static constexpr ValuePayload::Kind kind = ValuePayload::kindOf<T>();

    void copyPayload (const ValuePayload& source, ValuePayload& destination) const override
    {
        destination.set<T> (source.get<T>());
    }

    void destroyPayload (ValuePayload&) const override {}

    bool isComparable (const ValuePayload&) const override { return true; }

    bool canCompare (const ValuePayload& a, const ValuePayload& b) const override
    {
        return a.getKind() == kind && b.getKind() == kind;
    }

    int compare (const ValuePayload& a, const ValuePayload& b) const override
    {
        if constexpr (std::is_floating_point_v<T>)
            return compareDoubles (a.get<T>(), b.get<T>());
        else
            return (b.get<T>() < a.get<T>()) - (a.get<T>() < b.get<T>());
    }

    bool isSerializable (const ValuePayload&) const override { return true; }
};

/** Truth values: "true" and "false", false ordered first, enumerable as 0 and 1. */
class BoolType : public BuiltinType<bool>
{
public:
    static const BoolType& instance();

    bool isEnumerable (const ValuePayload&) const override;
    Index getCount (const ValuePayload&) const override;
    Index indexOf (const ValuePayload& payload) const override;
    void setIndex (ValuePayload& payload, Index index) const override;

    bool isLogic (const ValuePayload&) const override;
    bool getLogic (const ValuePayload& payload) const override;
    void setLogic (ValuePayload& payload, bool value) const override;

    bool isPrettyPrintable (const ValuePayload&) const override;
    juce::String prettyPrint (const ValuePayload& payload) const override;

    juce::String toText (const ValuePayload& payload) const override;
    bool parse (ValuePayload& payload, TokenStream& tokens) const override;
};

/** The truth type edited with a logic value editor. Its editor and drawing come
    with the UI kit; here it differs from `BoolType` only in identity. */
class PrettyBoolType : public BoolType
{
public:
    static const PrettyBoolType& instance();
};

/** The truth type of selector style editors (UI kit), printed "Yes" or "No";
    not registered. */
class PrettyBoolSelectorType : public BoolType
{
public:
    static const PrettyBoolSelectorType& instance();
    juce::String prettyPrint (const ValuePayload& payload) const override;
};

namespace detail
{
// The bodies of the numeric operations live in the .cpp, which instantiates the
// templates for the ten numeric payload types.
juce::String prettyPrintNumber (const Type& type, const ValuePayload& payload);
bool matchesPrettyPrint (const Type& type, const ValuePayload& payload, const TextSearch& search);
OwnedPointer<NumberFormatter> makeDecimalFormatter (int decimals);
void setRange (NumericRange& range, double lowest, double highest);

template <typename T>
juce::String numberToText (T value);
template <typename T>
bool parseNumber (ValuePayload& payload, TokenStream& tokens);
template <typename T>
T fromReal (double x) noexcept;
} // namespace detail

/** An integral or floating type: a number with a range, a formatter, a pretty print
    (empty outside the open range), search on that pretty print, and a decimal text
    form that reads back exactly. */
template <typename T>
class NumericType : public BuiltinType<T>
{
public:
    bool isNumeric (const ValuePayload&) const override { return true; }

    void getRange (const ValuePayload&, NumericRange& range) const override
    {
        static const double lowest = static_cast<double> (std::numeric_limits<T>::lowest());
        static const double highest = static_cast<double> (std::numeric_limits<T>::max());
        detail::setRange (range, lowest, highest);
    }

    double toDouble (const ValuePayload& payload) const override { return static_cast<double> (payload.get<T>()); }

    bool fromDouble (ValuePayload& payload, double x) const override
    {
        payload.set<T> (detail::fromReal<T> (x));
        return true;
    }

    OwnedPointer<NumberFormatter> getFormatter (const ValuePayload&) const override
    {
        return detail::makeDecimalFormatter (std::is_integral_v<T> ? 0 : 3);
    }

    bool isPrettyPrintable (const ValuePayload&) const override { return true; }
    juce::String prettyPrint (const ValuePayload& payload) const override { return detail::prettyPrintNumber (*this, payload); }

    bool isSearchable (const ValuePayload&) const override { return true; }
    bool matches (const ValuePayload& payload, const TextSearch& search) const override
    {
        return detail::matchesPrettyPrint (*this, payload, search);
    }

    juce::String toText (const ValuePayload& payload) const override { return detail::numberToText (payload.get<T>()); }
    bool parse (ValuePayload& payload, TokenStream& tokens) const override { return detail::parseNumber<T> (payload, tokens); }
};

template <typename T>
class IntegralType : public NumericType<T>
{
};

class Int8Type : public IntegralType<int8_t>
{
public:
    static const Int8Type& instance();
};

class Uint8Type : public IntegralType<uint8_t>
{
public:
    static const Uint8Type& instance();
};

class Int16Type : public IntegralType<int16_t>
{
public:
    static const Int16Type& instance();
};

class Uint16Type : public IntegralType<uint16_t>
{
public:
    static const Uint16Type& instance();
};

class Int32Type : public IntegralType<int32_t>
{
public:
    static const Int32Type& instance();
};

class Uint32Type : public IntegralType<uint32_t>
{
public:
    static const Uint32Type& instance();
};

class Int64Type : public IntegralType<int64_t>
{
public:
    static const Int64Type& instance();
};

class Uint64Type : public IntegralType<uint64_t>
{
public:
    static const Uint64Type& instance();
};

class FloatType : public NumericType<float>
{
public:
    static const FloatType& instance();
};

class DoubleType : public NumericType<double>
{
public:
    static const DoubleType& instance();
};

/** A built-in type over a value class C that is stored as the plain T it wraps. */
template <typename C, typename T>
class BuiltinConvertibleType : public BuiltinType<T>
{
};

/** Identifiers, written "@" followed by the decimal number ("@42"). */
class IdType : public BuiltinConvertibleType<Id, uint64_t>
{
public:
    static const IdType& instance();

    juce::String toText (const ValuePayload& payload) const override;
    bool parse (ValuePayload& payload, TokenStream& tokens) const override;
};

/** Indexes, written "#" followed by the signed decimal number ("#-3"). */
class IndexType : public BuiltinConvertibleType<Index, int64_t>
{
public:
    static const IndexType& instance();

    juce::String toText (const ValuePayload& payload) const override;
    bool parse (ValuePayload& payload, TokenStream& tokens) const override;
};
} // namespace trelm
