#include "skin/widgets/StylableSplitterComponent.h"

#include "skin/core/LayoutComponent.h"
#include "skin/core/LayoutComputation.h"
#include "skin/core/LayoutManager.h"

#include <algorithm>

namespace sorvane
{
namespace splitter
{
/** One neighbour's height as the vertical move reads it: relative heights other than
    "auto" count with their laid-out pixels and are written back in pixels. */
struct Height
{
    explicit Height (LayoutComponent& c) : component (c), declared (c.describedStyle.height)
    {
        isAuto = declared.isAuto();
        converted = declared.isRelative() && ! isAuto;
        value = converted ? c.displayedStyle.height.getValue() : declared.getValue();
    }

    bool countsInPixels() const { return ! isAuto; }
    int laidOut() const { return component.displayedStyle.height.getValue(); }

    /** Within the neighbour's "min-height" and "max-height"; an unset limit does not
        constrain, a percentage is of the container's inner height. */
    bool allows (int candidate, int reference) const
    {
        const auto resolve = [reference] (const LayoutPosition& p)
        {
            if (p.getKind() == LayoutPosition::percent && p.getValue() > 0)
                return (int) ((double) reference * p.getValue() / 100.0);
            return p.getValue();
        };
        const auto& style = component.describedStyle;
        if (style.minHeight.isSet && candidate < resolve (style.minHeight))
            return false;
        if (style.maxHeight.isSet && candidate > resolve (style.maxHeight))
            return false;
        return true;
    }

    void write (int newValue) const
    {
        if (converted)
            declared.kind = LayoutPosition::pixels;
        declared.setValue (newValue);
    }

    LayoutComponent& component;
    LayoutPosition& declared;
    bool isAuto = false, converted = false;
    int value = 0;
};

/** The time stamp of the next layout pass of a drag. A pass takes the sizes stamped with its
    own stamp as already known, so the passes of one drag step, which fall in the same
    millisecond, each get a stamp of their own, never one of an earlier pass. Message thread. */
juce::uint32 nextStamp (LayoutComputation& layout)
{
    static juce::uint32 last = 0;
    last = std::max (layout.now(), last + 1);
    return last;
}

int innerHeight (const LayoutComponent& container)
{
    const auto& style = container.describedStyle;
    return container.getHeight() - style.paddingTop.getValue() - style.paddingBottom.getValue();
}
} // namespace splitter

void StylableSplitterComponent::mouseDown (const juce::MouseEvent& e)
{
    StylableImageButtonComponent::mouseDown (e);
    lastDragX = 0;
    lastDragY = 0;
    dragging = true;
}

void StylableSplitterComponent::mouseUp (const juce::MouseEvent& e)
{
    StylableImageButtonComponent::mouseUp (e);
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
    {
        auto& layout = manager->getLayoutComputation();
        layout.updateWholeLayout (splitter::nextStamp (layout), false);
    }
    dragging = false;
}

void StylableSplitterComponent::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging)
    {
        // A press that began elsewhere takes the splitter only once it is over it.
        const auto* over = e.eventComponent;
        if (over == nullptr || e.x <= 0 || e.y <= 0 || e.x >= over->getWidth() || e.y >= over->getHeight())
            return;
        lastDragX = 0;
        lastDragY = 0;
        dragging = true;
    }

    const auto n = findNeighbours();
    if (n.container == nullptr)
        return;

    if (getHeight() == n.container->getHeight())
        moveHorizontally (n, e.getDistanceFromDragStartX());
    else if (getWidth() == n.container->getWidth())
        moveVertically (n, e.getDistanceFromDragStartY());
}

