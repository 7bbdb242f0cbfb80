#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace kelt
{
/** The kit's top-level window: a document window that is also a drag-and-drop
    container, and that can show one extra component at the right end of the
    menu-bar row, directly under the title bar (the main window puts a
    program-supplied strip there).

    Dragging inside the window never moves it; moving is left to the native
    title bar. Message thread only. */
class Window : public juce::DocumentWindow,
               public juce::DragAndDropContainer
{
public:
    Window (const juce::String& title, juce::Colour backgroundColour,
            int requiredButtons, bool addToDesktop);
    ~Window() override;

    /** Shows the component at the right end of the menu-bar row and takes
        ownership of it; the previous one is deleted. Null removes it. A width
        of 0 or less means 100, a height of 0 or less the look-and-feel's
        default menu-bar height. Setting the component already shown does
        nothing. */
    void setTitleBarComponent (juce::Component* component, int width, int height);

    juce::Component* getTitleBarComponent() const noexcept { return titleBarComponent.get(); }

    void mouseDrag (const juce::MouseEvent&) override {}
    void resized() override;
    void activeWindowStatusChanged() override;
    juce::BorderSize<int> getContentComponentBorder() override;

private:
    int getOwnTitleBarHeight() const;
    int getMenuBarHeight() const;

    std::unique_ptr<juce::Component> titleBarComponent;
    int titleBarComponentWidth = 0;
    int titleBarComponentHeight = 24;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Window)
};

/** The main window's options, one record per program object; the framework
    builds its main window and the window settings' defaults from them. */
struct WindowOptions
{
    bool resizable = true;
    bool startMaximised = false;
    bool nativeTitleBar = true;
    bool titleTextCentred = true;
    juce::Colour backgroundColour { 0xff000000 };
    int width = 1280, height = 720;
    int maximumWidth = 2048, maximumHeight = 2048;
    int defaultX = 100, defaultY = 100;
    int defaultWidth = 1280, defaultHeight = 720;
};

/** Centres the window, at its current size, over the first component of the
    desktop's list when that is another component; returns whether it moved
    the window. */
bool centreAroundFirstDesktopWindow (juce::TopLevelWindow& window);
} // namespace kelt
