/*
 * Switches one JUCE document window between its normal look and a borderless cover of its display,
 * and adds small stateless helpers for display sizes, menu bars, focus and snapshots. Entering
 * records the window's decorations and state while it strips them; leaving reads those members
 * back, so they have meaning only between the two calls.
 */
#include "ui_kit/windows/KioskModeController.h"

namespace kelt
{
namespace
{
// JUCE keeps the kind of resizer private; the corner one is a child of its own class.
bool hasCornerResizer (juce::Component& window)
{
    for (auto* child : window.getChildren())
        if (dynamic_cast<juce::ResizableCornerComponent*> (child) != nullptr)
            return true;
    return false;
}
} // namespace

KioskModeController::KioskModeController (juce::DocumentWindow* w) : window (w)
{
    jassert (window != nullptr);
}

bool KioskModeController::setKioskMode (bool shouldBeOn)
{
    // A second request to enter has to stop here, or the stripped window, with its title bar
    // height of 0 and its kiosk bounds, would be saved over the state to restore.
    if (shouldBeOn == active)
        return true;

    if (shouldBeOn)
    {
        const auto centre = window->localPointToGlobal (window->getLocalBounds().getCentre());
        const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForPoint (centre);
        const auto area = display != nullptr ? display->totalArea : juce::Rectangle<int>();

        // Set before the window is touched, so a callback set off by the changes below already
        // sees isInKioskMode() return true.
        active = true;
        wasFullScreen = window->isFullScreen();
        window->setFullScreen (false);
        // Taken after full screen is left, so the text describes the normal bounds; wasFullScreen
        // carries the rest.
        savedWindowState = window->getWindowStateAsString();
        wasUsingNativeTitleBar = window->isUsingNativeTitleBar();
        window->setUsingNativeTitleBar (false);
        // JUCE reports 0 under a native title bar, so the height is read only once its own bar is
        // in use.
        savedTitleBarHeight = window->getTitleBarHeight();
        window->setTitleBarHeight (0);
        wasResizable = window->isResizable();
        if (wasResizable)
        {
            hadCornerResizer = hasCornerResizer (*window);
            window->setResizable (false, false);
        }
        // One pixel spills over each edge: a 1920 by 1080 display at (0, 0) gives (-1, -1, 1922,
        // 1082).
        window->setBounds (area.getX() - 1, area.getY() - 1,
                           juce::jmax (0, area.getWidth() + 2), juce::jmax (0, area.getHeight() + 2));
        window->toFront (true);
        return true;
    }

    active = false;
    if (wasUsingNativeTitleBar)
        window->setUsingNativeTitleBar (true);
    if (wasResizable)
        window->setResizable (true, hadCornerResizer);
    window->setTitleBarHeight (savedTitleBarHeight);
    window->restoreWindowStateFromString (savedWindowState);
    // Comes last, on top of the normal bounds just restored, because the saved text was taken with
    // full screen off.
    window->setFullScreen (wasFullScreen);
    return true;
}

bool KioskModeController::isInKioskMode() const
{
    return active || juce::Desktop::getInstance().getKioskModeComponent() == window;
}

void getLargestDisplaySize (int& width, int& height)
{
    width = height = 0;
    // Displays of 1920 by 1080 and 1080 by 1920 give 1920 by 1920, a size that neither of them
    // has.
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
    {
        width = juce::jmax (width, display.totalArea.getWidth());
        height = juce::jmax (height, display.totalArea.getHeight());
    }
}

void setMenuBar (juce::DocumentWindow& window, juce::MenuBarModel* model, int height)
{
    window.setMenuBar (model, height);
}

void removeMenuBar (juce::DocumentWindow& window)
{
    window.setMenuBar (nullptr, 0);
}

void passFocusToAncestor (juce::Component* component)
{
    if (component == nullptr)
        return;
    // The search starts at the parent, so the component itself is never a candidate, and it ends
    // at the first match.
    for (auto* c = component->getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        // JUCE only exposes the inherited enablement, and would refuse the focus
        // to a component under a disabled parent anyway.
        if (c->getWantsKeyboardFocus() && c->isEnabled())
        {
            c->grabKeyboardFocus();
            return;
        }
    }
}

void drawComponentSnapshot (juce::Component& component, juce::Graphics& g,
                            juce::Rectangle<float> destination, juce::RectanglePlacement placement)
{
    const auto image = component.createComponentSnapshot (component.getBounds(), false, 1.0f);
    g.drawImageWithin (image, juce::roundToInt (destination.getX()), juce::roundToInt (destination.getY()),
                       juce::roundToInt (destination.getWidth()), juce::roundToInt (destination.getHeight()),
                       placement, false);
}
} // namespace kelt
