/*
 * Keeps a native child window aligned with a JUCE component and passes file drags from that child
 * to the window's peer. Changes to the component reach the child through a movement watcher,
 * through paint and through a timer, and they meet in updateBounds, which converts the area to
 * top-level coordinates; the child then scales it to physical pixels. The context owns both the
 * child and its drop target, and the child holds the target as a plain pointer, so the target is
 * unregistered before the two are torn down. A move to another window is only noted at first and
 * carried out in paint.
 */
#include "ui_kit/windows/HeavyWeightWindowComponent.h"

#include "ui_kit/windows/HeavyWeightNativeWindow.h"

#include <optional>

namespace kelt
{
// Empty bodies, so a listener can override just the call it needs.
void HeavyWeightListener::heavyWeightBoundsChanged (void*, int, int, int, int) {}
void HeavyWeightListener::heavyWeightVisibilityChanged (void*, bool) {}

//==============================================================================
DropTarget::DropTarget (juce::ComponentPeer* targetPeer) : peer (targetPeer) {}

juce::ComponentPeer* DropTarget::getLivePeer() const
{
    // The window may have left the desktop since the target was made.
    return juce::ComponentPeer::isValidPeer (peer) ? peer : nullptr;
}

juce::ComponentPeer::DragInfo DropTarget::makeInfo (juce::Point<float> screenPosition) const
{
    juce::ComponentPeer::DragInfo info;
    info.files = files;
    info.text = text;
    if (auto* p = getLivePeer())
        info.position = p->globalToLocal (screenPosition).roundToInt();
    return info;
}

// The peer has no separate call for an enter: it works out which component is entered from the
// first move. The files are stored first because makeInfo copies them into each report.
void DropTarget::dragEnter (const juce::StringArray& draggedFiles, juce::Point<float> screenPosition)
{
    files = draggedFiles;
    if (auto* p = getLivePeer())
        p->handleDragMove (makeInfo (screenPosition));
}

void DropTarget::dragOver (juce::Point<float> screenPosition)
{
    if (auto* p = getLivePeer())
        p->handleDragMove (makeInfo (screenPosition));
}

void DropTarget::dragLeave()
{
    // The position is left at the origin, as a drag that has gone has no place to report.
    if (auto* p = getLivePeer())
        p->handleDragExit (makeInfo ({}));
}

void DropTarget::drop (const juce::StringArray& droppedFiles, juce::Point<float> screenPosition)
{
    // The list given at the drop replaces the one from the enter, so the components receive what
    // the source offered last.
    files = droppedFiles;
    if (auto* p = getLivePeer())
        p->handleDragDrop (makeInfo (screenPosition));
}

//==============================================================================
HeavyWeightWindowComponent::HeavyWeightWindowContext::HeavyWeightWindowContext (HeavyWeightWindowComponent& ownerComponent)
    : owner (&ownerComponent)
{
}

HeavyWeightWindowComponent::HeavyWeightWindowContext::~HeavyWeightWindowContext() = default;

//==============================================================================
using NativeWindow = HeavyWeightWindowComponent::HeavyWeightWindowContext::NativeWindow;

// The factor from top-level coordinates to physical pixels. A desktop scale of 1.25 on a display
// scaled by 2 gives 2.5; without a peer it is 1.
float NativeWindow::getScale() const
{
    auto* top = context->owner->getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return 1.0f;
    // JUCE's Linux peers size their windows by the display's scale on top of the
    // component's own desktop scale; the child must match the window's pixels.
    return top->getDesktopScaleFactor() * (float) peer->getPlatformScaleFactor();
}

void NativeWindow::applyBounds (juce::Rectangle<int> bounds)
{
    // Kept unscaled, so that the same bounds can be applied again with a fresh scale after the
    // child is shown or moved to another window.
    lastBounds = bounds;
    if (childHandle == nullptr)
        return;
    // At a scale of 1.5, (10, 20) with size 300 by 200 becomes (15, 30) with size 450 by 300. The
    // result is stored because the forwarding of mouse input adds its position.
    physicalBounds = (bounds.toFloat() * getScale()).toNearestInt();
    placeChild (physicalBounds);
}

void NativeWindow::applyVisible (bool shouldBeVisible)
{
    if (childHandle == nullptr)
        return;
    showChild (shouldBeVisible);
    if (shouldBeVisible)
        applyBounds (lastBounds);
}

void NativeWindow::setBounds (juce::Rectangle<int> bounds)
{
    // On the message thread the change is made at once. From another thread it is posted and takes
    // effect when handleMessage runs, so the caller must not expect the child to have moved on
    // return.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        applyBounds (bounds);
        return;
    }
    auto* message = new Message();
    message->kind = boundsMessage;
    message->payload = std::make_shared<juce::Rectangle<int>> (bounds);
    postMessage (message);
}

