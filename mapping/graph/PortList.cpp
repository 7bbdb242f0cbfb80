/*
 * Builds the ordered port list of one object. The typed add methods share one private `add`, and
 * the index it returns is what `addEnumerationValue` later takes to attach value names.
 */
#include "mapping/graph/PortList.h"

namespace graph_plugin
{
PortDescription::PortDescription (const juce::String& n, PortDirection d, PortKind k)
    : name (n), direction (d), kind (k)
{
}

int PortList::add (const juce::String& name, PortDirection direction, PortKind kind)
{
    ports.emplace_back (name, direction, kind);
    return (int) ports.size() - 1;
}

int PortList::addTriggerPort (const juce::String& name, PortDirection direction) { return add (name, direction, PortKind::trigger); }
int PortList::addLogicPort (const juce::String& name, PortDirection direction) { return add (name, direction, PortKind::logic); }
int PortList::addEnumerationPort (const juce::String& name, PortDirection direction) { return add (name, direction, PortKind::enumeration); }
int PortList::addValuePort (const juce::String& name, PortDirection direction) { return add (name, direction, PortKind::value); }
int PortList::addOtherPort (const juce::String& name, PortDirection direction) { return add (name, direction, PortKind::other); }

int PortList::addEnumerationValue (int portIndex, const juce::String& valueName)
{
    // The range is tested while the index is still signed; cast to `size_t` first, -1 would turn
    // into a huge position.
    if (portIndex < 0 || portIndex >= getNumPorts())
        return -1;

    auto& port = ports[(size_t) portIndex];
    if (port.kind != PortKind::enumeration)
        return -1;

    port.valueNames.add (valueName);
    return port.valueNames.size() - 1;
}

// The pointer leads into the vector's storage, so a later add or `clear` can leave it dangling.
// Use it before the list changes.
const PortDescription* PortList::getPort (int index) const noexcept
{
    if (index < 0 || index >= getNumPorts())
        return nullptr;
    return &ports[(size_t) index];
}
} // namespace graph_plugin
