#pragma once

#include "foundation/core/Notifier.h"

#include <juce_core/juce_core.h>

#include <typeinfo>

namespace settings
{
/** The base of setting values that are not a bool, int, double or string.

    A custom value carries its own text form, which is what the settings file
    stores; `fromText` of what `toText` wrote must give back an equal value.
*/
class CustomPropertyValue : public core::Clonable<CustomPropertyValue>
{
public:
    /** Replaces the contents with what the text says. */
    virtual void fromText (const juce::String& text) = 0;
    virtual juce::String toText() const = 0;
    /** A process-wide instance of the same class holding its default contents. */
    virtual const CustomPropertyValue& getDefault() const = 0;
    virtual const juce::String& getTypeName() const = 0;
    virtual bool isOfType (const juce::String& name) const = 0;
    virtual bool isSameTypeAs (const CustomPropertyValue& other) const = 0;
};

/** Implements the type operations of `CustomPropertyValue` for one concrete class
    `T`, which declares `static constexpr const char* typeName` and is
    copy-constructible; its default-constructed instance is its default. */
template <typename T>
class MonomorphicPropertyValue : public CustomPropertyValue
{
public:
    CustomPropertyValue* clone() const override { return new T (static_cast<const T&> (*this)); }

    const CustomPropertyValue& getDefault() const override
    {
        static const T instance;
        return instance;
    }

    const juce::String& getTypeName() const override
    {
        static const juce::String name (T::typeName);
        return name;
    }

    bool isOfType (const juce::String& name) const override { return name == getTypeName(); }
    bool isSameTypeAs (const CustomPropertyValue& other) const override { return typeid (other) == typeid (T); }
};
} // namespace settings