void NativeWindow::setVisible (bool shouldBeVisible)
{
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        applyVisible (shouldBeVisible);
        return;
    }
    auto* message = new Message();
    message->kind = visibilityMessage;
    message->argument1 = shouldBeVisible ? 1 : 0;
    postMessage (message);
}

void NativeWindow::handleMessage (Message& message)
{
    if (message.kind == boundsMessage)
    {
        if (auto* bounds = message.getPayload<juce::Rectangle<int>>())
            applyBounds (*bounds);
    }
    else if (message.kind == visibilityMessage)
    {
        applyVisible (message.argument1 != 0);
    }
}

bool NativeWindow::setParent (void* newParentHandle)
{
    // Null comes from paint when the component is in no window; the refusal makes paint try again
    // later.
    if (childHandle == nullptr || newParentHandle == nullptr)
        return false;
    if (! reparentChild (newParentHandle, physicalBounds.getPosition()))
        return false;
    // Updated only after the move succeeded, since paint compares this handle to decide whether a
    // move is still due. The bounds follow because the scale may differ in the new window.
    parentHandle = newParentHandle;
    applyBounds (lastBounds);
    return true;
}

void NativeWindow::setDropTarget (DropTarget* target)
{
    if (childHandle != nullptr)
        registerDropTarget (target);
}

//==============================================================================
class HeavyWeightWindowComponent::HeavyWeightWindowComponentWatcher : public juce::ComponentMovementWatcher
{
public:
    explicit HeavyWeightWindowComponentWatcher (HeavyWeightWindowComponent& c) : juce::ComponentMovementWatcher (&c), owner (&c) {}

    void componentMovedOrResized (bool, bool) override { owner->updateBounds(); }

    // The child is not moved here. The flag and the repaint leave that to paint, which compares
    // the parent handles and retries if the move fails.
    void componentPeerChanged() override
    {
        owner->reparentPending = true;
        owner->repaint();
    }

    void componentVisibilityChanged() override
    {
        // The system knows nothing of JUCE parents inside the window, so hiding one of them must
        // hide the child too; isShowing takes all of them into account.
        const bool showing = owner->isShowing();
        if (auto& window = owner->context->nativeWindow)
            window->setVisible (showing);
        owner->tellListenersVisibility (showing);
    }

    using juce::ComponentMovementWatcher::componentMovedOrResized;
    using juce::ComponentMovementWatcher::componentVisibilityChanged;

private:
    HeavyWeightWindowComponent* owner;
};

//==============================================================================
HeavyWeightWindowComponent::HeavyWeightWindowComponent (bool reparentAtFirstPaint)
    : context (std::make_unique<HeavyWeightWindowContext> (*this)),
      watcher (std::make_unique<HeavyWeightWindowComponentWatcher> (*this)),
      reparentPending (reparentAtFirstPaint)
{
    // Once the child exists paint draws nothing, and being opaque keeps JUCE from painting what
    // lies behind the component.
    setOpaque (true);
}

HeavyWeightWindowComponent::~HeavyWeightWindowComponent()
{
    // The watcher goes first because its callbacks reach into the context and the child.
    watcher.reset();
    destroyNativeWindow();
    context.reset();
}

void HeavyWeightWindowComponent::destroyNativeWindow()
{
    // The child must let go of the target before it is deleted; letting go also ends a running
    // drag through it. The dropTargetEnabled flag is left alone so that createNativeWindow can
    // restore the target.
    if (context->dropTarget != nullptr)
    {
        if (context->nativeWindow != nullptr)
            context->nativeWindow->setDropTarget (nullptr);
        context->dropTarget.reset();
    }
    context->nativeWindow.reset();
    context->hwnd = nullptr;
}

bool HeavyWeightWindowComponent::createNativeWindow()
{
    {
        // Holds the lock, if there is a locker, from the removal of the old child until the new
        // one is placed. The call to updateBounds below may take it again, which works because a
        // juce::CriticalSection can be entered twice by the same thread.
        std::optional<juce::ScopedLock> locked;
        if (resizeLocker != nullptr)
            locked.emplace (resizeLocker->lock);

        destroyNativeWindow();
        auto* top = getTopLevelComponent();
        if (auto* peer = top->getPeer())
        {
            auto window = std::make_unique<HeavyWeightWindowContext::NativeWindow> (peer->getNativeHandle(), context.get());
            if (window->exists())
            {
                // The context takes the child before updateBounds and setVisible, as both reach it
                // through the context.
                context->hwnd = window->getHandle();
                context->nativeWindow = std::move (window);
                updateBounds();
                context->nativeWindow->setVisible (isShowing());
                // A drop target that was on stays on for the new child.
                if (dropTargetEnabled)
                {
                    context->dropTarget = std::make_unique<DropTarget> (peer);
                    context->nativeWindow->setDropTarget (context->dropTarget.get());
                }
            }
        }
        if (resizeLocker != nullptr)
            resizeLocker->boundsCommitted = true;
    }
    // After a failure no target is registered, so the flag must not say otherwise; a later
    // setDropTargetEnabled (true) would take it as already done.
    if (context->hwnd == nullptr)
        dropTargetEnabled = false;
    // Called after the lock is released, so an override can start its renderer without holding it.
    nativeWindowCreated (context->hwnd);
    return context->hwnd != nullptr;
}

