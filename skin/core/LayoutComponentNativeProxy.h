#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "skin/core/LayoutComponent.h"

namespace sorvane
{
/** The transparent desktop window that floats a layout component's children above its
    widget's native window, which would cover them inside the component: the owner moves
    its child components into it, and it keeps itself over the owner's screen bounds and
    in front of the owner's window and of the native window.

    Made by the owner when its widget reports a native window, inactive (off the desktop)
    until the owner first moves a child into it. Once active it listens to the owner, the
    owner's window and the native window's desktop window: their moves and resizes place it
    over the owner again, their visibility becomes its own, and when one comes to the front
    it follows, after the current message, without taking the focus. An owner moved into
    another window has that window watched instead. While it holds
    children its opacity is that of the widget of the owner's second child layout
    component. Drags and file drags over the floated children are the owner's: every
    operation goes to the owner as it comes.

    Owned and deleted by the owner, which takes its children back first (they are the
    owner's). Message thread only. */
class LayoutComponent::NativeProxyComponent : public juce::Component,
                                              public juce::ComponentListener,
                                              public juce::DragAndDropTarget,
                                              public juce::FileDragAndDropTarget,
                                              private juce::AsyncUpdater,
                                              public HandleChangeListener
{
public:
    /** Temporary window, ignores mouse clicks, ignores key presses. */
    static constexpr int styleFlags = juce::ComponentPeer::windowIsTemporary | juce::ComponentPeer::windowIgnoresMouseClicks
                                      | juce::ComponentPeer::windowIgnoresKeyPresses;
    static constexpr const char* nameSuffix = "-NativeProxyComponent";

    explicit NativeProxyComponent (LayoutComponent& owner);
    ~NativeProxyComponent() override;

    /** Named after the widget, with the owner's component ID. */
    void takeOwnersName();

    /** The layout component whose children this floats. */
    LayoutComponent& getOwner() const noexcept { return owner; }
    bool isActive() const noexcept { return active; }
    /** Goes onto the desktop over the owner and starts following it and the windows, and
        marks the owner's window as the program's main window when the owner is in one; once. */
    void activate();
    /** While active: over the owner's screen bounds, in front, without taking the focus. */
    void followOwner();

    void childrenChanged() override;
    void paint (juce::Graphics&) override {}

    // juce::ComponentListener: the owner and the two windows.
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentVisibilityChanged (juce::Component& component) override;
    void componentBroughtToFront (juce::Component& component) override;
    /** The owner moved to another parent or window: the window watched becomes its new one. */
    void componentParentHierarchyChanged (juce::Component& component) override;
    void componentBeingDeleted (juce::Component& component) override;

    bool isInterestedInDragSource (const SourceDetails& details) override { return owner.isInterestedInDragSource (details); }
    void itemDragEnter (const SourceDetails& details) override { owner.itemDragEnter (details); }
    void itemDragMove (const SourceDetails& details) override { owner.itemDragMove (details); }
    void itemDragExit (const SourceDetails& details) override { owner.itemDragExit (details); }
    void itemDropped (const SourceDetails& details) override { owner.itemDropped (details); }
    bool shouldDrawDragImageWhenOver() override { return owner.shouldDrawDragImageWhenOver(); }

    bool isInterestedInFileDrag (const juce::StringArray& files) override { return owner.isInterestedInFileDrag (files); }
    void fileDragEnter (const juce::StringArray& files, int x, int y) override { owner.fileDragEnter (files, x, y); }
    void fileDragMove (const juce::StringArray& files, int x, int y) override { owner.fileDragMove (files, x, y); }
    void fileDragExit (const juce::StringArray& files) override { owner.fileDragExit (files); }
    void filesDropped (const juce::StringArray& files, int x, int y) override { owner.filesDropped (files, x, y); }

    // HandleChangeListener: the window follows components, not handles.
    void nativeHandleChanged (void*) override {}

private:
    void handleAsyncUpdate() override;
    void stopWatching();

    LayoutComponent& owner;
    bool active = false;
    juce::Component::SafePointer<juce::Component> ownerWindow, widgetWindow;

    JUCE_DECLARE_NON_COPYABLE (NativeProxyComponent)
};
} // namespace sorvane
