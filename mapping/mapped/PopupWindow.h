#pragma once

#include "foundation/core/Notifier.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace mapped
{
class PopupWindow;

/** Told when the user closes a chip viewer window, just before the window and its
    content are deleted. */
class PopupWindowListener
{
public:
    virtual ~PopupWindowListener() = default;
    virtual void popupWindowClosing (PopupWindow* window);
};

/** The top-level window of a chip viewer: light grey, a close button as its only
    title-bar button, on the desktop from construction, showing a content
    component that it owns and does not resize.

    Pressing the close button tells the listeners and then deletes the window (and
    its content): it must be made with `new`. Whoever keeps a pointer to it listens
    and forgets the pointer when told. Deleting the window directly tells no one.

    Threads: message thread only, as every window. */
class PopupWindow : public juce::DocumentWindow
{
public:
    PopupWindow (const juce::String& title, std::unique_ptr<juce::Component> content);
    ~PopupWindow() override;

    void addListener (PopupWindowListener* listener) { listeners.addListener (listener); }
    void removeListener (PopupWindowListener* listener) { listeners.removeListener (listener); }

    void closeButtonPressed() override;

private:
    core::Notifier<PopupWindow, PopupWindowListener> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PopupWindow)
};
} // namespace mapped
