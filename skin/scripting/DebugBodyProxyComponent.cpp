/*
 * Leads from a point on a live page to the layout component behind it. The proxy gives the body
 * and the overlay the same bounds, so a mouse position in the overlay is used in the body
 * unchanged. A mouse move runs the hit test from the body down, stores the area found and
 * repaints; a click runs the test again and passes the hit's parent to the window. Proxy and
 * overlay each hold the body by a weak pointer, and setBody changes both together.
 */
#include "skin/scripting/DebugBodyProxyComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/scripting/LayoutDebugWindow.h"

namespace sorvane
{
// Judges by visibility and bounds alone, not by hitTest or mouse interception settings, so a
// component that ignores the mouse is found too.
juce::Component* findDeepestVisibleComponentAt (juce::Component& component, juce::Point<int> position)
{
    if (! component.isVisible() || ! component.getLocalBounds().contains (position))
        return nullptr;

    // Children are stored back to front, so counting down meets the front-most first.
    for (int i = component.getNumChildComponents(); --i >= 0;)
    {
        auto* child = component.getChildComponent (i);
        auto inChild = position;
        // A child's transform applies after its position, so it is undone first. For a child at
        // (10, 20) scaled by 2, the parent's point (30, 50) becomes (15, 25), then (5, 5).
        if (child->isTransformed())
            inChild = inChild.transformedBy (child->getTransform().inverted());
        inChild -= child->getPosition();
        if (auto* found = findDeepestVisibleComponentAt (*child, inChild))
            return found;
    }
    return &component;
}

//==============================================================================
DebugOverlayComponent::DebugOverlayComponent (LayoutDebugWindow* windowToTell) : window (windowToTell)
{
    setName ("debug overlay");
}

void DebugOverlayComponent::setTarget (juce::Component* body)
{
    target = body;
}

void DebugOverlayComponent::mouseMove (const juce::MouseEvent& e)
{
    auto* body = target.getComponent();
    if (body == nullptr)
        return;

    // The overlay covers the body exactly, so a point means the same in both.
    if (auto* found = findDeepestVisibleComponentAt (*body, e.getPosition()))
        highlight = getLocalArea (found, found->getLocalBounds());
    else
        highlight.setSize (0, 0);
    repaint();
}

void DebugOverlayComponent::mouseDown (const juce::MouseEvent& e)
{
    auto* body = target.getComponent();
    if (body == nullptr || window == nullptr)
        return;

    // Only a hit whose direct parent is a LayoutComponent is reported. A click on the bare body
    // finds the body itself, whose parent is the proxy, and does nothing.
    if (auto* found = findDeepestVisibleComponentAt (*body, e.getPosition()))
        if (auto* layout = dynamic_cast<LayoutComponent*> (found->getParentComponent()))
            window->showComponentProperties (layout);
}

void DebugOverlayComponent::paint (juce::Graphics& g)
{
    g.setColour (highlightColour);
    g.fillRect (highlight);
}

//==============================================================================
DebugBodyProxyComponent::DebugBodyProxyComponent (LayoutDebugWindow* window) : overlay (window)
{
    setName ("debug body proxy");
    addChildComponent (overlay);
    overlay.setVisible (false);
}

DebugBodyProxyComponent::~DebugBodyProxyComponent()
{
    // The body is the layout manager's: it leaves undeleted.
    setBody (nullptr);
}

void DebugBodyProxyComponent::setBody (juce::Component* newBody)
{
    // A body that has since been given another parent is left where it is.
    if (auto* previous = body.getComponent(); previous != nullptr && previous != newBody
                                              && previous->getParentComponent() == this)
        removeChildComponent (previous);

    body = newBody;
    overlay.setTarget (newBody);
    if (newBody == nullptr)
        return;

    addAndMakeVisible (newBody);
    newBody->setBounds (getLocalBounds());
    // In front of the body whatever order the children take.
    overlay.setAlwaysOnTop (true);
    // False keeps the keyboard focus where it was.
    overlay.toFront (false);
}

void DebugBodyProxyComponent::setDebugTracking (bool shouldTrack)
{
    tracking = shouldTrack;
    overlay.setVisible (shouldTrack);
    repaint();
}

void DebugBodyProxyComponent::resized()
{
    if (auto* shown = body.getComponent())
        shown->setBounds (getLocalBounds());
    overlay.setBounds (getLocalBounds());
}
} // namespace sorvane
