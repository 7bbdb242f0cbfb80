#include "framework/settings/SettingsFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace settings
{
namespace
{
juce::PropertiesFile::Options fileOptions()
{
    juce::PropertiesFile::Options options;
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = -1;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}

bool isReadable (const juce::File& file)
{
    return juce::parseXMLIfTagMatches (file, "PROPERTIES") != nullptr;
}

/** Moves an unreadable file out of the way so that the next save cannot overwrite it. */
juce::File setAside (const juce::File& file)
{
    const auto stamp = juce::Time::getCurrentTime().formatted ("%Y%m%d-%H%M%S");
    auto target = file.getSiblingFile (file.getFileName() + ".bad-" + stamp);
    if (target.exists())
        target = target.getNonexistentSibling (false);
    return file.moveFileTo (target) ? target : juce::File();
}

bool writeAll (int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

SettingsFile::SettingsFile (const juce::File& file, const CmdLineOptions& cmdLine)
{
    if (file.existsAsFile() && ! isReadable (file))
        setAsideFile = setAside (file);
    properties = std::make_unique<juce::PropertiesFile> (file, fileOptions());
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
    properties = std::make_unique<juce::PropertiesFile> (file, options);
    applyOptions (cmdLine);
}

SettingsFile::SettingsFile()
    : properties (std::make_unique<juce::PropertiesFile> (juce::File(), fileOptions()))
{
}

SettingsFile::~SettingsFile()
{
    stopTimer();
    // The properties file would write itself with JUCE's own (world-readable)
    // writer; write it our way first and tell it there is nothing left to do.
    if (properties->needsToBeSaved())
        writeFile();
    properties->setNeedsToBeSaved (false);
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
    const bool written = writeFile();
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

bool SettingsFile::writeFile()
{
    const auto& file = properties->getFile();
    if (file == juce::File() || ! writeAtomically (properties->getAllProperties(), file))
        return false;
    properties->setNeedsToBeSaved (false);
    return true;
}

bool SettingsFile::writeAtomically (const juce::StringPairArray& all, const juce::File& file)
{
    // The document JUCE's properties file writes in its XML form, so that JUCE
    // (and older versions of this program) read it unchanged.
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < all.size(); ++i)
    {
        auto* element = doc.createNewChildElement ("VALUE");
        element->setAttribute ("name", all.getAllKeys()[i]);
        if (auto child = juce::parseXML (all.getAllValues()[i]))
            element->addChildElement (child.release());
        else
            element->setAttribute ("val", all.getAllValues()[i]);
    }
    const auto text = doc.toString();
    const auto utf8 = text.toRawUTF8();
    const auto size = text.getNumBytesAsUTF8();

    const auto folder = file.getParentDirectory();
    if (! folder.createDirectory())
        return false;

    // Created owner-only from the start: the file holds credentials, and a later
    // chmod would leave a moment in which others could read it.
    const auto temporary = folder.getNonexistentChildFile (file.getFileName() + ".tmp", "", false);
    const int fd = ::open (temporary.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;

    const bool written = writeAll (fd, utf8, size) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;
    if (! written || ! closed
        || ::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        temporary.deleteFile();
        return false;
    }
    return true;
}
} // namespace settings
