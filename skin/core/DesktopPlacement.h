#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

namespace sorvane
{
/** What skin components placed on the desktop ask of the desktop: the displays they can
    cover, the program's main window and main component, the menu that picks one of three
    or more screens, and the Windows 8.0 taskbar that a covering window hides.

        DesktopPlacement::setMainComponent (rootComponent);     // the main editor, once
        auto displays = DesktopPlacement::getDisplays();

    The displays are juce::Desktop's unless a list is installed with `setDisplayList`
    (tests, and hosts that know better); the screen menu is the pop-up menu of
    `makeScreenMenu`, shown without blocking the message loop, unless a chooser is
    installed. The main window is the
    one the application framework marks (`program::MainWindowMarker`); the main component
    record is cleared when that component is deleted.

    Threads: message thread only. */
class DesktopPlacement
{
public:
    struct Display
    {
        Display() = default;
        Display (juce::Rectangle<int> total, bool main, juce::Rectangle<int> user = {})
            : totalArea (total), isMain (main), userArea (user)
        {
        }

        juce::Rectangle<int> totalArea;
        bool isMain = false;
        /** The part windows may use (without panels and docks); empty means all of it. */
        juce::Rectangle<int> userArea;

        juce::Rectangle<int> getUserArea() const { return userArea.isEmpty() ? totalArea : userArea; }
    };

    using DisplayList = std::function<std::vector<Display>()>;
    /** Told the display number chosen, or 0 when the menu was dismissed; on the message thread. */
    using ScreenChosen = std::function<void (int displayNumber)>;
    /** Given the display numbers (counted from 1) to offer, tells `onChosen` which one was
        chosen, at once or later, exactly once. */
    using ScreenChooser = std::function<void (const juce::Array<int>& displayNumbers, ScreenChosen onChosen)>;

    /** The displays in the order the system lists them. */
    static std::vector<Display> getDisplays();
    /** Replaces the system's display list; an empty function gives it back. */
    static void setDisplayList (DisplayList list);

    /** Window bounds that show on a display now: unchanged while their centre lies on one,
        else moved into the main display's user area (the first display's when none is the
        main one), keeping their size as far as that area holds it. A window saved on a
        screen that has gone since comes back where it can be seen. Unchanged without
        displays. */
    static juce::Rectangle<int> onExistingDisplay (juce::Rectangle<int> bounds);

    /** Asks which of the displays to use: the installed chooser, else the screen menu,
        which answers once it is closed (a choice, or 0 when dismissed). The caller holds
        whatever `onChosen` acts on weakly: it may be gone by then. */
    static void chooseScreen (const juce::Array<int>& displayNumbers, ScreenChosen onChosen);
    /** Replaces the screen menu; an empty function gives it back. */
    static void setScreenChooser (ScreenChooser chooser);
    /** The section header "Available Screens", then "Screen " and the number for each
        display offered, with the number as item id. */
    static juce::PopupMenu makeScreenMenu (const juce::Array<int>& displayNumbers);

    /** The root component that the main editor registers; null when none or deleted. */
    static juce::Component* getMainComponent();
    static void setMainComponent (juce::Component* component);
    /** The window the application framework marks as the main one; null when none. */
    static juce::Component* getMainWindow();
    /** Marks another window as the main one (the native proxy's owner takes it over). */
    static void setMainWindow (juce::Component* window);

    /** Four integers separated by commas, semicolons or white space; missing ones read as 0. */
    static juce::Rectangle<int> parseBounds (const juce::String& text);
    /** x, y, width and height separated by single blanks. */
    static juce::String boundsText (juce::Rectangle<int> bounds);

    /** Hides or shows the taskbar of the main display or of another one. Only on Windows
        8.0, whose taskbar would otherwise stay over a covering window; showing it gives the
        main window the system focus back. Nothing elsewhere. */
    static void setTaskbarShown (bool shown, bool onMainDisplay);
};
} // namespace sorvane
