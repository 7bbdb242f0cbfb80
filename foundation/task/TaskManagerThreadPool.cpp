#include "foundation/task/TaskManagerThreadPool.h"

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

uint32_t approximateMilliseconds()
{
    return juce::Time::getApproximateMillisecondCounter();
}
} // namespace

TaskManagerThreadPoolThread::TaskManagerThreadPoolThread (TaskManagerThreadPool& p, int i)
    : juce::Thread ("Pool"), pool (p), index (i)
{
}

void TaskManagerThreadPoolThread::run()
{
    int appliedPriority = -1;
    while (! threadShouldExit())
    {
        if (auto wanted = pool.getThreadPriority(); wanted != appliedPriority)
        {
            // JUCE lets only the thread itself change its priority.
            setPriority (toJucePriority (wanted));
            appliedPriority = wanted;
        }
        if (pool.runNextJob (index))
            continue;
        if (pool.shouldStopForIdleness (index))
            return;
        wait (500);
    }
}

bool TaskManagerThreadPool::JobOrder::operator() (const ThreadPoolTaskJob* a, const ThreadPoolTaskJob* b) const noexcept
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

TaskManagerThreadPool::TaskManagerThreadPool (int requested, bool startThreadsOnDemand, int idleStopMs, Clock c)
    : threadCount (std::max (1, requested)),
      idleStopTimeoutMs (idleStopMs),
      threadRunning ((size_t) std::max (1, requested), false),
      clock (c ? std::move (c) : Clock (approximateMilliseconds))
{
    // The starting idle time counts from creation, so new threads live a full time-out.
    lastJobEndTime = clock();
    for (int i = threadCount; --i >= 0;)
        threads.add (new TaskManagerThreadPoolThread (*this, i));

    if (! startThreadsOnDemand)
    {
        std::vector<TaskManagerThreadPoolThread*> all;
        {
            std::lock_guard guard (lock);
            all = claimStoppedThreads();
        }
        startThreads (all);
    }
}

TaskManagerThreadPool::~TaskManagerThreadPool()
{
    removeAllJobs (true, 4000);
    for (auto* t : threads)
    {
        t->signalThreadShouldExit();
        t->notify();
    }
    // Never killed: a thread ends once its current job has honoured the stop request.
    for (auto* t : threads)
        t->waitForThreadToExit (-1);
    std::lock_guard guard (lock);
    jobs.clear();
}

std::vector<TaskManagerThreadPoolThread*> TaskManagerThreadPool::claimStoppedThreads()
{
    std::vector<TaskManagerThreadPoolThread*> claimed;
    for (auto* t : threads)
        if (! threadRunning[(size_t) t->getIndex()])
        {
            threadRunning[(size_t) t->getIndex()] = true;
            claimed.push_back (t);
        }
    return claimed;
}

void TaskManagerThreadPool::startThreads (const std::vector<TaskManagerThreadPoolThread*>& toStart)
{
    int priority;
    {
        std::lock_guard guard (lock);
        priority = threadPriority;
    }
    for (auto* t : toStart)
    {
        // A thread that stopped for idleness has left its loop already: this wait
        // only covers its last few instructions, and no lock is held meanwhile.
        t->waitForThreadToExit (-1);
        t->startThread (toJucePriority (priority));
    }
}

void TaskManagerThreadPool::wakeThreads()
{
    for (auto* t : threads)
        t->notify();
}

bool TaskManagerThreadPool::inSet (const ThreadPoolTaskJob* job) const
{
    // By address alone: the job may be gone already, so it is never dereferenced here.
    return std::find (jobs.begin(), jobs.end(), job) != jobs.end();
}

void TaskManagerThreadPool::takeOut (ThreadPoolTaskJob* job)
{
    jobs.erase (job);
    job->pool = nullptr;
    jobsChanged.notify_all();
}

