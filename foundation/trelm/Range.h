#pragma once

#include "foundation/text/ValueText.h"
#include "foundation/trelm/Facets.h"

namespace trelm
{
/** An interval of values of one scalar type, each limit open or closed, written in
    interval notation: "[1, 5[" is 1 included up to 5 excluded.

    The numeric value types describe the values they can hold with a
    `Range<double>`. Nothing validates the limits: a range whose left value lies
    above its right value stays so, contains nothing and writes its limits as set.
    Ranges cannot be read from text. Immutable in use, so any thread may read one.
*/
template <typename T>
class Range : public Serializable
{
public:
    class LeftLimit : public Serializable
    {
    public:
        LeftLimit (T limitValue, bool isOpen) : open (isOpen), value (limitValue) {}

        /** An open limit excludes its value; a NaN passes only a closed limit. */
        bool passes (T x) const { return open ? x > value : ! (x < value); }

        juce::String toText() const override { return juce::String (open ? "]" : "[") + toValueText (value); }
        bool parse (TokenStream&) override { return false; }

        bool open;
        T value;
    };

    class RightLimit : public Serializable
    {
    public:
        RightLimit (T limitValue, bool isOpen) : open (isOpen), value (limitValue) {}

        bool passes (T x) const { return open ? x < value : ! (x > value); }

        juce::String toText() const override { return toValueText (value) + (open ? "[" : "]"); }
        bool parse (TokenStream&) override { return false; }

        bool open;
        T value;
    };

    Range (T leftValue, bool leftOpen, T rightValue, bool rightOpen)
        : left (leftValue, leftOpen), right (rightValue, rightOpen)
    {
    }

    bool contains (T x) const { return left.passes (x) && right.passes (x); }

    juce::String toText() const override { return left.toText() + ", " + right.toText(); }
    bool parse (TokenStream&) override { return false; }

    LeftLimit left;
    RightLimit right;
};

/** ]0, 1[: the range a numeric range record holds before a type fills it in. */
const Range<double>& unitRange();
} // namespace trelm
