#include "skin/core/LayoutManager.h"

namespace sorvane
{
LayoutManager::~LayoutManager() = default;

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
} // namespace sorvane
