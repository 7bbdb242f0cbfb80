#pragma once

#include "foundation/task/ThreadPoolTaskJob.h"

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <vector>

namespace task
{
class TaskManagerThreadPool;

/** One pool thread ("Pool"): runs the jobs bound to its index. */
class TaskManagerThreadPoolThread : public juce::Thread
{
public:
    TaskManagerThreadPoolThread (TaskManagerThreadPool& pool, int index);
    int getIndex() const noexcept { return index; }

private:
    void run() override;

    TaskManagerThreadPool& pool;
    const int index;
};

/** Runs task jobs on a small set of its own threads.

    Every job is bound to one thread by its index. Jobs wait in one set ordered by
    priority, then by the order they entered it; each thread takes, from the top,
    the first job bound to it. While the pool is held, new jobs are parked; while it
    is suspended, no job starts and restartable jobs that were running are
    interrupted to run again after the resume. A thread with nothing to do stops
    after the idle time-out and is started again by the next job.

    Any thread may add, remove, hold, release, suspend and resume. One lock guards
    the set, the parked jobs, the counters and every job's flags; jobs run without
    it. Job listeners are called with it held. Threads are never killed: they stop
    when asked, once their current job has ended.
*/
class TaskManagerThreadPool
{
public:
    using Clock = std::function<uint32_t()>;

    /** `clock` gives milliseconds for the idle stop; JUCE's approximate counter by default. */
    TaskManagerThreadPool (int threadCount, bool startThreadsOnDemand, int idleStopTimeoutMs, Clock clock = {});
    ~TaskManagerThreadPool();

    void addJob (ThreadPoolTaskJob* job);
    /** False when the time-out (negative: none) passed before a running job ended. */
    bool removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs);
    bool removeAllJobs (bool interruptRunningJobs, int timeOutMs);
    bool waitForJobToFinish (ThreadPoolTaskJob* job, int timeOutMs);
    bool contains (ThreadPoolTaskJob* job) const;
    bool isJobRunning (ThreadPoolTaskJob* job) const;

    void hold();
    void release();
    bool isHeld() const;

    bool suspend (int timeOutMs);
    void resume();
    bool isSuspended() const;

    /** JUCE 5 style priority, 0 (lowest) to 10; the threads take it at their next step. */
    void setThreadPriorities (int priority);
    int getThreadPriority() const;

    /** One scheduling step of the thread with the index: true when a job was run. */
    bool runNextJob (int threadIndex);

    int getNumThreads() const noexcept { return threadCount; }
    /** Threads started and not yet stopped for idleness or shutdown. */
    int getNumRunningThreads() const;

private:
    friend class TaskManagerThreadPoolThread;

    struct JobOrder
    {
        bool operator() (const ThreadPoolTaskJob* a, const ThreadPoolTaskJob* b) const noexcept;
    };

    /** Under the lock: marks stopped threads as running, returning those to start. */
    std::vector<TaskManagerThreadPoolThread*> claimStoppedThreads();
    void startThreads (const std::vector<TaskManagerThreadPoolThread*>& threads);
    void wakeThreads();
    bool inSet (const ThreadPoolTaskJob* job) const;
    /** Under the lock: takes the job out of the set and clears its pool. */
    void takeOut (ThreadPoolTaskJob* job);
    /** Called by a thread with nothing to run: true when it is to stop. */
    bool shouldStopForIdleness (int threadIndex);
    bool waitUntil (std::unique_lock<std::mutex>& guard, int timeOutMs, const std::function<bool()>& done);

    const int threadCount;
    const int idleStopTimeoutMs;
    int threadPriority = 2;
    juce::OwnedArray<TaskManagerThreadPoolThread> threads;
    std::set<ThreadPoolTaskJob*, JobOrder> jobs;
    std::vector<ThreadPoolTaskJob*> parkedJobs;
    mutable std::mutex lock;
    std::condition_variable jobsChanged; // a job left the set or ended a run
    std::vector<bool> threadRunning;     // by index
    uint32_t lastJobEndTime;
    int suspendCount = -1;
    int holdCount = -1;
    Clock clock;
};
} // namespace task
