#pragma once

#include "control/controllers/tests/XTestKeyboard.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace control_testing
{
/** Where the middle of the component is on the X screen, in the server's pixels. */
inline juce::Point<int> screenCentreOf (const juce::Component& component)
{
    return juce::Desktop::getInstance().getDisplays().logicalToPhysical (component.getScreenBounds().getCentre());
}

/** Clicks the middle of the component with the real pointer. */
inline void clickOn (XTestPointer& pointer, const juce::Component& component)
{
    const auto centre = screenCentreOf (component);
    pointer.clickAt (centre.x, centre.y);
}

/** Made before main, before JUCE opens the display (see `makeWindowManagerAtoms`). */
inline const bool windowManagerAtomsMade = XTestPointer::makeWindowManagerAtoms();

/** Sends the window system's close request to the component's window; false
    when the component is not on the desktop or JUCE could not know the request. */
inline bool askToClose (XTestPointer& pointer, const juce::Component& component)
{
    auto* peer = component.getPeer();
    if (peer == nullptr || ! windowManagerAtomsMade)
        return false;
    pointer.askToClose ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle());
    return true;
}

/** One try at giving the component the keyboard focus; true once it has it. The
    X server gives the focus only to a mapped window, so callers repeat this in a
    bounded wait, which also tells them the window is on the screen. */
inline bool tryToFocus (juce::Component& component)
{
    if (! component.hasKeyboardFocus (true))
        component.grabKeyboardFocus();
    return component.hasKeyboardFocus (true);
}
} // namespace control_testing
