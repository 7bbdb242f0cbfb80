/*
 * Turns the declared styles of a tree of layout components into pixel bounds, visibility and
 * desktop windows. A request opens a Pass for a time stamp and walks the tree from parent to
 * child; each component in the normal flow gets its size, then its position, and the result is
 * stamped into its displayed style and applied at once or through the animator. Sizes that depend
 * on other components are measured on demand and kept per direction until a pass clears them. A
 * displayed size that carries the pass's stamp counts as the answer and is not measured again.
 * Both directions share the same code, with Axis choosing the style members.
 */
#include "skin/core/LayoutComputation.h"

#include "skin/core/LayoutComponentNativeProxy.h"

#include <algorithm>

namespace sorvane
{
namespace layout_computation
{
// Anchor numbers as the style's anchoring holds them. With 0 a component gets no flow offset and
// takes no part in the sharing of autoSize; 5 centres it. The start and end anchors differ by
// direction and are in Axis.
constexpr int absoluteAnchor = 0;
constexpr int centreAnchor = 5;

// Asks the style and not the component on screen, so a component that is still fading counts by
// the state it is heading for.
bool isDeclaredVisible (const LayoutComponent& c) { return c.describedStyle.visible.getValue(); }

// A component whose style puts it on the desktop (any mode but 0) is outside its parent's flow.
bool isOnDesktop (const LayoutComponent& c)
{
    return c.describedStyle.isOnDesktop.isSet && c.describedStyle.isOnDesktop.getValue() != 0;
}

// The is-set check matters because `time` starts at 0: a position that was never laid out would
// otherwise match a pass stamped 0.
bool isStamped (const LayoutTimedPosition& position, juce::uint32 stamp)
{
    return position.isSet && position.time == stamp;
}

/** Percent with a value above 0 of the reference; any other unit as written (which keeps
    the negative markers of the special sizes). */
int resolve (const LayoutPosition& position, int reference)
{
    // 50 percent of 301 gives 150, as the fraction is cut off. A percentage of 0 or below comes
    // back as written and not as a part of the reference.
    if (position.getKind() == LayoutPosition::percent && position.getValue() > 0)
        return (int) ((double) reference * position.getValue() / 100.0);
    return position.getValue();
}

// Unlike resolve it does not look at the sign: 0 percent gives 0, and a negative percentage of a
// positive reference gives a negative size.
int percentOf (int reference, int percent) { return (int) ((double) reference * percent / 100.0); }

// Value and time have to change together: a value written without its time would pass for the
// result of an older pass and be measured again.
void stamp (LayoutTimedPosition& position, int value, juce::uint32 timeStamp)
{
    position.setValue (value);
    position.time = timeStamp;
}

// Compares plain addresses, so pass a pointer of the stored type. A pointer to another base of the
// same object can have a different address and would not be found.
template <typename Item>
bool holds (const std::vector<Item>& items, const void* item)
{
    return std::find (items.begin(), items.end(), item) != items.end();
}
} // namespace layout_computation

//==============================================================================

/** One direction of layout: the style members and anchors that belong to it. */
struct LayoutComputation::Axis
{
    bool horizontal;

    // Selects this direction's half of the two-element arrays: the flow offsets, the caches
    // `measured` and `autoShares`, and the cycle guards `measuring` and `sharing`.
    int index() const { return horizontal ? 0 : 1; }
    const Axis& other() const;

    // These pickers hand out references into the style itself, so writing through one changes the
    // component's declared style.
    LayoutPosition& position (LayoutComponentStyle& s) const { return horizontal ? s.x : s.y; }
    LayoutPosition& minPosition (LayoutComponentStyle& s) const { return horizontal ? s.minX : s.minY; }
    LayoutPosition& maxPosition (LayoutComponentStyle& s) const { return horizontal ? s.maxX : s.maxY; }
    LayoutPosition& size (LayoutComponentStyle& s) const { return horizontal ? s.width : s.height; }
    LayoutPosition& minSize (LayoutComponentStyle& s) const { return horizontal ? s.minWidth : s.minHeight; }
    LayoutPosition& maxSize (LayoutComponentStyle& s) const { return horizontal ? s.maxWidth : s.maxHeight; }
    LayoutRelativeTo& anchoring (LayoutComponentStyle& s) const { return horizontal ? s.xPositionning : s.yPositionning; }
    LayoutInt& marginStart (LayoutComponentStyle& s) const { return horizontal ? s.marginLeft : s.marginTop; }
    LayoutInt& marginEnd (LayoutComponentStyle& s) const { return horizontal ? s.marginRight : s.marginBottom; }
    LayoutInt& paddingStart (LayoutComponentStyle& s) const { return horizontal ? s.paddingLeft : s.paddingTop; }
    LayoutInt& paddingEnd (LayoutComponentStyle& s) const { return horizontal ? s.paddingRight : s.paddingBottom; }
    LayoutTimedPosition& shownPosition (LayoutComponentDisplayedStyle& d) const { return horizontal ? d.xPosition : d.yPosition; }
    LayoutTimedPosition& shownSize (LayoutComponentDisplayedStyle& d) const { return horizontal ? d.width : d.height; }

