/*
 * Turns a press of the close button into a quit request to the running application, and hides or
 * shows a Windows 8.0 taskbar window found by its class name.
 */
#include "skin/core/ApplicationMainWindow.h"

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace sorvane
{
ApplicationMainWindow::ApplicationMainWindow (const juce::String& title, juce::Colour backgroundColour, int titleBarButtons)
    : juce::DocumentWindow (title, backgroundColour, titleBarButtons, true)
{
}

void ApplicationMainWindow::closeButtonPressed()
{
    if (auto* application = juce::JUCEApplicationBase::getInstance())
        application->systemRequestedQuit();
}

void setTaskbarHidden (bool hidden, bool primary)
{
#if JUCE_WINDOWS
    if (juce::SystemStats::getOperatingSystemType() != juce::SystemStats::Windows8_0)
        return;
    auto* taskbar = FindWindowW (primary ? L"Shell_TrayWnd" : L"Shell_SecondaryTrayWnd", L"");
    if (taskbar == nullptr)
        return;
    if (hidden)
    {
        ShowWindow (taskbar, SW_HIDE);
        return;
    }
    // Read before the taskbar is shown, because showing it can take the foreground; null means no
    // window had it, and then there is nothing to restore.
    auto* focused = GetForegroundWindow();
    ShowWindow (taskbar, SW_SHOW);
    if (focused != nullptr)
        SetForegroundWindow (focused);
#else
    juce::ignoreUnused (hidden, primary);
#endif
}
} // namespace sorvane
