#pragma once

#include "skin/core/ComponentAdditionalBehaviour.h"
#include "ui_kit/windows/HeavyWeightWindowComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

namespace sorvane
{
/** The skin's "native": reserves an area of a page for a native child window that other
    code renders into (a video output, say). The kit's heavy-weight component owns the
    window, keeps it over the area and takes files dropped on it; this widget declares
    itself heavy-weight, so that its layout component floats the page's children above the
    window, hands out the window's handle, tells its handle listeners (the layout
    component's native proxy) of every new window, and lets scripts switch the file drop on
    and off with the widget method "setAcceptFileDrag" ("true" or empty: on).

    The widget never makes the window itself: until program code calls
    `createNativeWindow`, the area paints black and the handle is null.

    Handle listeners are not owned and may be added more than once; each entry is called.

    Threads: message thread. */
class StylableHeavyWeightWindowComponent : public kelt::HeavyWeightWindowComponent,
                                           public ComponentAdditionalBehaviour
{
public:
    StylableHeavyWeightWindowComponent();
    ~StylableHeavyWeightWindowComponent() override;

    juce::String getTypeName() const override { return "native"; }
    bool interceptsMouseClicks() const override { return true; }
    bool isHeavyWeight() const override { return true; }
    void* getNativeHandle() const override { return getNativeWindowHandle(); }
    void addHandleChangeListener (HandleChangeListener* listener) override;
    void removeHandleChangeListener (HandleChangeListener* listener) override;
    void setParameter (const juce::String& methodName, const juce::String& argument) override;

    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent&) override {}
    void mouseDown (const juce::MouseEvent&) override {}
    void mouseDrag (const juce::MouseEvent&) override {}
    void mouseUp (const juce::MouseEvent&) override {}

    void nativeWindowCreated (void* nativeWindowHandle) override;

private:
    std::vector<HandleChangeListener*> handleChangeListeners;

    JUCE_DECLARE_NON_COPYABLE (StylableHeavyWeightWindowComponent)
};

/** The skin's "nativeDraggable": a "native" whose area moves the page or popup that holds
    it when the user drags it, while that sits on the desktop as a window of its own (its
    layout component's "isOnDesktop" below 2). A top-level component that is not a layout
    component (the main window) never moves. Message thread. */
class StylableHeavyWeightWindowComponentWithDraggablePeer : public StylableHeavyWeightWindowComponent
{
public:
    StylableHeavyWeightWindowComponentWithDraggablePeer() = default;

    juce::String getTypeName() const override { return "nativeDraggable"; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    /** The top-level layout component when it may be moved, else null. */
    juce::Component* getDraggableTopLevel() const;

    juce::ComponentDragger dragger;
    bool dragStarted = false;

    JUCE_DECLARE_NON_COPYABLE (StylableHeavyWeightWindowComponentWithDraggablePeer)
};
} // namespace sorvane
