/*
 * Routes each drag event either to one component lying under the zone or to the zone's own hooks.
 * Enter and move events look for a target by position, and `setCurrentTarget` stores it and
 * listens for its deletion. Move, exit and drop events then go to the stored target, with
 * positions converted into its coordinates. When enter finds no target, `beginOwnDrag` swaps the
 * mouse cursor and sets `passThrough`. Exit and drop both finish in `endDrag`, which clears the
 * state shared by item drags and file drags.
 */
#include "ui_kit/windows/DropZone.h"

namespace kelt
{
DropZone::DropZone() = default;

DropZone::~DropZone()
{
    // The target holds a raw listener pointer to this object, so it must be unregistered before
    // the zone goes away.
    if (currentTarget != nullptr)
        currentTarget->removeComponentListener (this);
}

juce::Component& DropZone::getZoneComponent()
{
    // `DropZone` isn't itself a component, so this casts across to the other base of the complete
    // object. The cast can't succeed once only the `DropZone` part is left, so the destructor must
    // not call this.
    auto* self = dynamic_cast<juce::Component*> (this);
    jassert (self != nullptr);  // the class that mixes the zone in must be a component
    return *self;
}

// By default the zone refuses drags for itself and ignores drops; a subclass overrides the
// question and the drop hook together.
bool DropZone::isInterestedInOwnDrag (const juce::var&, juce::Component*) { return false; }
void DropZone::ownItemDropped (const juce::var&, juce::Component*, int, int) {}
bool DropZone::isInterestedInOwnFileDrag (const juce::StringArray&) { return false; }
void DropZone::ownFilesDropped (const juce::StringArray&, int, int) {}

// Asked once per own drag, by `beginOwnDrag`; a different answer during the drag has no effect
// until the next one.
juce::MouseCursor DropZone::getZoneCursor()
{
    return juce::MouseCursor::DraggingHandCursor;
}

juce::Component* DropZone::findSibling (juce::Point<int> position, const std::function<bool (juce::Component&)>& wants)
{
    auto& self = getZoneComponent();
    auto* parent = self.getParentComponent();
    if (parent == nullptr)
        return nullptr;
    // JUCE keeps children from back to front, so where two interested siblings overlap, the
    // rearmost wins. `getComponentAt` gives the deepest component at the point, which may be
    // nested inside the sibling; only that one is asked, not its parents.
    for (auto* child : parent->getChildren())
    {
        if (child == &self || child == parent)
            continue;
        // Another zone would ask this one back, without end.
        if (auto* found = child->getComponentAt (child->getLocalPoint (&self, position)))
            if (dynamic_cast<DropZone*> (found) == nullptr && wants (*found))
                return found;
    }
    return nullptr;
}

juce::Component* DropZone::findDragTarget (const SourceDetails& details)
{
    return findSibling (details.localPosition.roundToInt(), [&details] (juce::Component& c) {
        auto* target = dynamic_cast<juce::DragAndDropTarget*> (&c);
        return target != nullptr && target->isInterestedInDragSource (details);
    });
}

juce::Component* DropZone::findFileTarget (const juce::StringArray& files, juce::Point<int> position)
{
    return findSibling (position, [&files] (juce::Component& c) {
        auto* target = dynamic_cast<juce::FileDragAndDropTarget*> (&c);
        return target != nullptr && target->isInterestedInFileDrag (files);
    });
}

// Keeps one rule: the zone is registered as a listener on `currentTarget` and on no other
// component. It sends no enter or exit events; the callers do that around it.
void DropZone::setCurrentTarget (juce::Component* target)
{
    if (currentTarget == target)
        return;
    if (currentTarget != nullptr)
        currentTarget->removeComponentListener (this);
    currentTarget = target;
    if (currentTarget != nullptr)
        currentTarget->addComponentListener (this);
}

void DropZone::componentBeingDeleted (juce::Component& component)
{
    // Clearing the pointer here lets the later move, exit or drop find null instead of a dangling
    // target.
    if (&component == currentTarget)
        setCurrentTarget (nullptr);
}

// Needs a non-null `currentTarget`, so callers set or check it first. With the zone at (100, 50)
// and the target at (120, 80) in the same parent, the zone's point (30, 40) is (130, 90) in the
// parent and (10, 10) in the target.
juce::Point<int> DropZone::inTargetCoordinates (juce::Point<int> position) const
{
    auto* self = dynamic_cast<const juce::Component*> (this);
    return currentTarget->getLocalPoint (self, position);
}

DropZone::SourceDetails DropZone::inTargetCoordinates (const SourceDetails& details) const
{
    auto* self = dynamic_cast<const juce::Component*> (this);
    return { details.description, details.sourceComponent.get(), currentTarget->getLocalPoint (self, details.localPosition) };
}

// Pair each call with `endDrag`: a second call in between could save the zone's cursor as the one
// to restore.
void DropZone::beginOwnDrag()
{
    auto& self = getZoneComponent();
    componentUnderMouse = juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse();
    if (componentUnderMouse == nullptr)
        componentUnderMouse = &self;
    // Must be read before `setMouseCursor` below replaces it.
    savedCursor = componentUnderMouse->getMouseCursor();
    cursorSaved = true;
    zoneCursor = getZoneCursor();
    componentUnderMouse->setMouseCursor (zoneCursor);
    passThrough = true;
    self.repaint();
}

void DropZone::endDrag()
{
    setCurrentTarget (nullptr);
    // A drag that went straight to a sibling never saved a cursor, and the component may have been
    // deleted since, which nulls the safe pointer; in both cases there is nothing to restore.
    if (cursorSaved && componentUnderMouse != nullptr)
        componentUnderMouse->setMouseCursor (savedCursor);
    cursorSaved = false;
    componentUnderMouse = nullptr;
    dragSource = nullptr;
    passThrough = false;
    getZoneComponent().repaint();
}

//==============================================================================
bool DropZone::isInterestedInDragSource (const SourceDetails& details)
{
    // A sibling's interest is enough, even when the zone's own hook would refuse the drag.
    if (findDragTarget (details) != nullptr)
        return true;
    return getZoneComponent().isShowing() && isInterestedInOwnDrag (details.description, details.sourceComponent.get());
}

void DropZone::itemDragEnter (const SourceDetails& details)
{
    dragSource = details.sourceComponent.get();
    // With a target found, the cursor stays as it is and `passThrough` stays false.
    if (auto* target = findDragTarget (details))
    {
        setCurrentTarget (target);
        dynamic_cast<juce::DragAndDropTarget*> (target)->itemDragEnter (inTargetCoordinates (details));
        return;
    }
    trackedPosition = details.localPosition.roundToInt();
    beginOwnDrag();
}

void DropZone::itemDragMove (const SourceDetails& details)
{
    if (details.sourceComponent.get() != dragSource.getComponent())
        juce::Logger::outputDebugString ("I am not the one you want.");

    // The search is repeated at every move, as the pointer may have crossed into another sibling.
    // Going from A to B, a single move event sends exit to A, then enter and move to B.
    auto* target = findDragTarget (details);
    if (target != currentTarget)
    {
        // Exit goes out before `setCurrentTarget`, because `inTargetCoordinates` converts for
        // whichever target is stored. The cast holds since `findDragTarget` returns only
        // components that are drag targets.
        if (currentTarget != nullptr)
            dynamic_cast<juce::DragAndDropTarget*> (currentTarget)->itemDragExit (inTargetCoordinates (details));
        setCurrentTarget (target);
        if (currentTarget != nullptr)
            dynamic_cast<juce::DragAndDropTarget*> (currentTarget)->itemDragEnter (inTargetCoordinates (details));
    }
    if (currentTarget != nullptr)
    {
        dynamic_cast<juce::DragAndDropTarget*> (currentTarget)->itemDragMove (inTargetCoordinates (details));
    }
    else if (passThrough && trackMouse)
    {
        trackedPosition = details.localPosition.roundToInt();
        getZoneComponent().repaint();
    }
}

void DropZone::itemDragExit (const SourceDetails& details)
{
    if (currentTarget != nullptr)
        dynamic_cast<juce::DragAndDropTarget*> (currentTarget)->itemDragExit (inTargetCoordinates (details));
    endDrag();
}

void DropZone::itemDropped (const SourceDetails& details)
{
    if (currentTarget != nullptr)
        dynamic_cast<juce::DragAndDropTarget*> (currentTarget)->itemDropped (inTargetCoordinates (details));
    else
        ownItemDropped (details.description, details.sourceComponent.get(), (int) details.localPosition.x,
                        (int) details.localPosition.y);
    // Comes after the drop is delivered, since it clears the target that the delivery needs.
    endDrag();
}

//==============================================================================
bool DropZone::isInterestedInFileDrag (const juce::StringArray& files)
{
    // JUCE passes no position with this question, so the siblings can't be searched here as they
    // are for item drags.
    return getZoneComponent().isShowing() && isInterestedInOwnFileDrag (files);
}

void DropZone::fileDragEnter (const juce::StringArray& files, int x, int y)
{
    if (auto* target = findFileTarget (files, { x, y }))
    {
        setCurrentTarget (target);
        const auto p = inTargetCoordinates ({ x, y });
        dynamic_cast<juce::FileDragAndDropTarget*> (target)->fileDragEnter (files, p.x, p.y);
        return;
    }
    trackedPosition = { x, y };
    beginOwnDrag();
}

void DropZone::fileDragMove (const juce::StringArray& files, int x, int y)
{
    auto* target = findFileTarget (files, { x, y });
    if (target != currentTarget)
    {
        // The old target hears its exit while the pointer still names it; a file exit carries no
        // position, so nothing is converted.
        if (currentTarget != nullptr)
            dynamic_cast<juce::FileDragAndDropTarget*> (currentTarget)->fileDragExit (files);
        setCurrentTarget (target);
        if (currentTarget != nullptr)
        {
            const auto p = inTargetCoordinates ({ x, y });
            dynamic_cast<juce::FileDragAndDropTarget*> (currentTarget)->fileDragEnter (files, p.x, p.y);
        }
    }
    if (currentTarget != nullptr)
    {
        const auto p = inTargetCoordinates ({ x, y });
        dynamic_cast<juce::FileDragAndDropTarget*> (currentTarget)->fileDragMove (files, p.x, p.y);
    }
    else if (passThrough && trackMouse)
    {
        trackedPosition = { x, y };
        getZoneComponent().repaint();
    }
}

void DropZone::fileDragExit (const juce::StringArray& files)
{
    if (currentTarget != nullptr)
        dynamic_cast<juce::FileDragAndDropTarget*> (currentTarget)->fileDragExit (files);
    endDrag();
}

void DropZone::filesDropped (const juce::StringArray& files, int x, int y)
{
    if (currentTarget != nullptr)
    {
        const auto p = inTargetCoordinates ({ x, y });
        dynamic_cast<juce::FileDragAndDropTarget*> (currentTarget)->filesDropped (files, p.x, p.y);
    }
    else
    {
        // The zone's own hook gets the position unconverted, in the zone's coordinates.
        ownFilesDropped (files, x, y);
    }
    endDrag();
}

//==============================================================================
void DropZone::paintZone (juce::Graphics& g, juce::Component& target)
{
    if (&target == &getZoneComponent())
        return;
    g.fillAll (juce::Colours::black.withAlpha (0.6f));
    // Inset by 2 on each side: a 200 by 100 target gets a 196 by 96 outline. `jmax` keeps the size
    // from going negative on targets smaller than 4 pixels.
    const auto outline = juce::Rectangle<float> (2.0f, 2.0f, (float) juce::jmax (0, target.getWidth() - 4),
                                                 (float) juce::jmax (0, target.getHeight() - 4));
    g.setColour (juce::Colour (0xFFD3D3D3));
    g.drawRoundedRectangle (outline, 2.0f, 2.0f);
    g.setFont (juce::Font (20.0f, juce::Font::bold));
    g.drawText ("Drop Zone", target.getLocalBounds(), juce::Justification::centred, true);
}
} // namespace kelt
