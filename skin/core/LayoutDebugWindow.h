#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace sorvane
{
/** Stands between the main window and a page's body in debug mode, so that tracking
    information can be drawn over the page without the page knowing. It shows one content
    component (the body) and, while tracking, an overlay over it that outlines the component
    under the mouse and writes that component's name and bounds beside it.

        auto* proxy = debugWindow.makeBodyProxy().release();
        proxy->setContent (body);
        proxy->setBounds (body->getBounds());
        mainWindow.setContentOwned (proxy, true);
        proxy->setTracking (true);

    Ownership: the content is not owned. Showing another content, or none, takes the previous
    one out of the proxy without deleting it; content deleted elsewhere, or moved into another
    parent, is forgotten. The content keeps its bounds when it is shown (so the caller can
    size the proxy from it) and fills the proxy from the proxy's next resize on; the overlay
    always covers the content and stays in front of it.

    Threads: message thread only. */
class LayoutDebugBodyProxy : public juce::Component,
                             private juce::ComponentListener
{
public:
    LayoutDebugBodyProxy();
    ~LayoutDebugBodyProxy() override;

    /** Shows the component as the proxy's only content; null detaches the current one. */
    void setContent (juce::Component* newContent);
    juce::Component* getContent() const noexcept { return content.getComponent(); }

    /** Shows or hides the tracking overlay. */
    void setTracking (bool shouldTrack);
    bool isTracking() const noexcept { return tracking; }

    /** Makes the deepest content component under the position (in the proxy's coordinates)
        the one the overlay outlines; nothing outlined when no content component is there.
        Mouse moves over the content call it. */
    void trackPosition (juce::Point<int> position);
    /** The component the overlay outlines, or null. */
    juce::Component* getTrackedComponent() const noexcept;

    /** The overlay component itself (a child of the proxy), visible while tracking. */
    juce::Component& getTrackingOverlay() noexcept;

    void resized() override;

private:
    class TrackingOverlay;

    void componentMovedOrResized (juce::Component&, bool wasMoved, bool wasResized) override;
    void componentParentHierarchyChanged (juce::Component&) override;
    void componentBeingDeleted (juce::Component&) override;

    void forgetContent (juce::Component&);
    void followContent();

    juce::Component::SafePointer<juce::Component> content;
    std::unique_ptr<TrackingOverlay> overlay;
    bool tracking = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutDebugBodyProxy)
};

/** The small "Layout" window of debug mode: a structure view listing the component tree of
    the page currently shown, one row per component with its name (or, without one, its
    component ID or class name) and its bounds in its parent, as "play 10,20 80x30". It
    also makes the body proxies that let the page show tracking information.

    The window reads the tree only when told (`refreshStructure`), from the root the given
    function returns at that moment, so it holds no pointer into the page between refreshes.
    With a command manager, key presses in the window reach that manager's key mappings (so
    the reload keys work from here too); the manager must outlive the window. The window is
    made hidden and off the desktop; `setVisible (true)` puts it on screen, and closing it
    only hides it again.

    Threads: message thread only. */
class LayoutDebugWindow : public juce::DocumentWindow
{
public:
    LayoutDebugWindow (juce::ApplicationCommandManager* commands, std::function<juce::Component*()> rootSource);
    ~LayoutDebugWindow() override;

    /** Rebuilds the structure view from the current root (empty when there is none). */
    void refreshStructure();

    /** A new body proxy, owned by the caller, who shows it in the main window. */
    std::unique_ptr<LayoutDebugBodyProxy> makeBodyProxy() const;

    /** The structure view; each row's item gives its text as its accessibility name. */
    juce::TreeView& getStructureView() noexcept { return structureView; }

    void closeButtonPressed() override;
    void visibilityChanged() override;

private:
    class StructureItem;

    juce::ApplicationCommandManager* const commands;
    const std::function<juce::Component*()> rootSource;
    juce::TreeView structureView;
    std::unique_ptr<StructureItem> rootItem;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutDebugWindow)
};
} // namespace sorvane
