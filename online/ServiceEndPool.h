#pragma once

#include "foundation/task/Task.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <unordered_map>

namespace remote_media
{
class ServiceManager;
class ServiceTask;

/** Remembers every upload that ended: a text of "Finished " or "Cancelled " and the
    service's name, and the result view its service filed for it.

    A global task listener of its service manager, which creates it at the first task
    start and deletes it. Its notifications arrive on the message thread; its tables
    are guarded by its own lock, so the queries may come from any thread. Filed views
    are owned by the pool and deleted with their entry (message thread). */
class ServiceEndPool : public task::TaskListener
{
public:
    struct Ended
    {
        juce::String text;
        juce::Component* view = nullptr;
    };

    explicit ServiceEndPool (ServiceManager& manager);
    ~ServiceEndPool() override;

    void taskStarted (task::Task* wrapper) override { update (wrapper, false, false); }
    void taskCancelled (task::Task* wrapper) override { update (wrapper, true, true); }
    void taskFinished (task::Task* wrapper) override { update (wrapper, true, false); }
    void taskProgressChanged (task::Task* wrapper, float) override { update (wrapper, false, false); }

    /** Files the view under the task; the pool owns it from now on. */
    void setResultView (const ServiceTask* serviceTask, juce::Component* view);
    int getEndedCount() const;
    juce::Component* getResultView (const ServiceTask* serviceTask) const;
    std::unordered_map<const ServiceTask*, juce::String> getEndedTexts() const;
    /** Forgets the task and deletes its view. */
    void removeEnded (const ServiceTask* serviceTask);

private:
    void update (task::Task* wrapper, bool end, bool wasCancelled);

    ServiceManager& manager;
    std::unordered_map<const ServiceTask*, Ended> views;
    std::unordered_map<const task::Task*, juce::String> labels;
    mutable juce::CriticalSection lock;

    JUCE_DECLARE_NON_COPYABLE (ServiceEndPool)
};
} // namespace remote_media
