#pragma once

#include "foundation/task/ThreadPoolTaskJob.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <memory>

namespace task
{
class TaskPoolState;

/** Runs task jobs on a small set of its own threads, each named "Pool".

    Every job is bound to one thread by its index. Jobs wait in one set ordered by
    priority, then by the order they entered it; each thread takes, from the top,
    the first job bound to it. While the pool is held, new jobs are parked; while it
    is suspended, no job starts and restartable jobs that were running are
    interrupted to run again after the resume. A thread with nothing to do stops
    after the idle time-out and is started again by the next job.

    Any thread may add, remove, hold, release, suspend and resume. One lock guards
    the set, the parked jobs, the counters and every job's flags; jobs run without
    it. Job listeners are called with it held.

    Threads are never killed, and the pool's deletion does not wait for them
    without limit: it interrupts running jobs, waits up to 4000 ms for them to
    leave and up to 500 ms more for the threads to end. A thread whose job has not
    returned by then is left to finish it; it holds the pool's shared state, not
    the pool, and ends when the job returns, starting nothing else.
*/
class TaskManagerThreadPool
{
public:
    using Clock = std::function<uint32_t()>;

    /** `clock` gives milliseconds for the idle stop; JUCE's approximate counter by
        default. It is not called any more once the pool has been deleted. */
    TaskManagerThreadPool (int threadCount, bool startThreadsOnDemand, int idleStopTimeoutMs, Clock clock = {});
    ~TaskManagerThreadPool();

    TaskManagerThreadPool (const TaskManagerThreadPool&) = delete;
    TaskManagerThreadPool& operator= (const TaskManagerThreadPool&) = delete;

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

    /** JUCE 5 style priority, 0 (lowest) to 10, for the threads started from now on
        (JUCE lets only a thread itself change its priority, and not at all on Linux). */
    void setThreadPriorities (int priority);
    int getThreadPriority() const;

    /** One scheduling step of the thread with the index: true when a job was run. */
    bool runNextJob (int threadIndex);

    int getNumThreads() const noexcept;
    /** Threads started and not yet stopped for idleness or shutdown. */
    int getNumRunningThreads() const;

private:
    std::shared_ptr<TaskPoolState> state;
};
} // namespace task
