/*
 * Keeps one list of class names, rebuilt on each request.
 */
#include "mapping/graph/GraphPlugin.h"

namespace graph_plugin
{
const juce::StringArray& GraphPlugin::listTypeNames()
{
    typeNames.clear();
    getTypeNames (typeNames);
    return typeNames;
}
} // namespace graph_plugin
