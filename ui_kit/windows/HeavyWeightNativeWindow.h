#pragma once

#include "ui_kit/messages/MessageListener.h"
#include "ui_kit/windows/HeavyWeightWindowComponent.h"

#include <memory>

namespace kelt
{
/** What a heavy-weight component knows of its child window: the handle, the drop target
    and the window object. The child window's platform data points back at it. */
class HeavyWeightWindowComponent::HeavyWeightWindowContext
{
public:
    class NativeWindow;
    class NativeWindowClass;

    explicit HeavyWeightWindowContext (HeavyWeightWindowComponent& ownerComponent);
    ~HeavyWeightWindowContext();

    HeavyWeightWindowComponent* owner;
    void* hwnd = nullptr;
    std::unique_ptr<DropTarget> dropTarget;
    std::unique_ptr<NativeWindow> nativeWindow;
};

/** One native child window under a parent window.

    The platform's part (HeavyWeightNativeWindowX11.cpp on Linux) makes, places, shows,
    re-parents and destroys it, forwards its mouse input to the owner's peer and speaks the
    platform's drop protocol for its drop target. On Linux the child is an X11 window of the
    kit's own display connection (`NativeWindowClass`), so its events come to the kit
    rather than to JUCE's event handling; X window ids are server-wide, so it can be the
    child of a JUCE peer's window.

    Threads: message thread, except `setBounds` and `setVisible`: on any other thread they
    post the change to this object (kind 0 a rectangle, kind 1 a flag) and it is made when
    the message thread delivers it; a window deleted before then drops the message. */
class HeavyWeightWindowComponent::HeavyWeightWindowContext::NativeWindow : public MessageListener
{
public:
    enum MessageKind
    {
        boundsMessage = 0,
        visibilityMessage = 1
    };

    /** Makes a hidden child of the parent window; `exists` tells whether that worked. */
    NativeWindow (void* parentHandle, HeavyWeightWindowContext* userData);
    ~NativeWindow() override;

    bool exists() const noexcept { return childHandle != nullptr; }
    void* getHandle() const noexcept { return childHandle; }
    void* getParentHandle() const noexcept { return parentHandle; }
    /** In the owner's top-level component's coordinates. */
    juce::Rectangle<int> getLastBounds() const noexcept { return lastBounds; }

    void setBounds (juce::Rectangle<int> bounds);
    void setVisible (bool shouldBeVisible);
    /** Makes the child a child of another window; false when the platform refused. */
    bool setParent (void* newParentHandle);

    /** Speaks the platform's drop protocol for the target (null: stops). */
    void setDropTarget (DropTarget* target);

    void handleMessage (Message& message) override;

private:
    void applyBounds (juce::Rectangle<int> bounds);
    void applyVisible (bool shouldBeVisible);
    float getScale() const;

    // The platform's part; the constructor and destructor are its too.
    struct Platform;
    friend class NativeWindowClass;

    void placeChild (juce::Rectangle<int> physicalBounds);
    void showChild (bool shouldShow);
    bool reparentChild (void* newParent, juce::Point<int> physicalPosition);
    void registerDropTarget (DropTarget* target);

    HeavyWeightWindowContext* context;
    void* parentHandle;
    void* childHandle = nullptr;
    juce::Rectangle<int> lastBounds;
    juce::Rectangle<int> physicalBounds;
    std::unique_ptr<Platform> platform;

    JUCE_DECLARE_NON_COPYABLE (NativeWindow)
};
} // namespace kelt
