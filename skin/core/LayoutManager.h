#pragma once

#include "foundation/core/Singleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>

namespace sorvane
{
/** The process-wide layout manager as far as engine objects use it: components made by
    code are registered under an id, so that a skin element with that id shows them once a
    skin is loaded. Until the skin engine loads a page there is no root component.

    Components are not owned; a registered component that is deleted reads as null.
    Created on first use (`getInstance`). Threads: message thread. */
class LayoutManager : public core::Singleton<LayoutManager>
{
public:
    ~LayoutManager();

    /** Registers the component under the id, replacing an earlier one of that id. */
    void registerNamedComponent (juce::Component* component, const juce::String& id);
    /** Forgets every id the component is registered under. */
    void unregisterNamedComponent (juce::Component* component);
    /** The component registered under the id; null when none or deleted. */
    juce::Component* getNamedComponent (const juce::String& id) const;

    /** The root component of the loaded page; null while no skin page is loaded. */
    juce::Component* getRootComponent() const { return nullptr; }

private:
    friend class core::Singleton<LayoutManager>;
    LayoutManager() = default;

    std::map<juce::String, juce::Component::SafePointer<juce::Component>> namedComponents;
};
} // namespace sorvane
