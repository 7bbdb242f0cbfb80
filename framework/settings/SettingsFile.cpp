#include "framework/settings/SettingsFile.h"

namespace settings
{
namespace
{
juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isReadable (const juce::File& file)
{
    return juce::parseXMLIfTagMatches (file, "PROPERTIES") != nullptr;
}

/** Moves an unreadable file out of the way so that the next save cannot overwrite
    it, and hides it from other users: it may still hold credentials. */
juce::File setAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto target = file.getSiblingFile (file.getFileName() + ".bad-" + stamp);
    if (target.exists())
        target = target.getNonexistentSibling (false);
    if (! file.moveFileTo (target))
        return {};
    PrivatePropertiesFile::makeOwnerOnly (target);
    return target;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& file, const CmdLineOptions& cmdLine)
{
    if (file.existsAsFile() && ! isReadable (file))
        setAsideFile = setAside (file);
    properties = std::make_unique<PrivatePropertiesFile> (file, fileOptions());
    applyOptions (cmdLine);
}

SettingsFile::SettingsFile (const CmdLineOptions& cmdLine, const juce::String& appName, const juce::String& folder,
                            const juce::String& suffix)
    : applicationName (appName), fileNameSuffix (suffix), folderName (folder)
{
    auto options = fileOptions();
    options.applicationName = appName;
    options.folderName = folder;
    options.filenameSuffix = suffix;
    const auto file = options.getDefaultFile();
    if (file.existsAsFile() && ! isReadable (file))
        setAsideFile = setAside (file);
    properties = std::make_unique<PrivatePropertiesFile> (file, options);
    applyOptions (cmdLine);
}

SettingsFile::SettingsFile()
    : properties (std::make_unique<PrivatePropertiesFile> (juce::File(), fileOptions()))
{
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    // First, as the file writes what changed since its last write.
    properties.reset();
}

void SettingsFile::applyOptions (const CmdLineOptions& cmdLine)
{
    const auto keys = properties->getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (cmdLine.containsKey (key))
            properties->setValue (key, cmdLine.getValue (key));
}

void SettingsFile::load (bool soundcard, bool keyboardAndMidi)
{
    saveBlocked = true;

    if (soundcard)
    {
        loadGroup ("Soundcard", *properties);
        soundcardLoaded = true;
    }

    if (keyboardAndMidi)
    {
        loadGroup ("Keyboard", *properties);
        keyboardLoaded = true;
        loadGroup ("Midi", *properties);
        midiLoaded = true;
    }

    if (! soundcard && ! keyboardAndMidi)
    {
        loadAll (*properties);
        mainSettingsLoaded = true;
    }

    saveBlocked = ! (soundcardLoaded && keyboardLoaded && midiLoaded && mainSettingsLoaded);
}

bool SettingsFile::save()
{
    if (saveBlocked)
        return false;

    saveAll (*properties);
    const bool written = properties->save();
    stopTimer();
    return written;
}

bool SettingsFile::fileExists() const
{
    return properties->getFile().existsAsFile();
}

void SettingsFile::settingsModified()
{
    if (! saveBlocked)
        startTimer (1000);
}

void SettingsFile::timerCallback()
{
    if (saveBlocked)
    {
        startTimer (1000);
        return;
    }
    saveAll (*properties);
    stopTimer();
}
} // namespace settings
