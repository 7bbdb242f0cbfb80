/*
 * Keeps named values in an ordered map and serves lookup, assignment, listing and cloning from it.
 */
#include "foundation/trelm/Properties.h"

namespace trelm
{
// Object is a virtual base, so this most derived constructor has to initialise it itself.
Properties::Properties (const Properties& other)
    : Object (other), ClonableObject (other), Configurable (other), properties (other.properties)
{
}

Properties& Properties::operator= (const Properties& other)
{
    // Only the map is assigned; the base parts, listeners included, stay this object's own.
    properties = other.properties;
    return *this;
}

Properties* Properties::clone() const
{
    return new Properties (*this);
}

void Properties::clear()
{
    properties.clear();
}

void Properties::getNames (juce::StringArray& names)
{
    for (const auto& property : properties)
        names.add (property.first);
}

bool Properties::getValue (const juce::String& name, Value& value)
{
    // Uses find because operator[] would create the missing property.
    auto found = properties.find (name);
    if (found == properties.end())
        return false;
    value = found->second;
    return true;
}

bool Properties::setValue (const juce::String& name, const Value& value)
{
    properties[name] = value;
    return true;
}
} // namespace trelm
