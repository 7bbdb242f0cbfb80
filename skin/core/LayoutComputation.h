#pragma once

#include "skin/core/LayoutAnimator.h"
#include "skin/core/LayoutComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>
#include <vector>

namespace sorvane
{
/** The layout pass of a skin page: turns the declared styles of a tree of layout components
    into their displayed styles and bounds. Sizes and positions are pixels or percent of the
    parent, "auto" sizes share the free space of a flow equally (within their minimum and
    maximum), "children" and "text" sizes measure the children or the text, sizes may follow
    the component's own other side or its window, margins and paddings are kept, and
    components flow from the left, right, top or bottom or sit in the centre. Components
    whose style puts them on the desktop get windows of their own. Changes may be animated
    over 300 ms.

    The layout manager owns one and sets its state (root, screen component, flags) as pages
    load; it runs every pass through `updateLayout` or `layoutChildren`:

        LayoutComputation layout;
        layout.setRootComponent (body);
        layout.updateWholeLayout (layout.now(), false);

    Time stamps: a pass carries one millisecond stamp, written into every displayed position
    it gives; a displayed size stamped with the pass's stamp is reused instead of measured
    again. `now` reads the clock of the timer source in force when this object was made, so
    tests stamp and animate on a manual clock.

    Deep trees are walked with explicit stacks, so a page nested thousands deep does not
    exhaust the thread's stack.

    Threads: message thread only, except `updateLayout` and `requestLayoutUpdate`, which
    post the request to the message thread when called elsewhere; a component they are given
    on another thread is a layout component (whose weak reference exists from its
    construction) or null. */
class LayoutComputation
{
public:
    LayoutComputation();
    ~LayoutComputation();

    //==============================================================================
    // Passes

    /** Lays out the subtree of the component (the root when null; with useLayoutParent,
        the layout component that holds the given component) and every desktop component.
        Unless forced: nothing while layout is suspended, or while the main window that
        holds the component is hidden in the standalone program. Without animate, running
        animations first jump to their ends. Any thread: off the message thread the request
        is posted, holding the component weakly. */
    void updateLayout (juce::Component* component, bool animate, bool useLayoutParent, bool force, juce::uint32 timeStamp);
    void updateWholeLayout (juce::uint32 timeStamp, bool animate);
    /** Always posts an update for the component, not forced, stamped when it runs. Any thread. */
    void requestLayoutUpdate (juce::Component* component, bool animate);

    /** layoutComponent for each layout-component child of the parent, in child order. */
    void layoutChildren (juce::uint32 timeStamp, LayoutComponent* parent, bool recurse, bool animate, bool force);
    /** Places one component in its parent (null: no parent) and, with recurse, its subtree. */
    void layoutComponent (juce::uint32 timeStamp, LayoutComponent& component, bool animate, LayoutComponent* parent,
                          bool recurse, bool force);

    /** Apply a result: nothing while frozen or for a component the user places on the
        desktop; animated only when both `animateLayout` and `animate` ask. */
    void setBoundsAnimated (LayoutComponent& component, int x, int y, int w, int h, bool animate);
    void setVisibleAnimated (LayoutComponent& component, bool visible, bool animate);
    /** Running animations jump to their ends: the component's, with recurse its subtree's. */
    void stopAnimations (juce::Component* component, bool recurse);

    //==============================================================================
    // Measures (the pass's own arithmetic, public for the page's other users)

    /** A size not laid out yet in this pass, as declared: pixels as written, percent of the
        layout parent's, the own other side, the window's, the text's; "auto" and
        "children" give the layout parent's automatic share. Bounded by min and max. */
    int computeWidth (LayoutComponent* component, juce::uint32 timeStamp);
    int computeHeight (LayoutComponent* component, juce::uint32 timeStamp);
    /** The equal share of the parent's free width among its flow children sized "auto". */
    int autoWidth (LayoutComponent* parent, juce::uint32 timeStamp);
    int autoHeight (LayoutComponent* parent, juce::uint32 timeStamp);
    /** How wide the component's visible children reach, with their margins. */
    int childrenWidth (LayoutComponent& component, juce::uint32 timeStamp);
    int childrenHeight (LayoutComponent& component, juce::uint32 timeStamp);
    /** The room the children of a scrolling component take: their children width and
        height, measured in the pass under way (or now). */
    juce::Rectangle<int> measureContent (const LayoutComponent& component);
    /** The width of one line of text in a font of that height and style, plus 1; 0 when empty. */
    static int textWidth (const juce::String& text, float fontHeight, int fontStyle, const juce::String& fontFamily = {});
    static int textHeight (const juce::String& text, float fontHeight);
    /** How far the preceding visible siblings anchored the same way push the component. */
    int flowOffsetX (LayoutComponent& component, juce::uint32 timeStamp);
    int flowOffsetY (LayoutComponent& component, juce::uint32 timeStamp);