StylableSplitterComponent::Neighbours StylableSplitterComponent::findNeighbours() const
{
    auto* own = dynamic_cast<LayoutComponent*> (getParentComponent());
    if (own == nullptr)
        return {};
    auto* container = dynamic_cast<LayoutComponent*> (own->getParentComponent());
    if (container == nullptr)
        return {};
    const int index = container->getIndexOfChildComponent (own);
    auto* previous = dynamic_cast<LayoutComponent*> (container->getChildComponent (index - 1));
    auto* next = dynamic_cast<LayoutComponent*> (container->getChildComponent (index + 1));
    if (previous == nullptr || next == nullptr)
        return {};
    return { container, previous, next };
}

void StylableSplitterComponent::updateContainer (LayoutComponent& container)
{
    if (auto* manager = LayoutManager::getInstanceWithoutCreating())
        manager->updateLayout (&container, true, splitter::nextStamp (manager->getLayoutComputation()));
}

void StylableSplitterComponent::moveHorizontally (const Neighbours& n, int distance)
{
    const int dx = distance - lastDragX;
    lastDragX = distance;

    for (auto* pane : { n.previous, n.next })
    {
        auto& width = pane->describedStyle.width;
        if (! width.isPixels())
        {
            width.kind = LayoutPosition::pixels;
            width.setValue (pane->displayedStyle.width.getValue());
        }
    }

    if (dx == 0)
        return;

    auto* shrinking = dx < 0 ? n.previous : n.next;
    auto* growing = dx < 0 ? n.next : n.previous;
    auto& shrinkingWidth = shrinking->describedStyle.width;
    const int oldWidth = shrinkingWidth.getValue();
    const int newWidth = std::max (0, oldWidth - std::abs (dx));
    shrinkingWidth.setValue (newWidth);
    updateContainer (*n.container);

    if (shrinking->displayedStyle.width.getValue() != newWidth)
    {
        // Refused (a minimum or maximum width): both panes show as they were.
        shrinkingWidth.setValue (oldWidth);
        updateContainer (*n.container);
        return;
    }

    // What the other gave up, not what was asked: a pane stopped at nothing passes on
    // no more than it had.
    auto& growingWidth = growing->describedStyle.width;
    growingWidth.setValue (std::max (0, growingWidth.getValue() + oldWidth - newWidth));
    updateContainer (*n.container);
}

void StylableSplitterComponent::moveVertically (const Neighbours& n, int distance)
{
    const int dy = distance - lastDragY;
    const splitter::Height previous (*n.previous), next (*n.next);
    const int reference = splitter::innerHeight (*n.container);
    int a = previous.value, b = next.value;
    bool accepted = false;

    // The neighbour that shrinks goes first: the other grows only once that went through
    // (or when the first is "auto" and takes up what is left itself).
    if (dy < 0)
    {
        const int a0 = a;
        bool firstMoved = previous.isAuto;
        if (! previous.isAuto && previous.allows (a + dy, reference))
        {
            a = std::max (0, a + dy);
            previous.write (a);
            firstMoved = true;
        }
        updateContainer (*n.container);

        if (! previous.isAuto && a < previous.laidOut())
            a = a0;
        else if (firstMoved)
        {
            accepted = ! previous.isAuto;
            if (next.countsInPixels() && next.allows (b - dy, reference))
            {
                b = std::max (0, b - dy);
                accepted = true;
            }
        }
    }
    else if (dy > 0)
    {
        const int b0 = b;
        bool firstMoved = next.isAuto;
        if (! next.isAuto && next.allows (b - dy, reference))
        {
            b = std::max (0, b - dy);
            next.write (b);
            firstMoved = true;
        }
        updateContainer (*n.container);

        if (! next.isAuto && b < next.laidOut())
            b = b0;
        else if (firstMoved)
        {
            accepted = ! next.isAuto;
            if (previous.countsInPixels() && previous.allows (a + dy, reference))
            {
                a = std::max (0, a + dy);
                accepted = true;
            }
        }
    }

    if (accepted)
        lastDragY = distance;

    previous.write (a);
    next.write (b);
    updateContainer (*n.container);
}
} // namespace sorvane
