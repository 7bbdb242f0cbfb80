#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace sorvane
{
/** The main window the layout manager opens for itself when the standalone program gives it
    none: a document window whose close button asks the application to quit.
    Message thread only; owned by the layout manager. */
class ApplicationMainWindow : public juce::DocumentWindow
{
public:
    ApplicationMainWindow (const juce::String& title, juce::Colour backgroundColour, int titleBarButtons);

    void closeButtonPressed() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ApplicationMainWindow)
};

/** Hides or shows the Windows taskbar ("Shell_TrayWnd" when primary, else
    "Shell_SecondaryTrayWnd") around desktop placement of skin components. Only Windows 8.0
    needs it; on every other system, and every other Windows version, it does nothing.
    After showing the taskbar the window that had the focus gets it back. Message thread. */
void setTaskbarHidden (bool hidden, bool primary);
} // namespace sorvane
