/*
 * Opens the pack editors in modal dialog windows that run asynchronously. Both launchers create
 * their editor and pass it to launchPackEditorDialog(), which hands its ownership to the window,
 * so a caller must not delete it.
 */
#include "packs/editors/PackEditorDialogs.h"

#include "packs/editors/NewPackDetails.h"
#include "packs/editors/PackDetails.h"

namespace quelbrane_engine
{
juce::DialogWindow* launchPackEditorDialog (const juce::String& title, juce::Component* ownedContent)
{
    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = title;
    options.dialogBackgroundColour = juce::Colour (0xff1f1f1f);
    options.content.setOwned (ownedContent);
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.escapeKeyTriggersCloseButton = true;
    // Returns while the dialog is still open, so no outcome is available here.
    return options.launchAsync();
}

juce::DialogWindow* launchNewPackDialog (bool extended)
{
    return launchPackEditorDialog ("New Pack", new NewPackDetails (extended));
}

juce::DialogWindow* launchPackDetailsDialog (bool extended, const juce::String& packIdText)
{
    return launchPackEditorDialog ("Pack", new PackDetails (extended, packIdText));
}
} // namespace quelbrane_engine
