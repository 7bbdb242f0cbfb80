#pragma once

#include "foundation/trelm/Id.h"
#include "foundation/trelm/Type.h"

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
    destination's kind and value; there is nothing to destroy. */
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
};

class BoolType : public BuiltinType<bool>
{
public:
    static const BoolType& instance();
};

template <typename T>
class NumericType : public BuiltinType<T>
{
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

class IdType : public BuiltinConvertibleType<Id, uint64_t>
{
public:
    static const IdType& instance();
};

class IndexType : public BuiltinConvertibleType<Index, int64_t>
{
public:
    static const IndexType& instance();
};
} // namespace trelm
