#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <memory>

namespace mapping
{
/** The option values of one use of a preset, as pin texts keyed by graph object
    name and input port name.

    Both levels are ordered by `juce::String` comparison (code point by code point,
    case-sensitive), which is also the order in which they are written. Names that
    match nothing in the preset's graph are kept and written back unchanged; the
    circuit ignores them. A value type; no lock. */
class PresetParameters
{
public:
    /** The values of one graph object: input port name to pin text. */
    using ObjectParameters = std::map<juce::String, juce::String>;
    using Objects = std::map<juce::String, ObjectParameters>;

    /** Replaces these parameters by a copy of the others. */
    void assign (const PresetParameters& other) { objects = other.objects; }

    /** The values of one object; an empty map when it has none. */
    ObjectParameters getObjectParameters (const juce::String& objectName) const;

    /** Adds an object with a copy of its values. An object already present keeps
        the values it has, and an empty map adds nothing, since the written form
        could not carry it. */
    void setObjectParameters (const juce::String& objectName, const ObjectParameters& values);

    /** Sets one value, adding the object and the key as needed. */
    void setValue (const juce::String& objectName, const juce::String& key, const juce::String& value);

    void clear() { objects.clear(); }
    int getObjectCount() const noexcept { return (int) objects.size(); }
    const Objects& getObjects() const noexcept { return objects; }

    /** An element "parameters" with one child "parameter" (attributes "object", "key",
        "value") per value, by object, then key; also when there are none. */
    std::unique_ptr<juce::XmlElement> createXml() const;

    /** Merges the values of the first "parameters" child of a mapping's element into
        these (a later value for the same object and key replaces an earlier one);
        false, with nothing changed, when there is no such child. */
    bool readXml (const juce::XmlElement& mappingElement);

    friend bool operator== (const PresetParameters&, const PresetParameters&) = default;

private:
    Objects objects;
};
} // namespace mapping
