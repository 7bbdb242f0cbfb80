#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace settings
{
/** Tells a component when it or any of its ancestors is shown or hidden, or
    when its chain of parents changes: JUCE tells only the component whose own
    visibility changed, so this listens to the whole chain.

        AncestorVisibilityWatcher watcher { *this, [this] { updateViewer(); } };

    The target must outlive the watcher (make it a member declared after
    whatever the callback uses). Message thread only. */
class AncestorVisibilityWatcher : private juce::ComponentListener
{
public:
    AncestorVisibilityWatcher (juce::Component& target, std::function<void()> onChange);
    ~AncestorVisibilityWatcher() override;

private:
    void componentVisibilityChanged (juce::Component&) override { onChange(); }
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component& component) override;
    void watchChain();
    void unwatchChain();

    juce::Component& target;
    std::function<void()> onChange;
    std::vector<juce::Component::SafePointer<juce::Component>> watched;
};
} // namespace settings
