#include "foundation/task/TaskPoolState.h"

#include "foundation/task/Task.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>

namespace task
{
namespace
{
// Numbers jobs in the order they enter any pool's set.
std::atomic<int64_t> sequenceCounter { 0 };

juce::Thread::Priority toJucePriority (int priority)
{
    if (priority <= 1)
        return juce::Thread::Priority::background;
    if (priority <= 3)
        return juce::Thread::Priority::low;
    if (priority <= 6)
        return juce::Thread::Priority::normal;
    if (priority <= 8)
        return juce::Thread::Priority::high;
    return juce::Thread::Priority::highest;
}
} // namespace

bool TaskPoolState::JobOrder::operator() (const ThreadPoolTaskJob* a, const ThreadPoolTaskJob* b) const noexcept
{
    // A priority that is not a number ranks below every other, so the order stays strict.
    auto rank = [] (float p) { return std::isnan (p) ? -std::numeric_limits<float>::infinity() : p; };
    const float pa = rank (a->getPriority()), pb = rank (b->getPriority());
    if (pa != pb)
        return pa < pb;
    if (a->getSequence() != b->getSequence())
        return a->getSequence() < b->getSequence();
    return std::less<const ThreadPoolTaskJob*>() (a, b);
}

TaskPoolState::TaskPoolState (int count, int idleStopMs, Clock c)
    : threadCount (std::max (1, count)),
      idleStopTimeoutMs (idleStopMs),
      clock (std::move (c)),
      threadRunning ((size_t) std::max (1, count), false)
{
    // The starting idle time counts from creation, so new threads live a full time-out.
    lastJobEndTime = clock();
}

void TaskPoolState::startAllThreads()
{
    std::vector<int> all;
    {
        const std::lock_guard guard (lock);
        all = claimStoppedThreads();
    }
    startThreads (all);
}

std::vector<int> TaskPoolState::claimStoppedThreads()
{
    std::vector<int> claimed;
    if (closed)
        return claimed;
    // Highest index first, the order in which the pool made its threads.
    for (int i = threadCount; --i >= 0;)
        if (! threadRunning[(size_t) i])
        {
            threadRunning[(size_t) i] = true;
            claimed.push_back (i);
        }
    return claimed;
}

void TaskPoolState::startThreads (const std::vector<int>& indexes)
{
    if (indexes.empty())
        return;
    const auto priority = toJucePriority (getThreadPriority());
    for (int index : indexes)
    {
        // Each start is a thread of its own that holds this state, not the pool, so
        // that one still running a job when the pool goes may end on its own. A
        // thread that stopped for idleness has let go of its index already.
        const bool started = juce::Thread::launch (priority, [self = shared_from_this(), index] { self->threadLoop (index); });
        if (! started)
        {
            const std::lock_guard guard (lock);
            threadRunning[(size_t) index] = false;
            jobsChanged.notify_all();
        }
    }
}

void TaskPoolState::wakeThreads()
{
    {
        const std::lock_guard guard (lock);
        ++wakeCount;
    }
    wakeUp.notify_all();
}

void TaskPoolState::threadLoop (int index)
{
    juce::Thread::setCurrentThreadName ("Pool");

    // Under the lock, in the same hold as the decision to stop, so that a job added
    // meanwhile finds the index free and starts the thread anew. It is the thread's
    // last touch of anything but this state.
    auto stop = [&] {
        threadRunning[(size_t) index] = false;
        jobsChanged.notify_all();
    };

    for (;;)
    {
        uint64_t seenWakes;
        {
            const std::lock_guard guard (lock);
            if (closed)
                return stop();
            seenWakes = wakeCount;
        }
        if (runNextJob (index))
            continue;

        Guard guard (lock);
        if (closed || shouldStopForIdleness())
            return stop();
        wakeUp.wait_for (guard, std::chrono::milliseconds (500), [&] { return closed || wakeCount != seenWakes; });
    }
}

bool TaskPoolState::inSet (const ThreadPoolTaskJob* job) const
{
    // By address alone: the job may be gone already, so it is never dereferenced here.
    return std::find (jobs.begin(), jobs.end(), job) != jobs.end();
}

void TaskPoolState::takeOut (ThreadPoolTaskJob* job)
{
    jobs.erase (job);
    job->queued = false;
    jobsChanged.notify_all();
}

void TaskPoolState::addJob (ThreadPoolTaskJob* job)
{
    if (job == nullptr)
        return;

    std::vector<int> toStart;
    {
        const std::lock_guard guard (lock);
        if (job->queued || closed)
            return;
        job->home = shared_from_this();
        job->queued = true;
        job->orphaned = false;
        job->shouldStop = false;
        job->isActive = false;
        if (holdCount >= 0)
        {
            parkedJobs.push_back (job);
            return;
        }
        job->sequence = ++sequenceCounter;
        jobs.insert (job);
        toStart = claimStoppedThreads();
    }
    startThreads (toStart);
    wakeThreads();
}

bool TaskPoolState::runNextJob (int threadIndex)
{
    ThreadPoolTaskJob* job = nullptr;
    {
        const std::lock_guard guard (lock);
        if (closed || suspendCount >= 0 || holdCount >= 0)
            return false;
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            if ((*it)->threadIndex == threadIndex && ! (*it)->isActive && ! (*it)->shouldStop)
            {
                job = *it;
                job->isActive = true;
                job->runEnded = false;
                // The owner is alive while its job is in the set and idle: its
                // manager is read now, not when the run may have outlived the owner.
                job->runManager = job->owner->getManager();
                break;
            }
    }
    if (job == nullptr)
        return false;

    const int result = job->runJob();

    // A released job whose run has ended is deleted here, after the lock, as its
    // destructor may tell the listeners of the task it ran.
    std::unique_ptr<ThreadPoolTaskJob> released;
    const std::lock_guard guard (lock);
    if (! closed)
        lastJobEndTime = clock();
    if (inSet (job))
    {
        job->isActive = false;
        job->runEnded = true;
        if (job->orphaned)
        {
            takeOut (job);
            released.reset (job);
        }
        else if (result != ThreadPoolTaskJob::runAgain)
        {
            job->shouldStop = true;
            takeOut (job);
            if (auto* listener = job->listener)
            {
                if (result == ThreadPoolTaskJob::completed)
                    listener->jobFinished (job);
                else
                    listener->jobCancelled (job);
            }
        }
    }
    jobsChanged.notify_all();
    // `released` is declared before the guard, so it goes after the lock is let go.
    return true;
}

bool TaskPoolState::shouldStopForIdleness()
{
    if (idleStopTimeoutMs <= 0 || ! jobs.empty())
        return false;
    // Differences of the 32-bit counter stay right across its wrap.
    return (int32_t) (clock() - lastJobEndTime) > idleStopTimeoutMs;
}

bool TaskPoolState::waitUntil (Guard& guard, int timeOutMs, const std::function<bool()>& done)
{
    if (timeOutMs < 0)
    {
        jobsChanged.wait (guard, done);
        return true;
    }
    return jobsChanged.wait_for (guard, std::chrono::milliseconds (timeOutMs), done);
}

bool TaskPoolState::removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs)
{
    if (job == nullptr)
        return true;

    Guard guard (lock);
    if (auto parked = std::find (parkedJobs.begin(), parkedJobs.end(), job); parked != parkedJobs.end())
    {
        parkedJobs.erase (parked);
        job->queued = false;
        if (job->listener != nullptr)
            job->listener->jobCancelled (job);
        return true;
    }

    if (! inSet (job))
        return true;

    if (job->isActive)
    {
        if (interruptIfRunning)
            job->signalJobShouldExit();
        return waitUntil (guard, timeOutMs, [&] { return ! inSet (job); });
    }

    takeOut (job);
    if (job->listener != nullptr)
        job->listener->jobCancelled (job);
    return true;
}

