#include "framework/settings/PrivatePropertiesFile.h"

#include "foundation/core/GuardedXml.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings
{
namespace
{
constexpr const char* temporarySuffix = ".tmp";
constexpr const char* setAsideInfix = ".bad-";

juce::PropertiesFile::Options withoutJuceSaving (juce::PropertiesFile::Options options)
{
    options.doNotSave = true;
    options.millisecondsBeforeSaving = -1;
    return options;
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

/** Makes a rename in the folder durable. Some file systems refuse to sync a
    folder; the file itself is already in place then, so that is not a failure. */
void syncFolder (const juce::File& folder)
{
    const int fd = ::open (folder.getFullPathName().toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync (fd);
    ::close (fd);
}

bool isRegularFile (const juce::File& file)
{
    struct stat info {};
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

/** "<name>.tmp", or "<name>.tmp<digits>" as older builds numbered them. */
bool isTemporaryName (const juce::String& name, const juce::String& temporaryName)
{
    if (! name.startsWith (temporaryName))
        return false;
    const auto rest = name.substring (temporaryName.length());
    return rest.isEmpty() || rest.containsOnly ("0123456789");
}
} // namespace

PrivatePropertiesFile::PrivatePropertiesFile (const juce::File& file, juce::PropertiesFile::Options options)
    : juce::PropertiesFile (file, withoutJuceSaving (options))
{
    if (file != juce::File())
        tidyFolderOf (file);
}

PrivatePropertiesFile::~PrivatePropertiesFile()
{
    // Before JUCE's destructor, whose own save is switched off.
    saveIfNeeded();
}

bool PrivatePropertiesFile::save()
{
    const juce::ScopedLock sl (getLock());
    const auto& file = getFile();
    if (file == juce::File() || ! writeAtomically (getAllProperties(), file))
        return false;
    setNeedsToBeSaved (false);
    return true;
}

bool PrivatePropertiesFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsToBeSaved() || save();
}

bool PrivatePropertiesFile::isStorableAsElement (const juce::XmlElement& value)
{
    bool textSeen = false;
    for (const auto* child : value.getChildIterator())
    {
        if (child->isTextElement())
            textSeen = true;
        else if (textSeen || ! isStorableAsElement (*child))
            return false;
    }
    return true;
}

juce::File PrivatePropertiesFile::getTemporaryFile (const juce::File& file)
{
    return file.getSiblingFile (file.getFileName() + temporarySuffix);
}

bool PrivatePropertiesFile::makeOwnerOnly (const juce::File& file)
{
    return ::chmod (file.getFullPathName().toRawUTF8(), S_IRUSR | S_IWUSR) == 0;
}

void PrivatePropertiesFile::tidyFolderOf (const juce::File& file)
{
    // Both hold the settings, credentials included: what a crash left is
    // deleted, and what was kept aside on purpose is hidden from other users.
    const auto temporaryName = file.getFileName() + temporarySuffix;
    const auto setAsidePrefix = file.getFileName() + setAsideInfix;
    for (const auto& entry : juce::RangedDirectoryIterator (file.getParentDirectory(), false, "*", juce::File::findFiles))
    {
        const auto& child = entry.getFile();
        const auto name = child.getFileName();
        if (isTemporaryName (name, temporaryName))
            ::unlink (child.getFullPathName().toRawUTF8());
        else if (name.startsWith (setAsidePrefix) && isRegularFile (child))
            makeOwnerOnly (child);
    }
}

bool PrivatePropertiesFile::writeAtomically (const juce::StringPairArray& all, const juce::File& file)
{
    // The document JUCE's properties file writes in its XML form, so that JUCE
    // (and older versions of this program) read it unchanged.
    juce::XmlElement doc ("PROPERTIES");
    for (int i = 0; i < all.size(); ++i)
    {
        auto* element = doc.createNewChildElement ("VALUE");
        element->setAttribute ("name", all.getAllKeys()[i]);
        // A value may be any text a user or a peer gave; only a whole, harmless
        // document is nested as XML, anything else is kept as the plain text.
        auto child = core::GuardedXml::parse (all.getAllValues()[i]).root;
        if (child != nullptr && isStorableAsElement (*child))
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

    // One name for every save: a temporary that a crash left there is replaced,
    // never added to. Unlinked rather than opened, so that whatever stands
    // there (even a link elsewhere) is not written through; then created
    // owner-only from the start, since a later chmod would leave a moment in
    // which others could read it.
    const auto temporaryPath = getTemporaryFile (file).getFullPathName();
    ::unlink (temporaryPath.toRawUTF8());
    const int fd = ::open (temporaryPath.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;

    const bool written = writeAll (fd, utf8, size) && ::fsync (fd) == 0;
    const bool closed = ::close (fd) == 0;
    if (! written || ! closed || ::rename (temporaryPath.toRawUTF8(), file.getFullPathName().toRawUTF8()) != 0)
    {
        ::unlink (temporaryPath.toRawUTF8());
        return false;
    }
    syncFolder (folder);
    return true;
}
} // namespace settings
