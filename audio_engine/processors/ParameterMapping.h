#pragma once

namespace vorx
{
/** Turns a normalised control position (0..1) into a parameter value and back. */
template <typename Value>
class ParameterMapping
{
public:
    virtual ~ParameterMapping() = default;
    virtual Value map (Value normalised) const = 0;
    virtual Value unmap (Value value) const = 0;
};

/** A mapping through three points, straight from 0 to 0.5 and from 0.5 to 1, so that the
    centre of a knob can sit anywhere between its ends (an equaliser knob's centre is the
    flat gain 1). */
template <typename Value>
class AsymmetricParameterMapping : public ParameterMapping<Value>
{
public:
    constexpr AsymmetricParameterMapping (Value zero, Value half, Value one) noexcept : atZero (zero), atHalf (half), atOne (one) {}

    Value map (Value x) const override
    {
        if (x < Value (0.5))
            return atZero + Value (2) * x * (atHalf - atZero);
        return atHalf + Value (2) * (x - Value (0.5)) * (atOne - atHalf);
    }

    Value unmap (Value v) const override
    {
        if (atHalf > v)
            return Value (0.5) * (v - atZero) / (atHalf - atZero);
        return Value (0.5) + Value (0.5) * (v - atHalf) / (atOne - atHalf);
    }

    Value atZero, atHalf, atOne;
};
} // namespace vorx
