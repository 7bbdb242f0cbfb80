#pragma once

#include "mapping/core/Chip.h"
#include "mapping/core/PinText.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <type_traits>
#include <vector>

/** The value classes of chip pins. Pins connect only within their own class
    family; the text forms are a stored format (graph port values and preset
    parameters), written by `toString` and read by `setFromString`, and what is
    written reads back to the same value.

    Each class has `getValue`, `setValue` (stores, then propagates) and
    `setValueSilently` (stores only). The setters do not check ranges; only the
    text and copy paths refuse values. */
namespace mapping
{
/** The text of a pin's value, or the empty text for a pin without text form. */
juce::String pinText (const ChipPin& pin);

/** No value: setting it fires. */
class TriggerPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    void fire() { changed(); }

    bool canConnect (const ChipPin& other) const override;
    /** Fires whatever the source is. */
    bool copyFrom (const ChipPin& source) override;
    /** Fires, whatever the text, when asked to notify. */
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }
};

/** A boolean: "on" or "off". */
class LogicPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    bool getValue() const noexcept { return value; }
    void setValue (bool newValue) { value = newValue; changed(); }
    void setValueSilently (bool newValue) noexcept { value = newValue; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return "off"; }

private:
    bool value = false;
};

/** Any text, stored unchanged. */
class StringPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    const juce::String& getValue() const noexcept { return value; }
    void setValue (const juce::String& newValue) { value = newValue; changed(); }
    void setValueSilently (const juce::String& newValue) { value = newValue; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    juce::String value;
};

/** Strings; the text joins them with line feeds. */
class StringArrayPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    const juce::StringArray& getValue() const noexcept { return value; }
    void setValue (const juce::StringArray& newValue) { value = newValue; changed(); }
    void setValueSilently (const juce::StringArray& newValue) { value = newValue; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return {}; }

private:
    juce::StringArray value;
};

/** A selection among named items (index -1: none). Connections pass the index,
    so connected enumeration pins list their items in the same order. */
class EnumPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    /** Appends an item; the first item added to a pin with no selection becomes it. */
    void addItem (const juce::String& name);
    int getItemCount() const noexcept { return items.size(); }
    juce::String getItem (int index) const { return items[index]; }
    int getIndex() const noexcept { return index; }
    void setIndex (int newIndex) { index = newIndex; changed(); }
    void setIndexSilently (int newIndex) noexcept { index = newIndex; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override;

protected:
    juce::StringArray items;
    int index = -1;
};

/** A value meant for 0 to 1, stored as a float. */
class NormalPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    double getValue() const noexcept { return (double) value; }
    void setValue (double newValue) { value = (float) newValue; changed(); }
    void setValueSilently (double newValue) noexcept { value = (float) newValue; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    /** A number from 0 to 1 inclusive. */
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return "0"; }

private:
    float value = 0.0f;
};

/** A value meant for -1 to 1. */
class PolarPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    double getValue() const noexcept { return value; }
    void setValue (double newValue) { value = newValue; changed(); }
    void setValueSilently (double newValue) noexcept { value = newValue; }

    bool canConnect (const ChipPin& other) const override;
    bool copyFrom (const ChipPin& source) override;
    /** A number from -1 to 1 inclusive. */
    bool setFromString (const juce::String& text, bool notify) override;
    bool toString (juce::String& text) const override;
    juce::String defaultString() const override { return "0"; }

private:
    double value = 0.0;
};

namespace pintext
{
/** Reads one element of a value pin: integers within the type's range (texts read
    as `readInteger`), doubles as `readNumber`. False when refused. */
template <typename T>
bool readValue (const juce::String& text, T& value)
{
    if constexpr (std::is_floating_point_v<T>)
    {
        value = (T) readNumber (text);
        return true;
    }
    else
    {
        int64_t number = 0;
        if (! readInteger (text, number))
            return false;
        if (number < (int64_t) std::numeric_limits<T>::min() || number > (int64_t) std::numeric_limits<T>::max())
            return false;
        value = (T) number;
        return true;
    }
}

template <typename T>
juce::String writeValue (T value)
{
    if constexpr (std::is_floating_point_v<T>)
        return formatNumber (value);
    else
        return formatInteger ((int64_t) value);
}
} // namespace pintext

/** One number; the family is every pin over the same element type. */
template <typename T>
class ValuePin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    T getValue() const noexcept { return value; }
    void setValue (T newValue) { value = newValue; changed(); }
    void setValueSilently (T newValue) noexcept { value = newValue; }

    bool canConnect (const ChipPin& other) const override { return dynamic_cast<const ValuePin*> (&other) != nullptr; }

    bool copyFrom (const ChipPin& source) override
    {
        auto* other = dynamic_cast<const ValuePin*> (&source);
        if (other == nullptr)
            return false;
        setValue (other->value);
        return true;
    }

    bool setFromString (const juce::String& text, bool notify) override
    {
        T read {};
        if (! pintext::readValue (text, read))
            return false;
        value = read;
        if (notify)
            changed();
        return true;
    }

    bool toString (juce::String& text) const override
    {
        text = pintext::writeValue (value);
        return true;
    }

    juce::String defaultString() const override { return "0"; }

private:
    T value {};
};

class UnsignedCharPin : public ValuePin<uint8_t> { public: using ValuePin::ValuePin; };
class UnsignedShortPin : public ValuePin<uint16_t> { public: using ValuePin::ValuePin; };
class IntPin : public ValuePin<int32_t> { public: using ValuePin::ValuePin; };
/** The "modifier" input of the modifier action trigger; an `IntPin` in all but name. */
class ModPin : public IntPin { public: using IntPin::IntPin; };
class DoublePin : public ValuePin<double> { public: using ValuePin::ValuePin; };

