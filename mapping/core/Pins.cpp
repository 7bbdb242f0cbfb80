/*
 * Implements connection checks, copying and text conversion for the trigger, logic, string,
 * enumeration, normal and polar pins. A dynamic_cast to the pin's own class decides what may
 * connect, so derived classes are accepted too. Copying a value propagates it through changed(),
 * whereas setting from text propagates only when notify is true. Where a text or a source is
 * refused, the method returns false before storing anything, so the old value stays and nothing
 * propagates.
 */
#include "mapping/core/Pins.h"

#include <cmath>

namespace mapping
{
juce::String pinText (const ChipPin& pin)
{
    juce::String text;
    return pin.toString (text) ? text : juce::String();
}

bool TriggerPin::canConnect (const ChipPin& other) const { return dynamic_cast<const TriggerPin*> (&other) != nullptr; }

// Unlike the other pins here, this one does not check the source's class; canConnect is what
// restricts it to triggers.
bool TriggerPin::copyFrom (const ChipPin&)
{
    fire();
    return true;
}

// Without notify this does nothing and still reports success, as there is no value to store.
bool TriggerPin::setFromString (const juce::String&, bool notify)
{
    if (notify)
        fire();
    return true;
}

bool TriggerPin::toString (juce::String& text) const
{
    text = {};
    return true;
}

bool LogicPin::canConnect (const ChipPin& other) const { return dynamic_cast<const LogicPin*> (&other) != nullptr; }

bool LogicPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const LogicPin*> (&source);
    if (other == nullptr)
        return false;
    setValue (other->value);
    return true;
}

bool LogicPin::setFromString (const juce::String& text, bool notify)
{
    // The match is exact and case-sensitive: "On", "1" or an empty text is refused.
    if (text != "on" && text != "off")
        return false;
    value = text == "on";
    if (notify)
        changed();
    return true;
}

bool LogicPin::toString (juce::String& text) const
{
    text = value ? "on" : "off";
    return true;
}

bool StringPin::canConnect (const ChipPin& other) const { return dynamic_cast<const StringPin*> (&other) != nullptr; }

bool StringPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const StringPin*> (&source);
    if (other == nullptr)
        return false;
    setValue (other->value);
    return true;
}

bool StringPin::setFromString (const juce::String& text, bool notify)
{
    value = text;
    if (notify)
        changed();
    return true;
}

bool StringPin::toString (juce::String& text) const
{
    text = value;
    return true;
}

bool StringArrayPin::canConnect (const ChipPin& other) const { return dynamic_cast<const StringArrayPin*> (&other) != nullptr; }

bool StringArrayPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const StringArrayPin*> (&source);
    if (other == nullptr)
        return false;
    setValue (other->value);
    return true;
}

bool StringArrayPin::setFromString (const juce::String& text, bool notify)
{
    juce::StringArray lines;
    // Empty text means no strings at all. Without this test the loop would add one empty string.
    if (text.isNotEmpty())
    {
        auto rest = text;
        for (;;)
        {
            // Empty pieces are kept so that positions survive the round trip: "a\n\nb" gives "a",
            // "" and "b", and "a\n" gives "a" and "".
            const auto feed = rest.indexOfChar ('\n');
            if (feed < 0)
            {
                lines.add (rest);
                break;
            }
            lines.add (rest.substring (0, feed));
            rest = rest.substring (feed + 1);
        }
    }

    value = lines;
    if (notify)
        changed();
    return true;
}

bool StringArrayPin::toString (juce::String& text) const
{
    text = value.joinIntoString ("\n");
    return true;
}

void EnumPin::addItem (const juce::String& name)
{
    items.add (name);
    if (index == -1)
        index = 0;
}

bool EnumPin::canConnect (const ChipPin& other) const { return dynamic_cast<const EnumPin*> (&other) != nullptr; }

bool EnumPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const EnumPin*> (&source);
    // Indexes past this pin's own items are refused. An index of -1 passes, so copying from a pin
    // without a selection clears this one. Item names are not compared.
    if (other == nullptr || other->index >= items.size())
        return false;
    setIndex (other->index);
    return true;
}

// Empty text selects index 0, the item that defaultString names. With items A, B and C, "C"
// selects 2, while "D" is refused and leaves the selection alone.
bool EnumPin::setFromString (const juce::String& text, bool notify)
{
    int found = 0;
    if (text.isNotEmpty())
    {
        found = items.indexOf (text);
        if (found < 0)
            return false;
    }

    index = found;
    if (notify)
        changed();
    return true;
}

bool EnumPin::toString (juce::String& text) const
{
    // The setters accept any index, so it may be -1 or lie past the items; both give empty text.
    text = juce::isPositiveAndBelow (index, items.size()) ? items[index] : juce::String();
    return true;
}

juce::String EnumPin::defaultString() const { return items.isEmpty() ? juce::String() : items[0]; }

namespace
{
// Reads a number and stores it only if it lies within the inclusive limits, so callers can pass
// their value member directly. The check is made on the double, before narrowing: 1.00000001 is
// refused for a limit of 1 although it would round to 1.0f. Text that is no number reads as 0,
// which both ranges used below accept.
template <typename Store>
bool readWithin (const juce::String& text, double low, double high, Store& store)
{
    const auto number = pintext::readNumber (text);
    // Written as a negated test so that NaN, for which both comparisons are false, is refused.
    if (! (number >= low && number <= high))
        return false;
    store = (Store) number;
    return true;
}
} // namespace

bool NormalPin::canConnect (const ChipPin& other) const { return dynamic_cast<const NormalPin*> (&other) != nullptr; }

// Only the class is checked: a value outside 0 to 1 that a setter stored in the source is passed
// on unchanged.
bool NormalPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const NormalPin*> (&source);
    if (other == nullptr)
        return false;
    value = other->value;
    changed();
    return true;
}

bool NormalPin::setFromString (const juce::String& text, bool notify)
{
    if (! readWithin (text, 0.0, 1.0, value))
        return false;
    if (notify)
        changed();
    return true;
}

bool NormalPin::toString (juce::String& text) const
{
    // The float overload is chosen here, so 0.1f is written as "0.1" and not with the extra digits
    // of its double form.
    text = pintext::formatNumber (value);
    return true;
}

// Normal and polar pins derive separately from ChipPin, so neither connects to the other even
// though their ranges overlap.
bool PolarPin::canConnect (const ChipPin& other) const { return dynamic_cast<const PolarPin*> (&other) != nullptr; }

bool PolarPin::copyFrom (const ChipPin& source)
{
    auto* other = dynamic_cast<const PolarPin*> (&source);
    if (other == nullptr)
        return false;
    setValue (other->value);
    return true;
}

bool PolarPin::setFromString (const juce::String& text, bool notify)
{
    if (! readWithin (text, -1.0, 1.0, value))
        return false;
    if (notify)
        changed();
    return true;
}

bool PolarPin::toString (juce::String& text) const
{
    // The value is a double here, so up to 17 digits may be written: one third becomes
    // "0.3333333333333333".
    text = pintext::formatNumber (value);
    return true;
}
} // namespace mapping
