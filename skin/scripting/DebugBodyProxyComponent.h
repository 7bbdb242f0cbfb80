#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
class LayoutDebugWindow;

/** The deepest visible component at a point given in `component`'s own coordinates: the
    front-most child that holds the point, searched down with each child's transform and
    position taken off; the component itself when no child holds it; null when the component
    is hidden or the point lies outside it. */
juce::Component* findDeepestVisibleComponentAt (juce::Component& component, juce::Point<int> position);

/** Lies over the page body in debug mode while debug tracking is on: it catches the mouse,
    fills the area of the deepest component under the pointer with a half-transparent green,
    and a click hands that component's layout component to the layout debug window's
    property panel. The target (the body) is not owned and is held weakly.

    Threads: message thread only. */
class DebugOverlayComponent : public juce::Component
{
public:
    /** The window (not owned, may be null) receives the clicked components. */
    explicit DebugOverlayComponent (LayoutDebugWindow* window);

    /** The body whose components are tracked; null tracks nothing. */
    void setTarget (juce::Component* body);
    juce::Component* getTarget() const noexcept { return target.getComponent(); }

    /** The highlighted area in the overlay's coordinates. */
    juce::Rectangle<int> getHighlight() const noexcept { return highlight; }
    juce::Colour getHighlightColour() const noexcept { return highlightColour; }
    LayoutDebugWindow* getWindow() const noexcept { return window; }

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

private:
    const juce::Colour highlightColour { juce::Colour (0, 255, 0).withAlpha (0.5f) };
    juce::Rectangle<int> highlight;
    juce::Component::SafePointer<juce::Component> target;
    LayoutDebugWindow* const window;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugOverlayComponent)
};

/** Stands in the main window for the page body in debug mode: it shows the body (not
    owned: it stays the layout manager's) and lays a `DebugOverlayComponent` over it, hidden
    until debug tracking is turned on; while hidden the page gets the mouse as usual.

        DebugBodyProxyComponent proxy (&debugWindow);
        proxy.setBody (body);            // null first, before the old body is deleted
        proxy.setDebugTracking (true);   // the layout manager's "enableDebugTracking"

    A body deleted elsewhere is forgotten; deleting the proxy takes the body out of it
    undeleted and deletes the overlay.

    Threads: message thread only. */
class DebugBodyProxyComponent : public juce::Component
{
public:
    explicit DebugBodyProxyComponent (LayoutDebugWindow* window);
    ~DebugBodyProxyComponent() override;

    /** Shows the body as a visible child under the overlay; null takes the current one out. */
    void setBody (juce::Component* body);
    juce::Component* getBody() const noexcept { return body.getComponent(); }

    /** Shows or hides the overlay. */
    void setDebugTracking (bool tracking);
    bool isDebugTracking() const noexcept { return tracking; }

    DebugOverlayComponent& getOverlay() noexcept { return overlay; }

    void resized() override;

private:
    bool tracking = false;
    juce::Component::SafePointer<juce::Component> body;
    DebugOverlayComponent overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DebugBodyProxyComponent)
};
} // namespace sorvane
