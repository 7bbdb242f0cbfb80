#include "foundation/task/AsyncThreadedTask.h"

#include "foundation/task/TaskManager.h"

#include "foundation/core/RefCounted.h"

#include <mutex>

namespace task
{
/** The job of an asynchronous task, and the wrapped task's listener on the task's
    behalf. Reports of the wrapped task reach the decorator only until `detach`,
    so a job left to finish after its decorator was deleted relays nothing; it
    keeps the wrapped task alive for as long as it runs it. */
class AsyncThreadedTask::Job final : public ThreadPoolTaskJob, public TaskListener
{
public:
    Job (AsyncThreadedTask& owner, Task* wrapped, float priority, int threadIndex)
        : ThreadPoolTaskJob (&owner, wrapped, priority, threadIndex), decorator (&owner), wrappedTask (wrapped)
    {
        wrappedTask->addListener (this);
    }

    // Runs where the wrapped task last ran (its run has returned): no report is under way.
    ~Job() override { wrappedTask->removeListener (this); }

    /** After this returns, the decorator hears nothing more; waits for a report
        being relayed, which takes no lock but the decorator's own. */
    void detach()
    {
        const std::lock_guard guard (relayLock);
        decorator = nullptr;
    }

    void taskStarted (Task* t) override { relay ([t] (AsyncThreadedTask& d) { d.taskStarted (t); }); }
    void taskCancelled (Task*) override {}
    void taskFinished (Task*) override {}
    void taskDescriptionChanged (Task* t) override { relay ([t] (AsyncThreadedTask& d) { d.taskDescriptionChanged (t); }); }
    void taskStatusChanged (Task* t) override { relay ([t] (AsyncThreadedTask& d) { d.taskStatusChanged (t); }); }
    void taskProgressChanged (Task* t, float p) override { relay ([t, p] (AsyncThreadedTask& d) { d.taskProgressChanged (t, p); }); }
    void taskValueChanged (Task* t, const trelm::Id& id) override { relay ([t, &id] (AsyncThreadedTask& d) { d.taskValueChanged (t, id); }); }

private:
    template <typename Call>
    void relay (Call&& call)
    {
        const std::lock_guard guard (relayLock);
        if (decorator != nullptr)
            call (*decorator);
    }

    std::mutex relayLock;
    AsyncThreadedTask* decorator;
    const core::Ref<Task> wrappedTask;
};

AsyncThreadedTask::AsyncThreadedTask (Task* wrapped, float priority, int threadIndex)
    : DecoratedTask (wrapped), job (std::make_unique<Job> (*this, wrapped, priority, threadIndex))
{
    job->setListener (this);
}

AsyncThreadedTask::~AsyncThreadedTask()
{
    // Through the job's own link to its pool, which stays valid after the manager went.
    const bool left = job->leavePool (true, deletionWaitMs);
    job->detach();
    if (left)
        job.reset();
    else
    {
        // Still running: the pool thread deletes the job when the run returns, and
        // calls this task no more. Its listeners hear that it ended unfinished.
        ThreadPoolTaskJob::release (std::move (job));
        record (cancelled);
    }
    handleUpdateNowIfNeeded();
}

ThreadPoolTaskJob* AsyncThreadedTask::getJob() const noexcept
{
    return job.get();
}

bool AsyncThreadedTask::run()
{
    if (auto* manager = getManager())
        manager->addJob (job.get());
    return true;
}

void AsyncThreadedTask::cancel()
{
    if (getWrappedTask() == nullptr || job == nullptr)
        return;
    getWrappedTask()->cancel();
    job->leavePool (true, 10000);
}

void AsyncThreadedTask::record (Event event)
{
    {
        const juce::ScopedLock guard (eventLock);
        pendingEvents.insert (event);
    }
    triggerAsyncUpdate();
}

void AsyncThreadedTask::taskStarted (Task*)
{
    record (started);
}

// Texts are kept at once, so getters answer the newest; listeners hear of them on
// the message thread like every other change.
void AsyncThreadedTask::taskDescriptionChanged (Task*)
{
    setDescription (getWrappedTask()->getDescription(), false);
    record (description);
}

void AsyncThreadedTask::taskStatusChanged (Task*)
{
    setStatus (getWrappedTask()->getStatus(), false);
    record (status);
}

void AsyncThreadedTask::taskProgressChanged (Task*, float percent)
{
    setProgress (percent, false);
    record (progress);
}

void AsyncThreadedTask::taskValueChanged (Task*, const trelm::Id& id)
{
    setValue (id, wrappedValue (id), false);
    {
        const juce::ScopedLock guard (eventLock);
        changedIds.insert (id);
        pendingEvents.insert (values);
    }
    triggerAsyncUpdate();
}

// Called with the pool's lock held: only the event lock is taken here.
void AsyncThreadedTask::jobCancelled (ThreadPoolTaskJob*)
{
    record (cancelled);
}

void AsyncThreadedTask::jobFinished (ThreadPoolTaskJob*)
{
    record (finished);
}

void AsyncThreadedTask::handleAsyncUpdate()
{
    std::set<int> events;
    std::set<trelm::Id, trelm::Id::Less> ids;
    {
        const juce::ScopedLock guard (eventLock);
        events.swap (pendingEvents);
        ids.swap (changedIds);
    }
    if (events.empty())
        return;

    auto has = [&] (Event e) { return events.count (e) != 0; };
    if (has (started))
        notifyStarted();
    if (has (description))
        notifyDescriptionChanged();
    if (has (status))
        notifyStatusChanged();
    if (has (progress))
        notifyProgressChanged();
    if (has (values))
        for (auto& id : ids)
            notifyValueChanged (id);
    if (has (finished))
        setFinished();
    else if (has (cancelled))
        setCancelled();
}
} // namespace task
