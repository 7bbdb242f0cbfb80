#include "packs/jobs/PackArchive.h"

#include "database/core/Collection.h"
#include "packs/jobs/ImportSteps.h"
#include "ui_kit/files/ZipArchive.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>

namespace quelbrane_engine
{
namespace pack_archive
{
std::mutex settingsLock;
juce::String password ("Xk7tRb2Qe9");
std::function<void (const juce::File&)> revealer;

void reveal (const juce::File& archive)
{
    std::function<void (const juce::File&)> reveal;
    {
        const std::lock_guard<std::mutex> guard (settingsLock);
        reveal = revealer;
    }
    if (reveal)
        reveal (archive);
    else
        archive.revealToUser();
}

/** True when the entry name stays below the folder it is unpacked into: no ".." part and
    nothing absolute (a leading separator or a drive). A backslash counts as a separator. */
bool staysInside (const juce::String& entryName)
{
    const auto name = entryName.replaceCharacter ('\\', '/');
    if (name.startsWithChar ('/') || (name.length() >= 2 && name[1] == ':'))
        return false;
    for (const auto& part : juce::StringArray::fromTokens (name, "/", ""))
        if (part == "..")
            return false;
    return true;
}

/** Renames a folder to a name that nothing holds yet; never replaces what is there. */
bool renameWithoutReplacing (const juce::File& from, const juce::File& to)
{
    return ::renameat2 (AT_FDCWD, from.getFullPathName().toRawUTF8(), AT_FDCWD, to.getFullPathName().toRawUTF8(),
                        RENAME_NOREPLACE)
           == 0;
}
} // namespace pack_archive

void setArchivePassword (const juce::String& password)
{
    const std::lock_guard<std::mutex> guard (pack_archive::settingsLock);
    pack_archive::password = password;
}

juce::String getArchivePassword()
{
    const std::lock_guard<std::mutex> guard (pack_archive::settingsLock);
    return pack_archive::password;
}

void setArchiveRevealer (std::function<void (const juce::File&)> reveal)
{
    const std::lock_guard<std::mutex> guard (pack_archive::settingsLock);
    pack_archive::revealer = std::move (reveal);
}

bool zipFolder (const juce::File& archive, const juce::File& folder, bool deleteSource)
{
    bool written = false;
    {
        // Writing adds no encryption, so the writer gets no password.
        kelt::ZipWriter writer (archive);
        bool allAdded = true;
        int added = 0;
        juce::Array<juce::File> files;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles,
                                                                juce::File::FollowSymlinks::no))
            if (entry.getFile().getFileName().containsChar ('.'))
                files.add (entry.getFile());
        // A stable order, so the same folder gives the same archive.
        files.sort();
        for (const auto& file : files)
        {
            const auto relativeFolder = file.getParentDirectory() == folder
                                            ? juce::String()
                                            : file.getParentDirectory().getRelativePathFrom (folder).replaceCharacter ('\\', '/');
            if (writer.addFileInFolder (file, relativeFolder, file.getFileExtension() == ".json"))
                ++added;
            else
            {
                allAdded = false;
                juce::Logger::writeToLog ("zipFolder: " + writer.getLastError());
            }
        }
        const bool closed = writer.close();
        if (! closed)
            juce::Logger::writeToLog ("zipFolder: " + writer.getLastError());
        written = closed && allAdded && added > 0;
    }
    if (written && archive.existsAsFile())
        pack_archive::reveal (archive);
    if (deleteSource)
        folder.deleteRecursively();
    return written && archive.existsAsFile();
}

juce::File temporaryExportFolder()
{
    const auto temporary = juce::File::getSpecialLocation (juce::File::tempDirectory);
    auto folder = temporary.getChildFile ("temp_quelbraneExport");
    for (int number = 2; folder.exists(); ++number)
        folder = temporary.getChildFile ("temp_quelbraneExport (" + juce::String (number) + ")");
    return folder;
}

