#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quelbrane_engine
{
/** The dialogs around the two pack editors, as their opener shows them: launched
    asynchronously and modally, background 0xff1f1f1f, a native title bar, not resizable,
    Escape closing them, the dialog owning and deleting its editor.
        launchNewPackDialog (juce::ModifierKeys::currentModifiers.isCtrlDown());

    Message thread. The returned window is owned by the desktop until it is dismissed. */
juce::DialogWindow* launchPackEditorDialog (const juce::String& title, juce::Component* ownedContent);
/** "New Pack" with a `NewPackDetails`. */
juce::DialogWindow* launchNewPackDialog (bool extended);
/** "Pack" with a `PackDetails` of that pack. */
juce::DialogWindow* launchPackDetailsDialog (bool extended, const juce::String& packIdText);
} // namespace quelbrane_engine
