/*
 * Ties a capped list of recent files to one text entry of a property set; adding a file also
 * reports a modification to the manager, which decides when the list is saved.
 */
#include "framework/settings/RecentlyOpenedSessionsSettings.h"

#include "framework/settings/SettingsManager.h"

namespace settings
{
RecentlyOpenedSessionsSettings::RecentlyOpenedSessionsSettings (SettingsManager& owner) : manager (owner)
{
    list.setMaxNumberOfItems (8);
}

void RecentlyOpenedSessionsSettings::loadFrom (const juce::PropertySet& set)
{
    loading = true;
    list.restoreFromString (set.getValue (key));
    loading = false;
}

void RecentlyOpenedSessionsSettings::saveTo (juce::PropertySet& set) const
{
    set.setValue (key, list.toString());
}

void RecentlyOpenedSessionsSettings::writeDefaultsTo (juce::PropertySet& set) const
{
    set.removeValue (key);
}

void RecentlyOpenedSessionsSettings::add (const juce::File& file)
{
    // A file already listed moves to the front instead of appearing twice.
    list.addFile (file);
    manager.settingsModified();
}

void RecentlyOpenedSessionsSettings::remove (const juce::File& file)
{
    list.removeFile (file);
}
} // namespace settings