    int startAnchor() const { return horizontal ? 3 : 1; }  // "left", "top"
    int endAnchor() const { return horizontal ? 4 : 2; }    // "right", "bottom"
    // The component's real size. computeSize uses it for the root, whose size it does not derive
    // from a style.
    int actualSize (const juce::Component& c) const { return horizontal ? c.getWidth() : c.getHeight(); }
};

const LayoutComputation::Axis LayoutComputation::horizontalAxis { true };
const LayoutComputation::Axis LayoutComputation::verticalAxis { false };

const LayoutComputation::Axis& LayoutComputation::Axis::other() const
{
    return horizontal ? verticalAxis : horizontalAxis;
}

/** How far each anchoring has pushed the siblings laid out so far, per direction. */
struct LayoutComputation::Flow
{
    // The first index is Axis::index(), the second the anchor number, so an anchor must lie
    // between 0 and 5 to be stored here. Each parent's children start with a fresh Flow, as a push
    // does not carry over from one parent to another.
    int offset[2][6] {};
};

struct LayoutComputation::Placement
{
    // The position is relative to the parent, and the size has the margins already taken off.
    int x = 0, y = 0, w = 0, h = 0;
};

/** Opens a pass: the outermost one (or one with a new stamp) forgets what the last pass
    measured. */
class LayoutComputation::Pass
{
public:
    // A nested pass with the same stamp joins the running one and shares its measures. Example:
    // updateLayout opens a pass at 500 and layoutChildren another at 500, so nothing is cleared in
    // between. A computeWidth at 700 inside them clears the caches, and its end clears them again
    // and goes back to 500.
    Pass (LayoutComputation& computation, juce::uint32 timeStamp)
        : owner (computation), previousStamp (computation.passStamp),
          restamped (owner.passDepth > 0 && timeStamp != previousStamp)
    {
        // The depth goes up inside the test, on the left side, so it rises exactly once whichever
        // half decides. `restamped` was worked out before that, from the depth of the enclosing
        // passes.
        if (owner.passDepth++ == 0 || restamped)
            forget (timeStamp);
    }

    ~Pass()
    {
        // A measure asked for with another stamp in the middle of a pass leaves the pass
        // as it was, without what was measured under the other stamp.
        if (restamped)
            forget (previousStamp);
        --owner.passDepth;
    }

private:
    void forget (juce::uint32 newStamp)
    {
        for (int i = 0; i < 2; ++i)
        {
            // The caches are keyed by component address, so an entry kept too long could answer
            // for a new component at a reused address. `measuring` and `sharing` are left alone:
            // they describe calls still on the stack, which take out their own entries.
            owner.measured[i].clear();
            owner.autoShares[i].clear();
        }
        owner.passStamp = newStamp;
    }

    LayoutComputation& owner;
    // Has to stay declared before `restamped`, whose initialiser reads it, because members are
    // initialised in declaration order. `owner` comes first for the same reason.
    const juce::uint32 previousStamp;
    const bool restamped;
    JUCE_DECLARE_NON_COPYABLE (Pass)
};

//==============================================================================

LayoutComputation::LayoutComputation()
{
    JUCE_ASSERT_MESSAGE_THREAD
    self = this;
}

LayoutComputation::~LayoutComputation()
{
    // Turns the weak references held by queued layout requests into null, so a request that runs
    // later returns without touching this object.
    masterReference.clear();
}

juce::uint32 LayoutComputation::now() const
{
    // The step through a 64-bit integer lets a large clock value wrap modulo 2^32, for example
    // 4294967297 to 1. Converting a double beyond the 32-bit range directly would be undefined.
    return (juce::uint32) (juce::int64) animator.getClockMs();
}

// Answers null at the top of the tree. A proxy found as the nearest ancestor is stepped over by
// searching once more from the proxy.
LayoutComponent* LayoutComputation::getLayoutParent (const juce::Component& component)
{
    auto* parent = dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (&component));
    // Children of a scrolling component live in its proxy but belong to the component.
    if (auto* proxy = dynamic_cast<LayoutComponentProxy*> (parent))
        return dynamic_cast<LayoutComponent*> (findLayoutComponentAncestor (proxy));
    return parent;
}

// Refills the list in child order, direct children before those held by a proxy. This order is
// also the flow order: the tree walk and flowOffset both count the siblings that come earlier in
// it, so they agree only while they use the same list.
void LayoutComputation::collectLayoutChildren (const LayoutComponent& parent, std::vector<LayoutComponent*>& children)
{
    children.clear();
    const auto addFrom = [&children] (const juce::Component& holder)
    {
        for (auto* child : holder.getChildren())
            if (auto* layoutChild = dynamic_cast<LayoutComponent*> (child))
                children.push_back (layoutChild);
    };
    addFrom (parent);
    if (auto* proxy = parent.getProxy())
        addFrom (*proxy);
    else if (auto* floating = parent.getNativeProxy())
        addFrom (*floating);
}

//==============================================================================
// Passes

void LayoutComputation::updateLayout (juce::Component* component, bool animate, bool useLayoutParent, bool force,
                                      juce::uint32 timeStamp)
{
    if (! juce::MessageManager::existsAndIsCurrentThread())
    {
        // Calling thread to message thread: the request copies weak references whose shared
        // masters were made on the message thread (this object's in its constructor, a layout
        // component's in its own), an atomic count only; both objects are deleted on the
        // message thread, where the request runs, so one that arrives after either has gone
        // does nothing.
        juce::MessageManager::callAsync ([weakSelf = self,
                                          target = juce::Component::SafePointer<juce::Component> (component),
                                          hadTarget = component != nullptr, animate, useLayoutParent, force, timeStamp]
                                         {
                                             // `hadTarget` tells a request made without a
                                             // component, which means the root, from one whose
                                             // component has been deleted since. The second is
                                             // dropped; without the flag it would turn into a
                                             // layout of the whole tree.
                                             if (weakSelf == nullptr || (hadTarget && target == nullptr))
                                                 return;
                                             weakSelf->updateLayout (target.getComponent(), animate, useLayoutParent, force, timeStamp);
                                         });
        return;
    }

    LayoutComponent* from = nullptr;
    // No component means the root. A component that is not a LayoutComponent, or one without a
    // layout parent when that is asked for, leaves `from` null, and then only the desktop part
    // below runs.
    if (component == nullptr)
        from = rootComponent;
    else if (useLayoutParent)
        from = getLayoutParent (*component);
    else
        from = dynamic_cast<LayoutComponent*> (component);

    // An unforced request that stops here is dropped, not queued, and this happens before the pass
    // opens, so neither caches nor stamps change.
    if (! force)
    {
        if (layoutSuspended)
            return;
        if (runsAsApplication && mainWindow != nullptr && from != nullptr && mainWindow->isParentOf (from)
            && ! mainWindow->isShowing())
            return;
    }

    // Opened before anything is measured, so the calls below, which open their own Pass with the
    // same stamp, share one set of measures.
    Pass pass (*this, timeStamp);
    // Running animations are ended first, so that none is left to act on the components placed
    // directly below.
    if (! animate)
        animator.finishAll();

    // Only what lies below `from` is placed. Its own bounds stay as they are and act as the
    // reference for its children.
    if (from != nullptr)
        layoutChildren (timeStamp, from, true, animate, force);

    if (screenComponent != nullptr)
    {
        // The user area leaves out parts such as the task bar. Without a primary display the
        // screen counts as 0 by 0. Stamping the sizes makes computeSize answer with them for the
        // rest of the pass without measuring.
        const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() != nullptr
                              ? juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea
                              : juce::Rectangle<int>();
        layout_computation::stamp (screenComponent->displayedStyle.width, area.getWidth(), timeStamp);
        layout_computation::stamp (screenComponent->displayedStyle.height, area.getHeight(), timeStamp);
    }

    // Last first: a component put on the desktop while laying out the others is placed
    // in this same pass.
    for (auto i = desktopComponents.size(); i > 0; --i)
    {
        // The list can shrink while an entry is laid out, as forgetDesktopComponent erases from
        // it, so the index is checked again before each use.
        if (i > desktopComponents.size())
            continue;
        if (auto* desktopComponent = desktopComponents[i - 1].getComponent())
        {
            // The window comes first and its children second, because they take their sizes and
            // positions from the size it has by then.
            layoutComponent (timeStamp, *desktopComponent, animate, screenComponent, false, false);
            layoutChildren (timeStamp, desktopComponent, true, animate, false);
        }
    }
}

