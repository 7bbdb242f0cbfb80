#pragma once

#include "testing/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_testing
{
/** Puts the content (not owned) into the window, shows the window in front and waits
    until it is on the screen. False when it never showed. Window tests only. */
inline bool showOnDesktop (juce::DocumentWindow& window, juce::Component& content)
{
    window.setContentNonOwned (&content, true);
    window.setVisible (true);
    window.toFront (true);
    return pumpUntil ([&window] { return window.isShowing(); });
}

/** A left-button press and release at a point of a shown component, sent through its
    window's peer as the display would send them. False when it is on no window. */
inline bool clickAt (juce::Component& target, juce::Point<int> local)
{
    auto* peer = target.getPeer();
    if (peer == nullptr)
        return false;
    const auto at = peer->getComponent().getLocalPoint (&target, local).toFloat();
    const auto time = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys::leftButtonModifier,
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, time + 1);
    return true;
}

/** The same at the component's centre. */
inline bool clickCentre (juce::Component& target)
{
    return clickAt (target, target.getLocalBounds().getCentre());
}
} // namespace quelbrane_testing
