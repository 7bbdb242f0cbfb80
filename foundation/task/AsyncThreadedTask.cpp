#include "foundation/task/AsyncThreadedTask.h"

#include "foundation/task/TaskManager.h"

namespace task
{
AsyncThreadedTask::AsyncThreadedTask (Task* wrapped, float priority, int threadIndex)
    : DecoratedTask (wrapped), job (std::make_unique<ThreadPoolTaskJob> (this, wrapped, priority, threadIndex))
{
    wrapped->addListener (this);
    job->setListener (this);
}

AsyncThreadedTask::~AsyncThreadedTask()
{
    // The pool must be done with the job before it goes: take it out, and wait for
    // a running job to honour the stop request.
    if (auto* manager = getManager())
        manager->removeJob (job.get(), true, -1);

    handleUpdateNowIfNeeded();
    job.reset();
    getWrappedTask()->removeListener (this);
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
    if (auto* manager = getManager())
        manager->removeJob (job.get(), true, 10000);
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
