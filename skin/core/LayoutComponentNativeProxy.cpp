/*
 * Keeps a transparent desktop window over its owner. activate records the owner's window and the
 * widget's window, listens to both and to the owner, and goes onto the desktop. From then on moves
 * and visibility changes lead to followOwner at once, while a window coming to the front only
 * queues an update that raises this one later. The two window pointers are weak and change when
 * the owner moves to another window or a window is deleted.
 */
#include "skin/core/LayoutComponentNativeProxy.h"

#include "skin/core/DesktopPlacement.h"

namespace sorvane
{
LayoutComponent::NativeProxyComponent::NativeProxyComponent (LayoutComponent& ownerComponent) : owner (ownerComponent)
{
    JUCE_ASSERT_MESSAGE_THREAD
    setOpaque (false);
    setInterceptsMouseClicks (false, true);
    takeOwnersName();
}

LayoutComponent::NativeProxyComponent::~NativeProxyComponent()
{
    cancelPendingUpdate();
    // The watched components hold plain pointers to this listener and may outlive it, so it has to
    // leave their lists here.
    stopWatching();
}

void LayoutComponent::NativeProxyComponent::takeOwnersName()
{
    auto* widget = owner.getContent();
    setName ((widget != nullptr ? widget->getName() : juce::String()) + nameSuffix);
    setComponentID (owner.getComponentID());
}

void LayoutComponent::NativeProxyComponent::activate()
{
    if (active)
        return;
    // Set before followOwner is called below, which does nothing while this is false.
    active = true;
    // A provisional size for going onto the desktop; followOwner replaces it with the owner's
    // screen bounds.
    setBounds (100, 100, 100, 100);
    setVisible (true);

    ownerWindow = owner.getTopLevelComponent();
    if (auto* behaviour = owner.getBehaviour())
        widgetWindow = behaviour->getNativeWindowComponent();
    // A widget that names no native window is represented by the top-level component it sits in.
    if (widgetWindow == nullptr && owner.getContent() != nullptr)
        widgetWindow = owner.getContent()->getTopLevelComponent();
    owner.addComponentListener (this);
    // An owner without a parent is its own top-level component and already has the listener. If
    // both pointers name one window, JUCE's listener list ignores the second addition.
    for (auto* watched : { ownerWindow.getComponent(), widgetWindow.getComponent() })
        if (watched != nullptr && watched != &owner)
            watched->addComponentListener (this);

    addToDesktop (styleFlags);
    // What gives the focus back to the main window gives it to the window that holds the
    // native widget. An owner in no window leaves the mark as it is.
    if (ownerWindow != nullptr && ownerWindow->isOnDesktop())
        DesktopPlacement::setMainWindow (ownerWindow.getComponent());
    followOwner();
    // The windows may still be coming to the front themselves.
    triggerAsyncUpdate();
}

void LayoutComponent::NativeProxyComponent::stopWatching()
{
    owner.removeComponentListener (this);
    for (auto* watched : { ownerWindow.getComponent(), widgetWindow.getComponent() })
        if (watched != nullptr)
            watched->removeComponentListener (this);
    ownerWindow = nullptr;
    widgetWindow = nullptr;
}

void LayoutComponent::NativeProxyComponent::followOwner()
{
    if (! active)
        return;
    setBounds (owner.getScreenBounds());
    toFront (false);
}

void LayoutComponent::NativeProxyComponent::childrenChanged()
{
    // Off the desktop there is no window whose opacity matters.
    if (getPeer() == nullptr)
        return;
    // Index 1 is the second child. With fewer children, or no widget in that one, the opacity
    // stays as it was.
    if (auto* second = owner.getChildLayoutComponent (1))
        if (auto* widget = second->getContent())
            setOpaque (widget->isOpaque());
}

void LayoutComponent::NativeProxyComponent::componentMovedOrResized (juce::Component&, bool, bool)
{
    followOwner();
}

void LayoutComponent::NativeProxyComponent::componentVisibilityChanged (juce::Component& component)
{
    setVisible (component.isVisible());
    followOwner();
}

void LayoutComponent::NativeProxyComponent::componentBroughtToFront (juce::Component&)
{
    // Bringing this window forward now would come before the other window has finished.
    triggerAsyncUpdate();
}

void LayoutComponent::NativeProxyComponent::componentParentHierarchyChanged (juce::Component& component)
{
    // Hierarchy changes of the watched windows are ignored; only the owner's can change which
    // window it is in.
    if (! active || &component != &owner)
        return;
    auto* window = owner.getTopLevelComponent();
    if (window != ownerWindow.getComponent())
    {
        // The native window may be the old window itself: it stays watched then.
        if (ownerWindow != nullptr && ownerWindow != widgetWindow && ownerWindow.getComponent() != &owner)
            ownerWindow->removeComponentListener (this);
        ownerWindow = window;
        if (window != &owner)
            window->addComponentListener (this);
    }
    followOwner();
}

void LayoutComponent::NativeProxyComponent::componentBeingDeleted (juce::Component& component)
{
    component.removeComponentListener (this);
    if (&component == ownerWindow.getComponent())
        ownerWindow = nullptr;
    if (&component == widgetWindow.getComponent())
        widgetWindow = nullptr;
}

void LayoutComponent::NativeProxyComponent::handleAsyncUpdate()
{
    toFront (false);
}
} // namespace sorvane
