/*
 * Keeps option values in a two-level ordered map and converts it to and from a flat list of XML
 * elements. Writing repeats the object name in every element, and reading passes each element
 * through setValue, which rebuilds the nesting from those repeated names.
 */
#include "mapping/core/PresetParameters.h"

namespace mapping
{
namespace
{
const juce::Identifier parametersTag ("parameters");
const juce::Identifier parameterTag ("parameter");
const juce::Identifier objectAttribute ("object");
const juce::Identifier keyAttribute ("key");
const juce::Identifier valueAttribute ("value");
} // namespace

PresetParameters::ObjectParameters PresetParameters::getObjectParameters (const juce::String& objectName) const
{
    // Uses find because operator[] would insert an empty object, which a const method cannot do.
    auto found = objects.find (objectName);
    return found != objects.end() ? found->second : ObjectParameters();
}

void PresetParameters::setObjectParameters (const juce::String& objectName, const ObjectParameters& values)
{
    // try_emplace leaves an existing entry untouched, so the first set of values wins here,
    // whereas setValue overwrites.
    if (! values.empty())
        objects.try_emplace (objectName, values);
}

void PresetParameters::setValue (const juce::String& objectName, const juce::String& key, const juce::String& value)
{
    objects[objectName][key] = value;
}

std::unique_ptr<juce::XmlElement> PresetParameters::createXml() const
{
    auto element = std::make_unique<juce::XmlElement> (parametersTag);
    for (auto& [objectName, values] : objects)
    {
        for (auto& [key, value] : values)
        {
            auto* parameter = element->createNewChildElement (parameterTag);
            parameter->setAttribute (objectAttribute, objectName);
            parameter->setAttribute (keyAttribute, key);
            parameter->setAttribute (valueAttribute, value);
        }
    }
    return element;
}

bool PresetParameters::readXml (const juce::XmlElement& mappingElement)
{
    auto* parameters = mappingElement.getChildByName (parametersTag);
    if (parameters == nullptr)
        return false;

    // An absent attribute reads as an empty string, so such a child still stores an entry.
    for (auto* parameter : parameters->getChildWithTagNameIterator (parameterTag))
        setValue (parameter->getStringAttribute (objectAttribute),
                  parameter->getStringAttribute (keyAttribute),
                  parameter->getStringAttribute (valueAttribute));
    return true;
}
} // namespace mapping