bool TaskPoolState::removeAllJobs (bool interruptRunningJobs, int timeOutMs)
{
    Guard guard (lock);
    std::vector<ThreadPoolTaskJob*> dropped (parkedJobs.begin(), parkedJobs.end());
    parkedJobs.clear();
    for (auto* job : dropped)
        job->queued = false;
    for (auto* job : jobs)
    {
        if (! job->isActive)
            dropped.push_back (job);
        else if (interruptRunningJobs)
            job->signalJobShouldExit();
    }
    // Dropped jobs are told, so their tasks end cancelled rather than stay running.
    for (auto* job : dropped)
    {
        if (jobs.count (job) != 0)
            takeOut (job);
        if (job->listener != nullptr)
            job->listener->jobCancelled (job);
    }
    return waitUntil (guard, timeOutMs, [&] { return jobs.empty(); });
}

void TaskPoolState::releaseJob (std::unique_ptr<ThreadPoolTaskJob> job)
{
    {
        const std::lock_guard guard (lock);
        if (inSet (job.get()) && job->isActive)
        {
            // The running thread deletes it when the run returns (`runNextJob`).
            job->orphaned = true;
            job->listener = nullptr;
            job.release();
            return;
        }
        if (job->queued)
        {
            if (auto parked = std::find (parkedJobs.begin(), parkedJobs.end(), job.get()); parked != parkedJobs.end())
                parkedJobs.erase (parked);
            else
                takeOut (job.get());
            job->queued = false;
        }
    }
    job.reset();
}