void LayoutComputation::updateWholeLayout (juce::uint32 timeStamp, bool animate)
{
    updateLayout (rootComponent, animate, false, false, timeStamp);
}

// Queues the request even when called on the message thread, so the caller returns before the
// layout has run.
void LayoutComputation::requestLayoutUpdate (juce::Component* component, bool animate)
{
    // Any thread to the message thread, as in updateLayout: both ends held weakly.
    juce::MessageManager::callAsync ([weakSelf = self,
                                      target = juce::Component::SafePointer<juce::Component> (component),
                                      hadTarget = component != nullptr, animate]
                                     {
                                         if (weakSelf == nullptr || (hadTarget && target == nullptr))
                                             return;
                                         // The stamp is taken when the request runs and not when
                                         // it was queued, so sizes stamped in the meantime are not
                                         // mistaken for results of this pass.
                                         weakSelf->updateLayout (target.getComponent(), animate, false, false, weakSelf->now());
                                     });
}

// Places the children of `parent`, not `parent` itself. Without `recurse` only the direct children
// are placed; with it layOutTree walks down the whole subtree.
void LayoutComputation::layoutChildren (juce::uint32 timeStamp, LayoutComponent* parent, bool recurse, bool animate, bool)
{
    if (parent == nullptr)
        return;
    Pass pass (*this, timeStamp);

    if (! recurse)
    {
        std::vector<LayoutComponent*> children;
        collectLayoutChildren (*parent, children);
        // One Flow serves all the children, so each is pushed along by those placed before it. Two
        // children anchored left that take up 100 and 50 pixels put a third at an offset of 150.
        Flow flow;
        for (auto* child : children)
        {
            bool fadeInAfter = false;
            layOutOne (*child, animate, parent, &flow, fadeInAfter);
            if (fadeInAfter)
                setVisibleAnimated (*child, true, animate);
        }
        return;
    }
    layOutTree (parent, animate);
}

// Places one component without touching its siblings: with no Flow to read, place asks flowOffset
// to add up the siblings before it. The subtree follows only if the component is shown, and a
// fade-in starts once the subtree has its bounds.
void LayoutComputation::layoutComponent (juce::uint32 timeStamp, LayoutComponent& component, bool animate,
                                         LayoutComponent* parent, bool recurse, bool)
{
    Pass pass (*this, timeStamp);
    bool fadeInAfter = false;
    const bool shown = layOutOne (component, animate, parent, nullptr, fadeInAfter);
    if (shown && recurse)
        layOutTree (&component, animate && ! fadeInAfter);
    if (fadeInAfter)
        setVisibleAnimated (component, true, animate);
}

void LayoutComputation::layOutTree (LayoutComponent* top, bool animate)
{
    // Depth first with an explicit stack: a level holds the children left to place, the
    // flow pushed so far, and whether its parent fades in once they are placed.
    struct Level
    {
        LayoutComponent* parent;
        std::vector<LayoutComponent*> children;
        size_t next = 0;
        Flow flow;
        bool animate;
        bool fadeInParentAfter;
    };

    std::vector<Level> stack;
    stack.push_back ({ top, {}, 0, {}, animate, false });
    collectLayoutChildren (*top, stack.back().children);

    while (! stack.empty())
    {
        // This reference points into the stack's vector and is no longer valid after the pop_back
        // or push_back below. Whatever is needed afterwards is therefore copied out first.
        auto& level = stack.back();
        if (level.next >= level.children.size())
        {
            auto* finished = level.parent;
            const bool fadeIn = level.fadeInParentAfter;
            stack.pop_back();
            // Its children were placed without animation while it was transparent.
            if (fadeIn)
                setVisibleAnimated (*finished, true, true);
            continue;
        }

        auto* child = level.children[level.next++];
        bool fadeInAfter = false;
        const bool childAnimate = level.animate;
        // A hidden child is not descended into, and as place was not called for it, it pushes none
        // of its later siblings.
        if (! layOutOne (*child, childAnimate, level.parent, &level.flow, fadeInAfter))
            continue;

        // Below a component that is about to fade in nothing is animated: its descendants take
        // their final bounds at once and appear together with it.
        Level next { child, {}, 0, {}, childAnimate && ! fadeInAfter, fadeInAfter };
        collectLayoutChildren (*child, next.children);
        stack.push_back (std::move (next));
    }
}