/** An ordered pair of numbers; the text is the two separated by one blank. */
template <typename T>
class Value2Pin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    /** Index 0 the first value, 1 the second, any other the first. */
    T getValue (int which) const noexcept { return which == 1 ? second : first; }
    void setValues (T newFirst, T newSecond) { setValuesSilently (newFirst, newSecond); changed(); }
    void setValuesSilently (T newFirst, T newSecond) noexcept { first = newFirst; second = newSecond; }

    bool canConnect (const ChipPin& other) const override { return dynamic_cast<const Value2Pin*> (&other) != nullptr; }

    bool copyFrom (const ChipPin& source) override
    {
        auto* other = dynamic_cast<const Value2Pin*> (&source);
        if (other == nullptr)
            return false;
        setValues (other->first, other->second);
        return true;
    }

    bool setFromString (const juce::String& text, bool notify) override
    {
        const auto blank = text.indexOfChar (' ');
        if (blank < 0 || blank + 1 >= text.length())
            return false;

        T a {}, b {};
        if (! pintext::readValue (text, a) || ! pintext::readValue (text.substring (blank + 1), b))
            return false;

        setValuesSilently (a, b);
        if (notify)
            changed();
        return true;
    }

    bool toString (juce::String& text) const override
    {
        text = pintext::writeValue (first) + " " + pintext::writeValue (second);
        return true;
    }

    juce::String defaultString() const override { return "0 0"; }

private:
    T first {}, second {};
};

class UnsignedChar2Pin : public Value2Pin<uint8_t> { public: using Value2Pin::Value2Pin; };
class UnsignedShort2Pin : public Value2Pin<uint16_t> { public: using Value2Pin::Value2Pin; };
class Int2Pin : public Value2Pin<int32_t> { public: using Value2Pin::Value2Pin; };
class Double2Pin : public Value2Pin<double> { public: using Value2Pin::Value2Pin; };

/** A growable array of numbers; the text is "[1, 2, 3]".

    Reading a text appends its elements to those already present (a pin that starts
    empty reads back exactly what it wrote); a copy overwrites the first elements
    with the source's and does not propagate. */
template <typename T>
class ValueArrayPin : public ChipPin
{
public:
    using ChipPin::ChipPin;

    virtual T defaultItem() const { return T {}; }
    virtual bool parseItem (const juce::String& text, T& item) const = 0;
    virtual bool formatItem (juce::String& text, T item) const = 0;

    int getSize() const noexcept { return (int) values.size(); }
    T getAt (int index) const { return values[(size_t) index]; }
    const std::vector<T>& getValues() const noexcept { return values; }

    /** Enlarges to n elements (never shrinks). */
    void grow (int n)
    {
        if (n > getSize())
            values.resize ((size_t) n, defaultItem());
    }

    /** Stores the element, growing the array to hold it, and propagates. A negative
        index has no element: nothing is stored and nothing propagates. */
    void setAt (int index, T item)
    {
        if (index < 0)
            return;
        setAtSilently (index, item);
        changed();
    }

    void setAtSilently (int index, T item)
    {
        if (index < 0)
            return;
        grow (index + 1);
        values[(size_t) index] = item;
    }

    bool canConnect (const ChipPin& other) const override { return dynamic_cast<const ValueArrayPin*> (&other) != nullptr; }

    bool copyFrom (const ChipPin& source) override
    {
        auto* other = dynamic_cast<const ValueArrayPin*> (&source);
        if (other == nullptr)
            return false;
        grow (other->getSize());
        std::copy (other->values.begin(), other->values.end(), values.begin());
        return true;
    }

    bool setFromString (const juce::String& text, bool notify) override
    {
        const auto open = text.indexOfChar ('[');
        if (open < 0 || open + 1 >= text.length())
            return false;
        const auto afterOpen = text.substring (open + 1);
        const auto close = afterOpen.indexOfChar (']');
        if (close < 0)
            return false;

        auto rest = afterOpen.substring (0, close);
        // Parsed whole before anything is stored, so a refused text changes nothing.
        std::vector<T> parsed;
        while (rest.isNotEmpty())
        {
            const auto separator = rest.indexOf (", ");
            const auto itemText = separator < 0 ? rest : rest.substring (0, separator);
            T item {};
            if (! parseItem (itemText, item))
                return false;
            parsed.push_back (item);
            rest = separator < 0 ? juce::String() : rest.substring (separator + 2);
        }

        for (auto item : parsed)
        {
            if (notify)
                setAt (getSize(), item);
            else
                setAtSilently (getSize(), item);
        }
        return true;
    }

    bool toString (juce::String& text) const override
    {
        juce::StringArray parts;
        for (auto item : values)
        {
            juce::String part;
            formatItem (part, item);
            parts.add (part);
        }
        text = "[" + parts.joinIntoString (", ") + "]";
        return true;
    }

    juce::String defaultString() const override { return "[]"; }

private:
    std::vector<T> values;
};

class IntArrayPin : public ValueArrayPin<int32_t>
{
public:
    using ValueArrayPin::ValueArrayPin;
    bool parseItem (const juce::String& text, int32_t& item) const override { return pintext::readValue (text, item); }
    bool formatItem (juce::String& text, int32_t item) const override { text = pintext::writeValue (item); return true; }
};

class DoubleArrayPin : public ValueArrayPin<double>
{
public:
    using ValueArrayPin::ValueArrayPin;
    bool parseItem (const juce::String& text, double& item) const override { return pintext::readValue (text, item); }
    bool formatItem (juce::String& text, double item) const override { text = pintext::writeValue (item); return true; }
};
} // namespace mapping
