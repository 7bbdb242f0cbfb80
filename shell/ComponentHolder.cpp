/*
 * Shows one borrowed component at full size and never deletes it: each component it was given is
 * only taken off, either when another replaces it or when the holder goes.
 */
#include "shell/ComponentHolder.h"

namespace quelbrane_program
{
ComponentHolder::ComponentHolder() : juce::Component ("ComponentHolder") {}

ComponentHolder::~ComponentHolder()
{
    // The held and the earlier components are their owners' to delete: only taken off.
    if (auto* component = held.getComponent())
        removeChildComponent (component);
    for (auto& component : earlier)
        if (component != nullptr)
            removeChildComponent (component.getComponent());
}

void ComponentHolder::setComponent (juce::Component* component)
{
    if (auto* previous = held.getComponent(); previous != nullptr && previous != component)
    {
        removeChildComponent (previous);
        earlier.add (previous);
    }
    // Set before `resized` is called, which lays out whatever `held` refers to.
    held = component;
    if (component != nullptr)
    {
        addAndMakeVisible (component);
        resized();
    }
}

void ComponentHolder::resized()
{
    if (auto* component = held.getComponent())
        component->setBounds (getLocalBounds());
}
} // namespace quelbrane_program
