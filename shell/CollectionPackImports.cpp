/*
 * Splits the given paths into starter pack folders, imported first by the program's own importer,
 * and all others, which go to one import job as a single text. Both groups get the same options
 * and the same paths to leave out.
 */
#include "shell/CollectionPackImports.h"

#include "packs/jobs/ImportPathJob.h"
#include "packs/jobs/PackJobPool.h"
#include "packs/store/Store.h"

namespace quelbrane_program
{
CollectionPackImports::CollectionPackImports() : CollectionPackImports (quelbrane_engine::startImportPathJob) {}

CollectionPackImports::CollectionPackImports (JobStarter starter) : startJob (std::move (starter)) {}

bool CollectionPackImports::holdsStarterPacks (const juce::File& folder)
{
    if (! folder.isDirectory())
        return false;
    if (folder.getChildFile (DefaultPackImports::manifestName).existsAsFile())
        return true;
    // Looks one level down only and does not follow symbolic links, so a manifest two folders deep
    // is not found.
    for (const auto& child : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::no))
        if (child.getChildFile (DefaultPackImports::manifestName).existsAsFile())
            return true;
    return false;
}

juce::String CollectionPackImports::joinPaths (const juce::Array<juce::File>& paths)
{
    juce::StringArray parts;
    for (const auto& path : paths)
    {
        const auto text = path.getFullPathName();
        // "/a|b" and "/c" become "/a|b" in double quotes, then |/c: the quotes keep the inner bar
        // from reading as a separator.
        parts.add (text.containsChar ('|') ? text.quoted() : text);
    }
    return parts.joinIntoString ("|");
}

bool CollectionPackImports::importPaths (const juce::Array<juce::File>& paths, const Options& options,
                                         const juce::Array<juce::File>& leaveOut)
{
    juce::Array<juce::File> starters, others;
    for (const auto& path : paths)
        (holdsStarterPacks (path) ? starters : others).add (path);

    bool ok = true;
    if (! starters.isEmpty())
        ok = starterPacks.importPaths (starters, options, leaveOut);
    if (others.isEmpty())
        return ok;

    quelbrane_engine::ImportContext context;
    context.refreshExisting = options.asCollectionImport;
    context.includeDefaultPackFiles = options.readFolderDefaults;
    context.loadWhenDone = options.loadWhenDone;
    for (const auto& path : leaveOut)
        context.visitedPaths.add (path.getFullPathName());
    // `ok` comes last so that the job starts even when the starter packs failed; the result is
    // still false then.
    return startJob != nullptr && startJob (joinPaths (others), context) && ok;
}

bool CollectionPackImports::hasRunningJobs() const
{
    return quelbrane_engine::PackJobPool::currentHasPendingJobs();
}

void CollectionPackImports::deleteStore()
{
    quelbrane_engine::Store::deleteInstance();
}
} // namespace quelbrane_program