// Places and applies one component, and answers whether it is shown, that is, whether its children
// need a layout. When `fadeInAfter` comes back true the caller has to call setVisibleAnimated
// after placing the children; otherwise the component stays transparent.
bool LayoutComputation::layOutOne (LayoutComponent& c, bool animate, LayoutComponent* parent, Flow* flow, bool& fadeInAfter)
{
    auto& style = c.describedStyle;
    auto& shown = c.displayedStyle;
    const bool declaredVisible = layout_computation::isDeclaredVisible (c);

    // Compares the declared state with the one last shown, so it has to be read before
    // `shown.visible` is updated further down. Only a change from hidden to visible fades in here.
    fadeInAfter = animate && animateLayout && declaredVisible && ! shown.visible.getValue();
    if (fadeInAfter)
    {
        // Placed and filled at full size while transparent, faded in once done.
        if (! applyFrozen)
            c.setAlpha (0.0f);
    }
    else
    {
        setVisibleAnimated (c, declaredVisible, animate);
    }

    if (! declaredVisible)
    {
        // Remembered so that the next animated pass in which the component is declared visible
        // fades it in.
        shown.visible.setValue (false);
        return false;
    }

    if (style.isOnDesktop.isSet)
    {
        // Shown like any other, so the next animated pass does not fade it in again.
        shown.visible.setValue (true);
        placeOnDesktop (c, parent);
    }
    else
    {
        const auto box = place (c, parent, flow);
        shown.visible.setValue (true);
        // From here on measures in this pass read the stamped box and do not compute the size
        // again. The children placed next rely on it as their parent's size.
        layout_computation::stamp (shown.xPosition, box.x, passStamp);
        layout_computation::stamp (shown.yPosition, box.y, passStamp);
        layout_computation::stamp (shown.width, box.w, passStamp);
        layout_computation::stamp (shown.height, box.h, passStamp);
        // A component that fades in takes its bounds at once; moving it as well would have it
        // slide while it appears.
        setBoundsAnimated (c, box.x, box.y, box.w, box.h, animate && ! fadeInAfter);
    }

    // Comes after the displayed style and the bounds have been updated, so whoever is notified can
    // read the new layout.
    c.notifyLaidOut();
    return true;
}

//==============================================================================
// Placing one component

int LayoutComputation::outerSize (LayoutComponent* parent, const Axis& axis, bool withoutPaddings)
{
    // Without a parent there is no room to share, so percentages taken from this come out as 0.
    if (parent == nullptr)
        return 0;
    const auto& shownSize = axis.shownSize (parent->displayedStyle);
    // Any displayed size is accepted, even one from an earlier pass; only a parent without one is
    // measured. In a tree walk the parent was placed just before its children, so the value is
    // current there.
    int size = shownSize.isSet ? shownSize.getValue() : computeSize (parent, axis);
    // A parent 200 wide with paddings of 10 and 15 leaves 175 for its children.
    if (withoutPaddings)
        size -= axis.paddingStart (parent->describedStyle).getValue() + axis.paddingEnd (parent->describedStyle).getValue();
    return size;
}

// Gives the size as declared, before bounds and margins. Percentages of the own other side or of
// the window come out as their bare number here, and boxSize replaces them, since they need the
// other side or the window.
int LayoutComputation::resolveSize (LayoutComponent& c, LayoutComponent* parent, const Axis& axis, int parentInner)
{
    auto& declared = axis.size (c.describedStyle);
    switch (declared.getKind())
    {
        case LayoutPosition::children: return childrenSize (c, axis);
        case LayoutPosition::text:
        {
            auto& style = c.describedStyle;
            // A font height in percent refers to the number in the declared height: 80 percent
            // with a height of 20 gives 16.
            const float fontHeight = (float) layout_computation::resolve (style.fontHeight, style.height.getValue());
            return axis.horizontal ? textWidth (c.getText(), fontHeight, style.fontStyle.getValue(), style.fontFamily.getValue())
                                   : textHeight (c.getText(), fontHeight);
        }
        default: break;
    }
    // Without a parent an automatic size falls through to resolve and comes back as the number it
    // holds.
    if (declared.isAuto() && parent != nullptr)
        return autoSize (parent, axis);
    return layout_computation::resolve (declared, parentInner);
}

