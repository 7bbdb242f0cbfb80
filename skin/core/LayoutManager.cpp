#include "skin/core/LayoutManager.h"

#include "skin/core/DataSourceRegistrar.h"
#include "skin/core/InternalSettings.h"

namespace sorvane
{
namespace
{
juce::Array<juce::Component*> membersOf (const ComponentTextIndex& index, const juce::String& text)
{
    juce::Array<juce::Component*> found;
    if (auto* members = index.find (text))
        for (auto* member : *members)
            found.add (member);
    return found;
}
} // namespace

LayoutManager::LayoutManager()
    : internalSettings (std::make_unique<InternalSettings>()),
      registrar (std::make_unique<DataSourceRegistrar>())
{
    JUCE_ASSERT_MESSAGE_THREAD
}

LayoutManager::~LayoutManager()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // The page's components may still point here; the indexes go first so that nothing
    // below is reached through them. The built-in sources leave the registry while it
    // lives (the registrar never makes a new one); the settings go last.
    indexes.clear();
    registrar.reset();
    internalSettings.reset();
}

void LayoutManager::registerNamedComponent (juce::Component* component, const juce::String& id)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (component == nullptr || id.isEmpty())
        return;
    namedComponents[id] = component;
}

void LayoutManager::unregisterNamedComponent (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto it = namedComponents.begin(); it != namedComponents.end();)
    {
        if (it->second.getComponent() == component || it->second.getComponent() == nullptr)
            it = namedComponents.erase (it);
        else
            ++it;
    }
}

juce::Component* LayoutManager::getNamedComponent (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto found = namedComponents.find (id);
    return found != namedComponents.end() ? found->second.getComponent() : nullptr;
}

juce::Component* LayoutManager::getComponent (const juce::String& id, bool preferNamed) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    for (auto* component : membersOf (indexes.byName, id))
        if (component != nullptr && (! preferNamed || component->getName().isNotEmpty()))
            return component;
    return nullptr;
}

juce::Array<juce::Component*> LayoutManager::getComponentsById (const juce::String& id) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.byName, id);
}

juce::Array<juce::Component*> LayoutManager::getComponentsByName (const juce::String& identifier) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.byIdentifier, identifier);
}

juce::Array<juce::Component*> LayoutManager::getComponentsForAddress (const juce::String& canonicalText) const
{
    JUCE_ASSERT_MESSAGE_THREAD
    return membersOf (indexes.inputAddresses.canonical, canonicalText);
}
} // namespace sorvane
