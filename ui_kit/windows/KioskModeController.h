#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace kelt
{
/** Puts one document window in kiosk mode (covering the display under its
    centre, without title bar or border) and puts back everything it changed
    when the mode ends. The window must outlive the controller. Message thread. */
class KioskModeController
{
public:
    explicit KioskModeController (juce::DocumentWindow* window);

    /** Enters or leaves kiosk mode; asking for the current mode changes
        nothing. Always true. */
    bool setKioskMode (bool shouldBeOn);
    bool toggleKioskMode() { return setKioskMode (! active); }

    /** True while this controller holds the window in kiosk mode, or while
        JUCE's own kiosk mode shows this window. */
    bool isInKioskMode() const;

    /** Replaces the window state that leaving kiosk mode restores (JUCE's
        window-state text: "x y width height", "fs " first when full screen). */
    void setSavedWindowState (const juce::String& state) { savedWindowState = state; }
    const juce::String& getSavedWindowState() const noexcept { return savedWindowState; }

private:
    juce::DocumentWindow* window;
    bool active = false;
    juce::String savedWindowState;
    bool wasUsingNativeTitleBar = false;
    int savedTitleBarHeight = 0;
    bool wasResizable = false;
    bool wasFullScreen = false;
    bool hadCornerResizer = false;
};

/** The largest width and the largest height over all displays' total areas
    (each maximised on its own); both 0 when there is no display. */
void getLargestDisplaySize (int& width, int& height);

void setMenuBar (juce::DocumentWindow& window, juce::MenuBarModel* model, int height);
void removeMenuBar (juce::DocumentWindow& window);

/** Gives the keyboard focus to the nearest ancestor that wants it and is not
    itself disabled; nothing when there is none or the component is null. */
void passFocusToAncestor (juce::Component* component);

/** Draws a snapshot of the component (its own bounds, in its own coordinates,
    unclipped, scale 1) into the destination with the placement. */
void drawComponentSnapshot (juce::Component& component, juce::Graphics& g,
                            juce::Rectangle<float> destination, juce::RectanglePlacement placement);
} // namespace kelt
