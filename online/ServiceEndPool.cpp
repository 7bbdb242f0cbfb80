/*
 * Turns the notifications of task wrappers into a lasting record of ended uploads. While a task
 * runs, `update` keeps a label for its wrapper; at the end it moves that label into the entry of
 * the wrapped `ServiceTask`. Result views are filed in the same entries, before or after the end
 * is notified. One lock guards both tables.
 */
#include "online/ServiceEndPool.h"

#include "foundation/task/AsyncThreadedTask.h"
#include "online/ServiceManager.h"
#include "online/ServiceTask.h"

#include <memory>

namespace remote_media
{
ServiceEndPool::ServiceEndPool (ServiceManager& owner) : manager (owner)
{
    manager.addGlobalTaskListener (this);
}

ServiceEndPool::~ServiceEndPool()
{
    // Unregistering comes first, so the manager no longer notifies this object while its tables
    // are torn down.
    manager.removeGlobalTaskListener (this);
    const juce::ScopedLock guard (lock);
    for (auto& entry : views)
        delete entry.second.view;
}

void ServiceEndPool::update (task::Task* wrapper, bool end, bool wasCancelled)
{
    const ServiceTask* serviceTask = nullptr;
    // Entries are keyed by the wrapped task, not by the wrapper that notifies; either cast gives
    // null for another type.
    if (auto* async = dynamic_cast<task::AsyncThreadedTask*> (wrapper))
        serviceTask = dynamic_cast<const ServiceTask*> (async->getWrappedTask());

    if (! end)
    {
        // Asked outside the lock: the manager reads its own table under its own lock.
        const auto status = serviceTask != nullptr ? manager.getTaskStatusText (serviceTask->getService().get()) : juce::String();
        if (status.isEmpty())
            return;
        const juce::ScopedLock guard (lock);
        // A status of "Name: 40%" leaves "Name"; without a colon the whole text is kept.
        labels[wrapper] = status.upToFirstOccurrenceOf (":", false, false);
        return;
    }

    const juce::ScopedLock guard (lock);
    juce::String label;
    if (auto found = labels.find (wrapper); found != labels.end())
    {
        label = found->second;
        // Erased so that a later wrapper at the same address can't inherit this label.
        labels.erase (found);
    }
    // Sets only the text, so a view filed earlier stays in the entry.
    views[serviceTask].text = (wasCancelled ? "Cancelled " : "Finished ") + label;
}

void ServiceEndPool::setResultView (const ServiceTask* serviceTask, juce::Component* view)
{
    // Declared outside the locked block, so the old view is destroyed after the lock is released.
    std::unique_ptr<juce::Component> replaced;
    {
        const juce::ScopedLock guard (lock);
        auto& entry = views[serviceTask];
        // Filing the same view again must not delete it.
        if (entry.view != view)
            replaced.reset (entry.view);
        entry.view = view;
    }
}

int ServiceEndPool::getEndedCount() const
{
    const juce::ScopedLock guard (lock);
    return (int) views.size();
}

juce::Component* ServiceEndPool::getResultView (const ServiceTask* serviceTask) const
{
    const juce::ScopedLock guard (lock);
    auto found = views.find (serviceTask);
    // The pool still owns the view; the pointer is good only until the view is replaced or its
    // entry removed.
    return found != views.end() ? found->second.view : nullptr;
}

std::unordered_map<const ServiceTask*, juce::String> ServiceEndPool::getEndedTexts() const
{
    const juce::ScopedLock guard (lock);
    std::unordered_map<const ServiceTask*, juce::String> texts;
    for (auto& entry : views)
        texts.emplace (entry.first, entry.second.text);
    return texts;
}

void ServiceEndPool::removeEnded (const ServiceTask* serviceTask)
{
    std::unique_ptr<juce::Component> view;
    {
        const juce::ScopedLock guard (lock);
        auto found = views.find (serviceTask);
        if (found == views.end())
            return;
        // Taken out under the lock, but deleted after its release, as in `setResultView`.
        view.reset (found->second.view);
        views.erase (found);
    }
}
} // namespace remote_media
