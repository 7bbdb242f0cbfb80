#pragma once

#include "foundation/task/Task.h"

#include "foundation/core/Singleton.h"

#include <map>
#include <vector>

namespace task
{
class TaskTelltale;

class TaskTelltaleListener
{
public:
    virtual ~TaskTelltaleListener() = default;
    virtual void telltaleChanged (TaskTelltale*) {}
    virtual void telltaleStateChanged (TaskTelltale*, int /*state*/) {}
};

/** The record of the asynchronous tasks alive in the process, with a short text
    per task and a state number, for any part of the user interface that shows
    activity. A creator hands it each new task with `taskCreated`; it forgets a
    task when the task ends or is deleted. It watches tasks but never owns them.

    Used on the message thread only. The process-wide instance is made on first
    use (`getInstance`) and deleted by `deleteInstance`, or at JUCE's shutdown.
*/
class TaskTelltale : public TaskListener, public core::Singleton<TaskTelltale>
{
public:
    ~TaskTelltale() override;

    void taskCreated (Task* task) override;
    void taskCancelled (Task* task) override { forget (task); }
    void taskFinished (Task* task) override { forget (task); }
    void taskDeleted (Task* task) override { forget (task); }

    int getState() const noexcept { return state; }
    void setState (int newState);

    /** A listener added twice is told twice. */
    void addListener (TaskTelltaleListener* listener);
    /** Removes the first occurrence. */
    void removeListener (TaskTelltaleListener* listener);

    /** Adds "name;status" of each watched task not already in the array; true when
        the array is not empty afterwards. */
    bool getTaskTexts (juce::StringArray& texts) const;

    int getNumWatchedTasks() const noexcept { return (int) watched.size(); }

private:
    friend class core::Singleton<TaskTelltale>;
    TaskTelltale() = default;
    void forget (Task* task);
    void tellChanged();

    std::vector<TaskTelltaleListener*> listeners;
    std::map<Task*, juce::String> watched;
    int state = 0;
};
} // namespace task
