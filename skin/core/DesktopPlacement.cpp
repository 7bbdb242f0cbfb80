/*
 * Keeps window bounds on a connected display, asks the user for a screen, and remembers the main
 * component. Installed functions can replace the display list and the screen chooser; with none
 * installed, JUCE's desktop and an asynchronous menu serve. These replacements and the main
 * component live in function-local statics that the methods share on the message thread. Bounds
 * travel as text of four integers, and on Windows a taskbar can be shown or hidden.
 */
#include "skin/core/DesktopPlacement.h"

#include "framework/program/MainWindowMarker.h"

#include <algorithm>

#if JUCE_WINDOWS
 #include <windows.h>
#endif

namespace sorvane
{
namespace desktop_placement
{
DesktopPlacement::DisplayList& installedDisplayList()
{
    static DesktopPlacement::DisplayList list;
    return list;
}

DesktopPlacement::ScreenChooser& installedChooser()
{
    static DesktopPlacement::ScreenChooser chooser;
    return chooser;
}

juce::Component::SafePointer<juce::Component>& mainComponent()
{
    // A SafePointer becomes null when its component is deleted, so a main component that goes
    // without being reset leaves no dangling pointer.
    static juce::Component::SafePointer<juce::Component> component;
    return component;
}
} // namespace desktop_placement

std::vector<DesktopPlacement::Display> DesktopPlacement::getDisplays()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto& list = desktop_placement::installedDisplayList())
        return list();

    std::vector<Display> displays;
    for (const auto& display : juce::Desktop::getInstance().getDisplays().displays)
        displays.push_back ({ display.totalArea, display.isMain, display.userArea });
    return displays;
}

void DesktopPlacement::setDisplayList (DisplayList list)
{
    JUCE_ASSERT_MESSAGE_THREAD
    desktop_placement::installedDisplayList() = std::move (list);
}

juce::Rectangle<int> DesktopPlacement::onExistingDisplay (juce::Rectangle<int> bounds)
{
    const auto displays = getDisplays();
    if (displays.empty())
        return bounds;
    const auto centre = bounds.getCentre();
    // The centre decides: a window partly off screen stays put if its middle is on some display.
    for (const auto& display : displays)
        if (display.totalArea.contains (centre))
            return bounds;
    const auto mainDisplay = std::find_if (displays.begin(), displays.end(), [] (const auto& d) { return d.isMain; });
    const auto& target = mainDisplay != displays.end() ? *mainDisplay : displays.front();
    // Moves the bounds, and shrinks them if too large. With a user area of 0 0 1920 1040, bounds
    // 2500 100 400 300 have their centre at 2700 250 and become 1520 100 400 300.
    return bounds.constrainedWithin (target.getUserArea());
}

// The answer may arrive after this returns, so whatever onChosen captures must outlive the call.
void DesktopPlacement::chooseScreen (const juce::Array<int>& displayNumbers, ScreenChosen onChosen)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (auto& chooser = desktop_placement::installedChooser())
    {
        chooser (displayNumbers, std::move (onChosen));
        return;
    }
    // A modal loop here would run every other message (script changes, timers, the
    // component's own deletion) underneath the placement that is waiting: the placement
    // goes on from the menu's answer instead.
    makeScreenMenu (displayNumbers).showMenuAsync (juce::PopupMenu::Options(), std::move (onChosen));
}

void DesktopPlacement::setScreenChooser (ScreenChooser chooser)
{
    JUCE_ASSERT_MESSAGE_THREAD
    desktop_placement::installedChooser() = std::move (chooser);
}

juce::PopupMenu DesktopPlacement::makeScreenMenu (const juce::Array<int>& displayNumbers)
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Available Screens");
    // The number doubles as the menu's result, and JUCE reserves 0 for a dismissed menu, so
    // display numbers must not be 0.
    for (auto number : displayNumbers)
        menu.addItem (number, "Screen " + juce::String (number));
    return menu;
}

juce::Component* DesktopPlacement::getMainComponent()
{
    JUCE_ASSERT_MESSAGE_THREAD
    return desktop_placement::mainComponent().getComponent();
}

void DesktopPlacement::setMainComponent (juce::Component* component)
{
    JUCE_ASSERT_MESSAGE_THREAD
    desktop_placement::mainComponent() = component;
}

juce::Component* DesktopPlacement::getMainWindow()
{
    return program::MainWindowMarker::getMainWindow();
}

void DesktopPlacement::setMainWindow (juce::Component* window)
{
    program::MainWindowMarker::setMainWindow (window);
}

juce::Rectangle<int> DesktopPlacement::parseBounds (const juce::String& text)
{
    juce::StringArray parts;
    parts.addTokens (text, ",; \t\r\n", {});
    parts.removeEmptyStrings();
    // Missing numbers count as 0, as does text without leading digits: "10, 20; 300" gives 10 20
    // 300 0.
    const auto number = [&parts] (int index) { return index < parts.size() ? parts[index].getIntValue() : 0; };
    return { number (0), number (1), number (2), number (3) };
}

juce::String DesktopPlacement::boundsText (juce::Rectangle<int> bounds)
{
    // Spaces are among the separators parseBounds accepts, so the text reads back as the same
    // rectangle.
    return juce::String (bounds.getX()) + " " + juce::String (bounds.getY()) + " " + juce::String (bounds.getWidth()) + " "
           + juce::String (bounds.getHeight());
}

void DesktopPlacement::setTaskbarShown (bool shown, bool onMainDisplay)
{
#if JUCE_WINDOWS
    // Acts on Windows 8.0 alone; other versions leave here with the taskbar untouched.
    if (juce::SystemStats::getOperatingSystemType() != juce::SystemStats::Windows8_0)
        return;
    if (auto taskbar = FindWindowW (onMainDisplay ? L"Shell_TrayWnd" : L"Shell_SecondaryTrayWnd", nullptr))
        ShowWindow (taskbar, shown ? SW_SHOW : SW_HIDE);
    // Runs even when no taskbar window was found. A component that is not on the desktop may have
    // no peer, hence the check.
    if (shown)
        if (auto* window = getMainWindow())
            if (auto* peer = window->getPeer())
                peer->grabFocus();
#else
    juce::ignoreUnused (shown, onMainDisplay);
#endif
}
} // namespace sorvane