    /** The layout component whose children list holds the component (the owner of a
        scrolling proxy for the children inside it); null for the top of a tree. */
    static LayoutComponent* getLayoutParent (const juce::Component& component);
    /** The component's layout children, in the order they are laid out. */
    static void collectLayoutChildren (const LayoutComponent& parent, std::vector<LayoutComponent*>& children);

    /** The clock passes are stamped with: milliseconds of the timer source in force when
        this object was made. */
    juce::uint32 now() const;

    //==============================================================================
    // State the layout manager keeps here

    void setRootComponent (LayoutComponent* root) noexcept { rootComponent = root; }
    LayoutComponent* getRootComponent() const noexcept { return rootComponent; }
    /** The component standing for the main display: parent of the desktop components. */
    void setScreenComponent (LayoutComponent* screen) noexcept { screenComponent = screen; }
    /** The program's main window: while hidden, the components in it are not laid out. */
    void setMainWindow (juce::Component* window) noexcept { mainWindow = window; }

    /** Whether results are animated at all, whatever callers ask. */
    bool animateLayout = true;
    /** Layout computes but leaves the components alone. */
    bool applyFrozen = false;
    /** Requests that are not forced are ignored (set while a page loads). */
    bool layoutSuspended = false;
    /** The standalone program (not the plug-in): a hidden main window holds layout back. */
    bool runsAsApplication = juce::JUCEApplicationBase::isStandaloneApp();

    /** Given to components as they go on the desktop. */
    juce::LookAndFeel* desktopLookAndFeel = nullptr;
    /** Told of the events of components put on the desktop (the layout manager). */
    juce::ComponentListener* desktopListener = nullptr;
    /** Window style flags of a desktop component whose style gives none. */
    static constexpr int defaultDesktopFlags = 137;

    /** The components put on the desktop, and the layout parent of each, in order. */
    const std::vector<juce::Component::SafePointer<LayoutComponent>>& getDesktopComponents() const noexcept { return desktopComponents; }
    const std::vector<juce::Component::SafePointer<LayoutComponent>>& getDesktopParents() const noexcept { return desktopParents; }
    /** Forgets a desktop component (it was deleted or taken off the desktop). */
    void forgetDesktopComponent (const juce::Component* component);

    LayoutAnimator& getAnimator() noexcept { return animator; }

protected:
    /** Switches a component to the desktop mode its style declares (the component's own
        placement, forced). */
    virtual void setOnDesktop (LayoutComponent& component, int mode);

private:
    struct Axis;
    struct Flow;
    struct Placement;
    struct Size
    {
        int w, h;
    };
    class Pass;

    static const Axis horizontalAxis;
    static const Axis verticalAxis;

    Placement place (LayoutComponent& component, LayoutComponent* parent, Flow* flow);
    int resolveSize (LayoutComponent& component, LayoutComponent* parent, const Axis& axis, int parentInner);
    int computeSize (LayoutComponent* component, const Axis& axis);
    int computeSizeOnce (LayoutComponent& component, const Axis& axis);
    int autoSize (LayoutComponent* parent, const Axis& axis);
    int childrenSize (LayoutComponent& component, const Axis& axis);
    /** Steps to the size a component takes in a flow: resolved, special sizes measured,
        own-side and window units, min and max; margins not yet taken off. */
    Size boxSize (LayoutComponent& component, LayoutComponent* parent, int pw, int ph);
    int flowOffset (LayoutComponent& component, const Axis& axis);
    int outerSize (LayoutComponent* parent, const Axis& axis, bool withoutPaddings);
    bool isKnown (LayoutComponent& component, const Axis& axis) const;
    void placeOnDesktop (LayoutComponent& component, LayoutComponent* parent);
    bool layOutOne (LayoutComponent& component, bool animate, LayoutComponent* parent, Flow* flow, bool& fadeInAfter);
    void layOutTree (LayoutComponent* parent, bool animate);

    LayoutComponent* rootComponent = nullptr;
    LayoutComponent* screenComponent = nullptr;
    juce::Component::SafePointer<juce::Component> mainWindow;
    std::vector<juce::Component::SafePointer<LayoutComponent>> desktopComponents, desktopParents;
    LayoutAnimator animator;
    // Made on the message thread in the constructor: the first weak reference to an object
    // makes its shared master without atomics, so posting threads only copy this one.
    juce::WeakReference<LayoutComputation> self;

    // What one pass has measured: cleared when an outermost pass begins.
    juce::uint32 passStamp = 0;
    int passDepth = 0;
    std::unordered_map<const LayoutComponent*, int> measured[2];
    std::unordered_map<const LayoutComponent*, std::pair<int, int>> autoShares[2];
    std::vector<const LayoutComponent*> measuring[2];
    std::vector<const LayoutComponent*> sharing[2];

    JUCE_DECLARE_WEAK_REFERENCEABLE (LayoutComputation)
    JUCE_DECLARE_NON_COPYABLE (LayoutComputation)
};
} // namespace sorvane
