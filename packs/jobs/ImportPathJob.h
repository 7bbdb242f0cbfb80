#pragma once

#include "packs/exchange/ImportContext.h"
#include "packs/jobs/PackJobPool.h"

#include <juce_core/juce_core.h>

#include <functional>

namespace quelbrane_engine
{
/** Imports a list of paths on the pack library's pool: each path in order, a file through
    `importEntry` and a folder through `importFolder`, reporting "Importing " and the
    path's name as its step. A path where nothing exists ends the job (the paths after it
    and the completion are left out). A stop request is seen before each path and each
    entry; the job then ends at once, and its context's end still loads a pack that was
    produced when `loadWhenDone` is set.

    The path text is one path or several joined by "|"; a "|" between double quotes does
    not separate, and the quotes stay part of the path. Doubled backslashes are read as
    one. Named "ImportPathJob:" and the path text as given.

        startImportPathJob (droppedPaths, context);

    Threads: made on any thread, run and deleted on a pool thread; its context copy is
    destroyed there too. */
class ImportPathJob final : public PackJob
{
public:
    ImportPathJob (const juce::String& pathText, const ImportContext& context);
    ~ImportPathJob() override;

    JobStatus runJob() override;

    const juce::String& getPathText() const noexcept { return paths; }

    /** The paths of a path text: split at every "|" outside double quotes. */
    static juce::StringArray splitPaths (const juce::String& pathText);

private:
    const juce::String paths;
    ImportContext context;

    JUCE_DECLARE_NON_COPYABLE (ImportPathJob)
};

/** Where a finished import's media files go when its context names a target pad: the
    session's file-to-pad placement. Called on the job's thread with the files in import
    order, the pad group and the two signed 16-bit halves of the target cell; it must
    take them to the thread that places them. Set once by the collection; none by default
    (the files stay in the library only). */
using ImportedFilesPlacement = std::function<void (const juce::StringArray& files, int group, int high, int low)>;
void setImportedFilesPlacement (ImportedFilesPlacement placement);

/** Adds an import job over the paths, with a copy of the context, to the collection's
    pool; false when there is no pool (the job is deleted unrun). Any thread. */
bool startImportPathJob (const juce::String& pathText, const ImportContext& context);
} // namespace quelbrane_engine
