/*
 * Runs pack downloads as jobs on a thread pool and tells listeners how each product stands. A
 * request gets its address from the catalogue and becomes a job in both the job list and the pool;
 * endJob takes it off the list and sends its last value. Three locks split the work: `lock` guards
 * the job list and the replaceable functions, listenerLock the listeners, and sendOrder keeps an
 * old job's end ahead of a new job's start. The replaceable functions are copied under `lock` and
 * called after its release.
 */
#include "packs/store/Store.h"

#include "database/core/Collection.h"
#include "database/rows/SamplePack.h"
#include "engine/session/Session.h"
#include "packs/jobs/PackArchive.h"
#include "packs/store/DownloadJob.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <mutex>

namespace quelbrane_engine
{
namespace
{
std::mutex instanceLock;
std::atomic<Store*> instance { nullptr };
bool creating = false;
std::atomic<bool> betaCatalogue { false };
} // namespace

void Store::setBetaCatalogue (bool beta) { betaCatalogue.store (beta); }
bool Store::isBetaCatalogue() { return betaCatalogue.load(); }

Store* Store::getInstance()
{
    if (auto* s = instance.load (std::memory_order_acquire))
        return s;

    std::lock_guard<std::mutex> held (instanceLock);
    // Looks again under the mutex, since another thread may have made the store between the first
    // load and here.
    if (auto* s = instance.load (std::memory_order_acquire))
        return s;
    if (creating)
        return nullptr;
    creating = true;
    auto* made = new Store (samples::Collection::getInstance().getUserFolder().getChildFile ("Samples/_downloads"));
    creating = false;
    // Published only once fully built: the release store pairs with the acquire loads above, which
    // read the pointer without the mutex.
    instance.store (made, std::memory_order_release);
    return made;
}

void Store::deleteInstance()
{
    std::lock_guard<std::mutex> held (instanceLock);
    // Emptied first, so the pointer is no longer handed out while the jobs are being stopped.
    if (auto* s = instance.exchange (nullptr))
    {
        s->cancelAllDownloads();
        delete s;
    }
}

Store::Store (const juce::File& folder, bool startCatalogue)
    : catalogue (betaCatalogue.load()), downloadsFolder (folder), pool (numberOfThreads, 0, juce::Thread::Priority::low)
{
    archiveImporter = [] (ImportContext& context, const juce::File& archive) { return unarchivePack (context, archive); };
    // Listens before the refresh, so the first update cannot pass unheard.
    catalogue.addListener (this);
    if (startCatalogue)
        catalogue.refresh();
}

// Jobs are stopped first, while the locks, lists and catalogue they report through still exist;
// the wait is bounded at 10 seconds.
Store::~Store()
{
    // Not under the lock: the jobs that end report under it.
    pool.removeAllJobs (true, destructionTimeoutMs);
    catalogue.removeListener (this);
}

void Store::addListener (StoreItemListener* listener)
{
    if (listener == nullptr)
        return;
    const juce::ScopedLock held (listenerLock);
    listeners.addIfNotAlreadyThere (listener);
}

void Store::removeListener (StoreItemListener* listener)
{
    // Waits for a walk on another thread to end.
    const juce::ScopedLock held (listenerLock);
    listeners.removeAllInstancesOf (listener);
}

void Store::sendState (const juce::String& productId, double value)
{
    const juce::ScopedLock held (listenerLock);
    // Walks backwards and clamps the index, because a listener may remove itself or others during
    // its call (the lock is re-entrant). With three listeners, if the call at index 2 removes two,
    // the next index 1 is clamped to 0; if it removes all three, the index becomes -1 and the walk
    // ends.
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        listeners.getUnchecked (i)->downloadStateChanged (*this, productId, value);
    }
}

// Use the result only while `lock` is still held: the pool deletes finished jobs.
DownloadJob* Store::findJob (const juce::String& productId) const
{
    for (auto* job : jobs)
        if (job->getProductId() == productId)
            return job;
    return nullptr;
}

// The job leaves the list before its end is sent, so a listener that asks on hearing it finds no
// job. Holding sendOrder over both steps stops download() from sending a new job's 0.0 in between,
// which the old job's end would then overwrite.
void Store::endJob (DownloadJob* job, double value)
{
    const juce::ScopedLock ordered (sendOrder);
    {
        const juce::ScopedLock held (lock);
        jobs.removeAllInstancesOf (job);
    }
    sendState (job->getProductId(), value);
}

void Store::jobGone (DownloadJob* job)
{
    const juce::ScopedLock held (lock);
    jobs.removeAllInstancesOf (job);
}

bool Store::packExists (const juce::String& productId)
{
    // No database or an empty id counts as not installed.
    auto* db = samples::Collection::getInstance().getDatabase();
    if (db == nullptr || productId.isEmpty())
        return false;
    return db->findId (samples::SamplePack::tableName, { { "productId", productId } }) >= 0;
}

