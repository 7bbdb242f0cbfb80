#pragma once

#include <juce_core/juce_core.h>

namespace graph_plugin
{
class GraphPlugin;
}

namespace graph
{
/** Hands out graph plug-ins by the name a document gives in its "plugin" attribute.
    Plug-ins are not owned by the factory and outlive it. Called by the graph reader
    on the thread that reads; takes no lock. */
class GraphPluginFactory
{
public:
    virtual ~GraphPluginFactory() = default;
    /** The plug-in of that name, or null. */
    virtual graph_plugin::GraphPlugin* getPlugin (const juce::String& name) = 0;
};

/** A factory over one plug-in, which it returns for every name: a reader built on it
    reads every document with that plug-in, whatever the document says. */
class SingleGraphPluginFactory : public GraphPluginFactory
{
public:
    explicit SingleGraphPluginFactory (graph_plugin::GraphPlugin* plugin) noexcept : plugin (plugin) {}

    graph_plugin::GraphPlugin* getPlugin (const juce::String&) override { return plugin; }

private:
    graph_plugin::GraphPlugin* const plugin;
};
} // namespace graph
