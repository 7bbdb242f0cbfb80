/*
 * Gives the engine's defaults, which refuse child links and offer no commands, and a few helpers
 * built on the virtual calls. An engine that overrides `getChildCount`, `insertChild` and
 * `removeChild` gets appending and clearing from them.
 */
#include "mapping/graph/GraphEngine.h"

#include "mapping/graph/GraphPlugin.h"

namespace graph_plugin
{
core::RefCounted* GraphEngine::getObject (trelm::Id) const { return nullptr; }

int GraphEngine::getCommandCount() const { return 0; }
std::optional<juce::String> GraphEngine::getCommandName (int) const { return std::nullopt; }
void GraphEngine::performCommand (int) {}

int GraphEngine::getObjectCommandCount (trelm::Id) const { return 0; }
std::optional<juce::String> GraphEngine::getObjectCommandName (trelm::Id, int) const { return std::nullopt; }
void GraphEngine::performObjectCommand (trelm::Id, int) {}

void GraphEngine::reservedOperation (void*, void*) {}

bool GraphEngine::canHaveParent (trelm::Id) const { return false; }
bool GraphEngine::canHaveChildren (trelm::Id, int*) const { return false; }
bool GraphEngine::canHaveSeveralParents (trelm::Id) const { return false; }
int GraphEngine::getChildCount (trelm::Id) const { return 0; }

bool GraphEngine::appendChild (trelm::Id parentId, trelm::Id childId)
{
    // The count is the position just past the last child: with three children the new one goes to
    // 3.
    return insertChild (parentId, childId, getChildCount (parentId));
}

bool GraphEngine::insertChild (trelm::Id, trelm::Id, int) { return false; }
bool GraphEngine::removeChild (trelm::Id, int) { return false; }

juce::String GraphEngine::getPluginName() const
{
    return plugin != nullptr ? plugin->getName() : juce::String();
}

const PortList& GraphEngine::getPortList (trelm::Id id)
{
    // `describePorts` only appends, so without this the previous object's ports would remain.
    portList.clear();
    describePorts (id, portList);
    return portList;
}

void GraphEngine::removeAllChildren (trelm::Id parentId)
{
    // The count is read once, so the loop ends even when `removeChild` refuses.
    for (int i = getChildCount (parentId); --i >= 0;)
        removeChild (parentId, 0);
}
} // namespace graph_plugin