// Works out the box relative to the parent: size first, since the end and centre anchors need it,
// then for each direction the anchor, the paddings and margins, and last the limits. With a Flow
// it reads and advances the running offsets; without one it sums the earlier siblings.
LayoutComputation::Placement LayoutComputation::place (LayoutComponent& c, LayoutComponent* parent, Flow* flow)
{
    auto& style = c.describedStyle;
    const int pw = outerSize (parent, horizontalAxis, true);
    const int ph = outerSize (parent, verticalAxis, true);

    Placement box;
    box.x = layout_computation::resolve (style.x, pw);
    box.y = layout_computation::resolve (style.y, ph);

    // The sizes as they take room in a flow: before the margins come off.
    const auto room = boxSize (c, parent, pw, ph);
    // Room of 100 with margins of 5 and 10 leaves a box of 85. Margins larger than the room give 0
    // and not a negative size.
    box.w = std::max (0, room.w - style.marginLeft.getValue() - style.marginRight.getValue());
    box.h = std::max (0, room.h - style.marginTop.getValue() - style.marginBottom.getValue());

    for (const auto* axis : { &horizontalAxis, &verticalAxis })
    {
        int& position = axis->horizontal ? box.x : box.y;
        const int size = axis->horizontal ? box.w : box.h;
        const int anchor = axis->anchoring (style).getValue();
        const int marginStart = axis->marginStart (style).getValue();

        int offset = 0;
        // Both sources count the room of earlier siblings with the same anchor, so placing one
        // component alone gives the same position as placing all of them.
        if (anchor == axis->startAnchor() || anchor == axis->endAnchor())
            offset = flow != nullptr ? flow->offset[axis->index()][anchor] : flowOffset (c, *axis);

        if (anchor == axis->startAnchor())
        {
            position += offset;
        }
        else if (anchor == axis->endAnchor() && parent != nullptr)
        {
            // Counts back from the far edge: in a parent 300 wide without paddings or margins, a
            // box of 50 with x 10 and an offset of 40 lands at 300 - 50 - 10 - 40 = 200.
            position = outerSize (parent, *axis, false) - size - position - offset;
        }
        else if (anchor == layout_computation::centreAnchor && parent != nullptr)
        {
            const auto& parentShown = axis->shownSize (parent->displayedStyle);
            // The start margin taken off here is added again below, so it does not shift the box:
            // parent 300, box 100, margin 10 and x 0 give 150 - 50 - 10 = 90, then 100.
            if (parentShown.isSet)
                position = (int) (position + parentShown.getValue() / 2.0 - size / 2.0 - marginStart);
            else
                position = (int) (position + computeSize (parent, *axis) / 2.0 - size / 2.0);
        }

        if (parent != nullptr)
            position += axis->paddingStart (parent->describedStyle).getValue();
        // At the end anchor the end margin pulls the box back from the far edge; any other anchor
        // has the start margin push it forward.
        if (anchor == axis->endAnchor())
            position -= axis->marginEnd (style).getValue();
        else
            position += marginStart;

        // The limits come last and so apply to the final position, paddings and margins included.
        // The maximum is applied after the minimum and wins if the two conflict.
        if (axis->minPosition (style).isSet)
            position = std::max (position, axis->minPosition (style).getValue());
        if (axis->maxPosition (style).isSet)
            position = std::min (position, axis->maxPosition (style).getValue());

        // Advances by the room and not by the box, so margins keep siblings apart: a box of 90
        // with margins of 5 on both sides pushes the next one by 100. The range check protects the
        // array from anchor numbers outside it.
        if (flow != nullptr && anchor >= 0 && anchor < 6)
            flow->offset[axis->index()][anchor] += axis->horizontal ? room.w : room.h;
    }
    return box;
}

// Gives the room a component takes up, margins included. Both sides are resolved on their own
// first, then those that follow the other side or the window are replaced, and the limits are
// applied at the end. `pw` and `ph` are the parent's inner sizes.
LayoutComputation::Size LayoutComputation::boxSize (LayoutComponent& c, LayoutComponent* parent, int pw, int ph)
{
    auto& style = c.describedStyle;
    int w = resolveSize (c, parent, horizontalAxis, pw);
    int h = resolveSize (c, parent, verticalAxis, ph);

    // Sizes that follow the component's own other side or its window.
    const auto windowSize = [&c] (int kind)
    {
        const auto* window = c.getTopLevelComponent();
        return kind == LayoutPosition::percentOfWindowWidth ? window->getWidth() : window->getHeight();
    };
    const auto& width = style.width;
    const auto& height = style.height;
    if (width.getKind() == LayoutPosition::percentOfOwnSize && width.getValue() > 0)
    {
        // Keeps the proportion when the parent is too narrow: a height of 100 with a width of 150
        // percent gives 150; if only 120 fit, the width becomes 120 and the height 120 * 100 / 150
        // = 80.
        w = layout_computation::percentOf (h, width.getValue());
        if (parent != nullptr && w > pw)
        {
            w = pw;
            h = (int) (w * 100.0 / width.getValue());
        }
    }
    else if (width.getKind() == LayoutPosition::percentOfWindowWidth || width.getKind() == LayoutPosition::percentOfWindowHeight)
    {
        // Cut to the parent's inner width, but the height is left alone, as it has no fixed
        // proportion to this width.
        w = layout_computation::percentOf (windowSize (width.getKind()), width.getValue());
        if (parent != nullptr && w > pw)
            w = pw;
    }
    if (height.getKind() == LayoutPosition::percentOfOwnSize && height.getValue() > 0)
    {
        // Uses the width as adjusted above, so the width has to be settled before the height. If
        // the result does not fit, the width shrinks along with it.
        h = layout_computation::percentOf (w, height.getValue());
        if (parent != nullptr && h > ph)
        {
            h = ph;
            w = (int) (h * 100.0 / height.getValue());
        }
    }
    else if (height.getKind() == LayoutPosition::percentOfWindowWidth || height.getKind() == LayoutPosition::percentOfWindowHeight)
    {
        h = layout_computation::percentOf (windowSize (height.getKind()), height.getValue());
        if (parent != nullptr && h > ph)
            h = ph;
    }

    // Limits act on each side separately and after the proportions, so a limit that takes effect
    // can change the ratio of width to height. The maximum wins over a larger minimum.
    if (style.minWidth.isSet)
        w = std::max (w, layout_computation::resolve (style.minWidth, pw));
    if (style.maxWidth.isSet)
        w = std::min (w, layout_computation::resolve (style.maxWidth, pw));
    if (style.minHeight.isSet)
        h = std::max (h, layout_computation::resolve (style.minHeight, ph));
    if (style.maxHeight.isSet)
        h = std::min (h, layout_computation::resolve (style.maxHeight, ph));
    return { w, h };
}

// Computes for a single component what a Flow gathers during a walk over all siblings: the room
// taken by those before it with the same anchor, leaving out hidden ones and desktop windows. The
// two have to count alike, or a component would jump depending on which way it was laid out.
int LayoutComputation::flowOffset (LayoutComponent& c, const Axis& axis)
{
    auto* parent = getLayoutParent (c);
    if (parent == nullptr)
        return 0;
    const int anchor = axis.anchoring (c.describedStyle).getValue();
    const int pw = outerSize (parent, horizontalAxis, true);
    const int ph = outerSize (parent, verticalAxis, true);

    std::vector<LayoutComponent*> siblings;
    collectLayoutChildren (*parent, siblings);
    int offset = 0;
    for (auto* sibling : siblings)
    {
        if (sibling == &c)
            break;
        if (layout_computation::isDeclaredVisible (*sibling) && ! layout_computation::isOnDesktop (*sibling)
            && axis.anchoring (sibling->describedStyle).getValue() == anchor)
        {
            const auto room = boxSize (*sibling, parent, pw, ph);
            offset += axis.horizontal ? room.w : room.h;
        }
    }
    return offset;
}