double Store::getDownloadState (const juce::String& productId)
{
    // An installed pack wins over any job. The catalogue rewrites the sibling line's id prefix to
    // this one, so a pack stored under the sibling id is looked up as well.
    if (packExists (productId)
        || packExists (productId.replace ("com.tarnweld.quelbrane", "com.tarnweld.orvenda")))
        return installed;

    const juce::ScopedLock held (lock);
    if (auto* job = findJob (productId))
        return pool.isJobRunning (job) ? job->getProgress() : queued;
    return none;
}

void Store::requestProduct (const juce::String& productId)
{
    if (packExists (productId))
    {
        std::function<void (const juce::String&)> loader;
        {
            const juce::ScopedLock held (lock);
            loader = packLoader;
        }
        if (loader != nullptr)
            loader (productId);
        else
            juce::MessageManager::callAsync ([productId] {
                // Looked up when the message runs, as the session may have gone by then.
                if (auto* session = Session::getInstance())
                    session->loadSamplePackByProductId (productId);
            });
        return;
    }
    // A job still waiting for a pool thread is not downloading, so a click on it reaches
    // download(), which finds the job and adds nothing.
    if (isDownloading (productId))
        cancelDownload (productId);
    else
        startDownload (productId);
}

void Store::startDownload (const juce::String& productId)
{
    download (productId, catalogue.getDownloadUrl (productId));
}

void Store::download (const juce::String& productId, const juce::URL& url)
{
    // Taken before `lock`, as in endJob, and before the listenerLock inside sendState. A listener
    // that started a download from its call would take these in reverse order, and two threads
    // could block each other for good.
    const juce::ScopedLock ordered (sendOrder);
    DownloadJob* job = nullptr;
    {
        const juce::ScopedLock held (lock);
        // A second job would write the same file as the first.
        if (findJob (productId) != nullptr)
            return;
        job = new DownloadJob (*this, productId, url, downloadsFolder);
        jobs.add (job);
    }
    // Told outside the lock (a listener may ask the store), before the job can report.
    sendState (productId, 0.0);
    // The pool owns the job from here and deletes it when it finishes, so the pointer must not be
    // used afterwards.
    pool.addJob (job, true);
}

void Store::cancelDownload (const juce::String& productId)
{
    // Held through the signal, since a job needs this lock to leave the list.
    const juce::ScopedLock held (lock);
    if (auto* job = findJob (productId))
        job->signalJobShouldExit();
}

double Store::getProgress (const juce::String& productId)
{
    const juce::ScopedLock held (lock);
    auto* job = findJob (productId);
    return job != nullptr ? job->getProgress() : 0.0;
}

bool Store::isDownloading (const juce::String& productId)
{
    const juce::ScopedLock held (lock);
    auto* job = findJob (productId);
    return job != nullptr && pool.isJobRunning (job);
}

// True for every listed job, a running one included.
bool Store::isQueued (const juce::String& productId)
{
    const juce::ScopedLock held (lock);
    return findJob (productId) != nullptr;
}

void Store::cancelAllDownloads()
{
    std::function<void (const juce::String&, const juce::String&)> tell;
    bool any = false;
    {
        const juce::ScopedLock held (lock);
        any = ! jobs.isEmpty();
        tell = notice;
    }
    if (any)
    {
        if (tell != nullptr)
            tell (TRANS ("Store"), TRANS ("Your download has been cancelled"));
        else
            juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, TRANS ("Store"),
                                                    TRANS ("Your download has been cancelled"));
    }
    // Not under the lock: the jobs that end report under it.
    pool.removeAllJobs (true, cancelAllTimeoutMs);
}

bool Store::isModifierHeld() const
{
    std::function<bool()> probe;
    {
        const juce::ScopedLock held (lock);
        probe = modifierProbe;
    }
    if (probe != nullptr)
        return probe();
    const auto mods = juce::ModifierKeys::getCurrentModifiersRealtime();
    return mods.isShiftDown() || mods.isCtrlDown() || mods.isAltDown();
}

bool Store::importArchive (ImportContext& context, const juce::File& archive) const
{
    ArchiveImporter importer;
    {
        // Copied so that `lock` is free during the import, which may take long.
        const juce::ScopedLock held (lock);
        importer = archiveImporter;
    }
    if (importer == nullptr)
    {
        DBG ("Store: no archive importer for " << archive.getFileName());
        return false;
    }
    return importer (context, archive);
}

void Store::setArchiveImporter (ArchiveImporter importer)
{
    const juce::ScopedLock held (lock);
    archiveImporter = std::move (importer);
}

void Store::setPackLoader (std::function<void (const juce::String&)> loader)
{
    const juce::ScopedLock held (lock);
    packLoader = std::move (loader);
}

void Store::setModifierProbe (std::function<bool()> probe)
{
    const juce::ScopedLock held (lock);
    modifierProbe = std::move (probe);
}

void Store::setNotice (std::function<void (const juce::String&, const juce::String&)> newNotice)
{
    const juce::ScopedLock held (lock);
    notice = std::move (newNotice);
}
} // namespace quelbrane_engine
