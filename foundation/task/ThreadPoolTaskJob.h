#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

namespace task
{
class Task;
class TaskManagerThreadPool;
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
    pool's lock; the owner's manager is what the task is executed with. */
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

private:
    friend class TaskManagerThreadPool;

    juce::String name;
    TaskManagerThreadPool* pool = nullptr;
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
