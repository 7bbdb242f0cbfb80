#pragma once

#include "foundation/core/Notifier.h"
#include "foundation/trelm/Facets.h"
#include "foundation/trelm/Id.h"
#include "foundation/trelm/Value.h"

#include <juce_core/juce_core.h>

#include <map>

namespace task
{
class Task;
class TaskManager;

/** Hears what a task reports. Notifications are synchronous, on the thread that
    caused them (a pool thread for a task running as a job). */
class TaskListener
{
public:
    virtual ~TaskListener() = default;
    virtual void taskStarted (Task*) {}
    virtual void taskCancelled (Task*) = 0;
    virtual void taskFinished (Task*) = 0;
    virtual void taskDescriptionChanged (Task*) {}
    virtual void taskStatusChanged (Task*) {}
    virtual void taskProgressChanged (Task*, float /*percent*/) {}
    virtual void taskValueChanged (Task*, const trelm::Id&) {}
    virtual void taskDeleted (Task*) {}
    /** Called directly by the creator of a task that this listener is to watch. */
    virtual void taskCreated (Task*) {}
};

using TaskNotifier = core::Notifier<Task, TaskListener>;

/** A named unit of background work that reports a status text, a progress in
    percent and typed values keyed by id, and ends finished or cancelled.

    Subclasses do the work in `run`, polling `shouldContinue` to end early. The
    texts and values are guarded by the task's lock; the flags and the progress are
    atomic and may be read on any thread without it. A task is a counted object.
*/
class Task : public trelm::Serializable, public TaskNotifier
{
public:
    explicit Task (const juce::String& name);
    ~Task() override;

    juce::String toText() const override { return {}; }
    /** Tasks are not read from text. */
    bool parse (trelm::TokenStream&) override { return false; }

    virtual juce::String getName() const { return name; }
    virtual juce::String getStatus() const;
    virtual juce::String getDescription() const;

    /** Does the work on the calling thread; true when it was completed. */
    virtual bool run() = 0;
    /** Told when the task is being cancelled. */
    virtual void cancel() {}
    /** Whether a suspension of the pool may stop the task and run it again from the start. */
    virtual bool isRestartable() const { return true; }

    void setStatus (const juce::String& text, bool notify);
    void setDescription (const juce::String& text, bool notify);

    float getProgress() const noexcept;
    void setProgress (float percent, bool notify);
    void setProgress (int done, int total, bool notify);

    /** False, leaving `value` as it was, when no value is stored under the id. */
    bool getValue (const trelm::Id& id, trelm::Value& value) const;
    void setValue (const trelm::Id& id, const trelm::Value& value, bool notify);

    /** Stores the manager, marks the task running and calls `run`. */
    bool execute (TaskManager* manager);
    TaskManager* getManager() const noexcept { return manager; }

    bool isRunning() const noexcept;
    bool isFinished() const noexcept;
    bool shouldContinue() const noexcept;
    void requestStop() noexcept;
    void requestStopAndRestart() noexcept;
    bool isRestartRequested() const noexcept;

    void setFinished();
    void setCancelled();

    void notifyStarted();
    void notifyDescriptionChanged();
    void notifyStatusChanged();
    void notifyProgressChanged();
    void notifyValueChanged (const trelm::Id& id);

    /** 1 on the first call, then 2, 3 and so on. */
    static int nextTaskNumber();

private:
    static bool readFlag (const int32_t& flag) noexcept;
    static void writeFlag (int32_t& flag, bool value) noexcept;

    std::map<trelm::Id, trelm::Value, trelm::Id::Less> values;
    TaskManager* manager = nullptr;
    const juce::String name;
    juce::String description, status;
    juce::CriticalSection lock;
    int32_t running = 0, finished = 0, stopRequested = 0, restartRequested = 0;
    float progress = 0.0f;
};
} // namespace task