void* HeavyWeightWindowComponent::getNativeWindowHandle() const
{
    return context->hwnd;
}

DropTarget* HeavyWeightWindowComponent::getDropTarget() const noexcept
{
    return context->dropTarget.get();
}

void HeavyWeightWindowComponent::addHeavyWeightListener (HeavyWeightListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void HeavyWeightWindowComponent::removeHeavyWeightListener (HeavyWeightListener* listener)
{
    listeners.removeFirstMatchingValue (listener);
}

// The pointer is used at later updates, so it must be set to null before the locker is deleted.
void HeavyWeightWindowComponent::setResizeLocker (HeavyWeightWindowComponentResizeLocker* locker)
{
    resizeLocker = locker;
}

void HeavyWeightWindowComponent::setDropTargetEnabled (bool shouldBeEnabled)
{
    // Without a child the request is not remembered: the flag keeps its value, so the call belongs
    // after createNativeWindow.
    if (context->hwnd == nullptr)
        return;
    if (shouldBeEnabled && ! dropTargetEnabled)
    {
        context->dropTarget = std::make_unique<DropTarget> (getTopLevelComponent()->getPeer());
        context->nativeWindow->setDropTarget (context->dropTarget.get());
    }
    else if (! shouldBeEnabled && dropTargetEnabled)
    {
        context->nativeWindow->setDropTarget (nullptr);
        context->dropTarget.reset();
    }
    dropTargetEnabled = shouldBeEnabled;
}

void HeavyWeightWindowComponent::nativeWindowCreated (void*) {}

void HeavyWeightWindowComponent::updateNativeBounds()
{
    // An empty component leaves the child where it was last placed.
    if (getWidth() <= 0 || getHeight() <= 0 || context->nativeWindow == nullptr)
        return;
    auto* top = getTopLevelComponent();
    if (top->getPeer() == nullptr)
        return;
    // A component at (5, 5) in a panel at (20, 10) of the window gives (25, 15), with the
    // component's own size.
    context->nativeWindow->setBounds (top->getLocalArea (this, getLocalBounds()));
}

bool HeavyWeightWindowComponent::updateBounds()
{
    if (resizeLocker != nullptr && resizeLocker->canUpdateBounds())
    {
        {
            const juce::ScopedLock locked (resizeLocker->lock);
            updateNativeBounds();
            // Set while the lock is still held, so a user who takes the lock afterwards sees the
            // flag and the new position together.
            resizeLocker->boundsCommitted = true;
        }
        return true;
    }
    updateNativeBounds();
    startTimer (200);
    return false;
}

void HeavyWeightWindowComponent::timerCallback()
{
    if (updateBounds())
    {
        // Calls the virtual method so that listeners and subclasses hear of the bounds that have
        // now been committed.
        resized();
        stopTimer();
    }
}

void HeavyWeightWindowComponent::tellListenersBounds()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const auto r = peer->getComponent().getLocalArea (this, getLocalBounds());
    // Runs backwards and checks the index again, so a listener may remove itself, or others,
    // during its call without a read past the end.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->heavyWeightBoundsChanged (context->hwnd, r.getX(), r.getY(), r.getWidth(), r.getHeight());
}

void HeavyWeightWindowComponent::tellListenersVisibility (bool showing)
{
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->heavyWeightVisibilityChanged (context->hwnd, showing);
}

void HeavyWeightWindowComponent::resized()
{
    tellListenersBounds();
}

void HeavyWeightWindowComponent::moved()
{
    tellListenersBounds();
}

void HeavyWeightWindowComponent::paint (juce::Graphics& g)
{
    auto& window = context->nativeWindow;
    if (window == nullptr)
    {
        g.fillAll (juce::Colours::black);
        return;
    }
    if (reparentPending)
    {
        auto* peer = getTopLevelComponent()->getPeer();
        void* current = peer != nullptr ? peer->getNativeHandle() : nullptr;
        // Already in the right window, for instance when the child was created there after the
        // flag was set.
        if (current == window->getParentHandle())
        {
            reparentPending = false;
        }
        else if (window->setParent (current))
        {
            reparentPending = false;
            // Drops now belong to the new window's peer.
            if (context->dropTarget != nullptr)
            {
                context->dropTarget = std::make_unique<DropTarget> (peer);
                window->setDropTarget (context->dropTarget.get());
            }
        }
        else
        {
            // Leaves the flag set and asks for another paint, which tries the move again.
            repaint();
        }
    }
    updateBounds();
}

void HeavyWeightWindowComponent::minimisationStateChanged (bool isNowMinimised)
{
    if (resizeLocker != nullptr)
        resizeLocker->minimised = isNowMinimised;
}
} // namespace kelt
