/*
 * Represents one graph object and forwards questions about its live counterpart to the engine,
 * using the object's id as the key. The engine pointer is tested before each use, because the
 * model clears it when it is destroyed; name, class and id remain readable after that. Connection
 * events are sent by the owning model, while a name change is announced by the object itself.
 */
#include "mapping/graph/GraphObjectModel.h"

#include "mapping/graph/GraphEngine.h"

namespace graph
{
GraphObjectModel::GraphObjectModel (graph_plugin::GraphEngine* e, const juce::String& cls, const juce::String& n, trelm::Id i)
    : engine (e), id (i), name (n), className (cls)
{
}

GraphObjectModel::~GraphObjectModel() = default;

void GraphObjectModel::setName (const juce::String& newName)
{
    // Setting the same name again sends nothing, so a listener that repeats the name does not
    // start an endless round.
    if (newName == name)
        return;

    name = newName;
    core::NullaryNotification<GraphObjectModel, GraphObjectModelListener, &GraphObjectModelListener::nameChanged> n;
    listeners.notify (this, n);
}

core::RefCounted* GraphObjectModel::getObject() const
{
    return engine != nullptr ? engine->getObject (id) : nullptr;
}

bool GraphObjectModel::setPortValue (const juce::String& portName, const juce::String& value, bool notify)
{
    return engine != nullptr && engine->setPortValue (id, portName, value, notify);
}

bool GraphObjectModel::getPortValue (const juce::String& portName, juce::String& value) const
{
    if (engine == nullptr)
        return false;

    // An empty optional means there is no text to return, and value is left untouched.
    auto text = engine->getPortValue (id, portName);
    if (! text.has_value())
        return false;

    value = *text;
    return true;
}

const graph_plugin::PortList* GraphObjectModel::getPorts() const
{
    return engine != nullptr ? &engine->getPortList (id) : nullptr;
}

void GraphObjectModel::showWindow() const
{
    if (engine != nullptr)
        engine->showObjectWindow (id);
}

bool GraphObjectModel::canHaveParent() const
{
    return engine != nullptr && engine->canHaveParent (id);
}

bool GraphObjectModel::canHaveChildren() const
{
    // Null is passed because only the yes or no answer is wanted here.
    return engine != nullptr && engine->canHaveChildren (id, nullptr);
}

int GraphObjectModel::getMaxChildCount() const
{
    // Remains -1 both without an engine and when the engine writes no limit.
    int limit = -1;
    if (engine != nullptr)
        engine->canHaveChildren (id, &limit);
    return limit;
}

int GraphObjectModel::getChildCount() const
{
    return engine != nullptr ? engine->getChildCount (id) : 0;
}

void GraphObjectModel::sendConnectionAdded (GraphConnectionModel* connection)
{
    // The connection travels as a bare pointer; the calling model keeps it alive during delivery.
    core::UnaryNotification<GraphObjectModel, GraphObjectModelListener, GraphConnectionModel*,
                            &GraphObjectModelListener::connectionAdded> n (connection);
    listeners.notify (this, n);
}

void GraphObjectModel::sendConnectionRemoved (GraphConnectionModel* connection)
{
    core::UnaryNotification<GraphObjectModel, GraphObjectModelListener, GraphConnectionModel*,
                            &GraphObjectModelListener::connectionRemoved> n (connection);
    listeners.notify (this, n);
}
} // namespace graph
