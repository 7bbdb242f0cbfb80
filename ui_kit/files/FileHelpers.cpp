/*
 * Looks up, names, copies and measures files, takes path texts apart, and starts other programs on
 * a system with /proc and xdg-open. Existence and size questions go through one stat lookup, and
 * both program starts go through one spawn routine after an existence check. The path-text
 * functions never touch the disk; they turn backslashes into slashes first, so either separator
 * works. No changing state is shared, so calls need no particular order.
 */
#include "ui_kit/files/FileHelpers.h"

#include "foundation/text/TextHelpers.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

namespace kelt
{
namespace
{
// The lookup follows symbolic links, so a link whose target is gone counts as missing. The
// contents of info mean something only when the result is true.
bool statQuietly (const juce::File& file, struct stat& info)
{
    const auto path = file.getFullPathName();
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0;
}

// Starts the program (looked up on the search path when the first argument has no
// slash) with its output going nowhere, and returns at once. A thread of its own
// waits for exactly this child, so the ended child is reaped and no other child of
// the process is touched.
bool startDetached (const juce::StringArray& arguments)
{
    if (arguments.isEmpty())
        return false;
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    // These pointers lead into the strings of texts, so they are gathered only once that vector is
    // full; a later push_back could move the strings and leave them dangling.
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    // The spawn call finds the end of the argument list by this null pointer.
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The error comes back as the return value, not through errno. The child gets this process's
    // environment.
    const int failed = posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (failed != 0)
        return false;

    try
    {
        // The pid is captured by value because startDetached returns while the thread may still be
        // waiting. A wait interrupted by a signal is repeated, otherwise the child would stay
        // unreaped.
        std::thread ([pid] {
            int status = 0;
            while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to spare: the child still runs, and stays behind once it ends.
    }
    return true;
}
} // namespace

// With mustBeFile only folders are ruled out, so a device or a pipe still passes.
bool fileExists (const juce::File& file, bool mustBeFile)
{
    struct stat info {};
    if (! statQuietly (file, info))
        return false;
    return ! mustBeFile || ! S_ISDIR (info.st_mode);
}

// A result of 0 can also mean an empty file, so it does not prove that the file is missing.
uint64_t getFileSizeQuietly (const juce::File& file)
{
    struct stat info {};
    return statQuietly (file, info) ? (uint64_t) info.st_size : 0;
}

juce::File getLocalAppDataFolder()
{
    const auto xdg = juce::SystemStats::getEnvironmentVariable ("XDG_DATA_HOME", {});
    // An unset, empty or relative value fails this test and falls through to the home folder.
    if (juce::File::isAbsolutePath (xdg))
        return juce::File (xdg);
    const auto home = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    return home == juce::File() ? juce::File() : home.getChildFile (".local").getChildFile ("share");
}

bool isProcessRunning (const juce::File& executable)
{
    const auto wanted = executable.getFileName();
    if (wanted.isEmpty())
        return false;
    for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
    {
        // Process folders in /proc are named by their number; the other entries there are skipped.
        if (! entry.getFile().getFileName().containsOnly ("0123456789"))
            continue;
        const auto exe = entry.getFile().getChildFile ("exe");
        const auto target = exe.getLinkedTarget();
        // getLinkedTarget gives back the link's own path when it cannot be read, as with processes
        // of other users. Without the first test, looking for a program called "exe" would match
        // every such process. Only names are compared, so the same name in another folder matches
        // too.
        if (target != exe && target.getFileName() == wanted)
            return true;
    }
    return false;
}

bool revealInExplorer (const juce::File& file)
{
    if (! fileExists (file, false))
        return false;
    // xdg-open has no "select this file" form; the holding folder is opened.
    const auto folder = file.isDirectory() ? file : file.getParentDirectory();
    return startDetached ({ "xdg-open", folder.getFullPathName() });
}

bool runProgram (const juce::File& executable)
{
    if (! fileExists (executable, true))
        return false;
    return startDetached ({ executable.getFullPathName() });
}

juce::String createLegalFileName (const juce::String& name, juce::juce_wchar replacement)
{
    static const juce::String illegal ("\"#@,;:<>*^|?\\/'");
    juce::String legal;
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        legal << juce::String::charToString (illegal.containsChar (*p) ? replacement : *p);
    // Trimming comes after the replacement and before the length test, so "kick?. " becomes
    // "kick_". A name of nothing but dots and spaces ends up empty.
    legal = trimEndCharacters (legal, ". ");

    constexpr int maxLength = 128;
    if (legal.length() <= maxLength)
        return legal;
    const int dot = legal.lastIndexOfChar ('.');
    // The 12 characters include the dot. A 200-character name ending in ".wav" keeps its first 124
    // characters plus the 4 of the extension, 128 in all; with a longer ending the name is simply
    // cut.
    if (dot >= 0 && legal.length() - dot <= 12)
    {
        const auto extension = legal.substring (dot);
        return legal.substring (0, maxLength - extension.length()) + extension;
    }
    return legal.substring (0, maxLength);
}

// Nothing is created here, so the name is free only at the moment of the check. The numbering
// builds on the cleaned name: a taken "a:b.wav" leads to "a_b-1.wav".
juce::File getUniqueChildFile (const juce::File& folder, const juce::String& name)
{
    const auto child = folder.getChildFile (createLegalFileName (name));
    if (! child.exists())
        return child;
    const auto base = child.getFileNameWithoutExtension(), extension = child.getFileExtension();
    for (int i = 1;; ++i)
    {
        const auto candidate = folder.getChildFile (base + "-" + juce::String (i) + extension);
        if (! candidate.exists())
            return candidate;
    }
}

juce::File getUniqueSiblingFile (const juce::File& file)
{
    if (! file.exists())
        return file;
    const auto base = file.getFileNameWithoutExtension(), extension = file.getFileExtension();
    // Counting starts at 0 after an underscore, unlike the hyphen and 1 of getUniqueChildFile, and
    // the name is not cleaned.
    for (int i = 0;; ++i)
    {
        const auto candidate = file.getSiblingFile (base + "_" + juce::String (i) + extension);
        if (! candidate.exists())
            return candidate;
    }
}

juce::File prepareTargetFile (const juce::File& file)
{
    if (file.isDirectory())
        return {};
    if (file.existsAsFile())
        file.deleteFile();
    return file;
}

// The result refers to the caller's own list, so it must not outlive that list.
const juce::Array<juce::File>& copyFilesFromFolders (const juce::Array<juce::File>& folders, const juce::File& destination,
                                                     int kinds, const juce::String& wildcard, bool overwrite, bool move)
{
    destination.createDirectory();
    for (const auto& folder : folders)
    {
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, wildcard, kinds))
        {
            const auto source = entry.getFile();
            const auto target = destination.getChildFile (source.getFileName());
            // This also catches names met twice in one call: if two folders both hold "kick.wav",
            // the first stays without overwrite and the last wins with it.
            if (target.exists())
            {
                if (! overwrite)
                    continue;
                // A folder standing at the target is removed with everything in it.
                target.deleteRecursively();
            }
            if (move)
                source.moveFileTo (target);
            else
                source.copyFileTo (target);
        }
    }
    return folders;
}

// Files that cannot be examined add 0 instead of stopping the sum.
uint64_t getFolderSize (const juce::File& folder)
{
    uint64_t total = 0;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        total += getFileSizeQuietly (entry.getFile());
    return total;
}

juce::String getPathFileName (const juce::String& path)
{
    // A text without a separator comes back whole, and one that ends in a separator gives an empty
    // name.
    return toForwardSlashes (path).fromLastOccurrenceOf ("/", false, false);
}

juce::String getPathExtension (const juce::String& path)
{
    // The dot is sought in the name only, so "kit.v2/readme" has no extension. The last dot
    // counts: "a.tar.gz" gives ".gz", and ".profile" is all extension.
    const auto name = getPathFileName (path);
    const int dot = name.lastIndexOfChar ('.');
    return dot < 0 ? juce::String() : name.substring (dot);
}

// Splits at the same dot as getPathExtension, so the two results joined give the file name again.
juce::String getPathFileNameWithoutExtension (const juce::String& path)
{
    const auto name = getPathFileName (path);
    const int dot = name.lastIndexOfChar ('.');
    return dot < 0 ? name : name.substring (0, dot);
}

// "disk:kits:a" becomes "/disk/kits/a". The slash is added unconditionally, so a text that already
// starts with one gets two.
juce::String toRootedPathText (const juce::String& text)
{
    return "/" + text.replaceCharacter (':', '/');
}

juce::String toForwardSlashes (const juce::String& text)
{
    return text.replaceCharacter ('\\', '/');
}
} // namespace kelt
