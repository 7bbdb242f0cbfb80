#pragma once

#include "foundation/task/TaskManagerThreadPool.h"

#include <memory>

namespace task
{
/** Runs the jobs of asynchronous tasks on its own pool, whose threads start on
    demand and stop after 5000 ms without work. Any thread may use it. */
class TaskManager
{
public:
    explicit TaskManager (int threadCount, TaskManagerThreadPool::Clock clock = {});
    virtual ~TaskManager();

    void addJob (ThreadPoolTaskJob* job) { pool->addJob (job); }
    bool removeJob (ThreadPoolTaskJob* job, bool interruptIfRunning, int timeOutMs) { return pool->removeJob (job, interruptIfRunning, timeOutMs); }
    /** The longest `removeAllJobs` waits for running jobs to stop. */
    static constexpr int removeAllJobsWaitMs = 4000;

    /** Interrupts running jobs and waits, at most `removeAllJobsWaitMs`, for all to
        leave; false when a job that ignores the stop request still runs. */
    bool removeAllJobs() { return pool->removeAllJobs (true, removeAllJobsWaitMs); }
    void hold() { pool->hold(); }
    void release() { pool->release(); }
    bool suspend (int timeOutMs) { return pool->suspend (timeOutMs); }
    void resume() { pool->resume(); }
    bool isHeld() const { return pool->isHeld(); }
    bool isSuspended() const { return pool->isSuspended(); }

    TaskManagerThreadPool& getPool() noexcept { return *pool; }

    /** One line on the standard output: time of day, " : ", first, " - ", second. */
    void log (const juce::String& first, const juce::String& second);

    /** The line `log` writes at the given time. */
    static juce::String formatLogLine (juce::Time time, const juce::String& first, const juce::String& second);

private:
    std::unique_ptr<TaskManagerThreadPool> pool;
    juce::CriticalSection logLock;
};

/** Suspends the manager's pool, without time limit, for its own lifetime. */
class TaskManagerScopedPause
{
public:
    explicit TaskManagerScopedPause (TaskManager& m) : manager (m) { manager.suspend (-1); }
    virtual ~TaskManagerScopedPause() { manager.resume(); }

private:
    TaskManager& manager;
};
} // namespace task