bool TaskPoolState::waitForJobToFinish (ThreadPoolTaskJob* job, int timeOutMs)
{
    if (job == nullptr)
        return true;
    Guard guard (lock);
    return waitUntil (guard, timeOutMs, [&] { return ! inSet (job); });
}

bool TaskPoolState::contains (ThreadPoolTaskJob* job) const
{
    const std::lock_guard guard (lock);
    return inSet (job);
}

bool TaskPoolState::isJobRunning (ThreadPoolTaskJob* job) const
{
    const std::lock_guard guard (lock);
    return inSet (job) && job->isActive;
}

void TaskPoolState::hold()
{
    const std::lock_guard guard (lock);
    ++holdCount;
}

void TaskPoolState::release()
{
    std::vector<int> toStart;
    {
        const std::lock_guard guard (lock);
        if (holdCount < 0 || --holdCount >= 0)
            return;
        for (auto it = parkedJobs.rbegin(); it != parkedJobs.rend(); ++it)
        {
            (*it)->sequence = ++sequenceCounter;
            jobs.insert (*it);
        }
        parkedJobs.clear();
        toStart = claimStoppedThreads();
    }
    startThreads (toStart);
    wakeThreads();
}

bool TaskPoolState::isHeld() const
{
    const std::lock_guard guard (lock);
    return holdCount >= 0;
}

bool TaskPoolState::suspend (int timeOutMs)
{
    Guard guard (lock);
    if (++suspendCount > 0)
        return true;

    std::vector<ThreadPoolTaskJob*> interrupted;
    for (auto* job : jobs)
        if (job->isActive && job->task->isRestartable())
        {
            job->signalJobShouldRestart();
            interrupted.push_back (job);
        }

    // A job that left the set may be deleted already: it is looked up by address
    // before its flags are read.
    auto allEnded = [&] {
        return std::all_of (interrupted.begin(), interrupted.end(), [&] (ThreadPoolTaskJob* job) {
            return ! inSet (job) || job->runEnded;
        });
    };

    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        return waitUntil (guard, timeOutMs, allEnded);

    // On the message thread the loop keeps running, since an ending job may need it.
    const auto deadline = juce::Time::getMillisecondCounter() + (uint32_t) std::max (0, timeOutMs);
    while (! allEnded())
    {
        if (timeOutMs >= 0 && (int32_t) (juce::Time::getMillisecondCounter() - deadline) >= 0)
            return false;
        guard.unlock();
        messageManager->runDispatchLoopUntil (2);
        guard.lock();
    }
    return true;
}

void TaskPoolState::resume()
{
    {
        const std::lock_guard guard (lock);
        for (auto* job : jobs)
            if (job->shouldStop && job->runEnded)
                job->shouldStop = job->runEnded = false;
        if (suspendCount >= 0)
            --suspendCount;
    }
    wakeThreads();
}

bool TaskPoolState::isSuspended() const
{
    const std::lock_guard guard (lock);
    return suspendCount >= 0;
}

void TaskPoolState::setThreadPriority (int priority)
{
    const std::lock_guard guard (lock);
    threadPriority = priority;
}

int TaskPoolState::getThreadPriority() const
{
    const std::lock_guard guard (lock);
    return threadPriority;
}

int TaskPoolState::getNumRunningThreads() const
{
    const std::lock_guard guard (lock);
    return (int) std::count (threadRunning.begin(), threadRunning.end(), true);
}

bool TaskPoolState::close (int timeOutMs)
{
    Guard guard (lock);
    closed = true;
    ++wakeCount;
    wakeUp.notify_all();
    return waitUntil (guard, timeOutMs, [&] { return std::find (threadRunning.begin(), threadRunning.end(), true) == threadRunning.end(); });
}
} // namespace task
