#pragma once

#include <juce_core/juce_core.h>

namespace graph_plugin
{
class GraphEngine;

/** The part of a graph plug-in that every plug-in has: its name. */
class GraphPluginBase
{
public:
    GraphPluginBase() = default;
    virtual ~GraphPluginBase() = default;

    GraphPluginBase (const GraphPluginBase&) = delete;
    GraphPluginBase& operator= (const GraphPluginBase&) = delete;

    /** Room for plug-ins to extend the interface; nothing calls it. */
    virtual void reservedPluginOperation (void*) {}

    /** The plug-in's name, as a graph document gives it in its "plugin" attribute. */
    virtual juce::String getName() const = 0;

    /** Room for plug-ins to extend the interface; nothing calls it. */
    virtual int reservedPluginQuery() const = 0;
};

/** A family of object classes, known by name, and the maker of one engine per graph.

    The plug-in must outlive every engine it made: an engine goes back through
    `deleteEngine` when its graph model is destroyed. Called synchronously on the
    thread of the model operation or read that uses it; takes no lock. */
class GraphPlugin : public GraphPluginBase
{
public:
    int reservedPluginQuery() const override { return 0; }

    /** Appends the name of every object class the plug-in offers; keeps what is there. */
    virtual void getTypeNames (juce::StringArray& names) const = 0;

    /** The plug-in's own list of class names, emptied and refilled through
        `getTypeNames`. The same list object every time; valid while the plug-in lives. */
    const juce::StringArray& listTypeNames();

    /** The own list as the last `listTypeNames` left it. */
    int getNumTypeNames() const noexcept { return typeNames.size(); }
    juce::String getTypeName (int index) const { return typeNames[index]; }

    virtual int getTypeCount() const = 0;

    /** A new engine for one graph, or null. The caller owns it and hands it back
        through `deleteEngine`. */
    virtual GraphEngine* createEngine() = 0;
    /** Deletes an engine that `createEngine` made. */
    virtual void deleteEngine (GraphEngine* engine) = 0;

private:
    juce::StringArray typeNames;
};
} // namespace graph_plugin
