#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace program
{
/** Marks the program's main window so that other parts find it: the parent of
    dialogs, the window whose moving or sizing holds back an update offer.

    The mark is cleared when the marked window is deleted (a safe pointer).
    Message thread only. */
class MainWindowMarker
{
public:
    static void setMainWindow (juce::Component* window);
    /** The marked window while it exists; null otherwise. */
    static juce::Component* getMainWindow();
    /** Whether the user is dragging the marked window's frame or title bar now. */
    static bool isMovingOrSizing();
};
} // namespace program