int LayoutComputation::flowOffsetX (LayoutComponent& component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return flowOffset (component, horizontalAxis);
}

int LayoutComputation::flowOffsetY (LayoutComponent& component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return flowOffset (component, verticalAxis);
}

//==============================================================================
// Measures

bool LayoutComputation::isKnown (LayoutComponent& c, const Axis& axis) const
{
    // Has to accept what computeSize can answer without measuring, since the walk up the ancestors
    // stops at the first known one.
    return &c == rootComponent || layout_computation::isStamped (axis.shownSize (c.displayedStyle), passStamp)
        || measured[axis.index()].count (&c) > 0;
}

// Looks for an answer from cheapest to dearest: the root's real size, a size displayed in this
// pass, the cache, and only then a measurement. A component already being measured in this
// direction answers 0, which ends the cycle.
int LayoutComputation::computeSize (LayoutComponent* c, const Axis& axis)
{
    if (c == nullptr)
        return 0;
    if (c == rootComponent)
        return axis.actualSize (*c);
    const auto& shownSize = axis.shownSize (c->displayedStyle);
    if (layout_computation::isStamped (shownSize, passStamp))
        return shownSize.getValue();
    auto& cache = measured[axis.index()];
    if (auto found = cache.find (c); found != cache.end())
        return found->second;
    // A size defined through itself (a width of the own height whose height is of the own
    // width, an automatic share that asks for itself) measures as nothing.
    if (layout_computation::holds (measuring[axis.index()], c))
        return 0;

    // A size in pixels does not depend on the parent, so it skips the walk up the ancestors.
    if (! axis.size (c->describedStyle).isPixels())
    {
        // Ancestors first, from the top down, so that no measure reaches more than one
        // level up and a deep tree does not deepen the call stack.
        std::vector<LayoutComponent*> chain;
        for (auto* p = getLayoutParent (*c); p != nullptr && ! isKnown (*p, axis); p = getLayoutParent (*p))
            chain.push_back (p);
        // The list was gathered from the component upwards, so going through it backwards measures
        // the highest unknown ancestor first, and each one below finds its parent in the cache.
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            computeSizeOnce (**it, axis);
    }
    return computeSizeOnce (*c, axis);
}

// Measures one component from its style and stores the result. The cache is looked up again
// because measuring an ancestor may already have measured this component, for example as a sibling
// in an automatic share.
int LayoutComputation::computeSizeOnce (LayoutComponent& c, const Axis& axis)
{
    auto& cache = measured[axis.index()];
    if (auto found = cache.find (&c); found != cache.end())
        return found->second;

    // Marks the component as being measured, which is what computeSize checks. Example: with the
    // width at 50 percent of the height and the height at 50 percent of the width, the width asks
    // for the height, which asks for the width again, gets 0, and both end up as 0.
    auto& being = measuring[axis.index()];
    being.push_back (&c);

    auto& style = c.describedStyle;
    const auto& declared = axis.size (style);
    auto* parent = getLayoutParent (c);
    int size = 0;
    switch (declared.getKind())
    {
        case LayoutPosition::pixels: size = declared.getValue(); break;
        case LayoutPosition::percentOfOwnSize:
            size = layout_computation::percentOf (computeSize (&c, axis.other()), declared.getValue());
            break;
        case LayoutPosition::percentOfWindowWidth: size = layout_computation::percentOf (c.getTopLevelComponent()->getWidth(), declared.getValue()); break;
        case LayoutPosition::percentOfWindowHeight: size = layout_computation::percentOf (c.getTopLevelComponent()->getHeight(), declared.getValue()); break;
        // The parent's room is passed as 0 because the text case does not read it.
        case LayoutPosition::text: size = resolveSize (c, parent, axis, 0); break;
        default:
            size = declared.getKind() == LayoutPosition::percent && declared.getValue() > 0
                       ? layout_computation::percentOf (computeSize (parent, axis), declared.getValue())
                       : declared.getValue();
            break;
    }

    const auto bound = [&] (int value)
    {
        const auto& minimum = axis.minSize (style);
        const auto& maximum = axis.maxSize (style);
        if (! minimum.isSet && ! maximum.isSet)
            return value;
        // The parent is measured only if one of the limits is relative; limits in pixels need no
        // reference, and the measurement is spared.
        const int reference = minimum.isRelative() || maximum.isRelative() ? computeSize (parent, axis) : 0;
        if (minimum.isSet)
            value = std::max (value, layout_computation::resolve (minimum, reference));
        if (maximum.isSet)
            value = std::min (value, layout_computation::resolve (maximum, reference));
        return value;
    };
    size = bound (size);
    // A number still below zero after the limits is not a usable length. The component then takes
    // the parent's automatic share, held to the same limits, or 0 without a parent.
    if (size < 0)
        size = bound (parent != nullptr ? autoSize (parent, axis) : 0);

    // The mark comes off on the single way out of this method. One left behind would make later
    // measures of this component answer 0.
    being.erase (std::find (being.begin(), being.end(), &c));
    cache[&c] = size;
    return size;
}

int LayoutComputation::computeWidth (LayoutComponent* component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return computeSize (component, horizontalAxis);
}

int LayoutComputation::computeHeight (LayoutComponent* component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return computeSize (component, verticalAxis);
}

