/*
 * Opens, screens and writes the settings on disk. Opening first moves an unreadable file away,
 * then builds the in-memory properties, then applies command-line overrides. Loading reads groups
 * from those properties, a change starts a timer that copies the settings back into them, and save
 * does that copying and the disk write together. The blocked flag links these paths: while it is
 * set, save returns false and changes start no timer.
 */
#include "framework/settings/SettingsFile.h"

#include "foundation/core/GuardedXml.h"

namespace settings
{
namespace
{
juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    // A negative delay turns off JUCE's own delayed save after a change, leaving the moment of
    // writing to this class.
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

/** Why JUCE's properties file must not read the file; empty when it may. The file
    may come from anywhere (copied, restored, edited), so it is screened by the
    guarded parse before JUCE's own reader ever sees it. */
juce::String whyUnreadable (const juce::File& file)
{
    const auto read = core::GuardedXml::parseFile (file);
    if (read.root == nullptr)
        return read.refusal;
    if (! read.root->hasTagName ("PROPERTIES"))
        return "the root element is not <PROPERTIES>";
    for (const auto* value : read.root->getChildIterator())
        if (auto* element = value->getFirstChildElement(); element != nullptr && ! PrivatePropertiesFile::isStorableAsElement (*element))
            return "a value holds an element after text";
    return {};
}

/** Moves an unreadable file out of the way so that the next save cannot overwrite
    it, and hides it from other users: it may still hold credentials. */
juce::File setAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto target = file.getSiblingFile (file.getFileName() + ".bad-" + stamp);
    // The stamp counts whole seconds, so a second file set aside within the same second would get
    // the same name; a number is then added to it.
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
    // This must come before the properties object is built, because that object reads the file.
    setAsideIfUnreadable (file);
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
    setAsideIfUnreadable (file);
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

void SettingsFile::setAsideIfUnreadable (const juce::File& file)
{
    if (! file.existsAsFile())
        return;
    const auto reason = whyUnreadable (file);
    if (reason.isEmpty())
        return;
    setAsideFile = setAside (file);
    juce::Logger::writeToLog ("Settings file not read (" + reason + "), kept aside as: " + setAsideFile.getFullPathName());
}

void SettingsFile::applyOptions (const CmdLineOptions& cmdLine)
{
    // The overrides go into the same properties that load reads later, so the groups see the
    // replaced texts. A key the file lacks is not added, even when an option names it.
    const auto keys = properties->getAllProperties().getAllKeys();
    for (const auto& key : keys)
        if (cmdLine.containsKey (key))
            properties->setValue (key, cmdLine.getValue (key));
}

void SettingsFile::load (bool soundcard, bool keyboardAndMidi)
{
    // Blocking first means that setting changes caused by the load itself cannot start the
    // collecting timer through settingsModified.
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

    // Both arguments false selects the main settings. For example, load (true, true) sets three of
    // the four flags and leaves saving blocked; load (false, false) then sets the last one and
    // unblocks it.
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
    // Everything has just been collected, so a pending timer has nothing left to do.
    stopTimer();
    return written;
}

bool SettingsFile::fileExists() const
{
    return properties->getFile().existsAsFile();
}

void SettingsFile::settingsModified()
{
    // Starting a running timer restarts its countdown, so a burst of changes is collected once, a
    // second after the last of them.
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
    // This updates the in-memory properties only; the disk waits for save or destruction.
    saveAll (*properties);
    stopTimer();
}
} // namespace settings
