#include "packs/jobs/PackJobPool.h"

namespace quelbrane_engine
{
/** What a pool and its jobs share: whether the pool still takes jobs, and how many of
    its jobs are not yet deleted. Shared, so a job deleted after its pool's object went
    (never, once the pool joined) would still find it. */
struct PackJob::Tracker
{
    std::mutex lock;
    std::condition_variable allGone;
    bool closed = false;
    int liveJobs = 0;
};

namespace pack_job_pool
{
std::mutex& currentLock()
{
    static std::mutex lock;
    return lock;
}

PackJobPool*& currentPool()
{
    static PackJobPool* pool = nullptr;
    return pool;
}
} // namespace pack_job_pool

PackJob::~PackJob()
{
    if (tracker == nullptr)
        return;
    const std::lock_guard<std::mutex> lock (tracker->lock);
    if (--tracker->liveJobs == 0)
        tracker->allGone.notify_all();
}

// JUCE 7 has no 0..10 scale any more: the old priority 4, just under normal, is "low".
PackJobPool::PackJobPool()
    : tracker (std::make_shared<PackJob::Tracker>()), pool (numberOfThreads, 0, juce::Thread::Priority::low)
{
}

PackJobPool::~PackJobPool()
{
    close();
}

bool PackJobPool::addJob (PackJob* job)
{
    jassert (job != nullptr && job->tracker == nullptr);
    {
        const std::lock_guard<std::mutex> lock (tracker->lock);
        if (! tracker->closed)
        {
            job->tracker = tracker;
            ++tracker->liveJobs;
            // Added under the lock, so a close that began meanwhile finds the job in the
            // pool or never sees it.
            pool.addJob (job, true);
            return true;
        }
    }
    delete job;
    return false;
}

bool PackJobPool::hasPendingJobs() const
{
    return pool.getNumJobs() > 0;
}

void PackJobPool::makeCurrent()
{
    const std::lock_guard<std::mutex> lock (pack_job_pool::currentLock());
    pack_job_pool::currentPool() = this;
}

bool PackJobPool::addToCurrent (PackJob* job)
{
    // The lock keeps the pool from going while the job is handed over; close() takes the
    // pool off this place under the same lock before it waits for anything.
    const std::lock_guard<std::mutex> lock (pack_job_pool::currentLock());
    if (auto* current = pack_job_pool::currentPool())
        return current->addJob (job);
    delete job;
    return false;
}

bool PackJobPool::currentHasPendingJobs()
{
    const std::lock_guard<std::mutex> lock (pack_job_pool::currentLock());
    auto* current = pack_job_pool::currentPool();
    return current != nullptr && current->hasPendingJobs();
}

void PackJobPool::close()
{
    {
        const std::lock_guard<std::mutex> lock (pack_job_pool::currentLock());
        if (pack_job_pool::currentPool() == this)
            pack_job_pool::currentPool() = nullptr;
    }
    {
        const std::lock_guard<std::mutex> lock (tracker->lock);
        tracker->closed = true;
    }
    // Waiting jobs are deleted here; running ones are asked to stop. A job that takes
    // longer than a round is waited for all the same: deleting the collection under it
    // would leave it working on freed objects.
    while (! pool.removeAllJobs (true, closeRoundMs))
        juce::Logger::writeToLog ("Pack jobs: still waiting for " + juce::String (pool.getNumJobs()) + " job(s) to stop");

    // The pool deletes a finished job after it has left the job list, so the list being
    // empty does not yet mean the job's destructor has run.
    std::unique_lock<std::mutex> lock (tracker->lock);
    tracker->allGone.wait (lock, [this] { return tracker->liveJobs == 0; });
}
} // namespace quelbrane_engine
