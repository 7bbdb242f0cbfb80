/*
 * Exports packs to archives by having a replaceable PackFolderWriter fill a temporary folder. The
 * start functions queue a job; its runJob wraps the export in runExport, which reports the steps,
 * and the export function takes a copy of the current writer and calls it inside
 * exportThroughTemporaryFolder. The writer is one shared value behind a mutex, and exports return
 * false until setPackFolderWriter has supplied the function they need.
 */
#include "packs/jobs/ExportJobs.h"

#include "database/core/Collection.h"

#include "packs/jobs/PackArchive.h"

#include <mutex>

namespace quelbrane_engine
{
namespace export_jobs
{
std::mutex writerLock;
PackFolderWriter writer;

PackFolderWriter currentWriter()
{
    // Returning a copy keeps the lock short: an export runs without it and keeps its functions
    // even if the writer is replaced meanwhile.
    const std::lock_guard<std::mutex> guard (writerLock);
    return writer;
}

/** Reports the step, exports, and says so when the export failed. */
void runExport (ImportContext& context, const juce::File& archive, const std::function<bool()>& exportArchive)
{
    // For "Drums.zip" the step reads "Exporting Drums".
    const auto name = archive.getFileNameWithoutExtension();
    context.setState (TRANS ("Exporting ") + name);
    if (! exportArchive())
    {
        juce::Logger::writeToLog ("export failed: " + archive.getFullPathName());
        context.setState (TRANS ("Export failed: ") + name);
    }
}
} // namespace export_jobs

void setPackFolderWriter (PackFolderWriter newWriter)
{
    const std::lock_guard<std::mutex> guard (export_jobs::writerLock);
    export_jobs::writer = std::move (newWriter);
}

bool exportPackArchive (ImportContext& context, const juce::File& archive, std::int64_t packId)
{
    const auto writer = export_jobs::currentWriter();
    // Calling an empty std::function throws, so this is tested before the temporary folder is
    // involved.
    if (! writer.writePack)
        return false;
    return exportThroughTemporaryFolder (archive, [&] (const juce::File& folder) { return writer.writePack (context, folder, packId); });
}

bool exportProductArchive (ImportContext& context, const juce::File& archive, const juce::String& productId)
{
    const auto writer = export_jobs::currentWriter();
    if (! writer.writeProduct)
        return false;
    return exportThroughTemporaryFolder (archive,
                                         [&] (const juce::File& folder) { return writer.writeProduct (context, folder, productId); });
}

//==============================================================================
ExporPackIdJob::ExporPackIdJob (const juce::File& file, std::int64_t id, const ImportContext& importContext)
    : PackJob ("ExportPackJob:" + file.getFullPathName()), archive (file), packId (id), context (importContext)
{
    // The context is this job's own copy, so its job pointer must name this job and not whatever
    // the caller's context held.
    context.job = this;
}

ExporPackIdJob::~ExporPackIdJob()
{
    // Members are destroyed after this body, so the context must lose its pointer here, before its
    // own destructor runs.
    context.job = nullptr;
}

juce::ThreadPoolJob::JobStatus ExporPackIdJob::runJob()
{
    context.job = this;
    samples::Collection::ScopedJobDatabase jobDatabase;
    export_jobs::runExport (context, archive, [this] { return exportPackArchive (context, archive, packId); });
    // Returned after a failed export as well; jobNeedsRunningAgain would make the pool repeat it.
    return jobHasFinished;
}

ExporProductIdJob::ExporProductIdJob (const juce::File& file, const juce::String& id, const ImportContext& importContext)
    : PackJob ("ExportProductJob:" + file.getFullPathName()), archive (file), productId (id), context (importContext)
{
    context.job = this;
}

ExporProductIdJob::~ExporProductIdJob()
{
    context.job = nullptr;
}

juce::ThreadPoolJob::JobStatus ExporProductIdJob::runJob()
{
    context.job = this;
    samples::Collection::ScopedJobDatabase jobDatabase;
    export_jobs::runExport (context, archive, [this] { return exportProductArchive (context, archive, productId); });
    return jobHasFinished;
}

bool startExportPackJob (const juce::File& archive, std::int64_t packId, const ImportContext& context)
{
    return PackJobPool::addToCurrent (new ExporPackIdJob (archive, packId, context));
}

bool startExportProductJob (const juce::File& archive, const juce::String& productId, const ImportContext& context)
{
    return PackJobPool::addToCurrent (new ExporProductIdJob (archive, productId, context));
}
} // namespace quelbrane_engine
