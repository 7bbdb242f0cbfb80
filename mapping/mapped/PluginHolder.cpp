/*
 * Keeps one plug-in for the latest key; a changed key destroys the old one before building its
 * replacement.
 */
#include "mapping/mapped/PluginHolder.h"

namespace mapped
{
PluginHolder::~PluginHolder() = default;

Plugin* PluginHolder::getPlugin (const juce::String& newKey)
{
    if (newKey != key)
    {
        plugin.reset();
        key = newKey;
    }

    if (plugin == nullptr)
        plugin = std::make_unique<Plugin>();
    return plugin.get();
}
} // namespace mapped