bool exportThroughTemporaryFolder (const juce::File& archive, const std::function<bool (const juce::File&)>& writePack)
{
    // Made with mkdir itself, which fails on a folder that exists: two exports at once must
    // not share one folder (the first to finish would delete the other's files).
    juce::File folder;
    for (int attempt = 0; attempt < 1000 && folder == juce::File(); ++attempt)
    {
        const auto candidate = temporaryExportFolder();
        if (::mkdir (candidate.getFullPathName().toRawUTF8(), 0700) == 0)
            folder = candidate;
        else if (errno != EEXIST)
            break;
    }
    if (folder == juce::File())
    {
        juce::Logger::writeToLog ("export: no temporary folder could be made for " + archive.getFullPathName());
        return false;
    }
    if (! writePack (folder))
    {
        // A pack half written is no export: no archive is made from it.
        folder.deleteRecursively();
        return false;
    }
    return zipFolder (archive, folder, true);
}

juce::File unpackDestination (const juce::File& samplesFolder, const juce::String& stem, int attempt)
{
    static const juce::StringArray reserved { "_artworks", "_downloads", "_default packs", "_recordings" };
    const bool plainNameUsable = stem.isNotEmpty() && ! reserved.contains (stem);
    if (attempt == 0 && plainNameUsable)
        return samplesFolder.getChildFile (stem);
    const int number = plainNameUsable ? attempt + 1 : attempt + 2;
    return samplesFolder.getChildFile ((stem + " (" + juce::String (number) + ")").trimStart());
}

bool unarchivePack (ImportContext& context, const juce::File& archive)
{
    const auto stem = archive.getFileNameWithoutExtension();
    context.setState (TRANS ("Unarchiving ") + stem);

    // Without a library folder there is nowhere to unpack to (never the file system's root).
    const auto* library = samples::Collection::getInstanceWithoutCreating();
    const auto userFolder = library != nullptr ? library->getUserFolder() : juce::File();
    if (userFolder == juce::File())
    {
        juce::Logger::writeToLog ("unarchivePack: no library folder for " + archive.getFullPathName());
        return false;
    }
    const auto samplesFolder = userFolder.getChildFile ("Samples");
    samplesFolder.createDirectory();
    // The work goes to a folder of its own; nothing that was there before is ever touched.
    const auto work = samplesFolder.getChildFile (".unpack-" + juce::Uuid().toString());
    if (const auto made = work.createDirectory(); made.failed())
    {
        juce::Logger::writeToLog ("unarchivePack: " + work.getFullPathName() + " not made: " + made.getErrorMessage());
        return false;
    }

    bool opened = false;
    bool cancelled = false;
    {
        kelt::ZipReader reader (archive, getArchivePassword());
        reader.setExtractionFolder (work);
        opened = reader.getNumEntries() > 0;
        for (;;)
        {
            if (context.shouldExit())
            {
                cancelled = true;
                break;
            }
            juce::String name;
            if (! reader.getCurrentEntryName (name))
                break;
            juce::File target;
            if (! pack_archive::staysInside (name))
            {
                // Passed over: the reader refuses it and moves on to the next entry.
                reader.extractNextEntry (target);
                continue;
            }
            if (! reader.extractNextEntry (target))
            {
                juce::Logger::writeToLog ("unarchivePack: " + archive.getFileName() + ": " + reader.getLastError());
                break;
            }
        }
        cancelled = cancelled || context.shouldExit();
    }
    if (cancelled || ! opened)
    {
        work.deleteRecursively();
        // A file that is no archive at all is listed like any other file an import cannot take.
        if (! cancelled)
            context.unsupportedFiles.add (archive.getFullPathName());
        return false;
    }

    juce::File destination;
    for (int attempt = 0; destination == juce::File(); ++attempt)
    {
        const auto candidate = unpackDestination (samplesFolder, stem, attempt);
        if (pack_archive::renameWithoutReplacing (work, candidate))
            destination = candidate;
        else if (errno != EEXIST && errno != ENOTEMPTY)
        {
            juce::Logger::writeToLog ("unarchivePack: cannot rename to " + candidate.getFullPathName());
            work.deleteRecursively();
            return false;
        }
    }

    // The pack's images are artworks, not samples.
    context.visitedPaths.add (destination.getChildFile ("artworks").getFullPathName());
    context.visitedPaths.add (destination.getChildFile (archive.getFileName()).getChildFile ("artworks").getFullPathName());
    const bool imported = importFolder (destination, context);
    if (imported && context.deleteArchiveWhenDone)
        archive.deleteFile();
    return imported;
}
} // namespace quelbrane_engine
