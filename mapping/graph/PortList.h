#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace graph_plugin
{
/** Which way a port of a graph object faces. */
enum class PortDirection
{
    input = 1,
    output = 2
};

/** What a port carries, as an editor of the graph would show it. */
enum class PortKind
{
    trigger = 0,
    logic = 1,       // "on" and "off"
    enumeration = 2, // one of the listed value names
    value = 3,       // any other value
    other = 4        // offered for plug-ins that need it; no engine of ours reports it
};

/** One port of a live object, as an engine describes it. */
class PortDescription
{
public:
    PortDescription (const juce::String& name, PortDirection direction, PortKind kind);

    const juce::String& getName() const noexcept { return name; }
    PortDirection getDirection() const noexcept { return direction; }
    PortKind getKind() const noexcept { return kind; }

    /** Value names are listed only for enumeration ports; an enumeration may have none. */
    int getNumValueNames() const noexcept { return valueNames.size(); }
    /** The empty text for a position out of range. */
    juce::String getValueName (int index) const { return valueNames[index]; }

private:
    friend class PortList;

    juce::String name;
    PortDirection direction;
    PortKind kind;
    juce::StringArray valueNames;
};

/** The ordered port descriptions of one object. An engine keeps one of these and
    refills it for each `GraphEngine::getPortList` call.

    Threads: none of its own; used by the one thread that uses its engine. */
class PortList
{
public:
    /** Each add returns the index of the new entry. */
    int addTriggerPort (const juce::String& name, PortDirection direction);
    int addLogicPort (const juce::String& name, PortDirection direction);
    int addEnumerationPort (const juce::String& name, PortDirection direction);
    int addValuePort (const juce::String& name, PortDirection direction);
    int addOtherPort (const juce::String& name, PortDirection direction);

    /** Appends a value name to an enumeration entry and returns its index within the
        entry; -1, with nothing added, when the entry is missing or not an enumeration. */
    int addEnumerationValue (int portIndex, const juce::String& valueName);

    int getNumPorts() const noexcept { return (int) ports.size(); }
    /** Null for a position out of range. */
    const PortDescription* getPort (int index) const noexcept;

    void clear() noexcept { ports.clear(); }

private:
    int add (const juce::String& name, PortDirection direction, PortKind kind);

    std::vector<PortDescription> ports;
};
} // namespace graph_plugin