// Gives the size an automatic child of `parent` gets: the inner room less the fixed children,
// shared evenly. A child whose limit conflicts with the share is charged at its limit, and the
// rest is shared again among the others. The result is the share before the asking child's own
// limits.
int LayoutComputation::autoSize (LayoutComponent* parent, const Axis& axis)
{
    if (parent == nullptr)
        return 0;
    const int available = outerSize (parent, axis, true);

    // One share per parent and pass (every automatic child asks); kept only while the
    // parent's room is what it was measured with.
    auto& shares = autoShares[axis.index()];
    if (auto found = shares.find (parent); found != shares.end() && found->second.first == available)
        return found->second.second;
    auto& being = sharing[axis.index()];
    // Measuring a child below can lead back to the same parent; the answer 0 stops that. It is not
    // stored as the parent's share.
    if (layout_computation::holds (being, parent))
        return 0;
    being.push_back (parent);

    struct Automatic
    {
        // `min` and `max` count only where the matching flag is set. `settled` means that the
        // child's limit has been charged to `allotted` and it no longer takes part in the sharing.
        bool hasMin, hasMax;
        int min, max;
        bool settled = false, minDropped = false;
    };
    std::vector<Automatic> automatic;
    double fixed = 0.0;

    std::vector<LayoutComponent*> children;
    collectLayoutChildren (*parent, children);
    for (auto* child : children)
    {
        auto& style = child->describedStyle;
        const auto& anchoring = axis.anchoring (style);
        // Children that take no part in the flow neither use up room nor get a share: hidden ones,
        // desktop windows, and those with no anchoring or the absolute one.
        if (! layout_computation::isDeclaredVisible (*child) || layout_computation::isOnDesktop (*child) || ! anchoring.isSet
            || anchoring.getValue() == layout_computation::absoluteAnchor)
            continue;
        const auto& size = axis.size (style);
        if (size.isAuto())
            automatic.push_back ({ axis.minSize (style).isSet, axis.maxSize (style).isSet,
                                   layout_computation::resolve (axis.minSize (style), available),
                                   layout_computation::resolve (axis.maxSize (style), available) });
        else if (! size.isPixels())
            fixed += computeSize (child, axis);
        else
            fixed += size.getValue();
    }

    double allotted = 0.0;
    double share = 0.0;
    int settledCount = 0;
    const int count = (int) automatic.size();
    // Example: 300 of room, one fixed child of 60 and three automatic ones, one with a maximum of
    // 40. The first share is 240 / 3 = 80, so that child settles at 40; the next is (240 - 40) / 2
    // = 100, nobody settles, and 100 is the answer. A round goes on only if it settles a child or
    // has minima to drop, so the loop ends.
    while (count - settledCount > 0)
    {
        share = (available - fixed - allotted) / (double) (count - settledCount);
        double maxima = 0.0, minima = 0.0;
        int settlingMax = 0, settlingMin = 0;
        for (auto& a : automatic)
        {
            if (a.settled)
                continue;
            if (a.hasMax && a.max < share)
            {
                maxima += a.max;
                ++settlingMax;
            }
            else if (a.hasMin && ! a.minDropped && a.min > share)
            {
                minima += a.min;
                ++settlingMin;
            }
        }
        // Minima that would overflow the room are given up rather than honoured.
        const bool dropMinima = settlingMin > 0 && allotted + maxima + minima > available - fixed;
        // Nothing can settle at its limit in this round, so the current share stands. With room
        // for 300 and two children that want at least 200 each, the minima need 400, are dropped,
        // and the share stays 150.
        if (settlingMax == 0 && (settlingMin == 0 || dropMinima))
        {
            if (! dropMinima)
                break;
            for (auto& a : automatic)
                if (! a.settled && a.hasMin && a.min > share)
                    a.minDropped = true;
            break;
        }
        for (auto& a : automatic)
        {
            if (a.settled)
                continue;
            // Repeats the tests of the counting loop above with the same share. The two have to
            // match, since `dropMinima` was decided from those sums.
            if (a.hasMax && a.max < share)
            {
                a.settled = true;
                allotted += a.max;
                ++settledCount;
            }
            else if (! dropMinima && a.hasMin && ! a.minDropped && a.min > share)
            {
                a.settled = true;
                allotted += a.min;
                ++settledCount;
            }
            else if (dropMinima && a.hasMin && a.min > share)
            {
                a.minDropped = true;
            }
        }
    }

    // Fixed children that overflow the room leave nothing to share, and a parent without automatic
    // children also gives 0. The fraction is cut off: 100 shared by three gives 33 each and leaves
    // one pixel over.
    const int result = fixed > available ? 0 : (int) share;
    being.erase (std::find (being.begin(), being.end(), parent));
    // Stored together with the room it was worked out for, so a parent whose inner size changes
    // during the pass gets a new share.
    shares[parent] = { available, result };
    return result;
}

int LayoutComputation::autoWidth (LayoutComponent* parent, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return autoSize (parent, horizontalAxis);
}

int LayoutComputation::autoHeight (LayoutComponent* parent, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return autoSize (parent, verticalAxis);
}

int LayoutComputation::childrenSize (LayoutComponent& c, const Axis& axis)
{
    std::vector<LayoutComponent*> children;
    collectLayoutChildren (c, children);
    int sum = 0;
    for (auto it = children.rbegin(); it != children.rend(); ++it)
    {
        auto& child = **it;
        // Hidden children and desktop windows take up no room in the component.
        if (! layout_computation::isDeclaredVisible (child) || layout_computation::isOnDesktop (child))
            continue;
        auto& style = child.describedStyle;
        if (! axis.size (style).isPixels())
        {
            sum = computeSize (&child, axis);
            continue;
        }
        // A displayed size has had the margins taken off; a size not displayed yet has not,
        // so the margins go back only onto the displayed one and every pass sums the same.
        const auto& shownSize = axis.shownSize (child.displayedStyle);
        if (! shownSize.isSet)
        {
            sum += computeSize (&child, axis);
            continue;
        }
        // A child declared 100 wide with margins of 10 on both sides is displayed at 80; adding 20
        // gives 100 again, the same as before it was displayed.
        sum += shownSize.getValue();
        if (axis.marginStart (style).isSet)
            sum += axis.marginStart (style).getValue();
        if (axis.marginEnd (style).isSet)
            sum += axis.marginEnd (style).getValue();
    }
    return sum;
}

int LayoutComputation::childrenWidth (LayoutComponent& component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return childrenSize (component, horizontalAxis);
}

