#pragma once

#include <juce_core/juce_core.h>
#include <juce_gui_extra/juce_gui_extra.h>

namespace settings
{
class SettingsManager;

/** The eight most recently opened sessions, stored under "recentCollections".
    Owned by the settings manager; used on the message thread. */
class RecentlyOpenedSessionsSettings
{
public:
    static constexpr const char* key = "recentCollections";

    explicit RecentlyOpenedSessionsSettings (SettingsManager& owner);

    void loadFrom (const juce::PropertySet& set);
    void saveTo (juce::PropertySet& set) const;
    void writeDefaultsTo (juce::PropertySet& set) const;

    void add (const juce::File& file);
    void remove (const juce::File& file);
    juce::File getFile (int index) const { return list.getFile (index); }
    juce::File getMostRecent() const { return list.getFile (0); }
    const juce::RecentlyOpenedFilesList& getList() const noexcept { return list; }
    bool isLoading() const noexcept { return loading; }

private:
    bool loading = false;
    juce::RecentlyOpenedFilesList list;
    SettingsManager& manager;
};
} // namespace settings
