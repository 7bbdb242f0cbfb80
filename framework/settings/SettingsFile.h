#pragma once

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

    The file will hold credentials: it is written through a temporary file that
    only the owner may read, then renamed over the old one, so a crash never
    leaves half a file and no other user can read it. A file that exists but
    cannot be read is moved aside under "<name>.bad-<time>" before anything
    is written, so a damaged file is never lost to the defaults.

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
    juce::PropertiesFile& getPropertiesFile() noexcept { return *properties; }

    bool isSaveBlocked() const noexcept { return saveBlocked; }
    /** Where an unreadable file was moved when this object opened it; empty when none was. */
    const juce::File& getSetAsideFile() const noexcept { return setAsideFile; }

    /** Writes the properties in the file's form through a temporary owner-only file
        and a rename. */
    static bool writeAtomically (const juce::StringPairArray& properties, const juce::File& file);

    void settingsModified() override;

private:
    void timerCallback() override;
    void applyOptions (const CmdLineOptions& cmdLine);
    bool writeFile();

    bool saveBlocked = false;
    bool soundcardLoaded = false;
    bool keyboardLoaded = false;
    bool midiLoaded = false;
    bool mainSettingsLoaded = false;
    juce::String applicationName, fileNameSuffix, folderName;
    std::unique_ptr<juce::PropertiesFile> properties;
    juce::File setAsideFile;
};
} // namespace settings
