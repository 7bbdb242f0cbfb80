#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>

namespace task
{
class Task;
class TaskManager;
class TaskPoolState;
class ThreadPoolTaskJob;

/** Told when a job leaves the pool. Called with the pool's lock held, on a pool
    thread after a run or on the thread that removed the job: take no lock that
    may be held while calling into the pool. */
class ThreadPoolTaskJobListener
{
public:
    virtual void jobCancelled (ThreadPoolTaskJob* job) = 0;
    virtual void jobFinished (ThreadPoolTaskJob* job) = 0;

protected:
    ~ThreadPoolTaskJobListener() = default;
};

/** The pool's unit of work: executes one task on the one pool thread whose index
    it carries. Its flags belong to the pool and are read and written under the
    pool's lock; the owner's manager is what the task is executed with.

    The job keeps a share of the state of the pool it was added to, so that its
    owner can take it out (`leavePool`) or let go of it (`release`) also after the
    pool itself was deleted. The owner adds, removes and releases it on one thread.
*/
class ThreadPoolTaskJob
{
public:
    /** Results of `runJob`. */
    enum Result
    {
        endedIncomplete = 0,
        completed = 1,
        runAgain = 2
    };

    ThreadPoolTaskJob (Task* owner, Task* task, float priority, int threadIndex);
    virtual ~ThreadPoolTaskJob() = default;

    /** Executes the task on the calling pool thread. */
    virtual int runJob();

    void setListener (ThreadPoolTaskJobListener* l) noexcept { listener = l; }
    void removeListener (ThreadPoolTaskJobListener*) noexcept { listener = nullptr; }
    ThreadPoolTaskJobListener* getListener() const noexcept { return listener; }

    Task* getTask() const noexcept { return task; }
    juce::String getJobName() const { return name; }
    void setJobName (const juce::String& n) { name = n; }

    float getPriority() const noexcept { return priority; }
    int getThreadIndex() const noexcept { return threadIndex; }
    /** The order in which the job entered the pool's set; -1 before. */
    int64_t getSequence() const noexcept { return sequence; }

    void signalJobShouldExit();
    void signalJobShouldRestart();

    /** As `TaskManagerThreadPool::removeJob` on the pool the job was last added to;
        true at once when it was never added. */
    bool leavePool (bool interruptIfRunning, int timeOutMs);

    /** Deletes the job at once, or, while a pool thread still runs it, when that run
        returns; its listener is not called again. For an owner that gave up
        waiting for a job that does not stop: whatever the run still uses must be
        owned by the job (or live longer). */
    static void release (std::unique_ptr<ThreadPoolTaskJob> job);

private:
    friend class TaskPoolState;

    juce::String name;
    std::shared_ptr<TaskPoolState> home; // the pool state it was last added to
    bool queued = false;                  // in the set or parked
    bool orphaned = false;                // released while running: the running thread deletes it
    TaskManager* runManager = nullptr;    // the owner's manager, taken when a run starts
    bool shouldStop = false;
    bool isActive = false;
    bool runEnded = false;
    const float priority;
    const int threadIndex;
    Task* const task;
    Task* const owner;
    ThreadPoolTaskJobListener* listener = nullptr;
    int64_t sequence = -1;
};
} // namespace task
