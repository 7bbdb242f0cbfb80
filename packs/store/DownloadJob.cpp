/*
 * Carries one product from download to import and reports how it went to the store. runJob fetches
 * the archive, then has the store import it under a context that holds the product id. Every way
 * out of runJob passes through reportEnd; the destructor calls it for a job that never ran, then
 * tells the store that the job is gone.
 */
#include "packs/store/DownloadJob.h"

#include "database/core/Collection.h"

#include "packs/exchange/ImportContext.h"
#include "packs/store/Store.h"

namespace quelbrane_engine
{
DownloadJob::DownloadJob (Store& owner, const juce::String& id, const juce::URL& url, const juce::File& folder)
    : juce::ThreadPoolJob ("DownloadJob:" + id), store (owner), productId (id), download (this)
{
    download.setDestinationFolder (folder);
    download.setURL (url);
}

DownloadJob::~DownloadJob()
{
    // A job removed before it ran still ends its row's state.
    if (! endReported)
        reportEnd (Store::none);
    store.jobGone (this);
}

void DownloadJob::progress (double value)
{
    progressValue = value;
    if (! shouldExit())
        store.sendState (productId, value);
}

void DownloadJob::reportEnd (double value)
{
    // Marks the end as told, so the destructor does not report it a second time.
    endReported = true;
    store.endJob (this, value);
}

juce::ThreadPoolJob::JobStatus DownloadJob::runJob()
{
    if (shouldExit())
    {
        reportEnd (Store::none);
        return jobHasFinished;
    }

    const bool resume = ! store.isModifierHeld();
    if (download.run (resume) != kelt::Download::finished)
    {
        reportEnd (Store::none);
        return jobHasFinished;
    }

    const auto archive = download.getTargetFile();
    bool imported = false;
    {
        samples::Collection::ScopedJobDatabase jobDatabase;
        ImportContext context;
        context.deleteArchiveWhenDone = true;
        context.productId = productId;
        context.job = this;
        progress (Store::importing);
        context.setState (TRANS ("Importing ") + archive.getFileNameWithoutExtension());
        // A stop that came after the download skips the import, and the job ends as Store::none.
        imported = ! shouldExit() && store.importArchive (context, archive);
        context.job = nullptr;
    }
    reportEnd (imported ? Store::installed : Store::none);
    return jobHasFinished;
}
} // namespace quelbrane_engine
