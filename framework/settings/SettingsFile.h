#pragma once

#include "framework/settings/PrivatePropertiesFile.h"
#include "framework/settings/SettingsManager.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace settings
{
/** Option values from the command line that replace stored texts of keys the
    settings file already holds. */
class CmdLineOptions : public juce::PropertySet
{
public:
    CmdLineOptions() : juce::PropertySet (false) {}
};

/** The settings manager made persistent in the program's settings file.

    The file is JUCE's properties-file XML: root "PROPERTIES", one "VALUE"
    element per key with "name" and "val", an XML value as the element's child.
    Settings are loaded in two phases at start-up (saving stays blocked until
    both ran), changes are collected into the in-memory properties by a one-second
    timer, and the disk is written only by `save` (and at destruction when the
    properties changed since the last write).

    The file will hold credentials: it is written through one temporary file
    that only the owner may read, then renamed over the old one and the folder
    synced, so a crash never leaves half a file and no other user can read it
    (`PrivatePropertiesFile`, which is also what upgraders get). A file that
    exists but cannot be read is moved aside under "<name>.bad-<time>", readable
    by its owner only, before anything is written, so a damaged file is never
    lost to the defaults; the log says why. A file is read only once the guarded
    parse (core::GuardedXml) has passed it, since JUCE's reader would crash or
    stall on a hostile one. Opening the file deletes temporaries a crash left.

    Message thread only.
*/
class SettingsFile : public SettingsManager, private juce::Timer
{
public:
    /** The file the program uses; `options` override stored texts of keys the file holds. */
    SettingsFile (const juce::File& file, const CmdLineOptions& options);
    /** The file located as JUCE's properties file does for these names. */
    SettingsFile (const CmdLineOptions& options, const juce::String& applicationName, const juce::String& folderName,
                  const juce::String& fileNameSuffix);
    /** No file: nothing is ever written to disk. */
    SettingsFile();
    ~SettingsFile() override;

    void load (bool soundcard, bool keyboardAndMidi);
    /** Writes every setting and the file; does nothing while loading is incomplete.
        Returns whether the file was written. */
    bool save();
    bool fileExists() const;
    /** What the program hands to the settings upgrader; its saves are this file's. */
    PrivatePropertiesFile& getPropertiesFile() noexcept { return *properties; }

    bool isSaveBlocked() const noexcept { return saveBlocked; }
    /** Where an unreadable file was moved when this object opened it; empty when none was. */
    const juce::File& getSetAsideFile() const noexcept { return setAsideFile; }

    void settingsModified() override;

private:
    void timerCallback() override;
    void setAsideIfUnreadable (const juce::File& file);
    void applyOptions (const CmdLineOptions& cmdLine);

    bool saveBlocked = false;
    bool soundcardLoaded = false;
    bool keyboardLoaded = false;
    bool midiLoaded = false;
    bool mainSettingsLoaded = false;
    juce::String applicationName, fileNameSuffix, folderName;
    std::unique_ptr<PrivatePropertiesFile> properties;
    juce::File setAsideFile;
};
} // namespace settings