int LayoutComputation::childrenHeight (LayoutComponent& component, juce::uint32 timeStamp)
{
    Pass pass (*this, timeStamp);
    return childrenSize (component, verticalAxis);
}

juce::Rectangle<int> LayoutComputation::measureContent (const LayoutComponent& component)
{
    // Inside a running pass its own stamp is used, which keeps its measures. A new stamp would
    // clear the caches now and once more at the end.
    Pass pass (*this, passDepth > 0 ? passStamp : now());
    // Measuring changes nothing in the component; the measures take it as they take any.
    auto& measuredComponent = const_cast<LayoutComponent&> (component);
    return { childrenSize (measuredComponent, horizontalAxis), childrenSize (measuredComponent, verticalAxis) };
}

int LayoutComputation::textWidth (const juce::String& text, float fontHeight, int fontStyle, const juce::String& fontFamily)
{
    // Empty text takes no room at all, not even the extra pixel that other text gets.
    if (text.isEmpty())
        return 0;
    const juce::Font font = fontFamily.isNotEmpty() ? juce::Font (fontFamily, fontHeight, fontStyle) : juce::Font (fontHeight, fontStyle);
    return font.getStringWidth (text) + 1;
}

int LayoutComputation::textHeight (const juce::String& text, float fontHeight)
{
    // Counts a single line whatever the text holds, and cuts off the fraction: a font height of
    // 14.6 gives 14.
    return text.isEmpty() ? 0 : (int) fontHeight;
}

//==============================================================================
// Applying results

void LayoutComputation::setBoundsAnimated (LayoutComponent& c, int x, int y, int w, int h, bool animate)
{
    // With modes from 2 up the user owns the window's bounds, so the layout must not overwrite
    // them. While applying is frozen the displayed style is still updated, but the component does
    // not move.
    if (applyFrozen || c.describedStyle.isOnDesktop.getValue() >= 2)
        return;
    if (animateLayout && animate)
        animator.animateBounds (c, { x, y, w, h });
    else
        c.setBounds (x, y, w, h);
}

void LayoutComputation::setVisibleAnimated (LayoutComponent& c, bool visible, bool animate)
{
    if (applyFrozen)
        return;
    if (animateLayout && animate)
    {
        // The check for a running animation covers a component caught halfway: one that is fading
        // out still counts as visible, and without the check a request to show it again would be
        // ignored.
        if (visible != c.isVisible() || animator.isAnimating (c))
            animator.fade (c, visible);
        return;
    }
    // Restores full opacity, since an earlier fade-in may have left the component transparent.
    // Hiding leaves the opacity as it is.
    if (visible)
        c.setAlpha (1.0f);
    c.setVisible (visible);
}

void LayoutComputation::stopAnimations (juce::Component* component, bool recurse)
{
    // No component means all animations, and `recurse` then plays no part.
    if (component == nullptr)
        animator.finishAll();
    else
        animator.finish (*component, recurse);
}

//==============================================================================
// Desktop

void LayoutComputation::placeOnDesktop (LayoutComponent& c, LayoutComponent* parent)
{
    auto& style = c.describedStyle;
    const int mode = style.isOnDesktop.getValue();
    if (mode <= 0)
        return;

    // The list of desktop components serves as the record of what has been set up, so the steps
    // below run once until the entry is forgotten.
    const bool known = std::any_of (desktopComponents.begin(), desktopComponents.end(),
                                    [&c] (const auto& entry) { return entry.getComponent() == &c; });
    if (! known)
    {
        c.addToDesktop (style.desktopFlags.isSet ? style.desktopFlags.getValue() : defaultDesktopFlags);
        c.setLookAndFeel (desktopLookAndFeel);
        // Without both coordinates only the size is set and the window stays at the position it
        // already has.
        if (style.x.isSet && style.y.isSet)
            c.setBounds (style.x.getValue(), style.y.getValue(), style.width.getValue(), style.height.getValue());
        else
            c.setSize (style.width.getValue(), style.height.getValue());
        // The two lists run in parallel, with the same index for a component and its parent, so
        // they have to grow and shrink together.
        desktopComponents.emplace_back (&c);
        desktopParents.emplace_back (parent);
        if (desktopListener != nullptr)
            c.addComponentListener (desktopListener);
    }

    auto& shownMode = c.displayedStyle.isOnDesktop;
    // Switches the mode only when it differs from the one in force, so repeated passes do not
    // place the window again.
    if (! shownMode.isSet || shownMode.getValue() != mode)
    {
        setOnDesktop (c, mode);
        shownMode.setValue (mode);
    }

    // Below mode 2 the style decides and every pass puts the window back at the declared bounds,
    // without animation. From 2 up the direction is reversed and the style takes over the window's
    // bounds.
    if (mode < 2)
    {
        setBoundsAnimated (c, style.x.getValue(), style.y.getValue(), style.width.getValue(), style.height.getValue(), false);
    }
    else
    {
        // The user moves and sizes this window: its place is what the style remembers.
        const auto bounds = c.getBounds();
        style.x.setValue (bounds.getX());
        style.y.setValue (bounds.getY());
        style.width.setValue (bounds.getWidth());
        style.height.setValue (bounds.getHeight());
    }
}

void LayoutComputation::setOnDesktop (LayoutComponent& c, int mode)
{
    // The declared mode is already the new one: only a forced placement runs.
    c.setOnDesktop (mode, true);
}

void LayoutComputation::forgetDesktopComponent (const juce::Component* component)
{
    for (size_t i = 0; i < desktopComponents.size();)
    {
        // Entries whose component has been deleted go out as well. The pointer is only compared,
        // never followed, so it may belong to a component that is being destroyed.
        if (desktopComponents[i].getComponent() == component || desktopComponents[i] == nullptr)
        {
            // The index stays put after erasing, because the next entry has moved into its place.
            desktopComponents.erase (desktopComponents.begin() + (std::ptrdiff_t) i);
            desktopParents.erase (desktopParents.begin() + (std::ptrdiff_t) i);
        }
        else
        {
            ++i;
        }
    }
}
} // namespace sorvane
