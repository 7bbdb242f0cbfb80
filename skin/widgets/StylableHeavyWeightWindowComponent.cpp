/*
 * Connects a native child window with the skin: it passes the handle of a new window to the
 * registered listeners and, in the draggable variant, turns a mouse drag on the area into a move
 * of the enclosing top-level layout component. Listeners are kept as plain pointers, so they have
 * to unregister before they are deleted. A drag takes effect only after a press that found a
 * movable window.
 */
#include "skin/widgets/StylableHeavyWeightWindowComponent.h"

#include "skin/core/LayoutComponent.h"

#include <algorithm>

namespace sorvane
{
StylableHeavyWeightWindowComponent::StylableHeavyWeightWindowComponent() : kelt::HeavyWeightWindowComponent (false) {}

StylableHeavyWeightWindowComponent::~StylableHeavyWeightWindowComponent() = default;

void StylableHeavyWeightWindowComponent::addHandleChangeListener (HandleChangeListener* listener)
{
    handleChangeListeners.push_back (listener);
}

void StylableHeavyWeightWindowComponent::removeHandleChangeListener (HandleChangeListener* listener)
{
    // Takes out one entry per call, so a listener added twice has to be removed twice. An unknown
    // one changes nothing.
    auto found = std::find (handleChangeListeners.begin(), handleChangeListeners.end(), listener);
    if (found != handleChangeListeners.end())
        handleChangeListeners.erase (found);
}

void StylableHeavyWeightWindowComponent::setParameter (const juce::String& methodName, const juce::String& argument)
{
    // Any other argument, "1" and "True" included, switches the file drop off; other method names
    // are ignored.
    if (methodName == "setAcceptFileDrag")
        setDropTargetEnabled (argument == "true" || argument.isEmpty());
}

void StylableHeavyWeightWindowComponent::nativeWindowCreated (void* nativeWindowHandle)
{
    // A listener may remove itself when told; the ones listening when the window came are told.
    const auto listeners = handleChangeListeners;
    for (auto* listener : listeners)
        if (listener != nullptr)
            listener->nativeHandleChanged (nativeWindowHandle);
}

//==============================================================================
juce::Component* StylableHeavyWeightWindowComponentWithDraggablePeer::getDraggableTopLevel() const
{
    auto* top = dynamic_cast<LayoutComponent*> (getTopLevelComponent());
    if (top == nullptr || top->getDeclaredStyle().isOnDesktop.getValue() >= 2)
        return nullptr;
    return top;
}

void StylableHeavyWeightWindowComponentWithDraggablePeer::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, so that a press on an immovable window cannot go on with the drag of an
    // earlier press.
    dragStarted = false;
    if (auto* top = getDraggableTopLevel())
    {
        dragger.startDraggingComponent (top, e);
        dragStarted = true;
    }
}

void StylableHeavyWeightWindowComponentWithDraggablePeer::mouseDrag (const juce::MouseEvent& e)
{
    // Only a drag that started on a movable window moves it: without a start point the
    // window would jump to wherever the press was.
    if (! dragStarted)
        return;
    // Looked up again at each move, because the component may have changed its parent or style
    // since the press.
    if (auto* top = getDraggableTopLevel())
        dragger.dragComponent (top, e, nullptr);
}
} // namespace sorvane
