#pragma once

#include "foundation/task/DecoratedTask.h"
#include "foundation/task/ThreadPoolTaskJob.h"
#include "foundation/task/ThreadSafeAsyncUpdater.h"

#include <memory>
#include <set>

namespace task
{
/** Runs its wrapped task as a job on the task manager's pool and brings every
    change back to the message thread, where its own listeners are told.

    Created, executed, cancelled and deleted on the message thread. Changes made
    on the pool thread are recorded under the event lock and delivered together by
    one posted update, so a burst collapses into one notification of each kind.

    Deleting it first takes its job out of the pool, waiting up to
    `deletionWaitMs` for a running job to honour the stop request. A job that
    does not is left to finish: it owns a reference to the wrapped task, stops
    relaying the wrapped task's reports, and is deleted (with the wrapped task,
    unless counted elsewhere) on the pool thread when its run returns. The task's
    own listeners hear that it was cancelled, then that it was deleted. The job
    reaches its pool through the pool's shared state, so this also holds when the
    task manager was deleted first.
*/
class AsyncThreadedTask : public DecoratedTask, public ThreadSafeAsyncUpdater, public ThreadPoolTaskJobListener
{
public:
    enum Event
    {
        started = 0,
        cancelled = 1,
        finished = 2,
        progress = 3,
        values = 4,
        description = 5,
        status = 6
    };

    /** The longest the deletion waits for a running job to stop. */
    static constexpr int deletionWaitMs = 2000;

    AsyncThreadedTask (Task* wrapped, float priority, int threadIndex);
    ~AsyncThreadedTask() override;

    /** Queues the job with the manager given to `execute`; returns at once. */
    bool run() override;
    /** Cancels the wrapped task and takes the job out, waiting up to 10000 ms. */
    void cancel() override;

    ThreadPoolTaskJob* getJob() const noexcept;

    void handleAsyncUpdate() override;

    void taskStarted (Task*) override;
    void taskDescriptionChanged (Task*) override;
    void taskStatusChanged (Task*) override;
    void taskProgressChanged (Task*, float percent) override;
    void taskValueChanged (Task*, const trelm::Id& id) override;

    void jobCancelled (ThreadPoolTaskJob*) override;
    void jobFinished (ThreadPoolTaskJob*) override;

private:
    class Job;

    void record (Event event);

    std::set<int> pendingEvents;
    std::set<trelm::Id, trelm::Id::Less> changedIds;
    juce::CriticalSection eventLock;
    std::unique_ptr<Job> job;
};
} // namespace task
