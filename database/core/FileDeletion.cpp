/*
 * Turns a path given as text into a real location, checks that location against the folder the
 * caller names, and only then deletes. File deletions and the query `isDeletableInside` both go
 * through `deletablePath`, whose empty result means no, so for the same state of the disk they
 * agree. Folder clean-up uses the same helpers while it climbs from parent to parent. Disk errors
 * are taken as `std::error_code` and end as false or as a lower count.
 */
#include "database/core/FileDeletion.h"

#include "database/core/Database.h"

#include <filesystem>
#include <system_error>

namespace samples
{
namespace
{
namespace fs = std::filesystem;

bool hasParentReference (const juce::String& path)
{
    // Only a whole part counts: "a/../b" is caught, "a..b" is not.
    juce::StringArray parts;
    parts.addTokens (path, "/\\", {});
    return parts.contains ("..");
}

// The real location of an existing folder, every link resolved; empty when it has none.
fs::path realFolder (const fs::path& folder)
{
    std::error_code error;
    auto real = fs::canonical (folder, error);
    if (error || ! fs::is_directory (real, error))
        return {};
    return real;
}

// True when `path` is `root` itself or lies below it (both real paths).
bool isWithin (const fs::path& path, const fs::path& root)
{
    // Compares part by part, not as text: "/a/bc" is not within "/a/b". An empty `root` would
    // contain everything, so callers rule it out first.
    auto p = path.begin();
    for (auto r = root.begin(); r != root.end(); ++r, ++p)
        if (p == path.end() || *p != *r)
            return false;
    return true;
}

// The real path the file would be deleted at, or empty when it must not be deleted.
fs::path deletablePath (const juce::String& path, const juce::File& folder)
{
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || hasParentReference (path))
        return {};

    const fs::path given (path.toStdString());
    const auto root = realFolder (folder.getFullPathName().toStdString());
    const auto parent = realFolder (given.parent_path());
    if (root.empty() || parent.empty() || ! given.has_filename())
        return {};

    // Only the parent is resolved. The last part stays as written, so `symlink_status` sees a link
    // as a link and not as the file behind it.
    const auto target = parent / given.filename();
    std::error_code error;
    const auto status = fs::symlink_status (target, error);
    if (error || status.type() != fs::file_type::regular || ! isWithin (parent, root))
        return {};
    return target;
}
} // namespace

bool FileDeletion::isDeletableInside (const juce::String& path, const juce::File& folder)
{
    return ! deletablePath (path, folder).empty();
}

bool FileDeletion::deleteFileInside (const juce::String& path, const juce::File& folder)
{
    const auto target = deletablePath (path, folder);
    if (target.empty())
        return false;
    // remove() takes the entry itself, never what a link would point at.
    std::error_code error;
    // `remove` also gives false, without an error, when there was no such entry.
    return fs::remove (target, error) && ! error;
}

bool FileDeletion::deleteFileInside (const juce::File& file, const juce::File& folder)
{
    return deleteFileInside (file.getFullPathName(), folder);
}

void FileDeletion::afterCommit (Database& database, std::function<void()> deletion)
{
    database.runAfterCommit (std::move (deletion));
}

int FileDeletion::deleteEmptyFoldersUpTo (const juce::File& folder, const juce::File& root)
{
    const auto realRoot = realFolder (root.getFullPathName().toStdString());
    if (realRoot.empty() || hasParentReference (folder.getFullPathName()))
        return 0;

    int deleted = 0;
    fs::path current (folder.getFullPathName().toStdString());
    for (;;)
    {
        std::error_code error;
        // Looked at before `realFolder`, which would follow a link and hide that `current` is one.
        const auto status = fs::symlink_status (current, error);
        if (error || status.type() != fs::file_type::directory)
            return deleted;
        const auto real = realFolder (current);
        if (real.empty() || real == realRoot || ! isWithin (real, realRoot) || ! fs::is_empty (real, error) || error)
            return deleted;
        if (! fs::remove (real, error) || error)
            return deleted;
        ++deleted;
        // With root "/s" and the empty chain "/s/a/b", "b" and then "a" are deleted; the next turn
        // finds `real == realRoot` and returns 2.
        current = real.parent_path();
    }
}
} // namespace samples
