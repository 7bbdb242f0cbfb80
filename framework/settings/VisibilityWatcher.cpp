/*
 * Listens to a component and its ancestors, and rebuilds that list whenever the chain of parents
 * changes.
 */
#include "framework/settings/VisibilityWatcher.h"

namespace settings
{
AncestorVisibilityWatcher::AncestorVisibilityWatcher (juce::Component& t, std::function<void()> callback)
    : target (t), onChange (std::move (callback))
{
    watchChain();
}

AncestorVisibilityWatcher::~AncestorVisibilityWatcher()
{
    unwatchChain();
}

void AncestorVisibilityWatcher::watchChain()
{
    for (auto* c = &target; c != nullptr; c = c->getParentComponent())
    {
        c->addComponentListener (this);
        watched.emplace_back (c);
    }
}

void AncestorVisibilityWatcher::unwatchChain()
{
    for (auto& c : watched)
        if (c != nullptr)
            c->removeComponentListener (this);
    watched.clear();
}

void AncestorVisibilityWatcher::componentParentHierarchyChanged (juce::Component&)
{
    // Must come first: the old ancestors may no longer be reachable from the target, only through
    // the list.
    unwatchChain();
    watchChain();
    onChange();
}

void AncestorVisibilityWatcher::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
}
} // namespace settings
