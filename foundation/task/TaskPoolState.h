#pragma once

#include "foundation/task/ThreadPoolTaskJob.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace task
{
/** The scheduling state of one task pool: the job set, the parked jobs, the
    counters and the flags of every job it holds, under one lock.

    The pool object owns it, but so do the pool's threads and every job added to
    it: a thread still running a job that ignores its stop request when the pool
    goes, and an owner that lets go of its job after the pool went, both find it
    still there. Once the pool is gone the state is closed: no job starts, and the
    threads end as soon as their current job returns.

    Used through `TaskManagerThreadPool` and `ThreadPoolTaskJob`; any thread.
*/
class TaskPoolState : public std::enable_shared_from_this<TaskPoolState>
{
public:
    using Clock = std::function<uint32_t()>;

    TaskPoolState (int threadCount, int idleStopTimeoutMs, Clock clock);

    int getNumThreads() const noexcept { return threadCount; }

    void addJob (ThreadPoolTaskJob* job);
    bool removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs);
    bool removeAllJobs (bool interruptRunningJobs, int timeOutMs);
    bool waitForJobToFinish (ThreadPoolTaskJob* job, int timeOutMs);
    bool contains (ThreadPoolTaskJob* job) const;
    bool isJobRunning (ThreadPoolTaskJob* job) const;

    /** Deletes the job, or, while a thread runs it, leaves it to that thread, which
        deletes it when the run returns. Its listener is not called again either way. */
    void releaseJob (std::unique_ptr<ThreadPoolTaskJob> job);

    void hold();
    void release();
    bool isHeld() const;

    bool suspend (int timeOutMs);
    void resume();
    bool isSuspended() const;

    void setThreadPriority (int priority);
    int getThreadPriority() const;

    bool runNextJob (int threadIndex);
    int getNumRunningThreads() const;

    /** Starts every thread that is not running. */
    void startAllThreads();

    /** The pool is going: no job starts any more and every thread is asked to end.
        Waits up to the time-out for them; false when one still runs a job. */
    bool close (int timeOutMs);

private:
    struct JobOrder
    {
        bool operator() (const ThreadPoolTaskJob* a, const ThreadPoolTaskJob* b) const noexcept;
    };

    using Guard = std::unique_lock<std::mutex>;

    /** Under the lock: marks stopped threads as running, returning their indexes. */
    std::vector<int> claimStoppedThreads();
    void startThreads (const std::vector<int>& indexes);
    void wakeThreads();
    void threadLoop (int index);
    bool inSet (const ThreadPoolTaskJob* job) const;
    void takeOut (ThreadPoolTaskJob* job);
    bool shouldStopForIdleness();
    bool waitUntil (Guard& guard, int timeOutMs, const std::function<bool()>& done);

    const int threadCount;
    const int idleStopTimeoutMs;
    const Clock clock;

    mutable std::mutex lock;
    std::condition_variable jobsChanged; // a job left the set, ended a run, or a thread stopped
    std::condition_variable wakeUp;      // there may be work for the threads
    uint64_t wakeCount = 0;
    std::set<ThreadPoolTaskJob*, JobOrder> jobs;
    std::vector<ThreadPoolTaskJob*> parkedJobs;
    std::vector<bool> threadRunning; // by index
    uint32_t lastJobEndTime;
    int threadPriority = 2;
    int suspendCount = -1;
    int holdCount = -1;
    bool closed = false;
};
} // namespace task
