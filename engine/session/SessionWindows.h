#pragma once

#include <juce_core/juce_core.h>

namespace quelbrane_engine
{
/** The windows and alerts the session opens for its controls: the preferences window, the
    store window and its items, and the asynchronous alerts (the video edition's exclusive
    mode warning, the plug-in's store notice). The program wires the desktop's; tests give
    a double. Not owned by the session; it outlives it.

    The store window is a dialog window titled "Store" with the background colour
    0xff1f1f1f holding the pack library's store component.

    Threads: the message thread (the session posts requests from other threads to itself
    first), except isPreferencesShown and isStoreVisible, which the control threads and the
    control centre's state thread read: they must answer without locking or touching a
    window (from a flag the window's owner keeps). */
class SessionWindows
{
public:
    enum class AlertKind
    {
        warning,
        information
    };

    virtual ~SessionWindows() = default;

    /** Shows (true) or hides (false) the preferences window. */
    virtual void showPreferences (bool show) = 0;
    virtual bool isPreferencesShown() const = 0;

    /** Makes the store window when none exists, then makes it visible. */
    virtual void openStore() = 0;
    /** Hides and deletes the store window. */
    virtual void closeStore() = 0;
    /** The store window exists and is visible. */
    virtual bool isStoreVisible() const = 0;
    /** Asks the open store's component to show an item. */
    virtual void showStoreItem (int item) = 0;

    /** An alert shown without waiting for it; an empty button text leaves the default. */
    virtual void showAlert (AlertKind kind, const juce::String& title, const juce::String& text, const juce::String& button) = 0;
};
} // namespace quelbrane_engine
