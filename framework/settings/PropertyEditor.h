#pragma once

#include "framework/settings/CustomPropertyValue.h"

namespace juce
{
class Component;
}

namespace settings
{
class PropertyValue;

/** How one setting is edited: a small, immutable, clonable description that makes
    editor components bound to a value. Used on the message thread. */
class PropertyEditor : public core::Clonable<PropertyEditor>
{
public:
    virtual bool canEdit (const PropertyValue& value) const = 0;
    /** A new component bound to `value`, owned by the caller; `value` must outlive it. */
    virtual juce::Component* createComponent (PropertyValue& value) const = 0;
    virtual bool hasFixedHeight() const { return false; }
    virtual int getFixedHeight() const { return 0; }
};

/** Edits any defined value through its text form. */
class DefaultPropertyEditor : public PropertyEditor
{
public:
    PropertyEditor* clone() const override { return new DefaultPropertyEditor (*this); }
    bool canEdit (const PropertyValue& value) const override;
    juce::Component* createComponent (PropertyValue& value) const override;
};
} // namespace settings
