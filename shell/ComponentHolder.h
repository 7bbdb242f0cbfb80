#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_program
{
/** A plain component that shows one component of someone else's at its full size: what
    the program hands a window (or the plug-in's editor) that takes ownership of its
    content, while the skin's root stays owned by the skin's layout manager.

    A component it held and then was given another for is taken off it and kept until the
    holder goes (a window may still refer to it meanwhile); the one it holds at the end is
    only taken off, never deleted, since its owner deletes it. Message thread. */
class ComponentHolder : public juce::Component
{
public:
    ComponentHolder();
    ~ComponentHolder() override;

    /** Holds `component` (null: none) as a visible child laid out to the full bounds. */
    void setComponent (juce::Component* component);
    juce::Component* getComponent() const noexcept { return held.getComponent(); }

    void resized() override;

private:
    juce::Component::SafePointer<juce::Component> held;
    juce::Array<juce::Component::SafePointer<juce::Component>> earlier;

    JUCE_DECLARE_NON_COPYABLE (ComponentHolder)
};
} // namespace quelbrane_program