void TaskManagerThreadPool::addJob (ThreadPoolTaskJob* job)
{
    if (job == nullptr)
        return;

    std::vector<TaskManagerThreadPoolThread*> toStart;
    {
        std::lock_guard guard (lock);
        if (job->pool != nullptr)
            return;
        job->pool = this;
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

bool TaskManagerThreadPool::runNextJob (int threadIndex)
{
    ThreadPoolTaskJob* job = nullptr;
    {
        std::lock_guard guard (lock);
        if (suspendCount >= 0 || holdCount >= 0)
            return false;
        for (auto it = jobs.rbegin(); it != jobs.rend(); ++it)
            if ((*it)->threadIndex == threadIndex && ! (*it)->isActive && ! (*it)->shouldStop)
            {
                job = *it;
                job->isActive = true;
                job->runEnded = false;
                break;
            }
    }
    if (job == nullptr)
        return false;

    const int result = job->runJob();

    std::lock_guard guard (lock);
    lastJobEndTime = clock();
    if (inSet (job))
    {
        job->isActive = false;
        job->runEnded = true;
        if (result != ThreadPoolTaskJob::runAgain)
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
    return true;
}

bool TaskManagerThreadPool::shouldStopForIdleness (int threadIndex)
{
    std::lock_guard guard (lock);
    if (idleStopTimeoutMs <= 0 || ! jobs.empty())
        return false;
    // Differences of the 32-bit counter stay right across its wrap.
    if ((int32_t) (clock() - lastJobEndTime) <= idleStopTimeoutMs)
        return false;
    threadRunning[(size_t) threadIndex] = false;
    return true;
}

bool TaskManagerThreadPool::waitUntil (std::unique_lock<std::mutex>& guard, int timeOutMs, const std::function<bool()>& done)
{
    if (timeOutMs < 0)
    {
        jobsChanged.wait (guard, done);
        return true;
    }
    return jobsChanged.wait_for (guard, std::chrono::milliseconds (timeOutMs), done);
}

bool TaskManagerThreadPool::removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs)
{
    if (job == nullptr)
        return true;

    std::unique_lock guard (lock);
    if (holdCount >= 0)
        if (auto parked = std::find (parkedJobs.begin(), parkedJobs.end(), job); parked != parkedJobs.end())
        {
            parkedJobs.erase (parked);
            job->pool = nullptr;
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

bool TaskManagerThreadPool::removeAllJobs (bool interruptRunningJobs, int timeOutMs)
{
    std::unique_lock guard (lock);
    std::vector<ThreadPoolTaskJob*> dropped (parkedJobs.begin(), parkedJobs.end());
    parkedJobs.clear();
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
        takeOut (job);
        if (job->listener != nullptr)
            job->listener->jobCancelled (job);
    }
    return waitUntil (guard, timeOutMs, [&] { return jobs.empty(); });
}

bool TaskManagerThreadPool::waitForJobToFinish (ThreadPoolTaskJob* job, int timeOutMs)
{
    if (job == nullptr)
        return true;
    std::unique_lock guard (lock);
    return waitUntil (guard, timeOutMs, [&] { return ! inSet (job); });
}

bool TaskManagerThreadPool::contains (ThreadPoolTaskJob* job) const
{
    std::lock_guard guard (lock);
    return inSet (job);
}

bool TaskManagerThreadPool::isJobRunning (ThreadPoolTaskJob* job) const
{
    std::lock_guard guard (lock);
    return inSet (job) && job->isActive;
}

void TaskManagerThreadPool::hold()
{
    std::lock_guard guard (lock);
    ++holdCount;
}

void TaskManagerThreadPool::release()
{
    std::vector<TaskManagerThreadPoolThread*> toStart;
    {
        std::lock_guard guard (lock);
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

bool TaskManagerThreadPool::isHeld() const
{
    std::lock_guard guard (lock);
    return holdCount >= 0;
}

bool TaskManagerThreadPool::suspend (int timeOutMs)
{
    std::unique_lock guard (lock);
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

void TaskManagerThreadPool::resume()
{
    {
        std::lock_guard guard (lock);
        for (auto* job : jobs)
            if (job->shouldStop && job->runEnded)
                job->shouldStop = job->runEnded = false;
        if (suspendCount >= 0)
            --suspendCount;
    }
    wakeThreads();
}

bool TaskManagerThreadPool::isSuspended() const
{
    std::lock_guard guard (lock);
    return suspendCount >= 0;
}

void TaskManagerThreadPool::setThreadPriorities (int priority)
{
    {
        std::lock_guard guard (lock);
        if (priority == threadPriority)
            return;
        threadPriority = priority;
    }
    wakeThreads();
}

int TaskManagerThreadPool::getThreadPriority() const
{
    std::lock_guard guard (lock);
    return threadPriority;
}

int TaskManagerThreadPool::getNumRunningThreads() const
{
    int running = 0;
    for (auto* t : threads)
        if (t->isThreadRunning())
            ++running;
    return running;
}
} // namespace task
